/*
 * Converts between an in-memory registry and the text of a .reg file. Writing walks the roots
 * recursively and gives each key below them its own section with the full path. Reading first
 * turns the bytes into UTF-16, then passes once over the text, applying each value to the key
 * opened by the latest header. The first error ends the reading with a line number, and what was
 * set before it stays in the registry.
 */
#include "tools/pelmo/regscript_reg_file.h"

#include "platform/ansi_code_page.h"
#include "registrar/script_tables.h"
#include "tools/pelmo/regscript_text.h"
#include "tools/pelmo/utf16_text.h"

namespace {

using platform::MemoryRegistry;

const char kHeader[] = "Windows Registry Editor Version 5.00";
// The header of regedit's older, ANSI form, whose body reads the same.
const char kAnsiHeader[] = "REGEDIT4";

void WriteValues(const MemoryRegistry::Key& key, std::string& out) {
    for (const MemoryRegistry::Value* value : key.Values()) {
        out += FormatValueName(value->name) + "=" + FormatValueData(value->type, value->data) + "\n";
    }
}

// The header is written even for a key without values, so that an empty key survives being read
// back. Sections do not nest, hence the full path is handed down to the subkeys.
void WriteKey(const MemoryRegistry::Key& key, const WideString& path, std::string& out) {
    out += "[" + ToUtf8(path) + "]\n";
    WriteValues(key, out);
    out += "\n";
    for (const MemoryRegistry::Key* sub : key.Subkeys()) {
        WriteKey(*sub, path + u"\\" + sub->Name(), out);
    }
}

// A one-pass parser over t_: i_ is the next unread character and line_ its line, so code that
// steps over a line break must count it. The text and the registry are held by reference and must
// outlive the reader.
class RegFileReader {
public:
    RegFileReader(const WideString& text, MemoryRegistry& registry)
        : t_(text), registry_(registry) {}
    // Releases the last opened key on all ways out of Read, including the early error returns.
    ~RegFileReader() { CloseCurrent(); }

    bool Read(std::string& error) {
        if (!ReadHeader()) {
            return Fail(error, "the first line is neither \"" + std::string(kHeader) + "\" nor \"" +
                                   kAnsiHeader + "\"");
        }
        while (i_ < t_.size()) {
            char16_t c = t_[i_];
            if (c == u'\r' || c == u'\n' || c == u' ' || c == u'\t') {
                // Line breaks go through Advance to be counted; for the same reason the comment
                // branch below stops in front of its '\n'.
                Advance();
            } else if (c == u';') {
                while (i_ < t_.size() && t_[i_] != u'\n') ++i_;
            } else if (c == u'[') {
                if (!ReadKeyHeader(error)) return false;
            } else if (c == u'@' || c == u'"') {
                if (!ReadValue(error)) return false;
            } else {
                return Fail(error, "unexpected text");
            }
        }
        return true;
    }

private:
    // Keeps the first message if one is already set, and returns false so that callers can return
    // its result directly.
    bool Fail(std::string& error, const std::string& what) {
        if (error.empty()) error = "line " + std::to_string(line_) + ": " + what;
        return false;
    }
    void Advance() {
        if (t_[i_] == u'\n') ++line_;
        ++i_;
    }
    // Skips blanks but leaves the '\n' unread for Read to count. '\r' passes as a blank, so both
    // LF and CRLF files work; the end of the text counts as a line end.
    bool RestOfLineIsBlank() {
        while (i_ < t_.size() && (t_[i_] == u' ' || t_[i_] == u'\t' || t_[i_] == u'\r')) ++i_;
        return i_ == t_.size() || t_[i_] == u'\n';
    }
    // Moves i_ only when the whole literal matches, so alternatives such as "hex:" and "hex(" can
    // be tried one after another at the same place.
    bool Match(const char* literal) {
        std::size_t n = 0;
        for (; literal[n] != 0; ++n) {
            if (i_ + n >= t_.size() || t_[i_ + n] != static_cast<char16_t>(literal[n])) return false;
        }
        i_ += n;
        return true;
    }
    // Closes only a key that CreateKey returned, not a root set by a header such as [HKCR]. The
    // reset makes a second call harmless.
    void CloseCurrent() {
        if (owned_) (void)registry_.CloseKey(current_);
        owned_ = false;
        current_ = platform::kNoKey;
    }

    bool ReadHeader() {
        if (Match(kAnsiHeader)) {
            ansi_ = true;
        } else if (!Match(kHeader)) {
            return false;
        }
        // Refuses a first line that merely begins with a header, such as "REGEDIT4x".
        return RestOfLineIsBlank();
    }

    // Opens the key that the following values go to. For [HKCR\CLSID\Sub] the split at the first
    // backslash gives the root HKCR and the rest CLSID\Sub; [HKCR] alone makes the root itself
    // current.
    bool ReadKeyHeader(std::string& error) {
        // Up to the last ']' of the line: key names may hold brackets.
        ++i_;
        WideString line;
        while (i_ < t_.size() && t_[i_] != u'\n') line.push_back(t_[i_++]);
        while (!line.empty() && (line.back() == u' ' || line.back() == u'\t' || line.back() == u'\r')) {
            line.pop_back();
        }
        if (line.empty() || line.back() != u']') return Fail(error, "a key header without ']'");
        WideString path = line.substr(0, line.size() - 1);
        std::size_t split = path.find(u'\\');
        WideString rootName = path.substr(0, split);
        // The npos test matters: npos + 1 wraps to 0, which would take the root name as a subkey
        // path.
        WideString rest = split == WideString::npos ? WideString() : path.substr(split + 1);
        platform::RegistryKey root = LookupRootKey(rootName.c_str());
        if (root == platform::kNoKey) return Fail(error, "'" + ToUtf8(rootName) + "' is no root key");
        CloseCurrent();
        if (rest.empty()) {
            current_ = root;
            return true;
        }
        platform::RegistryKey key = platform::kNoKey;
        std::uint32_t e = registry_.CreateKey(root, rest.c_str(), platform::kKeyAllAccess, key);
        if (e != platform::kErrorSuccess) {
            return Fail(error, "key '" + ToUtf8(path) + "' cannot be created (error " +
                                   std::to_string(e) + ")");
        }
        // Set only once the key exists; after a failed CreateKey the reader holds no key and the
        // destructor has nothing to close.
        current_ = key;
        owned_ = true;
        return true;
    }

    // A quoted text with `\\` and `\"` escapes; it may span lines.
    bool ReadQuoted(WideString& out, std::string& error) {
        // i_ stands on the opening quote; on success it ends just past the closing one.
        ++i_;
        for (;;) {
            if (i_ >= t_.size()) return Fail(error, "a quoted text without its closing quote");
            char16_t c = t_[i_];
            if (c == u'"') {
                ++i_;
                return true;
            }
            if (c == u'\\') {
                ++i_;
                if (i_ >= t_.size() || (t_[i_] != u'\\' && t_[i_] != u'"')) {
                    return Fail(error, "an escape other than \\\\ or \\\"");
                }
                // Takes the escaped character as plain text, so that an escaped quote does not end
                // the string.
                c = t_[i_];
            } else if (c == u'\n') {
                // This loop does not use Advance, so it counts the line breaks inside the text
                // itself.
                ++line_;
            }
            out.push_back(c);
            ++i_;
        }
    }

    static int Hex(char16_t c) {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    }

    // Reads pairs of digits separated by commas: "01,ff" gives the bytes 1 and 255. It stops after
    // the first byte without a comma behind it and leaves the rest of the line for ReadValue to
    // check. A comma must be followed by another byte, directly or after a continuation.
    bool ReadHexBytes(std::vector<unsigned char>& data, std::string& error) {
        for (;;) {
            // A line may end in `\` after a comma and go on on the next line.
            if (i_ < t_.size() && t_[i_] == u'\\') {
                ++i_;
                // RestOfLineIsBlank also accepts the end of the text, so that is refused
                // separately; Advance then surely stands on a '\n'.
                if (!RestOfLineIsBlank() || i_ == t_.size()) return Fail(error, "a bad continuation");
                Advance();
                while (i_ < t_.size() && (t_[i_] == u' ' || t_[i_] == u'\t')) ++i_;
            }
            if (i_ + 1 >= t_.size() || Hex(t_[i_]) < 0 || Hex(t_[i_ + 1]) < 0) {
                // Other text after the colon gets here too, but fails in ReadValue's check of the
                // rest of the line.
                if (data.empty()) return true;  // "hex:" alone is an empty value
                return Fail(error, "hexadecimal bytes expected");
            }
            data.push_back(static_cast<unsigned char>(Hex(t_[i_]) * 16 + Hex(t_[i_ + 1])));
            i_ += 2;
            if (i_ < t_.size() && t_[i_] == u',') {
                ++i_;
                continue;
            }
            return true;
        }
    }

    // Parses the whole line before touching the registry, so a malformed value is never stored.
    // '@' leaves the name empty, which denotes the key's default value.
    bool ReadValue(std::string& error) {
        WideString name;
        if (t_[i_] == u'@') {
            ++i_;
        } else if (!ReadQuoted(name, error)) {
            return false;
        }
        if (!Match("=")) return Fail(error, "'=' expected after a value name");
        std::uint32_t type = platform::kRegSz;
        std::vector<unsigned char> data;
        if (i_ < t_.size() && t_[i_] == u'"') {
            WideString text;
            if (!ReadQuoted(text, error)) return false;
            // Stores strings as UTF-16LE with a two-byte terminator: "ab" becomes 61 00 62 00 00
            // 00.
            for (char16_t u : text) {
                data.push_back(static_cast<unsigned char>(u));
                data.push_back(static_cast<unsigned char>(u >> 8));
            }
            data.push_back(0);
            data.push_back(0);
        } else if (Match("dword:")) {
            std::uint32_t number = 0;
            int digits = 0;
            // Eight digits fill 32 bits, so the number cannot overflow; a ninth digit stays unread
            // and is refused as text after the value.
            for (; i_ < t_.size() && Hex(t_[i_]) >= 0 && digits < 8; ++i_, ++digits) {
                number = number * 16 + static_cast<std::uint32_t>(Hex(t_[i_]));
            }
            if (digits == 0) return Fail(error, "hexadecimal digits expected after dword:");
            type = platform::kRegDword;
            // Lowest byte first: dword:00000010 is 16 and is stored as 10 00 00 00.
            for (int k = 0; k < 4; ++k) data.push_back(static_cast<unsigned char>(number >> (8 * k)));
        } else if (Match("hex:")) {
            type = platform::kRegBinary;
            if (!ReadHexBytes(data, error)) return false;
        } else if (Match("hex(")) {
            type = 0;
            int digits = 0;
            // The type is hexadecimal as well, so hex(b) means type 11. A ninth digit makes the
            // match of "):" fail.
            for (; i_ < t_.size() && Hex(t_[i_]) >= 0 && digits < 8; ++i_, ++digits) {
                type = type * 16 + static_cast<std::uint32_t>(Hex(t_[i_]));
            }
            if (digits == 0 || !Match("):")) return Fail(error, "a bad hex(N): type");
            if (!ReadHexBytes(data, error)) return false;
            // REGEDIT4 writes expandable and multi-strings as their ANSI
            // bytes; regedit stores them widened, as every string is stored.
            if (ansi_ && (type == kRegExpandSz || type == kRegMultiSz) && !WidenAnsiData(data)) {
                return Fail(error, "hex(" + std::to_string(type) + ") data that does not convert from ANSI");
            }
        } else {
            return Fail(error, "a value must be \"text\", dword: or hex:");
        }
        if (!RestOfLineIsBlank()) return Fail(error, "text after a value");
        // Only a header sets current_, so kNoKey here means that none has come yet.
        if (current_ == platform::kNoKey) return Fail(error, "a value before any key header");
        std::uint32_t e = registry_.SetValue(current_, name.c_str(), type, data.data(),
                                             static_cast<std::uint32_t>(data.size()));
        if (e != platform::kErrorSuccess) {
            return Fail(error, "the value cannot be set (error " + std::to_string(e) + ")");
        }
        return true;
    }

    // Replaces the bytes by their UTF-16LE form, and leaves them untouched when the conversion
    // fails. The length is passed explicitly because multi-string data holds zeros between its
    // strings.
    static bool WidenAnsiData(std::vector<unsigned char>& data) {
        WideString text;
        if (!platform::WidenFromAnsiCodePage(reinterpret_cast<const char*>(data.data()), data.size(), text)) {
            return false;
        }
        data.clear();
        for (char16_t unit : text) {
            data.push_back(static_cast<unsigned char>(unit));
            data.push_back(static_cast<unsigned char>(unit >> 8));
        }
        return true;
    }

    static constexpr std::uint32_t kRegExpandSz = 2;
    static constexpr std::uint32_t kRegMultiSz = 7;

    const WideString& t_;
    MemoryRegistry& registry_;
    bool ansi_ = false;  // the REGEDIT4 header
    std::size_t i_ = 0;
    std::size_t line_ = 1;
    platform::RegistryKey current_ = platform::kNoKey;
    bool owned_ = false;
};

}  // namespace

// A root gets a section of its own only when it has values; its subkeys name the root in their
// paths and do not depend on that section.
std::string WriteRegFile(const MemoryRegistry& registry) {
    std::string out = std::string(kHeader) + "\n\n";
    for (platform::RegistryKey rootKey : MemoryRegistry::kRoots) {
        const MemoryRegistry::Key& root = *registry.Root(rootKey);
        if (!root.Values().empty()) {
            out += "[" + ToUtf8(root.Name()) + "]\n";
            WriteValues(root, out);
            out += "\n";
        }
        for (const MemoryRegistry::Key* sub : root.Subkeys()) {
            WriteKey(*sub, root.Name() + u"\\" + sub->Name(), out);
        }
    }
    return out;
}

bool ReadRegFile(const std::string& bytes, MemoryRegistry& registry, std::string& error) {
    // Needed because Fail keeps a message that is already there; a leftover text would hide the
    // new error.
    error.clear();
    WideString text;
    const platform::ByteOrderMark mark = platform::ByteOrderMarkOf(bytes);
    if (mark == platform::ByteOrderMark::Utf16Le) {
        // UTF-16LE, as regedit exports.
        if (bytes.size() % 2 != 0) {
            // An even size also keeps bytes[i + 1] in range in the loop below.
            error = "a UTF-16 file of an odd number of bytes";
            return false;
        }
        for (std::size_t i = 2; i < bytes.size(); i += 2) {
            // The casts to unsigned char prevent sign extension, which for a low byte of 0x80 or
            // more would overwrite the high byte. AC 20 becomes 0x20AC.
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
    } else {
        const std::size_t start = mark == platform::ByteOrderMark::Utf8 ? 3 : 0;
        const std::string body = bytes.substr(start);
        if (!DecodeUtf8(body, text, true)) {
            // Bytes that are not valid UTF-8 are accepted only behind the REGEDIT4 header; sizeof
            // counts the terminating zero, hence the minus one. A REGEDIT4 file that does decode
            // as UTF-8 skips this step, and the reader still recognizes its header.
            if (body.compare(0, sizeof kAnsiHeader - 1, kAnsiHeader) != 0) {
                error = "the file is neither UTF-8 nor UTF-16LE with a byte-order mark";
                return false;
            }
            // REGEDIT4 text in the ANSI code page, as regedit reads it.
            if (!platform::WidenFromAnsiCodePage(body.data(), body.size(), text)) {
                error = "the REGEDIT4 text does not convert from the ANSI code page";
                return false;
            }
        }
    }
    // The reader is destroyed on return, so its last key is closed before the caller goes on with
    // the registry.
    RegFileReader reader(text, registry);
    return reader.Read(error);
}
