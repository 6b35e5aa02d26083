// The registrar against the system registry (wine's, under test), in a scratch
// key: each script also runs against an in-memory copy, and both must agree.
#include <gtest/gtest.h>

#include <string>

#include "tests/windows/registry_scratch.h"

namespace {

using registry_scratch::InScratch;
using RegistrarOnSystem = registry_scratch::RegistryScratchTest;

const char kClassBody[] =
    "ToolBand.Test.1 = s 'Test Class' { CLSID = s '{0F0E0D0C-0B0A-0908-0706-050403020100}' }\r\n"
    "NoRemove CLSID {\r\n"
    "  ForceRemove {0F0E0D0C-0B0A-0908-0706-050403020100} = s 'Test Class' {\r\n"
    "    ProgID = s 'ToolBand.Test.1'\r\n"
    "    ForceRemove 'Programmable'\r\n"
    "    InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' }\r\n"
    "    Flags = d '&H10' { val Bytes = b '0A1b' }\r\n"
    "  }\r\n"
    "}\r\n";

TEST_F(RegistrarOnSystem, RegistersAndRemovesAClass) {
    ASSERT_EQ(map_.Add(u"Module", u"C:\\O''B\\TEST.DLL"), kResultOk);
    Make(L"CLSID\\{0F0E0D0C-0B0A-0908-0706-050403020100}\\OldVersion");
    ASSERT_EQ(RunOnBoth(InScratch(kClassBody), true), kResultOk);
    const std::string k = "\\CLSID\\{0F0E0D0C-0B0A-0908-0706-050403020100}";
    EXPECT_EQ(List(), "\\CLSID\n" + k + "\n" + k + " @=sz:Test Class\n" +
                          k + "\\Flags\n" + k + "\\Flags @=dword:16\n" + k + "\\Flags Bytes=hex:0a,1b\n" +
                          k + "\\InprocServer32\n" + k + "\\InprocServer32 @=sz:C:\\O'B\\TEST.DLL\n" +
                          k + "\\InprocServer32 ThreadingModel=sz:Apartment\n" +
                          k + "\\ProgID\n" + k + "\\ProgID @=sz:ToolBand.Test.1\n" +
                          k + "\\Programmable\n"
                          "\\ToolBand.Test.1\n\\ToolBand.Test.1 @=sz:Test Class\n"
                          "\\ToolBand.Test.1\\CLSID\n"
                          "\\ToolBand.Test.1\\CLSID @=sz:{0F0E0D0C-0B0A-0908-0706-050403020100}\n");
    ASSERT_EQ(RunOnBoth(InScratch(kClassBody), false), kResultOk);
    EXPECT_EQ(List(), "\\CLSID\n");
    ASSERT_EQ(RunOnBoth(InScratch(kClassBody), false), kResultOk);  // twice is once
}

TEST_F(RegistrarOnSystem, DValuesAreConvertedByTheAutomationLibrary) {
    // Texts the automation library reads as numbers (a fraction rounded half
    // to even, an exponent, a thousands separator, a negative zero) are
    // written; a text it refuses writes nothing.
    const std::string script =
        InScratch("K { val A = d '1.5' val B = d '2.5' val C = d '1e3' val D = d '1,000' val E = d '-0' "
                  "val F = d 'five' val G = d '&H1F' }");
    ASSERT_EQ(RunOnBoth(script, true), kResultOk);
    EXPECT_EQ(List(), "\\K\n\\K A=dword:2\n\\K B=dword:2\n\\K C=dword:1000\n\\K D=dword:1000\n"
                      "\\K E=dword:0\n\\K G=dword:31\n");
}

TEST_F(RegistrarOnSystem, ForceRemoveRebuildsAnExistingSubtree) {
    Make(L"App\\Old\\Deeper", L"old");
    Make(L"App\\Kept\\Inner");
    ASSERT_EQ(RunOnBoth(InScratch("ForceRemove App = s new { Kept }"), true), kResultOk);
    EXPECT_EQ(List(), "\\App\n\\App @=sz:new\n\\App\\Kept\n");
}

TEST_F(RegistrarOnSystem, NoRemoveKeepsItsKeyAndRemovesItsBlock) {
    const std::string script = InScratch("NoRemove Kept { val V = s v Inner } Gone");
    ASSERT_EQ(RunOnBoth(script, true), kResultOk);
    ASSERT_EQ(RunOnBoth(script, false), kResultOk);
    EXPECT_EQ(List(), "\\Kept\n");
}

TEST_F(RegistrarOnSystem, ValueStatementsDeleteFromAKeyThatStays) {
    const std::string script = InScratch("K { val V = s v val W = d 1 }");
    ASSERT_EQ(RunOnBoth(script, true), kResultOk);
    Make(L"K\\Foreign");
    ASSERT_EQ(RunOnBoth(script, false), kResultOk);
    EXPECT_EQ(List(), "\\K\n\\K\\Foreign\n");
}

TEST_F(RegistrarOnSystem, RollBackRemovesTheFailingBlock) {
    // Removal does not test type letters: the roll-back walks the whole block,
    // and also removes Listed, which was there before.
    Make(L"Listed", L"before");
    EXPECT_EQ(RunOnBoth(InScratch("A { B = s b } C = q 'bad' Listed"), true), kResultDispException);
    EXPECT_EQ(List(), "");
    // A backslash stops both walks at the same place: A's block is never
    // finished by the roll-back, so A stays.
    EXPECT_EQ(RunOnBoth(InScratch("A { B 'C\\D' }"), true), kResultDispException);
    EXPECT_EQ(List(), "\\A\n");
}

TEST_F(RegistrarOnSystem, EmptyKeyNamesAreRefused) {
    // The platform takes an empty name as the parent itself: deleting it would
    // remove the parent with its whole subtree.
    Make(L"Victim\\Child", L"keep me");
    for (const char* body : {"Victim { Delete '' }", "Victim { ForceRemove '' }", "Victim { '' }"}) {
        EXPECT_EQ(RunOnBoth(InScratch(body), true), kResultDispException) << body;
        EXPECT_EQ(RunOnBoth(InScratch(body), false), kResultDispException) << body;
        EXPECT_EQ(List(), "\\Victim\n\\Victim\\Child\n\\Victim\\Child @=sz:keep me\n") << body;
    }
}

TEST_F(RegistrarOnSystem, OverlongKeyNamesCannotBeCreated) {
    const std::string longName(257, 'x');
    EXPECT_EQ(RunOnBoth(InScratch("'" + longName + "'"), true), kResultDispException);
    EXPECT_EQ(RunOnBoth(InScratch("Delete '" + longName + "' ForceRemove '" + longName + "' = s x"), true),
              kResultDispException);
    EXPECT_EQ(RunOnBoth(InScratch("'" + longName + "'"), false), kResultOk);
    EXPECT_EQ(List(), "");
}

}  // namespace
