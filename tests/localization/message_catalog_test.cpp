/*
 * Tests the message catalogue against a fake parser that records its calls and can be held midway,
 * and then against the table shipped with the module. FakeParse is a plain function, so the
 * fixture passes its FakeTable through g_table, set before each test and cleared after it. The
 * threaded tests hold one load inside the parser, wait until another thread is seen retrying for
 * the lock, and only then release the load, so the order of steps does not rest on timing.
 */
#include "localization/message_catalog.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "tests/localization/sync_point.h"

namespace {

using namespace test_sync;

// The brackets belong to the key. Translate drops them and so can show a key that has no entry;
// Lookup returns such a key whole.
const WideString kExplorerKey = u"[[Zolva Toolbar for Internet Explorer doesn't work in Windows Explorer!]]";
const WideString kHelperKey = u"[[If you see this message, you have disabled the helper object of the plugin!]]";
const WideString kHelperEn = u"If you see this message, you have disabled the helper object of the plugin!";
const WideString kHelperRu = u"Вспомогательный объект для тулбара отключен в настройках броузера.";

// A table parser the tests control: it records each parse, fails for one
// identifier, and can be held inside a parse (that is, inside the write lock).
constexpr std::uint16_t kTableId = 7;
constexpr std::uint16_t kMissingTableId = 999;

struct FakeTable {
    // Guards parsedLanguages only. The event pointers are set before the threads start, and later
    // touched by one parse at a time, under the catalogue's write lock.
    std::mutex mutex;
    std::vector<WideString> parsedLanguages;
    Event* insideParse = nullptr;   // set when a parse has begun
    Event* releaseParse = nullptr;  // the parse goes on once this is set

    std::vector<WideString> Parsed() {
        std::lock_guard<std::mutex> hold(mutex);
        return parsedLanguages;
    }
};
FakeTable* g_table = nullptr;

bool FakeParse(std::uint16_t resourceId, const char16_t* language, MessageMap& messages) {
    messages.clear();
    {
        std::lock_guard<std::mutex> hold(g_table->mutex);
        // Recorded before the hold and before the failure check, so a held or failing parse is in
        // the list too.
        g_table->parsedLanguages.push_back(language);
    }
    if (g_table->insideParse != nullptr) {
        Event* inside = g_table->insideParse;
        Event* release = g_table->releaseParse;
        g_table->insideParse = nullptr;  // only the first parse is held
        // Signals before it waits: the test sets release only after it has seen inside, so the
        // other order would block both threads.
        inside->Set();
        release->Wait();
    }
    if (resourceId != kTableId) return false;
    messages[u"[[greeting]]"] = u"hello in " + WideString(language);
    messages[u"[[blank]]"] = u"";
    return true;
}

class MessageCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { g_table = &table; }
    void TearDown() override { g_table = nullptr; }
    FakeTable table;
    // Built before SetUp points g_table at the table, so the constructor must not parse: FakeParse
    // would go through a null pointer.
    MessageCatalog catalog{FakeParse};
};

TEST_F(MessageCatalogTest, StartsNeverLoaded) {
    EXPECT_FALSE(catalog.IsLoaded());
    EXPECT_EQ(catalog.Language(), u"??");
    EXPECT_TRUE(catalog.Messages().empty());
    EXPECT_EQ(catalog.Lookup(u"[[greeting]]"), u"[[greeting]]");
    EXPECT_TRUE(table.Parsed().empty());
}

TEST_F(MessageCatalogTest, LoadsOncePerLanguageAndReparsesOnChange) {
    EXPECT_TRUE(catalog.Load(kTableId, u"ru"));
    EXPECT_TRUE(catalog.Load(kTableId, u"ru"));
    EXPECT_EQ(table.Parsed(), std::vector<WideString>{u"ru"});
    EXPECT_EQ(catalog.Lookup(u"[[greeting]]"), u"hello in ru");

    EXPECT_TRUE(catalog.Load(kTableId, u"RU"));  // codes compare exactly
    EXPECT_TRUE(catalog.Load(kTableId, u"de"));
    EXPECT_EQ(table.Parsed(), (std::vector<WideString>{u"ru", u"RU", u"de"}));
    EXPECT_TRUE(catalog.IsLoaded());
    EXPECT_EQ(catalog.Language(), u"de");
    EXPECT_EQ(catalog.Lookup(u"[[greeting]]"), u"hello in de");
}

TEST_F(MessageCatalogTest, FailedLoadEmptiesAndRetriesEveryTime) {
    ASSERT_TRUE(catalog.Load(kTableId, u"ru"));
    EXPECT_FALSE(catalog.Load(kMissingTableId, u"de"));
    EXPECT_FALSE(catalog.IsLoaded());
    EXPECT_EQ(catalog.Language(), u"??");
    EXPECT_TRUE(catalog.Messages().empty());
    EXPECT_EQ(catalog.Translate(u"[[greeting]]"), u"greeting");

    EXPECT_FALSE(catalog.Load(kMissingTableId, u"de"));  // parsed again
    EXPECT_TRUE(catalog.Load(kTableId, u"??"));          // "??" is no loaded language
    EXPECT_EQ(table.Parsed(), (std::vector<WideString>{u"ru", u"de", u"de", u"??"}));
}

TEST_F(MessageCatalogTest, EmptyTextIsAnEntryAndAMissingKeyStandsForItself) {
    ASSERT_TRUE(catalog.Load(kTableId, u"en"));
    EXPECT_EQ(catalog.Lookup(u"[[blank]]"), u"");
    EXPECT_EQ(catalog.Translate(u"[[blank]]"), u"");
    EXPECT_EQ(catalog.Lookup(u"[[unknown]]"), u"[[unknown]]");
    // No entry has this key, so the key itself is the text: the brackets go and {{product}}
    // becomes the product's name.
    EXPECT_EQ(catalog.Translate(u"[[Welcome to {{product}}]]"), u"Welcome to Zolva Toolbar for Internet Explorer");
}

TEST_F(MessageCatalogTest, LookupDuringLoadWaitsAndSeesTheNewEntries) {
    ASSERT_TRUE(catalog.Load(kTableId, u"en"));
    SleepCounter sleeps;
    Event inside, release;
    table.insideParse = &inside;
    table.releaseParse = &release;

    std::thread loader([&] { EXPECT_TRUE(catalog.Load(kTableId, u"ru")); });
    EXPECT_TRUE(inside.Wait());  // the load holds the write lock now

    Event lookedUp;
    WideString seen;
    std::thread reader([&] {
        // Marks the thread so that WaitForRetry(kFirst) can tell its waiting from that of others.
        t_role = kFirst;
        seen = catalog.Lookup(u"[[greeting]]");
        lookedUp.Set();
    });
    EXPECT_TRUE(sleeps.WaitForRetry(kFirst));  // the lookup found the writer and waits
    EXPECT_FALSE(lookedUp.IsSet());

    release.Set();
    loader.join();
    reader.join();
    // The old text, "hello in en", would mean the lookup had been served before the load ended.
    EXPECT_EQ(seen, u"hello in ru");
}

TEST_F(MessageCatalogTest, ConcurrentLoadsRunOneAfterTheOther) {
    SleepCounter sleeps;
    Event inside, release;
    table.insideParse = &inside;
    table.releaseParse = &release;

    std::thread first([&] { EXPECT_TRUE(catalog.Load(kTableId, u"ru")); });
    EXPECT_TRUE(inside.Wait());
    std::thread second([&] {
        t_role = kSecond;
        EXPECT_TRUE(catalog.Load(kTableId, u"de"));
    });
    EXPECT_TRUE(sleeps.WaitForRetry(kSecond));
    // The second load is waiting for the lock and has not reached the parser, which would have
    // added "de".
    EXPECT_EQ(table.Parsed(), std::vector<WideString>{u"ru"});

    release.Set();
    first.join();
    second.join();
    EXPECT_EQ(table.Parsed(), (std::vector<WideString>{u"ru", u"de"}));
    EXPECT_EQ(catalog.Language(), u"de");
    EXPECT_EQ(catalog.Lookup(u"[[greeting]]"), u"hello in de");
}

// The module's own catalogue reads the shipped table.
TEST(ShippedMessageCatalog, GlobalStartsNeverLoaded) {
    // Holds only while no other test in the same program has loaded the global catalogue. The text
    // still comes out in English because the key contains it.
    EXPECT_FALSE(g_messageCatalog.IsLoaded());
    EXPECT_EQ(g_messageCatalog.Language(), u"??");
    EXPECT_EQ(g_messageCatalog.Translate(kHelperKey), kHelperEn);
}

TEST(ShippedMessageCatalog, TranslatesFromTheShippedTable) {
    MessageCatalog catalog;
    ASSERT_TRUE(catalog.Load(kMessageTableResourceId, u"ru"));
    EXPECT_EQ(catalog.Translate(kHelperKey), kHelperRu);
    // The two messages and an entry for the empty key, which the table's blank rows leave behind.
    EXPECT_EQ(catalog.Messages().size(), 3u);

    // "pp" names no language: its column is empty, so the texts are English.
    ASSERT_TRUE(catalog.Load(kMessageTableResourceId, u"pp"));
    EXPECT_EQ(catalog.Language(), u"pp");
    EXPECT_EQ(catalog.Translate(kHelperKey), kHelperEn);
    EXPECT_EQ(catalog.Translate(kExplorerKey), u"Zolva Toolbar for Internet Explorer doesn't work in Windows Explorer!");

    // The text and the language it was loaded for, from one read.
    ASSERT_TRUE(catalog.Load(kMessageTableResourceId, u"de"));
    WideString language;
    EXPECT_EQ(catalog.Translate(kHelperKey, language),
              u"Wenn Sie diese Meldung sehen, haben Sie das Hilfsobjekt des Plug-ins deaktiviert!");
    EXPECT_EQ(language, u"de");

    // A loaded code is not loaded again, whatever the identifier.
    EXPECT_TRUE(catalog.Load(kMissingTableId, u"de"));
    // "ru" is not the loaded code, so the parser runs, finds no such resource, and the German
    // entries are dropped.
    EXPECT_FALSE(catalog.Load(kMissingTableId, u"ru"));
    EXPECT_EQ(catalog.Language(), u"??");
    EXPECT_TRUE(catalog.Messages().empty());
    EXPECT_EQ(catalog.Translate(kHelperKey), kHelperEn);
    // language still holds "de" from the call above and must be overwritten.
    EXPECT_EQ(catalog.Translate(kHelperKey, language), kHelperEn);
    EXPECT_EQ(language, u"??");  // a failed load: no language, left to right
}

}  // namespace
