// Under wine (or Windows): what the shipped DLL's language detection costs
// against the floor of reading the same file, in one process. For each file
// size and shape, one cell:
//   detection = SetSite with the settings file in the profile
//             - SetSite with no settings file there;
//   floor     = the file read whole and widened (CreateFileW + GetFileType +
//               GetFileSizeEx + ReadFile into a zero-filled buffer +
//               CloseHandle + MultiByteToWideChar (CP_ACP) into a fresh one,
//               both freed again)
//             - the missing file's failed CreateFileW
//             - the registry read (RegOpenKeyExW + RegQueryValueExW +
//               RegCloseKey) where the file names the language.
// SetSite without a file looks for it and then reads the registry value;
// SetSite with the file reads that value only when the file names no
// language. The floor subtracts the same work, so both sides of the ratio do
// the same work apart from the search. The five are timed in turn, call by
// call; a round takes the median of each over a few calls in every cell, the
// rounds go through the cells in turn, and the ratio is formed per round. The
// registry names the file's language too, so both SetSite calls end with the
// same catalogue and no load of another language is timed.
#include <windows.h>
#include <ocidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/settings_file.h"
#include "bench/windows/performance_clock.h"
#include "pelmo_identity.h"
#include "tests/windows/loaded_module_support.h"
#include "tools/demo/browser_site.h"

namespace {

constexpr CLSID kPelmoBtnClsid = PELMO_CLSID_PELMOBTN;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Shape {
    SettingsCase settingsCase;
    const char* name;
};
const Shape kShapes[] = {{SettingsCase::NearStart, "tag at the start"},
                         {SettingsCase::NearEnd, "tag at the end"},
                         {SettingsCase::Absent, "tag absent"},
                         {SettingsCase::EveryUnclosed, "many opening tags, no closing one"}};
const size_t kSizes[] = {4u << 10, 64u << 10, 1u << 20};

struct Cell {
    size_t size;
    const Shape* shape;
    std::wstring homePath;  // HOMEPATH of the profile that holds this cell's file
    std::wstring file;
    int calls;              // calls of each kind per round
    std::vector<double> ratios, detections, floors;
};

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// The floor's reading: the file opened as the module opens it, read whole and
// widened into buffers of its own, the clock stopped after both are freed.
// The bytes' buffer is zero-filled before the read, as the module's is: under
// wine a read into untouched pages took longer than filling them first (at
// 1 MiB about 3.0 ms against 2.5).
double TimeReading(const std::wstring& path) {
    const double begin = PerformanceClockSeconds();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    GetFileType(file);
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    const DWORD bytes = static_cast<DWORD>(size.QuadPart);
    char* text = static_cast<char*>(std::malloc(bytes + 1));
    std::memset(text, 0, bytes);
    DWORD got = 0;
    ReadFile(file, text, bytes, &got, nullptr);
    CloseHandle(file);
    wchar_t* wide = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(got) + 1) * sizeof(wchar_t)));
    const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(got), wide, static_cast<int>(got));
    wide[units > 0 ? units : 0] = 0;
    std::free(wide);
    std::free(text);
    return PerformanceClockSeconds() - begin;
}

const wchar_t kLanguageKey[] = L"Software\\Zolva\\Phone\\UI\\General";

// SetSite without a file: the missing file's failed open ...
double TimeMissingFile(const std::wstring& missingPath) {
    const double begin = PerformanceClockSeconds();
    HANDLE file = CreateFileW(missingPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return PerformanceClockSeconds() - begin;
}

// ... and then the registry value, read as the module reads it (SetSite with
// a file reads it too when the file names no language).
double TimeRegistryRead() {
    const double begin = PerformanceClockSeconds();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        BYTE value[6] = {};
        DWORD type = 0;
        DWORD size = sizeof(value);
        RegQueryValueExW(key, L"LastLanguage", nullptr, &type, value, &size);
        RegCloseKey(key);
    }
    return PerformanceClockSeconds() - begin;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 || _wtoi(argv[2]) < 1) {
        std::fputs("usage: detection_floor.exe PATH\\TO\\PelmoHelper.dll ROUNDS BOUND\n", stderr);
        return 2;
    }
    const int rounds = _wtoi(argv[2]);
    const double bound = _wtof(argv[3]);

    // A scratch profile per cell, and one without a settings file.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"pelmo-floor-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(root.c_str(), nullptr);
    std::vector<std::wstring> made;  // directories to remove, deepest last
    const auto makeProfile = [&](const std::wstring& name) {
        const std::wstring home = root + L"\\" + name;
        for (const std::wstring& d : {home, home + L"\\Application Data", home + L"\\Application Data\\Zolva"}) {
            CreateDirectoryW(d.c_str(), nullptr);
            made.push_back(d);
        }
        return home;
    };
    const std::wstring noFileHome = makeProfile(L"none");
    const std::wstring noFile = noFileHome + L"\\Application Data\\Zolva\\shared.xml";
    std::vector<Cell> cells;
    for (size_t size : kSizes) {
        for (const Shape& shape : kShapes) {
            Cell cell;
            cell.size = size;
            cell.shape = &shape;
            cell.homePath = makeProfile(std::to_wstring(cells.size()));
            cell.file = cell.homePath + L"\\Application Data\\Zolva\\shared.xml";
            cell.calls = size >= (1u << 20) ? 5 : size >= (64u << 10) ? 9 : 25;
            if (!WriteWholeFile(cell.file, GenerateSettingsFile(shape.settingsCase, size))) {
                std::fputs("cannot write the settings files\n", stderr);
                return 1;
            }
            cells.push_back(cell);
        }
    }
    SetEnvironmentVariableW(L"HOMEDRIVE", root.substr(0, 2).c_str());

    // The registry gives the files' language, so every SetSite ends with it.
    const std::string language = ExpectedLanguage(SettingsCase::NearStart);
    const std::wstring wideLanguage(language.begin(), language.end());
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS ||
        RegSetValueExW(key, L"LastLanguage", 0, REG_SZ, reinterpret_cast<const BYTE*>(wideLanguage.c_str()),
                       static_cast<DWORD>((wideLanguage.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS) {
        std::fputs("cannot write the registry value\n", stderr);
        return 1;
    }
    RegCloseKey(key);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const module_test::LoadedModule module(argv[1]);
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    const auto get = module.Export<GetClassObject>("DllGetClassObject");
    IClassFactory* factory = nullptr;
    IObjectWithSite* button = nullptr;
    if (get == nullptr || FAILED(get(kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
        FAILED(factory->CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&button)))) {
        std::fputs("cannot load the module or create the button\n", stderr);
        return 1;
    }
    StandInBrowser browser(nullptr);
    StandInSite site(&browser);
    int failures = 0;
    int missed = 0;
    const auto timeSetSite = [&](const std::wstring& homePath) {
        SetEnvironmentVariableW(L"HOMEPATH", homePath.substr(2).c_str());
        const double begin = PerformanceClockSeconds();
        const HRESULT result = button->SetSite(&site);
        const double end = PerformanceClockSeconds();
        if (FAILED(result)) ++failures;
        button->SetSite(nullptr);
        return end - begin;
    };

    // Round 0 warms the caches and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        for (Cell& cell : cells) {
            std::vector<double> with, without, reading, missing, registry;
            for (int call = 0; call < cell.calls; ++call) {
                with.push_back(timeSetSite(cell.homePath));
                without.push_back(timeSetSite(noFileHome));
                reading.push_back(TimeReading(cell.file));
                missing.push_back(TimeMissingFile(noFile));
                registry.push_back(TimeRegistryRead());
            }
            if (round == 0) continue;
            const double detection = Median(with) - Median(without);
            const bool fileNamesLanguage = !ExpectedLanguage(cell.shape->settingsCase).empty();
            const double floor = Median(reading) - Median(missing) - (fileNamesLanguage ? Median(registry) : 0);
            cell.ratios.push_back(detection / floor);
            cell.detections.push_back(detection * 1e3);
            cell.floors.push_back(floor * 1e3);
        }
    }

    std::printf(
        "%d rounds, medians; detection = SetSite with the file - SetSite without one; floor = reading and "
        "widening the file - the missing file's open - the registry read where the file names the language "
        "(SetSite without a file reads it, with one only when the file names none).\n\n",
        rounds);
    std::printf("| file | shape | detection / floor | detection (ms) | floor (ms) |\n|---|---|---:|---:|---:|\n");
    for (const Cell& cell : cells) {
        const double ratio = Median(cell.ratios);
        if (!(ratio <= bound)) ++missed;
        std::printf("| %zu KiB | %s | %.2f | %.3f | %.3f |\n", cell.size >> 10, cell.shape->name, ratio,
                    Median(cell.detections), Median(cell.floors));
    }
    if (missed == 0) {
        std::printf("\nTarget detection / floor <= %.2f: held in every cell.\n", bound);
    } else {
        std::printf("\nTarget detection / floor <= %.2f: missed in %d cells.\n", bound, missed);
    }
    std::fflush(stdout);

    button->Release();
    factory->Release();
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
        RegDeleteValueW(key, L"LastLanguage");
        RegCloseKey(key);
    }
    for (const Cell& cell : cells) DeleteFileW(cell.file.c_str());
    for (auto d = made.rbegin(); d != made.rend(); ++d) RemoveDirectoryW(d->c_str());
    RemoveDirectoryW(root.c_str());
    // As the test programs do: end before the runtime's teardown.
    ExitProcess(failures != 0 ? 1 : missed != 0 ? 3 : 0);
}
