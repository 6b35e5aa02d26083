/*
 * Checks that PathNamesExplorer finds explorer.exe anywhere in a path, folder names included and
 * in either case, and says no to iexplore.exe, a cut-off name, an empty string and null.
 */
#include "platform/host_is_explorer.h"

#include <gtest/gtest.h>

TEST(HostIsExplorer, PathCases) {
    const struct {
        const wchar_t* path;
        bool explorer;
    } cases[] = {
        {L"C:\\WINDOWS\\EXPLORER.EXE", true},
        {L"C:\\Tools\\Explorer.exe.old\\viewer.exe", true},
        {L"c:\\windows\\explorer.exe", true},
        {L"C:\\Program Files\\Internet Explorer\\iexplore.exe", false},
        {L"C:\\explorer.ex", false},
        {L"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(PathNamesExplorer(c.path), c.explorer) << (c.path ? c.path : L"(null)");
}
