// The font the owner window's caption buttons are drawn with, as every Windows
// has it (under wine: the copy scripts/wine-prefix.sh gives each prefix).
#include <windows.h>

#include <gtest/gtest.h>

namespace {

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

bool HasFace(const wchar_t* face) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return false;
    LOGFONTW wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET;  // any character set: Marlett's is the symbol one
    lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExW(dc, &wanted, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    DeleteDC(dc);
    return found;
}

// Without Marlett a window's caption buttons show letters ("0 1 r").
TEST(SystemFonts, MarlettDrawsTheCaptionButtons) { EXPECT_TRUE(HasFace(L"Marlett")); }

}  // namespace
