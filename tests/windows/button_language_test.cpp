// The built module's button speaks the language the companion application left
// behind: a real settings file in a scratch profile (HOMEDRIVE/HOMEPATH point
// there) and a real value under HKEY_CURRENT_USER, read when the button is sited.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/windows/button_test_support.h"
#include "tools/demo/browser_site.h"

namespace {

using namespace button_test;

constexpr wchar_t kLanguageKey[] = L"Software\\Zolva\\Phone\\UI\\General";

void RemoveRegistryLanguage() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"LastLanguage");
        RegCloseKey(key);
    }
}

bool RegistryLanguageIsGone() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return true;
    const LONG status = RegQueryValueExW(key, L"LastLanguage", nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_FILE_NOT_FOUND;
}

void WriteRegistryLanguage(const wchar_t* code) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kLanguageKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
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
        root_ = std::wstring(temp) + L"pelmo-button-profile-" + std::to_wstring(GetCurrentProcessId());
        Save(L"HOMEDRIVE", savedDrive_, hadDrive_);
        Save(L"HOMEPATH", savedPath_, hadPath_);
        CreateDirectoryW(root_.c_str(), nullptr);
        CreateDirectoryW((root_ + L"\\Application Data").c_str(), nullptr);
        CreateDirectoryW((root_ + L"\\Application Data\\Zolva").c_str(), nullptr);
        SetEnvironmentVariableW(L"HOMEDRIVE", root_.substr(0, 2).c_str());
        SetEnvironmentVariableW(L"HOMEPATH", root_.substr(2).c_str());
    }
    ~ScratchProfile() {
        DeleteFileW(SettingsFile().c_str());
        RemoveDirectoryW((root_ + L"\\Application Data\\Zolva").c_str());
        RemoveDirectoryW((root_ + L"\\Application Data").c_str());
        RemoveDirectoryW(root_.c_str());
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

TEST(ButtonLanguage, SettingsFileThenRegistryThenEnglish) {
    LoadedButtonModule module;
    ASSERT_TRUE(module.Ready());
    ScratchProfile profile;
    RemoveRegistryLanguage();
    TopLevelWindow browserWindow(L"browser");
    StandInBrowser browser(browserWindow.Get());

    const struct {
        const char* file;         // LastLanguage in the settings file; null: no file
        const wchar_t* registry;  // the HKCU value; null: none
        const wchar_t* text;
    } cases[] = {
        {"ru", nullptr, kDisabledPluginTextRu},
        {nullptr, L"ru", kDisabledPluginTextRu},
        {"en", L"ru", kDisabledPluginText},  // the file wins
        {nullptr, nullptr, kDisabledPluginText},
        {nullptr, L"de", kDisabledPluginText},  // a language without its own text
        {"ru", L"en", kDisabledPluginTextRu},
        {"RU", nullptr, kDisabledPluginText},  // taken as written: no column
    };
    for (const auto& c : cases) {
        const std::string label = std::string("file ") + (c.file ? c.file : "-") + ", registry " +
                                  (c.registry ? std::string(c.registry, c.registry + lstrlenW(c.registry)) : "-");
        profile.WriteSettings(c.file);
        if (c.registry != nullptr) {
            WriteRegistryLanguage(c.registry);
        } else {
            RemoveRegistryLanguage();
        }
        // A fresh button each time, sited as the browser sites it.
        IObjectWithSite* withSite = nullptr;
        ASSERT_EQ(module.Create(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);
        StandInSite site(&browser);
        EXPECT_EQ(withSite->SetSite(&site), S_OK);
        IOleCommandTarget* target = nullptr;
        ASSERT_EQ(withSite->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target)), S_OK);
        HRESULT result = E_FAIL;
        const ShownBox box = ClickAndRead(target, 0, &result);
        EXPECT_EQ(result, S_OK) << label;
        EXPECT_TRUE(box.shown) << label;
        EXPECT_EQ(box.text, c.text) << label;
        EXPECT_EQ(box.owner, browserWindow.Get()) << label;
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK}) << label;
        withSite->SetSite(nullptr);
        target->Release();
        withSite->Release();
    }
    RemoveRegistryLanguage();
    EXPECT_TRUE(RegistryLanguageIsGone());
}

}  // namespace
