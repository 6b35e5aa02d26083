// Self-registration of the built DLL in the wine prefix's registry: the class
// keys its registry script writes, the type library, regsvr32, activation
// through the COM runtime and unloading by it. Every test starts and ends with
// none of the module's keys present.
#include <windows.h>
#include <docobj.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/installed_module_support.h"
#include "tests/windows/module_test_support.h"

namespace {

using namespace module_test;

// Both paths are relative to HKEY_CLASSES_ROOT, the root that ReadValue, KeyExists and, by
// default, DumpKey open.
const std::wstring kClassKey = std::wstring(L"CLSID\\") + kClsid;
const std::wstring kTypeLibKey = std::wstring(L"TypeLib\\") + kLibid;

// The module loaded from a file, with its registration exports.
class LoadedDll : public LoadedModule {
public:
    using LoadedModule::LoadedModule;
    HRESULT Register() const { return Call("DllRegisterServer"); }
    HRESULT Unregister() const { return Call("DllUnregisterServer"); }
};

// Checks one value of an HKCR key; a null name means the key's default value. The ASSERT leaves
// only this helper, so after a missing value the caller still goes on to its remaining checks.
void ExpectString(const std::wstring& key, const wchar_t* name, const std::wstring& expected) {
    DWORD type = 0;
    std::wstring text;
    ASSERT_TRUE(ReadValue(key, name, type, text)) << "missing value " << (name ? name : L"(default)") << " of " << key;
    // The type must be exactly REG_SZ: the same text stored as REG_EXPAND_SZ fails here.
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << key;
    EXPECT_EQ(text, expected) << key;
}

// Names of the direct subkeys, in the order the registry enumerates them. A missing key and a key
// without subkeys both give an empty list.
std::vector<std::wstring> Subkeys(const std::wstring& path) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // The call overwrites the length with that of the name it returned, so it is reset on each
        // pass. Otherwise, after "ProgID" left 6 in it, "Programmable" with its 12 characters
        // would not fit and the loop would stop early.
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

// Counts a key's values, a default value that is set included. A missing key gives 0 too, so a
// caller expecting 0 has to check that the key exists as well.
size_t ValueCount(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    return values;
}

// Every key and value the registration writes, with its exact data.
void ExpectClassRegistered(const std::wstring& dll) {
    const std::wstring clsid = kClsid;
    ExpectString(L"ToolBand.PelmoBtn.1", nullptr, L"PelmoBtn Class");
    ExpectString(L"ToolBand.PelmoBtn.1\\CLSID", nullptr, clsid);
    ExpectString(L"ToolBand.PelmoBtn", nullptr, L"PelmoBtn Class");
    ExpectString(L"ToolBand.PelmoBtn\\CLSID", nullptr, clsid);
    ExpectString(L"ToolBand.PelmoBtn\\CurVer", nullptr, L"ToolBand.PelmoBtn.1");
    ExpectString(kClassKey, nullptr, L"PelmoBtn Class");
    ExpectString(kClassKey + L"\\ProgID", nullptr, L"ToolBand.PelmoBtn.1");
    ExpectString(kClassKey + L"\\VersionIndependentProgID", nullptr, L"ToolBand.PelmoBtn");
    EXPECT_TRUE(KeyExists(kClassKey + L"\\Programmable"));
    // Goes with the KeyExists check above, since a count of 0 alone would also be met by a missing
    // key.
    EXPECT_EQ(ValueCount(kClassKey + L"\\Programmable"), 0u);
    // The class's server path is registered in its short form, so the expected text is derived
    // from the long path. ShortPath answers empty on failure, which must not be taken for an
    // expected value.
    const std::wstring shortPath = ShortPath(dll);
    ASSERT_FALSE(shortPath.empty());
    ExpectString(kClassKey + L"\\InprocServer32", nullptr, shortPath);
    ExpectString(kClassKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    // The two are the default value with the path and ThreadingModel; a third value would be a
    // leftover or an unwanted addition.
    EXPECT_EQ(ValueCount(kClassKey + L"\\InprocServer32"), 2u);
    ExpectString(kClassKey + L"\\TypeLib", nullptr, kLibid);
    // Compares the whole list, so an extra subkey fails as much as a missing one. Subkeys does not
    // sort, so the names here stand in the alphabetical order in which the registry lists them.
    EXPECT_EQ(Subkeys(kClassKey),
              (std::vector<std::wstring>{L"InprocServer32", L"ProgID", L"Programmable", L"TypeLib",
                                         L"VersionIndependentProgID"}));
}

// The type library registered under `path` with `helpDirectory`, readable again.
void ExpectTypeLibraryRegistered(const std::wstring& path, const std::wstring& helpDirectory) {
    ExpectString(kTypeLibKey + L"\\1.0", nullptr, L"PelmoHelper 1.0 Type Library");
    // The path below the library's GUID is version, then locale, then platform, for example
    // 1.0\0\win64 in a 64-bit build. Unlike InprocServer32, this value holds the path as the
    // caller passes it, not its short form.
    ExpectString(kTypeLibKey + L"\\1.0\\0\\" + kTypeLibPlatform, nullptr, path);
    ExpectString(kTypeLibKey + L"\\1.0\\HELPDIR", nullptr, helpDirectory);
    ITypeLib* library = nullptr;
    // Loads by GUID and version through the registry, which shows that the keys lead to a file
    // that can really be read as a type library.
    ASSERT_EQ(LoadRegTypeLib(kLibraryGuid, 1, 0, 0, &library), S_OK);
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, kLibraryGuid));
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    EXPECT_EQ(attributes->lcid, 0u);
    EXPECT_EQ(attributes->syskind, kModuleSysKind);
    // The attributes belong to the library object and have to be handed back before its last
    // reference is released.
    library->ReleaseTLibAttr(attributes);
    EXPECT_EQ(library->GetTypeInfoCount(), 2u);
    ITypeInfo* info = nullptr;
    // An EXPECT, not an ASSERT, so that the library is still released below when the lookup fails;
    // info is then null and is skipped.
    EXPECT_EQ(library->GetTypeInfoOfGuid(kPelmoBtnClsid, &info), S_OK);
    if (info != nullptr) info->Release();
    library->Release();
    BSTR registeredPath = nullptr;
    // The returned string is allocated for the caller, who frees it with SysFreeString.
    ASSERT_EQ(QueryPathOfRegTypeLib(kLibraryGuid, 1, 0, 0, &registeredPath), S_OK);
    EXPECT_EQ(std::wstring(registeredPath), path);
    SysFreeString(registeredPath);
}

// What unregistration leaves: HKCR\CLSID, nothing of the module.
void ExpectUnregistered() {
    EXPECT_FALSE(KeyExists(L"ToolBand.PelmoBtn.1"));
    EXPECT_FALSE(KeyExists(L"ToolBand.PelmoBtn"));
    EXPECT_FALSE(KeyExists(kClassKey));
    // CLSID is shared by all COM classes of the machine; the script marks it NoRemove so that
    // unregistering takes away only the module's own subkey.
    EXPECT_TRUE(KeyExists(L"CLSID"));
    EXPECT_FALSE(KeyExists(kTypeLibKey + L"\\1.0"));
    ITypeLib* library = nullptr;
    // The DLL file is still on disk at this point; the load has to fail because the registry no
    // longer leads to it.
    EXPECT_TRUE(FAILED(LoadRegTypeLib(kLibraryGuid, 1, 0, 0, &library)));
    if (library != nullptr) library->Release();
}

// Adds to the installed module the precondition that its short and long paths differ, which the
// path checks of these tests rely on.
class ModuleRegistration : public InstalledModule {
protected:
    void SetUp() override {
        InstalledModule::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be asked for here before dll_ is used.
        if (HasFatalFailure()) return;
        // With equal paths, a registration that wrote the long path where the short one belongs
        // would go unnoticed.
        ASSERT_NE(ShortPath(dll_), dll_) << "the scratch folder should have a distinct short name";
    }
};

TEST_F(ModuleRegistration, ScriptResourceIsTheByteExactScript) {
    // The keywords explain results checked in other tests: ForceRemove deletes the class key
    // before writing it anew, while the ProgID keys have no such mark and keep foreign subkeys.
    // %MODULE% is replaced with the DLL's path during registration.
    const char expected[] =
        "HKCR\r\n"
        "{\r\n"
        "\tToolBand.PelmoBtn.1 = s 'PelmoBtn Class'\r\n"
        "\t{\r\n"
        "\t\tCLSID = s '{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}'\r\n"
        "\t}\r\n"
        "\tToolBand.PelmoBtn = s 'PelmoBtn Class'\r\n"
        "\t{\r\n"
        "\t\tCLSID = s '{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}'\r\n"
        "\t\tCurVer = s 'ToolBand.PelmoBtn.1'\r\n"
        "\t}\r\n"
        "\tNoRemove CLSID\r\n"
        "\t{\r\n"
        "\t\tForceRemove {5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F} = s 'PelmoBtn Class'\r\n"
        "\t\t{\r\n"
        "\t\t\tProgID = s 'ToolBand.PelmoBtn.1'\r\n"
        "\t\t\tVersionIndependentProgID = s 'ToolBand.PelmoBtn'\r\n"
        "\t\t\tForceRemove 'Programmable'\r\n"
        "\t\t\tInprocServer32 = s '%MODULE%'\r\n"
        "\t\t\t{\r\n"
        "\t\t\t\tval ThreadingModel = s 'Apartment'\r\n"
        "\t\t\t}\r\n"
        "\t\t\t'TypeLib' = s '{A2D47F18-3C96-4B0E-9D51-68E0B4C7F2A3}'\r\n"
        "\t\t}\r\n"
        "\t}\r\n"
        "}\r\n";
    // The string is built from the whole byte range, so a trailing zero byte in the resource would
    // count as a difference. A missing resource gives no bytes and fails the comparison too.
    const auto bytes = ResourceBytes(dll_, L"REGISTRY", 201, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(expected));
}

TEST_F(ModuleRegistration, RegisterThenUnregisterTwice) {
    LoadedDll module(dll_);
    ASSERT_TRUE(module.Loaded());
    ASSERT_EQ(module.Register(), S_OK);
    ExpectClassRegistered(dll_);
    EXPECT_NE(ShortPath(dll_), dll_);
    // The type library is expected under the long path, while the class check just above expects
    // the short one.
    ExpectTypeLibraryRegistered(dll_, install_.Folder());

    EXPECT_EQ(module.Unregister(), S_OK);
    ExpectUnregistered();
    // Unregistering has to succeed with nothing left to remove, and must not bring any key back.
    EXPECT_EQ(module.Unregister(), S_OK);
    ExpectUnregistered();
}

TEST_F(ModuleRegistration, UnregisterWhenNeverRegistered) {
    LoadedDll module(dll_);
    ASSERT_TRUE(module.Loaded());
    EXPECT_EQ(module.Unregister(), S_OK);
    ExpectUnregistered();
    // Stricter than ExpectUnregistered, which looks only at the version subkey: here the library's
    // own key must not exist either.
    EXPECT_FALSE(KeyExists(kTypeLibKey));
}

TEST_F(ModuleRegistration, RegisteringTwiceGivesOneState) {
    LoadedDll module(dll_);
    ASSERT_TRUE(module.Loaded());
    // DumpKey sorts its lines and writes out value types and bytes, so two snapshots are equal
    // only if keys and data are, whatever the enumeration order.
    auto snapshot = [] {
        return DumpKey(L"ToolBand.PelmoBtn.1") + DumpKey(L"ToolBand.PelmoBtn") + DumpKey(kClassKey) +
               DumpKey(kTypeLibKey);
    };
    ASSERT_EQ(module.Register(), S_OK);
    const std::wstring once = snapshot();
    ASSERT_EQ(module.Register(), S_OK);
    EXPECT_EQ(snapshot(), once);
    // Missing keys dump as empty text, so two empty snapshots would also compare equal.
    EXPECT_FALSE(once.empty());
    EXPECT_EQ(module.Unregister(), S_OK);
}

TEST_F(ModuleRegistration, ClassKeyIsRebuiltWhileProgIdKeysKeepStraySubkeys) {
    HKEY key = nullptr;
    // Creates the missing parents as well, so the class key exists before registration. The second
    // level makes sure that the rebuild has to delete a whole subtree.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (kClassKey + L"\\Stale\\Deeper").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"ToolBand.PelmoBtn\\Stray", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);

    LoadedDll module(dll_);
    ASSERT_TRUE(module.Loaded());
    ASSERT_EQ(module.Register(), S_OK);
    EXPECT_FALSE(KeyExists(kClassKey + L"\\Stale"));
    EXPECT_TRUE(KeyExists(L"ToolBand.PelmoBtn\\Stray"));
    // The full check still passes beside the stray subkey, because it counts the subkeys of the
    // class key only, not those of the ProgID keys.
    ExpectClassRegistered(dll_);

    EXPECT_EQ(module.Unregister(), S_OK);
    // The ProgID key stays for its stray subkey; what the script lists in it is gone.
    EXPECT_TRUE(KeyExists(L"ToolBand.PelmoBtn\\Stray"));
    EXPECT_FALSE(KeyExists(L"ToolBand.PelmoBtn\\CLSID"));
    EXPECT_FALSE(KeyExists(L"ToolBand.PelmoBtn\\CurVer"));
    EXPECT_FALSE(KeyExists(L"ToolBand.PelmoBtn.1"));
    EXPECT_FALSE(KeyExists(kClassKey));
}

TEST_F(ModuleRegistration, ThroughRegsvr32) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // Paths are quoted because they may contain spaces. /s keeps regsvr32 from showing a message
    // box, which would hold the child until the timeout.
    const std::wstring regsvr32 = L"\"" + std::wstring(system) + L"\\regsvr32.exe\" /s ";
    // RunProcess gives -1 for a failed start or a timeout, so 0 means that regsvr32 ran to its end
    // and reported success.
    ASSERT_EQ(RunProcess(regsvr32 + L"\"" + dll_ + L"\"", 60000), 0);
    ExpectClassRegistered(dll_);
    ExpectTypeLibraryRegistered(dll_, install_.Folder());
    ASSERT_EQ(RunProcess(regsvr32 + L"/u \"" + dll_ + L"\"", 60000), 0);
    ExpectUnregistered();
}

TEST_F(ModuleRegistration, QuoteInTheShortPathReachesTheRegistryOnce) {
    // The script delimits its strings with single quotes, so a quote in the path put in for
    // %MODULE% could end the string early. The folder name is short enough to survive unchanged in
    // the short path, which the ASSERT below confirms. Declared before the module, the folder is
    // removed only after the DLL has been unloaded.
    ScratchInstall quoted(L"O'B");
    const std::wstring dll = quoted.Install(L"PelmoHelper.dll", L"PelmoHelper.dll");
    ASSERT_FALSE(dll.empty());
    ASSERT_NE(ShortPath(dll).find(L"O'B\\"), std::wstring::npos);
    LoadedDll module(dll);
    ASSERT_TRUE(module.Loaded());
    ASSERT_EQ(module.Register(), S_OK);
    ExpectClassRegistered(dll);
    EXPECT_EQ(module.Unregister(), S_OK);
}

TEST_F(ModuleRegistration, MissingTypeLibraryFailsWithTheLoadErrorAndKeepsTheClassKeys) {
    const std::wstring variant = install_.Install(L"PelmoHelperNoTypeLib.dll", L"PelmoHelperNoTypeLib.dll");
    ASSERT_FALSE(variant.empty());
    ASSERT_TRUE(ResourceBytes(variant, L"TYPELIB", 1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)).empty());
    // What the fallback load answers for the .tlb path that does not exist.
    const std::wstring fallback = install_.Folder() + L"PelmoHelperNoTypeLib.tlb";
    ITypeLib* none = nullptr;
    // The expected error is taken from the platform at run time, so the test does not depend on
    // one particular code.
    const HRESULT loadError = LoadTypeLib(fallback.c_str(), &none);
    ASSERT_TRUE(FAILED(loadError));

    {
        // The inner scope unloads the variant again, so the second half starts with a newly loaded
        // module.
        LoadedDll module(variant);
        ASSERT_TRUE(module.Loaded());
        EXPECT_EQ(module.Register(), loadError);
        // The failure concerns the type library only: the class keys are complete and are not
        // rolled back.
        ExpectClassRegistered(variant);
        EXPECT_FALSE(KeyExists(kTypeLibKey));
        EXPECT_EQ(module.Unregister(), S_OK);
        ExpectUnregistered();
    }

    // With the type library in a .tlb file beside it, that file is registered.
    const auto typeLibrary = ResourceBytes(dll_, L"TYPELIB", 1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_FALSE(typeLibrary.empty());
    // WriteFile returns the path it wrote, or empty on failure, so this one comparison checks both
    // the success and that the file lies where the module will look for it.
    ASSERT_EQ(install_.WriteFile(L"PelmoHelperNoTypeLib.tlb", typeLibrary), fallback);
    LoadedDll module(variant);
    ASSERT_TRUE(module.Loaded());
    EXPECT_EQ(module.Register(), S_OK);
    ExpectClassRegistered(variant);
    ExpectTypeLibraryRegistered(fallback, install_.Folder());
    EXPECT_EQ(module.Unregister(), S_OK);
    ExpectUnregistered();
}

// Runs only as the child that ComRuntimeActivatesByBothProgIdsInAFreshProcess starts.
TEST(ProgIdActivationChild, CreatesTheButtonThroughTheComRuntime) {
    wchar_t flag[8] = {};
    if (GetEnvironmentVariableW(L"PELMO_ACTIVATION_CHILD", flag, 8) == 0) {
        GTEST_SKIP() << "runs only as the child of ComRuntimeActivatesByBothProgIdsInAFreshProcess";
    }
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    for (const wchar_t* progId : {L"ToolBand.PelmoBtn", L"ToolBand.PelmoBtn.1"}) {
        CLSID clsid = {};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
        EXPECT_TRUE(IsEqualCLSID(clsid, kPelmoBtnClsid)) << progId;
        IOleCommandTarget* target = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleCommandTarget,
                                   reinterpret_cast<void**>(&target)),
                  S_OK)
            << progId;
        OLECMD command = {0, 0};
        const GUID toolbarButtons = {0x2CE4B5D8, 0xA28F, 0x11D2, {0x86, 0xC5, 0x00, 0xC0, 0x4F, 0x8E, 0xEA, 0x99}};
        EXPECT_EQ(target->QueryStatus(&toolbarButtons, 1, &command, nullptr), S_OK);
        EXPECT_EQ(command.cmdf, 3u);
        // The server is the registered file: the module that holds the object's code.
        MEMORY_BASIC_INFORMATION memory = {};
        ASSERT_NE(VirtualQuery(*reinterpret_cast<void**>(target), &memory, sizeof(memory)), 0u);
        wchar_t path[MAX_PATH] = {};
        ASSERT_NE(GetModuleFileNameW(static_cast<HMODULE>(memory.AllocationBase), path, MAX_PATH), 0u);
        DWORD type = 0;
        std::wstring registered;
        ASSERT_TRUE(ReadValue(kClassKey + L"\\InprocServer32", nullptr, type, registered));
        EXPECT_EQ(ShortPath(path), registered);
        target->Release();
    }
    CoUninitialize();
    // The verdict is the exit code; ending here keeps a crash at process exit
    // from turning it around.
    fflush(stdout);
    ExitProcess(::testing::Test::HasFailure() ? 1 : 0);
}

TEST_F(ModuleRegistration, ComRuntimeActivatesByBothProgIdsInAFreshProcess) {
    LoadedDll module(dll_);
    ASSERT_TRUE(module.Loaded());
    ASSERT_EQ(module.Register(), S_OK);
    // Starts this same program again with only the child test selected. A new process has not
    // loaded the DLL yet, so COM has to find it through the registry.
    const std::wstring child = L"\"" + ProgramPath() +
                               L"\" --gtest_filter=ProgIdActivationChild.* --gtest_brief=1";
    // The variable matters here: without it the child would skip its test and still exit with 0.
    EXPECT_EQ(RunProcess(child, 60000, L"PELMO_ACTIVATION_CHILD"), 0);
    EXPECT_EQ(module.Unregister(), S_OK);
}

TEST_F(ModuleRegistration, ComRuntimeUnloadsTheModuleOnceAllIsReleased) {
    {
        // The scope drops the test's own reference to the DLL while the keys stay, so that later
        // only COM keeps the module loaded.
        LoadedDll module(dll_);
        ASSERT_TRUE(module.Loaded());
        ASSERT_EQ(module.Register(), S_OK);
    }
    ASSERT_EQ(GetModuleHandleW(dll_.c_str()), nullptr);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(kPelmoBtnClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // GetModuleHandleW adds no reference, so looking the module up does not keep it from being
    // unloaded.
    HMODULE server = GetModuleHandleW(dll_.c_str());
    ASSERT_NE(server, nullptr);
    auto canUnloadNow = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(server, "DllCanUnloadNow")));
    ASSERT_NE(canUnloadNow, nullptr);
    // The class factory is still held, so the module must refuse to be unloaded.
    EXPECT_EQ(canUnloadNow(), S_FALSE);

    IUnknown* button = nullptr;
    // An EXPECT, so that the factory is released and COM is closed even if creation fails. The
    // checks below follow button: with an object alive the module stays, without one it must
    // already be free to go.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&button)), S_OK);
    factory->Release();
    EXPECT_EQ(canUnloadNow(), button != nullptr ? S_FALSE : S_OK);
    // A delay of 0 asks COM to unload idle servers at once instead of after its usual waiting
    // time.
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_EQ(GetModuleHandleW(dll_.c_str()), button != nullptr ? server : nullptr);
    if (button != nullptr) {
        button->Release();
        // Has to come before the next CoFreeUnusedLibrariesEx call, since the function pointer
        // lies in the module which that call unloads.
        EXPECT_EQ(canUnloadNow(), S_OK);
        CoFreeUnusedLibrariesEx(0, 0);
        EXPECT_EQ(GetModuleHandleW(dll_.c_str()), nullptr);
    }
    CoUninitialize();

    // COM has unloaded the DLL by now, so it is loaded again just to remove the keys registered at
    // the start.
    LoadedDll module(dll_);
    EXPECT_EQ(module.Unregister(), S_OK);
}

}  // namespace
