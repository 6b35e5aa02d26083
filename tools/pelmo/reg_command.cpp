// pelmo reg show [--exclude KEY]... FILE: a .reg file's keys and values as one
// canonical listing, so that two registry exports compare as text whatever
// their writer, encoding and key order.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/registry_memory.h"
#include "platform/registry_names.h"
#include "registrar/script_tables.h"
#include "tools/pelmo/commands.h"
#include "tools/pelmo/regscript_reg_file.h"
#include "tools/pelmo/regscript_text.h"
#include "tools/pelmo/utf16_text.h"

// Loads a .reg file into an in-memory registry and walks it root by root into one string, which is
// printed at the end. Excluded keys are first brought to the same form as the paths built during
// the walk, with the root's long name and no backslash at the end, so that comparing whole paths
// is enough. The sorted order comes from the order in which the registry hands out its roots,
// values and subkeys; nothing is sorted here. The which subcommand is passed on with its remaining
// words, and its synopsis is kept in the same table.
const Synopsis kRegSynopses[] = {
    {"pelmo reg show [--exclude KEY]... FILE", "a .reg file's keys and values as a canonical sorted listing"},
    {"pelmo reg which NAME --bitness 32|64 [--system 32|64] FILE...",
     "the server file a 32- or 64-bit COM client gets under Windows' rules"},
    {nullptr, nullptr},
};

namespace {

using platform::MemoryRegistry;

const char kText[] =
    "\n"
    "`pelmo reg which --help` tells what `which` does.\n"
    "\n"
    "Reads a .reg file (as regedit, `reg export` or `pelmo regscript export`\n"
    "write it: UTF-16LE with a byte-order mark or UTF-8, the REGEDIT4 header\n"
    "too) and prints every key and value it holds, one line each:\n"
    "  [KEY]                 a key, its root by its long name\n"
    "  [KEY] NAME=DATA       one of its values, NAME and DATA as a .reg file\n"
    "                        writes them (@ for the default value; hex data on\n"
    "                        one line)\n"
    "Roots in the order HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,\n"
    "HKEY_LOCAL_MACHINE, HKEY_USERS; each key before its values, then its\n"
    "subkeys; values and subkeys in ordinal upper-case order of their names.\n"
    "The listing does not depend on the file's encoding, line ends, comments or\n"
    "the order of its keys and values; every key above a key of the file is\n"
    "listed too, a root only when it holds values. --exclude KEY leaves out that key and everything below it (the\n"
    "root may be short: HKLM\\Software\\Classes\\Installer; names compare\n"
    "without regard to case). FILE - is standard input.\n"
    "Exit: 0 listed, 2 usage error or a file that is no .reg file.\n";

int Usage(const std::string& reason) { return UsageError("reg", reason, "reg show"); }

// Excluded holds paths as CanonicalKey makes them; a short root name in it would never match. The
// listing collects in out, which the caller prints.
struct Lister {
    std::vector<WideString> excluded;
    std::string out;

    // Compares whole paths, not prefixes. The keys below an excluded one disappear because the
    // walk does not go into it, and excluding HKEY_USERS\A leaves HKEY_USERS\AB in the listing.
    bool IsExcluded(const WideString& path) const {
        for (const WideString& key : excluded) {
            if (platform::NamesEqualIgnoringCase(key.data(), key.size(), path.data(), path.size())) {
                return true;
            }
        }
        return false;
    }

    void ListValues(const MemoryRegistry::Key& key, const std::string& header) {
        for (const MemoryRegistry::Value* value : key.Values()) {
            // The key is repeated on every value line, so a differing line in a text comparison
            // tells by itself where it belongs.
            out += header + " " + FormatValueName(value->name) + "=" +
                   FormatValueData(value->type, value->data) + "\n";
        }
    }

    void ListKey(const MemoryRegistry::Key& key, const WideString& path) {
        // Returning before the recursion is what drops the whole subtree, values included.
        if (IsExcluded(path)) return;
        const std::string header = "[" + ToUtf8(path) + "]";
        out += header + "\n";
        ListValues(key, header);
        for (const MemoryRegistry::Key* sub : key.Subkeys()) {
            // The path grows by one name per level, so each call has the full name to print and to
            // compare with the exclusions.
            ListKey(*sub, path + u"\\" + sub->Name());
        }
    }

    void ListRegistry(const MemoryRegistry& registry) {
        for (platform::RegistryKey rootKey : MemoryRegistry::kRoots) {
            const MemoryRegistry::Key& root = *registry.Root(rootKey);
            if (IsExcluded(root.Name())) continue;
            // A root has its line only when it holds values, unlike other keys, so roots are
            // handled here and ListKey starts one level down. Otherwise a file with no keys for a
            // root would still list it.
            if (!root.Values().empty()) {
                const std::string header = "[" + ToUtf8(root.Name()) + "]";
                out += header + "\n";
                ListValues(root, header);
            }
            for (const MemoryRegistry::Key* sub : root.Subkeys()) {
                ListKey(*sub, root.Name() + u"\\" + sub->Name());
            }
        }
    }
};

// KEY with its root by the long name, as the listing writes it; false when
// its first part is no root key.
bool CanonicalKey(const MemoryRegistry& registry, const std::string& text, WideString& key) {
    WideString path = Utf16FromUtf8(text);
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    const std::size_t split = path.find(u'\\');
    const WideString rootName = path.substr(0, split);
    const platform::RegistryKey root = LookupRootKey(rootName.c_str());
    if (root == platform::kNoKey) return false;
    // Written only once the root is known, so a failed call leaves key as it was.
    key = registry.Root(root)->Name();
    if (split != WideString::npos) key += path.substr(split);
    return true;
}

}  // namespace

int RunRegCommand(const CommandArgs& args) {
    // Passed on before the help check, so that reg which --help reaches the other command's text.
    if (!args.empty() && args[0] == "which") return RunRegWhichCommand(CommandArgs(args.begin() + 1, args.end()));
    if (WantsHelp(args, {"--exclude"})) {
        std::fputs((UsageBlock({&kRegSynopses[0], &kRegSynopses[1]}) + kText).c_str(), stdout);
        return 0;
    }
    if (args.empty()) return UsageError("reg", "a subcommand is expected (show or which)");
    if (args[0] != "show") return UsageError("reg", "unknown subcommand '" + args[0] + "'");
    // Needed before the options are read, because --exclude takes the long root names from it. It
    // holds nothing from the file until ReadRegFile below.
    MemoryRegistry registry;
    Lister lister;
    const std::string* file = nullptr;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--exclude" && i + 1 >= args.size()) {
            return Usage("--exclude needs an operand");
        } else if (args[i] == "--exclude") {
            WideString key;
            if (!CanonicalKey(registry, args[++i], key)) {
                // The index has already moved on, so the message quotes the operand and not the
                // option.
                return Usage("--exclude '" + args[i] + "' names no root key");
            }
            lister.excluded.push_back(key);
        } else if (!args[i].empty() && args[i][0] == '-' && args[i] != "-") {
            return Usage("unknown option '" + args[i] + "'");
        } else if (file == nullptr) {
            file = &args[i];
        } else {
            return Usage("only one FILE is expected");
        }
    }
    if (file == nullptr) return Usage("FILE is missing");

    std::string bytes, error;
    // Reading waits until all words are checked, so a usage error never consumes standard input.
    if (!ReadWholeFile(*file, bytes, error)) {
        std::fprintf(stderr, "pelmo reg: %s\n", error.c_str());
        return 2;
    }
    if (!ReadRegFile(bytes, registry, error)) {
        std::fprintf(stderr, "pelmo reg: %s: %s\n", file->c_str(), error.c_str());
        return 2;
    }
    // The listing starts only after the whole file was read, so a file with an error in it prints
    // no partial listing.
    lister.ListRegistry(registry);
    std::fputs(lister.out.c_str(), stdout);
    return 0;
}
