// The order and failure rules of module registration, with test rows in the
// class table and the module state of a scratch copy of the built DLL.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "module/registration_system_win32.h"
#include "module/module_state.h"
#include "registrar/apply_module_script.h"
#include "tests/windows/installed_module_support.h"
#include "tests/windows/module_test_support.h"

namespace {

using namespace module_test;

// Replaces the module's class table with three recording functions and checks in which order
// registration calls them and where it stops. Each call appends its name with a plus or minus to
// g_calls, and g_secondResult decides whether the middle one fails. The fixture loads a scratch
// copy of the DLL and points the module state at it and at the test table. The later tests bypass
// the table and apply the registration script directly to a module handle.
std::vector<std::string> g_calls;
HRESULT g_secondResult = S_OK;

HRESULT FirstClass(ScriptMode mode, SharedClassKeys) {
    g_calls.push_back(mode == ScriptMode::Register ? "first+" : "first-");
    return S_OK;
}
HRESULT SecondClass(ScriptMode mode, SharedClassKeys) {
    g_calls.push_back(mode == ScriptMode::Register ? "second+" : "second-");
    return g_secondResult;
}
HRESULT ThirdClass(ScriptMode mode, SharedClassKeys) {
    g_calls.push_back(mode == ScriptMode::Register ? "third+" : "third-");
    return S_OK;
}

const CLSID kRowClsid = {0x22222222, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
// The table is handed over as a bare pointer, so the row of nulls marks its end. The rows can
// share one CLSID because the tests tell them apart by function.
ObjectMapEntry g_testTable[] = {
    {&kRowClsid, &FirstClass, nullptr, nullptr, nullptr},
    {&kRowClsid, &SecondClass, nullptr, nullptr, nullptr},
    {&kRowClsid, &ThirdClass, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

class ModuleRegistrationOrder : public InstalledModule {
protected:
    void SetUp() override {
        InstalledModule::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked
        // before dll_ is used.
        if (HasFatalFailure()) return;
        loaded_.emplace(dll_);
        ASSERT_TRUE(loaded_->Loaded());
        module_ = loaded_->Handle();
        InitModule(module_);  // this program's module state, naming the scratch DLL
        g_module.classTable = g_testTable;
        g_calls.clear();
        g_secondResult = S_OK;
    }
    // The module state is moved to this program's own handle before the DLL is unloaded, so it
    // does not keep naming a module that is gone. The unload comes before the base cleanup because
    // Windows does not delete the file of a loaded DLL.
    void TearDown() override {
        TermModule();
        InitModule(GetModuleHandleW(nullptr));
        TermModule();
        loaded_.reset();
        InstalledModule::TearDown();
    }
    // Optional because the path to load is known only after the base SetUp has run.
    std::optional<LoadedModule> loaded_;
    HMODULE module_ = nullptr;
};

const std::wstring kTypeLibVersionKey = std::wstring(L"TypeLib\\") + kLibid + L"\\1.0";

TEST_F(ModuleRegistrationOrder, EveryClassThenTheTypeLibrary) {
    EXPECT_EQ(RegisterModule(), S_OK);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first+", "second+", "third+"}));
    EXPECT_TRUE(KeyExists(kTypeLibVersionKey));

    g_calls.clear();
    g_secondResult = E_ACCESSDENIED;  // ignored at unregistration
    EXPECT_EQ(UnregisterModule(), S_OK);
    // Unregistration goes through the table in the same forward order, and continues past the
    // second row's error.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first-", "second-", "third-"}));
    EXPECT_FALSE(KeyExists(kTypeLibVersionKey));
}

TEST_F(ModuleRegistrationOrder, FirstClassFailureStopsEverythingAfterIt) {
    g_secondResult = E_ACCESSDENIED;
    EXPECT_EQ(RegisterModule(), E_ACCESSDENIED);
    // There is no "first-" either: a failed registration does not undo the classes before it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first+", "second+"}));
    EXPECT_FALSE(KeyExists(kTypeLibVersionKey));
}

TEST_F(ModuleRegistrationOrder, ScriptResourceTheModuleDoesNotHold) {
    EXPECT_EQ(ApplyModuleScript(module_, 202, ScriptMode::Register, nullptr), HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_FALSE(KeyExists(L"ToolBand.PelmoBtn"));
    EXPECT_FALSE(KeyExists(std::wstring(L"CLSID\\") + kClsid));
    // The module's own script, with extra pairs it does not use.
    const ReplacementPair extra[] = {{u"Unused", u"x"}, {u"", u""}};
    // The array goes in without a count; its empty pair closes it.
    EXPECT_EQ(ApplyModuleScript(module_, 201, ScriptMode::Register, extra), S_OK);
    DWORD type = 0;
    std::wstring server;
    EXPECT_TRUE(ReadValue(std::wstring(L"CLSID\\") + kClsid + L"\\InprocServer32", nullptr, type, server));
    // The script registers the copy's short path, not the long one it was loaded by.
    EXPECT_EQ(server, ShortPath(dll_));
    EXPECT_EQ(ApplyModuleScript(module_, 201, ScriptMode::Unregister, nullptr), S_OK);
    EXPECT_FALSE(KeyExists(std::wstring(L"CLSID\\") + kClsid));
}

TEST_F(ModuleRegistrationOrder, ModuleFileThatCannotBeMapped) {
    // An instance handle that names no module: no file name, so nothing to map.
    const HMODULE nowhere = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x10));
    const HRESULT result = ApplyModuleScript(nowhere, 201, ScriptMode::Register, nullptr);
    EXPECT_TRUE(FAILED(result));
    // A wrapped Win32 error such as 0x80070005 carries this facility; a general E_FAIL,
    // 0x80004005, would not pass.
    EXPECT_EQ(HRESULT_FACILITY(result), FACILITY_WIN32);
    // The mapping failed, not the resource lookup in some other file.
    EXPECT_NE(result, HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_NE(result, HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_FALSE(KeyExists(std::wstring(L"CLSID\\") + kClsid));
}

}  // namespace
