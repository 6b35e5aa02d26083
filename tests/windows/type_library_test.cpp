// The module's type library: its path rules, and the TYPELIB resource as the
// platform reads it.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "module/type_library.h"
#include "tests/windows/module_test_support.h"

namespace {

// The search for the dot covers the whole path, not just the file name. In C:\a.b\module the last
// dot is inside the directory, so everything from there on is replaced and C:\a.tlb remains.
// Without a dot the extension is appended, and an empty path becomes just .tlb.
TEST(TypeLibraryPaths, FallbackReplacesTheLastDotAnywhere) {
    struct Case {
        const wchar_t* path;
        const wchar_t* fallback;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Tool\\PelmoHelper.dll", L"C:\\Program Files\\Tool\\PelmoHelper.tlb"},
        {L"C:\\Tools\\btnmodule", L"C:\\Tools\\btnmodule.tlb"},
        {L"C:\\a.b\\module", L"C:\\a.tlb"},  // a dotted directory counts too
        {L"", L".tlb"},
    };
    for (const Case& c : cases) {
        // The function rewrites the path in place, so the buffer is larger than MAX_PATH to leave
        // room for an appended extension.
        wchar_t path[MAX_PATH + 10] = {};
        lstrcpyW(path, c.path);
        ReplaceWithTypeLibraryExtension(path);
        EXPECT_STREQ(path, c.fallback) << c.path;
    }
}

TEST(TypeLibraryPaths, HelpDirectoryEndsAfterTheLastSeparator) {
    struct Case {
        const wchar_t* path;
        size_t length;
    };
    // The length includes the separator itself: C:/tool/ is 8 characters. A slash and a drive
    // colon count as separators too, so C:x.dll gives 2, and a bare file name gives 0.
    const Case cases[] = {
        {L"C:\\Program Files\\Tool\\PelmoHelper.dll", 22},  // C:\Program Files\Tool\ .
        {L"C:/tool/x.dll", 8},
        {L"C:x.dll", 2},
        {L"PelmoHelper.dll", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(HelpDirectoryLength(c.path), c.length) << c.path;
}

// Loads the library afresh for every test, straight from the module in the test program's folder.
class ModuleTypeLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = module_test::ProgramFolder() + L"PelmoHelper.dll";
        // REGKIND_NONE loads the library without registering it, so the tests leave the registry
        // alone.
        ASSERT_EQ(LoadTypeLibEx(path_.c_str(), REGKIND_NONE, &library_), S_OK);
    }
    void TearDown() override {
        // TearDown also runs when the load in SetUp failed, and the pointer is then still null.
        if (library_ != nullptr) library_->Release();
    }
    // Index -1 asks about the library itself and 0 or higher about one of its types. Strings that
    // are absent come back null and are read as empty. EXPECT is used because ASSERT cannot return
    // from a function that has a result.
    std::wstring Documentation(INT index, std::wstring* helpFile = nullptr) {
        BSTR name = nullptr, doc = nullptr, help = nullptr;
        EXPECT_EQ(library_->GetDocumentation(index, &name, &doc, nullptr, &help), S_OK);
        std::wstring text = doc != nullptr ? doc : L"";
        if (helpFile != nullptr) *helpFile = help != nullptr ? help : L"";
        SysFreeString(name);
        SysFreeString(doc);
        SysFreeString(help);
        return text;
    }
    std::wstring path_;
    ITypeLib* library_ = nullptr;
};

TEST_F(ModuleTypeLibrary, ResourceIsTypeLibOneInUsEnglish) {
    const auto bytes = module_test::ResourceBytes(path_, L"TYPELIB", 1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    // Stops a short or missing resource before the reads below, which go up to offset 0x1D.
    ASSERT_GE(bytes.size(), 0x20u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MSFT");
    // The stored library flags: none.
    EXPECT_EQ(bytes[0x1C] | bytes[0x1D] << 8, 0);
}

TEST_F(ModuleTypeLibrary, LibraryAttributes) {
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(library_->GetLibAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, module_test::kLibraryGuid));
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    EXPECT_EQ(attributes->lcid, 0u);
    EXPECT_EQ(attributes->syskind, module_test::kModuleSysKind);
    // The loader adds FHASDISKIMAGE for a library read from a file.
    EXPECT_EQ(attributes->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, 0);
    // The structure belongs to the library that handed it out and must not be read after this.
    library_->ReleaseTLibAttr(attributes);
    std::wstring helpFile;
    EXPECT_EQ(Documentation(-1, &helpFile), L"PelmoHelper 1.0 Type Library");
    EXPECT_EQ(helpFile, L"");
    // The next test relies on this count and order: the class at index 0, the interface at index
    // 1.
    EXPECT_EQ(library_->GetTypeInfoCount(), 2u);
}

TEST_F(ModuleTypeLibrary, ClassThenDualInterface) {
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(library_->GetTypeInfo(0, &coclass), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_TRUE(IsEqualGUID(attr->guid, module_test::kPelmoBtnClsid));
    EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FCANCREATE);
    // One implemented interface, so index 0 in the calls below covers them all.
    EXPECT_EQ(attr->cImplTypes, 1);
    coclass->ReleaseTypeAttr(attr);
    EXPECT_EQ(Documentation(0), L"PelmoBtn Class");
    INT implFlags = 0;
    EXPECT_EQ(coclass->GetImplTypeFlags(0, &implFlags), S_OK);
    EXPECT_EQ(implFlags, IMPLTYPEFLAG_FDEFAULT);
    // A reference handle only has meaning for the type info that gave it out, so `coclass` both
    // supplies and resolves it.
    HREFTYPE ref = 0;
    ITypeInfo* implemented = nullptr;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, &implemented), S_OK);
    ASSERT_EQ(implemented->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, module_test::kPelmoBtnIid));
    // `attr` is reused throughout this test, so each structure goes back to its own type info
    // before the pointer is overwritten.
    implemented->ReleaseTypeAttr(attr);
    implemented->Release();
    coclass->Release();

    ITypeInfo* dispatch = nullptr;
    ASSERT_EQ(library_->GetTypeInfo(1, &dispatch), S_OK);
    ASSERT_EQ(dispatch->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_TRUE(IsEqualGUID(attr->guid, module_test::kPelmoBtnIid));
    // Only rules out flags other than these three. The interface half below must have exactly the
    // three.
    EXPECT_EQ(attr->wTypeFlags & ~(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE), 0);
    // Seven slots are the three of IUnknown and the four of IDispatch. Multiplying by the pointer
    // size makes the check hold for 32-bit and 64-bit builds.
    EXPECT_EQ(attr->cbSizeVft, 7 * sizeof(void*));
    dispatch->ReleaseTypeAttr(attr);
    EXPECT_EQ(Documentation(1), L"IPelmoBtn Interface");

    // The interface half of the dual interface: IDispatch's table, no own operations.
    ASSERT_EQ(dispatch->GetRefTypeOfImplType(-1, &ref), S_OK);
    // Index -1 in the call above asks a dual dispinterface for its vtable counterpart, which is a
    // separate type info and needs its own release.
    ITypeInfo* vtable = nullptr;
    ASSERT_EQ(dispatch->GetRefTypeInfo(ref, &vtable), S_OK);
    ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
    // Counts only functions the interface declares itself. The inherited ones show up in the table
    // size instead.
    EXPECT_EQ(attr->cFuncs, 0);
    EXPECT_EQ(attr->cbSizeVft, 7 * sizeof(void*));
    vtable->ReleaseTypeAttr(attr);

    // Its base is IDispatch from the standard OLE library 2.0.
    ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &ref), S_OK);
    ITypeInfo* base = nullptr;
    ASSERT_EQ(vtable->GetRefTypeInfo(ref, &base), S_OK);
    ASSERT_EQ(base->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IDispatch));
    base->ReleaseTypeAttr(attr);
    ITypeLib* baseLibrary = nullptr;
    UINT index = 0;
    // Hands back a new reference to the library that defines IDispatch, released below along with
    // its attributes.
    ASSERT_EQ(base->GetContainingTypeLib(&baseLibrary, &index), S_OK);
    TLIBATTR* baseAttributes = nullptr;
    ASSERT_EQ(baseLibrary->GetLibAttr(&baseAttributes), S_OK);
    const GUID stdole = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    EXPECT_TRUE(IsEqualGUID(baseAttributes->guid, stdole));
    EXPECT_EQ(baseAttributes->wMajorVerNum, 2);
    EXPECT_EQ(baseAttributes->wMinorVerNum, 0);
    baseLibrary->ReleaseTLibAttr(baseAttributes);
    baseLibrary->Release();
    base->Release();
    vtable->Release();
    dispatch->Release();
}

}  // namespace
