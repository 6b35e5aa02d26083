// A test build of the module without its REGISTRY resource: registration fails
// with the resource loader's error and writes nothing, removal still succeeds,
// and the button works as ever. (The build without TYPELIB is covered with the
// module's registration tests.)
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "tests/windows/module_test_support.h"

namespace {

using namespace module_test;

// The test build of the module without its registry script.
class ModuleWithoutScript : public LoadedModule {
public:
    ModuleWithoutScript() : LoadedModule(L"PelmoHelperNoScript.dll") {}
};

TEST(HostileModule, MissingRegistryScriptFailsRegistrationAndWritesNothing) {
    ASSERT_TRUE(RemoveModuleKeys());
    ModuleWithoutScript module;
    ASSERT_TRUE(module.Loaded());
    ASSERT_EQ(FindResourceW(module.Handle(), MAKEINTRESOURCEW(201), L"REGISTRY"), nullptr);
    ASSERT_NE(FindResourceW(module.Handle(), MAKEINTRESOURCEW(1), L"TYPELIB"), nullptr);

    EXPECT_EQ(module.Call("DllRegisterServer"), HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_FALSE(KeyExists(std::wstring(L"CLSID\\") + kClsid));
    EXPECT_FALSE(KeyExists(L"ToolBand.PelmoBtn"));
    EXPECT_FALSE(KeyExists(L"ToolBand.PelmoBtn.1"));
    EXPECT_FALSE(KeyExists(std::wstring(L"TypeLib\\") + kLibid)) << "the type library comes after the script";
    EXPECT_EQ(module.Call("DllUnregisterServer"), S_OK);
    EXPECT_EQ(module.Call("DllCanUnloadNow"), S_OK);

    // The button does not need the script.
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto get = module.Export<GetClassObject>("DllGetClassObject");
    ASSERT_NE(get, nullptr);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(kPelmoBtnClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IUnknown* button = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&button)), S_OK);
    if (button != nullptr) button->Release();
    factory->Release();
    EXPECT_EQ(module.Call("DllCanUnloadNow"), S_OK);
    EXPECT_TRUE(RemoveModuleKeys());
}

}  // namespace
