/*
 * Sets, clears and checks a per-user language value in the registry, and builds a temporary user
 * profile whose settings file can name a language. The registry helpers change HKEY_CURRENT_USER
 * directly and restore nothing, so a test has to clear the value itself. The profile object undoes
 * its environment changes in its destructor; the environment is process-wide, so the code under
 * test must run while that object lives.
 */
#pragma once
// Where the button learns the user's language, set up by a test: the companion
// application's registry value under HKEY_CURRENT_USER and its settings file
// in a scratch profile (HOMEDRIVE and HOMEPATH point there while it lives).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace button_test {

constexpr wchar_t kLanguageKey[] = L"Software\\Zolva\\Phone\\UI\\General";

// A missing key or value is no error here, so it can be called before and after a test alike.
inline void RemoveRegistryLanguage() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"LastLanguage");
        RegCloseKey(key);
    }
}

inline bool RegistryLanguageIsGone() {
    HKEY key = nullptr;
    // A key that cannot be opened counts as gone too.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return true;
    const LONG status = RegQueryValueExW(key, L"LastLanguage", nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_FILE_NOT_FOUND;
}

inline void WriteRegistryLanguage(const wchar_t* code) {
    HKEY key = nullptr;
    // A failed ASSERT returns from this helper only; the calling test runs on with the failure
    // recorded.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // REG_SZ sizes are in bytes and include the terminator: "en" gives (2 + 1) * 2 = 6.
    const DWORD bytes = static_cast<DWORD>((lstrlenW(code) + 1) * sizeof(wchar_t));
    EXPECT_EQ(RegSetValueExW(key, L"LastLanguage", 0, REG_SZ, reinterpret_cast<const BYTE*>(code), bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// A scratch profile: HOMEDRIVE and HOMEPATH point at a fresh folder whose
// "Application Data\Zolva\shared.xml" the test may write; all put back after.
class ScratchProfile {
public:
    ScratchProfile() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its result with a backslash. The process id keeps concurrent test
        // processes apart, but two objects in one process would share the folder.
        root_ = std::wstring(temp) + L"pelmo-button-profile-" + std::to_wstring(GetCurrentProcessId());
        // Both values must be saved before they are overwritten below.
        Save(L"HOMEDRIVE", savedDrive_, hadDrive_);
        Save(L"HOMEPATH", savedPath_, hadPath_);
        CreateDirectoryW(root_.c_str(), nullptr);
        CreateDirectoryW((root_ + L"\\Application Data").c_str(), nullptr);
        CreateDirectoryW((root_ + L"\\Application Data\\Zolva").c_str(), nullptr);
        // Splits after the drive colon: "C:\Temp\x" becomes "C:" and "\Temp\x".
        SetEnvironmentVariableW(L"HOMEDRIVE", root_.substr(0, 2).c_str());
        SetEnvironmentVariableW(L"HOMEPATH", root_.substr(2).c_str());
    }
    ~ScratchProfile() {
        // RemoveDirectoryW takes only empty folders, hence the file first, then the folders from
        // the inside out.
        DeleteFileW(SettingsFile().c_str());
        RemoveDirectoryW((root_ + L"\\Application Data\\Zolva").c_str());
        RemoveDirectoryW((root_ + L"\\Application Data").c_str());
        RemoveDirectoryW(root_.c_str());
        // A null value removes a variable that was not set before.
        SetEnvironmentVariableW(L"HOMEDRIVE", hadDrive_ ? savedDrive_.c_str() : nullptr);
        SetEnvironmentVariableW(L"HOMEPATH", hadPath_ ? savedPath_.c_str() : nullptr);
    }
    ScratchProfile(const ScratchProfile&) = delete;
    ScratchProfile& operator=(const ScratchProfile&) = delete;

    std::wstring SettingsFile() const { return root_ + L"\\Application Data\\Zolva\\shared.xml"; }

    // The companion application's settings, 8-bit text; null removes the file.
    void WriteSettings(const char* language) const {
        DeleteFileW(SettingsFile().c_str());
        if (language == nullptr) return;
        const std::string xml = std::string("<?xml version=\"1.0\"?>\r\n<Settings>\r\n  <LastLanguage>") + language +
                                "</LastLanguage>\r\n  <Theme>blue</Theme>\r\n</Settings>\r\n";
        HANDLE file = CreateFileW(SettingsFile().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr);
        // Closed before the check, since a failed ASSERT returns at once and would leak the
        // handle.
        CloseHandle(file);
        ASSERT_EQ(written, xml.size());
    }

private:
    static void Save(const wchar_t* name, std::wstring& value, bool& had) {
        wchar_t buffer[1024] = {};
        const DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
        had = length > 0 && length < 1024;
        value = had ? buffer : L"";
    }

    std::wstring root_;
    std::wstring savedDrive_, savedPath_;
    bool hadDrive_ = false, hadPath_ = false;
};

}  // namespace button_test
