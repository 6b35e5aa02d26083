// The built module's button under a hostile environment: settings files that are
// locked by another process, not files, empty, 64 MiB, random or UTF-16; the
// profile variables missing; the registry value of the wrong type, too long or
// empty. Each time the box still comes, in the language of the next source that
// answers, and nothing crashes or hangs (every wait is bounded).
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/windows/button_test_support.h"
#include "tools/demo/browser_site.h"

namespace {

using namespace button_test;

constexpr wchar_t kLanguageKey[] = L"Software\\Zolva\\Phone\\UI\\General";
constexpr wchar_t kHoldFileVariable[] = L"PELMO_HOLD_FILE";

std::wstring Environment(const wchar_t* name, bool& present) {
    wchar_t buffer[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
    present = length > 0 && length < 1024;
    return present ? buffer : L"";
}

// HOMEDRIVE and HOMEPATH lead to a fresh folder; the registry value is ours to
// set. Everything is put back afterwards.
class HostileEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"pelmo-hostile-" + std::to_wstring(GetCurrentProcessId());
        savedDrive_ = Environment(L"HOMEDRIVE", hadDrive_);
        savedPath_ = Environment(L"HOMEPATH", hadPath_);
        CreateDirectoryW(root_.c_str(), nullptr);
        CreateDirectoryW((root_ + L"\\Application Data").c_str(), nullptr);
        CreateDirectoryW((root_ + L"\\Application Data\\Zolva").c_str(), nullptr);
        PointProfileHere();
        ASSERT_NE(browserWindow_.Get(), nullptr);
        ASSERT_TRUE(module_.Ready());
    }
    void TearDown() override {
        RemoveSettings();
        RemoveDirectoryW((root_ + L"\\Application Data\\Zolva").c_str());
        RemoveDirectoryW((root_ + L"\\Application Data").c_str());
        RemoveDirectoryW(root_.c_str());
        SetEnvironmentVariableW(L"HOMEDRIVE", hadDrive_ ? savedDrive_.c_str() : nullptr);
        SetEnvironmentVariableW(L"HOMEPATH", hadPath_ ? savedPath_.c_str() : nullptr);
        RegDeleteTreeW(HKEY_CURRENT_USER, kLanguageKey);
    }

    void PointProfileHere() {
        SetEnvironmentVariableW(L"HOMEDRIVE", root_.substr(0, 2).c_str());
        SetEnvironmentVariableW(L"HOMEPATH", root_.substr(2).c_str());
    }
    std::wstring SettingsFile() const { return root_ + L"\\Application Data\\Zolva\\shared.xml"; }
    void RemoveSettings() {
        DeleteFileW(SettingsFile().c_str());
        RemoveDirectoryW(SettingsFile().c_str());
    }
    // The file made of `before`, `repeat` copies of `filler`, then `after`.
    void WriteSettings(const std::string& before, const std::string& filler = "", std::size_t repeat = 0,
                       const std::string& after = "") {
        RemoveSettings();
        HANDLE file = CreateFileW(SettingsFile().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        bool ok = WriteFile(file, before.data(), static_cast<DWORD>(before.size()), &written, nullptr);
        for (std::size_t i = 0; ok && i < repeat; ++i) {
            ok = WriteFile(file, filler.data(), static_cast<DWORD>(filler.size()), &written, nullptr);
        }
        ok = ok && WriteFile(file, after.data(), static_cast<DWORD>(after.size()), &written, nullptr);
        CloseHandle(file);
        ASSERT_TRUE(ok);
    }
    void SetRegistryValue(DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, L"LastLanguage", 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void SetRegistryLanguage(const wchar_t* code) {
        SetRegistryValue(REG_SZ, code, static_cast<DWORD>((lstrlenW(code) + 1) * sizeof(wchar_t)));
    }

    // A fresh button sited in the browser, clicked: the text of its box.
    std::wstring ClickedText() {
        IObjectWithSite* withSite = nullptr;
        if (module_.Create(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)) != S_OK) return L"<no button>";
        StandInSite site(&browser_);
        EXPECT_EQ(withSite->SetSite(&site), S_OK);
        IOleCommandTarget* target = nullptr;
        EXPECT_EQ(withSite->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target)), S_OK);
        HRESULT result = E_FAIL;
        const ShownBox box = target != nullptr ? ClickAndRead(target, 0, &result) : ShownBox{};
        EXPECT_EQ(result, S_OK);
        EXPECT_TRUE(box.shown && box.closed);
        withSite->SetSite(nullptr);
        if (target != nullptr) target->Release();
        withSite->Release();
        return box.shown ? box.text : L"<no box>";
    }

    std::wstring root_;
    std::wstring savedDrive_, savedPath_;
    bool hadDrive_ = false, hadPath_ = false;
    TopLevelWindow browserWindow_{L"browser"};
    StandInBrowser browser_{browserWindow_.Get()};
    LoadedButtonModule module_;
};

const std::string kEnglishElement = "<LastLanguage>en</LastLanguage>";

// The registry says Russian, so a settings file that is passed over shows
// Russian, and one that is read shows English.
TEST_F(HostileEnvironment, SettingsFilesThatCannotBeUsedPassToTheRegistry) {
    SetRegistryLanguage(L"ru");

    WriteSettings("<Settings>" + kEnglishElement + "</Settings>");
    EXPECT_EQ(ClickedText(), kDisabledPluginText) << "a usable file is read";

    WriteSettings("");
    EXPECT_EQ(ClickedText(), kDisabledPluginTextRu) << "empty file";

    RemoveSettings();
    ASSERT_TRUE(CreateDirectoryW(SettingsFile().c_str(), nullptr));
    EXPECT_EQ(ClickedText(), kDisabledPluginTextRu) << "a directory in its place";
    RemoveSettings();

    std::string utf16 = "\xFF\xFE";
    for (char c : kEnglishElement) utf16 += std::string{c, '\0'};
    WriteSettings(utf16);
    EXPECT_EQ(ClickedText(), kDisabledPluginTextRu) << "UTF-16 text";

    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    WriteSettings(noise);
    EXPECT_EQ(ClickedText(), kDisabledPluginTextRu) << "random bytes";
}

TEST_F(HostileEnvironment, SixtyFourMebibyteSettingsFilesAreReadWhole) {
    SetRegistryLanguage(L"ru");
    const std::size_t kChunk = 64 * 1024;
    // Text all the way down, the element at the very end: read and found.
    WriteSettings("<Settings>", std::string(kChunk, 'x'), 1024, kEnglishElement + "</Settings>");
    EXPECT_EQ(ClickedText(), kDisabledPluginText) << "64 MiB of text";

    // 64 MiB of random bytes without a zero and without the element: searched
    // to the end, then the registry answers.
    std::mt19937 random(11);
    std::string noise(kChunk, '\0');
    for (char& c : noise) c = static_cast<char>(1 + random() % 255);
    WriteSettings("", noise, 1024);
    EXPECT_EQ(ClickedText(), kDisabledPluginTextRu) << "64 MiB of random bytes";
    RemoveSettings();
}

// Child side of the test below: holds the file given in the environment open
// without sharing until told to let go (bounded).
TEST(HostileSettingsChild, HoldsTheFileExclusively) {
    bool present = false;
    const std::wstring path = Environment(kHoldFileVariable, present);
    if (!present) GTEST_SKIP() << "runs only as the child of SettingsFileLockedByAnotherProcessPassesToTheRegistry";
    const std::wstring id = Environment(L"PELMO_HOLD_ID", present);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"pelmo-hold-ready-" + id).c_str());
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, (L"pelmo-hold-release-" + id).c_str());
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(release, nullptr);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetEvent(ready);
    EXPECT_EQ(WaitForSingleObject(release, 60000), WAIT_OBJECT_0);
    CloseHandle(file);
    CloseHandle(ready);
    CloseHandle(release);
}

TEST_F(HostileEnvironment, SettingsFileLockedByAnotherProcessPassesToTheRegistry) {
    SetRegistryLanguage(L"ru");
    WriteSettings(kEnglishElement);
    const std::wstring id = std::to_wstring(GetCurrentProcessId());
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (L"pelmo-hold-ready-" + id).c_str());
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, (L"pelmo-hold-release-" + id).c_str());
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(release, nullptr);

    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_brief=1 --gtest_filter=HostileSettingsChild.*";
    SetEnvironmentVariableW(kHoldFileVariable, SettingsFile().c_str());
    SetEnvironmentVariableW(L"PELMO_HOLD_ID", id.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    const BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(kHoldFileVariable, nullptr);
    SetEnvironmentVariableW(L"PELMO_HOLD_ID", nullptr);
    ASSERT_TRUE(started);

    HANDLE waits[] = {ready, child.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, 60000), WAIT_OBJECT_0) << "the child holds the file";
    // Our own open fails while the child holds it: the lock is real.
    HANDLE probe = CreateFileW(SettingsFile().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(probe, INVALID_HANDLE_VALUE);
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    EXPECT_EQ(ClickedText(), kDisabledPluginTextRu);

    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(child.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(ready);
    CloseHandle(release);
    EXPECT_EQ(ClickedText(), kDisabledPluginText) << "read again once the child let go";
}

TEST_F(HostileEnvironment, MissingProfileVariablesPassToTheRegistry) {
    SetRegistryLanguage(L"ru");
    WriteSettings(kEnglishElement);
    for (const wchar_t* name : {L"HOMEDRIVE", L"HOMEPATH"}) {
        SetEnvironmentVariableW(name, nullptr);
        EXPECT_EQ(ClickedText(), kDisabledPluginTextRu) << "without " << std::string(name, name + lstrlenW(name));
        PointProfileHere();
    }
    EXPECT_EQ(ClickedText(), kDisabledPluginText);
}

// Without a settings file: a value the module cannot use gives English, its
// default; an empty value is an empty language, which has no text of its own
// here either.
TEST_F(HostileEnvironment, RegistryValuesThatCannotBeUsedGiveEnglish) {
    const wchar_t ru[] = L"ru";
    const DWORD number = 0x7572;  // "ru" as little-endian bytes
    const wchar_t tooLong[] = L"ru-RU";
    const wchar_t empty[] = L"";
    const struct {
        const char* name;
        DWORD type;
        const void* data;
        DWORD bytes;
    } cases[] = {
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, ru, sizeof(ru)},
        {"REG_BINARY", REG_BINARY, ru, sizeof(ru)},
        {"REG_DWORD", REG_DWORD, &number, sizeof(number)},
        {"too long", REG_SZ, tooLong, sizeof(tooLong)},
        {"empty", REG_SZ, empty, sizeof(empty)},
        {"no bytes at all", REG_SZ, empty, 0},
    };
    SetRegistryLanguage(L"ru");
    ASSERT_EQ(ClickedText(), kDisabledPluginTextRu) << "the value is read";
    for (const auto& c : cases) {
        SetRegistryValue(c.type, c.data, c.bytes);
        EXPECT_EQ(ClickedText(), kDisabledPluginText) << c.name;
    }
}

}  // namespace
