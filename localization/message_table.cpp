#include "localization/message_table.h"

#include "localization/language_column.h"
#include "platform/allocation_failure.h"

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kTab = 0x0009;
constexpr char16_t kCr = 0x000D;
constexpr char16_t kLf = 0x000A;

// The resource is only byte-aligned as far as we know, so code units are read
// byte by byte, low byte first.
char16_t UnitAt(const unsigned char* bytes, std::size_t i) {
    return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

WideString Slice(const unsigned char* bytes, std::size_t begin, std::size_t end) {
    WideString s(end - begin, u'\0');
    for (std::size_t i = begin; i < end; ++i) s[i - begin] = UnitAt(bytes, i);
    return s;
}

// Where a cell lies in the table, in code units.
struct CellSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

}  // namespace

// One pass over the table (it is parsed at the first SetSite of every process
// that loads the module): a row's cells are only marked on the way, and copied
// out once its CR LF has been seen.
bool ParseMessageTableBytes(platform::ByteView table, const char16_t* language,
                            MessageMap& messages) {
    messages.clear();
    const bool parsed = platform::OnAllocationFailure(false, [&] {
        const unsigned char* bytes = table.data;
        const std::size_t count = table.size / 2;
        const std::int32_t requestedColumn = LanguageColumn(language);
        const std::int32_t englishColumn = LanguageColumn(u"en");

        std::size_t pos = 0;
        if (count > 0 && UnitAt(bytes, 0) == kByteOrderMark) pos = 1;

        CellSpan key, requested, english;
        std::int32_t cell = 0;
        std::size_t cellStart = pos;
        for (std::size_t i = pos; i < count; ++i) {
            // Only a TAB or a CR (high byte 0) can end a cell: most units are
            // passed over by their low byte alone.
            const unsigned char low = bytes[2 * i];
            if (low != kTab && low != kCr) continue;
            const char16_t unit = UnitAt(bytes, i);
            const bool rowEnd = unit == kCr && i + 1 < count && UnitAt(bytes, i + 1) == kLf;
            if (unit != kTab && !rowEnd) continue;
            const CellSpan span{cellStart, i};
            if (cell == 0) {
                key = span;
            } else if (cell == requestedColumn) {
                requested = span;
            } else if (cell == englishColumn) {
                english = span;
            }
            if (!rowEnd) {
                ++cell;
                cellStart = i + 1;
                continue;
            }
            const CellSpan& text = requested.end > requested.begin ? requested : english;
            messages[Slice(bytes, key.begin, key.end)] = Slice(bytes, text.begin, text.end);
            key = requested = english = CellSpan{};
            cell = 0;
            ++i;  // the LF
            cellStart = i + 1;
        }
        // Text after the last CR LF belongs to no row.
        return true;
    });
    // A table that did not fit leaves nothing behind.
    if (!parsed) messages.clear();
    return parsed;
}

bool ParseMessageTable(std::uint16_t resourceId, const char16_t* language, MessageMap& messages) {
    messages.clear();
    platform::ByteView table;
    if (!platform::FindModuleResource(platform::kResourceTypeRcData, resourceId, table)) return false;
    return ParseMessageTableBytes(table, language, messages);
}
