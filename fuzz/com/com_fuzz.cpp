// A stateful fuzzer of the module's COM surface. It loads the shipped
// PelmoHelper.dll (directly, or through the COM runtime from its registration)
// and plays long random sequences of legal calls against a model of what every
// object must answer: exports, class object, buttons standing alone and
// aggregated, sites and owners that call back from their final Release, boxes
// opened inside boxes, worker threads. After every step the model's counts are
// compared with the real ones. A sequence that breaks a rule is written out as
// a replayable file (seed and steps).
//
//   com_fuzz run [--seed N] [--seconds S] [--sequences M] [--steps K] [--out DIR] [--bytes FILE]
//   com_fuzz replay FILE...
//   com_fuzz shrink FILE [--out DIR]
//
// The program prints its verdict and ends itself with ExitProcess: 0 all rules
// held, 1 a rule broke (the sequence file is named), 2 usage or set-up failure,
// 3 an exception in the module or the program, 4 no progress for a minute.
#include <windows.h>
#include <objbase.h>
#include <docobj.h>
#include <exdisp.h>
#include <ocidl.h>
#include <servprov.h>
#include <shlguid.h>

#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fuzz/com/com_fuzz_choice.h"
#include "fuzz/com/com_fuzz_fakes.h"

// The button's private interface, as the owner component knows it.
const IID IID_IButtonOwnerLink = {0xC4E1B7A2, 0x5F39, 0x4D86, {0xA0, 0xC3, 0x91, 0xB2, 0xE7, 0xD4, 0xF0, 0x58}};

namespace com_fuzz {
namespace {

constexpr CLSID kPelmoBtnClsid = {0x5E0C2A94, 0xB7D1, 0x4F63, {0x8A, 0x2E, 0xC1, 0x49, 0xD7, 0x30, 0x6B, 0x5F}};
constexpr wchar_t kModuleName[] = L"PelmoHelper.dll";
constexpr wchar_t kCaption[] = L"Zolva Toolbar for Internet Explorer";
constexpr wchar_t kDisabledPluginText[] = L"If you see this message, you have disabled the helper object of the plugin!";
constexpr wchar_t kExplorerText[] = L"Zolva Toolbar for Internet Explorer doesn't work in Windows Explorer!";

// ---- interfaces and command groups the steps ask for -------------------------

struct NamedGuid {
    const char* name;
    GUID guid;
};

// These numbers are positions in kIids, and 1 to 3 double as the RefKind values kRefWithSite,
// kRefTarget and kRefLink: QueryRef casts an interface number straight to a kind, and InterfaceFor
// compares the two. Reordering one list without the other makes the model mistake one interface
// for another.
constexpr std::uint32_t kIUnknown = 0, kIObjectWithSite = 1, kIOleCommandTarget = 2, kIButtonOwnerLink = 3, kIidCount = 12;
// The order is part of the replay format, since a step stores an interface as a number taken
// modulo kIidCount. The class object checks also use the bare index 6 for IClassFactory, and
// DoGetSite uses 7 for IServiceProvider. A new entry in the middle shifts both and changes what
// old sequence files play.
const NamedGuid kIids[kIidCount] = {
    {"IUnknown", IID_IUnknown},
    {"IObjectWithSite", IID_IObjectWithSite},
    {"IOleCommandTarget", IID_IOleCommandTarget},
    {"IButtonOwnerLink", IID_IButtonOwnerLink},
    {"IDispatch", IID_IDispatch},
    {"IPelmoBtn", {0x9F31C6E2, 0x4A07, 0x4D8B, {0xB5, 0xF9, 0x0E, 0x72, 0xA1, 0xD8, 0x3C, 0x46}}},
    {"IClassFactory", IID_IClassFactory},
    {"IServiceProvider", IID_IServiceProvider},
    {"IMarshal", IID_IMarshal},
    {"IPersist", IID_IPersist},
    {"IClassFactory2", IID_IClassFactory2},
    {"random", {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}}},
};

// True for the interfaces whose number minus kIObjectWithSite is a valid slot of
// ButtonModel::interfaces: 1, 2 and 3 map to slots 0, 1 and 2. Callers test this, or rule the
// other numbers out in another way, before they index that array.
bool IsButtonInterface(std::uint32_t iid) { return iid == kIObjectWithSite || iid == kIOleCommandTarget || iid == kIButtonOwnerLink; }

constexpr std::uint32_t kGroupCount = 5;
// Index 0 is the null group.
const GUID kNearToolbarGroup = {0x2CE4B5D8, 0xA28F, 0x11D2, {0x86, 0xC5, 0x00, 0xC0, 0x4F, 0x8E, 0xEA, 0x98}};
// Index 1 is the group QueryStatus is expected to know, and index 0, the null group, is the one
// for which Exec may open a box. The others must be refused with OLECMDERR_E_UNKNOWNGROUP by both
// methods.
const GUID* GroupFor(std::uint32_t index) {
    switch (index) {
        case 1: return &CLSID_ToolbarExtButtons;
        case 2: return &kPelmoBtnClsid;
        case 3: return &kNearToolbarGroup;
        case 4: return &IID_IUnknown;
        default: return nullptr;
    }
}
// The table must keep the order of the cases in GroupFor, because the same index is used for the
// call and for the text in failure messages.
const char* GroupName(std::uint32_t index) {
    static const char* const names[] = {"null", "toolbar", "pelmo", "near-toolbar", "iunknown"};
    return names[index % kGroupCount];
}

// ---- failures, exceptions, progress ------------------------------------------

std::mutex g_failureLock;
// An empty string means that all rules have held so far. Worker and main threads may both get
// here, so reads and writes during play go through g_failureLock. StartSequence clears it.
std::string g_failure;  // the first rule that broke in this sequence
// Formats into a local buffer before taking the lock, and text beyond 1023 characters is cut. A
// later failure is dropped when one is already stored, because once the model and the module
// disagree, the next checks tend to fail as a consequence of the first.
void Fail(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(g_failureLock);
    if (g_failure.empty()) g_failure = text;
}
// Asked before each step and between the stages of Cleanup: after the first broken rule the model
// no longer describes the real objects, so playing on would act on wrong counts.
bool Failed() {
    std::lock_guard<std::mutex> hold(g_failureLock);
    return !g_failure.empty();
}

}  // namespace

// Sits outside the unnamed namespace so that code in other source files can link to it. The text
// is passed as an argument to "%s" and not as the format, so a percent sign in it is printed as it
// stands.
void ReportForeignFault(const std::string& what) { Fail("%s", what.c_str()); }

namespace {

// The sequence as played so far, one line per step, for the replay file.
struct SequenceLog {
    // The seed also names the output file, so two failing sequences with the same seed and
    // directory write to the same path.
    std::uint64_t seed = 0;
    std::string mode;
    // A line is appended before its step runs. If the step crashes or hangs, the written file
    // therefore ends with the step that did it.
    std::vector<std::string> lines;
    // StartSequence resets the other fields but leaves this one alone, since it comes from the
    // command line and holds for the whole run.
    std::string outDir = ".";
};
SequenceLog g_log;
std::uint64_t g_totalSteps = 0;
std::uint64_t g_played = 0;  // sequences finished
std::string g_lastWritten;

// Returns the path, or a bracketed note when the file cannot be opened, so the caller can put the
// result in its message either way. With seed 42 and the default directory the path is
// ".\com-42.seq". The "# failure: " line is more than a remark: ReadSequenceFile looks for that
// exact prefix.
std::string WriteSequence(const std::string& failure) {
    char name[64];
    std::snprintf(name, sizeof(name), "com-%llu.seq", static_cast<unsigned long long>(g_log.seed));
    const std::string path = g_log.outDir + "\\" + name;
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return "(could not write " + path + ")";
    std::fprintf(file, "# com_fuzz sequence; replay: com_fuzz replay FILE\n# failure: %s\n", failure.c_str());
    std::fprintf(file, "seed %llu\nmode %s\n", static_cast<unsigned long long>(g_log.seed), g_log.mode.c_str());
    for (const std::string& line : g_log.lines) std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
    g_lastWritten = path;
    return path;
}

// Ends the program from a crash or a hang: the sequence is written first.
[[noreturn]] void DieWith(int code, const char* what) {
    // This can run on the watchdog's thread or inside an exception handler, while the step that
    // caused it is still on the stack of the main thread. ExitProcess ends the process from any
    // thread, so nothing returns into the broken state.
    const std::string path = WriteSequence(what);
    std::printf("com_fuzz: FAIL: %s (seed %llu, after %llu sequences, %llu steps; sequence in %s)\n", what,
                static_cast<unsigned long long>(g_log.seed), static_cast<unsigned long long>(g_played),
                static_cast<unsigned long long>(g_totalSteps), path.c_str());
    std::fflush(stdout);
    ExitProcess(static_cast<UINT>(code));
}

// Exceptions raised inside the module, inside this program or in no module at
// all (code run from an unmapped module) are faults; the platform's own,
// which it raises and handles itself, are only counted.
struct ImageRange {
    // A half-open range: begin belongs to it, end does not. The default of 0 and 0 contains no
    // address, which is what RangeOf gives for a module that is not mapped.
    std::uintptr_t begin = 0, end = 0;
};
// The module's range changes with each load, so NoteModuleMapped must refresh it after a load,
// while the program's range is set once in main. With a stale module range, OnException would take
// a fault in the module for one of the platform's own.
ImageRange g_moduleImage, g_programImage;
DWORD g_mainThread = 0;
volatile LONG g_platformExceptions = 0;

// A module handle is the base address of the mapped image. The DOS header there gives the offset
// of the NT headers, whose SizeOfImage is the mapped length. A base of 0x10000000 with a size of
// 0x8000 gives the range 0x10000000 up to, not including, 0x10008000.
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
bool Inside(const ImageRange& range, std::uintptr_t address) { return address >= range.begin && address < range.end; }

// A vectored handler sees an exception before the handlers on the stack do. Returning
// EXCEPTION_CONTINUE_SEARCH leaves the exception to them as if this handler did not exist; a fault
// that counts ends the process here, while the failing step is still the last line of the log.
LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    // Beyond the listed codes, the mask lets through just those whose top four bits are 1100.
    // 0xC0000005, an access violation, goes on to the address check; 0x80000003, a breakpoint,
    // masks to 0x80000000 and is left to the normal search.
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    // C++ exceptions (thrown and caught inside) and debugger notifications.
    if (code == 0x20474343u || code == 0xE06D7363u || code == 0x406D1388u || code == 0x40010006u ||
        code == 0x4001000Au || (code & 0xF0000000u) != 0xC0000000u) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress);
    HMODULE owner = nullptr;
    // The lookup is by code address, and the unchanged-refcount flag matters: without it each
    // lookup would add a load to the module found, and that module would stay mapped.
    const bool inSomeModule = GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(address), &owner);
    // The address test decides who is to blame. An address in a third module is the platform's own
    // business and is only counted, atomically because any thread may raise. An address in no
    // module goes on to DieWith, since that is what a call into an unloaded module looks like.
    if (inSomeModule && !Inside(g_moduleImage, address) && !Inside(g_programImage, address)) {
        InterlockedIncrement(&g_platformExceptions);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    char what[200];
    std::snprintf(what, sizeof(what), "exception 0x%08lX at %p on %s (%s)", static_cast<unsigned long>(code),
                  info->ExceptionRecord->ExceptionAddress,
                  GetCurrentThreadId() == g_mainThread ? "the main thread" : "a worker thread",
                  !inSomeModule ? "in no module: unmapped code?"
                  : Inside(g_moduleImage, address) ? "in PelmoHelper.dll"
                                                   : "in the fuzzer");
    DieWith(3, what);
}

// The last resort for exceptions that no handler took, including the kinds OnException lets pass,
// such as a C++ exception or a platform fault that nobody caught. DieWith does not return, so
// there is no result to give.
LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* info) {
    char what[128];
    std::snprintf(what, sizeof(what), "unhandled exception 0x%08lX at %p",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                  info->ExceptionRecord->ExceptionAddress);
    DieWith(3, what);
}

// std::terminate calls abort by default, and abort raises SIGABRT, so an exception escaping a
// noexcept method ends up here and still gets its sequence written.
void OnAbort(int) { DieWith(3, "abort (an exception left a noexcept method, or terminate)"); }

// The tick count of the last sign of life, where 0 means that none was noted yet and the watchdog
// keeps quiet. It is accessed through interlocked calls because a plain 64-bit access can be torn
// in a 32-bit process.
volatile LONG64 g_progressTick = 0;
void NoteProgress() { InterlockedExchange64(&g_progressTick, static_cast<LONG64>(GetTickCount64())); }

// Wakes once a second and compares the tick count with the last NoteProgress, so a hang is
// reported about 60 to 61 seconds after it began. The compare-exchange of 0 with 0 is an atomic
// read that leaves the value as it is. Any step that may legally block must stay well below that
// limit.
DWORD WINAPI Watchdog(void*) {
    for (;;) {
        Sleep(1000);
        const ULONGLONG last = static_cast<ULONGLONG>(InterlockedCompareExchange64(&g_progressTick, 0, 0));
        if (last != 0 && GetTickCount64() - last > 60000) DieWith(4, "no progress for 60 s (a hang)");
    }
}

// ---- the model ------------------------------------------------------------------

enum class Holder { Us, Site, Owner };
// The first four values equal the interface numbers 0 to 3 in kIids, as QueryRef and InterfaceFor
// need. kRefOuter stands for a reference on the outer unknown of an aggregate, whose answers
// depend on what that outer passes on.
enum RefKind { kRefUnknown, kRefWithSite, kRefTarget, kRefLink, kRefOuter };
const char* RefKindName(int kind) {
    static const char* const names[] = {"IUnknown", "IObjectWithSite", "IOleCommandTarget", "IButtonOwnerLink",
                                        "outer"};
    return names[kind];
}

// One counted reference on a button. Records are marked dead but not removed, so the indexes
// stored in steps, sites and owners stay valid for the whole sequence. `holder` says who must give
// the reference back: steps pick from those held by Us, the rest are released by the fake that
// holds them.
struct ButtonRef {
    int button;
    int kind;
    IUnknown* pointer;
    bool live;
    Holder holder;
};

// What the model believes about one button. Entries stay in g.buttons after the button ends, with
// `alive` false, so an index keeps its meaning. A reference into that vector does not survive the
// creation of another button, which is why the callbacks capture the index.
struct ButtonModel {
    bool aggregated = false;
    bool alive = true;
    FakeOuter* outer = nullptr;  // aggregated
    // The non-delegating unknown that creation handed out. Its one reference belongs to the
    // aggregate and is given back in the outer unknown's final Release, which is what ends the
    // button.
    IUnknown* inner = nullptr;   // aggregated
    // The pointer that a query for IUnknown must give through each of the button's interfaces: the
    // button's own for a standalone one, the outer unknown for an aggregated one.
    IUnknown* identity = nullptr;
    IUnknown* interfaces[3] = {};  // IObjectWithSite, IOleCommandTarget, IButtonOwnerLink once seen
    LONG count = 0;                // references (standalone) or the outer unknown's count
    // Index into g.sites of the site the button stores, or -1 for none. It has to move in step
    // with that site's storedIn.
    int site = -1;
    // Index into g.owners of the attached owner, or -1. It keeps its value when the button ends,
    // because that does not give the owner's reference back.
    int owner = -1;
    // The window the next box should be owned by. An attach overwrites it with the owner's window,
    // a site fills it when it is null, and SetSite(NULL) clears it.
    HWND window = nullptr;
    // The number of Exec calls on this button that are waiting in a box. Each is also included in
    // `count` and adds one expected module lock.
    int execs = 0;
};

// What a site does from its final Release. The value in a step is taken modulo Count, so Count
// must stay last, and the name table below must keep the same order.
enum class SiteAction : int { None, GetSite, SetSiteNull, ReleaseOnly, FreeLibraries, Count };
const char* SiteActionName(SiteAction action) {
    static const char* const names[] = {"none", "getsite", "setsite-null", "release", "free-libraries"};
    return names[static_cast<int>(action)];
}

// The real count must equal ourRefs + storedIn after each step. The fake object is owned by the
// unique_ptr and not by its reference count, so it can still be inspected after its final Release.
// heldRef is an index into g.refs of the button reference the site gives back at its end.
struct SiteModel {
    std::unique_ptr<FakeSite> site;
    std::unique_ptr<FakeBrowser> browser;
    int ourRefs = 0;
    int storedIn = 0;
    int heldRef = -1;
};

// What an owner does while AttachOwner is still asking for its record, and below it what it does
// when its last reference goes. Both cover calls that re-enter the button in the middle of one of
// its own methods.
enum class OwnerRecordAction : int { None, Detach, ReleaseHeld, Count };
enum class OwnerFinalAction : int { None, DetachAgain, FreeLibraries, Count };

// As with sites, the real count must be ourRefs + attachedRefs. A button that ends while attached
// leaves attachedRefs as it is, so the owner's count stays above zero and its final Release is not
// expected.
struct OwnerModel {
    std::unique_ptr<FakeOwner> owner;
    int ourRefs = 0;
    int attachedRefs = 0;
    int heldRef = -1;
};

struct FactoryRef {
    IUnknown* pointer;
    bool live;
};

// The state of one sequence; StartSequence replaces it as a whole, which also destroys the
// previous sequence's fakes.
struct Model {
    bool com = false;
    HMODULE library = nullptr;  // direct mode: our own load
    bool classCached = false;
    // The address at which the class object was first seen. Later requests must give the same one
    // until the module is unmapped; then it is forgotten, because a new load may place it
    // elsewhere.
    IUnknown* classObject = nullptr;
    std::vector<FactoryRef> factories;
    int serverLocks = 0;
    std::vector<ButtonModel> buttons;
    std::vector<ButtonRef> refs;
    std::vector<SiteModel> sites;
    std::vector<OwnerModel> owners;
    // Keeps each outer unknown alive to the end of the sequence, since ButtonModel holds a plain
    // pointer to it and CheckCounts reads its count even after the button has ended.
    std::vector<std::unique_ptr<FakeOuter>> outers;
    // Two real windows and one handle whose window is already destroyed. They are given to sites
    // and owners, so a box can be asked for with a live, a missing or a dead owner window.
    HWND liveWindow = nullptr, ownerWindow = nullptr, deadWindow = nullptr;
    // The number of boxes open around the current step. It is also the depth written at the front
    // of each step line, which is how a replay knows what belongs inside which box.
    int execDepth = 0;
};
Model g;

std::set<std::string> g_kinds;  // distinct call kinds played, over the whole run
bool g_trace = false;  // --trace: every call kind as it is played, to stderr
// Collects the distinct descriptions of calls, and the number of them at the end of a run shows
// how varied the run was. Texts passed here should therefore name cases and not counters or
// addresses, or the number stops meaning anything.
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
int ActiveExecs() {
    int execs = 0;
    for (const ButtonModel& button : g.buttons) execs += button.alive ? button.execs : 0;
    return execs;
}
// The module locks that should exist: one for each live button, one for the class object however
// many references are held on it, one for each LockServer(TRUE), and one for each Exec waiting in
// a box. Two buttons, three class object references, one server lock and one open box make 2 + 1 +
// 1 + 1 = 5.
int ModelLocks() { return LiveButtons() + (FactoryHeld() > 0 ? 1 : 0) + g.serverLocks + ActiveExecs(); }

// GetModuleHandleW does not add a load, so asking does not keep the module in memory, and null
// reliably means that it is unmapped.
HMODULE MappedModule() { return GetModuleHandleW(kModuleName); }

template <class Function>
Function Export(const char* name) {
    // The address is looked up afresh at each use, because the module may have been unloaded and
    // mapped somewhere else since the last one. Null covers both an unmapped module and a missing
    // export.
    HMODULE module = MappedModule();
    return module == nullptr ? nullptr
                             : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadFunction = HRESULT(WINAPI*)();

void NoteModuleMapped() {
    // To be called after anything that may have loaded the module. When it is not mapped the range
    // becomes empty, and a fault at its old address is then judged as being in no module.
    g_moduleImage = RangeOf(MappedModule());
}

// After something may have let the COM runtime unload the module.
void CheckStillMappedOrUnused(const char* where) {
    // Still being mapped is no failure here, as the runtime may keep an unused module for a while.
    // Being unmapped is wrong in direct mode, where this program holds its own load, and in COM
    // mode when the model expects a lock.
    if (MappedModule() != nullptr) return;
    if (!g.com) {
        Fail("%s: the module was unmapped although this program still holds its own load", where);
        return;
    }
    if (ModelLocks() != 0) {
        Fail("%s: the module was unmapped while it was in use (%d locks expected)", where, ModelLocks());
        return;
    }
    // A legal unload in COM mode. The next class object comes from a fresh load, so the remembered
    // address must go, or the following getclass step would report a second class object.
    g.classCached = false;
    g.classObject = nullptr;
}

// ---- invariants after every step -------------------------------------------------

void CheckCounts(const char* where) {
    // Runs after each step, also after those played inside a box, so the expectations include
    // calls that are still on the stack: an open Exec counts as a lock and as a reference.
    if (Failed()) return;
    if (MappedModule() != nullptr) {
        auto canUnload = Export<CanUnloadFunction>("DllCanUnloadNow");
        // DllCanUnloadNow tells just whether the lock count is zero, so a wrong count shows up
        // when it makes this answer flip: a lock too many when S_OK is due, one too few when
        // S_FALSE is.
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
        // The button may use the browser object during a call, but by the end of the step each
        // reference it took on it must be back, whatever path the call left by.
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
        // For an aggregate the count lives in the fake outer unknown and can be read directly. A
        // standalone button's count cannot, so there the values answered by AddRef and Release are
        // compared in the steps themselves.
        if (button.aggregated && button.outer->refCount != button.count) {
            Fail("%s: the outer unknown of button %zu holds %ld references, the model expects %ld", where, i,
                 button.outer->refCount, button.count);
        }
    }
}

// ---- steps -------------------------------------------------------------------------

struct Step {
    // An operation and six raw numbers. Each Do function reduces the numbers to its own range,
    // mostly by modulus, so arbitrary values can be played, and a file replays the same choices as
    // long as those reductions stay the same.
    std::string op;
    std::uint32_t a[6] = {};
};

// Writes the depth, the operation and the six values. The class object step that opens each
// sequence reads "0 getclass 0 6 1 0 0 0".
std::string StepLine(const Step& step, int depth) {
    std::string line = std::to_string(depth) + " " + step.op;
    for (std::uint32_t value : step.a) line += " " + std::to_string(value);
    return line;
}

struct StepLineRecord {
    int depth = 0;
    Step step;
};
void RunStep(const Step& step, const std::vector<StepLineRecord>* inside = nullptr);
void ButtonDied(int index);

// References held by a site or an owner are left out: their fakes release them from a callback,
// and a step that released one as well would give it back twice.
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

// A step may name a reference that never came to exist, for instance after shrinking removed the
// step that made it, or 0xFFFFFFFF from PickFrom on an empty list. The bounds test comes first,
// and the step then does nothing instead of breaking the replay.
bool ValidOurRef(std::uint32_t index) {
    return index < g.refs.size() && g.refs[index].live && g.refs[index].holder == Holder::Us;
}
bool ValidFactoryRef(std::uint32_t index) { return index < g.factories.size() && g.factories[index].live; }

// Records a reference that was already taken; it does not call the button. The push may move the
// vector, so a ButtonRef& obtained earlier must not be used afterwards.
int AddRef(int button, int kind, IUnknown* pointer, Holder holder) {
    g.refs.push_back({button, kind, pointer, true, holder});
    return static_cast<int>(g.refs.size()) - 1;
}

// The expected answer of QueryInterface through `ref` for `iid`.
bool ExpectQiSuccess(const ButtonRef& ref, std::uint32_t iid) {
    const ButtonModel& button = g.buttons[ref.button];
    if (iid == kIUnknown) return true;
    if (!IsButtonInterface(iid)) return false;
    if (ref.kind != kRefOuter) return true;  // the button answers its own (itself or through a delegating outer)
    // Through the outer unknown the answer is the outer's choice, set by the bits DoAggregate was
    // given. So the same button can answer an interface through one reference and refuse it
    // through another.
    const FakeOuter& outer = *button.outer;
    return outer.Delegates(kIids[iid].guid);
}

IUnknown* ExpectedQiPointer(const ButtonRef& ref, std::uint32_t iid) {
    // Must be asked only for interfaces ExpectQiSuccess accepts, since other numbers have no slot.
    // The result is null when the interface has not been seen on this button yet; QueryRef then
    // learns the pointer and compares against it from then on.
    const ButtonModel& button = g.buttons[ref.button];
    if (iid == kIUnknown) return button.identity;
    return button.interfaces[iid - kIObjectWithSite];
}

// QueryInterface through a reference; on success a new reference of ours. -1 on failure.
int QueryRef(int refIndex, std::uint32_t iid, bool nullOut, const char* where) {
    // A copy on purpose: AddRef at the end appends to g.refs and may move its elements.
    ButtonRef ref = g.refs[refIndex];
    ButtonModel& button = g.buttons[ref.button];
    const bool expectOk = ExpectQiSuccess(ref, iid);
    // Preset to a value that is neither null nor a real pointer. A refusal that forgets to clear
    // the output then leaves 0x1 behind and is caught by the test for null.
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
    // Counted just on success. For an aggregate this is the outer unknown's count, because the
    // button's interfaces pass AddRef on to it.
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
    // IUnknown from an aggregate is the outer unknown, so the new reference gets the kind whose
    // later queries follow the outer's delegation rules.
    const int kind = iid == kIUnknown ? (button.aggregated ? kRefOuter : kRefUnknown) : static_cast<int>(iid);
    return AddRef(ref.button, kind, pointer, Holder::Us);
}

// Gives back reference `refIndex`, whoever holds it; checks the count it answers.
void ReleaseRef(int refIndex, const char* where) {
    ButtonRef& ref = g.refs[refIndex];
    if (!ref.live) return;
    // Marked dead before the call, because Release may run a site's callbacks that come back into
    // this function. The test above then stops the same reference from being released twice.
    ref.live = false;
    ButtonModel& button = g.buttons[ref.button];
    // Lowered before the real Release for the same reason: callbacks that run during it must find
    // the model already in its new state. With two references on the button, `expected` is 1 and
    // Release has to answer 1.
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

// The interface `iid` of the button behind `refIndex`, for one call: the ref
// itself when it is that interface, else a reference queried for the call (-2
// when that is not possible). `temporary` is set to the reference to give back.
IUnknown* InterfaceFor(int refIndex, std::uint32_t iid, int* temporary, const char* where) {
    *temporary = -1;
    const ButtonRef& ref = g.refs[refIndex];
    // A reference of the right kind is used as it is and `temporary` stays -1, so the caller has
    // nothing to give back. Otherwise a new reference is queried, and the caller must release it
    // after its call.
    if (ref.kind == static_cast<int>(iid)) return ref.pointer;
    const int queried = QueryRef(refIndex, iid, false, where);
    // Not necessarily a failure: an outer unknown that does not delegate the interface refuses it
    // legally. Callers then end the step quietly, and a wrong refusal has already been reported by
    // QueryRef.
    if (queried < 0) return nullptr;
    *temporary = queried;
    return g.refs[queried].pointer;
}

// Brings the model up to date for a button that has reached its end. It is reached from
// ReleaseRef, from an aggregate's final Release and from the return of Exec; the test of `alive`
// makes a repeated call harmless to the counts.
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

// ---- the module and its class object ---------------------------------------------

void DoGetClassObject(const Step& step) {
    // The first value picks the class: 0 is the real one, 1 the real identifier with its lowest
    // bit flipped, 2 a different known identifier. The second picks the interface, and a third
    // value divisible by 8 asks with a null output.
    const std::uint32_t clsidChoice = step.a[0] % 3, iid = step.a[1] % kIidCount;
    const bool nullOut = step.a[2] % 8 == 0;
    CLSID clsid = kPelmoBtnClsid;
    // A near miss, which catches a comparison that does not look at the whole identifier.
    if (clsidChoice == 1) clsid.Data1 ^= 1;
    if (clsidChoice == 2) clsid = CLSID_ToolbarExtButtons;
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
    HRESULT result;
    // The other cases bypass the COM runtime and call the export directly, so that the answer
    // judged is the module's and not the runtime's own reply to an unregistered class or a null
    // pointer.
    if (g.com && clsidChoice == 0 && !nullOut) {
        // Through the COM runtime, which loads the module when it is not mapped.
        result = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, kIids[iid].guid, &out);
        NoteModuleMapped();
        Kind(std::string("CoGetClassObject(PelmoBtn, ") + kIids[iid].name + ")");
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
    // Index 6 is IClassFactory in kIids. With IUnknown it is all that the class object is expected
    // to answer.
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
    // The first answer is remembered and the following ones must match it, for both accepted
    // interfaces. DoLockServer and DoCreate rely on this when they cast the stored IUnknown
    // pointer to IClassFactory.
    if (g.classObject == nullptr) g.classObject = pointer;
    if (pointer != g.classObject) Fail("a second class object %p besides %p", static_cast<void*>(pointer), static_cast<void*>(g.classObject));
    g.factories.push_back({pointer, true});
}

void DoFactoryAddRef(const Step& step) {
    if (!ValidFactoryRef(step.a[0])) return;
    const ULONG result = g.factories[step.a[0]].pointer->AddRef();
    g.factories.push_back({g.factories[step.a[0]].pointer, true});
    Kind("classObject.AddRef");
    // The class object's count is expected to be one above the references handed out. Holding one
    // reference, an AddRef makes FactoryHeld() 2, so the answer must be 3; releasing the last one
    // must answer 1.
    if (result != static_cast<ULONG>(1 + FactoryHeld())) {
        Fail("class object AddRef answered %lu, the model expects %d", static_cast<unsigned long>(result), 1 + FactoryHeld());
    }
}

void DoFactoryRelease(const Step& step) {
    if (!ValidFactoryRef(step.a[0])) return;
    // Cleared first so that FactoryHeld() below already leaves this reference out.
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
    // Unlocks just when the second value is even and a lock is outstanding, so the model's number
    // of locks cannot go below zero. With none outstanding an even value locks too.
    const bool lock = step.a[1] % 2 == 1 || g.serverLocks == 0;
    auto* factory = static_cast<IClassFactory*>(g.factories[step.a[0]].pointer);
    const HRESULT result = factory->LockServer(lock ? TRUE : FALSE);
    g.serverLocks += lock ? 1 : -1;
    Kind(lock ? "LockServer(TRUE)" : "LockServer(FALSE)");
    if (result != S_OK) Fail("LockServer answered 0x%08lX", static_cast<unsigned long>(result));
}

// Makes a standalone button through the class object, then pins down its identity before any other
// step can use it.
void DoCreate(const Step& step) {
    if (!ValidFactoryRef(step.a[0])) return;
    const std::uint32_t iid = step.a[1] % kIidCount;
    const bool nullOut = step.a[2] % 10 == 0;
    auto* factory = static_cast<IClassFactory*>(g.factories[step.a[0]].pointer);
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
    const HRESULT result = factory->CreateInstance(nullptr, kIids[iid].guid, nullOut ? nullptr : &out);
    Kind(std::string("CreateInstance(null, ") + kIids[iid].name + (nullOut ? ", null)" : ")"));
    if (nullOut) {
        if (result != E_POINTER) Fail("CreateInstance with a null output answered 0x%08lX", static_cast<unsigned long>(result));
        return;
    }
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
    // Created with one reference, the one CreateInstance returned. If it is not IUnknown, its
    // pointer is already the known address of that interface.
    ButtonModel button;
    button.count = 1;
    IUnknown* pointer = static_cast<IUnknown*>(out);
    if (iid != kIUnknown) button.interfaces[iid - kIObjectWithSite] = pointer;
    g.buttons.push_back(button);
    const int index = static_cast<int>(g.buttons.size()) - 1;
    const int ref = AddRef(index, iid == kIUnknown ? kRefUnknown : static_cast<int>(iid), pointer, Holder::Us);
    // The identity, learned once and checked from then on.
    void* identity = nullptr;
    // Queried directly and not through QueryRef, which would compare the answer with an identity
    // that is not known yet.
    if (pointer->QueryInterface(IID_IUnknown, &identity) == S_OK && identity != nullptr) {
        g.buttons[index].identity = static_cast<IUnknown*>(identity);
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
    // One value in four asks for a wrong interface. 1 + a % 11 gives 1 to 11 and so never 0, which
    // is IUnknown: with a = 4 the request is for index 5.
    const bool rightIid = step.a[1] % 4 != 0;
    const std::uint32_t iid = rightIid ? 0u : 1u + step.a[1] % (kIidCount - 1u);
    auto* factory = static_cast<IClassFactory*>(g.factories[step.a[0]].pointer);
    g.outers.push_back(std::make_unique<FakeOuter>());
    FakeOuter* outer = g.outers.back().get();
    outer->name = "outer unknown " + std::to_string(g.outers.size() - 1);
    // The low three bits choose which of the button's interfaces the outer unknown passes on. A
    // value of 5 delegates IObjectWithSite and the owner link but refuses IOleCommandTarget.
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
        if (outer->refCount != 0) Fail("a refused aggregation kept %ld references on the outer unknown", outer->refCount);
        outer->ended = true;
        return;
    }
    if (result != S_OK || out == nullptr) {
        Fail("CreateInstance(outer, IUnknown) answered 0x%08lX", static_cast<unsigned long>(result));
        outer->ended = true;
        return;
    }
    // The inner object must not hold a reference on its outer unknown, or the two would keep each
    // other alive and the aggregate would never end.
    if (outer->refCount != 0) Fail("the aggregated button took %ld references on its outer unknown", outer->refCount);
    outer->inner = static_cast<IUnknown*>(out);
    ButtonModel button;
    button.aggregated = true;
    button.outer = outer;
    button.inner = outer->inner;
    button.identity = outer;
    // Set together with the DoAddRef below: the model's count is that of the outer unknown, and
    // the program's own reference is the first one on it.
    button.count = 1;
    g.buttons.push_back(button);
    const int index = static_cast<int>(g.buttons.size()) - 1;
    outer->DoAddRef();  // the reference this program holds on the aggregate
    AddRef(index, kRefOuter, outer, Holder::Us);
    const bool freeLibraries = step.a[3] % 3 == 0;
    // Captures the index and a flag by value, since g.buttons may have moved by the time the last
    // reference goes.
    outer->onFinalRelease = [index, freeLibraries]() {
        ButtonModel& dying = g.buttons[index];
        // The model is told first, because releasing the inner unknown destroys the button, which
        // gives its site back and may run that site's callbacks.
        ButtonDied(index);
        const ULONG innerCount = dying.inner->Release();
        if (innerCount != 0) Fail("the inner unknown answered %lu to the aggregate's last Release", static_cast<unsigned long>(innerCount));
        // The button has ended at this point, so its lock should be gone. Whether an unload is
        // legal now depends on the remaining locks, and CheckStillMappedOrUnused decides that.
        if (freeLibraries) {
            CoFreeUnusedLibraries();
            CheckStillMappedOrUnused("outer unknown's final Release");
        }
    };
    // The button's interfaces, as the inner unknown gives them (counted on the outer unknown).
    for (std::uint32_t i = kIObjectWithSite; i <= kIButtonOwnerLink; ++i) {
        // The inner unknown answers the three interfaces whatever the outer delegates, and the
        // references land on the outer unknown. After the loop the model's count is 1 + 3 = 4, and
        // later steps can reach each interface even when the outer refuses it.
        void* face = nullptr;
        if (outer->inner->QueryInterface(kIids[i].guid, &face) != S_OK || face == nullptr) {
            Fail("the inner unknown refused %s", kIids[i].name);
            continue;
        }
        g.buttons[index].interfaces[i - kIObjectWithSite] = static_cast<IUnknown*>(face);
        ++g.buttons[index].count;
        AddRef(index, static_cast<int>(i), static_cast<IUnknown*>(face), Holder::Us);
    }
}

// Checks that the inner unknown keeps a count apart from the aggregate's. Asking it for IUnknown
// must return itself and raise its own count from 1 to 2, so the Release must answer 1 and the
// outer's count stays as it was. The button's other interfaces are counted on the outer unknown.
void DoInnerProbe(const Step& step) {
    if (step.a[0] >= g.buttons.size()) return;
    ButtonModel& button = g.buttons[step.a[0]];
    if (!button.alive || !button.aggregated) return;
    const std::uint32_t iid = step.a[1] % kIidCount;
    void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
    const HRESULT result = button.inner->QueryInterface(kIids[iid].guid, &out);
    Kind(std::string("inner.QueryInterface(") + kIids[iid].name + ")");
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
    if (result != S_OK || out != button.interfaces[iid - kIObjectWithSite]) {
        Fail("the inner unknown's QueryInterface(%s) answered 0x%08lX, %p", kIids[iid].name, static_cast<unsigned long>(result), out);
        return;
    }
    ++button.count;
    const int ref = AddRef(static_cast<int>(step.a[0]), static_cast<int>(iid), static_cast<IUnknown*>(out), Holder::Us);
    ReleaseRef(ref, "inner probe");
}

void DoCanUnload(const Step&) {
    Kind("DllCanUnloadNow");
    CheckCounts("DllCanUnloadNow");
}

void DoFreeLibraries(const Step& step) {
    // The plain call may delay an unload, while the Ex variant with a delay of 0 asks for it at
    // once. Both outcomes are legal for an unused module; what is checked is that a module in use
    // stays mapped.
    if (step.a[0] % 2 == 0) {
        CoFreeUnusedLibraries();
        Kind("CoFreeUnusedLibraries");
    } else {
        CoFreeUnusedLibrariesEx(0, 0);
        Kind("CoFreeUnusedLibrariesEx(0)");
    }
    CheckStillMappedOrUnused("CoFreeUnusedLibraries");
}

bool NothingHeld() { return ModelLocks() == 0; }

// The lowest free thread-local storage index of the process: the same before a
// load of the module and after its unload, when the module gave back what it took.
DWORD LowestFreeTlsIndex() {
    // The index is freed straight away, so the probe itself changes nothing. Another thread
    // allocating an index between the two probes would distort the comparison.
    const DWORD index = TlsAlloc();
    if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
    return index;
}

void CheckTlsGivenBack(DWORD before, const char* where) {
    const DWORD after = LowestFreeTlsIndex();
    if (after != before) {
        Fail("%s: the lowest free thread-local storage index went from %lu to %lu: a load and unload of the module "
             "kept an index", where, static_cast<unsigned long>(before), static_cast<unsigned long>(after));
    }
}

void DoReload(const Step&) {
    // Limited to direct mode with nothing held: in COM mode the loads belong to the runtime, and
    // with a lock outstanding the unload would pull the code away from a live object.
    if (g.com || !NothingHeld()) return;
    Kind("FreeLibrary+LoadLibrary");
    FreeLibrary(g.library);
    g.library = nullptr;
    if (MappedModule() != nullptr) Fail("FreeLibrary of an unused module left it mapped");
    // Taken while the module is unmapped, and compared again after a load and unload, so both
    // readings describe the process without the module.
    const DWORD freeIndex = LowestFreeTlsIndex();
    g.library = LoadLibraryW(kModuleName);
    // Loaded and unloaded once more, without a call in between.
    if (g.library != nullptr) {
        FreeLibrary(g.library);
        CheckTlsGivenBack(freeIndex, "reload");
        // The load the sequence goes on with. Its address may differ from the earlier one, so the
        // image range, the class object and the cached state are renewed below.
        g.library = LoadLibraryW(kModuleName);
    }
    NoteModuleMapped();
    if (g.library == nullptr) Fail("the module could not be loaded again");
    g.classCached = false;
    g.classObject = nullptr;
}

// ---- buttons: identity and counts --------------------------------------------------

void DoQi(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    const std::uint32_t iid = step.a[1] % kIidCount;
    // Values divisible by 12 pass a null output; other values divisible by 3 also query back for
    // the identity. So 3 queries twice, 12 tests the null output, and 4 does a plain query.
    const bool nullOut = step.a[2] % 12 == 0;
    const int got = QueryRef(static_cast<int>(step.a[0]), iid, nullOut, "QueryInterface");
    if (got < 0 || step.a[2] % 3 != 0) return;
    // Symmetric and transitive: from what was got, IUnknown gives the identity again.
    const int back = QueryRef(got, kIUnknown, false, "QueryInterface back");
    if (back >= 0) ReleaseRef(back, "QueryInterface back");
}

void DoAddRefButton(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    // Copied because AddRef below appends to g.refs, while the kind and the pointer are still
    // needed for the failure text.
    const ButtonRef ref = g.refs[step.a[0]];
    const ULONG result = ref.pointer->AddRef();
    Kind(std::string("button.AddRef via ") + RefKindName(ref.kind));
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

HWND WindowFromSite(const SiteModel& site, bool* gives) {
    *gives = false;
    // `gives` separates a browser that answers with a null window from a site that offers no
    // window at all. Both return null here, but they are different cases for SetSiteOn.
    switch (site.site->kind) {
        case SiteKind::BrowserLiveWindow:
        case SiteKind::BrowserDeadWindow:
        case SiteKind::BrowserNullWindow:
            *gives = true;
            return site.browser->window;
        default: return nullptr;
    }
}

void SetSiteOn(IUnknown* withSite, int buttonIndex, int siteIndex, const char* where);

void RunSiteAction(int siteIndex, SiteAction action, std::uint32_t iid) {
    // Runs inside the site's final Release, which may itself be nested in the button's SetSite, in
    // the button's destruction or in a release by this program. It can therefore see the button
    // halfway through one of its methods.
    SiteModel& site = g.sites[siteIndex];
    const int held = site.heldRef;
    if (held >= 0 && g.refs[held].live) {
        const ButtonRef ref = g.refs[held];
        ButtonModel& button = g.buttons[ref.button];
        if (action == SiteAction::GetSite) {
            Kind("site's final Release: GetSite");
            void* out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1));
            const HRESULT result = static_cast<IObjectWithSite*>(ref.pointer)->GetSite(kIids[iid].guid, &out);
            // SetSiteOn changed the model before it made the call, so button.site is already the
            // new site, or -1 after SetSite(NULL). The old site, which is ending right now, must
            // not be handed out again.
            if (button.site < 0) {
                if (result != E_FAIL || out != nullptr) Fail("GetSite from a site's final Release, no site: 0x%08lX %p", static_cast<unsigned long>(result), out);
            } else if (SUCCEEDED(result)) {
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
    // Tested again after the action, since that action may have run further callbacks. The site's
    // reference goes last, which means that the button may end while the site is still in its own
    // final Release.
    if (held >= 0 && g.refs[held].live) {
        Kind("site's final Release: Release of its button reference");
        ReleaseRef(held, "a site's final Release");
    }
    site.heldRef = -1;
}

// Creates a site with one reference of ours. The values choose its kind, what it does at its end,
// the button it calls back and the interface it then asks for.
void DoNewSite(const Step& step) {
    const auto kind = static_cast<SiteKind>(step.a[0] % static_cast<int>(SiteKind::Count));
    const auto action = static_cast<SiteAction>(step.a[1] % static_cast<int>(SiteAction::Count));
    SiteModel site;
    HWND window = nullptr;
    if (kind == SiteKind::BrowserLiveWindow) window = g.liveWindow;
    if (kind == SiteKind::BrowserDeadWindow) window = g.deadWindow;
    // Depends on the order of SiteKind: the kinds from BrowserLiveWindow on get a browser object,
    // the ones before it do not.
    if (kind >= SiteKind::BrowserLiveWindow) site.browser = std::make_unique<FakeBrowser>(window);
    if (kind == SiteKind::BrowserHwndFails) site.browser->hwndResult = E_FAIL;
    site.site = std::make_unique<FakeSite>(kind, site.browser.get());
    site.site->name = "site " + std::to_string(g.sites.size()) + " (" + SiteKindName(kind) + ")";
    site.site->DoAddRef();
    site.ourRefs = 1;
    g.sites.push_back(std::move(site));
    const int index = static_cast<int>(g.sites.size()) - 1;
    Kind(std::string("new site: ") + SiteKindName(kind) + ", final Release: " + SiteActionName(action));
    // A site that calls back holds its own reference on a button (an IObjectWithSite).
    const std::uint32_t heldFrom = step.a[2];
    if (action != SiteAction::None && action != SiteAction::FreeLibraries && ValidOurRef(heldFrom)) {
        const int held = QueryRef(static_cast<int>(heldFrom), kIObjectWithSite, false, "new site");
        if (held >= 0) {
            // Handing the reference over takes it out of LiveOurRefs, so no step picks it. If the
            // site is later stored in that same button, the two hold each other until the site is
            // replaced or cleared; Cleanup clears it.
            g.refs[held].holder = Holder::Site;
            g.sites[index].heldRef = held;
        }
    }
    const std::uint32_t iid = step.a[3] % kIidCount;
    g.sites[index].site->onFinalRelease = [index, action, iid]() { RunSiteAction(index, action, iid); };
}

void SetSiteOn(IUnknown* withSite, int buttonIndex, int siteIndex, const char* where) {
    ButtonModel& button = g.buttons[buttonIndex];
    // The slot holds the new site before the old one is given back.
    const int old = button.site;
    button.site = siteIndex;
    if (siteIndex >= 0) g.sites[siteIndex].storedIn++;
    if (old >= 0) g.sites[old].storedIn--;
    // Passed as the site's IServiceProvider pointer, the same address with which the GetSite
    // checks compare their result.
    IUnknown* site = siteIndex >= 0 ? static_cast<IServiceProvider*>(g.sites[siteIndex].site.get()) : nullptr;
    const HRESULT result = static_cast<IObjectWithSite*>(withSite)->SetSite(site);
    if (result != S_OK) Fail("%s: SetSite answered 0x%08lX", where, static_cast<unsigned long>(result));
    if (siteIndex < 0) {
        button.window = nullptr;
        return;
    }
    bool gives = false;
    const HWND window = WindowFromSite(g.sites[siteIndex], &gives);
    // The site's window fills an empty place but does not replace a known one. With an owner's
    // window already recorded, a browser site with another window leaves the expected box owner as
    // it was.
    if (gives && button.window == nullptr) button.window = window;
}

void DoSetSite(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    // 0 stands for SetSite(NULL) and n for site n - 1, so a value of 3 sets site 2.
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
    // Counted down before the call, since this may be the last reference and then the site's
    // callbacks run inside Release. A site still stored in a button lives on, and its final
    // Release comes when the button lets go of it.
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
        // The button passes the request on to its site, so the expected answer is the site's:
        // IUnknown, or IServiceProvider (index 7) if this kind of site offers it.
        const bool expectOk = iid == kIUnknown || (iid == 7 && site.site->OffersServiceProvider());
        if (expectOk) {
            if (result != S_OK || out != static_cast<IServiceProvider*>(site.site.get())) {
                Fail("GetSite(%s) answered 0x%08lX, %p", kIids[iid].name, static_cast<unsigned long>(result), out);
            } else {
                // The reference is kept and not released here. It joins ourRefs, and a later
                // siterelease step or Cleanup gives it back.
                site.ourRefs++;  // a reference of ours now
            }
        } else if (result != E_NOINTERFACE || out != nullptr) {
            Fail("GetSite(%s) answered 0x%08lX, %p; expected the site's E_NOINTERFACE", kIids[iid].name, static_cast<unsigned long>(result), out);
        }
    }
    if (temporary >= 0) ReleaseRef(temporary, "GetSite");
}

// ---- commands ------------------------------------------------------------------------

void DoQueryStatus(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    const std::uint32_t group = step.a[1] % kGroupCount;
    // At most 4 of the 6 commands are passed, so at least two entries lie beyond the count and
    // show a write past the end.
    const ULONG count = step.a[2] % 5;
    const bool textGiven = step.a[3] % 2 == 1;
    int temporary = -1;
    IUnknown* target = InterfaceFor(static_cast<int>(step.a[0]), kIOleCommandTarget, &temporary, "QueryStatus");
    if (target == nullptr) return;
    OLECMD commands[6];
    for (ULONG i = 0; i < 6; ++i) {
        // The first identifier is 0 to 2, the others are spread over 0 to 399. With a value of 5
        // they begin with 5 % 3 = 2 and (5 + 7919) % 400 = 324. The answer is expected to be the
        // same for each identifier.
        commands[i].cmdID = (step.a[4] + i * 7919u) % (i == 0 ? 3u : 400u);
        // A different pattern for each entry, so an entry that was left alone can be told from one
        // that was written or copied from its neighbour.
        commands[i].cmdf = 0xA5A50000u + i;
    }
    struct {
        OLECMDTEXT text;
        WCHAR more[8];
    } text;
    // The whole structure, including the room behind the text, is filled with one byte value. The
    // check below finds a write anywhere in it, whether or not the pointer was passed.
    std::memset(&text, 0x5A, sizeof(text));
    const HRESULT result = static_cast<IOleCommandTarget*>(target)->QueryStatus(
        GroupFor(group), count, count == 0 && step.a[5] % 2 == 0 ? nullptr : commands, textGiven ? &text.text : nullptr);
    Kind(std::string("QueryStatus(") + GroupName(group) + ", " + (count == 0 ? "0" : "n") + (textGiven ? ", text)" : ")"));
    const bool known = group == 1;
    if (result != (known ? S_OK : OLECMDERR_E_UNKNOWNGROUP)) {
        Fail("QueryStatus(%s, %lu) answered 0x%08lX", GroupName(group), count, static_cast<unsigned long>(result));
    }
    for (ULONG i = 0; i < 6; ++i) {
        // For the known group the entries below the count must be supported and enabled, and the
        // rest unchanged. For an unknown group nothing may be written at all.
        const DWORD expected = known && i < count ? (OLECMDF_SUPPORTED | OLECMDF_ENABLED) : 0xA5A50000u + i;
        if (commands[i].cmdf != expected) Fail("QueryStatus left cmdf[%lu] = 0x%08lX", i, commands[i].cmdf);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(&text);
    for (std::size_t i = 0; i < sizeof(text); ++i) {
        if (bytes[i] != 0x5A) {
            Fail("QueryStatus wrote into the command text");
            break;
        }
    }
    if (temporary >= 0) ReleaseRef(temporary, "QueryStatus");
}

// A box opened by Exec: the timer that runs the steps inside it, then closes it.
struct BoxFrame {
    // Lives on the stack of DoExec, and g_frames points to it while Exec is running. The timer
    // callbacks receive just a timer identifier and find their frame by it.
    UINT_PTR runTimer = 0;
    UINT_PTR closeTimer = 0;
    bool ran = false;
    // The boxes that were open before this Exec. They share one caption, so the new box is
    // recognised as the one that is missing from this set.
    std::set<HWND> before;
    HWND box = nullptr;
    std::wstring text;
    HWND owner = nullptr;
    const std::vector<StepLineRecord>* inside = nullptr;  // replay: the lines to play inside the box
    std::uint32_t generate = 0;  // generation: how many steps to choose inside the box
    std::uint32_t closeDelay = 0;
};
// Used as a stack: a box opened inside another box pushes its frame later and pops it earlier.
std::vector<BoxFrame*> g_frames;
void PlayLines(const std::vector<StepLineRecord>& lines, int depth);
Chooser* g_chooser = nullptr;  // generation mode; null while replaying
void PlayGenerated(std::uint32_t count, int depth);

// "#32770" is the system's window class for dialogs, which message boxes use. The caption test
// leaves out other dialogs, and returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectBox(HWND window, LPARAM param) {
    wchar_t className[16] = {}, caption[64] = {};
    GetClassNameW(window, className, 16);
    GetWindowTextW(window, caption, 64);
    if (lstrcmpW(className, L"#32770") == 0 && lstrcmpW(caption, kCaption) == 0) {
        reinterpret_cast<std::set<HWND>*>(param)->insert(window);
    }
    return TRUE;
}
std::set<HWND> OpenBoxes() {
    std::set<HWND> boxes;
    EnumThreadWindows(GetCurrentThreadId(), CollectBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// A timer set with no window repeats until it is killed, hence the KillTimer first. The box gets a
// posted IDOK command, as if its button had been clicked, and handles it in its own message loop.
void CALLBACK CloseBox(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    for (BoxFrame* frame : g_frames) {
        if (frame->closeTimer == id) PostMessageW(frame->box, WM_COMMAND, IDOK, 0);
    }
}

void RunInsideBox(BoxFrame* frame) {
    // Set before anything else, because steps played below may open further boxes whose message
    // loops dispatch timers as well.
    frame->ran = true;
    NoteProgress();
    for (HWND box : OpenBoxes()) {
        if (frame->before.count(box) == 0) frame->box = box;
    }
    if (frame->box != nullptr) {
        wchar_t text[1024] = {};
        // 0xFFFF is the identifier of the text control in a message box. Text and owner are read
        // now and judged in DoExec, since the box is gone once Exec returns.
        GetDlgItemTextW(frame->box, 0xFFFF, text, 1024);
        frame->text = text;
        frame->owner = GetWindow(frame->box, GW_OWNER);
    }
    // The nested steps run in the middle of Exec, so they may release the last other reference to
    // this very button, change its site or open another box.
    ++g.execDepth;
    if (frame->inside != nullptr) PlayLines(*frame->inside, g.execDepth);
    else if (g_chooser != nullptr) PlayGenerated(frame->generate, g.execDepth);
    --g.execDepth;
    // Started only after the nested steps are finished, so boxes opened by them have closed before
    // this one is told to close.
    if (frame->box != nullptr) frame->closeTimer = SetTimer(nullptr, 0, 1 + frame->closeDelay, CloseBox);
}

void CALLBACK RunBoxTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    for (BoxFrame* frame : g_frames) {
        if (frame->runTimer == id && !frame->ran) {
            RunInsideBox(frame);
            return;
        }
    }
}

// Null counts as valid because a box can be shown without an owner. Just a handle whose window is
// gone can explain a missing box.
bool ValidWindow(HWND window) { return window == nullptr || IsWindow(window); }

void DoExec(const Step& step, const std::vector<StepLineRecord>* inside) {
    if (!ValidOurRef(step.a[0])) return;
    const std::uint32_t group = step.a[1] % kGroupCount;
    // Gives 0, 1, 2 or a huge number: 3 becomes 0xFFFFFFFF, and 7 becomes 0xFFFFFFFF - 1. The huge
    // ones must be refused in the same way as 2.
    const DWORD command = step.a[2] % 4 == 3 ? 0xFFFFFFFFu - step.a[2] % 3 : step.a[2] % 4;
    int temporary = -1;
    IUnknown* target = InterfaceFor(static_cast<int>(step.a[0]), kIOleCommandTarget, &temporary, "Exec");
    if (target == nullptr) return;
    const int buttonIndex = g.refs[step.a[0]].button;
    // The one combination that opens a box, and with it a modal loop that does not return until
    // something closes the box. Everything under `shows` prepares for that.
    const bool shows = group == 0 && command <= 1;
    VARIANT in, out;
    std::memset(&in, 0x3C, sizeof(in));
    std::memset(&out, 0x3C, sizeof(out));
    const bool variants = step.a[5] % 2 == 1;
    BoxFrame frame;
    frame.generate = step.a[3];
    frame.closeDelay = step.a[4] % 60;
    frame.inside = inside;
    if (shows) {
        frame.before = OpenBoxes();
        // Must be set before Exec, which blocks in the box. The timer message is dispatched by the
        // box's own loop and so runs the nested steps while Exec is still on the stack.
        frame.runTimer = SetTimer(nullptr, 0, 1 + step.a[4] % 20, RunBoxTimer);
        // Exec keeps the button (and the module) for as long as the box is open.
        g.buttons[buttonIndex].execs++;
        g.buttons[buttonIndex].count++;
        g_frames.push_back(&frame);
    }
    // Read before the call, because steps inside the box may attach an owner or clear the site.
    // The box was opened with the window known at this moment.
    const HWND window = g.buttons[buttonIndex].window;
    Kind(std::string("Exec(") + GroupName(group) + ", " + std::to_string(static_cast<int>(command) > 3 ? -1 : static_cast<int>(command)) +
         (variants ? ", variants)" : ")") + (shows && g.execDepth > 0 ? " inside a box" : ""));
    const HRESULT result = static_cast<IOleCommandTarget*>(target)->Exec(
        GroupFor(group), command, step.a[5] % 3, variants ? &in : nullptr, variants ? &out : nullptr);
    NoteProgress();
    // The group is judged before the command: an unknown group with command 7 must answer
    // OLECMDERR_E_UNKNOWNGROUP, and OLECMDERR_E_NOTSUPPORTED is for the null group alone.
    const HRESULT expected = group != 0 ? OLECMDERR_E_UNKNOWNGROUP : command > 1 ? OLECMDERR_E_NOTSUPPORTED : S_OK;
    if (result != expected) {
        Fail("Exec(%s, %lu) answered 0x%08lX, expected 0x%08lX", GroupName(group), static_cast<unsigned long>(command),
             static_cast<unsigned long>(result), static_cast<unsigned long>(expected));
    }
    const auto* inBytes = reinterpret_cast<const unsigned char*>(&in);
    const auto* outBytes = reinterpret_cast<const unsigned char*>(&out);
    for (std::size_t i = 0; i < sizeof(VARIANT); ++i) {
        if (inBytes[i] != 0x3C || outBytes[i] != 0x3C) {
            Fail("Exec touched its VARIANT arguments");
            break;
        }
    }
    if (shows) {
        // If no box appeared, the timer may still be pending, and it would later fire with no
        // frame to find. Killing one that has already run changes nothing.
        KillTimer(nullptr, frame.runTimer);
        g_frames.pop_back();
        // Looked up again by index, because steps inside the box may have created buttons and
        // moved the vector.
        ButtonModel& button = g.buttons[buttonIndex];
        // The reference Exec kept across the box is given back as it returns.
        button.execs--;
        button.count--;
        // The steps inside the box may have released all other references. Then the one kept by
        // Exec was the last, and the button ended as Exec returned.
        if (button.count == 0 && !button.aggregated) ButtonDied(buttonIndex);
        if (!frame.ran) {
            // No box appeared: only an owner window that is gone can explain that.
            if (ValidWindow(window)) Fail("Exec(null, %lu) showed no box (owner %p)", static_cast<unsigned long>(command), static_cast<void*>(window));
            Kind("Exec with a destroyed owner window: no box");
            // The planned steps are played even without a box, one level deeper, so that the
            // recorded lines have the same shape and a replay reads them back as belonging to this
            // exec.
            ++g.execDepth;
            if (frame.inside != nullptr) PlayLines(*frame.inside, g.execDepth);
            else if (g_chooser != nullptr) PlayGenerated(frame.generate, g.execDepth);
            --g.execDepth;
        } else if (frame.box == nullptr) {
            Fail("Exec(null, %lu): no box found while its modal loop ran", static_cast<unsigned long>(command));
        } else {
            if (frame.text != kDisabledPluginText && frame.text != kExplorerText) {
                Fail("the box shows neither of the two texts: \"%ls\"", frame.text.c_str());
            }
            if (ValidWindow(window) && frame.owner != window) {
                Fail("the box is owned by %p, the model expects %p", static_cast<void*>(frame.owner), static_cast<void*>(window));
            }
            Kind(window == nullptr ? "box without owner" : IsWindow(window) ? "box owned by a window" : "box with a destroyed owner window");
        }
    }
    // A temporary reference is an ordinary one of ours, so a release or dropall step inside the
    // box may already have given it back. Hence the test before releasing it.
    if (temporary >= 0 && g.refs[temporary].live) ReleaseRef(temporary, "Exec");
}

// ---- the owner link ----------------------------------------------------------------------

// The link's own slots, called as the owner component calls them.
BOOL CallAttach(IUnknown* link, FakeOwner* owner) { return static_cast<IButtonOwnerLink*>(link)->AttachOwner(owner); }
BOOL CallDetach(IUnknown* link) { return static_cast<IButtonOwnerLink*>(link)->DetachOwner(); }

void DetachOn(IUnknown* link, int buttonIndex, const char* where) {
    ButtonModel& button = g.buttons[buttonIndex];
    // The field is cleared before the owner's reference is given back.
    if (button.owner >= 0) {
        g.owners[button.owner].attachedRefs--;
        button.owner = -1;
    }
    // The owner's final Release may run inside this call and detach again. The model has no owner
    // by then, so the second DetachOwner changes no count, and it too must answer TRUE.
    const BOOL result = CallDetach(link);
    if (result != TRUE) Fail("%s: DetachOwner answered %d", where, result);
}

void DoAttach(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    // Attaching while an owner is present is not a legal call, so the step then does nothing. Each
    // legal one makes a new owner with one reference of ours and one expected from the button.
    const int buttonIndex = g.refs[step.a[0]].button;
    // The owner component detaches before it attaches again.
    if (g.buttons[buttonIndex].owner >= 0) return;
    int temporary = -1;
    IUnknown* link = InterfaceFor(static_cast<int>(step.a[0]), kIButtonOwnerLink, &temporary, "AttachOwner");
    if (link == nullptr) return;
    const std::uint32_t windowChoice = step.a[1] % 3;
    const auto recordAction = static_cast<OwnerRecordAction>(step.a[2] % static_cast<int>(OwnerRecordAction::Count));
    const auto finalAction = static_cast<OwnerFinalAction>(step.a[3] % static_cast<int>(OwnerFinalAction::Count));
    OwnerModel model;
    model.owner = std::make_unique<FakeOwner>();
    FakeOwner* owner = model.owner.get();
    owner->name = "owner " + std::to_string(g.owners.size());
    // 0 gives a live window, 1 none, 2 the handle of a destroyed window. The button takes it from
    // the record, and the next box should be owned by it.
    owner->record.window = windowChoice == 0 ? g.ownerWindow : windowChoice == 1 ? nullptr : g.deadWindow;
    owner->DoAddRef();
    model.ourRefs = 1;
    g.owners.push_back(std::move(model));
    const int ownerIndex = static_cast<int>(g.owners.size()) - 1;
    // An owner that calls the button back holds its own reference on the link.
    if (recordAction != OwnerRecordAction::None || finalAction == OwnerFinalAction::DetachAgain) {
        const int held = QueryRef(static_cast<int>(step.a[0]), kIButtonOwnerLink, false, "AttachOwner");
        if (held >= 0) {
            // The owner now has to give this reference back: in the record callback, in its final
            // Release or, failing both, in Cleanup.
            g.refs[held].holder = Holder::Owner;
            g.owners[ownerIndex].heldRef = held;
        }
    }
    // Runs while the button is still inside AttachOwner. The owner may detach itself or drop its
    // link reference there, and AttachOwner must cope with both and still answer TRUE.
    owner->onRecord = [ownerIndex, recordAction]() {
        const int held = g.owners[ownerIndex].heldRef;
        if (held < 0 || !g.refs[held].live) return;
        if (recordAction == OwnerRecordAction::Detach) {
            Kind("owner detaches inside GetOwnerRecord");
            DetachOn(g.refs[held].pointer, g.refs[held].button, "DetachOwner inside GetOwnerRecord");
        } else if (recordAction == OwnerRecordAction::ReleaseHeld) {
            Kind("owner releases its button reference inside GetOwnerRecord");
            ReleaseRef(held, "Release inside GetOwnerRecord");
            g.owners[ownerIndex].heldRef = -1;
        }
    };
    // May run inside DetachOwner when the button held the last reference. The owner's own
    // reference on the link is released after the chosen action, so the button cannot end before
    // that action is done.
    owner->onFinalRelease = [ownerIndex, finalAction]() {
        const int held = g.owners[ownerIndex].heldRef;
        if (finalAction == OwnerFinalAction::DetachAgain && held >= 0 && g.refs[held].live) {
            Kind("owner's final Release: DetachOwner again");
            DetachOn(g.refs[held].pointer, g.refs[held].button, "DetachOwner from the owner's final Release");
        }
        if (finalAction == OwnerFinalAction::FreeLibraries) {
            Kind("owner's final Release: CoFreeUnusedLibraries");
            CoFreeUnusedLibraries();
            CheckStillMappedOrUnused("the owner's final Release");
        }
        if (held >= 0 && g.refs[held].live) ReleaseRef(held, "the owner's final Release");
        g.owners[ownerIndex].heldRef = -1;
    };
    ButtonModel& button = g.buttons[buttonIndex];
    // Recorded before CallAttach, because the record callback may detach during the call. If the
    // model were set afterwards, it would show an owner that has already gone.
    button.owner = ownerIndex;
    g.owners[ownerIndex].attachedRefs++;
    Kind(std::string("AttachOwner(window ") + (windowChoice == 0 ? "live" : windowChoice == 1 ? "null" : "destroyed") +
         ", record action " + std::to_string(static_cast<int>(recordAction)) + ", final action " +
         std::to_string(static_cast<int>(finalAction)) + ")");
    const BOOL result = CallAttach(link, owner);
    if (result != TRUE) Fail("AttachOwner answered %d", result);
    if (owner->recordCalls != 1) Fail("AttachOwner asked for the owner's record %d times", owner->recordCalls);
    // The window stays known even if the owner detached during the call: DetachOwner does not
    // clear it in the model, SetSite(NULL) does.
    g.buttons[buttonIndex].window = owner->record.window;
    if (temporary >= 0) ReleaseRef(temporary, "AttachOwner");
}

void DoDetach(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    const int buttonIndex = g.refs[step.a[0]].button;
    // Exactly one DetachOwner per AttachOwner.
    if (g.buttons[buttonIndex].owner < 0) return;
    int temporary = -1;
    IUnknown* link = InterfaceFor(static_cast<int>(step.a[0]), kIButtonOwnerLink, &temporary, "DetachOwner");
    if (link == nullptr) return;
    Kind("DetachOwner");
    DetachOn(link, buttonIndex, "DetachOwner");
    if (temporary >= 0) ReleaseRef(temporary, "DetachOwner");
}

void DoOwnerRequest(const Step& step) {
    if (!ValidOurRef(step.a[0])) return;
    int temporary = -1;
    IUnknown* link = InterfaceFor(static_cast<int>(step.a[0]), kIButtonOwnerLink, &temporary, "OwnerRequest");
    if (link == nullptr) return;
    // A quarter of the values become the largest DWORD. The answer must be FALSE whatever the
    // value is.
    const DWORD value = step.a[1] % 4 == 0 ? 0xFFFFFFFFu : step.a[1];
    Kind("OwnerRequest");
    const BOOL result = static_cast<IButtonOwnerLink*>(link)->OwnerRequest(value);
    if (result != FALSE) Fail("OwnerRequest(%lu) answered %d", static_cast<unsigned long>(value), result);
    if (temporary >= 0) ReleaseRef(temporary, "OwnerRequest");
}

void DoOwnerRelease(const Step& step) {
    if (step.a[0] >= g.owners.size() || g.owners[step.a[0]].ourRefs == 0) return;
    // While the owner is attached, the button's reference keeps it alive, so its final Release is
    // put off until the DetachOwner.
    g.owners[step.a[0]].ourRefs--;
    Kind("owner released by its creator");
    g.owners[step.a[0]].owner->Release();
}

// ---- threads -----------------------------------------------------------------------------

// A worker's burst: its own buttons (apartment objects stay on their thread),
// the shared class object and module lock. Everything it takes it gives back.
struct Worker {
    // Written by one worker alone and read by the main thread after the worker has ended, so the
    // fields need no lock. The failure text is kept here and reported afterwards in the order of
    // the workers.
    std::uint64_t seed;
    GetClassObjectFunction get;
    IUnknown* classObject = nullptr;
    std::string failure;
};

DWORD WINAPI WorkerBurst(void* param) {
    Worker& worker = *static_cast<Worker*>(param);
    // The choices of a worker follow from its seed and can be repeated, but how the threads
    // interleave cannot. A failure seen here need not show up in each replay.
    SeededChooser choose(worker.seed);
    const bool sta = choose.Chance(50);
    const HRESULT initialised = CoInitializeEx(nullptr, sta ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    auto fail = [&](const char* what) {
        if (worker.failure.empty()) worker.failure = what;
    };
    IClassFactory* factory = nullptr;
    if (worker.get(kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK || factory == nullptr) {
        fail("a worker thread got no class object");
    } else {
        worker.classObject = factory;
        const std::uint32_t rounds = 5 + choose.Below(30);
        for (std::uint32_t round = 0; round < rounds; ++round) {
            switch (choose.Below(4)) {
                case 0:
                    // Other threads use the same class object, so its exact count is unknown. The
                    // worker's own reference and the object's base count still give a lower bound:
                    // at least 2 after AddRef and at least 1 after Release.
                    if (factory->AddRef() < 2) fail("a worker's class object AddRef answered less than 2");
                    if (factory->Release() < 1) fail("a worker's class object Release answered less than 1");
                    break;
                case 1:
                    if (factory->LockServer(TRUE) != S_OK || factory->LockServer(FALSE) != S_OK) fail("a worker's LockServer failed");
                    break;
                // Two of the four choices end here, so about half of the rounds build a button,
                // use it and end it within the round.
                default: {
                    IOleCommandTarget* target = nullptr;
                    if (factory->CreateInstance(nullptr, IID_IOleCommandTarget, reinterpret_cast<void**>(&target)) != S_OK || target == nullptr) {
                        fail("a worker's CreateInstance failed");
                        break;
                    }
                    IObjectWithSite* withSite = nullptr;
                    if (target->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)) != S_OK) fail("a worker's button refused IObjectWithSite");
                    OLECMD commands[2] = {{0, 0}, {7, 0}};
                    // 3 is OLECMDF_SUPPORTED | OLECMDF_ENABLED, the same answer that DoQueryStatus
                    // expects.
                    if (target->QueryStatus(&CLSID_ToolbarExtButtons, 2, commands, nullptr) != S_OK || commands[1].cmdf != 3) fail("a worker's QueryStatus");
                    if (target->Exec(&CLSID_ToolbarExtButtons, 0, 0, nullptr, nullptr) != OLECMDERR_E_UNKNOWNGROUP) fail("a worker's Exec(group)");
                    // Commands 2 to 6 are refused without a box. A worker must not open one,
                    // because the timers that close boxes belong to DoExec.
                    if (target->Exec(nullptr, 2 + choose.Below(5), 0, nullptr, nullptr) != OLECMDERR_E_NOTSUPPORTED) fail("a worker's Exec(2..)");
                    // Lives on the worker's stack, so the button has to let go of it before the
                    // round ends. One reference is the worker's own; once the button is gone the
                    // count must be 1 again, whether or not SetSite(NULL) was called.
                    FakeSite site(static_cast<SiteKind>(choose.Below(4)), nullptr);
                    site.name = "a worker's site";
                    site.DoAddRef();
                    if (withSite != nullptr) {
                        if (withSite->SetSite(&site) != S_OK) fail("a worker's SetSite");
                        if (choose.Chance(50) && withSite->SetSite(nullptr) != S_OK) fail("a worker's SetSite(NULL)");
                        if (withSite->Release() != 1) fail("a worker's button count after IObjectWithSite's Release");
                    }
                    if (target->Release() != 0) fail("a worker's button did not end at its last Release");
                    if (site.refCount != 1) fail("a worker's button kept its site");
                    site.ended = true;
                    break;
                }
            }
        }
        factory->Release();
    }
    // Balanced just when the initialisation succeeded, as COM requires.
    if (SUCCEEDED(initialised)) CoUninitialize();
    return 0;
}

void DoThreads(const Step& step) {
    if (Failed()) return;
    auto get = Export<GetClassObjectFunction>("DllGetClassObject");
    if (get == nullptr) return;
    const std::uint32_t count = 1 + step.a[0] % 4;
    // Sized once before the threads start, so the address passed to each thread stays valid. The
    // vector must not grow from here on.
    std::vector<Worker> workers(count);
    std::vector<HANDLE> threads;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Gives each worker a seed of its own: a value of 5 yields 1280, 1281 and so on. The shift
        // leaves room for 256 workers before two steps could share a seed.
        workers[i].seed = (static_cast<std::uint64_t>(step.a[1]) << 8) + i;
        workers[i].get = get;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, WorkerBurst, &workers[i], 0, nullptr);
        if (thread != nullptr) threads.push_back(thread);
    }
    Kind("worker threads x" + std::to_string(count));
    // The limit of 30 seconds lies below the watchdog's 60, so stuck workers are named as such.
    // After a timeout the process has to end: the threads still use `workers`, which lives on this
    // stack.
    const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 30000);
    if (waited == WAIT_TIMEOUT) DieWith(4, "worker threads did not end within 30 s");
    for (HANDLE thread : threads) CloseHandle(thread);
    g.classCached = true;
    for (const Worker& worker : workers) {
        if (!worker.failure.empty()) Fail("%s", worker.failure.c_str());
        if (worker.classObject != nullptr) {
            if (g.classObject == nullptr) g.classObject = worker.classObject;
            if (worker.classObject != g.classObject) Fail("worker threads saw two class objects");
        }
    }
}

// Everything this program holds given back in a random order, as a host
// tearing down in no particular order does; callbacks of the foreign objects
// run wherever their last reference happens to go.
void DoDropAll(const Step& step) {
    // The order comes from the step's own values and not from the main chooser, so a replayed line
    // releases things in the same order.
    SeededChooser order((static_cast<std::uint64_t>(step.a[0]) << 16) | step.a[1]);
    Kind("everything given back in a random order");
    for (;;) {
        if (Failed()) return;
        // The list is built again for each release, because one release may end a button, a site
        // and an owner in a chain of callbacks and make other entries stale.
        std::vector<std::pair<int, int>> held;  // (what, index)
        for (int i : LiveFactoryRefs()) held.push_back({0, i});
        for (int i : LiveOurRefs()) held.push_back({1, i});
        for (std::size_t i = 0; i < g.sites.size(); ++i) {
            if (g.sites[i].ourRefs > 0) held.push_back({2, static_cast<int>(i)});
        }
        for (std::size_t i = 0; i < g.owners.size(); ++i) {
            if (g.owners[i].ourRefs > 0) held.push_back({3, static_cast<int>(i)});
        }
        // Unlocking needs a class object reference to call through. If the last of those is
        // released first, the remaining server locks stay, and Cleanup gives them back.
        if (g.serverLocks > 0 && !LiveFactoryRefs().empty()) held.push_back({4, LiveFactoryRefs()[0]});
        if (held.empty()) break;
        const auto pick = held[order.Below(static_cast<std::uint32_t>(held.size()))];
        Step one;
        one.a[0] = static_cast<std::uint32_t>(pick.second);
        switch (pick.first) {
            case 0: DoFactoryRelease(one); break;
            case 1: ReleaseRef(pick.second, "dropall"); break;
            case 2: DoSiteRelease(one); break;
            case 3: DoOwnerRelease(one); break;
            default: one.a[1] = 0; DoLockServer(one); break;
        }
        CheckCounts("dropall");
    }
    if (step.a[2] % 2 == 0) {
        CoFreeUnusedLibraries();
        CheckStillMappedOrUnused("dropall");
    }
}

// ---- playing steps -------------------------------------------------------------------------

void RunStep(const Step& step, const std::vector<StepLineRecord>* inside) {
    // Also stops the steps inside a box once a rule is broken, after which DoExec closes the box
    // and returns.
    if (Failed()) return;
    NoteProgress();
    ++g_totalSteps;
    if (g_trace) std::fprintf(stderr, "%s\n", StepLine(step, g.execDepth).c_str());
    const std::string& op = step.op;
    if (op == "getclass") DoGetClassObject(step);
    else if (op == "faddref") DoFactoryAddRef(step);
    else if (op == "frelease") DoFactoryRelease(step);
    else if (op == "fqi") DoFactoryQi(step);
    else if (op == "lockserver") DoLockServer(step);
    else if (op == "create") DoCreate(step);
    else if (op == "aggregate") DoAggregate(step);
    else if (op == "inner") DoInnerProbe(step);
    else if (op == "canunload") DoCanUnload(step);
    else if (op == "freelibs") DoFreeLibraries(step);
    else if (op == "reload") DoReload(step);
    else if (op == "qi") DoQi(step);
    else if (op == "addref") DoAddRefButton(step);
    else if (op == "release") DoReleaseButton(step);
    else if (op == "newsite") DoNewSite(step);
    else if (op == "setsite") DoSetSite(step);
    else if (op == "siterelease") DoSiteRelease(step);
    else if (op == "getsite") DoGetSite(step);
    else if (op == "status") DoQueryStatus(step);
    else if (op == "exec") DoExec(step, inside);
    else if (op == "attach") DoAttach(step);
    else if (op == "detach") DoDetach(step);
    else if (op == "request") DoOwnerRequest(step);
    else if (op == "ownerrelease") DoOwnerRelease(step);
    else if (op == "threads") DoThreads(step);
    else if (op == "dropall") DoDropAll(step);
    // Checked after each operation, including one that turned out to do nothing, and reported
    // under the operation's name.
    CheckCounts(op.c_str());
}

// An empty list gives 0xFFFFFFFF, an index that the validity checks refuse, so the step becomes a
// no-op.
std::uint32_t PickFrom(Chooser& choose, const std::vector<int>& live) {
    return live.empty() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(live[choose.Below(static_cast<std::uint32_t>(live.size()))]);
}

// Chooses one step that is legal in the model's state.
Step Generate(Chooser& choose, int depth) {
    const std::vector<int> refs = LiveOurRefs();
    const std::vector<int> factories = LiveFactoryRefs();
    Step step;
    // All six values are drawn even if the operation uses fewer, and some are replaced below by
    // indexes of live objects. Being 16 bits wide, they stay short in the file.
    for (std::uint32_t& value : step.a) value = choose.Below(1u << 16);
    for (;;) {
        // The thresholds are cumulative percentages: create covers 18 to 25, which is 8 percent,
        // and threads just 95. An operation that has nothing to work on goes back for a new draw,
        // so the real shares depend on the state.
        const std::uint32_t pick = choose.Below(100);
        if (pick < 6) step.op = "getclass";
        else if (pick < 9) step.op = "faddref";
        else if (pick < 13) step.op = "frelease";
        else if (pick < 15) step.op = "fqi";
        else if (pick < 18) step.op = "lockserver";
        else if (pick < 26) step.op = "create";
        else if (pick < 30) step.op = "aggregate";
        else if (pick < 32) step.op = "inner";
        else if (pick < 33) step.op = "canunload";
        else if (pick < 35) step.op = "freelibs";
        else if (pick < 36) step.op = "reload";
        else if (pick < 43) step.op = "qi";
        else if (pick < 46) step.op = "addref";
        else if (pick < 54) step.op = "release";
        else if (pick < 59) step.op = "newsite";
        else if (pick < 66) step.op = "setsite";
        else if (pick < 69) step.op = "siterelease";
        else if (pick < 72) step.op = "getsite";
        else if (pick < 76) step.op = "status";
        else if (pick < 84) step.op = "exec";
        else if (pick < 88) step.op = "attach";
        else if (pick < 91) step.op = "detach";
        else if (pick < 92) step.op = "request";
        else if (pick < 95) step.op = "ownerrelease";
        else if (pick < 96) step.op = "threads";
        else if (pick < 98) step.op = "dropall";
        else step.op = "release";
        const std::string& op = step.op;
        const bool needsFactory = op == "faddref" || op == "frelease" || op == "fqi" || op == "lockserver" ||
                                  op == "create" || op == "aggregate";
        const bool needsRef = op == "qi" || op == "addref" || op == "release" || op == "setsite" || op == "getsite" ||
                              op == "status" || op == "exec" || op == "attach" || op == "detach" || op == "request";
        if (needsFactory && factories.empty()) continue;
        if (needsRef && refs.empty()) continue;
        if (needsFactory) step.a[0] = PickFrom(choose, factories);
        if (needsRef) step.a[0] = PickFrom(choose, refs);
        // Leans towards unlocking while locks are outstanding, as 0 means unlock in that case.
        // Otherwise the locks would tend to pile up and the module would seldom become unused.
        if (op == "lockserver" && g.serverLocks > 0 && choose.Chance(60)) step.a[1] = 0;
        if (op == "inner") {
            std::vector<int> aggregated;
            for (std::size_t i = 0; i < g.buttons.size(); ++i) {
                if (g.buttons[i].alive && g.buttons[i].aggregated) aggregated.push_back(static_cast<int>(i));
            }
            if (aggregated.empty()) continue;
            step.a[0] = PickFrom(choose, aggregated);
        }
        if (op == "newsite") step.a[2] = refs.empty() ? 0xFFFFFFFFu : PickFrom(choose, refs);
        if (op == "setsite") {
            std::vector<int> sites;
            for (std::size_t i = 0; i < g.sites.size(); ++i) {
                // Shifted by one because 0 in a setsite step means SetSite(NULL).
                if (g.sites[i].ourRefs > 0) sites.push_back(static_cast<int>(i) + 1);
            }
            step.a[1] = sites.empty() || choose.Chance(25) ? 0 : PickFrom(choose, sites);
        }
        if (op == "siterelease") {
            std::vector<int> sites;
            for (std::size_t i = 0; i < g.sites.size(); ++i) {
                if (g.sites[i].ourRefs > 0) sites.push_back(static_cast<int>(i));
            }
            if (sites.empty()) continue;
            step.a[0] = PickFrom(choose, sites);
        }
        if (op == "ownerrelease") {
            std::vector<int> owners;
            for (std::size_t i = 0; i < g.owners.size(); ++i) {
                if (g.owners[i].ourRefs > 0) owners.push_back(static_cast<int>(i));
            }
            if (owners.empty()) continue;
            step.a[0] = PickFrom(choose, owners);
        }
        if (op == "exec") {
            // Mostly clicks; a box inside a box now and then, never deeper than three.
            if (choose.Chance(60)) {
                step.a[1] = 0;
                step.a[2] = choose.Below(2);
            }
            // Up to 7 steps inside an outermost box and up to 3 inside the next two levels. At
            // depth 3 a box may still open, but nothing is played in it.
            step.a[3] = depth >= 3 ? 0 : choose.Below(depth == 0 ? 8 : 4);
        }
        if (op == "threads" && depth > 0) continue;
        return step;
    }
}

void PlayGenerated(std::uint32_t count, int depth) {
    for (std::uint32_t i = 0; i < count && !Failed(); ++i) {
        // A chooser fed from a file can run out of input. The sequence then ends here and goes on
        // to its clean-up.
        if (g_chooser->Exhausted()) return;
        const Step step = Generate(*g_chooser, depth);
        // Each step is chosen from the state the previous one left and logged before it runs.
        // Steps played inside its box add their own lines after it, one level deeper.
        g_log.lines.push_back(StepLine(step, depth));
        RunStep(step);
    }
}

// Replays lines of one depth; the deeper lines after an exec are played inside its box.
void PlayLines(const std::vector<StepLineRecord>& lines, int depth) {
    std::size_t at = 0;
    while (at < lines.size() && !Failed()) {
        const StepLineRecord& line = lines[at++];
        // Deeper lines with no line before them to belong to are skipped, as a hand-edited file
        // may contain them.
        if (line.depth != depth) continue;
        // With the depths 0, 1, 1, 2, 0 the first line takes the next three as its inside lines,
        // and the loop goes on with the last one. An operation other than exec ignores what it is
        // given here.
        std::vector<StepLineRecord> inside;
        while (at < lines.size() && lines[at].depth > depth) inside.push_back(lines[at++]);
        g_log.lines.push_back(StepLine(line.step, depth));
        RunStep(line.step, &inside);
    }
}

// ---- a sequence from start to end ------------------------------------------------------

// Everything given back, as a host closing down does: links broken, then every reference.
void Cleanup() {
    if (g_trace) std::fprintf(stderr, "cleanup\n");
    // Owners go first: the button's reference on its owner comes back through DetachOwner alone,
    // which needs a button that is still alive.
    for (std::size_t i = 0; i < g.buttons.size() && !Failed(); ++i) {
        ButtonModel& button = g.buttons[i];
        if (!button.alive) continue;
        if (button.owner >= 0 && button.interfaces[2] != nullptr) DetachOn(button.interfaces[2], static_cast<int>(i), "cleanup");
    }
    for (std::size_t i = 0; i < g.buttons.size() && !Failed(); ++i) {
        ButtonModel& button = g.buttons[i];
        // Clearing the sites breaks the cycles in which a site holds a reference on the button
        // that stores it. Without this, neither would reach its last reference.
        if (button.alive && button.interfaces[0] != nullptr) SetSiteOn(button.interfaces[0], static_cast<int>(i), -1, "cleanup");
    }
    for (std::size_t i = 0; i < g.sites.size() && !Failed(); ++i) {
        while (g.sites[i].ourRefs > 0) {
            g.sites[i].ourRefs--;
            g.sites[i].site->Release();
        }
    }
    for (std::size_t i = 0; i < g.owners.size() && !Failed(); ++i) {
        while (g.owners[i].ourRefs > 0) {
            g.owners[i].ourRefs--;
            g.owners[i].owner->Release();
        }
    }
    // The list is a snapshot, and releasing one entry may run callbacks that release others.
    // ReleaseRef skips those that are no longer live.
    for (int ref : LiveOurRefs()) {
        if (Failed()) break;
        ReleaseRef(ref, "cleanup");
    }
    // Owners left attached to buttons that ended keep the reference the
    // button took (by design); what they hold themselves they give back.
    for (OwnerModel& owner : g.owners) {
        if (owner.heldRef >= 0 && g.refs[owner.heldRef].live && !Failed()) ReleaseRef(owner.heldRef, "cleanup");
        owner.heldRef = -1;
    }
    for (std::size_t i = 0; i < g.factories.size() && !Failed(); ++i) {
        if (!g.factories[i].live) continue;
        Step step;
        step.a[0] = static_cast<std::uint32_t>(i);
        DoFactoryRelease(step);
    }
    while (g.serverLocks > 0 && !Failed()) {
        // The program's class object references are gone by now, so a fresh one is fetched for
        // each lock. The server locks themselves are what keeps the module mapped until this loop
        // is done.
        auto get = Export<GetClassObjectFunction>("DllGetClassObject");
        IClassFactory* factory = nullptr;
        if (get == nullptr || get(kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) {
            Fail("cleanup: no class object to give the server locks back");
            break;
        }
        factory->LockServer(FALSE);
        g.serverLocks--;
        factory->Release();
    }
    CheckCounts("cleanup");
    if (Failed()) return;
    for (std::size_t i = 0; i < g.buttons.size(); ++i) {
        // All references the model knew were given back, so a button still alive means that some
        // path of the model took one and did not record its release.
        if (g.buttons[i].alive) Fail("cleanup: button %zu is still alive with %ld references", i, g.buttons[i].count);
    }
    if (MappedModule() != nullptr) {
        auto canUnload = Export<CanUnloadFunction>("DllCanUnloadNow");
        if (canUnload == nullptr || canUnload() != S_OK) Fail("after the last release DllCanUnloadNow does not answer S_OK");
    }
}

void StartSequence(std::uint64_t seed, bool com) {
    // Replacing the model destroys the fakes of the previous sequence, so no real button may still
    // point to them. EndSequence has seen to that by unloading the module.
    g = Model();
    g.com = com;
    g_log.seed = seed;
    g_log.mode = com ? "com" : "direct";
    g_log.lines.clear();
    {
        std::lock_guard<std::mutex> hold(g_failureLock);
        g_failure.clear();
    }
    // A sequence must start from a fresh load, or counts and state left by an earlier one would
    // make it impossible to replay by itself.
    if (MappedModule() != nullptr) Fail("the module is mapped before the sequence starts");
    g.liveWindow = CreateWindowExW(0, L"STATIC", L"browser", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr, nullptr, nullptr);
    g.ownerWindow = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 30, 30, 200, 100, nullptr, nullptr, nullptr, nullptr);
    g.deadWindow = CreateWindowExW(0, L"STATIC", L"gone", WS_OVERLAPPEDWINDOW, 50, 50, 200, 100, nullptr, nullptr, nullptr, nullptr);
    // Kept as a handle to a window that no longer exists, for the case in which a box cannot be
    // shown.
    DestroyWindow(g.deadWindow);
    if (!com) {
        g.library = LoadLibraryW(kModuleName);
        if (g.library == nullptr) Fail("the module could not be loaded");
    }
    NoteModuleMapped();
    // Every sequence starts with a class object in hand, as a host does.
    Step first;
    // Class 0, interface 6 and a third value of 1 ask for the real class's IClassFactory with a
    // proper output pointer. In COM mode this is also the call that makes the runtime load the
    // module.
    first.op = "getclass";
    first.a[1] = 6;
    first.a[2] = 1;
    g_log.lines.push_back(StepLine(first, 0));
    RunStep(first);
}

void EndSequence() {
    // Skipped after a failure, because the counts can no longer be trusted to tell what may still
    // be released.
    if (!Failed()) Cleanup();
    if (!Failed()) {
        if (g.com) {
            // The delay of 0 asks the runtime to unload at once, so a module that is still mapped
            // afterwards is a failure and not just a postponed unload.
            CoFreeUnusedLibrariesEx(0, 0);
            if (MappedModule() != nullptr) Fail("the COM runtime did not unload the unused module");
        } else {
            // Gives back the single load made in direct mode. If the module stays mapped,
            // something else has added a load and not returned it.
            FreeLibrary(g.library);
            g.library = nullptr;
            if (MappedModule() != nullptr) Fail("FreeLibrary did not unload the module");
        }
    }
    if (g.liveWindow != nullptr) DestroyWindow(g.liveWindow);
    if (g.ownerWindow != nullptr) DestroyWindow(g.ownerWindow);
    // Stale posted messages (box closings) go now, not inside the next sequence's boxes.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

bool PlaySeeded(std::uint64_t seed, std::uint32_t maxSteps, const std::vector<std::uint8_t>* bytes) {
    std::unique_ptr<Chooser> choose;
    if (bytes != nullptr) choose = std::make_unique<ByteChooser>(*bytes);
    else choose = std::make_unique<SeededChooser>(seed);
    // With plain seeds each third one goes through the COM runtime: seed 3 does, 1 and 2 load the
    // module directly. With a byte file the mode is itself taken from the input, before any step.
    const bool com = bytes != nullptr ? choose->Chance(30) : seed % 3 == 0;
    StartSequence(seed, com);
    g_chooser = choose.get();
    // For the default of 200 this gives 10 to 199 steps at the outermost level; steps inside boxes
    // come on top. A limit of 10 or less gives exactly 10.
    const std::uint32_t steps = 10 + choose->Below(maxSteps > 10 ? maxSteps - 10 : 1);
    PlayGenerated(steps, 0);
    // Null again before the clean-up: the pointer tells DoExec whether to invent steps, and the
    // chooser itself ends with this function.
    g_chooser = nullptr;
    EndSequence();
    return !Failed();
}

// A replay file: "seed N", "mode com|direct", then "DEPTH OP A B C D E F" lines.
struct SequenceFile {
    std::uint64_t seed = 0;
    std::string mode = "direct";
    std::string failure;
    std::vector<StepLineRecord> lines;
};

bool ReadSequenceFile(const char* path, SequenceFile* sequence) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), file) != nullptr) {
        unsigned long long number = 0;
        char word[32] = {};
        // Has to come before the test for '#', which would otherwise drop this line as a comment.
        // The text is kept so that a shrunk file can still name the failure of the original.
        if (std::strncmp(buffer, "# failure: ", 11) == 0) {
            sequence->failure = buffer + 11;
            if (!sequence->failure.empty() && sequence->failure.back() == '\n') sequence->failure.pop_back();
            continue;
        }
        if (buffer[0] == '#' || buffer[0] == '\n') continue;
        if (std::sscanf(buffer, "seed %llu", &number) == 1) {
            sequence->seed = number;
            continue;
        }
        if (std::sscanf(buffer, "mode %31s", word) == 1) {
            sequence->mode = word;
            continue;
        }
        StepLineRecord line;
        unsigned a[6] = {};
        // Two fields are enough, the depth and the operation; missing values stay 0. Lines that
        // give fewer are passed over, and a word is cut at 31 characters to fit its buffer.
        if (std::sscanf(buffer, "%d %31s %u %u %u %u %u %u", &line.depth, word, &a[0], &a[1], &a[2], &a[3], &a[4],
                        &a[5]) < 2) {
            continue;
        }
        line.step.op = word;
        for (int i = 0; i < 6; ++i) line.step.a[i] = a[i];
        sequence->lines.push_back(line);
    }
    std::fclose(file);
    return true;
}

// Writes the form that ReadSequenceFile reads. The note becomes a comment line, which the reader
// skips.
bool WriteSequenceFile(const std::string& path, const SequenceFile& sequence, const std::string& note) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    std::fprintf(file, "# com_fuzz sequence; replay: com_fuzz replay FILE\n# %s\n# failure: %s\n", note.c_str(),
                 sequence.failure.c_str());
    std::fprintf(file, "seed %llu\nmode %s\n", static_cast<unsigned long long>(sequence.seed), sequence.mode.c_str());
    for (const StepLineRecord& line : sequence.lines) std::fprintf(file, "%s\n", StepLine(line.step, line.depth).c_str());
    std::fclose(file);
    return true;
}

bool PlayFile(const char* path) {
    SequenceFile sequence;
    if (!ReadSequenceFile(path, &sequence)) {
        std::printf("com_fuzz: cannot read %s\n", path);
        return false;
    }
    StartSequence(sequence.seed, sequence.mode == "com");
    // The first line is the class object StartSequence has already asked for.
    std::vector<StepLineRecord>& lines = sequence.lines;
    // Leaving it in would ask for the class object a second time and hold one reference more than
    // the recorded sequence did. A file that begins differently keeps all its lines.
    if (!lines.empty() && lines[0].depth == 0 && lines[0].step.op == "getclass") lines.erase(lines.begin());
    PlayLines(lines, 0);
    EndSequence();
    return !Failed();
}

// Whether a replay of `path` fails, in a child process of this program (a
// failing sequence may end its process). A child that does not end within two
// minutes counts as failing (a hang).
bool ReplayFailsInChild(const std::string& path) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring widePath(path.begin(), path.end());
    const std::wstring wideOut(g_log.outDir.begin(), g_log.outDir.end());
    std::wstring command = std::wstring(L"\"") + self + L"\" replay \"" + widePath + L"\" --out \"" + wideOut + L"\"";
    // Lets the child inherit the handle of the null device, so the output of hundreds of replays
    // goes nowhere.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION process = {};
    // The command line is passed as a writable buffer because CreateProcessW may modify it.
    const BOOL started = CreateProcessW(self, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) return false;
    DWORD code = 1;
    // Two minutes is longer than the child's own limit of 60 seconds without progress, so most
    // hangs end in the child itself with code 4. This limit is for a child that cannot even do
    // that.
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 4);
        WaitForSingleObject(process.hProcess, 5000);
        code = 4;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // 2 is a set-up failure of the child, not of the sequence.
    return code != 0 && code != 2;
}

// Removes the line at `at` and the deeper lines that follow it (what runs inside its box).
std::size_t UnitEnd(const std::vector<StepLineRecord>& lines, std::size_t at) {
    // With the depths 0, 1, 1, 0 the unit at 0 ends at 3. Removing whole units keeps lines from
    // losing the exec inside whose box they were played.
    std::size_t end = at + 1;
    while (end < lines.size() && lines[end].depth > lines[at].depth) ++end;
    return end;
}

// Shortens a failing sequence: chunks of its steps (and what runs inside their
// boxes) are left out as long as the replay still fails; the first step (the
// class object every sequence starts with) stays.
int ShrinkFile(const char* path) {
    SequenceFile sequence;
    if (!ReadSequenceFile(path, &sequence)) {
        std::printf("com_fuzz: cannot read %s\n", path);
        return 2;
    }
    const std::string scratch = g_log.outDir + "\\com-shrink-" + std::to_string(GetCurrentProcessId()) + ".seq";
    // A candidate counts as failing on any broken rule, crash or hang, not just on the one first
    // recorded. The shrunk sequence may therefore end in a different failure from the original.
    auto fails = [&](const SequenceFile& candidate) {
        return WriteSequenceFile(scratch, candidate, "shrink candidate") && ReplayFailsInChild(scratch);
    };
    if (!fails(sequence)) {
        DeleteFileA(scratch.c_str());
        std::printf("com_fuzz: %s does not fail when replayed: nothing to shrink\n", path);
        return 1;
    }
    const std::size_t original = sequence.lines.size();
    int replays = 1;
    // Starts with half of the lines and halves the chunk each round: 40 lines give chunks of 20,
    // 10, 5, 2 and 1 units. The limit of 400 replays bounds the time, as each replay is a process
    // of its own.
    for (std::size_t chunk = sequence.lines.size() / 2; chunk >= 1 && replays < 400; chunk /= 2) {
        std::size_t at = 1;
        while (at < sequence.lines.size() && replays < 400) {
            std::size_t end = at;
            for (std::size_t units = 0; units < chunk && end < sequence.lines.size(); ++units) end = UnitEnd(sequence.lines, end);
            SequenceFile candidate = sequence;
            candidate.lines.erase(candidate.lines.begin() + static_cast<long>(at), candidate.lines.begin() + static_cast<long>(end));
            ++replays;
            if (fails(candidate)) {
                // `at` stays where it is, because the lines behind the removed chunk have moved up
                // to that position. Only a chunk that is needed for the failure makes it advance.
                sequence = candidate;
            } else {
                at = end;
            }
        }
        if (chunk == 1) break;
    }
    DeleteFileA(scratch.c_str());
    char name[64];
    std::snprintf(name, sizeof(name), "com-%llu.min.seq", static_cast<unsigned long long>(sequence.seed));
    const std::string result = g_log.outDir + "\\" + name;
    char note[160];
    std::snprintf(note, sizeof(note), "shrunk by com_fuzz shrink: %zu of %zu lines, %d replays", sequence.lines.size(),
                  original, replays);
    WriteSequenceFile(result, sequence, note);
    std::printf("com_fuzz: shrunk %s from %zu to %zu lines in %d replays: %s\n", path, original, sequence.lines.size(),
                replays, result.c_str());
    return 0;
}
}  // namespace
}  // namespace com_fuzz

namespace com_fuzz {

// Answers false for IUnknown too, so callers must deal with that interface first, as
// ExpectQiSuccess does. Model and fake use the same answer, which keeps the expected result in
// line with the real one.
bool FakeOuter::Delegates(REFIID iid) const {
    if (IsEqualIID(iid, IID_IObjectWithSite)) return delegatesWithSite;
    if (IsEqualIID(iid, IID_IOleCommandTarget)) return delegatesCommandTarget;
    if (IsEqualIID(iid, IID_IButtonOwnerLink)) return delegatesOwnerLink;
    return false;
}

namespace {

// Creating a small window that is not shown is the test: if that fails, a message box could not
// appear either, and each Exec step would be reported as a failure of the module.
bool DisplayUsable() {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
}

// The module registered for the COM runtime (the fuzzer's own wine prefix).
bool RegisterModule() {
    HMODULE module = LoadLibraryW(kModuleName);
    if (module == nullptr) return false;
    // Calls the module's own registration, so COM mode also depends on what that wrote. The module
    // is freed again and must be unmapped afterwards, since StartSequence refuses to begin with it
    // mapped.
    auto registerServer = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    const HRESULT result = registerServer != nullptr ? registerServer() : E_FAIL;
    FreeLibrary(module);
    return result == S_OK && MappedModule() == nullptr;
}

// `ok` tells a file that cannot be opened from an empty one, as both give an empty vector.
std::vector<std::uint8_t> ReadBytes(const char* path, bool* ok) {
    std::vector<std::uint8_t> bytes;
    FILE* file = std::fopen(path, "rb");
    *ok = file != nullptr;
    if (file == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(file);
    return bytes;
}

// Ends the process from here and does not return through main, where the endless watchdog thread
// is still running. The streams are flushed first so that the verdict is not lost.
[[noreturn]] void Finish(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(code));
}

[[noreturn]] void Usage() {
    std::printf("usage: com_fuzz run [--seed N] [--seconds S] [--sequences M] [--steps K] [--out DIR] [--bytes FILE] [--kinds]\n"
                "       com_fuzz replay FILE...\n"
                "       com_fuzz shrink FILE [--out DIR]   (writes DIR\\com-SEED.min.seq)\n");
    Finish(2);
}

void PrintKinds() {
    for (const std::string& kind : g_kinds) std::printf("  %s\n", kind.c_str());
}

}  // namespace
}  // namespace com_fuzz

int main(int argc, char** argv) {
    using namespace com_fuzz;
    // Unbuffered, so that each message is out at once even if the process is ended from another
    // thread.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) Usage();
    const std::string command = argv[1];
    std::uint64_t seed = 1;
    double seconds = 0;
    std::uint64_t sequences = 0;
    std::uint32_t maxSteps = 200;
    bool listKinds = false;
    const char* bytesPath = nullptr;
    std::vector<const char*> files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but is the last argument matches none of the branches below
        // and ends in Usage.
        const bool hasValue = i + 1 < argc;
        if (command == "run" && arg == "--seed" && hasValue) seed = std::strtoull(argv[++i], nullptr, 10);
        else if (command == "run" && arg == "--seconds" && hasValue) seconds = std::atof(argv[++i]);
        else if (command == "run" && arg == "--sequences" && hasValue) sequences = std::strtoull(argv[++i], nullptr, 10);
        else if (command == "run" && arg == "--steps" && hasValue) maxSteps = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (command == "run" && arg == "--bytes" && hasValue) bytesPath = argv[++i];
        else if (arg == "--out" && hasValue) g_log.outDir = argv[++i];
        else if (arg == "--kinds") listKinds = true;
        else if (arg == "--trace") g_trace = true;
        else if ((command == "replay" || command == "shrink") && arg[0] != '-') files.push_back(argv[i]);
        else Usage();
    }
    if (command != "run" && command != "replay" && command != "shrink") Usage();
    if ((command == "replay" || command == "shrink") && files.empty()) Usage();
    // Done before the handlers, the watchdog and COM are set up: the replays run in child
    // processes, and the parent may wait on one for longer than the watchdog would allow.
    if (command == "shrink") Finish(files.size() == 1 ? ShrinkFile(files[0]) : 2);
    // With neither limit given, one sequence is played. With a time limit alone, `sequences` stays
    // 0, which the loop below reads as no limit on their number.
    if (command == "run" && seconds <= 0 && sequences == 0) sequences = 1;

    // Set before the handler is installed, since an empty range would make OnException count a
    // fault in this program as the platform's.
    g_programImage = RangeOf(GetModuleHandleW(nullptr));
    g_mainThread = GetCurrentThreadId();
    AddVectoredExceptionHandler(1, OnException);
    SetUnhandledExceptionFilter(OnUnhandled);
    std::signal(SIGABRT, OnAbort);
    // Starts the clock before the watchdog thread exists, so a hang during the set-up below is
    // caught as well.
    NoteProgress();
    CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
    if (!DisplayUsable()) {
        std::printf("com_fuzz: no usable display (the box needs one): run under scripts/with-display.sh\n");
        Finish(2);
    }
    // Message boxes and buttons are used from this thread, so it becomes a single-threaded
    // apartment. The workers choose their own kind.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::printf("com_fuzz: CoInitializeEx failed\n");
        Finish(2);
    }
    if (MappedModule() != nullptr || !RegisterModule()) {
        std::printf("com_fuzz: the module beside this program could not be registered\n");
        Finish(2);
    }

    std::uint64_t& played = g_played;
    if (command == "replay") {
        for (const char* file : files) {
            // Stops at the first file that fails. An empty failure text can just mean that the
            // file could not be read, as a broken rule leaves a message.
            if (!PlayFile(file)) {
                std::printf("com_fuzz: FAIL: replay of %s: %s\n", file, g_failure.empty() ? "unreadable" : g_failure.c_str());
                Finish(1);
            }
            ++played;
        }
        std::printf("com_fuzz: ok: %llu sequences replayed, %llu steps, %zu call kinds\n",
                    static_cast<unsigned long long>(played), static_cast<unsigned long long>(g_totalSteps), g_kinds.size());
        if (listKinds) PrintKinds();
        Finish(0);
    }

    std::vector<std::uint8_t> bytes;
    if (bytesPath != nullptr) {
        bool ok = false;
        bytes = ReadBytes(bytesPath, &ok);
        if (!ok) Usage();
        // One byte file describes one sequence, so this overrides a number given on the command
        // line.
        sequences = 1;
    }
    const ULONGLONG start = GetTickCount64();
    for (std::uint64_t i = 0;; ++i) {
        if (sequences != 0 && i >= sequences) break;
        // Tested between sequences: one that has begun is played to its end, and a run may last a
        // little longer than asked.
        if (seconds > 0 && GetTickCount64() - start >= static_cast<ULONGLONG>(seconds * 1000)) break;
        // Sequence i of a run is the same as the first one of a run that starts with this seed, so
        // a failure can be repeated without playing the ones before it.
        const std::uint64_t sequenceSeed = seed + i;
        if (!PlaySeeded(sequenceSeed, maxSteps, bytesPath != nullptr ? &bytes : nullptr)) {
            // The log still holds the failed sequence, because the next StartSequence has not
            // cleared it.
            const std::string path = WriteSequence(g_failure);
            std::printf("com_fuzz: FAIL: %s (seed %llu, after %llu sequences, %llu steps; sequence in %s)\n",
                        g_failure.c_str(), static_cast<unsigned long long>(sequenceSeed),
                        static_cast<unsigned long long>(played), static_cast<unsigned long long>(g_totalSteps),
                        path.c_str());
            if (listKinds) PrintKinds();
            Finish(1);
        }
        ++played;
    }
    // The range is that of the seeds played: starting at 1 with 10 sequences it reads 1..10.
    std::printf("com_fuzz: ok: %llu sequences, %llu steps, %zu call kinds, %ld platform exceptions, seeds %llu..%llu, %.0f s\n",
                static_cast<unsigned long long>(played), static_cast<unsigned long long>(g_totalSteps), g_kinds.size(),
                static_cast<long>(g_platformExceptions), static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed + played - 1), (GetTickCount64() - start) / 1000.0);
    if (listKinds) PrintKinds();
    Finish(0);
}
