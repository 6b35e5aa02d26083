// Unregistering while the other bitness's build is still registered: the
// per-view subtrees go, the shared part of HKEY_CLASSES_ROOT stays.
#include <gtest/gtest.h>

#include "registrar/shared_class_keys.h"
#include "tests/registrar/script_fixture.h"

namespace {

// The module's script in its shape: ProgIDs at the root, the class under CLSID.
const char kScript[] =
    "HKCR { P.1 = s 'C' { CLSID = s '{X}' } P = s 'C' { CLSID = s '{X}' CurVer = s 'P.1' }"
    " NoRemove CLSID { ForceRemove {X} = s 'C' { ProgID = s 'P.1' InprocServer32 = s 'm.dll'"
    " { val ThreadingModel = s 'Apartment' } } } }";

TEST_F(ScriptTest, UnregisteringKeepsTheSharedClassKeysOnly) {
    ASSERT_EQ(Register(kScript), kResultOk);
    const std::string registered = State();
    SharedClassKeysKept kept(registry_);
    EXPECT_EQ(RunScript(testing_registry::Widen(kScript).c_str(), map_, ScriptMode::Unregister, kept), kResultOk);
    EXPECT_EQ(State(), "HKCR\\CLSID\nHKCR\\P\nHKCR\\P @=sz:C\nHKCR\\P\\CLSID\nHKCR\\P\\CLSID @=sz:{X}\n"
                       "HKCR\\P\\CurVer\nHKCR\\P\\CurVer @=sz:P.1\nHKCR\\P.1\nHKCR\\P.1 @=sz:C\n"
                       "HKCR\\P.1\\CLSID\nHKCR\\P.1\\CLSID @=sz:{X}\n");
    // Registering again restores what went, and the last build's unregistration removes the rest.
    ASSERT_EQ(Register(kScript), kResultOk);
    EXPECT_EQ(State(), registered);
    ASSERT_EQ(Unregister(kScript), kResultOk);
    EXPECT_EQ(State(), "HKCR\\CLSID\n");
}

TEST(SharedClassKeys, PerViewSubtreesByTheirFirstComponent) {
    const struct {
        const char16_t* path;
        bool perView;
    } cases[] = {
        {u"CLSID", true},           {u"clsid\\{X}\\InprocServer32", true}, {u"Interface\\{Y}", true},
        {u"Media Type", true},      {u"MediaFoundation", true},            {u"DirectShow", true},
        {u"CLSIDs", false},         {u"ToolBand.PelmoBtn", false},         {u"TypeLib\\{Z}", false},
        {u"AppID", false},          {u"", false},                          {nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPerViewClassesPath(c.path), c.perView)
            << (c.path != nullptr ? testing_registry::Narrow(c.path) : "(null)");
    }
}

}  // namespace
