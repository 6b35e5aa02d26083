#pragma once
// The constant tables of the script language: root key names, value type
// letters, keywords and the key names that forced deletion never touches. All
// are compared with the whole token without regard to case.
#include <cstdint>

#include "platform/registry.h"

struct RootKeyRow {
    const char16_t* name;
    platform::RegistryKey key;
};
// 14 rows: the short names first, then the long ones.
extern const RootKeyRow RootKeyTable[14];

// Variant type codes that select a value's conversion.
using ValueTypeCode = std::uint16_t;
constexpr ValueTypeCode kTypeNone = 0;   // VT_EMPTY: no such letter
constexpr ValueTypeCode kTypeBstr = 8;   // VT_BSTR: "S", REG_SZ
constexpr ValueTypeCode kTypeUi1 = 17;   // VT_UI1: "B", REG_BINARY
constexpr ValueTypeCode kTypeUi4 = 19;   // VT_UI4: "D", REG_DWORD

struct ValueTypeRow {
    const char16_t* letter;
    ValueTypeCode type;
};
extern const ValueTypeRow ValueTypeTable[3];

// The predefined key of the first matching row, or kNoKey.
platform::RegistryKey LookupRootKey(const char16_t* token) noexcept;
// The type code of the first matching row, or kTypeNone.
ValueTypeCode LookupValueType(const char16_t* token) noexcept;

extern const char16_t kKeywordForceRemove[];
extern const char16_t kKeywordDelete[];
extern const char16_t kKeywordNoRemove[];
extern const char16_t kKeywordVal[];
bool IsKeyword(const char16_t* token, const char16_t* keyword) noexcept;

// "CLSID" and "TYPELIB".
extern const char16_t* const ProtectedKeyNames[2];
bool IsProtectedKeyName(const char16_t* name) noexcept;
