#include "tools/pelmo/regscript_wxs.h"

#include <cstdio>
#include <memory>

#include "platform/registry_names.h"
#include "platform/utf16.h"
#include "registrar/expand_replacements.h"
#include "registrar/script_cursor.h"
#include "registrar/script_failure.h"
#include "registrar/script_tables.h"
#include "tools/pelmo/regscript_text.h"

namespace {

using platform::MemoryRegistry;

// What the key statements of a script mark: the keys "Delete" names (with
// where the keyword stands) and the keys NoRemove keeps.
struct KeyMarks {
    struct Deletion {
        WideString path;
        std::size_t offset;  // in the script as given
    };
    std::vector<Deletion> deletions;
    std::vector<WideString> kept;
};

bool SameName(const WideString& a, const WideString& b) {
    return platform::NamesEqualIgnoringCase(a.data(), a.size(), b.data(), b.size());
}

// Reads the statements of a script that registers cleanly, as the block
// walker does, without a registry: only the key paths and their marks.
class MarkScanner {
public:
    MarkScanner(const WideString& expanded, const ExpansionMap& segments, KeyMarks& marks)
        : expanded_(expanded), segments_(segments), marks_(marks) {
        cursor_.position = expanded_.c_str();
    }

    void Scan() {
        for (;;) {
            cursor_.SkipBlanks();
            if (*cursor_.position == 0) return;
            if (!Next()) return;
            platform::RegistryKey root = LookupRootKey(token_->units);
            if (root == platform::kNoKey || !Next()) return;
            if (!Block(MemoryRegistry::RootName(root))) return;
        }
    }

private:
    bool Next() { return Succeeded(cursor_.ReadToken(*token_)); }
    bool Is(const char16_t* keyword) const { return IsKeyword(token_->units, keyword); }
    bool StartsWith(char16_t c) const { return token_->units[0] == c; }
    bool IsOpenBrace() const { return token_->units[0] == u'{' && token_->units[1] == 0; }

    std::size_t SourceOffset(const char16_t* at) const {
        ScriptDiagnostics diagnostics;
        ScriptFailureRecorder recorder(&diagnostics, expanded_.c_str(), &segments_);
        recorder.At(at, u"");
        return diagnostics.offset;
    }

    // After an assignment's '=' token: the type letter and the value.
    bool SkipAssignment() { return Next() && Next(); }

    // Statements up to the block's closing token; false at the end of the text.
    bool Block(const WideString& path) {
        if (!Next()) return false;
        for (;;) {
            if (StartsWith(u'}')) return true;
            if (Is(kKeywordForceRemove) || Is(kKeywordDelete)) {
                const bool deleteOnly = Is(kKeywordDelete);
                const char16_t* at = cursor_.tokenStart;
                if (!Next()) return false;
                if (deleteOnly) {
                    if (!IsProtectedKeyName(token_->units)) {
                        marks_.deletions.push_back({path + u"\\" + token_->units, SourceOffset(at)});
                    }
                    if (!Next()) return false;
                    if (StartsWith(u'=')) {
                        if (!SkipAssignment() || !Next()) return false;
                    }
                    continue;
                }
            }
            bool kept = false;
            if (Is(kKeywordNoRemove)) {
                kept = true;
                if (!Next()) return false;
            }
            if (Is(kKeywordVal)) {
                if (!Next() || !Next() || !SkipAssignment() || !Next()) return false;
                continue;
            }
            const WideString keyPath = path + u"\\" + token_->units;
            if (kept) marks_.kept.push_back(keyPath);
            if (!Next()) return false;
            if (StartsWith(u'=')) {
                if (!SkipAssignment() || !Next()) return false;
            }
            if (IsOpenBrace()) {
                if (!Block(keyPath) || !Next()) return false;
            }
        }
    }

    const WideString& expanded_;
    const ExpansionMap& segments_;
    KeyMarks& marks_;
    ScriptCursor cursor_;
    std::unique_ptr<TokenBuffer> token_ = std::make_unique<TokenBuffer>();
};

const char* ShortRoot(const WideString& longName) {
    static const struct {
        const char16_t* longName;
        const char* shortName;
    } kRoots[] = {{u"HKEY_CLASSES_ROOT", "HKCR"},
                  {u"HKEY_CURRENT_USER", "HKCU"},
                  {u"HKEY_LOCAL_MACHINE", "HKLM"},
                  {u"HKEY_USERS", "HKU"}};
    for (const auto& root : kRoots) {
        if (longName == root.longName) return root.shortName;
    }
    return nullptr;
}

class IncludeWriter {
public:
    IncludeWriter(const std::vector<WxsReference>& references, const std::vector<WideString>& kept)
        : references_(references), kept_(kept) {}

    bool Write(const MemoryRegistry& registry, std::string& out, std::string& error) {
        out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Include>\n";
        for (platform::RegistryKey rootKey : MemoryRegistry::kRoots) {
            const MemoryRegistry::Key& root = *registry.Root(rootKey);
            if (root.Values().empty() && root.Subkeys().empty()) continue;
            root_ = ShortRoot(root.Name());
            if (root_ == nullptr) {
                error = "an installer's Registry table has no root " + ToUtf8(root.Name());
                return false;
            }
            if (!root.Values().empty()) {
                error = "an installer's Registry table cannot write values of the root " + ToUtf8(root.Name());
                return false;
            }
            for (const MemoryRegistry::Key* sub : root.Subkeys()) {
                if (!WriteKey(*sub, root.Name(), WideString(), out, error)) return false;
            }
        }
        out += "</Include>\n";
        return true;
    }

private:
    // Formatted text with [, ], {, } escaped and the markers replaced.
    bool Formatted(const WideString& text, std::string& out, std::string& error) {
        WideString literal;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char16_t u = text[i];
            const WxsReference* reference = nullptr;
            for (const WxsReference& r : references_) {
                if (r.marker == u) reference = &r;
            }
            if (reference != nullptr) {
                if (!Attribute(literal, out, error)) return false;
                literal.clear();
                out += XmlEscaped(reference->formatted);
            } else if (u == u'[' || u == u']' || u == u'{' || u == u'}') {
                literal += u"[\\";
                literal += u;
                literal += u"]";
            } else {
                if (IsSurrogate(u)) {
                    const bool paired = IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
                    if (!paired) {
                        error = "an unpaired surrogate cannot be written as XML";
                        return false;
                    }
                    literal += u;
                    u = text[++i];
                }
                literal += u;
            }
        }
        return Attribute(literal, out, error);
    }

    static std::string XmlEscaped(const std::string& utf8) {
        std::string out;
        for (char c : utf8) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\t': out += "&#x9;"; break;
                case '\n': out += "&#xA;"; break;
                case '\r': out += "&#xD;"; break;
                default: out += c;
            }
        }
        return out;
    }

    static bool Attribute(const WideString& text, std::string& out, std::string& error) {
        for (char16_t u : text) {
            if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
                char hex[8];
                std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned>(u));
                error = std::string("the control character 0x") + hex + " cannot be written as XML";
                return false;
            }
        }
        out += XmlEscaped(ToUtf8(text));
        return true;
    }

    bool IsKept(const WideString& fullPath) const {
        for (const WideString& path : kept_) {
            if (SameName(path, fullPath)) return true;
        }
        return false;
    }

    // `fullPath` names the key's parent with its long root name, `path` the
    // parent below the root (empty for a root).
    bool WriteKey(const MemoryRegistry::Key& key, const WideString& parentFull, const WideString& parentPath,
                  std::string& out, std::string& error) {
        const WideString full = parentFull + u"\\" + key.Name();
        const WideString path = parentPath.empty() ? key.Name() : parentPath + u"\\" + key.Name();
        std::string keyText;
        if (!Formatted(path, keyText, error)) return false;
        const std::string head = std::string("  <RegistryValue Root=\"") + root_ + "\" Key=\"" + keyText + "\"";
        if (key.Values().empty() && key.Subkeys().empty()) {
            out += head + " Name=\"" + (IsKept(full) ? "+" : "*") + "\" Type=\"string\" Value=\"\" />\n";
        }
        for (const MemoryRegistry::Value* value : key.Values()) {
            std::string line = head;
            if (!value->name.empty()) {
                std::string name;
                if (!Formatted(value->name, name, error)) return false;
                line += " Name=\"" + name + "\"";
            }
            std::string data;
            if (!ValueAttributes(*value, data, error)) {
                error += " (" + ToUtf8(full) + ")";
                return false;
            }
            out += line + data + " />\n";
        }
        for (const MemoryRegistry::Key* sub : key.Subkeys()) {
            if (!WriteKey(*sub, full, path, out, error)) return false;
        }
        return true;
    }

    bool ValueAttributes(const MemoryRegistry::Value& value, std::string& out, std::string& error) {
        const std::vector<unsigned char>& d = value.data;
        if (value.type == platform::kRegSz && d.size() % 2 == 0) {
            WideString text;
            for (std::size_t i = 0; i + 1 < d.size(); i += 2) {
                text.push_back(static_cast<char16_t>(d[i] | (d[i + 1] << 8)));
            }
            while (!text.empty() && text.back() == 0) text.pop_back();
            std::string formatted;
            if (!Formatted(text, formatted, error)) return false;
            out = " Type=\"string\" Value=\"" + formatted + "\"";
            return true;
        }
        if (value.type == platform::kRegDword && d.size() == 4) {
            const unsigned long number = d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<unsigned long>(d[3]) << 24);
            out = " Type=\"integer\" Value=\"" + std::to_string(number) + "\"";
            return true;
        }
        if (value.type == platform::kRegBinary) {
            // wixl puts the Value of a binary element into the table as it is,
            // so the table's "#x" prefix is written here.
            std::string hex = "#x";
            for (unsigned char byte : d) {
                char pair[3];
                std::snprintf(pair, sizeof(pair), "%02x", byte);
                hex += pair;
            }
            out = " Type=\"binary\" Value=\"" + hex + "\"";
            return true;
        }
        error = "a value of type " + std::to_string(value.type) + " has no installer form";
        return false;
    }

    const std::vector<WxsReference>& references_;
    const std::vector<WideString>& kept_;
    const char* root_ = nullptr;
};

}  // namespace

bool WriteWxsInclude(const WideString& text, const ReplacementMap& map, const MemoryRegistry& registered,
                     const std::vector<WxsReference>& references, std::string& out, std::string& error,
                     std::size_t& errorOffset) {
    errorOffset = kNoWxsPosition;
    WideString expanded;
    ExpansionMap segments;
    if (Failed(ExpandReplacements(text.c_str(), map, expanded, &segments))) {
        error = "the script does not expand";
        return false;
    }
    KeyMarks marks;
    MarkScanner(expanded, segments, marks).Scan();
    for (const KeyMarks::Deletion& deletion : marks.deletions) {
        std::size_t split = deletion.path.find(u'\\');
        platform::RegistryKey root = LookupRootKey(deletion.path.substr(0, split).c_str());
        if (registered.Find(root, deletion.path.substr(split + 1)) == nullptr) {
            errorOffset = deletion.offset;
            error = "Delete " + ToUtf8(deletion.path) +
                    ": an installer table cannot delete a key before writing, and the package does not create this one";
            return false;
        }
    }
    return IncludeWriter(references, marks.kept).Write(registered, out, error);
}
