// pelmo messages fill: writes translations into a message table's cells, so
// that the UTF-16 table is never edited by hand. The table is read by the
// module's own row and cell reader (localization/message_table_text.h) and
// written back unit for unit: only the named cells change.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "localization/language_column.h"
#include "localization/message_table_text.h"
#include "platform/byte_order_mark.h"
#include "platform/file_by_name.h"
#include "platform/utf8.h"
#include "platform/whole_file.h"
#include "tools/pelmo/commands.h"

namespace {

// Reads the table into rows of cells, puts the given texts into them in memory, and replaces the
// file only after every step has succeeded. A Refusal thrown anywhere on the way ends the run with
// exit code 1, which is how a bad row, code or text leaves the table untouched. Before changing a
// cell, Fill writes the freshly read table back to bytes and compares them with the input, since
// the promise that other bytes stay as they were rests on ReadTable and WriteTable being exact
// inverses. Texts are applied first and column copies second, both through SetCell, so the same
// checks and counts hold for both.
const char kText[] =
    "\n"
    "Writes translations into the cells of a message table, rewriting TABLE in\n"
    "place (UTF-16LE with a byte-order mark, rows ended by CR LF, cells separated\n"
    "by TAB: the key, then one column per language).\n"
    "  TEXTS      UTF-8, TAB-separated: a header line \"code<TAB>rowN<TAB>rowM...\"\n"
    "             naming the table rows (1 is the first) of its columns, then one\n"
    "             line per language code with that language's text for each row;\n"
    "             - is standard input\n"
    "  --copy FROM:TO  then gives column TO the texts of column FROM in the same\n"
    "             rows (for instance cs:cz, the table's two Czech columns)\n"
    "  --replace  a cell that already holds another text takes the new one (a\n"
    "             correction); without it such a cell is refused\n"
    "Only the named cells change: every other byte (the rows' TABs, the CR LFs,\n"
    "the byte-order mark, whatever follows the last CR LF) stays as it was.\n"
    "Prints \"N cells written, M already held their text\".\n"
    "Exit: 0 written (or nothing to change), 1 refused (nothing written), 2 usage\n"
    "error or unreadable input.\n";

int Usage(const std::string& reason) { return UsageError("messages fill", reason); }

struct Refusal {
    std::string reason;
};

// Keeps empty parts, so n separators give n + 1 parts: "a::b" split at ':' gives "a", "" and "b".
// Even an empty line gives one empty part, so callers may read the first part without a check.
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

// Strict: a malformed sequence is refused, not replaced.
WideString TextOf(const std::string& utf8) {
    WideString text;
    if (!DecodeUtf8(utf8, text)) throw Refusal{"malformed UTF-8 in the texts"};
    return text;
}

// The table as rows of cells, plus what no row holds.
struct Table {
    bool byteOrderMark = false;
    // Rows may differ in length; SetCell checks each row for the column it needs.
    std::vector<std::vector<WideString>> rows;
    WideString tail;  // after the last CR LF
};

Table ReadTable(const std::string& bytes) {
    // WriteTable puts out two bytes per unit, so an odd last byte could not be written back.
    if (bytes.size() % 2 != 0) throw Refusal{"the table has an odd number of bytes"};
    const MessageTableText text({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    Table table;
    table.byteOrderMark = text.HasByteOrderMark();
    // The row walk returns the position where the last complete row ended. What follows is kept as
    // the tail and written back unchanged.
    const std::size_t tail = text.ForEachRow([&](std::size_t rowBegin, std::size_t rowEnd) {
        std::vector<WideString> cells;
        text.ForEachCell(rowBegin, rowEnd, [&](std::int32_t, std::size_t begin, std::size_t end) {
            cells.push_back(text.Slice(begin, end));
        });
        table.rows.push_back(std::move(cells));
    });
    table.tail = text.Slice(tail, text.Count());
    return table;
}

std::string WriteTable(const Table& table) {
    WideString text;
    if (table.byteOrderMark) text += platform::kByteOrderMarkUnit;
    for (const auto& cells : table.rows) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The TAB goes between cells only, so a row of n cells gets n - 1 TABs and its empty
            // cells at the end survive.
            if (i > 0) text += u'\t';
            text += cells[i];
        }
        text += u"\r\n";
    }
    text += table.tail;
    std::string bytes;
    // The low byte goes first whatever the byte order of the host: U+010D is written as 0D 01.
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Counts calls of SetCell, not distinct cells: with --replace, a cell filled from the texts and
// then changed by --copy adds two to written.
struct Counts {
    int written = 0;
    int unchanged = 0;
};

// Puts `text` into row `row` (1-based), column `column`; the row must already
// have that cell (filling never adds TABs).
void SetCell(Table& table, std::size_t row, std::int32_t column, const WideString& text, bool replace,
             const std::string& what, Counts& counts) {
    // Row 0 must be refused before the subtraction below, which would wrap around.
    if (row == 0 || row > table.rows.size()) throw Refusal{what + ": the table has no row " + std::to_string(row)};
    auto& cells = table.rows[row - 1];
    // The cast turns a negative column into a huge number, so this one comparison refuses it too.
    if (static_cast<std::size_t>(column) >= cells.size()) {
        throw Refusal{what + ": row " + std::to_string(row) + " has no cell for column " + std::to_string(column)};
    }
    if (text.empty()) throw Refusal{what + ": an empty text fills nothing"};
    // Any of these characters would shift the cells or rows after this one when the table is read
    // again.
    if (text.find_first_of(u"\t\r\n") != WideString::npos) {
        throw Refusal{what + ": a cell holds neither TAB nor line breaks"};
    }
    WideString& cell = cells[static_cast<std::size_t>(column)];
    // Tested before the refusal below, so running the same texts a second time succeeds without
    // --replace and only counts the cells as unchanged.
    if (cell == text) {
        ++counts.unchanged;
        return;
    }
    if (!cell.empty() && !replace) {
        throw Refusal{what + ": row " + std::to_string(row) + " already holds \"" + ToUtf8(cell) +
                      "\" (--replace takes the new text)"};
    }
    cell = text;
    ++counts.written;
}

std::int32_t ColumnOf(const std::string& code) {
    const WideString wide = TextOf(code);
    // Filling must refuse an unlisted code here, while parse, by its help text, reads the English
    // column for one.
    if (!IsListedLanguage(wide.c_str())) throw Refusal{"'" + code + "' is no language code of the table"};
    return LanguageColumn(wide.c_str());
}

// The table rows the texts' header names: "code", then "rowN" cells.
std::vector<std::size_t> HeaderRows(const std::vector<std::string>& header) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 1; i < header.size(); ++i) {
        const std::string& cell = header[i];
        // Allows one to nine digits after "row", so the largest number is 999999999 and std::stoul
        // can neither fail nor overflow. "row12" gives 12; "row" and "row1a" are refused. "row0"
        // passes here, and SetCell refuses it.
        const bool named = cell.size() > 3 && cell.size() <= 12 && cell.compare(0, 3, "row") == 0 &&
                           cell.find_first_not_of("0123456789", 3) == std::string::npos;
        if (!named) throw Refusal{"header cell '" + cell + "' is not rowN"};
        rows.push_back(std::stoul(cell.substr(3)));
    }
    return rows;
}

// Replaces `path` by `bytes` through a file beside it, so a failed write
// leaves the table as it was.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
    // The new bytes go to a neighbouring name first, so an interrupted or failed write damages
    // only the partial file, which is removed on both failure paths.
    const std::string partial = path + ".part";
    if (!WriteWholeFile(partial, bytes)) {
        (void)platform::RemoveFileByName(partial);
        return false;
    }
    const bool moved = platform::ReplaceFileByName(partial, path);
    if (!moved) (void)platform::RemoveFileByName(partial);
    return moved;
}

struct Options {
    bool replace = false;
    // FROM and TO codes in the order given, which is also the order in which they are applied.
    std::vector<std::pair<std::string, std::string>> copies;
    std::string table, texts;
};

int Fill(const Options& o) {
    std::string tableBytes, texts, error;
    // Unreadable input returns 2 directly instead of throwing, because a Refusal ends in exit code
    // 1.
    if (!ReadWholeFile(o.table, tableBytes, error) || !ReadWholeFile(o.texts, texts, error)) {
        std::fprintf(stderr, "pelmo messages: %s\n", error.c_str());
        return 2;
    }
    Table table = ReadTable(tableBytes);
    if (WriteTable(table) != tableBytes) throw Refusal{"the table does not read back byte for byte"};

    std::vector<std::string> lines = Split(texts, '\n');
    for (std::string& line : lines) {
        // Accepts CR LF as well as LF line ends. A line end at the end of the texts leaves one
        // empty last line, which the loop below skips.
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    // Empty texts split into one empty line, not into none.
    if (lines.empty() || (lines.size() == 1 && lines[0].empty())) throw Refusal{"the texts have no header line"};
    const auto header = Split(lines[0], '\t');
    const std::vector<std::size_t> rows = HeaderRows(header);
    Counts counts;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        if (lines[n].empty()) continue;
        const auto fields = Split(lines[n], '\t');
        // Makes fields[i + 1] valid for every row below, as rows holds one number for each header
        // cell after the first. A TAB too many at the end of a line counts as another, empty field
        // and is refused.
        if (fields.size() != header.size()) throw Refusal{"'" + fields[0] + "': not one text per row"};
        const std::int32_t column = ColumnOf(fields[0]);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SetCell(table, rows[i], column, TextOf(fields[i + 1]), o.replace, fields[0], counts);
        }
    }
    // Copies see the texts just filled in and the results of earlier copies: with a:b and then
    // b:c, column c ends up with the texts of a.
    for (const auto& [from, to] : o.copies) {
        const std::int32_t fromColumn = ColumnOf(from), toColumn = ColumnOf(to);
        for (std::size_t row : rows) {
            if (row == 0 || row > table.rows.size()) continue;  // refused above already
            const auto& cells = table.rows[row - 1];
            // A row too short to have the FROM column gives an empty text, which SetCell then
            // refuses.
            const WideString text =
                static_cast<std::size_t>(fromColumn) < cells.size() ? cells[static_cast<std::size_t>(fromColumn)] : u"";
            SetCell(table, row, toColumn, text, o.replace, to + " (from " + from + ")", counts);
        }
    }
    const std::string out = WriteTable(table);
    // When no byte changed, the file is not touched at all.
    if (out != tableBytes && !ReplaceFile(o.table, out)) throw Refusal{"cannot write '" + o.table + "'"};
    std::printf("%d cells written, %d already held their text\n", counts.written, counts.unchanged);
    return 0;
}

}  // namespace

int RunMessagesFillCommand(const CommandArgs& given) {
    const CommandArgs args = SplitOptionValues(given, {"--copy"});
    Options o;
    std::vector<std::string> operands;
    // Turned off by "--"; after that even --help or --replace is an operand.
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Words are judged from left to right, so help is printed only if no earlier word was a
        // usage error.
        if (options && IsHelp(arg)) {
            std::fputs((UsageBlock({&kMessagesSynopses[1]}) + kText).c_str(), stdout);
            return 0;
        }
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--replace") {
            o.replace = true;
        } else if (options && arg == "--copy" && i + 1 >= args.size()) {
            return Usage("--copy needs an operand");
        } else if (options && arg == "--copy") {
            const auto parts = Split(args[++i], ':');
            // "cs:cz" gives two parts; "cs", "cs:" and "a:b:c" are all refused.
            if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) {
                return Usage("--copy '" + args[i] + "' is not FROM:TO");
            }
            o.copies.emplace_back(parts[0], parts[1]);
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option '" + arg + "'");
        } else {
            operands.push_back(arg);
        }
    }
    // The table is rewritten in place: it is a file, never standard input.
    if (operands.size() < 2) return Usage("TABLE and TEXTS are expected");
    if (operands.size() > 2) return Usage("only TABLE and TEXTS are expected");
    if (operands[0] == "-") return Usage("TABLE is rewritten in place: it cannot be -");
    o.table = operands[0];
    o.texts = operands[1];
    try {
        return Fill(o);
    } catch (const Refusal& refusal) {
        // The claim that nothing was written holds because replacing the file is the last step of
        // Fill that can throw.
        std::fprintf(stderr, "pelmo messages: %s; nothing written\n", refusal.reason.c_str());
        return 1;
    }
}
