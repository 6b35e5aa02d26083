// Putting a saved key back (module/saved_registry_tree.h) when any registry
// call of the write-back fails: nothing that was saved and still there is
// lost, nothing appears that neither held, and with no failure the key is
// exactly as saved.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "module/saved_registry_tree.h"
#include "platform/registry_memory.h"
#include "platform/win32_errors.h"
#include "tests/registrar/registry_listing.h"

namespace {

using platform::MemoryRegistry;

const char16_t kPath[] = u"Software\\Classes\\TypeLib\\{6B1F0C2A-3D4E-4F50-8A9B-C0D1E2F30415}";

std::set<std::string> Lines(const MemoryRegistry& registry) {
    std::set<std::string> lines;
    std::istringstream text(testing_registry::Describe(registry));
    for (std::string line; std::getline(text, line);) lines.insert(line);
    return lines;
}

void Put(MemoryRegistry& registry, const std::u16string& below, const char16_t* name, const char16_t* text) {
    const std::u16string path = std::u16string(kPath) + below;
    platform::RegistryKey key = platform::kNoKey;
    ASSERT_EQ(registry.CreateKey(platform::kLocalMachine, path.c_str(), platform::kKeyAllAccess, key), 0u);
    if (text != nullptr) {
        const std::u16string data(text);
        ASSERT_EQ(registry.SetValue(key, name, platform::kRegSz, data.c_str(),
                                    static_cast<std::uint32_t>((data.size() + 1) * 2)),
                  0u);
    }
    ASSERT_EQ(registry.CloseKey(key), 0u);
}

// The machine's library key as it was saved.
void Seed(MemoryRegistry& registry) {
    Put(registry, u"\\1.0", nullptr, u"Other 1.0 Type Library");
    Put(registry, u"\\1.0\\FLAGS", nullptr, u"0");
    Put(registry, u"\\1.0\\HELPDIR", nullptr, u"C:\\Other");
    Put(registry, u"\\1.0\\0\\win32", nullptr, u"C:\\Other\\other32.tlb");
    Put(registry, u"\\1.0\\0\\win64", nullptr, u"C:\\Other\\other64.tlb");
}

// What a platform's removal might leave: some of it changed, some added.
void Change(MemoryRegistry& registry) {
    Put(registry, u"\\1.0", nullptr, u"PelmoHelper 1.0 Type Library");
    Put(registry, u"\\1.0", u"added", u"x");
    Put(registry, u"\\1.0\\0\\win32", nullptr, u"C:\\Pelmo\\PelmoHelper.dll");
    Put(registry, u"\\2.0\\0\\win32", nullptr, u"C:\\Pelmo\\PelmoHelper.dll");
    const std::u16string win64 = std::u16string(kPath) + u"\\1.0\\0";
    platform::RegistryKey key = platform::kNoKey;
    ASSERT_EQ(registry.OpenKey(platform::kLocalMachine, win64.c_str(), platform::kKeyAllAccess, key), 0u);
    ASSERT_EQ(registry.DeleteKey(key, u"win64"), 0u);
    ASSERT_EQ(registry.CloseKey(key), 0u);
}

TEST(SavedRegistryTree, AWriteBackThatFailsAnywhereLosesNothingSavedAndWithoutFailureRestoresAll) {
    long swept = 0;
    for (std::size_t n = 1;; ++n) {
        MemoryRegistry registry;
        Seed(registry);
        const std::set<std::string> saved = Lines(registry);
        SavedRegistryTree tree(registry, platform::kLocalMachine, kPath, 0);
        ASSERT_EQ(tree.SaveError(), 0u);
        Change(registry);
        const std::set<std::string> before = Lines(registry);
        const std::size_t start = registry.CallCount();
        bool injected = false;
        registry.SetFailureHook([&](const platform::RegistryCall& call) -> std::uint32_t {
            if (call.number != start + n) return 0;
            injected = true;
            return platform::kErrorAccessDenied;
        });
        tree.Restore();
        registry.SetFailureHook(nullptr);
        const std::set<std::string> after = Lines(registry);
        EXPECT_EQ(registry.OpenHandleCount(), 0u) << "failing call " << n;
        for (const std::string& line : saved) {
            if (before.count(line) != 0) {
                EXPECT_EQ(after.count(line), 1u) << "failing call " << n << " lost " << line;
            }
        }
        for (const std::string& line : after) {
            EXPECT_TRUE(saved.count(line) != 0 || before.count(line) != 0) << "failing call " << n << " wrote " << line;
        }
        if (!injected) {
            EXPECT_EQ(after, saved);
            break;
        }
        ++swept;
        ASSERT_LT(n, 1000u);
    }
    EXPECT_GT(swept, 10);
}

}  // namespace
