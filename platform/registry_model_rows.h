#pragma once
// What the platform's installer and type-library functions write into a
// RegistryModel, and what COM finds there: the parts of the registry model
// that act for a program rather than answer its calls.
#include <cstdint>
#include <vector>

#include "platform/registry_model.h"
#include "platform/wide_string.h"

namespace platform {

// ---- Windows Installer ----------------------------------------------------

// Whom a package is installed for.
enum class InstallContext { PerMachine, PerUser };

// One row of a package's Registry table, its text already formatted (no
// [#file] or [INSTALLDIR] left): Root -1 (HKMU), 0 (HKCR), 1 (HKCU) or 2
// (HKLM); Key below it; Name (empty for the default value; "+", "-" or "*"
// with an empty Value: the key alone); Value in the table's notation
// ("#x" hex bytes, "#%" expandable text, "#" and a number a DWORD, "##" text
// that starts with "#", anything else text; empty: the key alone).
struct InstallerRegistryRow {
    int root = 0;
    WideString key;
    WideString name;
    WideString value;
};

// Writes `row` as Windows Installer does for a component of `componentBits`
// (32 or 64: a 32-bit component writes the 32-bit view, a 64-bit one the
// 64-bit view) in `context`: per machine HKMU is HKLM and HKCR rows go to
// HKLM\Software\Classes; per user HKMU is HKCU and HKCR rows go to
// HKCU\Software\Classes (Windows Installer's "Registry Table" page, its Root
// column). Under wine's rules HKCR rows go to the machine's classes in both
// contexts, as wine's msiexec writes them.
// The first failing registry call's error, else 0. A value that is not
// valid in the notation (odd hex, a DWORD that is no number) is
// ERROR_INVALID_DATA and writes nothing.
std::uint32_t ApplyInstallerRow(RegistryModel& model, const InstallerRegistryRow& row, unsigned componentBits,
                                InstallContext context);

// Removes what ApplyInstallerRow wrote for `row`: the value (or nothing for
// a key-only row), then the row's key and each key above it up to the
// root's classes or hive key, as long as it is left empty (no values, no
// subkeys). 0, or the first failure other than a missing key or value.
std::uint32_t RemoveInstallerRow(RegistryModel& model, const InstallerRegistryRow& row, unsigned componentBits,
                                 InstallContext context);

// ---- Type libraries ---------------------------------------------------------

// What registering a type library writes, as RegisterTypeLib's page lists
// it: TypeLib\{LIBID}\<version> = name, with FLAGS, HELPDIR and
// <lcid>\win32|win64 = path; Interface\{IID} = name, with ProxyStubClsid,
// ProxyStubClsid32 and TypeLib = {LIBID} (Version = <version>), for each
// dispatch, dual or Automation interface.
struct TypeLibraryFacts {
    WideString libid;
    WideString version = u"1.0";  // hexadecimal MAJOR.MINOR
    WideString lcid = u"0";       // hexadecimal
    WideString name;
    WideString flags = u"0";
    struct Interface {
        WideString iid;
        WideString name;
        WideString proxyStub;
    };
    std::vector<Interface> interfaces;
};

// Microsoft documents no registry view for the Interface keys that
// RegisterTypeLib and RegisterTypeLibForUser write and UnRegisterTypeLib
// deletes. The model has both answers: the caller's view only, or both views
// (what wine does, as measured here). TypeLib is shared either way.
enum class TypeLibraryViews { CallerView, BothViews };

// RegisterTypeLib (`forUser` false) or RegisterTypeLibForUser (true), by a
// program of the model's caller bitness for a library file of `libraryBits`
// (the platform key win32 or win64): through HKEY_CLASSES_ROOT (as the
// process sees it, overridden or not); for the user under Windows' rules
// into HKCU\Software\Classes, under wine's through HKEY_CLASSES_ROOT as for
// the machine (a counted wine deviation). 0 or the first registry error.
std::uint32_t ModelRegisterTypeLib(RegistryModel& model, const TypeLibraryFacts& facts, const WideString& path,
                                   const WideString& helpDirectory, unsigned libraryBits, bool forUser,
                                   TypeLibraryViews views);

// UnRegisterTypeLib (or UnRegisterTypeLibForUser): deletes the Interface
// keys of the library's interfaces that name this library (in the views of
// `views`), its <lcid>\<platform> entry, then the <lcid>, <version> (with
// FLAGS and HELPDIR) and {LIBID} keys that are left without another entry.
// 0, or TYPE_E_REGISTRYACCESS's Win32 error when the library is not registered.
std::uint32_t ModelUnRegisterTypeLib(RegistryModel& model, const TypeLibraryFacts& facts, unsigned libraryBits,
                                     bool forUser, TypeLibraryViews views);

// ---- COM -------------------------------------------------------------------

// What a client of `clientBits` gets for `name`, a ProgID or a {CLSID}:
// the ProgID's CLSID (or its CurVer's) through HKEY_CLASSES_ROOT, then the
// class's InprocServer32 default value in the client's view. Under Windows'
// rules that is the merged view (the user's classes before the machine's);
// under wine's the machine's classes only, as wine's COM reads them.
struct ComServerLookup {
    bool classFound = false;
    WideString clsid;  // as the ProgID names it, or `name` itself
    bool serverFound = false;
    WideString server;
};
ComServerLookup FindInprocServer(RegistryModel& model, const WideString& name, unsigned clientBits);

}  // namespace platform
