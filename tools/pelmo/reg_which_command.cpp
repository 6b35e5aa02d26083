// pelmo reg which NAME --bitness 32|64 [--system 32|64] FILE...: the in-process
// server file that a client of one bitness gets for a ProgID or a CLSID
// under Windows' registry rules, from .reg exports of a machine (or, in
// pelmo.exe without files, from the live registry).
#include <cstdio>
#include <string>

#include "platform/registry_model.h"
#include "platform/registry_model_rows.h"
#include "tools/pelmo/commands.h"
#include "tools/pelmo/reg_which_live.h"
#include "tools/pelmo/regscript_reg_file.h"
#include "tools/pelmo/regscript_text.h"
#include "tools/pelmo/utf16_text.h"

namespace {

using platform::MemoryRegistry;

// Answers which in-process server a COM client would load, by rebuilding a machine's registry from
// .reg files and asking a model of Windows' rules. The files are first gathered in one plain
// registry, then copied by Load into the model's stored layout, and only then is the lookup made.
// Without files the lookup goes to the live registry instead, where the build has one. Both ways
// end in Print, which writes the result and also chooses the exit code.
const char kText[] =
    "\n"
    "Tells which in-process server file a COM client of the given bitness gets\n"
    "for NAME, a ProgID or a {CLSID} (compared without regard to case), on a\n"
    "64-bit Windows (--system 64, the default) or a 32-bit one (--system 32).\n"
    "The FILEs are .reg files (as `reg export`, regedit or `pelmo regscript\n"
    "export` write them) that together form the registry, laid out as a 64-bit\n"
    "regedit shows it: the 32-bit view of the classes under\n"
    "...\\Software\\Classes\\Wow6432Node; a file's HKEY_CLASSES_ROOT keys are the\n"
    "machine's classes (HKEY_LOCAL_MACHINE\\Software\\Classes), as a 64-bit\n"
    "import writes them. FILE - is standard input. In pelmo.exe without FILEs\n"
    "the live registry of this machine is read (--system does not apply).\n"
    "\n"
    "The rules applied are Windows' (7 and later):\n"
    "  - the ProgID is read through HKEY_CLASSES_ROOT: the user's classes\n"
    "    (HKEY_CURRENT_USER\\Software\\Classes) before the machine's; its CLSID\n"
    "    value names the class (or its CurVer names the ProgID that does);\n"
    "  - the class is read in the client's registry view: under the user's and\n"
    "    the machine's classes, CLSID has a copy per view (a 32-bit client's\n"
    "    under Wow6432Node); a class key in the user's classes hides the\n"
    "    machine's key of that class with everything below it;\n"
    "  - the server is the class's InprocServer32 default value, as written\n"
    "    (an expandable value is not expanded).\n"
    "A 32-bit Windows has one view; --bitness 64 needs --system 64.\n"
    "\n"
    "Output: `class {CLSID}` (the class the ProgID names, or NAME), then\n"
    "`server PATH`; or `no server` when the name has no class or the class no\n"
    "in-process server in that view.\n"
    "Exit: 0 a server found, 1 no server, 2 usage error or an unreadable file.\n";

int Usage(const std::string& reason) { return UsageError("reg which", reason); }

// `source` below `path` of `root` in `target`, keys and values as they are.
void Copy(const MemoryRegistry::Key& source, platform::RegistryKey root, const WideString& path,
          platform::MemoryRegistry& target) {
    // An empty path means the root itself, which is how Load starts for every root except
    // HKEY_CLASSES_ROOT.
    platform::RegistryKey key = platform::kNoKey;
    if (target.CreateKey(root, path.c_str(), platform::kKeyAllAccess, key) != platform::kErrorSuccess) return;
    for (const MemoryRegistry::Value* value : source.Values()) {
        (void)target.SetValue(key, value->name.c_str(), value->type, value->data.data(),
                              static_cast<std::uint32_t>(value->data.size()));
    }
    (void)target.CloseKey(key);
    // The key is closed before going down, so the copy holds one open key at a time however deep
    // the tree is.
    for (const MemoryRegistry::Key* sub : source.Subkeys()) {
        // The test for an empty path avoids a leading backslash: below a root the first path is
        // Software, the next Software\Classes.
        Copy(*sub, root, path.empty() ? sub->Name() : path + u"\\" + sub->Name(), target);
    }
}

// The files' keys in the model's stored layout: HKEY_CLASSES_ROOT's below the
// machine's classes, every other root as it is.
void Load(const MemoryRegistry& files, platform::RegistryModel& model) {
    for (platform::RegistryKey root : MemoryRegistry::kRoots) {
        // HKEY_CLASSES_ROOT is a merged view and has no storage of its own, so its keys must land
        // where a machine's classes are stored. They join there with what the files hold under
        // HKEY_LOCAL_MACHINE\Software\Classes.
        if (root == platform::kClassesRoot) {
            Copy(*files.Root(root), platform::kLocalMachine, u"Software\\Classes", model.Physical());
        } else {
            Copy(*files.Root(root), root, WideString(), model.Physical());
        }
    }
}

int Print(const platform::ComServerLookup& found) {
    // Printed even when no server follows, so that a class lacking a server can be told from a
    // name that has no class.
    if (found.classFound) std::printf("class %s\n", ToUtf8(found.clsid).c_str());
    if (!found.serverFound) {
        std::puts("no server");
        return 1;
    }
    std::printf("server %s\n", ToUtf8(found.server).c_str());
    return 0;
}

// Accepts just these two spellings and leaves bits alone on failure, so " 32" or "032" is a usage
// error.
bool ParseBits(const std::string& text, unsigned& bits) {
    if (text != "32" && text != "64") return false;
    bits = text == "32" ? 32 : 64;
    return true;
}

}  // namespace

int RunRegWhichCommand(const CommandArgs& rawArgs) {
    const CommandArgs args = SplitOptionValues(rawArgs, {"--bitness", "--system"});
    if (WantsHelp(args, {"--bitness", "--system"})) {
        std::fputs((UsageBlock({&kRegSynopses[1]}) + kText).c_str(), stdout);
        return 0;
    }
    // Zero marks a bitness not given, which is tested after the loop; it cannot come from the
    // command line. The system has a default and needs no such mark.
    unsigned bitness = 0, system = 64;
    const std::string* name = nullptr;
    std::vector<std::string> files;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (options && word == "--") {
            options = false;
        } else if (options && (word == "--bitness" || word == "--system")) {
            // The option's name selects the variable that is filled. A missing value and a wrong
            // one share a message, and the index moves only after a good one.
            if (i + 1 == args.size() || !ParseBits(args[i + 1], word == "--bitness" ? bitness : system)) {
                return Usage(word + " takes 32 or 64");
            }
            ++i;
        } else if (options && word.size() > 1 && word[0] == '-') {
            return Usage("unknown option '" + word + "'");
        } else if (name == nullptr) {
            name = &word;
        } else {
            files.push_back(word);
        }
    }
    if (name == nullptr || name->empty()) return Usage("NAME is missing");
    if (bitness == 0) return Usage("--bitness 32|64 is missing");
    // Tested after the loop because the two options may come in either order.
    if (bitness == 64 && system == 32) return Usage("a 32-bit Windows has no 64-bit clients");
    // On this path the system's bitness is not used: the running Windows decides it.
    if (files.empty()) {
        if (!HasLiveRegistry()) {
            std::fputs("pelmo reg which: no FILE given, and this build reads no live registry\n", stderr);
            return 2;
        }
        return Print(FindLiveInprocServer(Utf16FromUtf8(*name), bitness));
    }

    // Every file is read into this one registry, so an export of the user's classes and one of the
    // machine's together form a single picture. A failure in any file ends the command before a
    // lookup on partial data.
    MemoryRegistry loaded;
    for (const std::string& file : files) {
        std::string bytes, error;
        if (!ReadWholeFile(file, bytes, error)) {
            std::fprintf(stderr, "pelmo reg which: %s\n", error.c_str());
            return 2;
        }
        if (!ReadRegFile(bytes, loaded, error)) {
            std::fprintf(stderr, "pelmo reg which: %s: %s\n", file.c_str(), error.c_str());
            return 2;
        }
    }
    // The system's bitness shapes the model and the client's bitness goes to the lookup, so a
    // 32-bit client on a 64-bit Windows is 64 here and 32 below.
    platform::RegistryModel model(platform::RegistryRules::Windows, system);
    Load(loaded, model);
    return Print(platform::FindInprocServer(model, Utf16FromUtf8(*name), bitness));
}
