// The built DLL as a host process sees it: loaded with LoadLibrary, asked
// through its exports, unloaded again.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/windows/loaded_module_support.h"

namespace {

// Gives each fixture test its own load of the built DLL, made by the member initializer, checked
// in SetUp and released with a checked result in TearDown. The holder is written with its
// namespace because the fixture has the same name. The last test does without the fixture, since
// it has to see the module gone.
class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dll_.Loaded()) << "LoadLibrary failed: " << GetLastError();
        module_ = dll_.Handle();
    }
    void TearDown() override {
        if (dll_.Loaded()) {
            EXPECT_TRUE(dll_.Unload());
        }
    }
    template <typename F>
    F Export(const char* name) {
        return dll_.Export<F>(name);
    }
    module_test::LoadedModule dll_{L"" PELMO_DLL_PATH};
    HMODULE module_ = nullptr;
};

TEST_F(LoadedModule, CanUnloadRightAfterLoad) {
    auto canUnload = Export<HRESULT(WINAPI*)()>("DllCanUnloadNow");
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(LoadedModule, ExportsAreUndecorated) {
    EXPECT_EQ(GetProcAddress(module_, "_DllCanUnloadNow@0"), nullptr);
    EXPECT_NE(GetProcAddress(module_, "DllCanUnloadNow"), nullptr);
}

TEST_F(LoadedModule, CarriesItsMessageTableAndVersion) {
    HRSRC table = FindResourceW(module_, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(10));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(SizeofResource(module_, table), 11280u);  // resources/messages.tbl, byte for byte
    // FindResourceExW takes the type before the name, the reverse of FindResourceW, so both calls
    // ask for the same resource.
    EXPECT_NE(FindResourceExW(module_, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(101),
                              MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)),
              nullptr);
    wchar_t name[32] = {};
    // The returned length leaves out the terminator: PelmoHelper has 11 characters.
    EXPECT_EQ(LoadStringW(module_, 100, name, 32), 11);
    EXPECT_STREQ(name, L"PelmoHelper");
}

TEST(ModuleLoad, LoadUnloadTwiceLeavesNothing) {
    for (int i = 0; i < 2; ++i) {
        module_test::LoadedModule m(L"" PELMO_DLL_PATH);
        ASSERT_TRUE(m.Loaded());
        EXPECT_TRUE(m.Unload());
        // GetModuleHandleW adds no reference, so null means that the last one is gone.
        EXPECT_EQ(GetModuleHandleW(L"" PELMO_DLL_PATH), nullptr);
    }
}

// The C runtime's thread-local storage index comes back with every unload, so
// a host that loads and unloads the module again and again runs out of none.
TEST(ModuleLoad, ReloadGivesBackTheThreadLocalStorageIndex) {
    const DWORD before = module_test::LowestFreeTlsIndex();
    ASSERT_NE(before, TLS_OUT_OF_INDEXES);
    for (int load = 1; load <= 3; ++load) {
        module_test::LoadedModule m(L"" PELMO_DLL_PATH);
        ASSERT_TRUE(m.Loaded());
        EXPECT_NE(module_test::LowestFreeTlsIndex(), TLS_OUT_OF_INDEXES);
        EXPECT_TRUE(m.Unload());
        EXPECT_EQ(module_test::LowestFreeTlsIndex(), before) << "after unload " << load;
    }
}

}  // namespace
