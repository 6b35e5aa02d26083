// pelmo regscript: run, check and export registry scripts against the
// in-memory registry.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/registry_memory.h"
#include "registrar/replacement_map.h"
#include "registrar/run_script.h"
#include "tools/pelmo/commands.h"
#include "tools/pelmo/regscript_reg_file.h"
#include "tools/pelmo/regscript_text.h"
#include "tools/pelmo/regscript_wxs.h"

namespace {

const char kUsage[] =
    "usage: pelmo regscript run (--register | --unregister) [--define NAME=VALUE]...\n"
    "                           [--state FILE] [--dump FILE] SCRIPT\n"
    "       pelmo regscript check [--define NAME=VALUE]... SCRIPT\n"
    "       pelmo regscript export [--define NAME=VALUE]... SCRIPT\n"
    "       pelmo regscript export --wxs [--module-ref REF] [--define NAME=VALUE]... SCRIPT\n"
    "\n"
    "Runs a registry script against an in-memory registry.\n"
    "  run     print every change as it happens, then the result\n"
    "  check   run both modes on an empty registry; 'ok' or where it fails\n"
    "  export  register into an empty registry and print the .reg file\n"
    "          --wxs: print it as a WiX include of RegistryValue elements for wixl\n"
    "          instead (one per value; Name=\"*\" creates a key without values or\n"
    "          subkeys, \"+\" one marked NoRemove); %MODULE% is the MSI formatted\n"
    "          reference REF (default [#PelmoHelper.dll]), the --define values are\n"
    "          formatted text too, and [ ] { } of the script's own text are escaped\n"
    "          as [\\[] [\\]] [\\{] [\\}]. A Delete of a key the script does not\n"
    "          create is an error (line:column, exit 1): a package cannot delete\n"
    "          before writing.\n"
    "\n"
    "SCRIPT and the --define texts are read as bytes, each widened to one\n"
    "UTF-16 unit; .reg files and the output are UTF-8.\n";

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "pelmo regscript: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

struct Options {
    std::string mode;  // run, check, export
    int registering = -1;
    std::vector<std::pair<std::string, std::string>> defines;
    std::string state, dump, script;
    bool wxs = false;
    std::string moduleRef = "[#PelmoHelper.dll]";
    bool moduleRefGiven = false;
};

// False after printing the usage error.
bool Parse(const CommandArgs& args, Options& o, int& exitCode) {
    exitCode = kExitUsage;
    if (args.empty()) return Usage("a subcommand is expected"), false;
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        exitCode = kExitOk;
        return false;
    }
    o.mode = args[0];
    if (o.mode != "run" && o.mode != "check" && o.mode != "export") {
        return Usage("unknown subcommand '" + o.mode + "'"), false;
    }
    bool run = o.mode == "run";
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto operand = [&](std::string& into) {
            if (i + 1 >= args.size()) return Usage(a + " needs an operand"), false;
            into = args[++i];
            return true;
        };
        if (run && (a == "--register" || a == "--unregister")) {
            int wanted = a == "--register" ? 1 : 0;
            if (o.registering != -1 && o.registering != wanted) {
                return Usage("--register and --unregister exclude each other"), false;
            }
            o.registering = wanted;
        } else if (a == "--define") {
            std::string pair;
            if (!operand(pair)) return false;
            std::size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0) return Usage("--define needs NAME=VALUE"), false;
            o.defines.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        } else if (o.mode == "export" && a == "--wxs") {
            o.wxs = true;
        } else if (o.mode == "export" && a == "--module-ref") {
            if (!operand(o.moduleRef)) return false;
            o.moduleRefGiven = true;
        } else if (run && a == "--state") {
            if (!operand(o.state)) return false;
        } else if (run && a == "--dump") {
            if (!operand(o.dump)) return false;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option '" + a + "'"), false;
        } else if (o.script.empty()) {
            o.script = a;
        } else {
            return Usage("only one SCRIPT is expected"), false;
        }
    }
    if (run && o.registering == -1) return Usage("run needs --register or --unregister"), false;
    if (o.script.empty()) return Usage("SCRIPT is missing"), false;
    if (!o.wxs && o.moduleRefGiven) return Usage("--module-ref needs --wxs"), false;
    return true;
}

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The script's bytes up to the first zero byte, widened.
bool ReadScript(const std::string& path, WideString& text) {
    std::string bytes;
    if (!ReadFile(path, bytes)) {
        std::fprintf(stderr, "pelmo regscript: cannot read '%s'\n", path.c_str());
        return false;
    }
    std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
    text = WidenBytes(bytes);
    return true;
}

bool FillMap(const Options& o, ReplacementMap& map) {
    for (const auto& define : o.defines) {
        if (Failed(map.Add(WidenBytes(define.first), WidenBytes(define.second)))) {
            std::fputs("pelmo regscript: out of memory\n", stderr);
            return false;
        }
    }
    return true;
}

// "error 0x80020009 at 3:5: unclosed quote"
std::string ErrorLine(HResult result, const WideString& text, const ScriptDiagnostics& d) {
    std::size_t offset = d.recorded ? d.offset : 0;
    if (offset > text.size()) offset = text.size();
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    std::string reason = d.recorded ? ToUtf8(d.reason) : std::string("the run failed");
    return "error " + FormatResult(result) + " at " + std::to_string(line) + ":" +
           std::to_string(offset - lineStart + 1) + ": " + reason;
}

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

int Run(const Options& o) {
    WideString text;
    if (!ReadScript(o.script, text)) return kExitUsage;
    ReplacementMap map;
    if (!FillMap(o, map)) return kExitFailed;
    platform::MemoryRegistry registry;
    if (!o.state.empty()) {
        std::string bytes, error;
        if (!ReadFile(o.state, bytes)) {
            std::fprintf(stderr, "pelmo regscript: cannot read '%s'\n", o.state.c_str());
            return kExitUsage;
        }
        if (!ReadRegFile(bytes, registry, error)) {
            std::fprintf(stderr, "pelmo regscript: %s: %s\n", o.state.c_str(), error.c_str());
            return kExitUsage;
        }
    }
    registry.SetObserver(PrintChange);
    HResult result = RunScript(text.c_str(), map, o.registering == 1, registry);
    registry.SetObserver(nullptr);
    std::printf("result %s\n", FormatResult(result).c_str());
    std::fflush(stdout);
    if (!o.dump.empty()) {
        std::ofstream out(o.dump, std::ios::binary | std::ios::trunc);
        std::string file = WriteRegFile(registry);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "pelmo regscript: cannot write '%s'\n", o.dump.c_str());
            return kExitUsage;
        }
    }
    return result == kResultOk ? kExitOk : kExitFailed;
}

int Check(const Options& o) {
    WideString text;
    if (!ReadScript(o.script, text)) return kExitUsage;
    ReplacementMap map;
    if (!FillMap(o, map)) return kExitFailed;
    for (bool registering : {true, false}) {
        platform::MemoryRegistry registry;
        ScriptDiagnostics diagnostics;
        HResult result = RunScript(text.c_str(), map, registering, registry, &diagnostics);
        if (result != kResultOk) {
            std::printf("%s\n", ErrorLine(result, text, diagnostics).c_str());
            return kExitFailed;
        }
    }
    std::puts("ok");
    return kExitOk;
}

// The references' values are MSI formatted text: the run binds each to a
// marker that the WiX writer replaces.
bool FillWxsMap(const Options& o, ReplacementMap& map, std::vector<WxsReference>& references) {
    references.push_back({u"Module", kFirstWxsMarker, o.moduleRef});
    for (const auto& define : o.defines) {
        references.push_back({WidenBytes(define.first),
                              static_cast<char16_t>(kFirstWxsMarker + references.size()), define.second});
    }
    for (const WxsReference& reference : references) {
        if (Failed(map.Add(reference.name, WideString(1, reference.marker)))) {
            std::fputs("pelmo regscript: out of memory\n", stderr);
            return false;
        }
    }
    return true;
}

int Export(const Options& o) {
    WideString text;
    if (!ReadScript(o.script, text)) return kExitUsage;
    ReplacementMap map;
    std::vector<WxsReference> references;
    if (!(o.wxs ? FillWxsMap(o, map, references) : FillMap(o, map))) return kExitFailed;
    platform::MemoryRegistry registry;
    ScriptDiagnostics diagnostics;
    HResult result = RunScript(text.c_str(), map, true, registry, &diagnostics);
    if (result != kResultOk) {
        // A script that does not register gives no file to install.
        std::fprintf(stderr, "%s\n", ErrorLine(result, text, diagnostics).c_str());
        return kExitFailed;
    }
    std::string file;
    if (o.wxs) {
        std::string error;
        if (!WriteWxsInclude(text, map, registry, references, file, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return kExitFailed;
        }
    } else {
        file = WriteRegFile(registry);
    }
    std::fwrite(file.data(), 1, file.size(), stdout);
    return kExitOk;
}

}  // namespace

int RunRegscriptCommand(const CommandArgs& args) {
    Options options;
    int exitCode = kExitUsage;
    if (!Parse(args, options, exitCode)) return exitCode;
    if (options.mode == "run") return Run(options);
    if (options.mode == "check") return Check(options);
    return Export(options);
}
