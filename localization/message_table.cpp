/*
 * Turns the raw bytes of the message table into a map from key to text for one language.
 * ParseMessageTable finds the resource and hands its bytes to ParseMessageTableBytes, which walks
 * row by row and cell by cell through a UnitReader, keeping the key, the requested text and the
 * English fallback.
 */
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
class UnitReader {
public:
    // Halving drops an odd last byte: 7 bytes give 3 units, so an index below the count never
    // needs a byte beyond the view.
    explicit UnitReader(platform::ByteView bytes) : bytes_(bytes), count_(bytes.size / 2) {}
    std::size_t Count() const { return count_; }
    char16_t At(std::size_t i) const {
        return static_cast<char16_t>(bytes_.data[2 * i] | (bytes_.data[2 * i + 1] << 8));
    }
    WideString Slice(std::size_t begin, std::size_t end) const {
        WideString s;
        s.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i) s.push_back(At(i));
        return s;
    }

private:
    platform::ByteView bytes_;
    std::size_t count_;
};

// Position of the CR of the next CR LF at or after `from`, or `count` when none.
std::size_t FindRowEnd(const UnitReader& text, std::size_t from) {
    // The bound leaves room for the LF, so a CR as the very last unit ends no row; a lone CR or LF
    // stays part of its cell.
    for (std::size_t i = from; i + 1 < text.Count(); ++i) {
        if (text.At(i) == kCr && text.At(i + 1) == kLf) return i;
    }
    return text.Count();
}

}  // namespace

bool ParseMessageTableBytes(platform::ByteView table, const char16_t* language,
                            MessageMap& messages) {
    messages.clear();
    const bool parsed = platform::OnAllocationFailure(false, [&] {
        const UnitReader text(table);
        const std::int32_t requestedColumn = LanguageColumn(language);
        const std::int32_t englishColumn = LanguageColumn(u"en");

        std::size_t pos = 0;
        if (text.Count() > 0 && text.At(0) == kByteOrderMark) pos = 1;

        for (;;) {
            const std::size_t rowEnd = FindRowEnd(text, pos);
            // A real row end lies at least one unit before the count, so this value can only mean
            // that no row is left.
            if (rowEnd == text.Count()) return true;

            WideString key, requested, english;
            std::int32_t cell = 0;
            std::size_t cellStart = pos;
            for (;;) {
                std::size_t cellEnd = cellStart;
                while (cellEnd < rowEnd && text.At(cellEnd) != kTab) ++cellEnd;
                if (cell == 0) {
                    key = text.Slice(cellStart, cellEnd);
                } else if (cell == requestedColumn) {
                    // When English itself is requested both columns are 1 and this branch takes
                    // the cell, leaving the fallback empty.
                    requested = text.Slice(cellStart, cellEnd);
                } else if (cell == englishColumn) {
                    english = text.Slice(cellStart, cellEnd);
                }
                if (cellEnd == rowEnd) break;
                ++cell;
                cellStart = cellEnd + 1;
            }
            // For "de", column 6, a row with only a key and an English text falls back to English;
            // a repeated key keeps its later row's text.
            messages[std::move(key)] = requested.empty() ? std::move(english) : std::move(requested);
            pos = rowEnd + 2;
        }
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
