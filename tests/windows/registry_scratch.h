#pragma once
// A private subtree of HKEY_CURRENT_USER for registrar tests against the system
// registry: deleted before and after every test, and checked to be gone. Its
// contents can be listed, and copied into an in-memory registry, so one script
// can run against both and their results can be compared.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "platform/registry_names.h"
#include "registrar/run_script.h"
#include "tests/registrar/registry_listing.h"

namespace registry_scratch {

constexpr wchar_t kScratch[] = L"Software\\PelmoRegistrarTests";
constexpr char16_t kScratch16[] = u"Software\\PelmoRegistrarTests";

// A script body placed inside the scratch key: removal never touches the keys
// above it.
inline std::string InScratch(const std::string& body) {
    return "HKCU { NoRemove Software { NoRemove PelmoRegistrarTests { " + body + " } } }";
}

inline bool Exists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

inline std::vector<std::wstring> SortedSubkeys(HKEY key) {
    std::vector<std::wstring> names;
    wchar_t name[300];
    for (DWORD i = 0;; ++i) {
        DWORD length = 300;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    // Listed in the order the registrar expects of the platform (upper case).
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return platform::CompareNamesIgnoringCase(reinterpret_cast<const char16_t*>(a.c_str()), a.size(),
                                                  reinterpret_cast<const char16_t*>(b.c_str()), b.size()) < 0;
    });
    return names;
}

inline std::vector<platform::MemoryRegistry::Value> SortedValues(HKEY key) {
    std::vector<platform::MemoryRegistry::Value> values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLength = 16384, type = 0, size = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
            break;
        }
        platform::MemoryRegistry::Value value;
        value.name.assign(reinterpret_cast<const char16_t*>(name), nameLength);
        value.type = type;
        value.data.resize(size);
        nameLength = 16384;
        RegEnumValueW(key, i, name, &nameLength, nullptr, &type, value.data.data(), &size);
        values.push_back(value);
    }
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
        return platform::CompareNamesIgnoringCase(a.name.data(), a.name.size(), b.name.data(),
                                                  b.name.size()) < 0;
    });
    return values;
}

// The same lines as testing_registry::DescribeKey, for a key of the system registry.
inline void DescribeSystemKey(HKEY key, const std::string& path, std::string& out) {
    for (const auto& value : SortedValues(key)) {
        out += path + " " + testing_registry::DescribeValue(value) + "\n";
    }
    for (const std::wstring& name : SortedSubkeys(key)) {
        std::string subPath =
            path + "\\" + testing_registry::Narrow(reinterpret_cast<const char16_t*>(name.c_str()));
        out += subPath + "\n";
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            DescribeSystemKey(sub, subPath, out);
            RegCloseKey(sub);
        }
    }
}

inline void CopyKey(HKEY from, platform::MemoryRegistry& to, platform::RegistryKey into) {
    for (const auto& value : SortedValues(from)) {
        ASSERT_EQ(to.SetValue(into, value.name.c_str(), value.type, value.data.data(),
                              static_cast<std::uint32_t>(value.data.size())),
                  0u);
    }
    for (const std::wstring& name : SortedSubkeys(from)) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegOpenKeyExW(from, name.c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS);
        platform::RegistryKey made = 0;
        ASSERT_EQ(to.CreateKey(into, reinterpret_cast<const char16_t*>(name.c_str()),
                               platform::kKeyAllAccess, made),
                  0u);
        CopyKey(sub, to, made);
        RegCloseKey(sub);
        ASSERT_EQ(to.CloseKey(made), 0u);
    }
}

class RegistryScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
        ASSERT_FALSE(Exists(kScratch)) << "the scratch key could not be cleared";
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void TearDown() override {
        EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kScratch), ERROR_SUCCESS);
        EXPECT_FALSE(Exists(kScratch)) << "the scratch key was left behind";
    }

    // Creates a key path below the scratch key, with an optional default value.
    void Make(const std::wstring& path, const wchar_t* defaultValue = nullptr) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kScratch) + L"\\" + path).c_str(),
                                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (defaultValue != nullptr) {
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(defaultValue),
                           static_cast<DWORD>((wcslen(defaultValue) + 1) * sizeof(wchar_t)));
        }
        RegCloseKey(key);
    }

    // Everything below the scratch key, one line per key and per value.
    std::string List() const {
        std::string out;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kScratch, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            DescribeSystemKey(key, "", out);
            RegCloseKey(key);
        }
        return out;
    }

    // Runs the script against the system registry and against an in-memory
    // copy of the scratch key; both must give the same result and leave the
    // same contents. Answers the system registry's result.
    HResult RunOnBoth(const std::string& script, bool registering) {
        platform::MemoryRegistry memory;
        platform::RegistryKey scratch = 0;
        EXPECT_EQ(memory.CreateKey(platform::kCurrentUser, kScratch16, platform::kKeyAllAccess, scratch), 0u);
        HKEY system = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kScratch, 0, KEY_READ, &system), ERROR_SUCCESS);
        CopyKey(system, memory, scratch);
        RegCloseKey(system);
        EXPECT_EQ(memory.CloseKey(scratch), 0u);

        WideString text = testing_registry::Widen(script);
        HResult onSystem = RunScript(text.c_str(), map_, registering ? ScriptMode::Register : ScriptMode::Unregister, platform::SystemRegistry());
        HResult inMemory = RunScript(text.c_str(), map_, registering ? ScriptMode::Register : ScriptMode::Unregister, memory);
        EXPECT_EQ(onSystem, inMemory) << script;
        std::string memoryList;
        testing_registry::DescribeKey(*memory.Find(platform::kCurrentUser, kScratch16), "", memoryList);
        EXPECT_EQ(List(), memoryList) << script;
        EXPECT_EQ(memory.OpenHandleCount(), 0u);
        return onSystem;
    }

    ReplacementMap map_;
};

}  // namespace registry_scratch
