// The COM fuzzer's steps on the module, its class object, buttons and sites
// (com_fuzz_steps.h).
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <servprov.h>
#include <shlguid.h>

#include <memory>
#include <string>

#include "fuzz/com/com_fuzz_faults.h"
#include "fuzz/com/com_fuzz_steps.h"
#include "tests/windows/fault_sweep/fault_answers.h"

namespace com_fuzz {

// All six numbers are written, unused zeros too: qi on reference 2 with a[2] = 3 at depth 1
// becomes "1 qi 2 0 3 0 0 0".
std::string StepLine(const Step& step, int depth) {
    std::string line = std::to_string(depth) + " " + step.op;
    for (std::uint32_t value : step.a) line += " " + std::to_string(value);
    return line;
}

// ---- the module and its class object ---------------------------------------------

void DoGetClassObject(const Step& step) {
    // Choice 0 is the module's class, 1 the same id with its lowest Data1 bit flipped, and 2 an
    // unrelated id. The near miss shows whether the whole id is compared.
    const std::uint32_t clsidChoice = step.a[0] % 3, iid = step.a[1] % kIidCount;
    const bool nullOut = step.a[2] % 8 == 0;
    CLSID clsid = kPelmoBtnClsid;
    if (clsidChoice == 1) clsid.Data1 ^= 1;
    if (clsidChoice == 2) clsid = CLSID_ToolbarExtButtons;
    // Starts as a non-null value, so a refusal that clears the output can be told from one that
    // leaves it alone. The other steps that pass an output pointer prepare it the same way.
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
    HRESULT result;
    // Other classes and a null output go straight to the module's export, because it is the
    // module's own answer that is judged there and not the COM runtime's.
    if (g.com && clsidChoice == 0 && !nullOut) {
        // Through the COM runtime, which loads the module when it is not mapped.
        result = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, kIids[iid].guid, &out);
        NoteModuleMapped();
        Kind(std::string("CoGetClassObject(PelmoBtn, ") + kIids[iid].name + ")");
        // A refused interface counts as well: with the module mapped, any answer except an
        // unregistered class is taken to mean that the class object has been asked for.
        if (MappedModule() != nullptr && !g.classCached && result != REGDB_E_CLASSNOTREG) g.classCached = true;
    } else {
        auto get = Export<GetClassObjectFunction>("DllGetClassObject");
        if (get == nullptr) return;  // through the COM runtime only, while unmapped
        result = get(clsid, kIids[iid].guid, nullOut ? nullptr : &out);
        Kind(std::string("DllGetClassObject(") + (clsidChoice == 0 ? "PelmoBtn" : "other class") + ", " +
             kIids[iid].name + (nullOut ? ", null)" : ")"));
        if (clsidChoice == 0 && !nullOut) g.classCached = true;
    }
    if (nullOut) {
        if (result != E_POINTER) Fail("DllGetClassObject with a null output answered 0x%08lX", static_cast<unsigned long>(result));
        return;
    }
    if (clsidChoice != 0) {
        if (result != CLASS_E_CLASSNOTAVAILABLE || out != nullptr) {
            Fail("DllGetClassObject for another class answered 0x%08lX, output %p", static_cast<unsigned long>(result), out);
        }
        return;
    }
    // These two table entries are the interfaces the class object must give. For the others both
    // the error and a cleared output are required.
    const bool expectOk = iid == kIUnknown || iid == 6;
    if (!expectOk) {
        if (result != E_NOINTERFACE || out != nullptr) {
            Fail("class object for %s answered 0x%08lX, output %p; expected E_NOINTERFACE", kIids[iid].name,
                 static_cast<unsigned long>(result), out);
        }
        return;
    }
    if (result != S_OK || out == nullptr) {
        Fail("class object for %s answered 0x%08lX", kIids[iid].name, static_cast<unsigned long>(result));
        return;
    }
    IUnknown* pointer = static_cast<IUnknown*>(out);
    // The first pointer seen becomes the reference, and later ones must equal it whichever of the
    // two interfaces was asked for. DoReload forgets it again.
    if (g.classObject == nullptr) g.classObject = pointer;
    if (pointer != g.classObject) Fail("a second class object %p besides %p", static_cast<void*>(pointer), static_cast<void*>(g.classObject));
    g.factories.push_back({pointer, true});
}

void DoFactoryAddRef(const Step& step) {
    if (!ValidFactoryRef(step.a[0])) return;
    const ULONG result = g.factories[step.a[0]].pointer->AddRef();
    // Recorded before the comparison, because FactoryHeld must already include the new reference
    // when the expected answer is worked out.
    g.factories.push_back({g.factories[step.a[0]].pointer, true});
    Kind("classObject.AddRef");
    if (result != static_cast<ULONG>(1 + FactoryHeld())) {
        Fail("class object AddRef answered %lu, the model expects %d", static_cast<unsigned long>(result), 1 + FactoryHeld());
    }
}

void DoFactoryRelease(const Step& step) {
    if (!ValidFactoryRef(step.a[0])) return;
    // The entry is marked as dead before the expected count is worked out and is not erased, so
    // the indexes used by later steps keep their meaning.
    g.factories[step.a[0]].live = false;
    const ULONG result = g.factories[step.a[0]].pointer->Release();
    Kind("classObject.Release");
    if (result != static_cast<ULONG>(1 + FactoryHeld())) {
        Fail("class object Release answered %lu, the model expects %d", static_cast<unsigned long>(result), 1 + FactoryHeld());
    }
}

void DoFactoryQi(const Step& step) {
    if (!ValidFactoryRef(step.a[0])) return;
    const std::uint32_t iid = step.a[1] % kIidCount;
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
    const HRESULT result = g.factories[step.a[0]].pointer->QueryInterface(kIids[iid].guid, &out);
    Kind(std::string("classObject.QueryInterface(") + kIids[iid].name + ")");
    if (iid == kIUnknown || iid == 6) {
        // The pointer must be the class object already known, so asking for an interface may not
        // produce a second object. The new reference is recorded and released by a later step.
        if (result != S_OK || out != g.classObject) {
            Fail("class object QueryInterface(%s) answered 0x%08lX, %p", kIids[iid].name, static_cast<unsigned long>(result), out);
            return;
        }
        g.factories.push_back({static_cast<IUnknown*>(out), true});
    } else if (result != E_NOINTERFACE || out != nullptr) {
        Fail("class object QueryInterface(%s) answered 0x%08lX, %p", kIids[iid].name, static_cast<unsigned long>(result), out);
    }
}

void DoLockServer(const Step& step) {
    if (!ValidFactoryRef(step.a[0])) return;
    // With no lock counted the step locks even for an even a[1], so the count cannot fall below
    // zero. With a[1] = 2 the first such step locks and the next one unlocks.
    const bool lock = step.a[1] % 2 == 1 || g.serverLocks == 0;
    auto* factory = static_cast<IClassFactory*>(g.factories[step.a[0]].pointer);
    const HRESULT result = factory->LockServer(lock ? TRUE : FALSE);
    g.serverLocks += lock ? 1 : -1;
    Kind(lock ? "LockServer(TRUE)" : "LockServer(FALSE)");
    if (result != S_OK) Fail("LockServer answered 0x%08lX", static_cast<unsigned long>(result));
}

namespace {
// A button that could not be made because a system call failed: the answer the
// fault sweep accepts, and no object. Any other answer is judged as without a
// failure (a call the module does without leaves the answer as it was).
bool FaultedCreation(HRESULT result, void* out) {
    // Ends the injected failure as well as naming it, so the queries that follow a successful
    // creation run with working system calls.
    const char* injected = EndFault();
    if (injected == nullptr || !faults::CreationMayFailWith(result)) return false;
    if (out != nullptr) Fail("CreateInstance with a failing %s answered 0x%08lX and %p", injected, static_cast<unsigned long>(result), out);
    else Kind(std::string("CreateInstance failed by ") + injected);
    return true;
}
}  // namespace

void DoCreate(const Step& step) {
    if (!ValidFactoryRef(step.a[0])) return;
    const std::uint32_t iid = step.a[1] % kIidCount;
    const bool nullOut = step.a[2] % 10 == 0;
    auto* factory = static_cast<IClassFactory*>(g.factories[step.a[0]].pointer);
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
    const HRESULT result = factory->CreateInstance(nullptr, kIids[iid].guid, nullOut ? nullptr : &out);
    Kind(std::string("CreateInstance(null, ") + kIids[iid].name + (nullOut ? ", null)" : ")"));
    // Judged before a failed system call is considered: a null output must answer E_POINTER in
    // either case.
    if (nullOut) {
        if (result != E_POINTER) Fail("CreateInstance with a null output answered 0x%08lX", static_cast<unsigned long>(result));
        return;
    }
    // The button is made before it is asked for the interface: without memory
    // for it, any interface answers E_OUTOFMEMORY.
    if (FaultedCreation(result, out)) return;
    if (iid != kIUnknown && !IsButtonInterface(iid)) {
        if (result != E_NOINTERFACE || out != nullptr) {
            Fail("CreateInstance(%s) answered 0x%08lX, %p; expected E_NOINTERFACE", kIids[iid].name, static_cast<unsigned long>(result), out);
        }
        return;
    }
    if (result != S_OK || out == nullptr) {
        Fail("CreateInstance(%s) answered 0x%08lX", kIids[iid].name, static_cast<unsigned long>(result));
        return;
    }
    ButtonModel button;
    // CreateInstance hands over one reference, so the model starts at 1.
    button.count = 1;
    IUnknown* pointer = static_cast<IUnknown*>(out);
    // The array begins at kIObjectWithSite, so that interface sits at position 0 and the others
    // follow in table order. IUnknown has no slot because the identity has its own field.
    if (iid != kIUnknown) button.interfaces[iid - kIObjectWithSite] = pointer;
    g.buttons.push_back(button);
    const int index = static_cast<int>(g.buttons.size()) - 1;
    // This AddRef only records a reference in the model and returns its index. It makes no COM
    // call and leaves the button's count to the caller.
    const int ref = AddRef(index, iid == kIUnknown ? kRefUnknown : static_cast<int>(iid), pointer, Holder::Us);
    // The identity, learned once and checked from then on.
    void* identity = nullptr;
    if (pointer->QueryInterface(IID_IUnknown, &identity) == S_OK && identity != nullptr) {
        g.buttons[index].identity = static_cast<IUnknown*>(identity);
        // The query took a reference, so the count goes from 1 to 2. The query for IObjectWithSite
        // adds one more for a moment, and the two releases below bring it back to 1.
        ++g.buttons[index].count;
        const int identityRef = AddRef(index, kRefUnknown, static_cast<IUnknown*>(identity), Holder::Us);
        if (iid == kIUnknown && identity != pointer) Fail("CreateInstance(IUnknown) did not give the identity");
        // The identity is the IObjectWithSite interface.
        const int withSite = QueryRef(ref, kIObjectWithSite, false, "create");
        if (withSite >= 0 && g.refs[withSite].pointer != identity) Fail("the identity is not IObjectWithSite");
        if (withSite >= 0) ReleaseRef(withSite, "create");
        ReleaseRef(identityRef, "create");
    } else {
        Fail("a new button refused IUnknown");
    }
}

void DoAggregate(const Step& step) {
    if (!ValidFactoryRef(step.a[0])) return;
    const bool rightIid = step.a[1] % 4 != 0;
    // The wrong interface is never IUnknown: with a[1] = 0 it is entry 1, with a[1] = 4 entry 5 if
    // the table is long enough. Aggregation must be refused for it.
    const std::uint32_t iid = rightIid ? 0u : 1u + step.a[1] % (kIidCount - 1u);
    auto* factory = static_cast<IClassFactory*>(g.factories[step.a[0]].pointer);
    // The outer unknown is held through a pointer, so its address stays valid for the button and
    // the callbacks when g.outers grows.
    g.outers.push_back(std::make_unique<FakeOuter>());
    FakeOuter* outer = g.outers.back().get();
    outer->name = "outer unknown " + std::to_string(g.outers.size() - 1);
    // Three bits choose which interfaces the outer unknown delegates: a[2] = 5 means the site and
    // the owner link but not the command target.
    outer->delegatesWithSite = (step.a[2] & 1) != 0;
    outer->delegatesCommandTarget = (step.a[2] & 2) != 0;
    outer->delegatesOwnerLink = (step.a[2] & 4) != 0;
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
    const HRESULT result = factory->CreateInstance(outer, kIids[iid].guid, &out);
    Kind(std::string("CreateInstance(outer, ") + kIids[iid].name + ")");
    if (!rightIid) {
        if (result != CLASS_E_NOAGGREGATION || out != nullptr) {
            Fail("CreateInstance(outer, %s) answered 0x%08lX, %p; expected CLASS_E_NOAGGREGATION", kIids[iid].name,
                 static_cast<unsigned long>(result), out);
        }
        // A refused creation must leave nothing behind on the outer unknown, whose count is still
        // 0 because this program has not taken its reference yet.
        if (outer->refCount != 0) Fail("a refused aggregation kept %ld references on the outer unknown", outer->refCount);
        outer->ended = true;
        return;
    }
    if (FaultedCreation(result, out)) {
        if (outer->refCount != 0) Fail("a failed aggregation kept %ld references on the outer unknown", outer->refCount);
        outer->ended = true;
        return;
    }
    if (result != S_OK || out == nullptr) {
        Fail("CreateInstance(outer, IUnknown) answered 0x%08lX", static_cast<unsigned long>(result));
        outer->ended = true;
        return;
    }
    // By the rules of aggregation the inner object does not count its pointer to the outer one.
    // Such a reference would form a cycle and keep the pair alive for good.
    if (outer->refCount != 0) Fail("the aggregated button took %ld references on its outer unknown", outer->refCount);
    outer->inner = static_cast<IUnknown*>(out);
    ButtonModel button;
    button.aggregated = true;
    button.outer = outer;
    button.inner = outer->inner;
    // Seen from outside, an aggregated button is its outer unknown, so that is the identity later
    // queries are measured against.
    button.identity = outer;
    // Stands for the reference taken on the outer unknown just below. The one from CreateInstance
    // belongs to the inner unknown, which counts separately and is given back in onFinalRelease.
    button.count = 1;
    g.buttons.push_back(button);
    const int index = static_cast<int>(g.buttons.size()) - 1;
    outer->AddRef();  // the reference this program holds on the aggregate
    AddRef(index, kRefOuter, outer, Holder::Us);
    const bool freeLibraries = step.a[3] % 3 == 0;
    // The model records the death first, then the inner unknown gets its last Release, which must
    // answer 0. Freeing libraries comes after that, when this button no longer needs the module.
    // The index is captured because g.buttons may move its elements.
    outer->onFinalRelease = [index, freeLibraries]() {
        ButtonModel& dying = g.buttons[index];
        ButtonDied(index);
        const ULONG innerCount = dying.inner->Release();
        if (innerCount != 0) Fail("the inner unknown answered %lu to the aggregate's last Release", static_cast<unsigned long>(innerCount));
        if (freeLibraries) {
            CoFreeUnusedLibraries();
            CheckStillMappedOrUnused("outer unknown's final Release");
        }
    };
    // The button's interfaces, as the inner unknown gives them (counted on the outer unknown).
    for (std::uint32_t i = kIObjectWithSite; i <= kIButtonOwnerLink; ++i) {
        void* face = nullptr;
        if (outer->inner->QueryInterface(kIids[i].guid, &face) != S_OK || face == nullptr) {
            Fail("the inner unknown refused %s", kIids[i].name);
            continue;
        }
        g.buttons[index].interfaces[i - kIObjectWithSite] = static_cast<IUnknown*>(face);
        // Each interface obtained from the inner unknown is a reference on the aggregate, so the
        // count rises from 1 by one for each interface given.
        ++g.buttons[index].count;
        AddRef(index, static_cast<int>(i), static_cast<IUnknown*>(face), Holder::Us);
    }
}

void DoInnerProbe(const Step& step) {
    // Here a[0] is the index of a button and not of a reference, because the inner unknown is not
    // recorded among the references.
    if (step.a[0] >= g.buttons.size()) return;
    ButtonModel& button = g.buttons[step.a[0]];
    if (!button.alive || !button.aggregated) return;
    const std::uint32_t iid = step.a[1] % kIidCount;
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
    const HRESULT result = button.inner->QueryInterface(kIids[iid].guid, &out);
    Kind(std::string("inner.QueryInterface(") + kIids[iid].name + ")");
    // IUnknown is the one interface the inner object answers for itself. The query raises its own
    // count from 1 to 2, the Release must answer 1, and the outer unknown's count is not involved.
    if (iid == kIUnknown) {
        if (result != S_OK || out != button.inner) {
            Fail("the inner unknown's QueryInterface(IUnknown) answered 0x%08lX, %p", static_cast<unsigned long>(result), out);
            return;
        }
        const ULONG after = button.inner->Release();
        if (after != 1) Fail("the inner unknown's count is %lu after its own QueryInterface and Release", static_cast<unsigned long>(after));
        return;
    }
    if (!IsButtonInterface(iid)) {
        if (result != E_NOINTERFACE || out != nullptr) Fail("the inner unknown answered %s", kIids[iid].name);
        return;
    }
    // The pointers must be the ones handed out at creation, so the inner object may not make a new
    // interface for each query.
    if (result != S_OK || out != button.interfaces[iid - kIObjectWithSite]) {
        Fail("the inner unknown's QueryInterface(%s) answered 0x%08lX, %p", kIids[iid].name, static_cast<unsigned long>(result), out);
        return;
    }
    // Counted on the aggregate and not on the inner unknown, so the model's ordinary count is
    // raised and ReleaseRef lowers it again.
    ++button.count;
    const int ref = AddRef(static_cast<int>(step.a[0]), static_cast<int>(iid), static_cast<IUnknown*>(out), Holder::Us);
    ReleaseRef(ref, "inner probe");
}

void DoCanUnload(const Step&) {
    Kind("DllCanUnloadNow");
    // The step has no test of its own: CheckCounts does the work, here under the step's name and
    // again when RunStep ends.
    CheckCounts("DllCanUnloadNow");
}

void DoFreeLibraries(const Step& step) {
    if (step.a[0] % 2 == 0) {
        CoFreeUnusedLibraries();
        Kind("CoFreeUnusedLibraries");
    } else {
        // An unload delay of zero asks for unused libraries to be unloaded without the runtime's
        // usual wait, so the module can go sooner than in the other branch.
        CoFreeUnusedLibrariesEx(0, 0);
        Kind("CoFreeUnusedLibrariesEx(0)");
    }
    // Either call may or may not have unmapped the module, and this check accepts a missing module
    // only if nothing was using it.
    CheckStillMappedOrUnused("CoFreeUnusedLibraries");
}

namespace {
using module_test::LowestFreeTlsIndex;

// If the lowest free index was 5 before and is 6 afterwards, index 5 was taken and not returned.
// Both readings must be made with the module unloaded.
void CheckTlsGivenBack(DWORD before, const char* where) {
    const DWORD after = LowestFreeTlsIndex();
    if (after != before) {
        Fail("%s: the lowest free thread-local storage index went from %lu to %lu: a load and unload of the module "
             "kept an index", where, static_cast<unsigned long>(before), static_cast<unsigned long>(after));
    }
}
}  // namespace

void DoReload(const Step&) {
    // Unloading would leave the program with pointers into unmapped code, so nothing may be held.
    // With the COM runtime in use the step does nothing.
    if (g.com || !NothingHeld()) return;
    Kind("FreeLibrary+LoadLibrary");
    g.library.reset();
    if (MappedModule() != nullptr) Fail("FreeLibrary of an unused module left it mapped");
    // Read while the module is unmapped, so the value contains no index that the module itself
    // occupies.
    const DWORD freeIndex = LowestFreeTlsIndex();
    auto library = std::make_unique<module_test::LoadedModule>(kModuleName);
    // Loaded and unloaded once more, without a call in between.
    if (library->Loaded()) {
        library->Unload();
        CheckTlsGivenBack(freeIndex, "reload");
        // The module is loaded again for the steps to come, as the first load served only to
        // measure what loading and unloading leaves behind.
        library = std::make_unique<module_test::LoadedModule>(kModuleName);
    }
    NoteModuleMapped();
    if (!library->Loaded()) Fail("the module could not be loaded again");
    else g.library = std::move(library);
    // A fresh mapping makes its own class object, perhaps at another address. Keeping the old
    // pointer would make the next one look like a second class object.
    g.classCached = false;
    g.classObject = nullptr;
}

// ---- buttons: identity and counts --------------------------------------------------

void DoQi(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    const std::uint32_t iid = step.a[1] % kIidCount;
    const bool nullOut = step.a[2] % 12 == 0;
    const int got = QueryRef(static_cast<int>(step.a[0]), iid, nullOut, "QueryInterface");
    // Only when a reference was obtained and a[2] is a multiple of three is the way back tried, so
    // many queries leave just their one new reference for later steps.
    if (got < 0 || step.a[2] % 3 != 0) return;
    // Symmetric and transitive: from what was got, IUnknown gives the identity again.
    const int back = QueryRef(got, kIUnknown, false, "QueryInterface back");
    if (back >= 0) ReleaseRef(back, "QueryInterface back");
}

void DoAddRefButton(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    // A copy, because recording the new reference below adds to g.refs and could move the element.
    const ButtonRef ref = g.refs[step.a[0]];
    const ULONG result = ref.pointer->AddRef();
    Kind(std::string("button.AddRef via ") + RefKindName(ref.kind));
    // The count belongs to the button and not to the interface, so an AddRef through any interface
    // is measured against the same number.
    const LONG expected = ++g.buttons[ref.button].count;
    AddRef(ref.button, ref.kind, ref.pointer, Holder::Us);
    if (result != static_cast<ULONG>(expected)) {
        Fail("AddRef through %s answered %lu, the model expects %ld", RefKindName(ref.kind), static_cast<unsigned long>(result), expected);
    }
}

void DoReleaseButton(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    ReleaseRef(static_cast<int>(step.a[0]), "Release");
}

// ---- sites -----------------------------------------------------------------------

namespace {
// gives tells a browser that answers with a null window from a site that supplies no window at
// all. A browser whose window query fails belongs to the second group.
HWND WindowFromSite(const SiteModel& site, bool* gives) {
    *gives = false;
    switch (site.site->kind) {
        case SiteKind::BrowserLiveWindow:
        case SiteKind::BrowserDeadWindow:
        case SiteKind::BrowserNullWindow:
            *gives = true;
            return site.browser->window;
        default: return nullptr;
    }
}

void RunSiteAction(int siteIndex, SiteAction action, std::uint32_t iid) {
    SiteModel& site = g.sites[siteIndex];
    const int held = site.heldRef;
    if (held >= 0 && g.refs[held].live) {
        // Copied because the calls below can change the recorded references while the values are
        // still needed.
        const ButtonRef ref = g.refs[held];
        ButtonModel& button = g.buttons[ref.button];
        if (action == SiteAction::GetSite) {
            Kind("site's final Release: GetSite");
            void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
            const HRESULT result = static_cast<IObjectWithSite*>(ref.pointer)->GetSite(kIids[iid].guid, &out);
            // SetSiteOn updates the slot in the model before calling the module, so a callback
            // during that call already expects the new site, or none if the slot was cleared.
            if (button.site < 0) {
                if (result != E_FAIL || out != nullptr) Fail("GetSite from a site's final Release, no site: 0x%08lX %p", static_cast<unsigned long>(result), out);
            } else if (SUCCEEDED(result)) {
                // The successful query took a reference on the stored site, given back at once. A
                // refusal while a site is stored is accepted, since the interface asked for may be
                // one it does not offer.
                if (out != static_cast<IServiceProvider*>(g.sites[button.site].site.get())) Fail("GetSite from a final Release gave %p", out);
                else static_cast<IUnknown*>(out)->Release();
            }
        } else if (action == SiteAction::SetSiteNull) {
            Kind("site's final Release: SetSite(NULL)");
            SetSiteOn(ref.pointer, ref.button, -1, "SetSite(NULL) from a site's final Release");
        }
    }
    if (action == SiteAction::FreeLibraries) {
        Kind("site's final Release: CoFreeUnusedLibraries");
        CoFreeUnusedLibraries();
        CheckStillMappedOrUnused("a site's final Release");
    }
    // Comes after the action, which may have needed the button. If this is the last reference to
    // the button, it ends here inside the site's own final release.
    if (held >= 0 && g.refs[held].live) {
        Kind("site's final Release: Release of its button reference");
        ReleaseRef(held, "a site's final Release");
    }
    site.heldRef = -1;
}
}  // namespace

void DoNewSite(const Step& step) {
    const auto kind = static_cast<SiteKind>(step.a[0] % static_cast<int>(SiteKind::Count));
    const auto action = static_cast<SiteAction>(step.a[1] % static_cast<int>(SiteAction::Count));
    SiteModel site;
    HWND window = nullptr;
    if (kind == SiteKind::BrowserLiveWindow) window = g.liveWindow;
    if (kind == SiteKind::BrowserDeadWindow) window = g.deadWindow;
    // Relies on the order of the enumeration: the kinds from BrowserLiveWindow on have a browser,
    // and those before it pass a null one to the site.
    if (kind >= SiteKind::BrowserLiveWindow) site.browser = std::make_unique<FakeBrowser>(window);
    if (kind == SiteKind::BrowserHwndFails) site.browser->hwndResult = E_FAIL;
    site.site = std::make_unique<FakeSite>(kind, site.browser.get());
    site.site->name = "site " + std::to_string(g.sites.size()) + " (" + SiteKindName(kind) + ")";
    // The creator's reference, matched by ourRefs = 1. DoSiteRelease gives it back, and until then
    // the button cannot bring the site to its final release.
    site.site->AddRef();
    site.ourRefs = 1;
    g.sites.push_back(std::move(site));
    const int index = static_cast<int>(g.sites.size()) - 1;
    Kind(std::string("new site: ") + SiteKindName(kind) + ", final Release: " + SiteActionName(action));
    // A site that calls back holds its own reference on a button (an IObjectWithSite).
    const std::uint32_t heldFrom = step.a[2];
    // Without a usable button reference the site is still made, but its GetSite or SetSite action
    // will have nothing to call.
    if (action != SiteAction::None && action != SiteAction::FreeLibraries && ValidOurRef(heldFrom)) {
        const int held = QueryRef(static_cast<int>(heldFrom), kIObjectWithSite, false, "new site");
        if (held >= 0) {
            // The reference now belongs to the site, and RunSiteAction releases it when the site
            // ends.
            g.refs[held].holder = Holder::Site;
            g.sites[index].heldRef = held;
        }
    }
    const std::uint32_t iid = step.a[3] % kIidCount;
    // Captures the index, since later sites can move the elements of g.sites.
    g.sites[index].site->onFinalRelease = [index, action, iid]() { RunSiteAction(index, action, iid); };
}

void SetSiteOn(IUnknown* withSite, int buttonIndex, int siteIndex, const char* where) {
    ButtonModel& button = g.buttons[buttonIndex];
    // The slot holds the new site before the old one is given back.
    const int old = button.site;
    // The model changes before the call, because releasing the old site may run its callback
    // within SetSite. Setting the same site again raises storedIn and lowers it again, leaving it
    // as it was.
    button.site = siteIndex;
    if (siteIndex >= 0) g.sites[siteIndex].storedIn++;
    if (old >= 0) g.sites[old].storedIn--;
    // Passed through its IServiceProvider base; the GetSite checks convert the site the same way,
    // so the addresses can be compared.
    IUnknown* site = siteIndex >= 0 ? static_cast<IServiceProvider*>(g.sites[siteIndex].site.get()) : nullptr;
    const HRESULT result = static_cast<IObjectWithSite*>(withSite)->SetSite(site);
    if (result != S_OK) Fail("%s: SetSite answered 0x%08lX", where, static_cast<unsigned long>(result));
    if (siteIndex < 0) {
        button.window = nullptr;
        return;
    }
    bool gives = false;
    const HWND window = WindowFromSite(g.sites[siteIndex], &gives);
    // The first window stays: a button with window W1 that gets a site with W2 keeps W1. After
    // SetSite(NULL) has cleared it, setting the second site gives W2.
    if (gives && button.window == nullptr) button.window = window;
}

void DoSetSite(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    // 0 stands for the null site and other values are one above the index, so a[1] = 3 means site
    // 2. An index past the end skips the step.
    const int siteIndex = step.a[1] == 0 ? -1 : static_cast<int>(step.a[1] - 1);
    if (siteIndex >= static_cast<int>(g.sites.size())) return;
    // The caller holds a reference on the site it passes.
    if (siteIndex >= 0 && g.sites[siteIndex].ourRefs == 0) return;
    int temporary = -1;
    IUnknown* withSite = InterfaceFor(static_cast<int>(step.a[0]), kIObjectWithSite, &temporary, "SetSite");
    if (withSite == nullptr) return;
    Kind(siteIndex < 0 ? std::string("SetSite(NULL)")
                       : std::string("SetSite(") + SiteKindName(g.sites[siteIndex].site->kind) + ")");
    SetSiteOn(withSite, g.refs[step.a[0]].button, siteIndex, "SetSite");
    if (temporary >= 0) ReleaseRef(temporary, "SetSite");
}

void DoSiteRelease(const Step& step) {
    if (step.a[0] >= g.sites.size() || g.sites[step.a[0]].ourRefs == 0) return;
    SiteModel& site = g.sites[step.a[0]];
    // Lowered before Release, which may run the site's final callback and the checks within it.
    site.ourRefs--;
    Kind("site released by its creator");
    site.site->Release();
}

void DoGetSite(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    const std::uint32_t iid = step.a[1] % kIidCount;
    const bool nullOut = step.a[2] % 10 == 0;
    int temporary = -1;
    IUnknown* withSite = InterfaceFor(static_cast<int>(step.a[0]), kIObjectWithSite, &temporary, "GetSite");
    if (withSite == nullptr) return;
    const ButtonModel& button = g.buttons[g.refs[step.a[0]].button];
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
    const HRESULT result = static_cast<IObjectWithSite*>(withSite)->GetSite(kIids[iid].guid, nullOut ? nullptr : &out);
    Kind(std::string("GetSite(") + kIids[iid].name + (nullOut ? ", null)" : ")") + (button.site < 0 ? " without site" : ""));
    if (nullOut) {
        if (result != E_POINTER) Fail("GetSite with a null output answered 0x%08lX", static_cast<unsigned long>(result));
    } else if (button.site < 0) {
        if (result != E_FAIL || out != nullptr) Fail("GetSite without a site answered 0x%08lX, %p", static_cast<unsigned long>(result), out);
    } else {
        SiteModel& site = g.sites[button.site];
        // IUnknown must be answered with any site, entry 7 only if the site offers a service
        // provider. For the rest the site's own refusal has to come through, with a cleared
        // output.
        const bool expectOk = iid == kIUnknown || (iid == 7 && site.site->OffersServiceProvider());
        if (expectOk) {
            if (result != S_OK || out != static_cast<IServiceProvider*>(site.site.get())) {
                Fail("GetSite(%s) answered 0x%08lX, %p", kIids[iid].name, static_cast<unsigned long>(result), out);
            } else {
                // The reference is kept instead of being released here, so a later siterelease or
                // dropall must give it back and the site can outlive its creator's first
                // reference.
                site.ourRefs++;  // a reference of ours now
            }
        } else if (result != E_NOINTERFACE || out != nullptr) {
            Fail("GetSite(%s) answered 0x%08lX, %p; expected the site's E_NOINTERFACE", kIids[iid].name, static_cast<unsigned long>(result), out);
        }
    }
    if (temporary >= 0) ReleaseRef(temporary, "GetSite");
}

}  // namespace com_fuzz
