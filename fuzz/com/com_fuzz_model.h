#pragma once
// The COM fuzzer's model of what every object must answer: the references this
// program and its foreign objects hold on buttons, the class object, sites and
// owners; the rule record of a sequence; the invariants checked after every step.
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/com/com_fuzz_fakes.h"
#include "tests/windows/button_test_support.h"
#include "tests/windows/loaded_module_support.h"

namespace com_fuzz {

constexpr wchar_t kModuleName[] = L"PelmoHelper.dll";
using button_test::kCaption;
using button_test::kDisabledPluginText;
using button_test::kExplorerText;
using button_test::kPelmoBtnClsid;

// ---- interfaces and command groups the steps ask for -------------------------

struct NamedGuid {
    const char* name;
    GUID guid;
};

constexpr std::uint32_t kIUnknown = 0, kIObjectWithSite = 1, kIOleCommandTarget = 2, kIButtonOwnerLink = 3,
                        kIClassFactory = 6, kIServiceProvider = 7, kIidCount = 12;
extern const NamedGuid kIids[kIidCount];
bool IsButtonInterface(std::uint32_t iid);

constexpr std::uint32_t kGroupCount = 5;
// Index 0 is the null group.
const GUID* GroupFor(std::uint32_t index);
const char* GroupName(std::uint32_t index);

// ---- failures and progress ------------------------------------------------------

// Records the first rule that broke in this sequence (printf-style text).
void Fail(const char* format, ...);
bool Failed();
// The rule that broke, or an empty text.
std::string FailureText();
void ClearFailure();

// Ends the program from a crash or a hang: the sequence is written first.
[[noreturn]] void DieWith(int code, const char* what);

// The watchdog's clock: every step and box notes that the run goes on; when it
// last did (GetTickCount64, 0 before the first).
void NoteProgress();
ULONGLONG LastProgress();

// Where the module is mapped, for telling its exceptions from the platform's.
struct ImageRange {
    std::uintptr_t begin = 0, end = 0;
};
ImageRange RangeOf(HMODULE module);
extern ImageRange g_moduleImage;

extern std::uint64_t g_totalSteps;
extern std::set<std::string> g_kinds;  // distinct call kinds played, over the whole run
extern bool g_trace;                   // --trace: every call kind as it is played, to stderr
void Kind(const std::string& kind);

// ---- the model ------------------------------------------------------------------

enum class Holder { Us, Site, Owner };
enum RefKind { kRefUnknown, kRefWithSite, kRefTarget, kRefLink, kRefOuter };
const char* RefKindName(int kind);

struct ButtonRef {
    int button;
    int kind;
    IUnknown* pointer;
    bool live;
    Holder holder;
};

struct ButtonModel {
    bool aggregated = false;
    bool alive = true;
    FakeOuter* outer = nullptr;  // aggregated
    IUnknown* inner = nullptr;   // aggregated
    IUnknown* identity = nullptr;
    IUnknown* interfaces[3] = {};  // IObjectWithSite, IOleCommandTarget, IButtonOwnerLink once seen
    LONG count = 0;                // references (standalone) or the outer unknown's count
    int site = -1;
    int owner = -1;
    HWND window = nullptr;
    int execs = 0;
};

enum class SiteAction : int { None, GetSite, SetSiteNull, ReleaseOnly, FreeLibraries, Count };
const char* SiteActionName(SiteAction action);

struct SiteModel {
    std::unique_ptr<FakeSite> site;
    std::unique_ptr<FakeBrowser> browser;
    int ourRefs = 0;
    int storedIn = 0;
    int heldRef = -1;
};

enum class OwnerRecordAction : int { None, Detach, ReleaseHeld, Count };
enum class OwnerFinalAction : int { None, DetachAgain, FreeLibraries, Count };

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

struct Model {
    bool com = false;
    std::unique_ptr<module_test::LoadedModule> library;  // direct mode: our own load
    bool classCached = false;
    IUnknown* classObject = nullptr;
    std::vector<FactoryRef> factories;
    int serverLocks = 0;
    std::vector<ButtonModel> buttons;
    std::vector<ButtonRef> refs;
    std::vector<SiteModel> sites;
    std::vector<OwnerModel> owners;
    std::vector<std::unique_ptr<FakeOuter>> outers;
    HWND liveWindow = nullptr, ownerWindow = nullptr, deadWindow = nullptr;
    int execDepth = 0;
};
extern Model g;

int FactoryHeld();
int LiveButtons();
// What keeps the module from unloading, as the model counts it.
int ModelLocks();
bool NothingHeld();

// The module as it is mapped now (by this program or the COM runtime), and its exports.
HMODULE MappedModule();
template <class Function>
Function Export(const char* name) {
    HMODULE module = MappedModule();
    return module == nullptr ? nullptr
                             : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadFunction = HRESULT(WINAPI*)();
void NoteModuleMapped();

// ---- references on buttons ---------------------------------------------------------

std::vector<int> LiveOurRefs();
std::vector<int> LiveFactoryRefs();
// The sites and owners we still hold a reference on, by index.
std::vector<int> HeldSites();
std::vector<int> HeldOwners();
bool ValidOurRef(std::uint32_t index);
bool ValidFactoryRef(std::uint32_t index);
// A new reference in the model; its index.
int AddRef(int button, int kind, IUnknown* pointer, Holder holder);
// QueryInterface through a reference; on success a new reference of ours. -1 on failure.
int QueryRef(int refIndex, std::uint32_t iid, bool nullOut, const char* where);
// Gives back reference `refIndex`, whoever holds it; checks the count it answers.
void ReleaseRef(int refIndex, const char* where);
// The interface `iid` of the button behind `refIndex`, for one call: the ref
// itself when it is that interface, else a reference queried for the call (null
// when that is not possible). `temporary` is set to the reference to give back.
IUnknown* InterfaceFor(int refIndex, std::uint32_t iid, int* temporary, const char* where);
void ButtonDied(int index);

// ---- invariants ----------------------------------------------------------------------

// After something may have let the COM runtime unload the module.
void CheckStillMappedOrUnused(const char* where);
// After every step: the module's lock count, the sites', owners' and outer unknowns' counts.
void CheckCounts(const char* where);

}  // namespace com_fuzz
