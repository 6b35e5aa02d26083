// DllInstall: with "user" the module registers for the current user only,
// writing under HKEY_CURRENT_USER\Software\Classes exactly what self-
// registration writes under the machine's classes, and removes exactly that;
// any other command line is the machine registration. (Wine's COM does not
// read per-user classes, a listed deviation, so only the keys are checked.)
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/windows/import_patch.h"
#include "tests/windows/installed_module_support.h"
#include "tests/windows/module_test_support.h"

namespace {

using namespace module_test;

const std::wstring kKeys[] = {
    L"ToolBand.PelmoBtn.1", L"ToolBand.PelmoBtn", std::wstring(L"CLSID\\") + kClsid,
    std::wstring(L"TypeLib\\") + kLibid, std::wstring(L"Interface\\") + kIid,
};

HKEY OpenClasses(HKEY root, REGSAM view = 0) {
    HKEY key = nullptr;
    RegOpenKeyExW(root, L"Software\\Classes", 0, KEY_ALL_ACCESS | view, &key);
    return key;
}

// The module's keys under `root`\Software\Classes (in the registry view
// `view`), as text.
std::wstring DumpModuleKeys(HKEY root, REGSAM view = 0) {
    HKEY classes = OpenClasses(root, view);
    std::wstring text;
    for (const std::wstring& key : kKeys) text += DumpKey(key, classes);
    RegCloseKey(classes);
    return text;
}

// The machine's keys of the module in both registry views.
std::wstring DumpMachineKeys() {
    return DumpModuleKeys(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY) + DumpModuleKeys(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
}

// The current user's classes, whole; empty when there are none (Windows always
// has the key, a new wine prefix has not).
std::wstring DumpUserClasses() {
    const std::wstring text = DumpKey(L"Software\\Classes", HKEY_CURRENT_USER);
    return text == L"Software\\Classes\n" ? L"" : text;
}

void RemoveUserKeys() {
    HKEY classes = OpenClasses(HKEY_CURRENT_USER);
    for (const std::wstring& key : kKeys) RegDeleteTreeW(classes, key.c_str());
    RegCloseKey(classes);
}

class PerUserRegistration : public InstalledModule {
protected:
    void SetUp() override {
        InstalledModule::SetUp();
        if (HasFatalFailure()) return;
        RemoveUserKeys();
        module_.emplace(dll_);
        ASSERT_TRUE(module_->Loaded());
    }
    void TearDown() override {
        module_.reset();
        RemoveUserKeys();
        InstalledModule::TearDown();
    }
    HRESULT Call(const char* name) const { return module_->Call(name); }
    HRESULT Install(bool install, const wchar_t* commandLine) const {
        auto routine = module_->Export<HRESULT(WINAPI*)(BOOL, LPCWSTR)>("DllInstall");
        return routine != nullptr ? routine(install ? TRUE : FALSE, commandLine) : E_NOTIMPL;
    }

    std::optional<LoadedModule> module_;
};

TEST_F(PerUserRegistration, WritesWhatSelfRegistrationWritesUnderTheUsersClassesOnly) {
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    const std::wstring machine = DumpModuleKeys(HKEY_LOCAL_MACHINE);
    EXPECT_NE(machine.find(L"InprocServer32"), std::wstring::npos);
    EXPECT_NE(machine.find(L"TypeLib\\" + std::wstring(kLibid) + L"\\1.0\\0\\" + kTypeLibPlatform),
              std::wstring::npos);
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
    ASSERT_TRUE(RemoveModuleKeys());

    for (const wchar_t* user : {L"user", L"USER"}) {
        ASSERT_EQ(Install(true, user), S_OK) << user;
        EXPECT_EQ(DumpModuleKeys(HKEY_CURRENT_USER), machine) << user;
        EXPECT_EQ(DumpModuleKeys(HKEY_LOCAL_MACHINE), L"") << user;
        EXPECT_EQ(Install(false, user), S_OK) << user;
        EXPECT_EQ(DumpModuleKeys(HKEY_CURRENT_USER), L"") << user;
    }
}

TEST_F(PerUserRegistration, OtherCommandLinesAreTheMachineRegistration) {
    for (const wchar_t* commandLine : {static_cast<const wchar_t*>(nullptr), L"", L"machine", L"users"}) {
        const std::wstring shown = commandLine != nullptr ? commandLine : L"(null)";
        ASSERT_EQ(Install(true, commandLine), S_OK) << shown;
        EXPECT_NE(DumpModuleKeys(HKEY_LOCAL_MACHINE), L"") << shown;
        EXPECT_EQ(DumpModuleKeys(HKEY_CURRENT_USER), L"") << shown;
        EXPECT_EQ(Install(false, commandLine), S_OK) << shown;
        EXPECT_EQ(DumpModuleKeys(HKEY_LOCAL_MACHINE), L"") << shown;
    }
}

// Beside the machine's registration: the per-user one neither changes the
// machine's keys (in either view: the platform's type library calls reach
// them) nor leaves anything in the user's classes once removed.
TEST_F(PerUserRegistration, LeavesTheMachinesRegistrationAndTheUsersClassesAsTheyWere) {
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    const std::wstring machine = DumpMachineKeys();
    const std::wstring user = DumpUserClasses();
    ASSERT_EQ(Install(true, L"user"), S_OK);
    EXPECT_NE(DumpUserClasses(), user);
    EXPECT_EQ(DumpMachineKeys(), machine);
    EXPECT_EQ(Install(false, L"user"), S_OK);
    EXPECT_EQ(DumpUserClasses(), user);
    EXPECT_EQ(DumpMachineKeys(), machine);
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);

    // Alone, too: the machine's classes gain nothing.
    ASSERT_EQ(DumpMachineKeys(), L"");
    ASSERT_EQ(Install(true, L"user"), S_OK);
    EXPECT_EQ(DumpMachineKeys(), L"");
    EXPECT_EQ(Install(false, L"user"), S_OK);
    EXPECT_EQ(DumpMachineKeys(), L"");
    EXPECT_EQ(DumpUserClasses(), user);
}

// Until the module next loads a library (the automation library, right after
// it saved the machine's keys), every value it reads is refused.
decltype(&RegEnumValueW) g_realEnumValue = nullptr;
decltype(&LoadLibraryW) g_realLoadLibrary = nullptr;
bool g_denyValueReads = false;
bool g_valueReadDenied = false;
LONG WINAPI DenyingValueRead(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD size) {
    if (g_denyValueReads) {
        g_valueReadDenied = true;
        return ERROR_ACCESS_DENIED;
    }
    return g_realEnumValue(key, index, name, nameLength, reserved, type, data, size);
}
HMODULE WINAPI LoadLibraryEndingDenial(LPCWSTR file) {
    g_denyValueReads = false;
    return g_realLoadLibrary(file);
}

// Regression: a value of the machine's type-library keys that could not be
// read stopped the save, and the write-back then replaced the whole key by the
// part that had been read, values lost. Now the registration fails with the
// read's error before the platform is asked, the removal leaves the library to
// the user, and the machine's keys stay whole either way.
TEST_F(PerUserRegistration, AMachineValueThatCannotBeReadLeavesTheMachinesKeysWhole) {
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    const std::wstring machine = DumpMachineKeys();
    ASSERT_NE(machine.find(L"TypeLib\\" + std::wstring(kLibid) + L"\\1.0 [] type 1 ="), std::wstring::npos);
    ASSERT_EQ(Install(true, L"user"), S_OK);
    const std::wstring user = DumpModuleKeys(HKEY_CURRENT_USER);
    {
        PatchedImport<decltype(&RegEnumValueW)> denying(module_->Handle(), "advapi32.dll", "RegEnumValueW",
                                                         DenyingValueRead);
        PatchedImport<decltype(&LoadLibraryW)> ending(module_->Handle(), "kernel32.dll", "LoadLibraryW",
                                                      LoadLibraryEndingDenial);
        g_realEnumValue = denying.Real();
        g_realLoadLibrary = ending.Real();
        ASSERT_NE(g_realEnumValue, nullptr);
        ASSERT_NE(g_realLoadLibrary, nullptr);
        for (bool install : {false, true}) {
            g_denyValueReads = true;
            g_valueReadDenied = false;
            EXPECT_EQ(Install(install, L"user"), install ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : S_OK);
            g_denyValueReads = false;
            EXPECT_TRUE(g_valueReadDenied) << install;
            EXPECT_EQ(DumpMachineKeys(), machine) << install;
            // The removal left the user's library, which it could not take away safely.
            EXPECT_NE(DumpModuleKeys(HKEY_CURRENT_USER).find(L"TypeLib\\" + std::wstring(kLibid)), std::wstring::npos)
                << install;
        }
    }
    ASSERT_EQ(Install(true, L"user"), S_OK);
    EXPECT_EQ(DumpModuleKeys(HKEY_CURRENT_USER), user);
    EXPECT_EQ(Install(false, L"user"), S_OK);
    EXPECT_EQ(DumpMachineKeys(), machine);
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
}

TEST_F(PerUserRegistration, RemovingWhatIsNotThereSucceeds) {
    EXPECT_EQ(Install(false, L"user"), S_OK);
    EXPECT_EQ(DumpModuleKeys(HKEY_CURRENT_USER), L"");
}

}  // namespace
