// The COM fuzzer's model and its invariants (com_fuzz_model.h).
#include "fuzz/com/com_fuzz_model.h"

#include "fuzz/com/com_fuzz_faults.h"

#include <shlguid.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace com_fuzz {

const NamedGuid kIids[kIidCount] = {
    {"IUnknown", IID_IUnknown},
    {"IObjectWithSite", IID_IObjectWithSite},
    {"IOleCommandTarget", IID_IOleCommandTarget},
    {"IButtonOwnerLink", IID_IButtonOwnerLink},
    {"IDispatch", IID_IDispatch},
    {"IPelmoBtn", button_test::kIPelmoBtnIid},
    {"IClassFactory", IID_IClassFactory},
    {"IServiceProvider", IID_IServiceProvider},
    {"IMarshal", IID_IMarshal},
    {"IPersist", IID_IPersist},
    {"IClassFactory2", IID_IClassFactory2},
    {"random", {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}}},
};

bool IsButtonInterface(std::uint32_t iid) { return iid == kIObjectWithSite || iid == kIOleCommandTarget || iid == kIButtonOwnerLink; }

namespace {
// A group one bit off the toolbar's: a near miss the button must refuse.
const GUID kNearToolbarGroup = [] {
    GUID group = CLSID_ToolbarExtButtons;
    group.Data4[7] ^= 1;
    return group;
}();
}  // namespace

const GUID* GroupFor(std::uint32_t index) {
    switch (index) {
        case 1: return &CLSID_ToolbarExtButtons;
        case 2: return &kPelmoBtnClsid;
        case 3: return &kNearToolbarGroup;
        case 4: return &IID_IUnknown;
        default: return nullptr;
    }
}
const char* GroupName(std::uint32_t index) {
    static const char* const names[] = {"null", "toolbar", "pelmo", "near-toolbar", "iunknown"};
    return names[index % kGroupCount];
}

// ---- failures and progress ------------------------------------------------------

namespace {
std::mutex g_failureLock;
std::string g_failure;  // the first rule that broke in this sequence
}  // namespace

void Fail(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(g_failureLock);
    if (g_failure.empty()) g_failure = text;
}
bool Failed() {
    std::lock_guard<std::mutex> hold(g_failureLock);
    return !g_failure.empty();
}

std::string FailureText() {
    std::lock_guard<std::mutex> hold(g_failureLock);
    return g_failure;
}
void ClearFailure() {
    std::lock_guard<std::mutex> hold(g_failureLock);
    g_failure.clear();
}

void ReportForeignFault(const std::string& what) { Fail("%s", what.c_str()); }

namespace {
volatile LONG64 g_progressTick = 0;
}  // namespace
void NoteProgress() { InterlockedExchange64(&g_progressTick, static_cast<LONG64>(GetTickCount64())); }
ULONGLONG LastProgress() { return static_cast<ULONGLONG>(InterlockedCompareExchange64(&g_progressTick, 0, 0)); }

ImageRange g_moduleImage;
ImageRange RangeOf(HMODULE module) {
    ImageRange range;
    if (module == nullptr) return range;
    auto base = reinterpret_cast<const unsigned char*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    range.begin = reinterpret_cast<std::uintptr_t>(base);
    range.end = range.begin + nt->OptionalHeader.SizeOfImage;
    return range;
}

std::uint64_t g_totalSteps = 0;

// ---- the model ------------------------------------------------------------------

const char* RefKindName(int kind) {
    static const char* const names[] = {"IUnknown", "IObjectWithSite", "IOleCommandTarget", "IButtonOwnerLink",
                                        "outer"};
    return names[kind];
}

const char* SiteActionName(SiteAction action) {
    static const char* const names[] = {"none", "getsite", "setsite-null", "release", "free-libraries"};
    return names[static_cast<int>(action)];
}

Model g;

std::set<std::string> g_kinds;
bool g_trace = false;
void Kind(const std::string& kind) {
    g_kinds.insert(kind);
    if (g_trace) std::fprintf(stderr, "  %s\n", kind.c_str());
}

int FactoryHeld() {
    int held = 0;
    for (const FactoryRef& ref : g.factories) held += ref.live ? 1 : 0;
    return held;
}
int LiveButtons() {
    int alive = 0;
    for (const ButtonModel& button : g.buttons) alive += button.alive ? 1 : 0;
    return alive;
}
namespace {
int ActiveExecs() {
    int execs = 0;
    for (const ButtonModel& button : g.buttons) execs += button.alive ? button.execs : 0;
    return execs;
}
}  // namespace
int ModelLocks() { return LiveButtons() + (FactoryHeld() > 0 ? 1 : 0) + g.serverLocks + ActiveExecs(); }
bool NothingHeld() { return ModelLocks() == 0; }

HMODULE MappedModule() { return GetModuleHandleW(kModuleName); }

void NoteModuleMapped() {
    g_moduleImage = RangeOf(MappedModule());
    PatchFaultPoints(MappedModule());
}

// ---- invariants ----------------------------------------------------------------------

void CheckStillMappedOrUnused(const char* where) {
    if (MappedModule() != nullptr) return;
    if (!g.com) {
        Fail("%s: the module was unmapped although this program still holds its own load", where);
        return;
    }
    if (ModelLocks() != 0) {
        Fail("%s: the module was unmapped while it was in use (%d locks expected)", where, ModelLocks());
        return;
    }
    g.classCached = false;
    g.classObject = nullptr;
}

void CheckCounts(const char* where) {
    if (Failed()) return;
    if (MappedModule() != nullptr) {
        auto canUnload = Export<CanUnloadFunction>("DllCanUnloadNow");
        const HRESULT expected = ModelLocks() == 0 ? S_OK : S_FALSE;
        const HRESULT result = canUnload != nullptr ? canUnload() : E_FAIL;
        if (result != expected) {
            Fail("%s: DllCanUnloadNow answered 0x%08lX, the model expects 0x%08lX (%d locks)", where,
                 static_cast<unsigned long>(result), static_cast<unsigned long>(expected), ModelLocks());
        }
    } else if (ModelLocks() != 0) {
        Fail("%s: the module is not mapped while %d locks are expected", where, ModelLocks());
    }
    for (std::size_t i = 0; i < g.sites.size(); ++i) {
        const SiteModel& site = g.sites[i];
        const LONG expected = site.ourRefs + site.storedIn;
        if (site.site->refCount != expected) {
            Fail("%s: site %zu holds %ld references, the model expects %ld", where, i, site.site->refCount, expected);
        }
        if (site.browser && site.browser->refCount != 0) {
            Fail("%s: the browser of site %zu kept %ld references", where, i, site.browser->refCount);
        }
    }
    for (std::size_t i = 0; i < g.owners.size(); ++i) {
        const OwnerModel& owner = g.owners[i];
        const LONG expected = owner.ourRefs + owner.attachedRefs;
        if (owner.owner->refCount != expected) {
            Fail("%s: owner %zu holds %ld references, the model expects %ld", where, i, owner.owner->refCount,
                 expected);
        }
    }
    for (std::size_t i = 0; i < g.buttons.size(); ++i) {
        const ButtonModel& button = g.buttons[i];
        if (button.aggregated && button.outer->refCount != button.count) {
            Fail("%s: the outer unknown of button %zu holds %ld references, the model expects %ld", where, i,
                 button.outer->refCount, button.count);
        }
    }
}

// ---- references on buttons ---------------------------------------------------------

std::vector<int> LiveOurRefs() {
    std::vector<int> live;
    for (std::size_t i = 0; i < g.refs.size(); ++i) {
        if (g.refs[i].live && g.refs[i].holder == Holder::Us) live.push_back(static_cast<int>(i));
    }
    return live;
}
std::vector<int> LiveFactoryRefs() {
    std::vector<int> live;
    for (std::size_t i = 0; i < g.factories.size(); ++i) {
        if (g.factories[i].live) live.push_back(static_cast<int>(i));
    }
    return live;
}

namespace {
template <class Fake>
std::vector<int> HeldByUs(const std::vector<Fake>& fakes) {
    std::vector<int> held;
    for (std::size_t i = 0; i < fakes.size(); ++i) {
        if (fakes[i].ourRefs > 0) held.push_back(static_cast<int>(i));
    }
    return held;
}
}  // namespace
std::vector<int> HeldSites() { return HeldByUs(g.sites); }
std::vector<int> HeldOwners() { return HeldByUs(g.owners); }

bool ValidOurRef(std::uint32_t index) {
    return index < g.refs.size() && g.refs[index].live && g.refs[index].holder == Holder::Us;
}
bool ValidFactoryRef(std::uint32_t index) { return index < g.factories.size() && g.factories[index].live; }

int AddRef(int button, int kind, IUnknown* pointer, Holder holder) {
    g.refs.push_back({button, kind, pointer, true, holder});
    return static_cast<int>(g.refs.size()) - 1;
}

namespace {
// The expected answer of QueryInterface through `ref` for `iid`.
bool ExpectQiSuccess(const ButtonRef& ref, std::uint32_t iid) {
    const ButtonModel& button = g.buttons[ref.button];
    if (iid == kIUnknown) return true;
    if (!IsButtonInterface(iid)) return false;
    if (ref.kind != kRefOuter) return true;  // the button answers its own (itself or through a delegating outer)
    const FakeOuter& outer = *button.outer;
    return outer.Delegates(kIids[iid].guid);
}

IUnknown* ExpectedQiPointer(const ButtonRef& ref, std::uint32_t iid) {
    const ButtonModel& button = g.buttons[ref.button];
    if (iid == kIUnknown) return button.identity;
    return button.interfaces[iid - kIObjectWithSite];
}
}  // namespace

int QueryRef(int refIndex, std::uint32_t iid, bool nullOut, const char* where) {
    ButtonRef ref = g.refs[refIndex];
    ButtonModel& button = g.buttons[ref.button];
    const bool expectOk = ExpectQiSuccess(ref, iid);
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
    const HRESULT result = ref.pointer->QueryInterface(kIids[iid].guid, nullOut ? nullptr : &out);
    Kind(std::string("button.QueryInterface(") + kIids[iid].name + (nullOut ? ", null)" : ")") + " via " +
         RefKindName(ref.kind));
    if (nullOut) {
        if (result != E_POINTER) Fail("%s: QueryInterface with a null output answered 0x%08lX", where, static_cast<unsigned long>(result));
        return -1;
    }
    if (!expectOk) {
        if (result != E_NOINTERFACE || out != nullptr) {
            Fail("%s: QueryInterface(%s) through %s answered 0x%08lX, output %p; expected E_NOINTERFACE, null", where,
                 kIids[iid].name, RefKindName(ref.kind), static_cast<unsigned long>(result), out);
        }
        return -1;
    }
    if (result != S_OK || out == nullptr) {
        Fail("%s: QueryInterface(%s) through %s answered 0x%08lX, output %p", where, kIids[iid].name,
             RefKindName(ref.kind), static_cast<unsigned long>(result), out);
        return -1;
    }
    ++button.count;
    IUnknown* pointer = static_cast<IUnknown*>(out);
    IUnknown* expected = ExpectedQiPointer(ref, iid);
    if (iid != kIUnknown && expected == nullptr) {
        button.interfaces[iid - kIObjectWithSite] = pointer;
        expected = pointer;
    }
    if (pointer != expected) {
        Fail("%s: QueryInterface(%s) gave %p, the same object answered %p before (identity broken)", where,
             kIids[iid].name, static_cast<void*>(pointer), static_cast<void*>(expected));
    }
    const int kind = iid == kIUnknown ? (button.aggregated ? kRefOuter : kRefUnknown) : static_cast<int>(iid);
    return AddRef(ref.button, kind, pointer, Holder::Us);
}

void ReleaseRef(int refIndex, const char* where) {
    ButtonRef& ref = g.refs[refIndex];
    if (!ref.live) return;
    ref.live = false;
    ButtonModel& button = g.buttons[ref.button];
    const LONG expected = --button.count;
    // A standalone button's end is known before its Release runs the site's.
    if (expected == 0 && !button.aggregated) ButtonDied(ref.button);
    const ULONG result = ref.pointer->Release();
    Kind(std::string("button.Release via ") + RefKindName(ref.kind));
    if (result != static_cast<ULONG>(expected)) {
        Fail("%s: Release through %s answered %lu, the model expects %ld", where, RefKindName(ref.kind),
             static_cast<unsigned long>(result), expected);
    }
}

IUnknown* InterfaceFor(int refIndex, std::uint32_t iid, int* temporary, const char* where) {
    *temporary = -1;
    const ButtonRef& ref = g.refs[refIndex];
    if (ref.kind == static_cast<int>(iid)) return ref.pointer;
    const int queried = QueryRef(refIndex, iid, false, where);
    if (queried < 0) return nullptr;
    *temporary = queried;
    return g.refs[queried].pointer;
}

void ButtonDied(int index) {
    ButtonModel& button = g.buttons[index];
    if (!button.alive) return;
    button.alive = false;
    // The dying button gives back its site; the owner's reference stays (only DetachOwner gives it back).
    if (button.site >= 0) {
        g.sites[button.site].storedIn--;
        button.site = -1;
    }
}

bool FakeOuter::Delegates(REFIID iid) const {
    if (IsEqualIID(iid, IID_IObjectWithSite)) return delegatesWithSite;
    if (IsEqualIID(iid, IID_IOleCommandTarget)) return delegatesCommandTarget;
    if (IsEqualIID(iid, IID_IButtonOwnerLink)) return delegatesOwnerLink;
    return false;
}

}  // namespace com_fuzz
