// Language detection against the real profile folder and the real user registry:
// a temporary folder stands in as %HOMEDRIVE%%HOMEPATH% for this process, and the
// companion application's registry key is removed before and after each test.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <string>

#include "localization/ui_language.h"
#include "platform/ansi_code_page.h"
#include "tests/windows/wine_deviations.h"

namespace {

// Drives DetectUiLanguage through its two sources, a settings file below the profile folder and a
// value in the user registry, and checks which one answers. The file normally says ru, the
// registry de, and the fallback handed in is en, so the result itself names the source. The
// fixture points HOMEDRIVE and HOMEPATH at a fresh folder before each of its tests and restores
// them afterwards. The folder name carries the process id, but the registry key is shared by the
// whole user account, so two runs at once would disturb each other.
const wchar_t kZolvaKey[] = L"Software\\Zolva";
// Lies below kZolvaKey, so deleting that tree also removes whatever SetValue stored here.
const wchar_t kGeneralKey[] = L"Software\\Zolva\\Phone\\UI\\General";
const wchar_t kRegSubkeyValue[] = L"LastLanguage";

// Reports false for any failed open, not just for a missing key.
bool KeyExists(const wchar_t* subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Empties the folder depth first, because RemoveDirectoryW takes only an empty one. Failures are
// not reported: SetUp notices a leftover when CreateDirectoryW fails, TearDown by asking for the
// folder's attributes.
void DeleteTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following these two entries would recurse into the same folder or its parent without
            // end.
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(child);
            } else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &found));
        // An open search keeps the folder in use, so it is closed before the folder is removed.
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// Takes a variable's value at construction and puts it back at destruction; a variable that was
// absent is removed again. Only the name's pointer is kept, so the name must outlive the object,
// as a literal does.
class SavedVariable {
public:
    explicit SavedVariable(const wchar_t* name) : name_(name) {
        wchar_t value[4096];
        const DWORD length = GetEnvironmentVariableW(name, value, 4096);
        // The call returns 0 when there is no value and the required size when the buffer is too
        // small; only a length in between means that the text was copied.
        present_ = length > 0 && length < 4096;
        if (present_) value_ = value;
    }
    ~SavedVariable() { SetEnvironmentVariableW(name_, present_ ? value_.c_str() : nullptr); }

private:
    const wchar_t* name_;
    bool present_ = false;
    std::wstring value_;
};

// Brings both sources to a known empty state before each test: the settings folder exists without
// shared.xml, and the registry key is gone. A test then adds only what it needs.
class UiLanguageOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 2u);
        std::wstring base = temp;
        if (base.back() == L'\\') base.pop_back();
        profile_ = base + L"\\pelmo-profile-" + std::to_wstring(GetCurrentProcessId());
        // An earlier process with the same id may have left its folder, and CreateDirectoryW fails
        // on an existing one.
        DeleteTree(profile_);
        ASSERT_TRUE(CreateDirectoryW(profile_.c_str(), nullptr));
        // CreateDirectoryW makes one level at a time, so each parent comes before its child.
        ASSERT_TRUE(CreateDirectoryW((profile_ + L"\\Application Data").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((profile_ + L"\\Application Data\\Zolva").c_str(), nullptr));
        settings_ = profile_ + L"\\Application Data\\Zolva\\shared.xml";
        // The split below needs a drive letter: C:\Temp\pelmo-profile-42 becomes HOMEDRIVE C: and
        // HOMEPATH \Temp\pelmo-profile-42. A network path has a backslash at index 1 and stops
        // here.
        ASSERT_EQ(profile_[1], L':');
        SetEnvironmentVariableW(L"HOMEDRIVE", profile_.substr(0, 2).c_str());
        SetEnvironmentVariableW(L"HOMEPATH", profile_.substr(2).c_str());

        // The result is ignored because the key is usually absent already; the check that follows
        // looks at the state that matters.
        RegDeleteTreeW(HKEY_CURRENT_USER, kZolvaKey);
        ASSERT_FALSE(KeyExists(kZolvaKey));
    }

    void TearDown() override {
        DeleteTree(profile_);
        EXPECT_EQ(GetFileAttributesW(profile_.c_str()), INVALID_FILE_ATTRIBUTES);
        RegDeleteTreeW(HKEY_CURRENT_USER, kZolvaKey);
        EXPECT_FALSE(KeyExists(kZolvaKey));
    }

    // Replaces the whole file with exactly these bytes, without conversion, so tests can store
    // zeros and invalid text. A failed ASSERT leaves only this helper, not the calling test.
    void WriteSettings(const std::string& bytes) {
        HANDLE file = CreateFileW(settings_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        CloseHandle(file);
    }

    // A sparse file of `length` bytes that begins with a matching element.
    void WriteHugeSettings(std::uint64_t length) {
        WriteSettings("<LastLanguage>ru</LastLanguage>");
        // OPEN_EXISTING keeps the element just written; CREATE_ALWAYS would empty the file.
        HANDLE file = CreateFileW(settings_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD ignored = 0;
        // Only saves disk space, so a file system that refuses it does not fail the test.
        DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(length);
        // SetEndOfFile cuts or extends at the current file pointer, so the pointer moves first.
        ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file));
        CloseHandle(file);
    }

    // Creates the key with its parents if needed and stores the text under any type, with or
    // without its terminating zero.
    void SetValue(DWORD type, const std::wstring& text, bool terminated = true) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kGeneralKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes: "de" with its terminator takes 6, "abc" takes 8, and "abc" without
        // one takes 6 again.
        const DWORD bytes = static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
        EXPECT_EQ(RegSetValueExW(key, kRegSubkeyValue, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), bytes),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    WideString Detect() { return DetectUiLanguage(u"en"); }

    std::wstring profile_;
    std::wstring settings_;
    // Constructed before SetUp changes the variables and destroyed after TearDown, so the old
    // values return last.
    SavedVariable homeDrive_{L"HOMEDRIVE"};
    SavedVariable homePath_{L"HOMEPATH"};
};

const char kRuSettings[] = "<?xml version=\"1.0\"?>\r\n<Settings>\r\n  <LastLanguage>ru</LastLanguage>\r\n</Settings>\r\n";

TEST_F(UiLanguageOnWindows, SettingsFileWinsOverRegistry) {
    WriteSettings(kRuSettings);
    SetValue(REG_SZ, L"de");
    EXPECT_EQ(Detect(), u"ru");
    // Asks the file reader alone, so the registry can have no part in this answer.
    EXPECT_EQ(ReadLanguageFromSettingsFile(), u"ru");
}

// The writer's handle stays open during detection. Opening the file succeeds only if the reader's
// own share mode also allows writing.
TEST_F(UiLanguageOnWindows, SettingsFileHeldOpenForWritingIsStillRead) {
    WriteSettings(kRuSettings);
    SetValue(REG_SZ, L"de");
    HANDLE writer = CreateFileW(settings_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Detect(), u"ru");
    CloseHandle(writer);
}

TEST_F(UiLanguageOnWindows, RegistryDecidesWithoutASettingsFile) {
    const struct {
        const char* name;
        DWORD type;
        const wchar_t* text;
        bool terminated;
        const char16_t* expected;
    } cases[] = {
        {"REG_SZ de", REG_SZ, L"de", true, u"de"},
        {"three characters do not fit", REG_SZ, L"abc", true, u"en"},
        {"three characters without a terminator", REG_SZ, L"abc", false,
         wine_deviations::RegistryAppendsTerminators() ? u"en" : u"abc"},
        {"empty value", REG_SZ, L"", true, u""},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, L"de", true, u"en"},
        {"REG_BINARY", REG_BINARY, L"de", true, u"en"},
    };
    // Six bytes of REG_SZ are accepted and eight are not, which separates the two "abc" rows. An
    // empty value still counts as an answer, so it yields an empty language and not en. The last
    // two rows hold the same text as the first and fail by type alone. The key is deleted after
    // each row so that the next starts clean.
    for (const auto& c : cases) {
        SetValue(c.type, c.text, c.terminated);
        EXPECT_EQ(Detect(), c.expected) << c.name;
        RegDeleteTreeW(HKEY_CURRENT_USER, kZolvaKey);
    }
    EXPECT_EQ(Detect(), u"en");  // neither source
}

// Settings files that cannot be used pass the question to the registry.
TEST_F(UiLanguageOnWindows, UnusableSettingsFilesPassToTheRegistry) {
    SetValue(REG_SZ, L"de");

    // Each character is followed by a zero byte, so the element never appears as consecutive
    // bytes.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<LastLanguage>ru</LastLanguage>")) utf16 += std::string{c, '\0'};
    const std::string cases[] = {
        "",
        "<lastlanguage>ru</lastlanguage>",
        "<LastLanguage></LastLanguage>",
        utf16,
        std::string("\x01\xFF\x80\x9D\xFE", 5) + std::string(100000, '\xC3') +
            std::string("\0<LastLanguage>ru</LastLanguage>", 32),
    };
    // The size labels a failing case: 0, 31, 29, 64 or 100037 bytes. The last case needs explicit
    // lengths because its element stands behind a zero byte, where a plain literal would end.
    // Unlike an empty registry value, an empty element is no answer.
    for (const std::string& bytes : cases) {
        WriteSettings(bytes);
        EXPECT_EQ(Detect(), u"de") << bytes.size();
    }
}

TEST_F(UiLanguageOnWindows, LockedSettingsFilePassesToTheRegistry) {
    WriteSettings(kRuSettings);
    SetValue(REG_SZ, L"de");
    {
        // Held without sharing: the open fails.
        HANDLE exclusive = CreateFileW(settings_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
        EXPECT_EQ(Detect(), u"de");
        CloseHandle(exclusive);
    }
    {
        // Shared, but its bytes locked: the read fails.
        HANDLE locker = CreateFileW(settings_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(locker, INVALID_HANDLE_VALUE);
        OVERLAPPED whole{};
        // An exclusive range lock also blocks reads through other handles of the same process, so
        // it works against Detect here. Failing immediately keeps the test from waiting for the
        // lock.
        ASSERT_TRUE(LockFileEx(locker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                               &whole));
        // Nothing read is an empty text, so the registry decides.
        EXPECT_EQ(Detect(), wine_deviations::ReadsIgnoreByteRangeLocks(profile_ + L"\\probe.bin") ? u"ru" : u"de");
        UnlockFileEx(locker, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(locker);
    }
    // With both handles closed the same file answers again, so the earlier failures were not
    // remembered.
    EXPECT_EQ(Detect(), u"ru");
}

TEST_F(UiLanguageOnWindows, DirectoryAsSettingsFilePassesToTheRegistry) {
    SetValue(REG_SZ, L"de");
    ASSERT_TRUE(CreateDirectoryW(settings_.c_str(), nullptr));
    EXPECT_EQ(Detect(), u"de");
}

TEST_F(UiLanguageOnWindows, HugeSettingsFilesPassToTheRegistry) {
    SetValue(REG_SZ, L"de");
    // Longer than a 32-bit length can express.
    WriteHugeSettings((std::uint64_t{1} << 32) + 1);
    // The file starts with a matching ru element, so de shows that it was never reached.
    EXPECT_EQ(Detect(), u"de");
    // Expressible, but more than a 32-bit process can allocate; a 64-bit one
    // reads it whole, and the text ends at the file's first zero byte.
    WriteHugeSettings(0x7FFF0000u);
    EXPECT_EQ(Detect(), sizeof(void*) == 8 ? u"ru" : u"de");
}

// In a 32-bit process a text of 512 MiB or more (a settings file that size
// without a zero byte) widens to more code units than a string holds: it does
// not convert, and nothing is thrown, so the registry decides.
TEST(AnsiCodePageOnWindows, TextLongerThanAStringHoldsDoesNotConvert) {
    // Starts filled so that the last check proves a failed conversion empties its output.
    WideString out = u"stale";
    if (out.max_size() >= 0x7FFFFFFFu) GTEST_SKIP() << "this process's strings hold any text the converter takes";
    const std::size_t length = out.max_size() + 1;
    // Pages never written: the converter reads zeros, no memory is spent on them.
    void* zeros = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
    ASSERT_NE(zeros, nullptr) << length << " bytes of address space";
    // Starts true so that only the call's own result can satisfy the check for false.
    bool converted = true;
    EXPECT_NO_THROW(converted = platform::WidenFromAnsiCodePage(static_cast<const char*>(zeros), length, out));
    VirtualFree(zeros, 0, MEM_RELEASE);
    EXPECT_FALSE(converted);
    EXPECT_TRUE(out.empty());
}

TEST_F(UiLanguageOnWindows, UnusableProfilePathPassesToTheRegistry) {
    WriteSettings(kRuSettings);
    SetValue(REG_SZ, L"de");
    SetEnvironmentVariableW(L"HOMEDRIVE", nullptr);
    EXPECT_EQ(Detect(), u"de");

    // The drive is restored first so that HOMEPATH alone is at fault in the second half. Its 1100
    // extra characters go far beyond MAX_PATH, which is 260. The settings file stays in place
    // throughout.
    SetEnvironmentVariableW(L"HOMEDRIVE", profile_.substr(0, 2).c_str());
    SetEnvironmentVariableW(L"HOMEPATH", (profile_.substr(2) + L"\\" + std::wstring(1100, L'x')).c_str());
    EXPECT_EQ(Detect(), u"de");
}

}  // namespace
