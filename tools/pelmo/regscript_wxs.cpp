/*
 * Writes a recorded registry as a WiX include, and keys to remove as rows of a RemoveRegistry
 * archive. WriteWxsInclude runs a one-shot IncludeWriter: Write puts the removals first, then
 * walks the roots and lets WriteKey recurse through the keys, with ValueAttributes turning a
 * value's bytes into attributes. UseRoot has to run before the keys of a root are written, because
 * it sets the root name, code and key prefix that the other methods read. Names and text pass
 * through FormattedText for MSI escaping, then XmlEscaped. With Wixl, ForceRemove keys go to the
 * caller's list, in the form AddRemoveRegistryRows takes.
 */
#include "tools/pelmo/regscript_wxs.h"

#include <cstdio>

#include "platform/registry_names.h"
#include "platform/utf16.h"
#include "registrar/script_tables.h"
#include "tools/pelmo/regscript_text.h"

namespace {

using platform::MemoryRegistry;

bool SameName(const WideString& a, const WideString& b) {
    return platform::NamesEqualIgnoringCase(a.data(), a.size(), b.data(), b.size());
}

// The roots an installer's Registry and RemoveRegistry tables can hold, with
// their Root column's code (Windows Installer's "Registry Table" page).
struct InstallerRoot {
    platform::RegistryKey key;
    int code;
};
constexpr InstallerRoot kInstallerRoots[] = {
    {platform::kClassesRoot, 0}, {platform::kCurrentUser, 1}, {platform::kLocalMachine, 2}, {platform::kUsers, 3}};

const InstallerRoot* FindInstallerRoot(platform::RegistryKey root) {
    for (const InstallerRoot& row : kInstallerRoots) {
        if (row.key == root) return &row;
    }
    return nullptr;
}

// The script language's short name of a root an installer's tables can hold;
// null otherwise.
const char16_t* InstallerRootName(platform::RegistryKey root) {
    if (FindInstallerRoot(root) == nullptr) return nullptr;
    for (const RootKeyRow& row : RootKeyTable) {
        if (row.key == root) return row.name;  // the short names come first
    }
    return nullptr;
}

// Tabs and line breaks become character references because an XML parser turns raw ones inside an
// attribute into spaces. Going byte by byte is fine for UTF-8: the bytes of a multi-byte character
// are 0x80 or above and match none of the cases.
std::string XmlEscaped(const std::string& utf8) {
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

const char* Namespace(WxsDialect dialect) {
    switch (dialect) {
        case WxsDialect::Wix4: return "http://wixtoolset.org/schemas/v4/wxs";
        case WxsDialect::Wix3: return "http://schemas.microsoft.com/wix/2006/wi";
        case WxsDialect::Wixl: break;
    }
    return nullptr;
}

// Holds references to the caller's arguments, including the two error outputs, so an instance must
// not outlive the call that made it.
class IncludeWriter {
public:
    IncludeWriter(const WxsOptions& options, const std::vector<MarkedStatement>& marks,
                  const std::vector<WxsReference>& references, std::string& error, std::size_t& errorOffset)
        : options_(options), marks_(marks), references_(references), error_(error), errorOffset_(errorOffset) {}

    // On failure `out` keeps whatever was written so far, so callers must go by the result and not
    // by the text.
    bool Write(const MemoryRegistry& registry, std::string& out) {
        out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        const char* ns = Namespace(options_.dialect);
        out += ns != nullptr ? std::string("<Include xmlns=\"") + ns + "\">\n" : "<Include>\n";
        if (!WriteRemovals(registry, out)) return false;
        for (platform::RegistryKey rootKey : MemoryRegistry::kRoots) {
            const MemoryRegistry::Key& root = *registry.Root(rootKey);
            // Skipping empty roots before UseRoot lets a registry pass when a root the installer
            // cannot hold is present but has nothing in it.
            if (root.Values().empty() && root.Subkeys().empty()) continue;
            // Needed even after WriteRemovals, which leaves the fields set for the root of its
            // last mark.
            if (!UseRoot(rootKey, root.Name(), kNoWxsPosition)) return false;
            if (!root.Values().empty()) {
                error_ = "an installer's Registry table cannot write values of the root " + ToUtf8(root.Name());
                return false;
            }
            for (const MemoryRegistry::Key* sub : root.Subkeys()) {
                if (!WriteKey(*sub, rootKey, root.Name(), WideString(), out)) return false;
            }
        }
        out += "</Include>\n";
        return true;
    }

private:
    bool Wix() const { return options_.dialect != WxsDialect::Wixl; }

    bool Fail(const std::string& reason, std::size_t offset = kNoWxsPosition) {
        error_ = reason;
        errorOffset_ = offset;
        return false;
    }

    // Selects the root for what is written next. With classesUnderHkmu, HKCR and the key Foo come
    // out as Root HKMU and Key Software\Classes\Foo; the prefix is cleared first so that it does
    // not carry over to the next root.
    bool UseRoot(platform::RegistryKey key, const WideString& longName, std::size_t offset) {
        const char16_t* name = InstallerRootName(key);
        if (name == nullptr) return Fail("an installer's Registry table has no root " + ToUtf8(longName), offset);
        root_ = ToUtf8(name);
        // The lookup cannot give null here, as InstallerRootName returns a name only for roots
        // found in the same table.
        rootCode_ = FindInstallerRoot(key)->code;
        keyPrefix_.clear();
        if (key == platform::kClassesRoot && options_.classesUnderHkmu) {
            // Windows Installer's root -1: HKLM per machine, HKCU per user.
            root_ = "HKMU";
            rootCode_ = -1;
            keyPrefix_ = "Software\\Classes\\";
        }
        return true;
    }

    // The keys that ForceRemove and Delete name, in the order the walk met
    // them, each once: removed at installation before anything is written.
    bool WriteRemovals(const MemoryRegistry& registry, std::string& out) {
        // Points into marks_, which does not change during the run. The names are compared without
        // regard to case, so Foo and FOO under one root count as one key.
        std::vector<const MarkedStatement*> done;
        for (const MarkedStatement& mark : marks_) {
            if (mark.mark == StatementMark::NoRemove || mark.protectedKey) continue;
            bool seen = false;
            for (const MarkedStatement* earlier : done) {
                seen = seen || (earlier->root == mark.root && SameName(earlier->path, mark.path));
            }
            if (seen) continue;
            done.push_back(&mark);
            const WideString full = WideString(MemoryRegistry::RootName(mark.root)) + u"\\" + mark.path;
            if (!UseRoot(mark.root, MemoryRegistry::RootName(mark.root), mark.offset)) return false;
            std::string key;
            // FormattedText rather than Formatted: the forceRemoves list takes the key without XML
            // escaping, and the WiX branch escapes it itself.
            if (!FormattedText(mark.path, key)) {
                errorOffset_ = mark.offset;
                return false;
            }
            key.insert(0, keyPrefix_);
            if (Wix()) {
                out += "  <RemoveRegistryKey Root=\"" + root_ + "\" Key=\"" + XmlEscaped(key) +
                       "\" Action=\"removeOnInstall\" />\n";
            } else if (mark.mark == StatementMark::Delete) {
                // A Delete of a key that the registration does create passes silently and writes
                // nothing here; WriteKey emits that key later.
                if (registry.Find(mark.root, mark.path) == nullptr) {
                    return Fail("Delete " + ToUtf8(full) +
                                    ": an installer table cannot delete a key before writing, and the package "
                                    "does not create this one",
                                mark.offset);
                }
            } else if (options_.forceRemoves == nullptr) {
                return Fail("ForceRemove " + ToUtf8(full) +
                                ": wixl has no element that removes a key at installation; --remove-registry FILE "
                                "--component ID writes it as a RemoveRegistry table row (--force-removes FILE "
                                "lists it)",
                            mark.offset);
            } else {
                // These characters would split the row, as AddRemoveRegistryRows separates fields
                // with tabs and ends rows with CR LF.
                if (key.find_first_of("\t\r\n") != std::string::npos) {
                    return Fail("ForceRemove " + ToUtf8(full) + ": a key name with a tab or a line break",
                                mark.offset);
                }
                options_.forceRemoves->push_back({root_, rootCode_, key, mark.offset});
            }
        }
        return true;
    }

    // MSI formatted text, UTF-8: [, ], {, } escaped and the markers replaced
    // by the references' formatted text.
    bool FormattedText(const WideString& text, std::string& out) {
        // Ordinary text is collected as UTF-16 and converted in runs; a marker ends the run, so
        // that the reference's text, already UTF-8, goes to `out` untouched. The text a[b becomes
        // a[\[]b, and a marker bound to [#X.dll] followed by ,1 becomes [#X.dll],1. Output is
        // appended, so callers pass an empty string.
        WideString literal;
        const auto flush = [&]() {
            for (char16_t u : literal) {
                // XML 1.0 allows no other characters below 0x20, not even as character references,
                // so escaping could not rescue them. A zero inside a text ends up here too.
                if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
                    char hex[8];
                    std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned>(u));
                    error_ = std::string("the control character 0x") + hex + " cannot be written as XML";
                    return false;
                }
            }
            out += ToUtf8(literal);
            literal.clear();
            return true;
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            char16_t u = text[i];
            const WxsReference* reference = nullptr;
            for (const WxsReference& r : references_) {
                if (r.marker == u) reference = &r;
            }
            if (reference != nullptr) {
                if (!flush()) return false;
                out += reference->formatted;
            } else if (u == u'[' || u == u']' || u == u'{' || u == u'}') {
                literal += u"[\\";
                literal += u;
                literal += u"]";
            } else {
                if (IsSurrogate(u)) {
                    // A low surrogate met here has no high one before it, since a valid pair is
                    // consumed whole below; it therefore counts as unpaired.
                    const bool paired = IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
                    if (!paired) {
                        error_ = "an unpaired surrogate cannot be written as XML";
                        return false;
                    }
                    literal += u;
                    // Steps onto the low half, which the shared append below then adds. Without
                    // the step the next pass would meet the low half alone and refuse it.
                    u = text[++i];
                }
                literal += u;
            }
        }
        return flush();
    }

    // XML escaping comes last, so it also covers quotes and ampersands in a reference's text.
    // Unlike FormattedText, this replaces `out`.
    bool Formatted(const WideString& text, std::string& out) {
        std::string plain;
        if (!FormattedText(text, plain)) return false;
        out = XmlEscaped(plain);
        return true;
    }

    // `path` must be spelled as the marks spell it, below the root and with the markers still in
    // place, which is how WriteKey builds it before formatting.
    bool IsKept(platform::RegistryKey root, const WideString& path) const {
        for (const MarkedStatement& mark : marks_) {
            if (mark.mark == StatementMark::NoRemove && mark.root == root && SameName(mark.path, path)) return true;
        }
        return false;
    }

    // `keyText` arrives escaped and with its prefix; `kept` leaves out the removal at
    // uninstallation.
    std::string EmptyKey(const std::string& keyText, bool kept) const {
        // WiX 3.14 marks RegistryKey/@Action deprecated in favour of the
        // attributes v4 has: both toolsets get the same element.
        if (Wix()) {
            return "  <RegistryKey Root=\"" + root_ + "\" Key=\"" + keyText + "\" ForceCreateOnInstall=\"yes\"" +
                   (kept ? "" : " ForceDeleteOnUninstall=\"yes\"") + " />\n";
        }
        return "  <RegistryValue Root=\"" + root_ + "\" Key=\"" + keyText + "\" Name=\"" + (kept ? "+" : "*") +
               "\" Type=\"string\" Value=\"\" />\n";
    }

    // `parentFull` names the key's parent with its long root name, `parentPath`
    // the parent below the root (empty for a root).
    bool WriteKey(const MemoryRegistry::Key& key, platform::RegistryKey root, const WideString& parentFull,
                  const WideString& parentPath, std::string& out) {
        // Two paths run in parallel: `full` serves error messages, while `path` is formatted for
        // the output and compared with the marks. For the key Foo\Bar under HKLM, `path` is
        // Foo\Bar and `full` starts with the root's long name.
        const WideString full = parentFull + u"\\" + key.Name();
        const WideString path = parentPath.empty() ? key.Name() : parentPath + u"\\" + key.Name();
        std::string keyText;
        if (!Formatted(path, keyText)) return false;
        keyText.insert(0, keyPrefix_);
        // A key that has subkeys but no values gets no element of its own; the elements of the
        // keys below it carry its path.
        if (key.Values().empty() && key.Subkeys().empty()) out += EmptyKey(keyText, IsKept(root, path));
        const std::string head = "  <RegistryValue Root=\"" + root_ + "\" Key=\"" + keyText + "\"";
        for (const MemoryRegistry::Value* value : key.Values()) {
            std::string line = head;
            // The default value has an empty name and is written without a Name attribute.
            if (!value->name.empty()) {
                std::string name;
                if (!Formatted(value->name, name)) return false;
                line += " Name=\"" + name + "\"";
            }
            std::string data;
            if (!ValueAttributes(*value, data)) {
                // The helper knows only the value, so the key it belongs to is added to its
                // message here.
                error_ += " (" + ToUtf8(full) + ")";
                return false;
            }
            out += line + data + " />\n";
        }
        for (const MemoryRegistry::Key* sub : key.Subkeys()) {
            if (!WriteKey(*sub, root, full, path, out)) return false;
        }
        return true;
    }

    // Builds the Type and Value attributes. Data whose length does not fit its type, such as a
    // REG_DWORD of three bytes or a REG_SZ of odd length, matches no branch and is refused like an
    // unsupported type.
    bool ValueAttributes(const MemoryRegistry::Value& value, std::string& out) {
        const std::vector<unsigned char>& d = value.data;
        if (value.type == platform::kRegSz && d.size() % 2 == 0) {
            // Trailing zeros are the terminator and are dropped: 41 00 00 00 gives Value="A", and
            // empty data gives an empty Value.
            WideString text;
            for (std::size_t i = 0; i + 1 < d.size(); i += 2) {
                text.push_back(static_cast<char16_t>(d[i] | (d[i + 1] << 8)));
            }
            while (!text.empty() && text.back() == 0) text.pop_back();
            std::string formatted;
            if (!Formatted(text, formatted)) return false;
            out = " Type=\"string\" Value=\"" + formatted + "\"";
            return true;
        }
        if (value.type == platform::kRegDword && d.size() == 4) {
            // Little-endian, written in decimal: 0a 00 00 00 becomes 10. The top byte is widened
            // before its shift to keep it out of the sign bit of an int.
            const unsigned long number = d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<unsigned long>(d[3]) << 24);
            out = " Type=\"integer\" Value=\"" + std::to_string(number) + "\"";
            return true;
        }
        if (value.type == platform::kRegBinary) {
            // wixl puts a binary element's Value into the table as it is, so
            // the table's "#x" is written here; the WiX toolset adds it itself.
            std::string hex = Wix() ? "" : "#x";
            for (unsigned char byte : d) {
                char pair[3];
                std::snprintf(pair, sizeof(pair), "%02x", byte);
                hex += pair;
            }
            out = " Type=\"binary\" Value=\"" + hex + "\"";
            return true;
        }
        error_ = "a value of type " + std::to_string(value.type) + " has no installer form";
        return false;
    }

    const WxsOptions& options_;
    const std::vector<MarkedStatement>& marks_;
    const std::vector<WxsReference>& references_;
    std::string& error_;
    std::size_t& errorOffset_;
    // The Root attribute's text and the table's code for the root that UseRoot chose last.
    std::string root_;
    int rootCode_ = 0;
    std::string keyPrefix_;  // before each key of the root: Software\Classes\ for HKCR as HKMU
};

// Windows Installer's identifiers: a letter or an underscore, then letters,
// digits, underscores and periods.
bool IsInstallerIdentifier(const std::string& id) {
    // Plain range checks do not depend on the locale, as isalpha would. Ruling out tabs and line
    // breaks also keeps the component from breaking the rows it is written into.
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (id.empty() || !letter(id[0])) return false;
    for (char c : id) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '.') return false;
    }
    return true;
}

// Column names, column types, then the table with its primary key. The column order is the field
// order of the rows appended in AddRemoveRegistryRows, so the two must change together.
const char kRemoveRegistryHeader[] =
    "RemoveRegistry\tRoot\tKey\tName\tComponent_\r\n"
    "s72\ti2\tl255\tL255\ts72\r\n"
    "RemoveRegistry\tRemoveRegistry\r\n";

}  // namespace

bool AddRemoveRegistryRows(const std::vector<WxsRemoval>& removals, const std::string& component,
                           const std::string& existing, std::string& archive, std::string& error) {
    // The Component_ column holds at most 72 characters, and the row id
    // adds "ForceRemove." and a number within the same 72.
    if (!IsInstallerIdentifier(component) || component.size() > 50) {
        error = "the component '" + component + "' is no installer identifier (a letter or _, then letters, "
                "digits, _ and ., at most 50)";
        return false;
    }
    const std::string rowPrefix = "ForceRemove." + component + ".";
    int rows = 0;
    if (!existing.empty()) {
        // The size less one leaves out the terminating zero. An archive shorter than the header
        // compares unequal and is refused as well.
        if (existing.compare(0, sizeof(kRemoveRegistryHeader) - 1, kRemoveRegistryHeader) != 0) {
            error = "it is not the RemoveRegistry table this option writes";
            return false;
        }
        // The header ends in CR LF, so the first row is found like the later ones. The search
        // includes the line break to match at the start of a row; with two rows there, the next
        // one gets number 3.
        for (std::size_t at = existing.find("\r\n" + rowPrefix); at != std::string::npos;
             at = existing.find("\r\n" + rowPrefix, at + 2)) {
            ++rows;
        }
    }
    // With neither an archive nor removals the result stays empty, without a header.
    archive = existing.empty() && !removals.empty() ? kRemoveRegistryHeader : existing;
    for (const WxsRemoval& removal : removals) {
        archive += rowPrefix + std::to_string(++rows) + "\t" + std::to_string(removal.rootCode) + "\t" + removal.key +
                   "\t-\t" + component + "\r\n";
    }
    return true;
}

bool WriteWxsInclude(const WxsOptions& options, const std::vector<MarkedStatement>& marks, const MemoryRegistry& registered,
                     const std::vector<WxsReference>& references, std::string& out, std::string& error,
                     std::size_t& errorOffset) {
    // Reset first, because several failures in the writer set the message alone and rely on this
    // value meaning no position.
    errorOffset = kNoWxsPosition;
    return IncludeWriter(options, marks, references, error, errorOffset).Write(registered, out);
}
