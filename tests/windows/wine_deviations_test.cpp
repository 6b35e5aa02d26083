// The one place that lists where wine behaves unlike Windows in ways the tests
// can see. The other tests keep the Windows expectation; each deviation here is
// probed, and the test fails when wine stops deviating (so the entry can go) or
// when one appears on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/windows/registry_scratch.h"
#include "tests/windows/wine_deviations.h"

namespace {

using WineDeviations = registry_scratch::RegistryScratchTest;

HKEY OpenScratch(REGSAM access) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, registry_scratch::kScratch, 0, access, &key),
              ERROR_SUCCESS);
    return key;
}

// Windows lists subkeys in ordinal upper-case order ("A" before "_"); wine in
// lower-case order ("_" before "a"). Only the order of a subtree's deletion
// shows it.
bool EnumeratesInLowerCaseOrder() {
    HKEY scratch = OpenScratch(KEY_ALL_ACCESS);
    for (const wchar_t* name : {L"A", L"_"}) {
        HKEY key = nullptr;
        RegCreateKeyExW(scratch, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegCloseKey(key);
    }
    wchar_t first[8];
    DWORD length = 8;
    RegEnumKeyExW(scratch, 0, first, &length, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(scratch);
    return std::wstring(first) == L"_";
}

// Windows refuses to create a subkey through a handle without
// KEY_CREATE_SUB_KEY (ERROR_ACCESS_DENIED); wine creates it.
bool CreatesThroughAReadOnlyHandle() {
    HKEY scratch = OpenScratch(KEY_READ);
    HKEY key = nullptr;
    LONG error = RegCreateKeyExW(scratch, L"ViaReadOnly", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr);
    if (error == ERROR_SUCCESS) RegCloseKey(key);
    RegCloseKey(scratch);
    return error == ERROR_SUCCESS;
}

// Windows documents 255 units as the longest key name; wine takes 256 (and
// refuses 257 with ERROR_INVALID_PARAMETER, as the in-memory registry does).
bool Accepts256UnitNames() {
    HKEY scratch = OpenScratch(KEY_ALL_ACCESS);
    HKEY key = nullptr;
    LONG error = RegCreateKeyExW(scratch, std::wstring(256, L'n').c_str(), 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (error == ERROR_SUCCESS) RegCloseKey(key);
    RegCloseKey(scratch);
    return error == ERROR_SUCCESS;
}

// The language detection's reads: a REG_SZ stored without its terminator, and
// a file region locked through another handle.
bool AppendsRegistryTerminators() { return wine_deviations::RegistryAppendsTerminators(); }

bool ReadsThroughByteRangeLocks() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) return false;
    return wine_deviations::ReadsIgnoreByteRangeLocks(std::wstring(folder) + L"pelmo-lock-probe.bin");
}

struct Deviation {
    const char* what;
    bool (*present)();
};

const Deviation kWineDeviations[] = {
    {"subkeys are enumerated in lower-case order", EnumeratesInLowerCaseOrder},
    {"subkeys can be created through a KEY_READ handle", CreatesThroughAReadOnlyHandle},
    {"key names of 256 units are accepted", Accepts256UnitNames},
    {"a REG_SZ stored without a terminator gets one", AppendsRegistryTerminators},
    {"reads ignore byte-range locks held through another handle", ReadsThroughByteRangeLocks},
};

TEST_F(WineDeviations, AreExactlyTheListedOnes) {
    const bool wine = wine_deviations::RunningOnWine();
    for (const Deviation& deviation : kWineDeviations) {
        SetUp();  // each probe in a fresh scratch key
        EXPECT_EQ(deviation.present(), wine) << deviation.what;
    }
}

TEST(SystemRegistry, RefusesToDeleteValuesThroughAReadOnlyHandle) {
    // Why removal opens keys with KEY_SET_VALUE besides KEY_READ: without it
    // the listed values could not be deleted.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, registry_scratch::kScratch, 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, registry_scratch::kScratch, 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, L"V"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, registry_scratch::kScratch), ERROR_SUCCESS);
}

}  // namespace
