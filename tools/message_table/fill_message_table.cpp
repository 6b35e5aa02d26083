// fill_message_table: writes translations into the message table's empty cells,
// so that the UTF-16 table is never edited by hand.
//
// Usage: fill_message_table [--replace] [--copy FROM:TO]... TABLE TEXTS.tsv
//   TABLE      the message table (UTF-16LE with byte-order mark, rows ended by
//              CR LF, cells separated by TAB), rewritten in place
//   TEXTS.tsv  UTF-8, TAB-separated: a header line "code<TAB>row1<TAB>row2..."
//              naming the table rows (1 is the first) of its columns, then one
//              line per language code with that language's text for each row
//   --copy FROM:TO  then gives column TO the texts of column FROM in the same
//              rows (for instance cs:cz, the table's two Czech columns)
//   --replace  a cell that already holds another text takes the new one
//              (a correction); without it such a cell is refused
// Only the named cells change: every other byte, the rows' TABs, the CR LFs,
// the byte-order mark and whatever follows the last CR LF, stays as it was.
// Exit: 0 written (or nothing to change), 1 refused (nothing written), 2 usage.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "localization/language_column.h"
#include "platform/utf8.h"
#include "platform/wide_string.h"

namespace {

struct Failure {
    std::string message;
};

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Strict UTF-8: a malformed sequence is refused, not replaced.
WideString FromUtf8(const std::string& text) {
    WideString out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0;
        std::size_t length = 0;
        if (lead < 0x80) c = lead, length = 1;
        else if ((lead & 0xE0) == 0xC0) c = lead & 0x1F, length = 2;
        else if ((lead & 0xF0) == 0xE0) c = lead & 0x0F, length = 3;
        else if ((lead & 0xF8) == 0xF0) c = lead & 0x07, length = 4;
        else throw Failure{"malformed UTF-8 in the texts"};
        if (i + length > text.size()) throw Failure{"malformed UTF-8 in the texts"};
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) throw Failure{"malformed UTF-8 in the texts"};
            c = (c << 6) | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || IsSurrogate(c)) throw Failure{"malformed UTF-8 in the texts"};
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

std::string ToUtf8(const WideString& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) AppendUtf8(out, CodePointAt(text, i));
    return out;
}

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        parts.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The table as rows of cells, plus what no row holds.
struct Table {
    bool byteOrderMark = false;
    std::vector<std::vector<WideString>> rows;
    WideString tail;  // after the last CR LF
};

Table ParseTable(const std::string& bytes) {
    if (bytes.size() % 2 != 0) throw Failure{"the table has an odd number of bytes"};
    WideString text;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    Table table;
    std::size_t pos = 0;
    if (!text.empty() && text[0] == 0xFEFF) table.byteOrderMark = true, pos = 1;
    for (;;) {
        const std::size_t end = text.find(u"\r\n", pos);
        if (end == WideString::npos) break;
        std::vector<WideString> cells;
        std::size_t start = pos;
        for (;;) {
            const std::size_t tab = text.find(u'\t', start);
            if (tab == WideString::npos || tab > end) {
                cells.push_back(text.substr(start, end - start));
                break;
            }
            cells.push_back(text.substr(start, tab - start));
            start = tab + 1;
        }
        table.rows.push_back(std::move(cells));
        pos = end + 2;
    }
    table.tail = text.substr(pos);
    return table;
}

std::string WriteTable(const Table& table) {
    WideString text;
    if (table.byteOrderMark) text += u'\xFEFF';
    for (const auto& cells : table.rows) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) text += u'\t';
            text += cells[i];
        }
        text += u"\r\n";
    }
    text += table.tail;
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

struct Counts {
    int written = 0;
    int unchanged = 0;
};

// Puts `text` into row `row` (1-based), column `column`; the row must already
// have that cell (filling never adds TABs).
void SetCell(Table& table, std::size_t row, std::int32_t column, const WideString& text, bool replace,
             const std::string& what, Counts& counts) {
    if (row == 0 || row > table.rows.size()) throw Failure{what + ": the table has no row " + std::to_string(row)};
    auto& cells = table.rows[row - 1];
    if (static_cast<std::size_t>(column) >= cells.size()) {
        throw Failure{what + ": row " + std::to_string(row) + " has no cell for column " + std::to_string(column)};
    }
    if (text.empty()) throw Failure{what + ": an empty text fills nothing"};
    if (text.find_first_of(u"\t\r\n") != WideString::npos) {
        throw Failure{what + ": a cell holds neither TAB nor line breaks"};
    }
    WideString& cell = cells[static_cast<std::size_t>(column)];
    if (cell == text) {
        ++counts.unchanged;
        return;
    }
    if (!cell.empty() && !replace) {
        throw Failure{what + ": row " + std::to_string(row) + " already holds \"" + ToUtf8(cell) +
                      "\" (--replace takes the new text)"};
    }
    cell = text;
    ++counts.written;
}

std::int32_t ColumnOf(const std::string& code) {
    const WideString wide = FromUtf8(code);
    if (!IsListedLanguage(wide.c_str())) throw Failure{"'" + code + "' is no language code of the table"};
    return LanguageColumn(wide.c_str());
}

int Run(int argc, char** argv) {
    bool replace = false;
    std::vector<std::pair<std::string, std::string>> copies;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--replace") {
            replace = true;
        } else if (arg == "--copy" && i + 1 < argc) {
            const auto parts = Split(argv[++i], ':');
            if (parts.size() != 2) return 2;
            copies.emplace_back(parts[0], parts[1]);
        } else if (!arg.empty() && arg[0] == '-') {
            return 2;
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 2) return 2;
    const std::string& tablePath = operands[0];
    std::string tableBytes, texts;
    if (!ReadFile(tablePath, tableBytes)) throw Failure{"cannot read " + tablePath};
    if (!ReadFile(operands[1], texts)) throw Failure{"cannot read " + operands[1]};
    Table table = ParseTable(tableBytes);
    if (WriteTable(table) != tableBytes) throw Failure{"the table does not read back byte for byte"};

    std::istringstream lines(texts);
    std::string line;
    if (!std::getline(lines, line)) throw Failure{"the texts have no header line"};
    const auto header = Split(line, '\t');
    std::vector<std::size_t> rows;
    for (std::size_t i = 1; i < header.size(); ++i) {
        if (header[i].compare(0, 3, "row") != 0 || header[i].size() < 4) {
            throw Failure{"header cell '" + header[i] + "' is not rowN"};
        }
        rows.push_back(std::stoul(header[i].substr(3)));
    }
    Counts counts;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const auto fields = Split(line, '\t');
        if (fields.size() != header.size()) throw Failure{"'" + fields[0] + "': not one text per row"};
        const std::int32_t column = ColumnOf(fields[0]);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SetCell(table, rows[i], column, FromUtf8(fields[i + 1]), replace, fields[0], counts);
        }
    }
    for (const auto& [from, to] : copies) {
        const std::int32_t fromColumn = ColumnOf(from), toColumn = ColumnOf(to);
        for (std::size_t row : rows) {
            if (row == 0 || row > table.rows.size()) continue;  // refused above already
            const WideString text = table.rows[row - 1][static_cast<std::size_t>(fromColumn)];
            SetCell(table, row, toColumn, text, replace, to + " (from " + from + ")", counts);
        }
    }
    const std::string out = WriteTable(table);
    if (out != tableBytes) {
        const std::string partial = tablePath + ".part";
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(out.data(), static_cast<std::streamsize>(out.size()));
        file.close();
        if (!file || std::rename(partial.c_str(), tablePath.c_str()) != 0) throw Failure{"cannot write " + tablePath};
    }
    std::printf("%d cells written, %d already held their text\n", counts.written, counts.unchanged);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const int code = Run(argc, argv);
        if (code == 2) {
            std::fputs("usage: fill_message_table [--replace] [--copy FROM:TO]... TABLE TEXTS.tsv\n", stderr);
        }
        return code;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "fill_message_table: %s; nothing written\n", failure.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fill_message_table: %s; nothing written\n", e.what());
        return 1;
    }
}
