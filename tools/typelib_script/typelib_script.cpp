// typelib_script: the registry entries that RegisterTypeLib makes for a
// module's type library, generated from the library itself and printed as a
// registry script (ANSI, CR LF) for `pelmo regscript export --wxs`.
//
// Usage: typelib_script.exe MODULE
//
// The script binds the library's path to %TYPELIB% and its help directory to
// %HELPDIR%, which the package sets to the installed file and its folder. It
// lists what the platform documents for a registered library:
//   TypeLib\{LIBID}\MAJOR.MINOR = help string (the library's name without one)
//     LCID\win16|win32|win64 = path, FLAGS = library flags, HELPDIR = folder
//   Interface\{IID} = name, for every dispatch interface and every dual or
//   OLE Automation interface
//     ProxyStubClsid, ProxyStubClsid32 = the automation marshaler (PSDispatch
//     for a pure dispatch interface, PSOAInterface otherwise)
//     TypeLib = {LIBID}, with Version = MAJOR.MINOR
// Version and locale are written in hexadecimal, as the platform names them.
#include <windows.h>
#include <oleauto.h>

#include "platform/type_library_platform.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "platform/owned_handle.h"
#include "platform/quote_doubling.h"

namespace {

constexpr wchar_t kPSDispatch[] = L"{00020420-0000-0000-C000-000000000046}";
constexpr wchar_t kPSOAInterface[] = L"{00020424-0000-0000-C000-000000000046}";

std::wstring Guid(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring Hex(unsigned long value) {
    wchar_t text[16];
    swprintf(text, 16, L"%lx", value);
    return text;
}

// A quoted token: quotes doubled, and percent signs, which the replacement
// pass would read as references.
std::wstring Quoted(const std::wstring& text) {
    std::wstring out = L"'";
    CopyDoublingUnits(text.c_str(), L"'%", std::back_inserter(out));
    return out + L"'";
}

class ScriptText {
public:
    void Line(int depth, const std::wstring& text) { text_ += std::wstring(depth, L'\t') + text + L"\r\n"; }
    void Key(int depth, const std::wstring& name, const std::wstring* value) {
        Line(depth, Quoted(name) + (value != nullptr ? L" = s " + Quoted(*value) : L""));
    }
    void KeyValue(int depth, const std::wstring& name, const std::wstring& value) { Key(depth, name, &value); }
    // The value given unquoted-safe as a reference.
    void KeyReference(int depth, const std::wstring& name, const wchar_t* reference) {
        Line(depth, Quoted(name) + L" = s '%" + reference + L"%'");
    }
    void Open(int depth) { Line(depth, L"{"); }
    void Close(int depth) { Line(depth, L"}"); }
    const std::wstring& Text() const { return text_; }

private:
    std::wstring text_;
};

// The attributes an interface hands out, given back to it when the holder goes.
template <class Owner, class Attributes, void (STDMETHODCALLTYPE Owner::*Release)(Attributes*)>
class HeldAttributes {
public:
    explicit HeldAttributes(Owner* owner) : owner_(owner) {}
    ~HeldAttributes() {
        if (attributes_ != nullptr) (owner_->*Release)(attributes_);
    }
    HeldAttributes(const HeldAttributes&) = delete;
    HeldAttributes& operator=(const HeldAttributes&) = delete;
    Attributes** Put() { return &attributes_; }
    Attributes* operator->() const { return attributes_; }

private:
    Owner* owner_;
    Attributes* attributes_ = nullptr;
};
using LibraryAttributes = HeldAttributes<ITypeLib, TLIBATTR, &ITypeLib::ReleaseTLibAttr>;
using TypeAttributes = HeldAttributes<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;

int Fail(const wchar_t* what, HRESULT result) {
    fwprintf(stderr, L"typelib_script: %ls (0x%08lx)\n", what, static_cast<unsigned long>(result));
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fwprintf(stderr, L"usage: typelib_script.exe MODULE\n");
        return 2;
    }
    OwnedInterface<ITypeLib> library;
    HRESULT result = LoadTypeLibEx(argv[1], REGKIND_NONE, library.Put());
    if (FAILED(result)) return Fail(L"the type library does not load", result);
    LibraryAttributes attributes(library.Get());
    result = library->GetLibAttr(attributes.Put());
    if (FAILED(result)) return Fail(L"the library's attributes cannot be read", result);
    OwnedBstr nameText, helpText;
    library->GetDocumentation(-1, nameText.Put(), helpText.Put(), nullptr, nullptr);
    const BSTR name = nameText.Get(), help = helpText.Get();

    const std::wstring libid = Guid(attributes->guid);
    const std::wstring version = Hex(attributes->wMajorVerNum) + L"." + Hex(attributes->wMinorVerNum);
    const wchar_t* platform = TypeLibraryPlatformName(attributes->syskind);
    ScriptText s;
    s.Line(0, L"HKCR");
    s.Open(0);
    s.Line(1, L"NoRemove TypeLib");
    s.Open(1);
    s.Key(2, libid, nullptr);
    s.Open(2);
    s.KeyValue(3, version, help != nullptr && help[0] != 0 ? help : (name != nullptr ? name : L""));
    s.Open(3);
    s.Key(4, Hex(attributes->lcid), nullptr);
    s.Open(4);
    s.KeyReference(5, platform, L"TYPELIB");
    s.Close(4);
    s.KeyValue(4, L"FLAGS", std::to_wstring(attributes->wLibFlags));
    s.KeyReference(4, L"HELPDIR", L"HELPDIR");
    s.Close(3);
    s.Close(2);
    s.Close(1);

    bool interfaces = false;
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        OwnedInterface<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(i, info.Put()))) continue;
        TypeAttributes type(info.Get());
        if (SUCCEEDED(info->GetTypeAttr(type.Put()))) {
            const bool automation = (type->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)) != 0;
            if (type->typekind == TKIND_DISPATCH || (type->typekind == TKIND_INTERFACE && automation)) {
                OwnedBstr typeNameText;
                info->GetDocumentation(MEMBERID_NIL, typeNameText.Put(), nullptr, nullptr, nullptr);
                const BSTR typeName = typeNameText.Get();
                if (!interfaces) {
                    s.Line(1, L"NoRemove Interface");
                    s.Open(1);
                    interfaces = true;
                }
                const std::wstring marshaler = automation ? kPSOAInterface : kPSDispatch;
                s.KeyValue(2, Guid(type->guid), typeName != nullptr ? typeName : L"");
                s.Open(2);
                s.KeyValue(3, L"ProxyStubClsid", marshaler);
                s.KeyValue(3, L"ProxyStubClsid32", marshaler);
                s.KeyValue(3, L"TypeLib", libid);
                s.Open(3);
                s.Line(4, L"val " + Quoted(L"Version") + L" = s " + Quoted(version));
                s.Close(3);
                s.Close(2);
            }
        }
    }
    if (interfaces) s.Close(1);
    s.Close(0);

    // Registry scripts are ANSI text.
    const std::wstring& text = s.Text();
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    DWORD written = 0;
    if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr) ||
        written != bytes.size()) {
        return Fail(L"the script cannot be written", E_FAIL);
    }
    return 0;
}
