// Under wine (or Windows): what a browser measures of the button, its cold
// start. Each round starts fresh processes of this program (system DLLs loaded
// and COM initialised before the clock starts, as in a browser) that time one
// of:
// - create: CoCreateInstance of the class, SetSite with a site that offers
//   the browser (the profile's settings file is 4 KiB), and the first
//   QueryStatus answered;
// - load: LoadLibraryW of the DLL alone (the loader's share).
// Both for PelmoHelper.dll (ToolBand.PelmoBtn) and for the minimal server
// (minimal_server.cpp), in turn, the order swapped every round; the ratio is
// formed per round. Both DLLs are registered in this prefix by their own
// DllRegisterServer first, and removed again at the end.
// Usage: cold_start.exe PATH\TO\PelmoHelper.dll PATH\TO\minimal_server.dll ROUNDS BOUND
// Prints a Markdown table (medians and ranges over the rounds) and whether the
// create ratio's median is at most BOUND. Exit status: 0 when it is, 3 when it
// is not, 1 when a round failed.
#include <windows.h>
#include <docobj.h>
#include <ocidl.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/settings_file.h"
#include "bench/windows/minimal_server_identity.h"
#include "bench/windows/performance_clock.h"
#include "tests/windows/loaded_module_support.h"
#include "tools/demo/browser_site.h"

namespace {

// CLSID_ToolbarExtButtons
constexpr GUID kToolbarExtButtons = {0x2CE4B5D8, 0xA28F, 0x11D2, {0x86, 0xC5, 0x00, 0xC0, 0x4F, 0x8E, 0xEA, 0x99}};

// A child answers its time in microseconds as its exit code; a failure (or a
// crash's exception code) is at least this.
constexpr DWORD kChildFailed = 0x80000000u;

DWORD Microseconds(double seconds) { return static_cast<DWORD>(seconds * 1e6 + 0.5); }

// The process as a browser's is before its first button: the system DLLs
// that both servers import loaded, COM initialised and an object already
// created, so the class lookup's own first use is not timed.
void PrepareLikeBrowser() {
    for (const wchar_t* dll : {L"advapi32.dll", L"msvcrt.dll", L"ole32.dll", L"oleaut32.dll", L"user32.dll"}) {
        LoadLibraryW(dll);
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IUnknown* table = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&table)))) {
        table->Release();
    }
}

DWORD ChildCreate(const wchar_t* clsidText) {
    CLSID clsid;
    if (FAILED(CLSIDFromString(clsidText, &clsid))) return kChildFailed;
    PrepareLikeBrowser();
    StandInBrowser browser(nullptr);
    StandInSite site(&browser);
    const double begin = PerformanceClockSeconds();
    IObjectWithSite* button = nullptr;
    IOleCommandTarget* target = nullptr;
    OLECMD command = {0, 0};
    HRESULT result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                                      reinterpret_cast<void**>(&button));
    if (SUCCEEDED(result)) result = button->SetSite(&site);
    if (SUCCEEDED(result)) result = button->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target));
    if (SUCCEEDED(result)) result = target->QueryStatus(&kToolbarExtButtons, 1, &command, nullptr);
    const double end = PerformanceClockSeconds();
    if (FAILED(result) || command.cmdf != (OLECMDF_SUPPORTED | OLECMDF_ENABLED)) return kChildFailed;
    return Microseconds(end - begin);
}

DWORD ChildLoad(const wchar_t* dll) {
    PrepareLikeBrowser();
    const double begin = PerformanceClockSeconds();
    const module_test::LoadedModule module(dll);
    const double end = PerformanceClockSeconds();
    return module.Loaded() ? Microseconds(end - begin) : kChildFailed;
}

// Runs this program as `--MODE ARGUMENT` and gives its time in ms, or a negative number.
double RunChild(const wchar_t* mode, const std::wstring& argument) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" " + mode + L" \"" + argument + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    DWORD code = kChildFailed;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &code)) {
        TerminateProcess(process.hProcess, kChildFailed);
        code = kChildFailed;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code >= kChildFailed ? -1 : code / 1e3;
}

struct Series {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    double Median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double Min() const { return *std::min_element(values.begin(), values.end()); }
    double Max() const { return *std::max_element(values.begin(), values.end()); }
};

void PrintRow(const char* what, const Series& ours, const Series& floor, const Series& ratio) {
    std::printf("| %s | %.2f (%.2f–%.2f) | %.2f (%.2f–%.2f) | %.2f (%.2f–%.2f) |\n", what, ours.Median(), ours.Min(),
                ours.Max(), floor.Median(), floor.Min(), floor.Max(), ratio.Median(), ratio.Min(), ratio.Max());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"--create") ExitProcess(ChildCreate(argv[2]));
    if (argc == 3 && std::wstring(argv[1]) == L"--load") ExitProcess(ChildLoad(argv[2]));
    if (argc != 5 || _wtoi(argv[3]) < 1) {
        std::fputs("usage: cold_start.exe PATH\\TO\\PelmoHelper.dll PATH\\TO\\minimal_server.dll ROUNDS BOUND\n", stderr);
        return 2;
    }
    const std::wstring pelmoDll = argv[1];
    const std::wstring minimalDll = argv[2];
    const int rounds = _wtoi(argv[3]);
    const double bound = _wtof(argv[4]);

    // A scratch profile with a 4 KiB settings file, which the children inherit.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring home = std::wstring(temp) + L"pelmo-cold-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring dirs[] = {home, home + L"\\Application Data", home + L"\\Application Data\\Zolva"};
    for (const std::wstring& d : dirs) CreateDirectoryW(d.c_str(), nullptr);
    const std::wstring settings = dirs[2] + L"\\shared.xml";
    const std::string bytes = GenerateSettingsFile(SettingsCase::NearStart, 4u << 10);
    std::FILE* file = _wfopen(settings.c_str(), L"wb");
    bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) {
        std::fputs("cannot write the settings file\n", stderr);
        return 1;
    }
    SetEnvironmentVariableW(L"HOMEDRIVE", home.substr(0, 2).c_str());
    SetEnvironmentVariableW(L"HOMEPATH", home.substr(2).c_str());

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CLSID pelmoClsid;
    const bool registered = module_test::LoadedModule(pelmoDll).Call("DllRegisterServer") == S_OK &&
                            module_test::LoadedModule(minimalDll).Call("DllRegisterServer") == S_OK &&
                            SUCCEEDED(CLSIDFromProgID(L"ToolBand.PelmoBtn", &pelmoClsid));
    wchar_t pelmoClsidText[40] = {};
    if (!registered || StringFromGUID2(pelmoClsid, pelmoClsidText, 40) == 0) {
        std::fputs("cannot register the two servers\n", stderr);
        return 1;
    }

    Series createOurs, createFloor, createRatio, loadOurs, loadFloor, loadRatio;
    int failures = 0;
    // Round 0 brings both files into the cache and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        double create[2], load[2];  // [0] ours, [1] the minimal server's
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn == 0) == oursFirst ? 0 : 1;
            create[which] = RunChild(L"--create", which == 0 ? pelmoClsidText : MINIMAL_SERVER_CLSID_TEXT);
        }
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn == 0) == oursFirst ? 0 : 1;
            load[which] = RunChild(L"--load", which == 0 ? pelmoDll : minimalDll);
        }
        if (create[0] < 0 || create[1] <= 0 || load[0] < 0 || load[1] <= 0) {
            ++failures;
            continue;
        }
        if (round == 0) continue;
        createOurs.Add(create[0]);
        createFloor.Add(create[1]);
        createRatio.Add(create[0] / create[1]);
        loadOurs.Add(load[0]);
        loadFloor.Add(load[1]);
        loadRatio.Add(load[0] / load[1]);
    }

    int status = 1;
    if (failures == 0) {
        std::printf("%d rounds, a fresh process for each figure; medians (ranges) in ms.\n\n", rounds);
        std::printf("| from a fresh process | PelmoHelper.dll | minimal server | ratio |\n|---|---:|---:|---:|\n");
        PrintRow("CoCreateInstance + SetSite + QueryStatus", createOurs, createFloor, createRatio);
        PrintRow("of which the loader: LoadLibraryW alone", loadOurs, loadFloor, loadRatio);
        const bool held = createRatio.Median() <= bound;
        std::printf("\nTarget cold start <= %.2f x the minimal server's: %s (median ratio %.2f).\n", bound,
                    held ? "held" : "missed", createRatio.Median());
        status = held ? 0 : 3;
    } else {
        std::printf("%d of %d rounds failed\n", failures, rounds + 1);
    }
    std::fflush(stdout);

    module_test::LoadedModule(pelmoDll).Call("DllUnregisterServer");
    module_test::LoadedModule(minimalDll).Call("DllUnregisterServer");
    DeleteFileW(settings.c_str());
    for (int i = 2; i >= 0; --i) RemoveDirectoryW(dirs[i].c_str());
    // As the test programs do: end before the runtime's teardown.
    ExitProcess(static_cast<UINT>(status));
}
