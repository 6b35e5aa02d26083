#pragma once
// `pelmo regscript export --wxs`: the registry that registration writes, as a
// WiX include of flat RegistryValue elements for wixl, so that an installer
// writes through its Registry table exactly what the script writes.
#include <string>
#include <vector>

#include "platform/registry_memory.h"
#include "platform/wide_string.h"
#include "registrar/replacement_map.h"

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

// `text` is the script as given, `map` the run's replacements (the references
// bound to their markers), `registered` the registry after registering into an
// empty one.
//
// The include file holds one RegistryValue per value (Type="string", "integer"
// or "binary"), and one that creates each key holding neither values nor
// subkeys (Name="*": removed again at uninstallation; Name="+" for a key the
// script marks NoRemove). What MSI's formatter reads specially ([, ], {, }) is
// escaped as [\x] in keys, names and values; the references' formatted text is
// put in as it is.
//
// False, with the reason in `error`, for what a package cannot carry: a
// "Delete" of a key the registration does not create anyway (an installer
// table cannot delete before writing; `errorOffset` is where it stands in
// `text`, else kNoWxsPosition), a root other than HKCR, HKCU, HKLM or HKU,
// a value type other than REG_SZ, REG_DWORD or REG_BINARY, text XML cannot hold.
bool WriteWxsInclude(const WideString& text, const ReplacementMap& map,
                     const platform::MemoryRegistry& registered,
                     const std::vector<WxsReference>& references, std::string& out, std::string& error,
                     std::size_t& errorOffset);

constexpr std::size_t kNoWxsPosition = static_cast<std::size_t>(-1);
