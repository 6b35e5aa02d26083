// The in-memory registry behaves as the system registry does under wine, as
// far as the registrar relies on it.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry_memory.h"
#include "tests/registrar/registry_listing.h"

namespace {

using namespace platform;
using testing_registry::Describe;
using testing_registry::Narrow;

// GoogleTest makes a new fixture object for each test, and with it an empty registry, so no key
// carries over from one test to the next.
class MemoryRegistryTest : public ::testing::Test {
protected:
    // A failed creation is reported without ending the test, so the handle that comes back may be
    // unusable. The caller owns the handle and has to pass it to Close.
    RegistryKey Create(RegistryKey parent, const std::u16string& name,
                       std::uint32_t access = kKeyAllAccess) {
        RegistryKey key = kNoKey;
        EXPECT_EQ(registry.CreateKey(parent, name.c_str(), access, key), kErrorSuccess)
            << Narrow(name);
        return key;
    }
    std::uint32_t Open(RegistryKey parent, const std::u16string& name, std::uint32_t access,
                       RegistryKey& key) {
        return registry.OpenKey(parent, name.c_str(), access, key);
    }
    void Close(RegistryKey key) { EXPECT_EQ(registry.CloseKey(key), kErrorSuccess); }
    // GoogleTest runs this after the body even when an ASSERT ended it early, so a handle left
    // open fails here as well. Root handles do not count: NamesFollowThePlatformsPathRules opens
    // one and does not close it.
    void TearDown() override { EXPECT_EQ(registry.OpenHandleCount(), 0u); }

    MemoryRegistry registry;
};

TEST_F(MemoryRegistryTest, NamesAreCaseInsensitiveAndKeepTheirFirstCase) {
    Close(Create(kClassesRoot, u"MixedCase"));
    RegistryKey key = kNoKey;
    ASSERT_EQ(Open(kClassesRoot, u"MIXEDCASE", kKeyRead, key), kErrorSuccess);
    Close(key);
    Close(Create(kClassesRoot, u"mixedcase"));
    // The key made here with lower-case accented letters is opened below with capital ones, so
    // case folding has to go beyond ASCII.
    key = Create(kClassesRoot, u"\u00e9t\u00e9");
    // Sizes are in bytes: one letter and its terminator are 2 units of 2 bytes, hence 4.
    ASSERT_EQ(registry.SetValue(key, u"Name", kRegSz, u"a", 4), kErrorSuccess);
    ASSERT_EQ(registry.SetValue(key, u"NAME", kRegSz, u"b", 4), kErrorSuccess);
    Close(key);
    ASSERT_EQ(Open(kClassesRoot, u"\u00c9T\u00c9", kKeyRead, key), kErrorSuccess);
    Close(key);
    // The write under NAME replaced the data, yet the value is still listed as Name, once and not
    // twice.
    EXPECT_EQ(Describe(registry),
              "HKCR\\MixedCase\n"
              "HKCR\\\\u00e9t\\u00e9\n"
              "HKCR\\\\u00e9t\\u00e9 Name=sz:b\n");
}

// Names compare by their upper-cased code units: a1 counts as A1 and follows A, and b counts as B
// and comes before Z (0x5A). The signs [ (0x5B) and _ (0x5F) follow Z but lie below the lower-case
// letters, so comparing in lower case would put them first.
TEST_F(MemoryRegistryTest, SubkeysAreListedInOrdinalUpperCaseOrder) {
    RegistryKey parent = Create(kClassesRoot, u"Enum");
    for (const char16_t* name : {u"b", u"A", u"_x", u"a1", u"[", u"Z", u"~", u"\u00e9", u"\u00c9t"}) {
        Close(Create(parent, name));
    }
    std::string order;
    char16_t name[256];
    std::uint32_t index = 0;
    // The loop ends at the first answer other than success and leaves index at 9, one past the
    // last subkey, which is asked for again below.
    for (; registry.EnumKey(parent, index, name, 256) == kErrorSuccess; ++index) {
        order += Narrow(name) + " ";
    }
    EXPECT_EQ(order, "A a1 b Z [ _x ~ \\u00e9 \\u00c9t ");
    EXPECT_EQ(registry.EnumKey(parent, index, name, 256), kErrorNoMoreItems);
    EXPECT_EQ(registry.EnumKey(parent, 0, name, 1), kErrorMoreData);  // "A" needs 2 units
    std::uint32_t count = 0;
    EXPECT_EQ(registry.QuerySubkeyCount(parent, count), kErrorSuccess);
    EXPECT_EQ(count, 9u);
    Close(parent);
}

TEST_F(MemoryRegistryTest, HandlesCarryTheirAccessRights) {
    Close(Create(kClassesRoot, u"K\\Existing"));
    RegistryKey readOnly = kNoKey;
    ASSERT_EQ(Open(kClassesRoot, u"K", kKeyRead, readOnly), kErrorSuccess);
    EXPECT_EQ(registry.SetValue(readOnly, u"v", kRegSz, u"x", 4), kErrorAccessDenied);
    // There is no value v, as the write above was refused, but the answer is still access denied:
    // the right is tested before the value is looked for.
    EXPECT_EQ(registry.DeleteValue(readOnly, u"v"), kErrorAccessDenied);
    RegistryKey child = kNoKey;
    EXPECT_EQ(registry.CreateKey(readOnly, u"New", kKeyAllAccess, child), kErrorAccessDenied);
    // An existing subkey can still be reached, and deleted, through it.
    ASSERT_EQ(registry.CreateKey(readOnly, u"Existing", kKeyAllAccess, child), kErrorSuccess);
    Close(child);
    EXPECT_EQ(registry.DeleteKey(readOnly, u"Existing"), kErrorSuccess);
    Close(readOnly);

    RegistryKey writeOnly = kNoKey;
    // Write access does not include the right to count or list subkeys, so both queries are
    // refused although K exists.
    ASSERT_EQ(Open(kClassesRoot, u"K", kKeyWrite, writeOnly), kErrorSuccess);
    std::uint32_t count = 0;
    char16_t name[8];
    EXPECT_EQ(registry.QuerySubkeyCount(writeOnly, count), kErrorAccessDenied);
    EXPECT_EQ(registry.EnumKey(writeOnly, 0, name, 8), kErrorAccessDenied);
    Close(writeOnly);
}

TEST_F(MemoryRegistryTest, WriteProtectedKeysOpenForReadingOnly) {
    Close(Create(kClassesRoot, u"Locked\\Inner"));
    ASSERT_TRUE(registry.SetWriteProtected(kClassesRoot, u"Locked", true));
    RegistryKey key = kNoKey;
    EXPECT_EQ(Open(kClassesRoot, u"Locked", kKeyAllAccess, key), kErrorAccessDenied);
    EXPECT_EQ(registry.CreateKey(kClassesRoot, u"Locked", kKeyAllAccess, key), kErrorAccessDenied);
    ASSERT_EQ(Open(kClassesRoot, u"Locked", kKeyRead, key), kErrorSuccess);
    Close(key);
    // Inner goes first so that Locked is a leaf. With a subkey left, the next deletion would be
    // refused with the same code whether or not the protection worked.
    EXPECT_EQ(registry.DeleteKey(kClassesRoot, u"Locked\\Inner"), kErrorSuccess);
    EXPECT_EQ(registry.DeleteKey(kClassesRoot, u"Locked"), kErrorAccessDenied);
}

TEST_F(MemoryRegistryTest, DeletionNeedsALeafThatExists) {
    Close(Create(kClassesRoot, u"A\\B"));
    EXPECT_EQ(registry.DeleteKey(kClassesRoot, u"A"), kErrorAccessDenied);
    EXPECT_EQ(registry.DeleteKey(kClassesRoot, u"Missing"), kErrorFileNotFound);
    EXPECT_EQ(registry.DeleteKey(kClassesRoot, nullptr), kErrorInvalidParameter);
    EXPECT_EQ(registry.DeleteKey(kClassesRoot, u""), kErrorAccessDenied);  // a root stays
    RegistryKey key = kNoKey;
    EXPECT_EQ(registry.DeleteValue(kClassesRoot, u"Missing"), kErrorFileNotFound);
    // The path matches in any case and removes B alone; A is then a leaf and can be deleted below.
    EXPECT_EQ(registry.DeleteKey(kClassesRoot, u"a\\b"), kErrorSuccess);
    EXPECT_EQ(Open(kClassesRoot, u"A\\B", kKeyRead, key), kErrorFileNotFound);
    EXPECT_EQ(registry.DeleteKey(kClassesRoot, u"A"), kErrorSuccess);
    EXPECT_EQ(Describe(registry), "");
}

TEST_F(MemoryRegistryTest, NamesFollowThePlatformsPathRules) {
    RegistryKey key = kNoKey;
    // A path creates every level; repeated and trailing separators are ignored.
    Close(Create(kClassesRoot, u"P\\\\Q\\"));
    ASSERT_EQ(Open(kClassesRoot, u"p\\q", kKeyRead, key), kErrorSuccess);
    Close(key);
    EXPECT_EQ(Open(kClassesRoot, u"\\P", kKeyRead, key), kErrorBadPathname);
    EXPECT_EQ(registry.CreateKey(kClassesRoot, u"\\N", kKeyAllAccess, key), kErrorBadPathname);
    // Up to 256 units per level.
    Close(Create(kClassesRoot, std::u16string(256, u'x')));
    // 257 is the first length past the limit. Such a name is an invalid parameter even to open or
    // delete, which tells it apart from a name that merely does not exist and gives
    // kErrorFileNotFound.
    for (std::size_t length : {257u, 260u, 16384u}) {
        std::u16string name(length, u'y');
        EXPECT_EQ(registry.CreateKey(kClassesRoot, name.c_str(), kKeyAllAccess, key),
                  kErrorInvalidParameter);
        EXPECT_EQ(Open(kClassesRoot, name, kKeyRead, key), kErrorInvalidParameter);
        EXPECT_EQ(registry.DeleteKey(kClassesRoot, name.c_str()), kErrorInvalidParameter);
    }
    // The empty name is the key itself: a root answers its own handle.
    ASSERT_EQ(Open(kClassesRoot, u"", kKeyRead, key), kErrorSuccess);
    // No Close follows, since opening a root by the empty name adds no handle to the count that
    // TearDown checks.
    EXPECT_EQ(key, kClassesRoot);
    RegistryKey p = kNoKey, same = kNoKey;
    ASSERT_EQ(Open(kClassesRoot, u"P", kKeyAllAccess, p), kErrorSuccess);
    ASSERT_EQ(registry.CreateKey(p, u"", kKeyAllAccess, same), kErrorSuccess);
    // Below a root the empty name gives a second handle to the same key, which has to be closed on
    // its own.
    EXPECT_NE(same, p);
    ASSERT_EQ(registry.SetValue(same, u"viaEmpty", kRegSz, u"x", 4), kErrorSuccess);
    Close(same);
    // OpenKey takes a null name like an empty one, whereas DeleteKey answers a null name with
    // kErrorInvalidParameter.
    ASSERT_EQ(registry.OpenKey(p, nullptr, kKeyRead, same), kErrorSuccess);
    Close(same);
    Close(p);
    const auto* found = registry.Find(kClassesRoot, u"P");
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found->FindValue(u"VIAEMPTY"), nullptr);
    // Deleting the empty name through a leaf's handle deletes that leaf.
    ASSERT_EQ(Open(kClassesRoot, u"P\\Q", kKeyAllAccess, p), kErrorSuccess);
    EXPECT_EQ(registry.DeleteKey(p, u""), kErrorSuccess);
    // The handle outlives the key it was used to delete and still has to be closed.
    Close(p);
    EXPECT_EQ(registry.Find(kClassesRoot, u"P\\Q"), nullptr);
}

TEST_F(MemoryRegistryTest, HandlesToADeletedKeyAnswerKeyDeleted) {
    RegistryKey key = Create(kClassesRoot, u"Gone");
    ASSERT_EQ(registry.DeleteKey(kClassesRoot, u"Gone"), kErrorSuccess);
    std::uint32_t count = 0;
    RegistryKey child = kNoKey;
    EXPECT_EQ(registry.SetValue(key, u"v", kRegSz, u"x", 4), kErrorKeyDeleted);
    EXPECT_EQ(registry.QuerySubkeyCount(key, count), kErrorKeyDeleted);
    EXPECT_EQ(registry.CreateKey(key, u"x", kKeyAllAccess, child), kErrorKeyDeleted);
    // Closing still works on a deleted key's handle and gives it up; the second close then finds
    // no such handle.
    EXPECT_EQ(registry.CloseKey(key), kErrorSuccess);
    EXPECT_EQ(registry.CloseKey(key), kErrorInvalidHandle);
    EXPECT_EQ(registry.CloseKey(kClassesRoot), kErrorSuccess);  // roots are never closed
}

TEST_F(MemoryRegistryTest, FailureHookSeesEveryCallAndStopsIt) {
    std::vector<std::string> seen;
    // A non-zero return becomes the call's result and keeps the call from taking effect; zero lets
    // it run. Calls are numbered from 1 and a refused one counts, so SetValue is number 2 and the
    // close number 3. A close carries no name, hence the dash.
    registry.SetFailureHook([&](const RegistryCall& call) -> std::uint32_t {
        seen.push_back(std::to_string(call.number) + " " + Narrow(call.keyPath) + " " +
                       (call.name ? Narrow(call.name) : "-"));
        return call.operation == RegistryOperation::SetValue ? kErrorAccessDenied : 0;
    });
    RegistryKey key = Create(kClassesRoot, u"Hooked");
    EXPECT_EQ(registry.SetValue(key, u"v", kRegSz, u"x", 4), kErrorAccessDenied);
    Close(key);
    EXPECT_EQ(seen, (std::vector<std::string>{"1 HKEY_CLASSES_ROOT Hooked",
                                              "2 HKEY_CLASSES_ROOT\\Hooked v",
                                              "3 HKEY_CLASSES_ROOT\\Hooked -"}));
    EXPECT_EQ(registry.CallCount(), 3u);
    EXPECT_EQ(Describe(registry), "HKCR\\Hooked\n");
}

TEST_F(MemoryRegistryTest, ObserverSeesChangesThatTookEffect) {
    std::vector<std::string> seen;
    // The kinds print as their enum values: the expected lines show 0 for a created key, 1 for a
    // set value, 2 for a deleted value and 3 for a deleted key. Creating A\B reports both levels,
    // parent first.
    registry.SetObserver([&](const RegistryChange& change) {
        seen.push_back(std::to_string(static_cast<int>(change.kind)) + " " +
                       Narrow(change.keyPath) + " " + Narrow(change.valueName));
    });
    RegistryKey key = Create(kClassesRoot, u"A\\B");
    Close(Create(kClassesRoot, u"a"));  // exists: no change
    // A null name and an empty one both stand for the default value, so the deletion below undoes
    // this write. The second deletion finds nothing and adds no line.
    EXPECT_EQ(registry.SetValue(key, nullptr, kRegSz, u"x", 4), kErrorSuccess);
    EXPECT_EQ(registry.DeleteValue(key, u""), kErrorSuccess);
    EXPECT_EQ(registry.DeleteValue(key, u""), kErrorFileNotFound);
    Close(key);
    EXPECT_EQ(registry.DeleteKey(kClassesRoot, u"A\\B"), kErrorSuccess);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "0 HKEY_CLASSES_ROOT\\A ", "0 HKEY_CLASSES_ROOT\\A\\B ",
                        "1 HKEY_CLASSES_ROOT\\A\\B ", "2 HKEY_CLASSES_ROOT\\A\\B ",
                        "3 HKEY_CLASSES_ROOT\\A\\B "}));
}

}  // namespace
