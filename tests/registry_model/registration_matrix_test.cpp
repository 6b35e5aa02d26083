// The module's registration (module/module_registration.h, the code the DLL's
// exports run) over the registry model, under Windows' rules and wine's and
// both answers to where the type-library functions put the Interface keys:
// regsvr32 of either or both bitnesses in every order, per-user of either or
// both, per-user beside per-machine, every order of removal. After each step
// each client gets the file of its own bitness's registration (the user's
// before the machine's, under wine the machine's only, as wine's COM reads
// them) and nothing once that bitness is unregistered; after the last step
// the registry is byte for byte what it was before.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "module/module_registration.h"
#include "tests/registrar/registry_listing.h"
#include "tests/registry_model/model_registration_system.h"

namespace {

using platform::RegistryModel;
using platform::RegistryRules;
using platform::TypeLibraryViews;

std::string ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The uuid(...) attribute that comes last before `declaration` in the IDL.
std::u16string UuidBefore(const std::string& idl, const std::string& declaration) {
    const std::size_t at = idl.find(declaration);
    const std::size_t open = idl.rfind("uuid(", at);
    const std::size_t close = idl.find(')', open);
    std::u16string text = u"{";
    for (std::size_t i = open + 5; i < close; ++i) text.push_back(static_cast<char16_t>(std::toupper(idl[i])));
    return text + u"}";
}

const ModuleFacts& Facts() {
    static const ModuleFacts facts = [] {
        ModuleFacts f;
        const std::string script = ReadFile(PELMO_MODULE_SCRIPT_PATH);
        f.script.assign(script.begin(), script.end());  // the script is ASCII
        const std::string idl = ReadFile(PELMO_MODULE_IDL_PATH);
        f.clsid = UuidBefore(idl, "coclass PelmoBtn");
        f.iid = UuidBefore(idl, "interface IPelmoBtn :");
        f.libid = UuidBefore(idl, "library PELMOHELPERLib");
        return f;
    }();
    return facts;
}

enum class Who { Machine, User };

struct Step {
    bool install;
    Who who;
    unsigned bits;
};

// "+M32 -U64 ...": + registers, - removes; M regsvr32 (DllRegisterServer),
// U regsvr32 /n /i:user (DllInstall "user"); the module file's bitness.
std::vector<Step> Parse(const std::string& row) {
    std::vector<Step> steps;
    std::istringstream words(row);
    std::string word;
    while (words >> word) {
        steps.push_back({word[0] == '+', word[1] == 'M' ? Who::Machine : Who::User, word.substr(2) == "32" ? 32u : 64u});
    }
    return steps;
}

std::u16string FileOf(Who who, unsigned bits) {
    if (who == Who::User) {
        return bits == 64 ? u"C:\\Users\\u\\AppData\\Local\\Programs\\Pelmo\\x64\\PelmoHelper.dll"
                          : u"C:\\Users\\u\\AppData\\Local\\Programs\\Pelmo\\x86\\PelmoHelper.dll";
    }
    return bits == 64 ? u"C:\\Program Files\\Pelmo\\PelmoHelper.dll" : u"C:\\Program Files (x86)\\Pelmo\\PelmoHelper.dll";
}

// A 64-bit system's classes as they are before the module comes: other
// classes and interfaces in both views, the user's classes empty (with the
// redirector's Wow6432Node under Windows' rules; wine's prefix has no user
// classes key until something writes one, but the user's Software key with
// wine's own settings).
void Seed(RegistryModel& model) {
    const std::u16string other = u"{0D3C5F7A-2B91-4E68-A4C0-5E17B9F3D822}";
    for (const char16_t* key : {u"CLSID\\", u"Wow6432Node\\CLSID\\", u"Interface\\", u"Wow6432Node\\Interface\\",
                                u"TypeLib\\"}) {
        platform::RegistryKey made = platform::kNoKey;
        const std::u16string path = u"Software\\Classes\\" + std::u16string(key) + other;
        ASSERT_EQ(model.Physical().CreateKey(platform::kLocalMachine, path.c_str(), platform::kKeyAllAccess, made), 0u);
        ASSERT_EQ(model.Physical().SetValue(made, nullptr, platform::kRegSz, u"other", 12), 0u);
        ASSERT_EQ(model.Physical().CloseKey(made), 0u);
    }
    platform::RegistryKey made = platform::kNoKey;
    if (model.Rules() == RegistryRules::Windows) {
        ASSERT_EQ(model.Physical().CreateKey(platform::kCurrentUser, u"Software\\Classes\\Wow6432Node",
                                             platform::kKeyAllAccess, made),
                  0u);
        ASSERT_EQ(model.Physical().CloseKey(made), 0u);
    } else {
        ASSERT_EQ(model.Physical().CreateKey(platform::kCurrentUser, u"Software\\Wine", platform::kKeyAllAccess, made), 0u);
        ASSERT_EQ(model.Physical().CloseKey(made), 0u);
    }
}

struct Outcome {
    bool passed = true;
    std::string failures;
};

// Runs `row` and checks every step; the first failures in words.
Outcome RunRow(const std::string& row, RegistryRules rules, TypeLibraryViews views) {
    Outcome outcome;
    auto fail = [&](const std::string& what) {
        if (outcome.passed) outcome.failures = what;
        outcome.passed = false;
    };
    RegistryModel model(rules);
    Seed(model);
    const std::string before = testing_registry::Describe(model.Physical());
    bool registered[2][2] = {};  // [who][bits == 64]
    for (const Step& step : Parse(row)) {
        const std::string name = std::string(step.install ? "+" : "-") + (step.who == Who::Machine ? "M" : "U") +
                                 std::to_string(step.bits);
        ModelRegistrationSystem system(model, Facts(), FileOf(step.who, step.bits), step.bits, views);
        const HResult result = InstallModule(system, step.install, step.who == Who::User);
        if (result != kResultOk) fail(name + " answered " + std::to_string(result));
        registered[step.who == Who::User][step.bits == 64] = step.install;
        for (unsigned client : {32u, 64u}) {
            const bool user = registered[1][client == 64] && rules == RegistryRules::Windows;
            const bool machine = registered[0][client == 64];
            const std::u16string want = user ? FileOf(Who::User, client) : machine ? FileOf(Who::Machine, client) : u"";
            for (const std::u16string& asked : {std::u16string(u"ToolBand.PelmoBtn"), Facts().clsid}) {
                const platform::ComServerLookup got = platform::FindInprocServer(model, asked, client);
                if (got.server != want) {
                    fail("after " + name + " a " + std::to_string(client) + "-bit client asking for " +
                         testing_registry::Narrow(asked) + " got '" + testing_registry::Narrow(got.server) +
                         "', not '" + testing_registry::Narrow(want) + "'");
                }
            }
        }
        if (model.OpenHandleCount() != 0) fail("after " + name + " handles are left open");
    }
    const std::string after = testing_registry::Describe(model.Physical());
    if (after != before) {
        std::string extra;
        std::istringstream a(after), b(before);
        std::string line;
        while (std::getline(a, line)) {
            if (before.find(line + "\n") == std::string::npos) extra += " +" + line;
        }
        while (std::getline(b, line)) {
            if (after.find(line + "\n") == std::string::npos) extra += " -" + line;
        }
        fail("the registry after the last step differs from before:" + extra);
    }
    return outcome;
}

const char* const kRows[] = {
    // regsvr32 of one bitness, of both in every order of registration and removal
    "+M32 -M32",
    "+M64 -M64",
    "+M32 +M64 -M32 -M64",
    "+M32 +M64 -M64 -M32",
    "+M64 +M32 -M32 -M64",
    "+M64 +M32 -M64 -M32",
    // per user, of one bitness and of both
    "+U32 -U32",
    "+U64 -U64",
    "+U32 +U64 -U32 -U64",
    "+U32 +U64 -U64 -U32",
    "+U64 +U32 -U32 -U64",
    "+U64 +U32 -U64 -U32",
    // per user beside per machine
    "+M32 +U64 -U64 -M32",
    "+M64 +U64 -U64 -M64",
    "+M64 +U64 -M64 -U64",
    "+U64 +M64 -U64 -M64",
    "+U32 +M32 -M32 -U32",
    "+M32 +U32 -U32 -M32",
    "+M32 +M64 +U32 +U64 -M32 -M64 -U32 -U64",
    "+M32 +M64 +U32 +U64 -U64 -U32 -M64 -M32",
    "+U64 +U32 +M64 +M32 -M32 -U32 -M64 -U64",
};

struct RuleSet {
    const char* name;
    RegistryRules rules;
    TypeLibraryViews views;
};

const RuleSet kRuleSets[] = {
    {"windows/caller-view", RegistryRules::Windows, TypeLibraryViews::CallerView},
    {"windows/both-views", RegistryRules::Windows, TypeLibraryViews::BothViews},
    {"wine/caller-view", RegistryRules::Wine, TypeLibraryViews::CallerView},
    {"wine/both-views", RegistryRules::Wine, TypeLibraryViews::BothViews},
};

class RegistrationMatrix : public ::testing::TestWithParam<RuleSet> {};

TEST_P(RegistrationMatrix, EveryRowGivesEachClientItsFileAndLeavesTheRegistryAsBefore) {
    std::string table;
    int failed = 0;
    for (const char* row : kRows) {
        const Outcome outcome = RunRow(row, GetParam().rules, GetParam().views);
        table += std::string(outcome.passed ? "pass  " : "FAIL  ") + row + "\n";
        if (!outcome.passed) {
            ++failed;
            ADD_FAILURE() << row << ": " << outcome.failures;
        }
    }
    // The matrix's column for this rule set, for the record.
    std::printf("%s\n%s", GetParam().name, table.c_str());
    EXPECT_EQ(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(RuleSets, RegistrationMatrix, ::testing::ValuesIn(kRuleSets),
                         [](const ::testing::TestParamInfo<RuleSet>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '/' || c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
