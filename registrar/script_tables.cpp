/*
 * Holds the fixed words of the script language and matches tokens against them, ignoring case. The
 * table lookups scan from the top and return a no-match value, kNoKey or kTypeNone, that the
 * caller has to test for.
 */
#include "registrar/script_tables.h"

#include "platform/registry_names.h"

// Each root has a short and a long name. The bound must match the rows: a spare row would have a
// null name, which LookupRootKey would pass to the comparison.
const RootKeyRow RootKeyTable[14] = {
    {u"HKCR", platform::kClassesRoot},
    {u"HKCU", platform::kCurrentUser},
    {u"HKLM", platform::kLocalMachine},
    {u"HKU", platform::kUsers},
    {u"HKPD", platform::kPerformanceData},
    {u"HKDD", platform::kDynData},
    {u"HKCC", platform::kCurrentConfig},
    {u"HKEY_CLASSES_ROOT", platform::kClassesRoot},
    {u"HKEY_CURRENT_USER", platform::kCurrentUser},
    {u"HKEY_LOCAL_MACHINE", platform::kLocalMachine},
    {u"HKEY_USERS", platform::kUsers},
    {u"HKEY_PERFORMANCE_DATA", platform::kPerformanceData},
    {u"HKEY_DYN_DATA", platform::kDynData},
    {u"HKEY_CURRENT_CONFIG", platform::kCurrentConfig},
};

const ValueTypeRow ValueTypeTable[3] = {
    {u"S", kTypeBstr},
    {u"D", kTypeUi4},
    {u"B", kTypeUi1},
};

const char16_t kKeywordForceRemove[] = u"ForceRemove";
const char16_t kKeywordDelete[] = u"Delete";
const char16_t kKeywordNoRemove[] = u"NoRemove";
const char16_t kKeywordVal[] = u"Val";

const char16_t* const ProtectedKeyNames[2] = {u"CLSID", u"TYPELIB"};

platform::RegistryKey LookupRootKey(const char16_t* token) noexcept {
    for (const RootKeyRow& row : RootKeyTable) {
        if (platform::NamesEqualIgnoringCase(token, row.name)) return row.key;
    }
    return platform::kNoKey;
}

ValueTypeCode LookupValueType(const char16_t* token) noexcept {
    for (const ValueTypeRow& row : ValueTypeTable) {
        // The whole token must match: s gives kTypeBstr, SZ gives kTypeNone.
        if (platform::NamesEqualIgnoringCase(token, row.letter)) return row.type;
    }
    return kTypeNone;
}

bool IsKeyword(const char16_t* token, const char16_t* keyword) noexcept {
    return platform::NamesEqualIgnoringCase(token, keyword);
}

bool IsProtectedKeyName(const char16_t* name) noexcept {
    for (const char16_t* protectedName : ProtectedKeyNames) {
        // clsid matches, while a longer name such as CLSID2 does not.
        if (platform::NamesEqualIgnoringCase(name, protectedName)) return true;
    }
    return false;
}
