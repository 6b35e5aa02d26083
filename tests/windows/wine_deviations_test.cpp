// The one place that lists where wine behaves unlike Windows in ways the tests
// can see. The other tests keep the Windows expectation; each deviation here is
// probed, and the test fails when wine stops deviating (so the entry can go) or
// when one appears on Windows.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/windows/module_test_support.h"
#include "tests/windows/registry_scratch.h"
#include "tests/windows/wine_deviations.h"

namespace {

using WineDeviations = registry_scratch::RegistryScratchTest;

HKEY OpenScratch(REGSAM access) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, registry_scratch::kScratch, 0, access, &key),
              ERROR_SUCCESS);
    return key;
}

// Windows lists subkeys in ordinal upper-case order ("A" before "_"); wine in
// lower-case order ("_" before "a"). Only the order of a subtree's deletion
// shows it.
bool EnumeratesInLowerCaseOrder() {
    HKEY scratch = OpenScratch(KEY_ALL_ACCESS);
    for (const wchar_t* name : {L"A", L"_"}) {
        HKEY key = nullptr;
        RegCreateKeyExW(scratch, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegCloseKey(key);
    }
    wchar_t first[8];
    DWORD length = 8;
    RegEnumKeyExW(scratch, 0, first, &length, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(scratch);
    return std::wstring(first) == L"_";
}

// Windows refuses to create a subkey through a handle without
// KEY_CREATE_SUB_KEY (ERROR_ACCESS_DENIED); wine creates it.
bool CreatesThroughAReadOnlyHandle() {
    HKEY scratch = OpenScratch(KEY_READ);
    HKEY key = nullptr;
    LONG error = RegCreateKeyExW(scratch, L"ViaReadOnly", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr);
    if (error == ERROR_SUCCESS) RegCloseKey(key);
    RegCloseKey(scratch);
    return error == ERROR_SUCCESS;
}

// Windows documents 255 units as the longest key name; wine takes 256 (and
// refuses 257 with ERROR_INVALID_PARAMETER, as the in-memory registry does).
bool Accepts256UnitNames() {
    HKEY scratch = OpenScratch(KEY_ALL_ACCESS);
    HKEY key = nullptr;
    LONG error = RegCreateKeyExW(scratch, std::wstring(256, L'n').c_str(), 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (error == ERROR_SUCCESS) RegCloseKey(key);
    RegCloseKey(scratch);
    return error == ERROR_SUCCESS;
}

// The language detection's reads: a REG_SZ stored without its terminator, and
// a file region locked through another handle.
bool AppendsRegistryTerminators() { return wine_deviations::RegistryAppendsTerminators(); }

bool ReadsThroughByteRangeLocks() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) return false;
    return wine_deviations::ReadsIgnoreByteRangeLocks(std::wstring(folder) + L"pelmo-lock-probe.bin");
}

// Windows merges HKEY_CURRENT_USER\Software\Classes into HKEY_CLASSES_ROOT
// for COM; wine's COM reads the machine's classes only, so a per-user
// registration (DllInstall with "user") is written but not found.
bool IgnoresPerUserClasses() {
    const wchar_t progId[] = L"PelmoWineProbe.PerUser";
    const std::wstring key = std::wstring(L"Software\\Classes\\") + progId;
    HKEY clsidKey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (key + L"\\CLSID").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &clsidKey, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const wchar_t clsid[] = L"{0D3C5F7A-2B91-4E68-A4C0-5E17B9F3D822}";
    RegSetValueExW(clsidKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid), sizeof(clsid));
    RegCloseKey(clsidKey);
    CLSID found{};
    const HRESULT result = CLSIDFromProgID(progId, &found);
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    return result != S_OK;
}

// Windows' HKEY_CLASSES_ROOT is the merged view of the user's classes over
// the machine's ("Merged View of HKEY_CLASSES_ROOT"): a key only the user's
// classes hold opens through it. Wine's is the machine's classes alone (the
// registry model's wine rules, platform/registry_model.h, follow it).
bool ClassesRootIsNotMerged() {
    const wchar_t key[] = L"Software\\Classes\\PelmoWineProbe.Merged";
    HKEY created = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(created);
    HKEY opened = nullptr;
    const bool merged = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"PelmoWineProbe.Merged", 0, KEY_READ, &opened) == ERROR_SUCCESS;
    if (opened != nullptr) RegCloseKey(opened);
    RegDeleteKeyW(HKEY_CURRENT_USER, key);
    return !merged;
}

// Windows' RegisterTypeLibForUser writes under HKEY_CURRENT_USER\Software\Classes;
// wine's registers for the machine. DllInstall "user" therefore points
// HKEY_CLASSES_ROOT at the user's classes meanwhile, which catches all but
// the 64-bit view's Interface keys of a 32-bit module (the package test allows
// exactly those).
bool RegistersTypeLibForUserOnTheMachine() {
    using Routine = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
    const HMODULE automation = GetModuleHandleW(L"oleaut32.dll");
    auto forUser = automation != nullptr ? reinterpret_cast<Routine>(reinterpret_cast<void*>(
                                               GetProcAddress(automation, "RegisterTypeLibForUser")))
                                         : nullptr;
    std::wstring path = module_test::ProgramFolder() + L"PelmoHelper.dll";
    ITypeLib* library = nullptr;
    if (forUser == nullptr || FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library))) return false;
    std::wstring folder = module_test::ProgramFolder();
    const bool registered = SUCCEEDED(forUser(library, &path[0], &folder[0]));
    library->Release();
    const std::wstring typeLibKey = std::wstring(L"Software\\Classes\\TypeLib\\") + module_test::kLibid;
    HKEY key = nullptr;
    const bool onMachine =
        registered && RegOpenKeyExW(HKEY_LOCAL_MACHINE, typeLibKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key != nullptr) RegCloseKey(key);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RegDeleteTreeW(root, typeLibKey.c_str());
        RegDeleteTreeW(root, (std::wstring(L"Software\\Classes\\Interface\\") + module_test::kIid).c_str());
    }
    return onMachine;
}

// Windows' msiexec answers a repair (/fa) of a product it does not know with
// ERROR_UNKNOWN_PRODUCT (1605); wine's answers 1 and repairs no product at all,
// so the package test repairs through REINSTALL=ALL REINSTALLMODE=amus.
bool MsiexecRepairsNothing() {
    const int code = module_test::RunProcess(L"msiexec.exe /fa {6A1D0C2E-93B4-4F57-8E20-D41C7B6F95A3} /qn", 60000);
    return code != -1 && code != ERROR_UNKNOWN_PRODUCT;
}

// Whether this process sees two registry views (a 64-bit process, or a
// 32-bit one under WoW64).
bool HasTwoRegistryViews() {
#ifdef _WIN64
    return true;
#else
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

#ifdef _WIN64
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
#else
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
#endif

// Windows keeps CLSID (and Interface) of HKEY_CURRENT_USER\Software\Classes
// per view, as it does the machine's; wine keeps one set for both, so a
// per-user registration of one bitness is the other's too. (The module's
// removal therefore asks whether the other view names another file.)
bool UserClassesHaveOneView() {
    const wchar_t key[] = L"Software\\Classes\\CLSID\\{6C1E0B52-47A9-4D3E-9F08-2B5D7A91C4E6}";
    HKEY created = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &created,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(created);
    HKEY opened = nullptr;
    const bool shared = RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ | KEY_WOW64_64KEY, &opened) == ERROR_SUCCESS;
    if (opened != nullptr) RegCloseKey(opened);
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY clsid = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID", 0, KEY_ALL_ACCESS | view, &clsid) ==
            ERROR_SUCCESS) {
            RegDeleteKeyW(clsid, L"{6C1E0B52-47A9-4D3E-9F08-2B5D7A91C4E6}");
            RegCloseKey(clsid);
        }
    }
    return shared;
}

// With HKEY_CLASSES_ROOT pointed at another key (RegOverridePredefKey), Windows
// opens a path below it in the other view below that key; wine opens it in
// the machine's classes. (So the platform's per-user type library calls reach
// the machine's interface keys, and the module puts them back.)
bool OverriddenClassesRootViewReachesTheMachine() {
    HKEY scratch = OpenScratch(KEY_ALL_ACCESS);
    if (scratch == nullptr || RegOverridePredefKey(HKEY_CLASSES_ROOT, scratch) != ERROR_SUCCESS) {
        if (scratch != nullptr) RegCloseKey(scratch);
        return false;
    }
    const wchar_t probe[] = L"PelmoWineProbe.OverriddenView";
    HKEY created = nullptr;
    const LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, probe, 0, nullptr, 0, KEY_ALL_ACCESS | kOtherView, nullptr,
                                       &created, nullptr);
    if (error == ERROR_SUCCESS) RegCloseKey(created);
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegCloseKey(scratch);
    bool onMachine = false;
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY classes = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_ALL_ACCESS | view, &classes) !=
            ERROR_SUCCESS) {
            continue;
        }
        onMachine = RegDeleteKeyW(classes, probe) == ERROR_SUCCESS || onMachine;
        RegCloseKey(classes);
    }
    return onMachine;
}

// Windows' msiexec refuses a package whose launch condition fails with
// ERROR_INSTALL_FAILURE (1603) and writes the condition's message to its log,
// with /qn too; wine's exits otherwise and logs no message. So the package
// test reads a refusal's message from the package's LaunchCondition table.
bool MsiexecLogsNoLaunchConditionMessage() {
    const std::wstring folder = module_test::ProgramFolder();
    const std::wstring log = folder + L"launch_condition_probe.log";
    DeleteFileW(log.c_str());
    const std::wstring command = L"msiexec.exe /i \"" + folder + L"launch_condition_probe.msi\" /qn /l*v \"" + log + L"\"";
    const int code = module_test::RunProcess(command, 60000);
    if (code == -1) return false;
    // The log in whichever encoding: look for the message's ASCII bytes, or
    // for them as UTF-16LE.
    std::string bytes;
    HANDLE file = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
        CloseHandle(file);
    }
    DeleteFileW(log.c_str());
    const std::string message = "The launch condition probe never installs.";
    std::string wide;
    for (char c : message) wide += std::string(1, c) + '\0';
    const bool logged = bytes.find(message) != std::string::npos || bytes.find(wide) != std::string::npos;
    return code != ERROR_INSTALL_FAILURE || !logged;
}

// Windows Installer 5.0 installs a dual-purpose package (ALLUSERS=2) for the
// current user when MSIINSTALLPERUSER=1 is given ("MSIINSTALLPERUSER
// Property"), and maintains an installed product in the context it was
// installed in ("ALLUSERS Property"). Wine's msiexec installs it per machine,
// and removes a per-user product (ALLUSERS="") per machine unless
// ALLUSERS="" is given again: its HKMU rows stay in HKCU. The package test
// therefore installs and removes per user with ALLUSERS="".
struct PerUserProbe {
    bool installsPerMachine = false;
    bool removesPerMachine = false;
};
// The probe's row in either registry view (its component is a 32-bit one).
bool ProbeRowIn(HKEY root) {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, L"Software\\Classes\\PelmoWineProbe.PerUserPackage", 0, KEY_READ | view, &key) ==
            ERROR_SUCCESS) {
            RegCloseKey(key);
            return true;
        }
    }
    return false;
}
// A row wine's removal leaves behind goes by hand, before and after.
void DeleteProbeRows() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            RegDeleteKeyExW(root, L"Software\\Classes\\PelmoWineProbe.PerUserPackage", view, 0);
        }
    }
}
const PerUserProbe& ProbePerUserContext() {
    static const PerUserProbe probe = [] {
        PerUserProbe result;
        DeleteProbeRows();
        const std::wstring package = L"\"" + module_test::ProgramFolder() + L"per_user_probe.msi\"";
        const auto msiexec = [&](const wchar_t* action, const wchar_t* properties) {
            return module_test::RunProcess(std::wstring(L"msiexec.exe ") + action + L" " + package + L" " + properties +
                                               L" /qn",
                                           60000);
        };
        if (msiexec(L"/i", L"MSIINSTALLPERUSER=1 ALLUSERS=2") == 0) {
            result.installsPerMachine = ProbeRowIn(HKEY_LOCAL_MACHINE) && !ProbeRowIn(HKEY_CURRENT_USER);
            msiexec(L"/x", L"MSIINSTALLPERUSER=1 ALLUSERS=2");
        }
        if (msiexec(L"/i", L"ALLUSERS=\"\"") == 0 && ProbeRowIn(HKEY_CURRENT_USER)) {
            msiexec(L"/x", L"");
            result.removesPerMachine = ProbeRowIn(HKEY_CURRENT_USER);
            msiexec(L"/x", L"ALLUSERS=\"\"");
        }
        DeleteProbeRows();
        return result;
    }();
    return probe;
}
bool MsiexecIgnoresInstallPerUser() { return ProbePerUserContext().installsPerMachine; }
bool MsiexecRemovesPerUserProductsPerMachine() { return ProbePerUserContext().removesPerMachine; }

struct Deviation {
    const char* what;
    bool (*present)();
    bool (*applies)() = nullptr;  // null: everywhere
};

const Deviation kWineDeviations[] = {
    {"subkeys are enumerated in lower-case order", EnumeratesInLowerCaseOrder},
    {"subkeys can be created through a KEY_READ handle", CreatesThroughAReadOnlyHandle},
    {"key names of 256 units are accepted", Accepts256UnitNames},
    {"a REG_SZ stored without a terminator gets one", AppendsRegistryTerminators},
    {"reads ignore byte-range locks held through another handle", ReadsThroughByteRangeLocks},
    {"RegisterTypeLibForUser registers for the machine", RegistersTypeLibForUserOnTheMachine},
    {"COM does not read the classes of HKEY_CURRENT_USER\\Software\\Classes", IgnoresPerUserClasses},
    {"HKEY_CLASSES_ROOT is the machine's classes, not merged with the user's", ClassesRootIsNotMerged},
    {"msiexec /f repairs no product (exit 1, not ERROR_UNKNOWN_PRODUCT)", MsiexecRepairsNothing},
    {"HKEY_CURRENT_USER\\Software\\Classes\\CLSID is one key for both registry views", UserClassesHaveOneView,
     HasTwoRegistryViews},
    {"a view flag below an overridden HKEY_CLASSES_ROOT opens the machine's classes",
     OverriddenClassesRootViewReachesTheMachine, HasTwoRegistryViews},
    {"msiexec logs no failed launch condition's message (and exits 67, not 1603)", MsiexecLogsNoLaunchConditionMessage},
    {"MessageBoxW ignores MB_RTLREADING and MB_RIGHT", wine_deviations::MessageBoxIgnoresReadingOrder},
    {"msiexec installs a dual-purpose package per machine despite MSIINSTALLPERUSER=1", MsiexecIgnoresInstallPerUser},
    {"msiexec /x of a per-user product runs per machine (its HKMU rows stay) without ALLUSERS=\"\"",
     MsiexecRemovesPerUserProductsPerMachine},
};

TEST_F(WineDeviations, AreExactlyTheListedOnes) {
    const bool wine = wine_deviations::RunningOnWine();
    for (const Deviation& deviation : kWineDeviations) {
        if (deviation.applies != nullptr && !deviation.applies()) continue;
        SetUp();  // each probe in a fresh scratch key
        EXPECT_EQ(deviation.present(), wine) << deviation.what;
    }
}

TEST(SystemRegistry, RefusesToDeleteValuesThroughAReadOnlyHandle) {
    // Why removal opens keys with KEY_SET_VALUE besides KEY_READ: without it
    // the listed values could not be deleted.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, registry_scratch::kScratch, 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, registry_scratch::kScratch, 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, L"V"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, registry_scratch::kScratch), ERROR_SUCCESS);
}

}  // namespace
