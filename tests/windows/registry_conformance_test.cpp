// The in-memory registry answers as the system registry does for the names
// and handles the registrar passes: the same calls on both, the same codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/windows/registry_scratch.h"

namespace {

using namespace platform;
using RegistryConformance = registry_scratch::RegistryScratchTest;

// Runs a fixed sequence of calls below `base` and records every answer.
std::vector<std::uint32_t> Probe(Registry& registry) {
    // The two result vectors are compared position by position, so the order of the calls below is
    // part of the test. Both registries must go through exactly this sequence.
    std::vector<std::uint32_t> codes;
    RegistryKey base = kNoKey;
    codes.push_back(registry.CreateKey(kCurrentUser, registry_scratch::kScratch16, kKeyAllAccess, base));
    // A refused open adds one code and a successful one adds two, the open and the close. If the
    // registries disagree on success, every later entry shifts as well, so the first difference is
    // the one to read.
    auto open = [&](RegistryKey parent, const std::u16string& name, std::uint32_t access) {
        RegistryKey key = kNoKey;
        std::uint32_t e = registry.OpenKey(parent, name.c_str(), access, key);
        codes.push_back(e);
        if (e == 0) codes.push_back(registry.CloseKey(key));
    };
    auto create = [&](RegistryKey parent, const std::u16string& name) {
        RegistryKey key = kNoKey;
        std::uint32_t e = registry.CreateKey(parent, name.c_str(), kKeyAllAccess, key);
        codes.push_back(e);
        if (e == 0) codes.push_back(registry.CloseKey(key));
    };
    create(base, u"A\\B");
    create(base, u"Trailing\\");
    create(base, u"\\Leading");
    create(base, u"Twice\\\\Sep");
    // 257 characters is over the registry's limit of 255 for a single key name.
    create(base, std::u16string(257, u'x'));
    create(base, u"");
    // Looks up the key created as A\B in lower case, since registry names ignore case.
    open(base, u"a\\b", kKeyRead);
    open(base, u"Twice\\Sep", kKeyRead);
    open(base, u"", kKeyRead);
    open(base, u"\\A", kKeyRead);
    open(base, u"Missing", kKeyRead);
    open(base, std::u16string(300, u'y'), kKeyRead);

    RegistryKey a = kNoKey;
    codes.push_back(registry.OpenKey(base, u"A", kKeyRead, a));
    codes.push_back(registry.SetValue(a, u"V", kRegSz, u"x", 4));     // read-only handle
    codes.push_back(registry.DeleteValue(a, u"V"));
    codes.push_back(registry.DeleteKey(base, u"A"));                  // has a subkey
    char16_t name[256];
    // Only the codes are recorded, not the text in `name`. With room for 1 the terminator after
    // "B" has no place, and index 1 lies past the only subkey.
    codes.push_back(registry.EnumKey(a, 0, name, 2));                 // "B" fits in 2
    codes.push_back(registry.EnumKey(a, 0, name, 1));
    codes.push_back(registry.EnumKey(a, 1, name, 256));
    // A call that leaves `count` alone records 99, so the registries must also agree on whether it
    // is written.
    std::uint32_t count = 99;
    codes.push_back(registry.QuerySubkeyCount(a, count));
    codes.push_back(count);
    codes.push_back(registry.DeleteKey(a, u"B"));                     // through a KEY_READ parent
    // The same call again, now that the first one may have removed B.
    codes.push_back(registry.DeleteKey(a, u"B"));
    codes.push_back(registry.DeleteValue(base, u"Missing"));
    codes.push_back(registry.CloseKey(a));
    codes.push_back(registry.CloseKey(a));

    RegistryKey gone = kNoKey;
    // The key is deleted while `gone` is still open, to record what a handle to a deleted key
    // answers.
    codes.push_back(registry.CreateKey(base, u"Gone", kKeyAllAccess, gone));
    codes.push_back(registry.DeleteKey(base, u"Gone"));
    codes.push_back(registry.SetValue(gone, u"V", kRegSz, u"x", 4));
    codes.push_back(registry.QuerySubkeyCount(gone, count));
    codes.push_back(registry.CloseKey(gone));

    RegistryKey leaf = kNoKey;
    codes.push_back(registry.OpenKey(base, u"Trailing", kKeyAllAccess, leaf));
    codes.push_back(registry.DeleteKey(leaf, u""));                   // the leaf itself
    codes.push_back(registry.CloseKey(leaf));
    open(base, u"Trailing", kKeyRead);
    codes.push_back(registry.DeleteKey(kCurrentUser, u""));           // a root stays
    codes.push_back(registry.CloseKey(base));
    return codes;
}

TEST_F(RegistryConformance, SameAnswersAsTheSystemRegistry) {
    MemoryRegistry memory;
    // The fixture has already made the scratch key in the system registry, while the in-memory one
    // starts without it. The first CreateKey therefore opens in one and creates in the other, and
    // its code must still match.
    std::vector<std::uint32_t> expected = Probe(SystemRegistry());
    EXPECT_EQ(Probe(memory), expected);
    EXPECT_EQ(memory.OpenHandleCount(), 0u);
}

}  // namespace
