/*
 * Builds the key-to-text map for one language, with English filling the gaps. The resource's bytes
 * go to the parse, where MessageTableText cuts them into rows and cells and each row writes its
 * key's entry.
 */
#include "localization/message_table.h"

#include "localization/language_column.h"
#include "localization/message_table_text.h"
#include "platform/allocation_failure.h"

bool ParseMessageTableBytes(platform::ByteView table, const char16_t* language,
                            MessageMap& messages) {
    messages.clear();
    const bool parsed = platform::OnAllocationFailure(false, [&] {
        const MessageTableText text(table);
        const std::int32_t requestedColumn = LanguageColumn(language);
        const std::int32_t englishColumn = LanguageColumn(u"en");
        text.ForEachRow([&](std::size_t rowBegin, std::size_t rowEnd) {
            // Fresh for each row, so a row too short to reach a column leaves that text empty.
            WideString key, requested, english;
            text.ForEachCell(rowBegin, rowEnd, [&](std::int32_t cell, std::size_t begin, std::size_t end) {
                if (cell == 0) {
                    key = text.Slice(begin, end);
                } else if (cell == requestedColumn) {
                    // For "en" both columns are 1: the text lands here and `english` stays empty.
                    requested = text.Slice(begin, end);
                } else if (cell == englishColumn) {
                    english = text.Slice(begin, end);
                }
            });
            // If both texts are empty, the key still gets an entry, an empty one. A repeated key
            // keeps its last row's text.
            messages[std::move(key)] = requested.empty() ? std::move(english) : std::move(requested);
        });
        return true;
    });
    // A table that did not fit leaves nothing behind.
    if (!parsed) messages.clear();
    return parsed;
}

bool ParseMessageTable(std::uint16_t resourceId, const char16_t* language, MessageMap& messages) {
    // The return for a resource not found never reaches the parse's own clear.
    messages.clear();
    platform::ByteView table;
    if (!platform::FindModuleResource(platform::kResourceTypeRcData, resourceId, table)) return false;
    return ParseMessageTableBytes(table, language, messages);
}
