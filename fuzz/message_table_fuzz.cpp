// Fuzz target: parse any bytes as a message table for any language, load them
// into a catalogue and translate every key.
//
// Input: byte 0 picks the language (one of the 27 codes, the empty code or one
// outside the list), the rest is the table. Checks: the parser reads only the
// given bytes (ASan), a loaded catalogue holds what the parser gave, every key
// translates to its stored text after the replacement steps, and a key that is
// not there translates to itself after the same steps.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "localization/message_catalog.h"
#include "localization/message_table.h"
#include "localization/text_replacement.h"

namespace {
const char16_t* const kLanguages[] = {u"en", u"ar", u"bg", u"cs", u"da", u"de", u"el", u"es", u"et", u"fi",
                                      u"fr", u"he", u"hu", u"it", u"ja", u"ko", u"nl", u"no", u"pl", u"pp",
                                      u"pt", u"ro", u"ru", u"sv", u"tr", u"cz", u"x1", u"", u"EN", u"enx"};

platform::ByteView g_table;

bool ParseFuzzTable(std::uint16_t, const char16_t* language, MessageMap& messages) {
    return ParseMessageTableBytes(g_table, language, messages);
}

WideString Steps(WideString text) {
    ApplyReplacementSteps(text);
    return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const char16_t* language = kLanguages[data[0] % (sizeof(kLanguages) / sizeof(kLanguages[0]))];
    g_table.data = data + 1;
    g_table.size = size - 1;

    // Once the bytes are in hand the parse cannot fail, and it starts from an empty map.
    MessageMap parsed;
    FUZZ_CHECK(ParseMessageTableBytes(g_table, language, parsed));
    MessageMap refilled{{u"stale", u"entry"}};
    FUZZ_CHECK(ParseMessageTableBytes(g_table, language, refilled));
    FUZZ_CHECK(refilled == parsed);

    MessageCatalog catalog(ParseFuzzTable);
    FUZZ_CHECK(catalog.Load(kMessageTableResourceId, language));
    FUZZ_CHECK(catalog.IsLoaded());
    FUZZ_CHECK(catalog.Language() == language);
    FUZZ_CHECK(catalog.Messages() == parsed);
    for (const auto& entry : parsed) {
        FUZZ_CHECK(catalog.Lookup(entry.first) == entry.second);
        FUZZ_CHECK(catalog.Translate(entry.first) == Steps(entry.second));
    }
    const WideString missing = u"{{product}} &amp; [[missing]]\\n";
    if (parsed.count(missing) == 0) FUZZ_CHECK(catalog.Translate(missing) == Steps(missing));
    return 0;
}
