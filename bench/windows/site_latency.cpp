// Under wine: how long the browser's first steps with a button take when the
// settings file is 64 KiB: DllGetClassObject, CreateInstance, SetSite (which
// reads and searches the settings file and loads the catalogue). Prints the
// median and the spread over a number of rounds, each with a fresh class
// object and button; what the round released is not timed.
// Usage: site_latency.exe PATH\TO\PelmoHelper.dll [ROUNDS] [--without-file]
// (--without-file: the same with no settings file, for comparison)
#include <windows.h>
#include <ocidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/settings_file.h"
#include "bench/windows/performance_clock.h"
#include "pelmo_identity.h"
#include "tests/windows/loaded_module_support.h"
#include "tools/demo/browser_site.h"

namespace {

// PelmoBtn, as the IDL names it.
constexpr CLSID kPelmoBtnClsid = PELMO_CLSID_PELMOBTN;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: site_latency.exe PATH\\TO\\PelmoHelper.dll [ROUNDS]\n", stderr);
        return 2;
    }
    const int rounds = argc > 2 ? _wtoi(argv[2]) : 50;
    const bool withFile = !(argc > 3 && std::wstring(argv[3]) == L"--without-file");

    // A scratch profile whose settings file is the 64 KiB file of case (a).
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"pelmo-latency-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"\\Application Data").c_str(), nullptr);
    CreateDirectoryW((root + L"\\Application Data\\Zolva").c_str(), nullptr);
    const std::wstring settings = root + L"\\Application Data\\Zolva\\shared.xml";
    const std::string bytes = GenerateSettingsFile(SettingsCase::NearStart, 64u << 10);
    if (withFile) {
        HANDLE file = CreateFileW(settings.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    SetEnvironmentVariableW(L"HOMEDRIVE", root.substr(0, 2).c_str());
    SetEnvironmentVariableW(L"HOMEPATH", root.substr(2).c_str());

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const module_test::LoadedModule module(argv[1]);
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    const auto get = module.Export<GetClassObject>("DllGetClassObject");
    if (get == nullptr) {
        std::fputs("cannot load the module\n", stderr);
        return 1;
    }
    StandInBrowser browser(nullptr);
    std::vector<double> times;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        StandInSite site(&browser);
        const double begin = PerformanceClockSeconds();
        IClassFactory* factory = nullptr;
        IObjectWithSite* button = nullptr;
        HRESULT result = get(kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (SUCCEEDED(result)) result = factory->CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&button));
        if (SUCCEEDED(result)) result = button->SetSite(&site);
        const double end = PerformanceClockSeconds();
        if (FAILED(result)) ++failures;
        if (button != nullptr) {
            button->SetSite(nullptr);
            button->Release();
        }
        if (factory != nullptr) factory->Release();
        times.push_back((end - begin) * 1e3);
    }
    std::sort(times.begin(), times.end());
    std::printf("rounds %d failures %d median %.3f ms min %.3f ms max %.3f ms\n", rounds, failures,
                times[times.size() / 2], times.front(), times.back());
    std::fflush(stdout);
    DeleteFileW(settings.c_str());
    RemoveDirectoryW((root + L"\\Application Data\\Zolva").c_str());
    RemoveDirectoryW((root + L"\\Application Data").c_str());
    RemoveDirectoryW(root.c_str());
    // As the test programs do: end before the runtime's teardown.
    ExitProcess(failures == 0 ? 0 : 1);
}
