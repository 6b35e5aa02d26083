#pragma once
// `pelmo regscript export --wxs`: the registry that registration writes, as a
// WiX include, so that an installer writes through its Registry table exactly
// what the script writes, for the full WiX toolset (v4 and later, v3) or for
// wixl.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/registry_memory.h"
#include "platform/wide_string.h"
#include "registrar/marked_statements.h"

enum class WxsDialect {
    Wix4,  // WiX v4 and later
    Wix3,  // WiX v3
    Wixl,  // what wixl 0.101 builds
};

// A replacement whose value is MSI formatted text (such as "[#PelmoHelper.dll]"):
// the script run binds `name` to the private-use unit `marker`, and the writer
// puts `formatted` in the marker's place unescaped.
struct WxsReference {
    WideString name;
    char16_t marker;
    std::string formatted;  // UTF-8
};

// The first private-use unit handed out as a marker; script text is widened
// bytes, so it never holds one.
constexpr char16_t kFirstWxsMarker = u'\xE000';

// A key to remove at installation, before the Registry table is written (the
// RemoveRegistry table's rows): the include's Root, and the Key as MSI
// formatted text, unescaped for XML.
struct WxsRemoval {
    std::string root;
    int rootCode;  // the Root column's code of the installer's tables
    std::string key;
    std::size_t offset;  // of the ForceRemove, in the script as given
};

struct WxsOptions {
    WxsDialect dialect = WxsDialect::Wix4;
    // Wixl only: where the ForceRemove keys go, since wixl has no element for
    // them; null refuses a script that marks one.
    std::vector<WxsRemoval>* forceRemoves = nullptr;
    // HKCR keys as HKMU\Software\Classes: the machine's classes per machine,
    // the user's per user, whichever context a package is installed in.
    bool classesUnderHkmu = false;
};

constexpr std::size_t kNoWxsPosition = static_cast<std::size_t>(-1);

// `registered` is the registry after registering into an empty one, `marks`
// what that run reported (key paths with the references' markers),
// `references` the replacements bound to markers.
//
// Every dialect writes one RegistryValue per value (Type="string", "integer"
// or "binary"). What MSI's formatter reads specially ([, ], {, }) is escaped
// as [\x] in keys, names and values; the references' formatted text is put in
// as it is. Keys holding neither values nor subkeys are created, and removed
// again at uninstallation unless the script marks them NoRemove.
// - Wix4 and Wix3: the namespace on <Include>; binary data as hex digits (the
//   toolset adds "#x"); an empty key as a RegistryKey element
//   (ForceCreateOnInstall/ForceDeleteOnUninstall, in v3 too, where 3.14
//   deprecates Action); each key that ForceRemove or Delete names
//   (CLSID and TypeLib never) as RemoveRegistryKey Action="removeOnInstall",
//   first.
// - Wixl: no namespace; binary as "#x" and hex digits (wixl passes the Value
//   on as it is); an empty key as RegistryValue Name="*" ("+" for NoRemove);
//   ForceRemove keys into `forceRemoves`; a Delete of a key the registration
//   does not create anyway is refused (wixl cannot delete before writing).
//
// False, with the reason in `error` and `errorOffset` where it stands in the
// script (else kNoWxsPosition), for what a package cannot carry: the above, a
// root other than HKCR, HKCU, HKLM or HKU, a value type other than REG_SZ,
// REG_DWORD or REG_BINARY, text XML cannot hold.
// The RemoveRegistry table's rows of `removals` for the component
// `component` (an MSI identifier), as an installer text archive (.idt) that
// `msibuild -i` imports: row ids ForceRemove.COMPONENT.N, Root as the table's
// code, Key as the include writes it, Name "-" (the key and its subtree), CR
// LF line ends. `existing` is the archive written so far (empty for none):
// the rows are added after its rows, numbered on after the component's rows
// there; with no archive so far the table's three header lines come first.
// False, with the reason in `error`, for a component id that is no MSI
// identifier or an archive that is not the RemoveRegistry table's.
bool AddRemoveRegistryRows(const std::vector<WxsRemoval>& removals, const std::string& component,
                           const std::string& existing, std::string& archive, std::string& error);

bool WriteWxsInclude(const WxsOptions& options, const std::vector<MarkedStatement>& marks,
                     const platform::MemoryRegistry& registered,
                     const std::vector<WxsReference>& references, std::string& out, std::string& error,
                     std::size_t& errorOffset);
