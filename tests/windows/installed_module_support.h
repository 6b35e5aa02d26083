#pragma once
// The fixture of tests on the built module as an installation holds it: a copy
// in a scratch folder whose long name has a space (so its short path differs),
// and the registry without the module's keys before the test and after it.
#include <gtest/gtest.h>

#include <string>

#include "tests/windows/module_test_support.h"

namespace module_test {

class InstalledModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RemoveModuleKeys());
        dll_ = install_.Install(L"PelmoHelper.dll", L"PelmoHelper.dll");
        ASSERT_FALSE(dll_.empty());
    }
    void TearDown() override { EXPECT_TRUE(RemoveModuleKeys()); }

    ScratchInstall install_;
    std::wstring dll_;  // the installed copy's full path
};

}  // namespace module_test
