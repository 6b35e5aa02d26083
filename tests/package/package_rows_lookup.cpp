// Which server file a 32-bit and a 64-bit client get for the button's ProgID
// once packages' Registry rows are applied as Windows Installer applies them
// (the registry model: each row by its component's bitness, in the install
// context given), under Windows' rules or wine's. The package test exports a
// package's tables with msiinfo and runs this on them.
// Usage: package_rows_lookup windows|wine [machine|user TABLES-PREFIX]...
//   TABLES-PREFIX names PREFIX-Registry.idt, PREFIX-Component.idt,
//   PREFIX-File.idt and PREFIX-Directory.idt, applied in that context in
//   the order given. Prints "32: SERVER" and "64: SERVER" ("none" where a
//   client gets nothing), then, for each context given after the first, the
//   same again once that context's rows are removed ("without user:").
// Formatted text is resolved as far as the packages use it: [\x] escapes,
// [#file] and [!file] as the file's full path (long names), [DIRECTORY] as
// the folder with its trailing backslash. Per machine the Program Files
// folders are C:\Program Files and C:\Program Files (x86), per user both are
// %LOCALAPPDATA%\Programs ("Single Package Authoring").
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry_model.h"
#include "platform/registry_model_rows.h"
#include "platform/utf8.h"
#include "platform/whole_file.h"

namespace {

using platform::InstallContext;
using Row = std::vector<std::string>;

// An installer text archive's rows (after its three header lines).
bool ReadTable(const std::string& path, std::vector<Row>& rows) {
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, error)) return false;
    std::istringstream in(bytes);
    std::string line;
    for (int number = 0; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number < 3 || line.empty()) continue;
        Row row;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) row.push_back(cell);
        if (!line.empty() && line.back() == '\t') row.push_back("");
        rows.push_back(row);
    }
    return true;
}

std::string Cell(const Row& row, std::size_t i) { return i < row.size() ? row[i] : std::string(); }

// The target part of a DefaultDir (target:source) and its long name (short|long).
std::string TargetName(const std::string& defaultDir) {
    std::string target = defaultDir.substr(0, defaultDir.find(':'));
    const std::size_t bar = target.find('|');
    return bar == std::string::npos ? target : target.substr(bar + 1);
}

struct Package {
    std::vector<Row> registry, components, files, directories;
    std::map<std::string, std::string> folders;  // directory id -> path with a trailing backslash
    std::map<std::string, std::string> filePaths;
    std::map<std::string, unsigned> componentBits;
};

std::string FolderOf(Package& package, const std::string& id, InstallContext context) {
    auto known = package.folders.find(id);
    if (known != package.folders.end()) return known->second;
    std::string path;
    const bool user = context == InstallContext::PerUser;
    if (id == "TARGETDIR") {
        path = "C:\\";
    } else if (id == "ProgramFiles64Folder") {
        path = user ? "%LOCALAPPDATA%\\Programs\\" : "C:\\Program Files\\";
    } else if (id == "ProgramFilesFolder") {
        path = user ? "%LOCALAPPDATA%\\Programs\\" : "C:\\Program Files (x86)\\";
    } else {
        for (const Row& row : package.directories) {
            if (Cell(row, 0) != id) continue;
            const std::string name = TargetName(Cell(row, 2));
            path = FolderOf(package, Cell(row, 1), context) + (name == "." ? "" : name + "\\");
        }
    }
    package.folders[id] = path;
    return path;
}

// Formatted text as the packages use it.
std::string Formatted(Package& package, const std::string& text, InstallContext context) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t close = text[i] == '[' ? text.find(']', i + 2) : std::string::npos;
        if (close == std::string::npos) {
            out += text[i];
            continue;
        }
        const std::string inside = text.substr(i + 1, close - i - 1);
        if (inside.size() == 2 && inside[0] == '\\') {
            out += inside[1];
        } else if (inside[0] == '#' || inside[0] == '!') {
            out += package.filePaths[inside.substr(1)];
        } else {
            out += FolderOf(package, inside, context);
        }
        i = close;
    }
    return out;
}

bool Load(const std::string& prefix, InstallContext context, Package& package) {
    if (!ReadTable(prefix + "-Registry.idt", package.registry) || !ReadTable(prefix + "-Component.idt", package.components) ||
        !ReadTable(prefix + "-File.idt", package.files) || !ReadTable(prefix + "-Directory.idt", package.directories)) {
        std::fprintf(stderr, "package_rows_lookup: cannot read the tables %s-*.idt\n", prefix.c_str());
        return false;
    }
    std::map<std::string, std::string> componentFolder;
    for (const Row& row : package.components) {
        // msidbComponentAttributes64bit: the component writes the 64-bit view.
        package.componentBits[Cell(row, 0)] = (std::stoul("0" + Cell(row, 3)) & 256) != 0 ? 64 : 32;
        componentFolder[Cell(row, 0)] = Cell(row, 2);
    }
    for (const Row& row : package.files) {
        package.filePaths[Cell(row, 0)] =
            FolderOf(package, componentFolder[Cell(row, 1)], context) + TargetName(Cell(row, 2));
    }
    return true;
}

std::uint32_t ApplyAll(platform::RegistryModel& model, Package& package, InstallContext context, bool remove) {
    for (const Row& row : package.registry) {
        const platform::InstallerRegistryRow applied{std::stoi(Cell(row, 1)),
                                                     Utf16FromUtf8(Formatted(package, Cell(row, 2), context)),
                                                     Utf16FromUtf8(Formatted(package, Cell(row, 3), context)),
                                                     Utf16FromUtf8(Formatted(package, Cell(row, 4), context))};
        const unsigned bits = package.componentBits[Cell(row, 5)];
        const std::uint32_t error = remove ? platform::RemoveInstallerRow(model, applied, bits, context)
                                           : platform::ApplyInstallerRow(model, applied, bits, context);
        if (error != 0) return error;
    }
    return 0;
}

void PrintLookups(platform::RegistryModel& model, const char* heading) {
    if (heading != nullptr) std::printf("%s\n", heading);
    for (unsigned bits : {32u, 64u}) {
        const platform::ComServerLookup found = platform::FindInprocServer(model, u"ToolBand.PelmoBtn", bits);
        std::printf("%u: %s\n", bits, found.serverFound ? ToUtf8(found.server).c_str() : "none");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0 || (std::string(argv[1]) != "windows" && std::string(argv[1]) != "wine")) {
        std::fputs("usage: package_rows_lookup windows|wine [machine|user TABLES-PREFIX]...\n", stderr);
        return 2;
    }
    platform::RegistryModel model(std::string(argv[1]) == "windows" ? platform::RegistryRules::Windows
                                                                    : platform::RegistryRules::Wine);
    struct Installed {
        std::string name;
        InstallContext context;
        Package package;
    };
    std::vector<Installed> installed;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string context = argv[i];
        if (context != "machine" && context != "user") return std::fputs("package_rows_lookup: machine or user\n", stderr), 2;
        installed.push_back({context, context == "user" ? InstallContext::PerUser : InstallContext::PerMachine, {}});
        if (!Load(argv[i + 1], installed.back().context, installed.back().package)) return 2;
    }
    for (Installed& one : installed) {
        if (const std::uint32_t error = ApplyAll(model, one.package, one.context, false)) {
            std::fprintf(stderr, "package_rows_lookup: a %s row failed with %u\n", one.name.c_str(), error);
            return 1;
        }
    }
    PrintLookups(model, nullptr);
    for (std::size_t i = installed.size(); i-- > 1;) {
        if (const std::uint32_t error = ApplyAll(model, installed[i].package, installed[i].context, true)) {
            std::fprintf(stderr, "package_rows_lookup: removing a %s row failed with %u\n", installed[i].name.c_str(), error);
            return 1;
        }
        PrintLookups(model, ("without " + installed[i].name + ":").c_str());
    }
    return 0;
}
