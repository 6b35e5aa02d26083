// Every allocation of a catalogue load, a translation and the language
// detection failed in turn: the documented outcome, and nothing leaked.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "localization/message_catalog.h"
#include "localization/ui_language.h"
#include "tests/support/failing_allocator.h"

namespace {

using failing_allocator::Allocation;
using failing_allocator::LiveAllocations;
using failing_allocator::Sweep;

// The German entries are first read by a separate catalogue with nothing made to fail, and serve
// as the yardstick. The sweep then runs on a new catalogue and on one that already holds English,
// because a failed load must also drop entries that were there before.
TEST(LocalizationAllocationFailure, FailedLoadLeavesTheEmptyFailedCatalogue) {
    MessageMap german;
    {
        MessageCatalog reference;
        ASSERT_TRUE(reference.Load(kMessageTableResourceId, u"de"));
        german = reference.Messages();
        ASSERT_FALSE(german.empty());
    }
    for (bool loadedBefore : {false, true}) {
        bool loaded = false;
        long live = 0;
        bool stateChecked = false;
        const long allocations = Sweep(
            Allocation::OperatorNew,
            [&] {
                // live holds the starting count here and the difference after the inner block. The
                // catalogue is created and destroyed in between, so a nonzero result is memory
                // that outlived it.
                live = LiveAllocations();
                {
                    MessageCatalog catalog;
                    if (loadedBefore) {
                        failing_allocator::Exempt exempt;
                        ASSERT_TRUE(catalog.Load(kMessageTableResourceId, u"en"));
                    }
                    loaded = catalog.Load(kMessageTableResourceId, u"de");
                    // Stays in scope to the end of the block: the comparisons, and the second load
                    // in the failure branch, must not meet the injected failure.
                    failing_allocator::Exempt exempt;
                    if (loaded) {
                        EXPECT_EQ(catalog.Language(), u"de");
                        EXPECT_EQ(catalog.Messages(), german);
                    } else {
                        EXPECT_FALSE(catalog.IsLoaded());
                        EXPECT_EQ(catalog.Language(), u"??");
                        EXPECT_TRUE(catalog.Messages().empty());
                        // The next load parses again and succeeds.
                        EXPECT_TRUE(catalog.Load(kMessageTableResourceId, u"de"));
                        EXPECT_EQ(catalog.Messages(), german);
                    }
                    stateChecked = true;
                }
                live = LiveAllocations() - live;
            },
            [&](long k, bool failed) {
                SCOPED_TRACE("allocation " + std::to_string(k));
                EXPECT_TRUE(stateChecked);
                EXPECT_EQ(loaded, !failed);
                EXPECT_EQ(live, 0);
            });
        EXPECT_GT(allocations, 0);
    }
}

TEST(LocalizationAllocationFailure, TranslationThrowsOrTranslatesAndReleasesTheLock) {
    MessageCatalog catalog;
    ASSERT_TRUE(catalog.Load(kMessageTableResourceId, u"en"));
    // A copy, because the loads in the check callback replace the catalogue's entries while this
    // loop is still walking them.
    const MessageMap messages = catalog.Messages();
    ASSERT_FALSE(messages.empty());
    for (const auto& entry : messages) {
        const WideString expected = catalog.Translate(entry.first);
        WideString text;
        bool threw = false;
        long live = 0;
        Sweep(
            Allocation::OperatorNew,
            [&] {
                live = LiveAllocations();
                threw = false;
                try {
                    WideString translated = catalog.Translate(entry.first);
                    // text outlives the run, so the copy into it is exempted; translated itself is
                    // gone at the end of the try block, before the count is taken.
                    failing_allocator::Exempt exempt;
                    text = translated;
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                live = LiveAllocations() - live;
            },
            [&](long k, bool failed) {
                SCOPED_TRACE("allocation " + std::to_string(k));
                // Translate has no failure result of its own: bad_alloc must come out, and a run
                // with a failed allocation may not quietly return a text.
                EXPECT_EQ(threw, failed);
                if (!failed) {
                    EXPECT_EQ(text, expected);
                }
                EXPECT_EQ(live, 0);
                // The read lock was given back: a load (write mode) gets through.
                EXPECT_TRUE(catalog.Load(kMessageTableResourceId, k % 2 ? u"de" : u"en"));
            });
        ASSERT_TRUE(catalog.Load(kMessageTableResourceId, u"en"));
    }
}

// A settings file naming "de" and a registry value "ru".
class FakeSources final : public UiLanguageSources {
public:
    std::uint32_t ExpandEnvironmentVariables(const char16_t*, char16_t* buffer,
                                             std::uint32_t bufferSize) const override {
        const WideString path = u"C:\\Users\\u\\Application Data\\Zolva\\shared.xml";
        // The return value counts the terminator, and a buffer that is too small is left
        // unwritten. The path has 44 units: a bufferSize of 44 returns 45 and copies nothing,
        // while 45 is just enough, as the loop runs up to and including index 44, the terminating
        // zero.
        if (path.size() + 1 > bufferSize) return static_cast<std::uint32_t>(path.size() + 1);
        for (std::size_t i = 0; i <= path.size(); ++i) buffer[i] = path.c_str()[i];
        return static_cast<std::uint32_t>(path.size() + 1);
    }
    bool ReadFileBytes(const WideString&, std::string& bytes) const override {
        // The padding brings the text to 1052 bytes, too long for a short-string buffer, so
        // building it allocates and the sweep can make the read fail.
        bytes = std::string(500, ' ') + "<Settings><LastLanguage>de</LastLanguage></Settings>" + std::string(500, ' ');
        return true;
    }
    std::uint32_t ReadUserRegistryValue(const char16_t*, const char16_t*, unsigned char* buffer,
                                        std::uint32_t& byteCount, std::uint32_t& type) const override {
        const unsigned char ru[] = {'r', 0, 'u', 0, 0, 0};
        for (std::size_t i = 0; i < sizeof(ru); ++i) buffer[i] = ru[i];
        // Six bytes: "ru" and its terminator as UTF-16LE. The incoming byteCount is not looked at,
        // so the caller's buffer must hold at least that many.
        byteCount = sizeof(ru);
        type = 1;  // REG_SZ
        return 0;
    }
};

TEST(LocalizationAllocationFailure, DetectionFallsBackToTheRegistryValue) {
    const FakeSources sources;
    // Long enough that a copy of it allocates. Neither expected answer is this text, so a
    // detection that gave up on both sources would be noticed.
    const WideString fallback = u"en-default-longer-than-a-short-string";
    WideString language;
    long live = 0;
    const long allocations = Sweep(
        Allocation::OperatorNew,
        [&] {
            live = LiveAllocations();
            WideString detected = DetectUiLanguage(fallback, sources);
            failing_allocator::Exempt exempt;
            language = detected;
            // detected is still in scope when the count is taken. Assigning an empty string may
            // keep the old buffer, so shrink_to_fit is asked to give it back first.
            detected = WideString();
            detected.shrink_to_fit();
            live = LiveAllocations() - live;
        },
        [&](long k, bool failed) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            EXPECT_EQ(live, 0);
            // A settings file that cannot be read into memory is skipped; the
            // registry's three units fit in the string itself, so they come through.
            EXPECT_EQ(language, failed ? u"ru" : u"de");
        });
    EXPECT_GT(allocations, 0);
}

// The regex engine's own arrays (program, folded copies, backtracking stack)
// failing in turn during detection: the search gives up and the registry
// answers, or the array is grown again later and the file still answers.
TEST(LocalizationAllocationFailure, DetectionSurvivesEveryFailedRegexArray) {
    const FakeSources sources;
    WideString language;
    const long growths = Sweep(
        Allocation::GrowableStorage, [&] { language = DetectUiLanguage(u"en", sources); },
        [&](long k, bool failed) {
            if (failed) {
                EXPECT_TRUE(language == u"ru" || language == u"de") << "array allocation " << k;
            } else {
                // With no failure the file must answer, which shows that a "ru" in another run
                // came from the failed array and not from the fake sources.
                EXPECT_EQ(language, u"de");
            }
        },
        10000);
    EXPECT_GT(growths, 0);
}

}  // namespace
