// The shipped DLL when the system says no. For each operation a host performs
// and each family of system routines the DLL imports, the Nth call of the
// family fails (N = 1, 2, ... until a run meets no failure) and everything
// else passes through. After every run: nothing escaped, the answer is the one
// for that failure (never S_OK where the failure is the result), the module's
// objects and locks are gone and it unloads, the registry is as the roll-back
// leaves it, a failed catalogue load is retried, and no handle stayed open.
// At the end a table: operation x family -> fault points, answers seen.
#include <windows.h>
#include <docobj.h>
#include <ocidl.h>
#include <shlguid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/windows/button_test_support.h"
#include "tests/windows/fault_sweep/fault_answers.h"
#include "tests/windows/fault_sweep/fault_points.h"
#include "tests/windows/module_test_support.h"
#include "tests/windows/user_language_support.h"
#include "tools/demo/browser_site.h"

namespace {

using faults::ClickMayAnswer;
using faults::CreationMayFailWith;
using faults::Family;
using module_test::LoadedModule;

// ---- what must never happen: an exception out of the module, a hang ----

struct Where {
    const char* operation = "(none)";
    Family family = Family::Count;
    long n = 0;
};
Where g_where;
volatile LONG64 g_progress = 0;
std::uintptr_t g_moduleBegin = 0, g_moduleEnd = 0;
std::uintptr_t g_injectedOffset = 0;
std::vector<std::string> g_notImported;  // routines with a stand-in the module does not import  // of the failed call's return address in the module

[[noreturn]] void DieWith(const char* what) {
    std::printf("fault_sweep: FAIL: %s during %s, %s family, call %ld\n", what, g_where.operation,
                g_where.family == Family::Count ? "no" : faults::FamilyName(g_where.family), g_where.n);
    std::fflush(stdout);
    ExitProcess(3);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    // Only faults (access violations and their kin); C++ exceptions and the
    // platform's notices go their way.
    if ((code & 0xF0000000u) != 0xC0000000u) return EXCEPTION_CONTINUE_SEARCH;
    const auto address = reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress);
    HMODULE owner = nullptr;
    const bool inSomeModule =
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(address), &owner);
    const bool inModule = address >= g_moduleBegin && address < g_moduleEnd;
    if (inSomeModule && !inModule && owner != GetModuleHandleW(nullptr)) return EXCEPTION_CONTINUE_SEARCH;
    char what[128];
    std::snprintf(what, sizeof(what), "exception 0x%08lX %s (offset 0x%lx)", static_cast<unsigned long>(code),
                  inModule ? "in PelmoHelper.dll" : inSomeModule ? "in the sweep" : "in no module",
                  static_cast<unsigned long>(address - (inModule ? g_moduleBegin : 0)));
    DieWith(what);
}

void OnAbort(int) { DieWith("abort"); }

// Ends the program when no run has finished for two minutes: a hang, never
// a slow machine (a run takes milliseconds).
DWORD WINAPI Watchdog(void*) {
    for (;;) {
        const LONG64 seen = InterlockedCompareExchange64(&g_progress, 0, 0);
        Sleep(120000);
        if (InterlockedCompareExchange64(&g_progress, 0, 0) == seen) DieWith("no run finished for 120 s (a hang)");
    }
}

// ---- handles: a new one takes the lowest free slot ----

ULONG_PTR LowestFreeHandle() {
    // The system keeps a handle of each predefined key once it is used (and
    // drops it when the key is overridden): used here first, it is counted
    // before a run and after it alike.
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, root == HKEY_CLASSES_ROOT ? L"CLSID" : L"Software", 0, KEY_READ, &key) == ERROR_SUCCESS) RegCloseKey(key);
    }
    const HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto value = reinterpret_cast<ULONG_PTR>(probe);
    CloseHandle(probe);
    return value;
}

// ---- the registry: the module's keys as sorted lines ----

const std::wstring kModuleKeys[] = {
    L"ToolBand.PelmoBtn.1",
    L"ToolBand.PelmoBtn",
    std::wstring(L"CLSID\\") + module_test::kClsid,
    std::wstring(L"TypeLib\\") + module_test::kLibid,
    std::wstring(L"Interface\\") + module_test::kIid,
};
// Keys beside the module's that nothing of it may touch.
constexpr wchar_t kBystander[] = L"CLSID\\{0F0F0F0F-1E1E-2D2D-3C3C-4B4B4B4B4B4B}";
constexpr wchar_t kMachineOnly[] = L"PelmoFaultSweep.MachineOnly";

using Lines = std::set<std::wstring>;

Lines SplitLines(const std::wstring& text) {
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(L'\n', start);
        lines.insert(text.substr(start, end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return lines;
}

// The module's keys and the bystanders under `root`\Software\Classes, in the
// registry view `view`, each line prefixed with the view.
Lines ClassesState(HKEY root, REGSAM view) {
    HKEY classes = nullptr;
    Lines lines;
    if (RegOpenKeyExW(root, L"Software\\Classes", 0, KEY_READ | view, &classes) != ERROR_SUCCESS) return lines;
    std::wstring text;
    for (const std::wstring& key : kModuleKeys) text += module_test::DumpKey(key, classes);
    text += module_test::DumpKey(kBystander, classes);
    RegCloseKey(classes);
    const std::wstring prefix = view == KEY_WOW64_32KEY ? L"32:" : L"64:";
    for (const std::wstring& line : SplitLines(text)) lines.insert(prefix + line);
    return lines;
}
Lines MachineState() {
    Lines lines = ClassesState(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    for (const std::wstring& line : ClassesState(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY)) lines.insert(line);
    return lines;
}
Lines UserState() {
    Lines lines = ClassesState(HKEY_CURRENT_USER, KEY_WOW64_64KEY);
    for (const std::wstring& line : ClassesState(HKEY_CURRENT_USER, KEY_WOW64_32KEY)) lines.insert(line);
    return lines;
}
// The lines of the class's own entries: without the type library's and its interface's.
Lines ScriptPart(const Lines& lines) {
    Lines part;
    for (const std::wstring& line : lines) {
        if (line.find(L":TypeLib\\") == 2 || line.find(L":Interface\\") == 2) continue;
        part.insert(line);
    }
    return part;
}
// A few lines that one state has and the other lacks, for a failure's message.
std::string Difference(const Lines& now, const Lines& expected) {
    std::string text;
    int shown = 0;
    for (const std::wstring& line : now) {
        if (expected.count(line) == 0 && shown++ < 3) text += " +" + std::string(line.begin(), line.end());
    }
    for (const std::wstring& line : expected) {
        if (now.count(line) == 0 && shown++ < 6) text += " -" + std::string(line.begin(), line.end());
    }
    return text;
}
bool Within(const Lines& lines, const Lines& bound) {
    return std::includes(bound.begin(), bound.end(), lines.begin(), lines.end());
}

void DeleteClassesKeys(HKEY root) {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY classes = nullptr;
        if (RegOpenKeyExW(root, L"Software\\Classes", 0, KEY_ALL_ACCESS | view, &classes) != ERROR_SUCCESS) continue;
        for (const std::wstring& key : kModuleKeys) {
            RegDeleteTreeW(classes, key.c_str());
            RegDeleteKeyW(classes, key.c_str());
        }
        RegCloseKey(classes);
    }
}
void WriteKey(HKEY root, const wchar_t* path) {
    HKEY key = nullptr;
    RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const wchar_t text[] = L"bystander";
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    RegCloseKey(key);
}
// No registration of the module anywhere; the bystanders in place.
void CleanRegistry() {
    DeleteClassesKeys(HKEY_LOCAL_MACHINE);
    DeleteClassesKeys(HKEY_CURRENT_USER);
    WriteKey(HKEY_CLASSES_ROOT, kBystander);
    HKEY classes = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_ALL_ACCESS, &classes);
    WriteKey(classes, kMachineOnly);
    RegCloseKey(classes);
}
// HKEY_CLASSES_ROOT still shows the machine's classes (an override of it
// left behind would hide this key).
bool ClassesRootIsTheSystems() { return module_test::KeyExists(kMachineOnly); }
// Ends an override of HKEY_CLASSES_ROOT a run left in this process, so the next
// run starts from the system's view.
void EndClassesRootOverride() {
    if (!ClassesRootIsTheSystems()) RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
}

// ---- a run: the DLL loaded and patched, the objects a host holds ----

struct Host {
    std::optional<LoadedModule> module;
    IClassFactory* factory = nullptr;
    IUnknown* button = nullptr;  // the button's IUnknown (the inner one when aggregated)
    module_test::FakeUnknown<> outer{0};
    StandInBrowser browser;
    StandInSite site{&browser};
    HRESULT answers[8] = {};  // what the steps answered, in order

    HRESULT Export(const char* name) const { return module->Call(name); }
    HRESULT Install(BOOL install, const wchar_t* commandLine) const {
        auto routine = module->Export<HRESULT(WINAPI*)(BOOL, LPCWSTR)>("DllInstall");
        return routine(install, commandLine);
    }
    HRESULT GetFactory() {
        auto get = module->Export<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>("DllGetClassObject");
        return get(button_test::kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    }
    HRESULT Create(bool aggregated) {
        return factory->CreateInstance(aggregated ? &outer : nullptr, IID_IUnknown, reinterpret_cast<void**>(&button));
    }
    template <class Interface>
    Interface* As(REFIID iid) {
        Interface* out = nullptr;
        if (button != nullptr) button->QueryInterface(iid, reinterpret_cast<void**>(&out));
        return out;
    }
    HRESULT SetSite(IUnknown* site) {
        IObjectWithSite* withSite = As<IObjectWithSite>(IID_IObjectWithSite);
        if (withSite == nullptr) return E_NOINTERFACE;
        const HRESULT result = withSite->SetSite(site);
        withSite->Release();
        return result;
    }
    HRESULT QueryStatus(DWORD* flags) {
        IOleCommandTarget* target = As<IOleCommandTarget>(IID_IOleCommandTarget);
        if (target == nullptr) return E_NOINTERFACE;
        OLECMD command = {0, 0};
        const HRESULT result = target->QueryStatus(&CLSID_ToolbarExtButtons, 1, &command, nullptr);
        target->Release();
        *flags = command.cmdf;
        return result;
    }
    HRESULT Click() {
        IOleCommandTarget* target = As<IOleCommandTarget>(IID_IOleCommandTarget);
        if (target == nullptr) return E_NOINTERFACE;
        const HRESULT result = target->Exec(nullptr, 0, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
        target->Release();
        return result;
    }
    // What a host gives back when it is done: the site, the button, the class object.
    void ReleaseAll() {
        if (button != nullptr) {
            (void)SetSite(nullptr);
            button->Release();
            button = nullptr;
        }
        if (factory != nullptr) {
            factory->Release();
            factory = nullptr;
        }
    }
};

// ---- the table ----

struct Cell {
    long points = 0;
    std::map<std::string, long> answers;
};
std::map<std::string, std::map<Family, Cell>> g_table;
std::vector<std::string> g_order;

std::string AnswerClass(HRESULT result) {
    switch (result) {
    case S_OK: return "S_OK";
    case S_FALSE: return "S_FALSE";
    case E_OUTOFMEMORY: return "E_OUTOFMEMORY";
    case E_FAIL: return "E_FAIL";
    case E_UNEXPECTED: return "E_UNEXPECTED";
    case E_NOINTERFACE: return "E_NOINTERFACE";
    case DISP_E_EXCEPTION: return "DISP_E_EXCEPTION";
    case TYPE_E_CANTLOADLIBRARY: return "TYPE_E_CANTLOADLIBRARY";
    case TYPE_E_REGISTRYACCESS: return "TYPE_E_REGISTRYACCESS";
    case CLASS_E_CLASSNOTAVAILABLE: return "CLASS_E_CLASSNOTAVAILABLE";
    default: break;
    }
    char text[40];
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) {
        std::snprintf(text, sizeof(text), "WIN32(%u)", static_cast<unsigned>(HRESULT_CODE(result)));
    } else {
        std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(result));
    }
    return text;
}

// ---- the operations ----

struct Verdict {
    HRESULT answer = S_OK;  // what the operation answered (its first failing step's)
    std::string trouble;    // empty: every invariant held
};

struct Operation {
    const char* name;
    std::function<void(Host&)> prepare;  // no failures yet
    std::function<HRESULT(Host&)> run;   // the failures armed
    // After the run, failures disarmed: what must hold, given whether a
    // failure was injected; the reason when it does not.
    // `injected`: the routine whose call failed, or null.
    std::function<std::string(Host&, HRESULT, const char* injected)> check;
};

// The states the registration runs are compared with, from runs without failure.
struct References {
    Lines clean, machine, user;
} g_reference;

std::wstring ProgramDll() { return module_test::ProgramFolder() + L"PelmoHelper.dll"; }

void RegisterUnarmed() {
    LoadedModule module(ProgramDll());
    (void)module.Call("DllRegisterServer");
}
void InstallForUserUnarmed() {
    LoadedModule module(ProgramDll());
    auto routine = module.Export<HRESULT(WINAPI*)(BOOL, LPCWSTR)>("DllInstall");
    (void)routine(TRUE, L"user");
}

// Without its short path the module names itself by its long one: the
// registration is the same but for the server's path.
bool SameButTheServerPath(const Lines& now, const Lines& expected, const char* injected) {
    if (injected == nullptr || std::string(injected) != "GetShortPathNameW" || now.size() != expected.size()) {
        return false;
    }
    for (const std::wstring& line : now) {
        if (expected.count(line) == 0 && line.find(L"\\InprocServer32 [] ") == std::wstring::npos) return false;
    }
    return true;
}

std::string RegistrationTrouble(HRESULT answer, const char* injected) {
    const Lines now = MachineState();
    if (!ClassesRootIsTheSystems()) return "HKEY_CLASSES_ROOT left overridden";
    if (answer == S_OK) {
        if (now == g_reference.machine || SameButTheServerPath(now, g_reference.machine, injected)) return "";
        return "S_OK with the registration incomplete:" + Difference(now, g_reference.machine);
    }
    if (!injected) return "a failure without an injected one";
    if (now != g_reference.clean && now != ScriptPart(g_reference.machine)) {
        return "a failed registration left neither the roll-back nor the class's entries:" +
               Difference(now, g_reference.clean);
    }
    return "";
}
std::string RemovalTrouble(HRESULT answer) {
    if (answer != S_OK) return "removal did not answer S_OK";
    if (!ClassesRootIsTheSystems()) return "HKEY_CLASSES_ROOT left overridden";
    const Lines now = MachineState();
    if (!Within(now, g_reference.machine)) return "removal wrote keys:" + Difference(now, g_reference.machine);
    if (!Within(g_reference.clean, now)) return "removal took keys that are not the module's";
    return "";
}

std::string UserRegistrationTrouble(HRESULT answer, const char* injected) {
    if (!ClassesRootIsTheSystems()) return "HKEY_CLASSES_ROOT left overridden";
    if (MachineState() != g_reference.machine) return "the machine's registration changed";
    const Lines now = UserState();
    if (answer == S_OK) {
        if (now == g_reference.user || SameButTheServerPath(now, g_reference.user, injected)) return "";
        return "S_OK with the user's registration incomplete:" + Difference(now, g_reference.user);
    }
    if (!injected) return "a failure without an injected one";
    if (now != g_reference.clean && now != Lines() && now != ScriptPart(g_reference.user)) {
        return "a failed user registration left neither the roll-back nor the class's entries:" +
               Difference(now, ScriptPart(g_reference.user));
    }
    return "";
}

// The language's text on the next click, once sited again without failures:
// a failed catalogue load is retried.
std::string CatalogueRetried(Host& host, const wchar_t* expected) {
    if (host.button == nullptr) return "";
    faults::ShownTexts().clear();
    if (host.SetSite(nullptr) != S_OK || host.SetSite(&host.site) != S_OK) return "SetSite failed without a failure";
    if (host.Click() != S_OK) return "Exec failed without a failure";
    if (faults::ShownTexts().size() != 1 || faults::ShownTexts()[0] != expected) {
        return "the catalogue was not loaded again once the failure had passed";
    }
    return "";
}

std::vector<Operation> Operations(button_test::ScratchProfile& profile) {
    const auto none = [](Host&) {};
    const auto siteable = [](Host& host) {
        (void)host.GetFactory();
        (void)host.Create(false);
    };
    const auto sited = [&profile](Host& host) {
        profile.WriteSettings("ru");
        (void)host.GetFactory();
        (void)host.Create(false);
        (void)host.SetSite(&host.site);
    };
    const auto always = [](HRESULT expected) {
        return [expected](Host&, HRESULT answer, const char*) {
            return answer == expected ? std::string() : "answered " + AnswerClass(answer);
        };
    };
    std::vector<Operation> operations;
    operations.push_back({"DllRegisterServer", none, [](Host& host) { return host.Export("DllRegisterServer"); },
                          [](Host&, HRESULT answer, const char* injected) { return RegistrationTrouble(answer, injected); }});
    operations.push_back({"DllInstall(TRUE, null)", none, [](Host& host) { return host.Install(TRUE, nullptr); },
                          [](Host&, HRESULT answer, const char* injected) { return RegistrationTrouble(answer, injected); }});
    operations.push_back({"DllUnregisterServer", [](Host&) { RegisterUnarmed(); },
                          [](Host& host) { return host.Export("DllUnregisterServer"); },
                          [](Host&, HRESULT answer, const char*) { return RemovalTrouble(answer); }});
    operations.push_back({"DllInstall(FALSE, null)", [](Host&) { RegisterUnarmed(); },
                          [](Host& host) { return host.Install(FALSE, nullptr); },
                          [](Host&, HRESULT answer, const char*) { return RemovalTrouble(answer); }});
    operations.push_back({"DllInstall(TRUE, user)", [](Host&) { RegisterUnarmed(); },
                          [](Host& host) { return host.Install(TRUE, L"user"); },
                          [](Host&, HRESULT answer, const char* injected) { return UserRegistrationTrouble(answer, injected); }});
    operations.push_back({"DllInstall(FALSE, user)",
                          [](Host&) {
                              RegisterUnarmed();
                              InstallForUserUnarmed();
                          },
                          [](Host& host) { return host.Install(FALSE, L"user"); },
                          [](Host&, HRESULT answer, const char*) -> std::string {
                              if (!ClassesRootIsTheSystems()) return "HKEY_CLASSES_ROOT left overridden";
                              if (MachineState() != g_reference.machine) {
                                  return "the machine's registration changed:" +
                                         Difference(MachineState(), g_reference.machine);
                              }
                              if (!Within(UserState(), g_reference.user)) return "removal wrote keys";
                              if (answer != S_OK && HRESULT_FACILITY(answer) != FACILITY_WIN32) {
                                  return "answered " + AnswerClass(answer);
                              }
                              return "";
                          }});
    for (bool aggregated : {false, true}) {
        operations.push_back({aggregated ? "DllGetClassObject+CreateInstance(aggregated)"
                                         : "DllGetClassObject+CreateInstance",
                              none,
                              [aggregated](Host& host) {
                                  const HRESULT got = host.GetFactory();
                                  if (FAILED(got)) return got;
                                  return host.Create(aggregated);
                              },
                              [](Host& host, HRESULT answer, const char*) -> std::string {
                                  if (answer == S_OK) return host.button != nullptr ? "" : "S_OK without an object";
                                  if (host.button != nullptr) return "a failure with an object";
                                  if (!CreationMayFailWith(answer)) return "answered " + AnswerClass(answer);
                                  return "";
                              }});
    }
    operations.push_back({"SetSite (settings file)",
                          [&profile, siteable](Host& host) {
                              profile.WriteSettings("ru");
                              siteable(host);
                          },
                          [](Host& host) { return host.SetSite(&host.site); },
                          [](Host& host, HRESULT answer, const char*) -> std::string {
                              if (answer != S_OK) return "answered " + AnswerClass(answer);
                              return CatalogueRetried(host, button_test::kDisabledPluginTextRu);
                          }});
    operations.push_back({"SetSite (registry value)",
                          [&profile, siteable](Host& host) {
                              profile.WriteSettings(nullptr);
                              button_test::WriteRegistryLanguage(L"de");
                              siteable(host);
                          },
                          [](Host& host) { return host.SetSite(&host.site); },
                          [](Host& host, HRESULT answer, const char*) -> std::string {
                              if (answer != S_OK) return "answered " + AnswerClass(answer);
                              const std::string trouble = CatalogueRetried(host, button_test::kDisabledPluginTextDe);
                              button_test::RemoveRegistryLanguage();
                              return trouble;
                          }});
    operations.push_back({"QueryStatus", siteable,
                          [](Host& host) {
                              DWORD flags = 0;
                              const HRESULT answer = host.QueryStatus(&flags);
                              return answer == S_OK && flags != (OLECMDF_SUPPORTED | OLECMDF_ENABLED) ? E_FAIL
                                                                                                     : answer;
                          },
                          always(S_OK)});
    operations.push_back({"Exec", sited, [](Host& host) { return host.Click(); },
                          [](Host&, HRESULT answer, const char* injected) -> std::string {
                              return ClickMayAnswer(answer, injected) ? "" : "answered " + AnswerClass(answer);
                          }});
    operations.push_back({"SetSite(NULL)+Release", sited,
                          [](Host& host) {
                              const HRESULT answer = host.SetSite(nullptr);
                              host.button->Release();
                              host.button = nullptr;
                              return answer;
                          },
                          [](Host& host, HRESULT answer, const char*) -> std::string {
                              if (answer != S_OK) return "answered " + AnswerClass(answer);
                              if (host.site.refCount != 0) return "the site is still held";
                              return "";
                          }});
    operations.push_back({"DllCanUnloadNow+FreeLibrary",
                          [siteable](Host& host) {
                              siteable(host);
                              host.ReleaseAll();
                          },
                          [](Host& host) {
                              const HRESULT answer = host.Export("DllCanUnloadNow");
                              return host.module->Unload() ? answer : E_FAIL;
                          },
                          always(S_OK)});
    // The browser's whole sequence, a failure anywhere in it.
    operations.push_back({"browser sequence",
                          [&profile](Host&) { profile.WriteSettings("ru"); },
                          [](Host& host) {
                              HRESULT first = host.GetFactory();
                              if (SUCCEEDED(first)) first = host.Create(false);
                              if (FAILED(first)) return first;
                              DWORD flags = 0;
                              host.answers[0] = host.SetSite(&host.site);
                              host.answers[1] = host.QueryStatus(&flags);
                              host.answers[2] = host.Click();
                              host.answers[3] = host.SetSite(nullptr);
                              host.button->Release();
                              host.button = nullptr;
                              host.factory->Release();
                              host.factory = nullptr;
                              host.answers[4] = host.Export("DllCanUnloadNow");
                              for (int i = 0; i < 5; ++i) {
                                  if (host.answers[i] != S_OK) return host.answers[i];
                              }
                              return S_OK;
                          },
                          [](Host& host, HRESULT answer, const char*) -> std::string {
                              if (answer == S_OK) return "";
                              // Only the creation may fail, and only for want of memory.
                              if (host.answers[0] != S_OK || answer != E_OUTOFMEMORY) {
                                  return "answered " + AnswerClass(answer);
                              }
                              return "";
                          }});
    return operations;
}

// What the sweep finds and this tree does not mend yet, each with its reason;
// any other trouble fails the sweep.
struct Finding {
    const char* operation;  // prefix of the operation's name
    const char* routine;    // "*": any
    const char* trouble;    // prefix of the trouble
    const char* why;
    long seen;
};
Finding kOpenFindings[] = {
    {"DllInstall", "RegOverridePredefKey", "HKEY_CLASSES_ROOT left overridden",
     "ending the override of HKEY_CLASSES_ROOT can fail, and nothing else ends it", 0},
    // The platform's per-user removal (wine's, 64-bit) deletes the machine's
    // interface key in the 32-bit view; the write-back puts it back in place,
    // so a write refused there loses the key or value it was writing and
    // nothing else. Any other routine's failure that changes the machine's
    // keys fails the sweep.
    {"DllInstall(FALSE, user)", "RegCreateKeyExW", "the machine's registration changed",
     "the platform's per-user removal deletes a machine's key; a refused write putting it back loses that key", 0},
    {"DllInstall(FALSE, user)", "RegSetValueExW", "the machine's registration changed",
     "the platform's per-user removal deletes a machine's key; a refused write putting it back loses that value", 0},
};
bool OpenFinding(const char* operation, const char* routine, const std::string& trouble) {
    for (Finding& finding : kOpenFindings) {
        if (routine == nullptr || (std::string(finding.routine) != "*" && std::string(routine) != finding.routine)) {
            continue;
        }
        if (std::string(operation).rfind(finding.operation, 0) != 0 || trouble.rfind(finding.trouble, 0) != 0) continue;
        ++finding.seen;
        return true;
    }
    return false;
}

bool IsRegistration(const Operation& operation) { return std::string(operation.name).rfind("Dll", 0) == 0 &&
                                                       std::string(operation.name).find("Class") == std::string::npos; }

// One run: load, patch, prepare, fail the `n`th call of `family` during the
// operation (n = 0: none), check, give everything back, unload.
// Returns the routine whose call was failed (null: none); `trouble` gets what
// went wrong, `handlesLeft` how many handle slots more are taken after it.
const char* RunOnce(const Operation& operation, Family family, long n, HRESULT* answer, std::string* trouble,
                    long* handlesLeft) {
    g_where = {operation.name, family, n};
    if (IsRegistration(operation)) {
        EndClassesRootOverride();
        CleanRegistry();
    }
    const ULONG_PTR handleBefore = LowestFreeHandle();
    Host host;
    host.module.emplace(ProgramDll());
    if (!host.module->Loaded()) {
        *trouble = "the DLL did not load";
        return nullptr;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(host.module->Handle());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    g_moduleBegin = base;
    g_moduleEnd = base + nt->OptionalHeader.SizeOfImage;
    g_notImported = faults::PatchModule(host.module->Handle());
    operation.prepare(host);
    faults::ShownTexts().clear();
    if (n > 0) faults::Arm(family, n);
    *answer = operation.run(host);
    const char* const injected = faults::Disarm();
    g_injectedOffset = reinterpret_cast<std::uintptr_t>(faults::InjectedFrom()) - g_moduleBegin;
    *trouble = operation.check(host, *answer, injected);

    if (host.module->Loaded()) {
        host.ReleaseAll();
        if (host.outer.refCount != 0 && trouble->empty()) *trouble = "the outer object is still held";
        if (host.site.refCount != 0 && trouble->empty()) *trouble = "the site is still held";
        if (host.module->Call("DllCanUnloadNow") != S_OK && trouble->empty()) *trouble = "module locks left";
        if (!host.module->Unload() && trouble->empty()) *trouble = "FreeLibrary failed";
    }
    if (GetModuleHandleW(ProgramDll().c_str()) != nullptr && trouble->empty()) *trouble = "the DLL stayed loaded";
    g_moduleBegin = g_moduleEnd = 0;
    *handlesLeft = static_cast<long>((LowestFreeHandle() - handleBefore) / 4);
    InterlockedIncrement64(&g_progress);
    return injected;
}

void TakeReferences() {
    CleanRegistry();
    g_reference.clean = MachineState();
    RegisterUnarmed();
    g_reference.machine = MachineState();
    CleanRegistry();
    InstallForUserUnarmed();
    g_reference.user = UserState();
    CleanRegistry();
}

void PrintTable() {
    std::string missing;
    for (const std::string& routine : g_notImported) missing += " " + routine;
    std::printf("\nwith a stand-in but not imported:%s\n", missing.empty() ? " (none)" : missing.c_str());
    std::printf("fault points swept (answers seen), operation x family:\n");
    for (const std::string& operation : g_order) {
        std::printf("%s\n", operation.c_str());
        for (const auto& [family, cell] : g_table[operation]) {
            std::string answers;
            for (const auto& [answer, count] : cell.answers) {
                answers += (answers.empty() ? "" : ", ") + answer + " x" + std::to_string(count);
            }
            std::printf("  %-22s %4ld  %s\n", faults::FamilyName(family), cell.points, answers.c_str());
        }
    }
    std::fflush(stdout);
}

class FaultSweep : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // PELMO_FAULT_DEBUGGER=1 leaves a crash to the platform's debugger (its backtrace).
        if (std::getenv("PELMO_FAULT_DEBUGGER") == nullptr) {
            AddVectoredExceptionHandler(1, OnException);
            std::signal(SIGABRT, OnAbort);
        }
        CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
        TakeReferences();
    }
    static void TearDownTestSuite() {
        PrintTable();
        CleanRegistry();
    }
};

TEST_F(FaultSweep, EveryOperationUnderEveryFamilysFailures) {
    ASSERT_FALSE(g_reference.machine.empty());
    ASSERT_NE(g_reference.machine, g_reference.clean);
    ASSERT_NE(g_reference.user, g_reference.clean);
    button_test::ScratchProfile profile;
    const char* only = std::getenv("PELMO_FAULT_OPERATION");
    for (const Operation& operation : Operations(profile)) {
        if (only != nullptr && std::string(operation.name) != only) continue;
        g_order.push_back(operation.name);
        HRESULT answer = S_OK;
        std::string trouble;
        // Without failures first: the operation must succeed cleanly. What a
        // load and unload leave in any case (see load_cycles) is the measure
        // of the runs with failures.
        long baseHandles = 0, handles = 0;
        RunOnce(operation, Family::Count, 0, &answer, &trouble, &baseHandles);
        if (!trouble.empty()) ADD_FAILURE() << operation.name << " without failures: " << trouble;
        for (int f = 0; f < faults::kFamilies; ++f) {
            const auto family = static_cast<Family>(f);
            Cell& cell = g_table[operation.name][family];
            for (long n = 1;; ++n) {
                const char* const injected = RunOnce(operation, family, n, &answer, &trouble, &handles);
                // Handles closed out of order leave free slots below the probe's:
                // the same run once more, those slots taken, tells a leak from them.
                if (trouble.empty() && handles > baseHandles) {
                    RunOnce(operation, family, n, &answer, &trouble, &handles);
                }
                if (trouble.empty() && handles > baseHandles) {
                    trouble = "a handle was left open (" + std::to_string(handles) + " slots, " +
                              std::to_string(baseHandles) + " without failures)";
                }
                if (!trouble.empty() && !OpenFinding(operation.name, injected, trouble)) {
                    ADD_FAILURE() << operation.name << ", " << faults::FamilyName(family) << " call " << n << " ("
                                  << (injected ? injected : "none") << " from +0x" << std::hex << g_injectedOffset
                                  << std::dec << ") failed: answered " << AnswerClass(answer) << ": " << trouble;
                }
                if (!injected) break;
                ++cell.points;
                ++cell.answers[AnswerClass(answer)];
                ASSERT_LT(n, 5000) << "no end to the calls";
            }
        }
    }
    for (const Finding& finding : kOpenFindings) {
        std::printf("open: %s..., %s: %s... (%ld times): %s\n", finding.operation, finding.routine, finding.trouble,
                    finding.seen, finding.why);
    }
    std::fflush(stdout);
}

}  // namespace
