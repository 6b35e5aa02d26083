#pragma once
// The message table's format, read in one place for the module's parse and the
// tool's writer: UTF-16LE code units, an optional byte-order mark, rows ended
// by CR LF, cells separated by TAB. Whole code units only, never past the
// bytes' end; text after the last CR LF belongs to no row.
#include <cstddef>
#include <cstdint>

#include "platform/byte_order_mark.h"
#include "platform/module_resource.h"
#include "platform/wide_string.h"

class MessageTableText {
public:
    explicit MessageTableText(platform::ByteView bytes) : bytes_(bytes), count_(bytes.size / 2) {}

    std::size_t Count() const { return count_; }
    // The resource is only byte-aligned as far as we know, so code units are
    // read byte by byte, low byte first.
    char16_t At(std::size_t i) const {
        return static_cast<char16_t>(bytes_.data[2 * i] | (bytes_.data[2 * i + 1] << 8));
    }
    WideString Slice(std::size_t begin, std::size_t end) const {
        WideString s(end - begin, u'\0');
        for (std::size_t i = begin; i < end; ++i) s[i - begin] = At(i);
        return s;
    }
    bool HasByteOrderMark() const {
        return platform::ByteOrderMarkOf(bytes_.data, bytes_.size) == platform::ByteOrderMark::Utf16Le;
    }

    // Calls onRow(begin, end) for every row ended by CR LF, [begin, end) its
    // units without the CR LF; answers where the text after the last row begins.
    template <class OnRow>
    std::size_t ForEachRow(OnRow&& onRow) const {
        std::size_t pos = HasByteOrderMark() ? 1 : 0;
        for (;;) {
            const std::size_t end = RowEnd(pos);
            if (end == count_) return pos;
            onRow(pos, end);
            pos = end + 2;
        }
    }

    // Calls onCell(index, begin, end) for every TAB-separated cell of the row
    // [rowBegin, rowEnd), the key (index 0) first; every row has that one.
    template <class OnCell>
    void ForEachCell(std::size_t rowBegin, std::size_t rowEnd, OnCell&& onCell) const {
        std::int32_t cell = 0;
        std::size_t start = rowBegin;
        for (;;) {
            std::size_t end = start;
            while (end < rowEnd && !(bytes_.data[2 * end] == '\t' && bytes_.data[2 * end + 1] == 0)) ++end;
            onCell(cell, start, end);
            if (end == rowEnd) return;
            ++cell;
            start = end + 1;
        }
    }

private:
    // Position of the CR of the next CR LF at or after `from`, or Count() when none.
    // This scan and the cells' read bytes, not units: the table is parsed at the
    // first SetSite of every process that loads the module, and in the DLL (built
    // for size) a call per unit made most of that parse's time.
    std::size_t RowEnd(std::size_t from) const {
        for (std::size_t i = from; i + 1 < count_; ++i) {
            const unsigned char* unit = bytes_.data + 2 * i;
            if (unit[0] == '\r' && unit[1] == 0 && unit[2] == '\n' && unit[3] == 0) return i;
        }
        return count_;
    }

    platform::ByteView bytes_;
    std::size_t count_;
};
