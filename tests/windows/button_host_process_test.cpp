// The button in processes of its own: this test program copied under host names
// (Explorer, a dotted folder name, the browser), and a COM apartment that frees
// unused libraries while the warning box is open. Each child runs one disabled
// case of this program, writes a report, and ends itself right after it, so a
// crash in the runtime's teardown cannot change what it found.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/windows/button_test_support.h"
#include "tools/demo/browser_site.h"

namespace {

using namespace button_test;

constexpr wchar_t kReportVariable[] = L"PELMO_BUTTON_REPORT";

std::wstring ThisProgram() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// The child's findings, one per line.
void WriteReport(const std::wstring& report) {
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(kReportVariable, path, MAX_PATH) == 0) return;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, report.data(), static_cast<DWORD>(report.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
}

std::wstring ReadReport(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"(no report)";
    wchar_t buffer[2048] = {};
    DWORD read = 0;
    ReadFile(file, buffer, sizeof(buffer) - sizeof(wchar_t), &read, nullptr);
    CloseHandle(file);
    return std::wstring(buffer, read / sizeof(wchar_t));
}

// Runs `program` with one disabled case of this test program selected; waits
// at most a minute. Returns the child's report.
std::wstring RunChild(const std::wstring& program, const wchar_t* testName, const std::wstring& report) {
    DeleteFileW(report.c_str());
    std::wstring commandLine = L"\"" + program + L"\" --gtest_also_run_disabled_tests --gtest_filter=ButtonChild." +
                               testName;
    SetEnvironmentVariableW(kReportVariable, report.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                        FolderOf(program).c_str(), &startup, &process);
    SetEnvironmentVariableW(kReportVariable, nullptr);
    if (!started) return L"(not started: " + std::to_wstring(GetLastError()) + L")";
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::wstring found = ReadReport(report);
    DeleteFileW(report.c_str());
    return found;
}

std::wstring Line(const std::wstring& name, const std::wstring& value) { return name + L"=" + value + L"\n"; }

std::wstring ResultText(HRESULT result) { return result == S_OK ? L"S_OK" : std::to_wstring(result); }

std::wstring ModuleLoadedText() { return GetModuleHandleW(L"PelmoHelper.dll") != nullptr ? L"yes" : L"no"; }

// Clicks `target` while `onTimer` runs once in the box's modal loop (it sets
// `done`, and the box is closed only then); the click's and the box's lines.
std::wstring ClickWithTimerInsideBox(IOleCommandTarget* target, TIMERPROC onTimer, HANDLE done) {
    SetTimer(nullptr, 0, 100, onTimer);
    MessageBoxWatcher watcher(done);
    const HRESULT result = target->Exec(nullptr, 0, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
    const ShownBox box = watcher.Wait();
    return Line(L"exec", ResultText(result)) +
           Line(L"box", box.shown && box.closed ? L"shown and closed" : L"missing");
}

// --- the children ------------------------------------------------------------

// Loads the module beside this program, sites a button with a browser window,
// clicks it and reports the box.
TEST(ButtonChild, DISABLED_ClickAndReport) {
    std::wstring report;
    {
        LoadedButtonModule module;
        TopLevelWindow browserWindow(L"browser");
        StandInBrowser browser(browserWindow.Get());
        StandInSite site(&browser);
        IObjectWithSite* withSite = nullptr;
        IOleCommandTarget* target = nullptr;
        if (module.Ready() && SUCCEEDED(module.Create(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite))) &&
            SUCCEEDED(withSite->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target)))) {
            withSite->SetSite(&site);
            HRESULT result = E_FAIL;
            const ShownBox box = ClickAndRead(target, 0, &result);
            report += Line(L"exec", result == S_OK ? L"S_OK" : L"failed");
            report += Line(L"text", box.text);
            report += Line(L"owner", box.owner == browserWindow.Get() ? L"browser" : L"other");
            report += Line(L"buttons", box.buttons == std::vector<int>{IDOK} ? L"OK" : L"other");
            report += Line(L"closed", box.closed ? L"yes" : L"no");
            withSite->SetSite(nullptr);
            target->Release();
            withSite->Release();
        } else {
            report += Line(L"module", L"not usable");
        }
    }
    WriteReport(report);
    ExitProcess(0);
}

// The class registered by the module beside this program, through its own
// DllRegisterServer, and unregistered again afterwards. The module is loaded only
// for those calls, so that afterwards COM alone holds it.
class ModuleRegistration {
public:
    ModuleRegistration() { ok_ = Call("DllRegisterServer") == S_OK; }
    ~ModuleRegistration() { Call("DllUnregisterServer"); }
    ModuleRegistration(const ModuleRegistration&) = delete;
    ModuleRegistration& operator=(const ModuleRegistration&) = delete;
    bool Ok() const { return ok_; }

private:
    static HRESULT Call(const char* name) {
        return module_test::LoadedModule(FolderOf(ThisProgram()) + L"\\PelmoHelper.dll").Call(name);
    }
    bool ok_ = false;
};

// While the box is open, a timer in its modal loop releases the apartment's
// last reference to the button and asks COM to free unused libraries.
struct UnloadInsideBox {
    static UnloadInsideBox* active;
    IUnknown* lastReference = nullptr;
    bool loadedAfterFree = false;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        UnloadInsideBox* self = active;
        self->lastReference->Release();
        self->lastReference = nullptr;
        CoFreeUnusedLibrariesEx(0, 0);
        self->loadedAfterFree = GetModuleHandleW(L"PelmoHelper.dll") != nullptr;
        SetEvent(self->done);
    }
};
UnloadInsideBox* UnloadInsideBox::active = nullptr;

TEST(ButtonChild, DISABLED_FreeLibrariesWhileTheBoxIsOpen) {
    std::wstring report;
    {
        ModuleRegistration registration;
        report += Line(L"registered", registration.Ok() ? L"yes" : L"no");
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IOleCommandTarget* target = nullptr;
        const HRESULT created = CoCreateInstance(kPelmoBtnClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleCommandTarget,
                                                 reinterpret_cast<void**>(&target));
        report += Line(L"created", ResultText(created));
        if (created == S_OK) {
            report += Line(L"loaded", ModuleLoadedText());
            UnloadInsideBox state;
            state.lastReference = target;
            UnloadInsideBox::active = &state;
            report += ClickWithTimerInsideBox(target, &UnloadInsideBox::OnTimer, state.done);
            report += Line(L"released inside box", state.lastReference == nullptr ? L"yes" : L"no");
            report += Line(L"loaded after free inside box", state.loadedAfterFree ? L"yes" : L"no");
            CoFreeUnusedLibrariesEx(0, 0);
            report += Line(L"loaded after free once Exec returned", ModuleLoadedText());
            UnloadInsideBox::active = nullptr;
            CloseHandle(state.done);
        }
        CoUninitialize();
    }
    WriteReport(report);
    ExitProcess(0);
}

// Foreign objects that, as their final Release may, ask COM to free unused
// libraries; each such call notes whether the module was still mapped after it.
std::wstring g_frees;

void FreeUnusedLibrariesAndNote(const wchar_t* who) {
    CoFreeUnusedLibraries();
    g_frees += std::wstring(who) + (GetModuleHandleW(L"PelmoHelper.dll") != nullptr ? L":loaded " : L":unloaded ");
}

// A site with nothing to offer whose final Release frees unused libraries.
class FreeingSite : public module_test::FakeUnknown<> {
protected:
    void FinalRelease() override {
        delete this;
        FreeUnusedLibrariesAndNote(L"site");
    }
};

// An aggregate's outer unknown whose final Release gives back its inner unknown
// and then frees unused libraries.
class FreeingOuter : public module_test::FakeUnknown<> {
public:
    IUnknown* inner = nullptr;

protected:
    HRESULT Answer(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown)) return FakeUnknown::Answer(iid, out);
        return inner != nullptr ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    void FinalRelease() override {
        if (inner != nullptr) inner->Release();
        delete this;
        FreeUnusedLibrariesAndNote(L"outer");
    }
};

// A button (standalone or aggregated) whose last reference goes while a
// freeing site is its only holder of that site.
std::wstring ReleaseTheLastHolderOfAFreeingSite(bool aggregated) {
    std::wstring report;
    {
        ModuleRegistration registration;
        report += Line(L"registered", registration.Ok() ? L"yes" : L"no");
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        FreeingOuter* outer = aggregated ? new FreeingOuter : nullptr;
        IObjectWithSite* button = nullptr;
        HRESULT created = E_FAIL;
        if (aggregated) {
            created = CoCreateInstance(kPelmoBtnClsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                       reinterpret_cast<void**>(&outer->inner));
            if (created == S_OK) created = outer->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&button));
        } else {
            created = CoCreateInstance(kPelmoBtnClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                                       reinterpret_cast<void**>(&button));
        }
        report += Line(L"created", ResultText(created));
        if (created == S_OK) {
            FreeingSite* site = new FreeingSite;
            report += Line(L"sited", button->SetSite(site) == S_OK ? L"S_OK" : L"failed");
            site->Release();  // the button holds the site's last reference
            button->Release();
            if (outer != nullptr) outer->Release();  // the aggregate's last reference
            report += Line(L"frees", g_frees);
            CoFreeUnusedLibrariesEx(0, 0);
            report += Line(L"loaded afterwards", ModuleLoadedText());
        }
        CoUninitialize();
    }
    return report;
}

TEST(ButtonChild, DISABLED_StandaloneButtonReleasesAFreeingSite) {
    WriteReport(ReleaseTheLastHolderOfAFreeingSite(false));
    ExitProcess(0);
}

TEST(ButtonChild, DISABLED_AggregatedButtonReleasesAFreeingSite) {
    WriteReport(ReleaseTheLastHolderOfAFreeingSite(true));
    ExitProcess(0);
}

// While the box is open, a timer drops the apartment's references to a freeing
// aggregate, so the release of Exec's own reference ends the aggregate.
struct DropAggregateInsideBox {
    static DropAggregateInsideBox* active;
    FreeingOuter* outer = nullptr;
    IOleCommandTarget* target = nullptr;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        DropAggregateInsideBox* self = active;
        self->target->Release();
        self->target = nullptr;
        self->outer->Release();
        self->outer = nullptr;
        SetEvent(self->done);
    }
};
DropAggregateInsideBox* DropAggregateInsideBox::active = nullptr;

TEST(ButtonChild, DISABLED_AggregateEndsWithExecsOwnReference) {
    std::wstring report;
    {
        ModuleRegistration registration;
        report += Line(L"registered", registration.Ok() ? L"yes" : L"no");
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        DropAggregateInsideBox state;
        state.outer = new FreeingOuter;
        HRESULT created = CoCreateInstance(kPelmoBtnClsid, state.outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                           reinterpret_cast<void**>(&state.outer->inner));
        if (created == S_OK) {
            created = state.outer->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&state.target));
        }
        report += Line(L"created", ResultText(created));
        if (created == S_OK) {
            IOleCommandTarget* target = state.target;
            DropAggregateInsideBox::active = &state;
            report += ClickWithTimerInsideBox(target, &DropAggregateInsideBox::OnTimer, state.done);
            report += Line(L"dropped inside box", state.outer == nullptr ? L"yes" : L"no");
            report += Line(L"frees", g_frees);
            CoFreeUnusedLibrariesEx(0, 0);
            report += Line(L"loaded afterwards", ModuleLoadedText());
            DropAggregateInsideBox::active = nullptr;
        }
        CloseHandle(state.done);
        CoUninitialize();
    }
    WriteReport(report);
    ExitProcess(0);
}

// --- the parents ---------------------------------------------------------------

// A scratch folder with this program copied under a host's name, the module beside it.
class HostCopy {
public:
    explicit HostCopy(const std::wstring& relativeExe) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"pelmo-button-host-" + std::to_wstring(GetCurrentProcessId());
        exe_ = root_ + L"\\" + relativeExe;
        CreateDirectoryW(root_.c_str(), nullptr);
        CreateDirectoryW(FolderOf(exe_).c_str(), nullptr);
        dll_ = FolderOf(exe_) + L"\\PelmoHelper.dll";
        const std::wstring here = FolderOf(ThisProgram());
        ok_ = CopyFileW(ThisProgram().c_str(), exe_.c_str(), FALSE) &&
              CopyFileW((here + L"\\PelmoHelper.dll").c_str(), dll_.c_str(), FALSE);
    }
    ~HostCopy() {
        DeleteFileW(exe_.c_str());
        DeleteFileW(dll_.c_str());
        RemoveDirectoryW(FolderOf(exe_).c_str());
        RemoveDirectoryW(root_.c_str());
    }
    HostCopy(const HostCopy&) = delete;
    HostCopy& operator=(const HostCopy&) = delete;

    bool Ok() const { return ok_; }
    const std::wstring& Exe() const { return exe_; }
    std::wstring Report() const { return root_ + L"\\report.txt"; }

private:
    std::wstring root_, exe_, dll_;
    bool ok_ = false;
};

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

TEST(ButtonHost, TheMessageFollowsTheHostExecutable) {
    const struct {
        const wchar_t* exe;
        const wchar_t* text;
    } cases[] = {
        {L"explorer.exe", kExplorerText},
        {L"Explorer.exe.old\\viewer.exe", kExplorerText},
        {L"Internet Explorer\\iexplore.exe", kDisabledPluginText},
    };
    for (const auto& c : cases) {
        HostCopy host(c.exe);
        ASSERT_TRUE(host.Ok()) << Narrow(c.exe);
        const std::wstring report = RunChild(host.Exe(), L"DISABLED_ClickAndReport", host.Report());
        const std::wstring expected = Line(L"exec", L"S_OK") + Line(L"text", c.text) + Line(L"owner", L"browser") +
                                      Line(L"buttons", L"OK") + Line(L"closed", L"yes");
        EXPECT_EQ(report, expected) << Narrow(c.exe) << ":\n" << Narrow(report);
    }
}

TEST(ButtonHost, ModuleStaysUntilExecReturnsThenUnloads) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring reportPath =
        std::wstring(temp) + L"pelmo-button-unload-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    const std::wstring report = RunChild(ThisProgram(), L"DISABLED_FreeLibrariesWhileTheBoxIsOpen", reportPath);
    const std::wstring expected = Line(L"registered", L"yes") + Line(L"created", L"S_OK") + Line(L"loaded", L"yes") +
                                  Line(L"exec", L"S_OK") + Line(L"box", L"shown and closed") +
                                  Line(L"released inside box", L"yes") + Line(L"loaded after free inside box", L"yes") +
                                  Line(L"loaded after free once Exec returned", L"no");
    EXPECT_EQ(report, expected) << Narrow(report);
}

// Foreign code run by the end of a button (its site's final Release, an
// aggregate's outer unknown after Exec's own reference) may free unused
// libraries: the module is still locked then, and is unloaded only afterwards.
TEST(ButtonHost, ForeignCodeThatFreesLibrariesAtTheButtonsEndFindsTheModuleLocked) {
    const struct {
        const wchar_t* child;
        const wchar_t* frees;
        bool clicked;
    } cases[] = {
        {L"DISABLED_StandaloneButtonReleasesAFreeingSite", L"site:loaded ", false},
        {L"DISABLED_AggregatedButtonReleasesAFreeingSite", L"site:loaded outer:unloaded ", false},
        {L"DISABLED_AggregateEndsWithExecsOwnReference", L"outer:loaded ", true},
    };
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    for (const auto& c : cases) {
        const std::wstring reportPath =
            std::wstring(temp) + L"pelmo-button-freeing-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        const std::wstring report = RunChild(ThisProgram(), c.child, reportPath);
        std::wstring expected = Line(L"registered", L"yes") + Line(L"created", L"S_OK");
        if (c.clicked) {
            expected += Line(L"exec", L"S_OK") + Line(L"box", L"shown and closed") + Line(L"dropped inside box", L"yes");
        } else {
            expected += Line(L"sited", L"S_OK");
        }
        expected += Line(L"frees", c.frees) + Line(L"loaded afterwards", L"no");
        EXPECT_EQ(report, expected) << Narrow(c.child) << ":\n" << Narrow(report);
    }
}

}  // namespace
