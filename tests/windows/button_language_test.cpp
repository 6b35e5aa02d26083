// The built module's button speaks the language the companion application left
// behind: a real settings file in a scratch profile (HOMEDRIVE/HOMEPATH point
// there) and a real value under HKEY_CURRENT_USER, read when the button is sited.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "button/pelmo_btn_object.h"
#include "localization/language_column.h"
#include "tests/windows/button_test_support.h"
#include "tests/windows/import_patch.h"
#include "tests/windows/user_language_support.h"
#include "tests/windows/wine_deviations.h"
#include "tools/demo/browser_site.h"

namespace {

using namespace button_test;
using module_test::PatchImport;

// A fresh button, sited as the browser sites it and clicked once: the box it
// showed and what Exec answered.
void ClickFreshButton(LoadedButtonModule& module, StandInBrowser& browser, ShownBox* box, HRESULT* result) {
    IObjectWithSite* withSite = nullptr;
    // Nothing has been acquired at this point, so a fatal assertion may leave at once; later
    // failures have to wait until the references are given back.
    ASSERT_EQ(module.Create(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);
    StandInSite site(&browser);
    EXPECT_EQ(withSite->SetSite(&site), S_OK);
    IOleCommandTarget* target = nullptr;
    // The answer is kept and asserted only at the end, because an assertion here would return
    // without unsiting and releasing the button.
    const HRESULT asked = withSite->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target));
    if (asked == S_OK) *box = ClickAndRead(target, 0, result);
    // The site is a local object, so the button has to let go of it before this function returns.
    withSite->SetSite(nullptr);
    if (target != nullptr) target->Release();
    withSite->Release();
    ASSERT_EQ(asked, S_OK);
}

// Each case sets both language sources anew and then creates its own button, since one sited
// earlier would have read the previous case's language.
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
        {nullptr, L"de", kDisabledPluginTextDe},
        {nullptr, L"pp", kDisabledPluginText},  // a column that names no language: English
        {"ru", L"en", kDisabledPluginTextRu},
        {"RU", nullptr, kDisabledPluginText},  // taken as written: no column, so English
        {"el ", nullptr, kDisabledPluginText},  // nor does a padded code read Greek
    };
    for (const auto& c : cases) {
        const std::string label = std::string("file ") + (c.file ? c.file : "-") + ", registry " +
                                  (c.registry ? std::string(c.registry, c.registry + lstrlenW(c.registry)) : "-");
        profile.WriteSettings(c.file);
        if (c.registry != nullptr) {
            WriteRegistryLanguage(c.registry);
        } else {
            // Without this, the case with neither file nor value would still find the "ru" written
            // for the case before it.
            RemoveRegistryLanguage();
        }
        ShownBox box;
        // Starts as a failure, so a click that never took place cannot pass for S_OK.
        HRESULT result = E_FAIL;
        // A fatal failure inside the helper ends only the helper; this wrapper ends the test as
        // well.
        ASSERT_NO_FATAL_FAILURE(ClickFreshButton(module, browser, &box, &result));
        EXPECT_EQ(result, S_OK) << label;
        EXPECT_TRUE(box.shown) << label;
        EXPECT_EQ(box.text, c.text) << label;
        EXPECT_EQ(box.owner, browserWindow.Get()) << label;
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK}) << label;
    }
    RemoveRegistryLanguage();
    EXPECT_TRUE(RegistryLanguageIsGone());
}

// The style the module passes to MessageBoxW, caught in its import table.
std::atomic<UINT> g_shownStyle{0};
using MessageBoxRoutine = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
MessageBoxRoutine g_realMessageBox = nullptr;

// Passes the call on to the real routine, so the box still appears and can be read and closed. The
// real pointer must therefore be set before a button is clicked.
int WINAPI RecordingMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
    g_shownStyle = style;
    return g_realMessageBox(owner, text, caption, style);
}

// Points `module`'s import of user32's MessageBoxW at `replacement`; returns
// the routine it pointed at (null when the module imports no such routine).
MessageBoxRoutine PatchMessageBoxImport(HMODULE module, MessageBoxRoutine replacement) {
    return reinterpret_cast<MessageBoxRoutine>(
        PatchImport(module, "user32.dll", "MessageBoxW", reinterpret_cast<void*>(replacement)));
}

TEST(ButtonLanguage, EachWritingDirection) {
    LoadedButtonModule module;
    ASSERT_TRUE(module.Ready());
    ScratchProfile profile;
    // With no settings file, the registry value written for each case decides the language.
    profile.WriteSettings(nullptr);
    TopLevelWindow browserWindow(L"browser");
    StandInBrowser browser(browserWindow.Get());
    const HMODULE loaded = GetModuleHandleW(L"PelmoHelper.dll");
    g_realMessageBox = PatchMessageBoxImport(loaded, RecordingMessageBox);
    ASSERT_NE(g_realMessageBox, nullptr);
    // Where wine shows the box as without the reading-order flags, the styles
    // read back are those of a left-to-right box; the flags passed are caught
    // on the way in either way.
    const bool boxIgnoresReadingOrder =
        wine_deviations::RunningOnWine() && wine_deviations::MessageBoxIgnoresReadingOrder();

    const struct {
        const wchar_t* language;
        const wchar_t* text;  // null: a translated text, not the English one
        bool rightToLeft;
    } cases[] = {
        {L"en", kDisabledPluginText, false},
        {L"de", kDisabledPluginTextDe, false},
        {L"ar", kDisabledPluginTextAr, true},
        {L"he", nullptr, true},
        {L"ja", nullptr, false},
    };
    for (const auto& c : cases) {
        const std::string label(c.language, c.language + lstrlenW(c.language));
        WriteRegistryLanguage(c.language);
        // Cleared so that a style recorded for the previous case cannot satisfy this one.
        g_shownStyle = 0;
        ShownBox box;
        HRESULT result = E_FAIL;
        ASSERT_NO_FATAL_FAILURE(ClickFreshButton(module, browser, &box, &result));
        EXPECT_EQ(result, S_OK) << label;
        ASSERT_TRUE(box.shown) << label;
        if (c.text != nullptr) {
            EXPECT_EQ(box.text, c.text) << label;
        } else {
            EXPECT_FALSE(box.text.empty()) << label;
            EXPECT_NE(box.text, kDisabledPluginText) << label;
        }
        const UINT today = MB_ICONWARNING | MB_OK;
        // The plain style is 0x30, as MB_OK is zero; for "ar" and "he" the two flags 0x100000 and
        // 0x80000 make it 0x180030.
        EXPECT_EQ(g_shownStyle.load(), c.rightToLeft ? today | MB_RTLREADING | MB_RIGHT : today) << label;
        // For "ar" on a wine that ignores the flags this is false, although the recorded style
        // above must still contain them.
        const bool shownRightToLeft = c.rightToLeft && !boxIgnoresReadingOrder;
        EXPECT_EQ(box.ReadsRightToLeft(), shownRightToLeft) << label;
        EXPECT_EQ(box.AlignsRight(), shownRightToLeft) << label;
    }
    // Puts the saved address back into the import slot, so the module no longer calls into this
    // test.
    PatchMessageBoxImport(loaded, g_realMessageBox);
    RemoveRegistryLanguage();
    EXPECT_TRUE(RegistryLanguageIsGone());
}

// Every code of the table, and codes outside it: only Arabic and Hebrew change
// the box's style, and only by the two reading-order flags.
TEST(WarningBoxStyle, OnlyRightToLeftLanguagesAddTheReadingOrderFlags) {
    const char16_t* const listed[] = {u"en", u"ar", u"bg", u"cs", u"da", u"de", u"el", u"es", u"et",
                                      u"fi", u"fr", u"he", u"hu", u"it", u"ja", u"ko", u"nl", u"no",
                                      u"pl", u"pp", u"pt", u"ro", u"ru", u"sv", u"tr", u"cz", u"x1"};
    for (const char16_t* code : listed) {
        ASSERT_TRUE(IsListedLanguage(code));
        const bool rtl = std::u16string(code) == u"ar" || std::u16string(code) == u"he";
        // The numeric 0x30 equals MB_ICONWARNING | MB_OK and pins the value itself.
        EXPECT_EQ(WarningBoxStyle(code), rtl ? UINT{0x30 | MB_RTLREADING | MB_RIGHT} : UINT{0x30})
            << static_cast<char>(code[0]) << static_cast<char>(code[1]);
    }
    // The match is exact: upper case, a trailing blank or a region suffix, as in "he-IL", leaves
    // the plain style.
    for (const char16_t* code : {u"", u"AR", u"ar ", u"he-IL", u"??"}) EXPECT_EQ(WarningBoxStyle(code), UINT{0x30});
}

}  // namespace
