// pelmo regscript: run, check and export registry scripts against the
// in-memory registry.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ansi_code_page.h"
#include "platform/quote_doubling.h"
#include "platform/registry_memory.h"
#include "platform/registry_names.h"
#include "platform/standard_streams.h"
#include "platform/utf16.h"
#include "registrar/expand_replacements.h"
#include "registrar/replacement_map.h"
#include "registrar/run_script.h"
#include "tools/pelmo/commands.h"
#include "tools/pelmo/regscript_reg_file.h"
#include "tools/pelmo/regscript_text.h"
#include "tools/pelmo/regscript_key_filter.h"
#include "tools/pelmo/regscript_wxs.h"
#include "tools/pelmo/utf16_text.h"

// UsageText picks entries from this table by position: 0 for run, 1 for check, 2 and 3 together
// for export. An entry that is inserted or moved therefore needs the same change there. The pair
// of null pointers closes the table and is no synopsis.
const Synopsis kRegscriptSynopses[] = {
    {"pelmo regscript run (--register | --unregister) [--module PATH]\n"
     "                    [--define NAME=VALUE]... [--state FILE] [--dump FILE [--regedit]]\n"
     "                    SCRIPT",
     "run a registry script against an in-memory registry, print every change"},
    {"pelmo regscript check [--strict] [--module PATH] [--define NAME=VALUE]... SCRIPT",
     "run both modes on an empty registry; print 'ok' or where it fails"},
    {"pelmo regscript export [--regedit] [--module PATH] [--define NAME=VALUE]...\n"
     "                       [--only KEY]... [--except KEY]... SCRIPT",
     "register into an empty registry and print the .reg file"},
    {"pelmo regscript export --wxs[=wix4|wix3|wixl] [--module-ref REF] [--force-removes FILE]\n"
     "                       [--remove-registry FILE --component ID] [--hkmu-classes]\n"
     "                       [--define NAME=VALUE]... [--only KEY]... [--except KEY]... SCRIPT",
     "the same registration as a WiX include for an installer package"},
    {nullptr, nullptr},
};

namespace {

// The lines described here are built by PrintChange and by the result line in Run, so a change to
// either format belongs in this text too.
const char kRunText[] =
    "  run     start from --state FILE (a .reg file) or an empty registry and print\n"
    "          every change as it happens, then the result:\n"
    "            create KEY | set KEY NAME=DATA | delete-value KEY NAME | delete-key KEY\n"
    "            result 0xHHHHHHHH\n"
    "          (NAME is @ for the default value, else quoted; DATA as in a .reg file).\n"
    "          A failing run also says why on stderr, as check does. --dump FILE\n"
    "          writes the registry afterwards as a .reg file (- is standard output,\n"
    "          after the result line).\n";
// ErrorLine builds the failure line and PrintWarnings the positioned warnings. Warnings about
// bindings have no place in the script and print as 'warning: ...' without LINE:COLUMN; they count
// for --strict as well.
const char kCheckText[] =
    "  check   run both modes on an empty registry; print 'ok' or the first\n"
    "          failure, 'error 0xHHHHHHHH at LINE:COLUMN: REASON', on stdout and\n"
    "          stderr. Warnings, 'warning LINE:COLUMN: REASON', go to stderr;\n"
    "          --strict makes them fail the check (exit 1).\n";
const char kExportText[] =
    "  export  register into an empty registry and print the .reg file\n"
    "          (\"Windows Registry Editor Version 5.00\", UTF-8, LF line ends; a\n"
    "          REG_SZ that a quoted text cannot carry, such as one with a line\n"
    "          break, as hex(1):); a failure goes to stderr as check prints it.\n"
    "          --regedit (also for run's --dump): UTF-16LE with a byte-order mark\n"
    "          and CR LF line ends, as regedit writes the file: the form to import.\n"
    "          --wxs: print it as a WiX include instead: one\n"
    "          <RegistryValue Root= Key= [Name=] Type=string|integer|binary Value= />\n"
    "          per value. DIALECT wix4 (the default, WiX v4 and later) and wix3\n"
    "          put the toolset's namespace on <Include>, write binary data as hex\n"
    "          digits, a key without values or subkeys as <RegistryKey\n"
    "          ForceCreateOnInstall=\"yes\" ForceDeleteOnUninstall=\"yes\"> (a key\n"
    "          marked NoRemove only created), and each key ForceRemove or Delete\n"
    "          names as\n"
    "          <RemoveRegistryKey Action=\"removeOnInstall\"> first. wixl (what wixl\n"
    "          0.101 builds): no namespace, binary as #x and hex digits, an empty\n"
    "          key as Name=\"*\" (\"+\" for NoRemove); it has no element for\n"
    "          ForceRemove: --force-removes FILE lists those keys, one\n"
    "          'ROOT<TAB>KEY<TAB>LINE:COLUMN' line each (ROOT and KEY as the\n"
    "          include writes them), for the package's RemoveRegistry table;\n"
    "          --remove-registry FILE --component ID adds them to FILE as that\n"
    "          table's rows of the component ID (ForceRemove.ID.N, Name \"-\"),\n"
    "          an .idt file that 'msibuild PACKAGE -i FILE' imports (FILE is\n"
    "          written only when it gets a row; exports for several components\n"
    "          add to one FILE). Without either a ForceRemove fails; a Delete of\n"
    "          a key the script does not create fails too (wixl cannot delete\n"
    "          before writing).\n"
    "          --hkmu-classes writes HKCR keys as HKMU\\Software\\Classes (root -1:\n"
    "          the machine's classes per machine, the user's per user), for a\n"
    "          package that installs either way.\n"
    "          MODULE is bound to the MSI formatted reference REF, which a script\n"
    "          that uses %MODULE% needs; each --define VALUE is formatted text\n"
    "          too; the script's own [ ] { } are escaped as [\\[] [\\]] [\\{] [\\}].\n"
    "          What a package cannot carry fails: 'error at LINE:COLUMN: REASON'\n"
    "          (or 'error: REASON'), exit 1.\n"
    "          --only KEY keeps only the keys at or under KEY (given again: under\n"
    "          any of them), --except KEY leaves out those at or under KEY; KEY\n"
    "          is a root and key names, * for any one name (HKCR\\CLSID,\n"
    "          HKCR\\TypeLib\\*\\*\\0\\win32). The keys above a kept one are\n"
    "          only its path: their values are left out. The marks ForceRemove\n"
    "          and Delete count for the keys of the part only.\n";

// Starts with a line break because UsageText appends it directly after the last subcommand's text,
// with no separator of its own.
const char kCommonText[] =
    "\n"
    "--module PATH binds MODULE as the module does: its path with every single\n"
    "quote doubled. --define binds NAME; the first binding of a name on the\n"
    "command line wins. PATH, NAME and VALUE are UTF-8; an option's operand may\n"
    "also follow it after '=' (--define=NAME=VALUE). SCRIPT stands for the\n"
    "module's resource, ANSI text: each byte becomes one UTF-16 unit (so UTF-8\n"
    "'é' reads as 'Ã©'), and it ends at its first zero byte. A UTF-16 SCRIPT\n"
    "(with a byte-order mark, either order) is narrowed to ANSI text where\n"
    "every character fits, with a warning, and refused otherwise; narrowing and\n"
    "reading use the code page the module widens its script with (pelmo.exe:\n"
    "the system's ANSI code page; the host tool: ISO 8859-1). Every command\n"
    "prints check's warnings on stderr. Lines and columns count from 1, a column\n"
    "in characters; CR LF, CR and LF end lines. --state reads .reg files as\n"
    "regedit writes them: UTF-16LE with a byte-order mark or UTF-8, under the\n"
    "\"Windows Registry Editor Version 5.00\" or the \"REGEDIT4\" header (whose\n"
    "text and hex(2) and hex(7) data are ANSI, as regedit reads them).\n"
    "A SCRIPT or --state FILE of - is standard input, a --dump FILE of - standard\n"
    "output.\n"
    "Exit: 0 success, 1 the script failed (or warned, with --strict), 2 usage\n"
    "error or unreadable input.\n";

// The help of one subcommand, or of all when `mode` names none.
std::string UsageText(const std::string& mode) {
    // A word that is no subcommand, such as a help option in its place or a misspelt name followed
    // by one, selects the help of the whole command.
    const bool all = mode != "run" && mode != "check" && mode != "export";
    const Synopsis* s = kRegscriptSynopses;
    std::string text;
    if (all) text = UsageBlock({&s[0], &s[1], &s[2], &s[3]});
    if (mode == "run") text = UsageBlock({&s[0]});
    if (mode == "check") text = UsageBlock({&s[1]});
    if (mode == "export") text = UsageBlock({&s[2], &s[3]});
    text += "\nRuns a registry script against an in-memory registry.\n";
    if (all || mode == "run") text += kRunText;
    if (all || mode == "check") text += kCheckText;
    if (all || mode == "export") text += kExportText;
    return text + kCommonText;
}

// The codes are wider than their names: kExitFailed is also returned when memory runs out while
// bindings are added, and kExitUsage also when a --dump file or an export's side file cannot be
// written.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Parse sets this from the first word before it looks at any option, so later errors show the
// right usage. It is a global because Export reports a usage error too, long after Parse has
// returned.
std::string g_mode;  // the subcommand whose usage a usage error shows

// Parse drops the returned code with a comma expression and returns false, having set its exit
// code beforehand; Export returns the code directly. A first word that is no subcommand is not
// passed on as one, so the error falls back to the usage of plain 'regscript'.
int Usage(const std::string& problem) {
    const bool known = g_mode == "run" || g_mode == "check" || g_mode == "export";
    return UsageError("regscript", problem, known ? "regscript " + g_mode : "regscript");
}

// `given` keeps the wording of the command line apart from the decoded name and value, since a
// module path's value has its quotes doubled by the time a message needs to quote the option.
struct Binding {
    std::string given;  // "--module PATH" or "--define NAME=VALUE", for messages
    WideString name, value;
};

// Filled by Parse and only read afterwards. For the file names and the component an empty string
// means 'not given', which is why Parse refuses an empty file operand instead of storing it.
struct Options {
    std::string mode;  // run, check, export
    // -1 until --register (1) or --unregister (0) is seen; Parse lets no run through with -1.
    int registering = -1;
    bool strict = false;
    std::vector<Binding> bindings;  // in the order the map takes them: the command line's
    std::string state, dump, script;
    bool regedit = false;
    bool wxs = false;
    WxsDialect dialect = WxsDialect::Wix4;
    std::string moduleRef;
    // An empty REF is accepted, so moduleRef alone cannot tell 'given as empty' from 'not given'.
    // Export asks for the option only when this flag is unset.
    bool moduleRefGiven = false;
    std::string forceRemoves;
    std::string removeRegistry, component;  // the RemoveRegistry .idt file and its rows' component
    bool hkmuClasses = false;
    std::vector<KeyPattern> only, except;  // export: the part of the registry printed
};

// The module's own binding: every single quote doubled, because the script
// uses %MODULE% inside a quoted token.
WideString QuotedPath(const WideString& path) {
    // C:\Bob's\x.dll becomes C:\Bob''s\x.dll, which reads back as one quote inside the script's
    // quoted text.
    WideString quoted;
    CopyDoublingUnits(path.c_str(), u"'", std::back_inserter(quoted));
    return quoted;
}

// Expects the whole word, '=' included, and leaves `dialect` alone when it returns false. A bare
// --wxs sets Wix4 again, so after '--wxs=wixl --wxs' the dialect is Wix4: the last one wins.
bool ParseDialect(const std::string& word, WxsDialect& dialect) {
    if (word == "--wxs" || word == "--wxs=wix4") {
        dialect = WxsDialect::Wix4;
    } else if (word == "--wxs=wix3") {
        dialect = WxsDialect::Wix3;
    } else if (word == "--wxs=wixl") {
        dialect = WxsDialect::Wixl;
    } else {
        return false;
    }
    return true;
}

// False after printing the usage error (or the help, with exit code 0).
bool Parse(const CommandArgs& given, Options& o, int& exitCode) {
    // Set first so that an error path needs only to print and return false; the help is the one
    // path that changes it.
    exitCode = kExitUsage;
    if (given.empty()) return Usage("a subcommand is expected"), false;
    // The options that take an operand, for the split at '=' and for the search for a help option.
    // --wxs is left out on purpose: its dialect is optional and ParseDialect compares the unsplit
    // word. A new option with an operand has to be added here as well as in the loop below.
    const auto withOperand = {"--define", "--module", "--module-ref", "--state", "--dump", "--force-removes",
                              "--remove-registry", "--component", "--only", "--except"};
    const CommandArgs args = SplitOptionValues(given, withOperand);
    o.mode = args[0];
    g_mode = o.mode;
    // Help is answered before the subcommand and the options are validated, so a request for it
    // succeeds even beside words that would be usage errors. It returns false like an error, but
    // with exit code 0, so that nothing runs.
    if (IsHelp(o.mode) || WantsHelp(CommandArgs(args.begin() + 1, args.end()), withOperand)) {
        std::fputs(UsageText(o.mode).c_str(), stdout);
        exitCode = kExitOk;
        return false;
    }
    if (o.mode != "run" && o.mode != "check" && o.mode != "export") {
        return Usage("unknown subcommand '" + o.mode + "'"), false;
    }
    const bool run = o.mode == "run";
    bool moduleGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next word, whatever it looks like, and moves the loop's own index past it, so
        // the operand is not examined as an option afterwards. That is how '--state -' or a value
        // starting with '-' gets through. `a` still refers to the option's word for the messages.
        auto operand = [&](std::string& into) {
            if (i + 1 >= args.size()) return Usage(a + " needs an operand"), false;
            into = args[++i];
            return true;
        };
        // A file operand that is empty names no file: it is not taken as
        // "not given".
        auto fileOperand = [&](std::string& into) {
            if (!operand(into)) return false;
            if (into.empty()) return Usage(a + " needs a FILE: the operand given is empty"), false;
            return true;
        };
        // An export's side file: standard output carries the include.
        auto sideFile = [&](std::string& into) {
            if (!fileOperand(into)) return false;
            if (into == "-") return Usage(a + " needs a FILE: standard output (-) carries the include"), false;
            return true;
        };
        if (run && (a == "--register" || a == "--unregister")) {
            // Repeating the same mode is harmless; only the contrary one is refused.
            int wanted = a == "--register" ? 1 : 0;
            if (o.registering != -1 && o.registering != wanted) {
                return Usage("--register and --unregister exclude each other"), false;
            }
            o.registering = wanted;
        } else if (a == "--define" || a == "--module") {
            std::string text;
            if (!operand(text)) return false;
            // The message text is put together with a blank even if the option was written with
            // '=', so '--define=A=b' is quoted back as '--define A=b'.
            Binding binding{a + " " + text, {}, {}};
            std::string name = "MODULE", value = text;
            if (a == "--define") {
                // Only the first '=' separates, so 'A=b=c' binds A to 'b=c'. 'A=' binds an empty
                // value, while '=b' is refused because its name would be empty.
                std::size_t eq = text.find('=');
                if (eq == std::string::npos || eq == 0) return Usage("--define needs NAME=VALUE"), false;
                name = text.substr(0, eq);
                value = text.substr(eq + 1);
            } else if (moduleGiven) {
                return Usage("--module is given twice"), false;
            }
            if (!DecodeUtf8(name, binding.name) || !DecodeUtf8(value, binding.value)) {
                return Usage(a + " '" + text + "' is not UTF-8"), false;
            }
            // Only a path gets its quotes doubled. A --define value is bound as written, and its
            // user has to double a quote that is to stand in a quoted text; Reason gives that
            // advice when a run fails at such a reference.
            if (a == "--module") {
                moduleGiven = true;
                binding.value = QuotedPath(binding.value);
            }
            // Second bindings of a name are kept as well: the map ignores them, and
            // BindingWarnings needs them to say so.
            o.bindings.push_back(binding);
        } else if (o.mode == "export" && a.compare(0, 5, "--wxs") == 0 && (a.size() == 5 || a[5] == '=')) {
            // The condition above wants '=' or the end right after '--wxs', so a word like
            // '--wxsfoo' goes on to the unknown-option error. A word refused here thus has its '='
            // at index 5, and substr(6) is valid even for '--wxs=', where it yields an empty name.
            if (!ParseDialect(a, o.dialect)) {
                return Usage("unknown dialect '" + a.substr(6) + "' (wix4, wix3 or wixl)"), false;
            }
            o.wxs = true;
        } else if (o.mode == "export" && a == "--module-ref") {
            if (!operand(o.moduleRef)) return false;
            o.moduleRefGiven = true;
        } else if (o.mode == "export" && a == "--force-removes") {
            if (!sideFile(o.forceRemoves)) return false;
        } else if (o.mode == "export" && a == "--hkmu-classes") {
            o.hkmuClasses = true;
        } else if (o.mode == "export" && a == "--remove-registry") {
            if (!sideFile(o.removeRegistry)) return false;
        } else if (o.mode == "export" && a == "--component") {
            if (!operand(o.component)) return false;
        } else if ((o.mode == "export" || run) && a == "--regedit") {
            o.regedit = true;
        } else if (o.mode == "export" && (a == "--only" || a == "--except")) {
            std::string text;
            if (!operand(text)) return false;
            WideString wide;
            KeyPattern pattern;
            // Both steps have to succeed: the operand must be UTF-8 and must also parse as a
            // pattern, and either failure gives the same message. Patterns collect over repeated
            // options, --only and --except in separate lists.
            if (!DecodeUtf8(text, wide) || !ParseKeyPattern(wide, pattern)) {
                return Usage(a + " '" + text + "' is not a root key and key names"), false;
            }
            (a == "--only" ? o.only : o.except).push_back(pattern);
        } else if (o.mode == "check" && a == "--strict") {
            o.strict = true;
        } else if (run && a == "--state") {
            if (!fileOperand(o.state)) return false;
        } else if (run && a == "--dump") {
            if (!fileOperand(o.dump)) return false;
        } else if (a.size() > 1 && a[0] == '-') {
            // Options of another subcommand end here too, because the branches above test the
            // mode: '--strict' after run is unknown. A lone '-' passes the length test and goes on
            // to be taken as SCRIPT, meaning standard input.
            return Usage("unknown option '" + a + "'"), false;
        } else if (o.wxs && args[i - 1] == "--wxs" && (a == "wix4" || a == "wix3" || a == "wixl")) {
            // Without this branch '--wxs wix3 a.rgs' would take 'wix3' as the SCRIPT and then
            // complain about a second one, which hides the real mistake.
            return Usage("a dialect follows --wxs after '=': write --wxs=" + a), false;
        } else if (o.script.empty()) {
            o.script = a;
        } else {
            return Usage("only one SCRIPT is expected"), false;
        }
    }
    // Rules between options are checked only after the loop, since the options may come in any
    // order and --wxs may follow an option that depends on it.
    if (run && o.registering == -1) return Usage("run needs --register or --unregister"), false;
    if (o.script.empty()) return Usage("SCRIPT is missing"), false;
    if (!o.wxs && o.moduleRefGiven) return Usage("--module-ref needs --wxs"), false;
    if (!o.forceRemoves.empty() && !(o.wxs && o.dialect == WxsDialect::Wixl)) {
        return Usage("--force-removes needs --wxs=wixl"), false;
    }
    // If either of the two is given, both must be and the dialect must be wixl. '--component C1'
    // alone fails on the empty removeRegistry; an empty ID counts as not given.
    if ((!o.removeRegistry.empty() || !o.component.empty()) &&
        (!(o.wxs && o.dialect == WxsDialect::Wixl) || o.removeRegistry.empty() || o.component.empty())) {
        return Usage("--remove-registry FILE and --component ID go together, with --wxs=wixl"), false;
    }
    if (o.hkmuClasses && !o.wxs) return Usage("--hkmu-classes needs --wxs"), false;
    // With --wxs MODULE stands for the reference MSI resolves at install time, so a path known now
    // has no use there. FillWxsMap binds MODULE itself.
    if (o.wxs && moduleGiven) return Usage("--wxs binds MODULE to --module-ref, not --module"), false;
    if (o.wxs && o.regedit) return Usage("--regedit writes a .reg file, not --wxs"), false;
    if (run && o.regedit && o.dump.empty()) return Usage("--regedit needs --dump"), false;
    // Standard input can be read to its end only once, so it cannot supply both files.
    if (o.script == "-" && o.state == "-") return Usage("SCRIPT and --state cannot both be -"), false;
    return true;
}

// The script's bytes up to the first zero byte, and their widening.
struct Script {
    std::string bytes;
    WideString text;
    bool utf8 = false;  // the bytes are UTF-8 throughout: a column counts code points
    const char* utf16 = nullptr;  // "UTF-16LE" or "UTF-16BE" when it was read narrowed from that
};

// A UTF-16 script (with its byte-order mark) narrowed to the ANSI text the
// module reads, in the code page the module widens it with, where every
// character has its bytes there. False, with the message, where one has not.
bool NarrowUtf16(const std::string& path, Script& script) {
    // The caller has already found one of the two UTF-16 marks, so 'not little' means big-endian
    // here.
    const bool little = platform::ByteOrderMarkOf(script.bytes) == platform::ByteOrderMark::Utf16Le;
    script.utf16 = little ? "UTF-16LE" : "UTF-16BE";
    const std::string what = "pelmo regscript: " + path + " is " + script.utf16 + " text (byte-order mark " +
                             (little ? "FF FE" : "FE FF") + ")";
    // Units are two bytes and so is the mark, so an odd total means that half a unit is missing or
    // extra.
    if (script.bytes.size() % 2 != 0) {
        std::fprintf(stderr, "%s of an odd number of bytes; save it as ANSI text\n", what.c_str());
        return false;
    }
    WideString units;
    // Starts behind the two bytes of the mark. The bytes 41 00 give 0x0041 in little-endian order
    // (0x41 | 0x00 << 8), and 00 41 give the same unit in big-endian order.
    for (std::size_t i = 2; i + 1 < script.bytes.size(); i += 2) {
        const unsigned char a = static_cast<unsigned char>(script.bytes[i]);
        const unsigned char b = static_cast<unsigned char>(script.bytes[i + 1]);
        const char16_t unit = static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b);
        if (unit == 0) break;  // the text ends at its first zero, as the resource's does
        units.push_back(unit);
    }
    // `units` is a separate copy by now, so script.bytes can take the result. Since the loop
    // stopped at the first zero, a character behind it cannot cause the refusal below.
    std::uint32_t unfit = 0;
    if (!platform::NarrowToAnsiCodePage(units.data(), units.size(), script.bytes, unfit)) {
        std::fprintf(stderr,
                     "%s holding characters that %s lacks, the first U+%04X; the module reads its script as "
                     "ANSI text: save it as ANSI (in Notepad: Save As, Encoding ANSI)\n",
                     what.c_str(), platform::AnsiCodePageName().c_str(), static_cast<unsigned>(unfit));
        return false;
    }
    return true;
}

// The steps depend on their order: narrow UTF-16, cut at the first zero byte, widen, then test for
// UTF-8. False means that the message is already on stderr, and the callers exit with kExitUsage.
bool ReadScript(const std::string& path, Script& script) {
    std::string error;
    if (!ReadWholeFile(path, script.bytes, error)) {
        std::fprintf(stderr, "pelmo regscript: %s\n", error.c_str());
        return false;
    }
    const platform::ByteOrderMark mark = platform::ByteOrderMarkOf(script.bytes);
    // This has to precede the cut at the zero byte. In UTF-16LE an 'H' is 48 00, so cutting first
    // would leave just the mark and one letter of the script.
    if (mark == platform::ByteOrderMark::Utf16Le || mark == platform::ByteOrderMark::Utf16Be) {
        if (!NarrowUtf16(path, script)) return false;
    }
    std::size_t zero = script.bytes.find('\0');
    if (zero != std::string::npos) script.bytes.resize(zero);
    // Read as the module reads its resource: widened in the ANSI code page.
    if (!platform::WidenFromAnsiCodePage(script.bytes.data(), script.bytes.size(), script.text)) {
        std::fprintf(stderr, "pelmo regscript: %s does not convert from %s: the module runs it as an empty script\n",
                     path.c_str(), platform::AnsiCodePageName().c_str());
        return false;
    }
    // The decoded text is thrown away; only whether the bytes are valid UTF-8 matters, and
    // Position uses that to count columns. Plain ASCII passes the test too, with the same columns
    // either way.
    WideString decoded;
    script.utf8 = DecodeUtf8(script.bytes, decoded);
    return true;
}

bool FillMap(const Options& o, ReplacementMap& map) {
    // Bindings go in by command-line order, because the map keeps the first one of a name.
    for (const Binding& binding : o.bindings) {
        if (Failed(map.Add(binding.name, binding.value))) {
            std::fputs("pelmo regscript: out of memory\n", stderr);
            return false;
        }
    }
    return true;
}

// "3:5": lines end at CR LF, CR or LF; a column counts characters, which in a
// script that is UTF-8 throughout are its code points, else its bytes.
std::string Position(const Script& script, std::size_t offset) {
    const WideString& text = script.text;
    // An offset past the end is reported as the end of the script, which also keeps the loop
    // inside the text.
    if (offset > text.size()) offset = text.size();
    // UTF-8 read one byte a unit (a single-byte code page): its continuation
    // bytes are no characters of their own.
    const bool utf8 = script.utf8 && text.size() == script.bytes.size();
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const char16_t unit = text[i];
        const unsigned char byte = utf8 ? static_cast<unsigned char>(script.bytes[i]) : 0;
        if (unit == u'\r' || unit == u'\n') {
            // The bound is `offset` and not the text's size: if the offset is the LF of a CR LF,
            // the CR alone ends the line and the LF is reported at column 1 of the next one.
            if (unit == u'\r' && i + 1 < offset && text[i + 1] == u'\n') ++i;
            ++line;
            column = 1;
        } else if (utf8 ? byte < 0x80 || byte > 0xBF : !IsLowSurrogate(unit)) {
            // Bytes 0x80 to 0xBF do not count in UTF-8, and neither do low surrogates otherwise.
            // So C3 A9 moves the column once, at C3, and a surrogate pair once, at its first unit.
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// Names as the replacement map compares them.
bool IsModuleName(const WideString& name) {
    return platform::NamesEqualIgnoringCase(name.c_str(), u"MODULE");
}

// The binding a failure at `offset` stands in, when the script text there is
// a reference: a value inserted there that holds a quote ended a quoted text.
const Binding* QuotedBindingAt(const Options& o, const Script& script, std::size_t offset) {
    const WideString& text = script.text;
    // Diagnostics point into the script before expansion, so a failure in inserted text shows as
    // the '%' that opens the reference. At any other character there is no binding to blame.
    if (offset >= text.size() || text[offset] != u'%') return nullptr;
    const std::size_t end = text.find(u'%', offset + 1);
    if (end == WideString::npos) return nullptr;
    const WideString name = text.substr(offset + 1, end - offset - 1);
    for (const Binding& binding : o.bindings) {
        // The first match decides, as it does in the map. If its value holds no quote the answer
        // is null, even if a later, ignored binding of the same name has one.
        if (platform::NamesEqualIgnoringCase(binding.name.data(), binding.name.size(), name.data(), name.size())) {
            return binding.value.find(u'\'') != WideString::npos ? &binding : nullptr;
        }
    }
    return nullptr;
}

// compare clamps its count to the token's length, so an empty or one-character token simply
// compares unequal to the two-character openings.
bool LooksLikeComment(const WideString& token) {
    return token.compare(0, 2, u"//") == 0 || token.compare(0, 2, u"/*") == 0 || token.compare(0, 1, u";") == 0 ||
           token.compare(0, 1, u"#") == 0;
}

// The failure's reason, with what to do about it where the kind tells.
std::string Reason(const Options& o, const Script& script, const ScriptDiagnostics& d) {
    using Kind = ScriptDiagnosticKind;
    // Without a recorded diagnostic the other fields say nothing, so none of them is read;
    // ErrorLine then gives the place as 1:1, from offset 0.
    if (!d.recorded) return "the run failed";
    std::string reason = ToUtf8(d.reason);
    const std::string subject = ToUtf8(d.subject);
    switch (d.kind) {
        case Kind::UndefinedReference:
            // MODULE has an option of its own, which also doubles the path's quotes, so the advice
            // names that one and not --define.
            reason += IsModuleName(d.subject) ? " (bind it with --module PATH)"
                                              : " (bind it with --define " + subject + "=VALUE)";
            break;
        case Kind::UnknownValueType:
            reason += ": the types are s (text), d (number) and b (binary); the language has no multi-string "
                      "or expandable string (docs/registry-scripts.md says what to write instead)";
            break;
        case Kind::NotARootKey:
            // A '}' here stands where a root key was expected, so it has no open block to close.
            // It is tested ahead of the comment check and the list of root keys, which would not
            // help with a surplus brace.
            if (d.subject == u"}") {
                reason += ": this '}' closes no block (one '}' too many)";
            } else if (LooksLikeComment(d.subject)) {
                reason += ": the language has no comments";
            } else {
                reason += " (HKCR, HKCU, HKLM, HKU, HKCC, or a long name such as HKEY_CLASSES_ROOT)";
            }
            break;
        case Kind::ScriptEnds:
            // The end of the script is where the failure shows, but the brace that opened the
            // block is where the reader has to look, so its position is added.
            if (d.inBlock) reason += ": the '{' at " + Position(script, d.blockOffset) + " is not closed";
            break;
        case Kind::KeyNotOpened:
            // The length is given only if it explains the failure; for a shorter name the plain
            // reason stands.
            if (d.subject.size() > 255) {
                reason += " (Windows takes key names of at most 255 characters; this one has " +
                          std::to_string(d.subject.size()) + ")";
            }
            break;
        default:
            break;
    }
    // Looked up for any kind of failure, because an early end of a quoted text can surface in
    // different ways. With N bound to it's, the text 'a %N% b' ends after 'a it', and the rest is
    // read as further tokens.
    if (const Binding* binding = QuotedBindingAt(o, script, d.offset)) {
        reason += " (the value that " + binding->given +
                  " inserts holds a quote, which ends a quoted text: write it twice, as --module does)";
    }
    return reason;
}

// "error 0x80020009 at 3:5: unclosed quote"
std::string ErrorLine(const Options& o, HResult result, const Script& script, const ScriptDiagnostics& d) {
    return "error " + FormatResult(result) + " at " + Position(script, d.recorded ? d.offset : 0) +
           ": " + Reason(o, script, d);
}

// Run installs this as the registry's observer, so the lines come out while the script runs and
// those before a failure are printed too. fwrite gets the line's length and does not stop at a
// zero byte.
void PrintChange(const platform::RegistryChange& change) {
    using Kind = platform::RegistryChange::Kind;
    std::string path = ToUtf8(change.keyPath);
    std::string line;
    switch (change.kind) {
        case Kind::CreateKey: line = "create " + path; break;
        case Kind::SetValue:
            line = "set " + path + " " + FormatValueName(change.valueName) + "=" +
                   FormatValueData(change.type, change.data);
            break;
        case Kind::DeleteValue:
            line = "delete-value " + path + " " + FormatValueName(change.valueName);
            break;
        case Kind::DeleteKey: line = "delete-key " + path; break;
    }
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// What a script's text holds that its reader takes otherwise than its author
// likely meant; positions in the script text.
void TextWarnings(const Script& script, std::vector<ScriptWarning>& warnings) {
    std::size_t start = 0;
    // Collects instead of printing, so that PrintWarnings can sort these warnings in with those of
    // the runs.
    const auto warn = [&](std::size_t offset, const WideString& reason) {
        ScriptWarning warning;
        warning.offset = offset;
        warning.reason = reason;
        warnings.push_back(warning);
    };
    if (script.utf16 != nullptr) {
        warn(0, WideString(u"a ") + WidenBytes(script.utf16) + u" script: read as the ANSI text it narrows to in " +
                    Utf16FromUtf8(platform::AnsiCodePageName()) + u", which the module's resource must hold instead");
        return;  // narrowed text is no UTF-8 that would read otherwise
    }
    if (platform::ByteOrderMarkOf(script.bytes) == platform::ByteOrderMark::Utf8) {
        warn(0, u"a UTF-8 byte-order mark: it reads as the characters '\u00EF\u00BB\u00BF'");
        // Skips the mark's own bytes EF BB BF, which the loop below would otherwise report a
        // second time as non-ASCII text.
        start = 3;
    }
    for (std::size_t i = start; i < script.bytes.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(script.bytes[i]);
        if (byte >= 0x80) {
            // One warning at the first such byte is enough; a script in another language would
            // otherwise get one for nearly each letter.
            warn(i, u"non-ASCII bytes: each byte is one character, so UTF-8 'Caf\u00E9' reads as 'Caf\u00C3\u00A9'");
            break;
        }
    }
}

// Two bindings of one name: the first wins, as in the map. The count printed.
std::size_t BindingWarnings(const Options& o) {
    std::size_t printed = 0;
    for (std::size_t i = 0; i < o.bindings.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (platform::NamesEqualIgnoringCase(o.bindings[j].name.data(), o.bindings[j].name.size(),
                                                 o.bindings[i].name.data(), o.bindings[i].name.size())) {
                std::fprintf(stderr, "warning: %s is ignored: %s binds the name first\n",
                             o.bindings[i].given.c_str(), o.bindings[j].given.c_str());
                ++printed;
                break;
            }
        }
    }
    return printed;
}

// A --module-ref that MSI would not resolve to the file: a '[' left open, or
// a file key ([#KEY], [!KEY]) that is empty or holds a blank (a file key is an
// identifier). The count printed.
std::size_t ModuleRefWarnings(const Options& o) {
    if (!o.moduleRefGiven) return 0;
    const std::string& ref = o.moduleRef;
    std::string problem;
    // Counts open brackets. The loop ends at the first bad file key, so a later problem does not
    // replace that message. '[#my file]' fails on the blank, '[#]' on the empty key, and '[!a.dll'
    // leaves the depth at 1 and is reported as not closed.
    int depth = 0;
    for (std::size_t i = 0; i < ref.size() && problem.empty(); ++i) {
        if (ref[i] == '[') {
            ++depth;
            if (i + 1 < ref.size() && (ref[i + 1] == '#' || ref[i + 1] == '!')) {
                const std::size_t end = ref.find(']', i);
                // Skips '[' and the '#' or '!'. In '[#abc]' i is 0 and end is 5, so the key is the
                // 5 - 0 - 2 = 3 characters 'abc'. Without a closing bracket the key runs to the
                // end of REF.
                const std::string key = ref.substr(i + 2, end == std::string::npos ? std::string::npos : end - i - 2);
                if (key.empty() || key.find_first_of(" \t[") != std::string::npos) {
                    problem = "the file key '" + key + "' is no identifier (a file's Id, such as PelmoHelper.dll)";
                }
            }
        } else if (ref[i] == ']') {
            --depth;
        }
    }
    if (problem.empty() && depth > 0) problem = "a '[' is not closed";
    if (problem.empty()) return 0;
    std::fprintf(stderr, "warning: --module-ref '%s' is no formatted reference MSI resolves: %s\n", ref.c_str(),
                 problem.c_str());
    return 1;
}

// What to do about a warning of the walker, where its kind tells.
const char* WarningAdvice(ScriptDiagnosticKind kind) {
    switch (kind) {
        case ScriptDiagnosticKind::QuoteInKeyName:
            return ": a quoted text ended at a quote; inside one a quote is written twice ('it''s')";
        case ScriptDiagnosticKind::KeyAfterValue:
            return ": a text with blanks is written quoted ('x y')";
        default:
            return "";
    }
}

// Every warning on stderr: the bindings', then the text's and the runs' in
// the script's order, one per place (the modes read the same text). The
// count printed.
std::size_t PrintWarnings(const Options& o, const Script& script, std::vector<ScriptWarning> warnings) {
    std::vector<ScriptWarning> all;
    TextWarnings(script, all);
    all.insert(all.end(), warnings.begin(), warnings.end());
    // The sort must be stable: at one offset the text's warning stays ahead of those from the
    // runs, and the first of them is the one printed. Sorting also makes warnings of one place
    // neighbours, which the loop's comparison with its predecessor relies on.
    std::stable_sort(all.begin(), all.end(),
                     [](const ScriptWarning& a, const ScriptWarning& b) { return a.offset < b.offset; });
    std::size_t printed = BindingWarnings(o) + ModuleRefWarnings(o);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Offsets 0, 0, 12, 12 print two lines and add two to the count.
        if (i > 0 && all[i].offset == all[i - 1].offset) continue;
        std::fprintf(stderr, "warning %s: %s%s\n", Position(script, all[i].offset).c_str(),
                     ToUtf8(all[i].reason).c_str(), WarningAdvice(all[i].kind));
        ++printed;
    }
    return printed;
}

// The .reg file as WriteRegFile gives it, or as regedit writes it: UTF-16LE
// with a byte-order mark and CR LF line ends.
std::string RegFileBytes(const platform::MemoryRegistry& registry, bool regedit) {
    const std::string file = WriteRegFile(registry);
    if (!regedit) return file;
    WideString text;
    (void)DecodeUtf8(file, text, true);
    // The mark comes first, then each unit with its low byte ahead of the high one. An 'A' and a
    // line end become 41 00 0D 00 0A 00.
    std::string out = platform::ByteOrderMarkBytes(platform::ByteOrderMark::Utf16Le);
    for (char16_t unit : text) {
        // WriteRegFile ends lines with a bare LF, so a CR is put before each LF without looking
        // for one already there.
        if (unit == u'\n') {
            out.push_back('\r');
            out.push_back('\0');
        }
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

int Run(const Options& o) {
    Script script;
    if (!ReadScript(o.script, script)) return kExitUsage;
    ReplacementMap map;
    if (!FillMap(o, map)) return kExitFailed;
    platform::MemoryRegistry registry;
    // The state is loaded before the observer is set, so its keys and values are not printed as
    // changes made by the script.
    if (!o.state.empty()) {
        std::string bytes, error;
        if (!ReadWholeFile(o.state, bytes, error)) {
            std::fprintf(stderr, "pelmo regscript: %s\n", error.c_str());
            return kExitUsage;
        }
        if (!ReadRegFile(bytes, registry, error)) {
            std::fprintf(stderr, "pelmo regscript: %s: %s\n", o.state.c_str(), error.c_str());
            return kExitUsage;
        }
    }
    registry.SetObserver(PrintChange);
    // RunScript fills this on success too: the warnings are printed whatever the result, the
    // failure's details only when there is one.
    ScriptDiagnostics diagnostics;
    HResult result = RunScript(script.text.c_str(), map,
                               o.registering == 1 ? ScriptMode::Register : ScriptMode::Unregister, registry,
                               &diagnostics);
    // The registry is still needed for the dump, but the change lines end with the run.
    registry.SetObserver(nullptr);
    std::printf("result %s\n", FormatResult(result).c_str());
    FlushOutput();  // the changes before anything on stderr
    (void)PrintWarnings(o, script, diagnostics.warnings);
    if (result != kResultOk) {
        std::fprintf(stderr, "%s\n", ErrorLine(o, result, script, diagnostics).c_str());
    }
    // The dump is written after a failed run as well and shows what that run left behind. If the
    // file cannot be written, kExitUsage replaces the code of the run.
    if (!o.dump.empty()) {
        const std::string file = RegFileBytes(registry, o.regedit);
        if (o.dump == "-") {
            std::fwrite(file.data(), 1, file.size(), stdout);
        } else {
            if (!WriteWholeFile(o.dump, file)) {
                std::fprintf(stderr, "pelmo regscript: cannot write '%s'\n", o.dump.c_str());
                return kExitUsage;
            }
        }
    }
    return result == kResultOk ? kExitOk : kExitFailed;
}

int Check(const Options& o) {
    Script script;
    if (!ReadScript(o.script, script)) return kExitUsage;
    ReplacementMap map;
    if (!FillMap(o, map)) return kExitFailed;
    std::vector<ScriptWarning> warnings;
    std::string failure;
    for (ScriptMode mode : {ScriptMode::Register, ScriptMode::Unregister}) {
        // A new registry for each mode: unregistering starts from nothing and does not find the
        // keys that registering has just created.
        platform::MemoryRegistry registry;
        ScriptDiagnostics diagnostics;
        HResult result = RunScript(script.text.c_str(), map, mode, registry, &diagnostics);
        // Collected before the result is looked at, so the warnings of a failing run are shown
        // too. A place that both modes warn about is reduced to one line by PrintWarnings.
        warnings.insert(warnings.end(), diagnostics.warnings.begin(), diagnostics.warnings.end());
        if (result != kResultOk) {
            // Formatted here because the diagnostics end with this pass of the loop. Stopping
            // means that a script failing to register is not tried in the other mode.
            failure = ErrorLine(o, result, script, diagnostics);
            break;
        }
    }
    const std::size_t printed = PrintWarnings(o, script, warnings);
    if (!failure.empty()) {
        std::printf("%s\n", failure.c_str());
        FlushOutput();
        // When both streams go to the same place, such as one terminal, the failure would
        // otherwise appear twice.
        if (!platform::StandardOutputAndErrorAreOne()) std::fprintf(stderr, "%s\n", failure.c_str());
        return kExitFailed;
    }
    std::puts("ok");
    // Under --strict warnings change the exit code only; 'ok' has been printed by then, since both
    // runs succeeded.
    return o.strict && printed > 0 ? kExitFailed : kExitOk;
}

// For --wxs the values are MSI formatted text: MODULE and each --define are
// bound to markers that the WiX writer replaces.
bool FillWxsMap(const Options& o, ReplacementMap& map, std::vector<WxsReference>& references) {
    // `references` must be empty on entry: MODULE has to take the first marker, as UsesModule
    // searches for that one, and the others are numbered by the list's size. With two --define
    // options the markers are the first, the first + 1 and the first + 2. MODULE is bound even
    // without --module-ref, so that its use can be detected.
    references.push_back({u"MODULE", kFirstWxsMarker, o.moduleRef});
    for (const Binding& binding : o.bindings) {
        references.push_back({binding.name, static_cast<char16_t>(kFirstWxsMarker + references.size()),
                              ToUtf8(binding.value)});
    }
    for (const WxsReference& reference : references) {
        // The script receives a single marker unit in place of the value; the text itself stays in
        // `references`, which Export hands to the WiX writer.
        if (Failed(map.Add(reference.name, WideString(1, reference.marker)))) {
            std::fputs("pelmo regscript: out of memory\n", stderr);
            return false;
        }
    }
    return true;
}

// Whether the expanded script holds MODULE's marker: it names %MODULE%.
bool UsesModule(const Script& script, const ReplacementMap& map) {
    // Searching the expanded text leaves the matching of names and references to the map's own
    // rules. If the expansion fails the answer is false, and the run that follows in Export is
    // left to report the failure.
    WideString expanded;
    if (Failed(ExpandReplacements(script.text.c_str(), map, expanded))) return false;
    return expanded.find(kFirstWxsMarker) != WideString::npos;
}

// The side file `path` of an export, replaced by `text`.
bool WriteSideFile(const std::string& path, const std::string& text) {
    if (!WriteWholeFile(path, text)) {
        std::fprintf(stderr, "pelmo regscript: cannot write '%s'\n", path.c_str());
        return false;
    }
    return true;
}

bool WriteForceRemoves(const Options& o, const Script& script, const std::vector<WxsRemoval>& removals) {
    std::string text;
    // One line per key, in the order the writer collected them. With no such key the file is still
    // written, empty, so an earlier export's list does not remain.
    for (const WxsRemoval& removal : removals) {
        text += removal.root + "\t" + removal.key + "\t" + Position(script, removal.offset) + "\n";
    }
    return WriteSideFile(o.forceRemoves, text);
}

// The ForceRemove keys as RemoveRegistry rows, added to the .idt file.
bool WriteRemoveRegistry(const Options& o, const std::vector<WxsRemoval>& removals) {
    std::string existing, archive, error;
    // A file not there yet holds no rows.
    (void)ReadWholeFile(o.removeRegistry, existing, error);
    // The message of a failed read must not be mistaken for one from adding the rows.
    error.clear();
    if (!AddRemoveRegistryRows(removals, o.component, existing, archive, error)) {
        std::fprintf(stderr, "pelmo regscript: --remove-registry '%s': %s\n", o.removeRegistry.c_str(), error.c_str());
        return false;
    }
    // Writes only if the content changed. With nothing to add a missing file is not created and an
    // existing one is left untouched, and both count as success.
    return archive == existing || WriteSideFile(o.removeRegistry, archive);
}

int Export(const Options& o) {
    Script script;
    if (!ReadScript(o.script, script)) return kExitUsage;
    ReplacementMap map;
    std::vector<WxsReference> references;
    // The two ways to fill the map exclude each other: a WiX include needs markers, a .reg file
    // the real values. `references` stays empty for the latter.
    if (!(o.wxs ? FillWxsMap(o, map, references) : FillMap(o, map))) return kExitFailed;
    // Asked before the run, because the marker bound to MODULE would let the script succeed with
    // no reference to write in its place.
    if (o.wxs && !o.moduleRefGiven && UsesModule(script, map)) {
        return Usage("the script uses %MODULE%: --wxs needs --module-ref REF, the MSI formatted reference to "
                     "the server file (such as [!PelmoHelper.dll])");
    }
    platform::MemoryRegistry registry;
    ScriptDiagnostics diagnostics;
    MarkedStatements marks;
    // The statements' marks are collected only for the WiX writer; a .reg file is made from the
    // resulting registry alone.
    HResult result = RunScript(script.text.c_str(), map, ScriptMode::Register, registry, &diagnostics,
                               o.wxs ? &marks : nullptr);
    (void)PrintWarnings(o, script, diagnostics.warnings);
    if (result != kResultOk) {
        // A script that does not register gives no file to install.
        std::fprintf(stderr, "%s\n", ErrorLine(o, result, script, diagnostics).c_str());
        return kExitFailed;
    }
    platform::MemoryRegistry part;
    const bool whole = o.only.empty() && o.except.empty();
    if (!whole && !CopyRegistryPart(registry, o.only, o.except, part)) {
        std::fputs("pelmo regscript: out of memory\n", stderr);
        return kExitFailed;
    }
    // Refers to one of the two registries without copying it, so both have to live until the file
    // is built. `part` stays empty and unused when no filter was given.
    const platform::MemoryRegistry& printed = whole ? registry : part;
    std::string file;
    if (o.wxs) {
        std::string error;
        std::size_t errorOffset = 0;
        std::vector<WxsRemoval> removals;
        WxsOptions options;
        options.dialect = o.dialect;
        // A null pointer tells the writer that there is no place for the ForceRemove keys; either
        // side file is reason enough to collect them. The list must outlive the call below, since
        // the options hold only its address.
        options.forceRemoves = o.forceRemoves.empty() && o.removeRegistry.empty() ? nullptr : &removals;
        options.classesUnderHkmu = o.hkmuClasses;
        // The marks of keys outside the part belong to another component.
        std::vector<MarkedStatement> partMarks;
        for (const MarkedStatement& mark : marks.marks) {
            if (whole || InRegistryPart(o.only, o.except, mark.root, mark.path)) partMarks.push_back(mark);
        }
        if (!WriteWxsInclude(options, partMarks, printed, references, file, error, errorOffset)) {
            // Some failures belong to no place in the script; those print as 'error: REASON'
            // without a position.
            const std::string where = errorOffset == kNoWxsPosition ? "" : " at " + Position(script, errorOffset);
            std::fprintf(stderr, "error%s: %s\n", where.c_str(), error.c_str());
            return kExitFailed;
        }
        // The side files are written before the include is printed, so if one cannot be written,
        // standard output stays empty and no incomplete export looks like a finished one.
        if (!o.forceRemoves.empty() && !WriteForceRemoves(o, script, removals)) return kExitUsage;
        if (!o.removeRegistry.empty() && !WriteRemoveRegistry(o, removals)) return kExitUsage;
    } else {
        file = RegFileBytes(printed, o.regedit);
    }
    // Written by length because the regedit form is UTF-16LE, where ASCII characters have a zero
    // as their second byte.
    std::fwrite(file.data(), 1, file.size(), stdout);
    return kExitOk;
}

}  // namespace

int RunRegscriptCommand(const CommandArgs& args) {
    Options options;
    int exitCode = kExitUsage;
    // False covers the help as well as errors, so the exit code comes from Parse. After it
    // succeeds the mode is one of three, which is why export needs no test of its own below.
    if (!Parse(args, options, exitCode)) return exitCode;
    if (options.mode == "run") return Run(options);
    if (options.mode == "check") return Check(options);
    return Export(options);
}
