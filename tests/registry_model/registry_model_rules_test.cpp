// The registry model against statements of the Microsoft Learn pages its
// rules come from (each case names its page), and against wine's measured
// deviations.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry_model.h"
#include "platform/registry_model_rows.h"

namespace {

using platform::ComServerLookup;
using platform::InstallContext;
using platform::InstallerRegistryRow;
using platform::RegistryKey;
using platform::RegistryModel;
using platform::RegistryRules;

const char16_t kClass[] = u"{11111111-2222-3333-4444-555555555555}";

bool Stored(const RegistryModel& model, RegistryKey root, const std::u16string& path) {
    return model.Physical().Find(root, path) != nullptr;
}

// Creates `path` below `root` in the view `view` (0: the caller's) with a default value.
void Write(RegistryModel& model, RegistryKey root, const std::u16string& path, const std::u16string& text,
           std::uint32_t view = 0) {
    RegistryKey key = platform::kNoKey;
    ASSERT_EQ(model.CreateKey(root, path.c_str(), platform::kKeyAllAccess | view, key), 0u) << std::string(path.begin(), path.end());
    ASSERT_EQ(model.SetValue(key, nullptr, platform::kRegSz, text.c_str(), static_cast<std::uint32_t>((text.size() + 1) * 2)), 0u);
    ASSERT_EQ(model.CloseKey(key), 0u);
}

std::u16string Read(RegistryModel& model, RegistryKey root, const std::u16string& path, std::uint32_t view = 0) {
    RegistryKey key = platform::kNoKey;
    if (model.OpenKey(root, path.c_str(), platform::kKeyRead | view, key) != 0) return u"<none>";
    std::uint32_t type = 0;
    std::vector<unsigned char> data;
    const std::uint32_t error = model.QueryValue(key, nullptr, type, data);
    (void)model.CloseKey(key);
    if (error != 0) return u"<no value>";
    std::u16string text(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

const std::u16string kClsidPath = std::u16string(u"Software\\Classes\\CLSID\\") + kClass;
const std::u16string kClsid32Path = std::u16string(u"Software\\Classes\\Wow6432Node\\CLSID\\") + kClass;

// "Registry Keys Affected by WOW64": CLSID is redirected below the machine's
// and the user's classes on Windows 7 and later; ProgIDs are shared.
TEST(RegistryKeysAffectedByWow64, ClassesOfA32BitProgramGoToWow6432NodeProgIdsAreShared) {
    for (RegistryKey root : {platform::kLocalMachine, platform::kCurrentUser}) {
        RegistryModel model(RegistryRules::Windows);
        model.SetCallerBits(32);
        Write(model, root, kClsidPath, u"x86");
        Write(model, root, u"Software\\Classes\\Pelmo.Probe", u"shared");
        EXPECT_TRUE(Stored(model, root, kClsid32Path));
        EXPECT_FALSE(Stored(model, root, kClsidPath));
        EXPECT_TRUE(Stored(model, root, u"Software\\Classes\\Pelmo.Probe"));
        model.SetCallerBits(64);
        EXPECT_EQ(Read(model, root, kClsidPath), u"<none>");
        EXPECT_EQ(Read(model, root, u"Software\\Classes\\Pelmo.Probe"), u"shared");
    }
}

// "Registry Keys Affected by WOW64": HKLM\Software outside the classes is
// redirected too; a 32-bit Windows has one view.
TEST(RegistryKeysAffectedByWow64, MachineSoftwareIsRedirectedAndA32BitSystemHasOneView) {
    RegistryModel model(RegistryRules::Windows);
    model.SetCallerBits(32);
    Write(model, platform::kLocalMachine, u"Software\\Zolva", u"x86");
    EXPECT_TRUE(Stored(model, platform::kLocalMachine, u"Software\\Wow6432Node\\Zolva"));
    RegistryModel single(RegistryRules::Windows, 32);
    Write(single, platform::kLocalMachine, kClsidPath, u"only", platform::kKeyWow64_64);
    EXPECT_TRUE(Stored(single, platform::kLocalMachine, kClsidPath));
    EXPECT_EQ(Read(single, platform::kLocalMachine, kClsidPath, platform::kKeyWow64_32), u"only");
}

// "Accessing an Alternate Registry View": the flags pick the other view;
// both at once fail with ERROR_INVALID_PARAMETER.
TEST(AccessingAnAlternateRegistryView, FlagsPickTheViewBothAtOnceFail) {
    RegistryModel model(RegistryRules::Windows);
    Write(model, platform::kLocalMachine, kClsidPath, u"x86", platform::kKeyWow64_32);
    Write(model, platform::kLocalMachine, kClsidPath, u"x64", platform::kKeyWow64_64);
    model.SetCallerBits(32);
    EXPECT_EQ(Read(model, platform::kLocalMachine, kClsidPath), u"x86");
    EXPECT_EQ(Read(model, platform::kLocalMachine, kClsidPath, platform::kKeyWow64_64), u"x64");
    RegistryKey key = platform::kNoKey;
    EXPECT_EQ(model.OpenKey(platform::kLocalMachine, u"Software",
                            platform::kKeyRead | platform::kKeyWow64_32 | platform::kKeyWow64_64, key),
              platform::kErrorInvalidParameter);
}

// "Merged View of HKEY_CLASSES_ROOT": the merged view holds the subkeys of
// both; a class the user's classes hold hides the machine's with all below it.
TEST(MergedViewOfHkeyClassesRoot, UsersKeysComeFirstAndHideTheMachines) {
    RegistryModel model(RegistryRules::Windows);
    Write(model, platform::kLocalMachine, kClsidPath + u"\\InprocServer32", u"C:\\machine.dll");
    Write(model, platform::kLocalMachine, u"Software\\Classes\\Machine.Only", u"m");
    Write(model, platform::kCurrentUser, kClsidPath, u"user's class");
    Write(model, platform::kCurrentUser, u"Software\\Classes\\User.Only", u"u");
    EXPECT_EQ(Read(model, platform::kClassesRoot, u"Machine.Only"), u"m");
    EXPECT_EQ(Read(model, platform::kClassesRoot, u"User.Only"), u"u");
    EXPECT_EQ(Read(model, platform::kClassesRoot, std::u16string(u"CLSID\\") + kClass), u"user's class");
    EXPECT_EQ(Read(model, platform::kClassesRoot, std::u16string(u"CLSID\\") + kClass + u"\\InprocServer32"), u"<none>");
    RegistryKey root = platform::kNoKey;
    ASSERT_EQ(model.OpenKey(platform::kClassesRoot, u"", platform::kKeyRead, root), 0u);
    std::uint32_t count = 0;
    ASSERT_EQ(model.QuerySubkeyCount(root, count), 0u);
    EXPECT_EQ(count, 3u);  // CLSID, Machine.Only, User.Only
}

// "HKEY_CLASSES_ROOT Key": a key written through HKEY_CLASSES_ROOT goes to
// the machine's classes; a value goes to the user's key where it exists.
TEST(HkeyClassesRootKey, NewKeysGoToTheMachineValuesToTheUsersExistingKey) {
    RegistryModel model(RegistryRules::Windows);
    Write(model, platform::kCurrentUser, u"Software\\Classes\\Pelmo.User", u"before");
    Write(model, platform::kClassesRoot, u"Pelmo.New", u"new");
    Write(model, platform::kClassesRoot, u"Pelmo.User", u"after");
    EXPECT_TRUE(Stored(model, platform::kLocalMachine, u"Software\\Classes\\Pelmo.New"));
    EXPECT_FALSE(Stored(model, platform::kLocalMachine, u"Software\\Classes\\Pelmo.User"));
    EXPECT_EQ(Read(model, platform::kCurrentUser, u"Software\\Classes\\Pelmo.User"), u"after");
    // A delete takes the key that a read finds: the user's.
    Write(model, platform::kLocalMachine, u"Software\\Classes\\Pelmo.User", u"machine");
    EXPECT_EQ(model.DeleteKey(platform::kClassesRoot, u"Pelmo.User"), 0u);
    EXPECT_FALSE(Stored(model, platform::kCurrentUser, u"Software\\Classes\\Pelmo.User"));
    EXPECT_EQ(Read(model, platform::kClassesRoot, u"Pelmo.User"), u"machine");
}

// RegOverridePredefKey: HKEY_CLASSES_ROOT names the given key until it is
// restored, and "the system retains its own reference" to it.
TEST(RegOverridePredefKey, ClassesRootNamesTheKeyInTheOpensViewUntilRestored) {
    for (RegistryRules rules : {RegistryRules::Windows, RegistryRules::Wine}) {
        RegistryModel model(rules);
        RegistryKey user = platform::kNoKey;
        ASSERT_EQ(model.CreateKey(platform::kCurrentUser, u"Software\\Classes", platform::kKeyAllAccess, user), 0u);
        ASSERT_EQ(model.OverrideClassesRoot(user), 0u);
        ASSERT_EQ(model.CloseKey(user), 0u);
        Write(model, platform::kClassesRoot, u"Pelmo.Override", u"user");
        Write(model, platform::kClassesRoot, std::u16string(u"CLSID\\") + kClass, u"x86", platform::kKeyWow64_32);
        ASSERT_EQ(model.OverrideClassesRoot(platform::kNoKey), 0u);
        EXPECT_TRUE(Stored(model, platform::kCurrentUser, u"Software\\Classes\\Pelmo.Override"));
        // Windows: the flag's view below the overriding key; wine: the machine's
        // classes (a counted deviation).
        if (rules == RegistryRules::Windows) {
            EXPECT_TRUE(Stored(model, platform::kCurrentUser, kClsid32Path));
        } else {
            EXPECT_TRUE(Stored(model, platform::kLocalMachine, kClsid32Path));
        }
        Write(model, platform::kClassesRoot, u"Pelmo.Restored", u"machine");
        EXPECT_TRUE(Stored(model, platform::kLocalMachine, u"Software\\Classes\\Pelmo.Restored"));
    }
}

// Wine's counted deviations: the user's CLSID is one key for both views,
// and HKEY_CLASSES_ROOT is the machine's classes only.
TEST(WineRules, UserClassesHaveOneViewAndClassesRootIsTheMachines) {
    RegistryModel model(RegistryRules::Wine);
    Write(model, platform::kCurrentUser, kClsidPath, u"user", platform::kKeyWow64_32);
    EXPECT_TRUE(Stored(model, platform::kCurrentUser, kClsidPath));
    EXPECT_EQ(Read(model, platform::kCurrentUser, kClsidPath, platform::kKeyWow64_64), u"user");
    EXPECT_EQ(Read(model, platform::kClassesRoot, std::u16string(u"CLSID\\") + kClass), u"<none>");
}

platform::TypeLibraryFacts Library() {
    platform::TypeLibraryFacts facts;
    facts.libid = u"{AAAAAAAA-0000-0000-0000-000000000001}";
    facts.name = u"Probe 1.0 Type Library";
    facts.interfaces.push_back({u"{BBBBBBBB-0000-0000-0000-000000000002}", u"IProbe",
                                u"{00020424-0000-0000-C000-000000000046}"});
    return facts;
}

// RegisterTypeLib: "In addition to filling in a complete registry entry under
// the type library key, RegisterTypeLib adds entries for each of the
// dispinterfaces and Automation-compatible interfaces"; "Coclasses are not
// registered". RegisterTypeLibForUser: the same "for use only by the calling
// user identity".
TEST(RegisterTypeLib, WritesTheLibraryAndItsInterfacesForTheMachineOrTheUser) {
    for (bool forUser : {false, true}) {
        for (platform::TypeLibraryViews views : {platform::TypeLibraryViews::CallerView, platform::TypeLibraryViews::BothViews}) {
            RegistryModel model(RegistryRules::Windows);
            model.SetCallerBits(32);
            ASSERT_EQ(ModelRegisterTypeLib(model, Library(), u"C:\\p.dll", u"C:\\", 32, forUser, views), 0u);
            const RegistryKey root = forUser ? platform::kCurrentUser : platform::kLocalMachine;
            const std::u16string version = u"Software\\Classes\\TypeLib\\{AAAAAAAA-0000-0000-0000-000000000001}\\1.0";
            EXPECT_EQ(Read(model, root, version), u"Probe 1.0 Type Library");
            EXPECT_EQ(Read(model, root, version + u"\\0\\win32"), u"C:\\p.dll");
            EXPECT_EQ(Read(model, root, version + u"\\HELPDIR"), u"C:\\");
            EXPECT_TRUE(Stored(model, root, u"Software\\Classes\\Wow6432Node\\Interface\\{BBBBBBBB-0000-0000-0000-000000000002}\\TypeLib"));
            EXPECT_EQ(Stored(model, root, u"Software\\Classes\\Interface\\{BBBBBBBB-0000-0000-0000-000000000002}"),
                      views == platform::TypeLibraryViews::BothViews);
            ASSERT_EQ(ModelUnRegisterTypeLib(model, Library(), 32, forUser, views), 0u);
            EXPECT_FALSE(Stored(model, root, u"Software\\Classes\\TypeLib\\{AAAAAAAA-0000-0000-0000-000000000001}"));
            EXPECT_FALSE(Stored(model, root, u"Software\\Classes\\Wow6432Node\\Interface\\{BBBBBBBB-0000-0000-0000-000000000002}"));
        }
    }
}

// Windows Installer: HKMU is HKLM per machine and HKCU per user; HKCR rows of a
// per-user install go to the user's classes; a 32-bit component writes the
// 32-bit view. Wine's msiexec writes a per-user install's HKCR rows to the machine.
TEST(InstallerRows, LandWhereTheContextAndTheComponentsBitnessSay) {
    const InstallerRegistryRow server{0, std::u16string(u"CLSID\\") + kClass + u"\\InprocServer32", u"", u"C:\\x86.dll"};
    const InstallerRegistryRow mu{-1, u"Software\\Zolva", u"Count", u"#7"};
    struct Case {
        RegistryRules rules;
        InstallContext context;
        RegistryKey classesHive;
        RegistryKey muHive;
    } cases[] = {
        {RegistryRules::Windows, InstallContext::PerMachine, platform::kLocalMachine, platform::kLocalMachine},
        {RegistryRules::Windows, InstallContext::PerUser, platform::kCurrentUser, platform::kCurrentUser},
        {RegistryRules::Wine, InstallContext::PerUser, platform::kLocalMachine, platform::kCurrentUser},
    };
    for (const Case& c : cases) {
        RegistryModel model(c.rules);
        ASSERT_EQ(ApplyInstallerRow(model, server, 32, c.context), 0u);
        ASSERT_EQ(ApplyInstallerRow(model, mu, 64, c.context), 0u);
        EXPECT_TRUE(Stored(model, c.classesHive, kClsid32Path + u"\\InprocServer32"));
        const platform::MemoryRegistry::Key* zolva = model.Physical().Find(c.muHive, u"Software\\Zolva");
        ASSERT_NE(zolva, nullptr);
        ASSERT_NE(zolva->FindValue(u"Count"), nullptr);
        EXPECT_EQ(zolva->FindValue(u"Count")->type, platform::kRegDword);
        ASSERT_EQ(RemoveInstallerRow(model, server, 32, c.context), 0u);
        ASSERT_EQ(RemoveInstallerRow(model, mu, 64, c.context), 0u);
        EXPECT_FALSE(Stored(model, c.classesHive, u"Software\\Classes\\Wow6432Node\\CLSID"));
        EXPECT_FALSE(Stored(model, c.muHive, u"Software\\Zolva"));
        EXPECT_TRUE(Stored(model, c.classesHive, u"Software\\Classes"));
    }
    RegistryModel model(RegistryRules::Windows);
    EXPECT_EQ(ApplyInstallerRow(model, {2, u"Software\\Zolva", u"Bad", u"#x0"}, 64, InstallContext::PerMachine), 13u);
}

// COM's lookup: the ProgID and the class through the merged classes root, in
// the client's view; under wine the machine's classes only.
TEST(ComLookup, EachClientGetsItsViewTheUsersClassBeforeTheMachines) {
    for (RegistryRules rules : {RegistryRules::Windows, RegistryRules::Wine}) {
        RegistryModel model(rules);
        Write(model, platform::kLocalMachine, u"Software\\Classes\\Pelmo.Probe\\CLSID", kClass);
        Write(model, platform::kLocalMachine, kClsidPath + u"\\InprocServer32", u"C:\\x64.dll", platform::kKeyWow64_64);
        Write(model, platform::kLocalMachine, kClsidPath + u"\\InprocServer32", u"C:\\x86.dll", platform::kKeyWow64_32);
        Write(model, platform::kCurrentUser, kClsidPath + u"\\InprocServer32", u"C:\\user64.dll", platform::kKeyWow64_64);
        const ComServerLookup x86 = FindInprocServer(model, u"pelmo.probe", 32);
        const ComServerLookup x64 = FindInprocServer(model, u"PELMO.PROBE", 64);
        EXPECT_EQ(x86.clsid, kClass);
        EXPECT_EQ(x86.server, u"C:\\x86.dll");
        EXPECT_EQ(x64.server, rules == RegistryRules::Windows ? u"C:\\user64.dll" : u"C:\\x64.dll");
        EXPECT_FALSE(FindInprocServer(model, u"Pelmo.Missing", 64).classFound);
        EXPECT_EQ(model.OpenHandleCount(), 0u);
    }
}

}  // namespace
