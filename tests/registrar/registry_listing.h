/*
 * Turns a MemoryRegistry into text that a test can compare with one expected string. Describe goes
 * through the roots in a fixed order and hands each to DescribeKey, which lists a key's values
 * before its subkeys and calls itself for each subkey. DescribeValue formats the data by its type,
 * and Narrow keeps names and texts in plain ASCII. A root gets no line of its own, so an empty
 * registry gives an empty string.
 */
#pragma once
// Test helpers: the in-memory registry as readable lines, and text conversions.
#include <cstdio>
#include <string>

#include "platform/registry_memory.h"
#include "platform/wide_string.h"

namespace testing_registry {

// Code units below 0x80 as they are, the rest as \uXXXX.
inline std::string Narrow(const WideString& text) {
    std::string out;
    for (char16_t u : text) {
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else {
            // Room for a backslash, the u, four digits and the terminator: 7 bytes.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
            out += buf;
        }
    }
    return out;
}

// Maps one byte to one unit without decoding; unsigned char keeps bytes above 0x7F from turning
// negative.
inline WideString Widen(const std::string& text) {
    WideString out;
    for (unsigned char c : text) out.push_back(c);
    return out;
}

inline std::string DescribeValue(const platform::MemoryRegistry::Value& value) {
    std::string name = value.name.empty() ? "@" : Narrow(value.name);
    char buf[16];
    if (value.type == platform::kRegSz) {
        WideString text;
        // Units are stored low byte first, so 41 00 gives A. An odd last byte is left out.
        for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
            text.push_back(static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8)));
        }
        if (!text.empty() && text.back() == 0) text.pop_back();
        return name + "=sz:" + Narrow(text);
    }
    // A dword of any other size falls through to the hex form.
    if (value.type == platform::kRegDword && value.data.size() == 4) {
        // The top byte is cast first, since 0x80 shifted by 24 does not fit a 32-bit int.
        unsigned number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                          (static_cast<unsigned>(value.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "%u", number);
        return name + "=dword:" + buf;
    }
    // The longest form, type4294967295: with its terminator, fills the 16 bytes exactly.
    std::snprintf(buf, sizeof buf, "type%u:", static_cast<unsigned>(value.type));
    std::string out = name + "=" + (value.type == platform::kRegBinary ? "hex:" : buf);
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(buf, sizeof buf, i == 0 ? "%02x" : ",%02x", value.data[i]);
        out += buf;
    }
    return out;
}

inline void DescribeKey(const platform::MemoryRegistry::Key& key, const std::string& path,
                        std::string& out) {
    for (const auto* value : key.Values()) out += path + " " + DescribeValue(*value) + "\n";
    for (const auto* sub : key.Subkeys()) {
        std::string subPath = path + "\\" + Narrow(sub->Name());
        out += subPath + "\n";
        DescribeKey(*sub, subPath, out);
    }
}

// Every key (one line) and value (path, name=type:data) under the short root
// names, in the registry's order.
inline std::string Describe(const platform::MemoryRegistry& registry) {
    static const char* const kShort[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKPD", "HKDD", "HKCC"};
    std::string out;
    for (int i = 0; i < 7; ++i) {
        // kShort pairs with kRoots by index, so the two have to keep the same order.
        DescribeKey(*registry.Root(platform::MemoryRegistry::kRoots[i]), kShort[i], out);
    }
    return out;
}

}  // namespace testing_registry
