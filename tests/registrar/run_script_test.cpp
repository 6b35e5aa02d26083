// Running scripts against the in-memory registry: both modes, the marks, the
// roll-back, and every failure of the language and of the registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registrar/marked_statements.h"
#include "tests/registrar/script_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Log() is expected to hold only the calls of the latest run: the second list starts with the
// deletions and has none of the creations. Removal deletes N by name because the script lists it,
// but makes no separate call for the default value, which goes when the key A goes.
TEST_F(ScriptTest, RegistersAndRemovesKeysAndValues) {
    const std::string script = "HKCR { A = s 'x' { val N = d '5' } }";
    ASSERT_EQ(Register(script), kResultOk);
    EXPECT_EQ(State(), "HKCR\\A\nHKCR\\A @=sz:x\nHKCR\\A N=dword:5\n");
    EXPECT_EQ(Log(), (Lines{"create HKEY_CLASSES_ROOT\\A", "set HKEY_CLASSES_ROOT\\A @",
                            "set HKEY_CLASSES_ROOT\\A N"}));
    ASSERT_EQ(Unregister(script), kResultOk);
    EXPECT_EQ(State(), "");
    EXPECT_EQ(Log(), (Lines{"delete-value HKEY_CLASSES_ROOT\\A N", "delete-key HKEY_CLASSES_ROOT\\A"}));
}

// Each row is spliced into "HKCR { K = ... }", so a conversion that merely writes nothing still
// leaves the key K behind, while a failing one leaves an empty registry. The limits are tried from
// both sides: 4294967295 is the largest 32-bit number and is stored, 4294967296 is one more and is
// not. In '0G' the G counts as a zero digit, giving the byte 00, but 'abc' has three digits, which
// make no whole bytes, and fails.
TEST_F(ScriptTest, ValueConversions) {
    const struct {
        const char* assignment;
        HResult result;
        const char* state;
    } cases[] = {
        {"s 'two words'", kResultOk, "HKCR\\K\nHKCR\\K @=sz:two words\n"},
        {"s ''", kResultOk, "HKCR\\K\nHKCR\\K @=sz:\n"},
        {"S plain", kResultOk, "HKCR\\K\nHKCR\\K @=sz:plain\n"},
        {"b '0A1B'", kResultOk, "HKCR\\K\nHKCR\\K @=hex:0a,1b\n"},
        {"b 0a1b", kResultOk, "HKCR\\K\nHKCR\\K @=hex:0a,1b\n"},
        {"b '0G'", kResultOk, "HKCR\\K\nHKCR\\K @=hex:00\n"},
        {"b ''", kResultOk, "HKCR\\K\nHKCR\\K @=hex:\n"},
        {"d 10", kResultOk, "HKCR\\K\nHKCR\\K @=dword:10\n"},
        {"D '&H10'", kResultOk, "HKCR\\K\nHKCR\\K @=dword:16\n"},
        {"d 4294967295", kResultOk, "HKCR\\K\nHKCR\\K @=dword:4294967295\n"},
        // A number that does not convert writes nothing.
        {"d 'five'", kResultOk, "HKCR\\K\n"},
        {"d 4294967296", kResultOk, "HKCR\\K\n"},
        // Odd binary text and unknown letters fail; the roll-back removes K.
        {"b 'abc'", kResultFail, ""},
        {"x 'y'", kResultDispException, ""},
        {"sz 'y'", kResultDispException, ""},
    };
    for (const auto& c : cases) {
        // A new registry for each row keeps K and its value from one row out of the next, which
        // the exact state comparison depends on.
        platform::MemoryRegistry fresh;
        HResult hr = RunScript(testing_registry::Widen(std::string("HKCR { K = ") + c.assignment + " }").c_str(),
                               map_, ScriptMode::Register, fresh);
        EXPECT_EQ(hr, c.result) << c.assignment;
        EXPECT_EQ(testing_registry::Describe(fresh), c.state) << c.assignment;
        // Checked for failing rows too: the error path and the roll-back have to close the keys
        // they opened.
        EXPECT_EQ(fresh.OpenHandleCount(), 0u);
    }
}

// The second run opens the K made by the first, so the old N is there to be lost. A failed
// conversion must neither delete it nor write a zero over it.
TEST_F(ScriptTest, ADwordThatDoesNotConvertLeavesTheOldValue) {
    ASSERT_EQ(Register("HKCR { K { val N = d 7 } }"), kResultOk);
    ASSERT_EQ(Register("HKCR { K { val N = d 'seven' } }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\K\nHKCR\\K N=dword:7\n");
}

// The log fixes the order of a forced removal: subkeys go before their parents, as a registry key
// with subkeys cannot be deleted by a plain delete. Kept is deleted like the rest and made again
// because the block lists it, so anything it held before would be gone; Old is not listed and
// stays away.
TEST_F(ScriptTest, ForceRemoveRebuildsAnExistingSubtree) {
    Make(u"App\\Old\\Deeper", u"old");
    Make(u"App\\Kept");
    ASSERT_EQ(Register("HKCR { ForceRemove App = s 'new' { Kept } }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\App\nHKCR\\App @=sz:new\nHKCR\\App\\Kept\n");
    EXPECT_EQ(Log(), (Lines{"delete-key HKEY_CLASSES_ROOT\\App\\Kept",
                            "delete-key HKEY_CLASSES_ROOT\\App\\Old\\Deeper",
                            "delete-key HKEY_CLASSES_ROOT\\App\\Old",
                            "delete-key HKEY_CLASSES_ROOT\\App",
                            "create HKEY_CLASSES_ROOT\\App", "set HKEY_CLASSES_ROOT\\App @",
                            "create HKEY_CLASSES_ROOT\\App\\Kept"}));
}

// The script writes the names in lower case and the keys were made in mixed case, so the
// protection has to ignore case. ForceRemove on such a key falls back to opening it: Mine is added
// beside {Other}. Delete on such a key does nothing and still counts as success.
TEST_F(ScriptTest, ProtectedNamesAreNeverDeletedByForce) {
    Make(u"CLSID\\{Other}");
    Make(u"TypeLib\\{Lib}");
    ASSERT_EQ(Register("HKCR { ForceRemove clsid { Mine } Delete typelib }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\CLSID\nHKCR\\CLSID\\Mine\nHKCR\\CLSID\\{Other}\n"
                       "HKCR\\TypeLib\nHKCR\\TypeLib\\{Lib}\n");
}

// The assignment after Delete X is read and dropped, so the reader is back in step when it comes
// to Y. Without that, the tokens "=", "s" and 'ignored' would be taken for further statements.
TEST_F(ScriptTest, DeleteRemovesASubtreeAndCreatesNothing) {
    Make(u"X\\Sub", u"v");
    ASSERT_EQ(Register("HKCR { Delete X = s 'ignored' Y }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\Y\n");
    // At removal the same statement is a plain key statement.
    Make(u"X");
    // Y survives this run because the script does not list it, not because of the Delete mark on
    // X.
    ASSERT_EQ(Unregister("HKCR { Delete X = s 'ignored' }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\Y\n");
}

// Removal works through A's block first, so V and B are gone by the time A itself is due. A then
// still holds Foreign, which no statement names, and a key with subkeys left is kept without the
// run failing.
TEST_F(ScriptTest, RemovalLeavesKeysThatKeepUnlistedSubkeys) {
    ASSERT_EQ(Register("HKCR { A = s x { val V = s v B } }"), kResultOk);
    Make(u"A\\Foreign");
    ASSERT_EQ(Unregister("HKCR { A = s x { val V = s v B } }"), kResultOk);
    // The default value is not listed by name, so it stays with the key.
    EXPECT_EQ(State(), "HKCR\\A\nHKCR\\A @=sz:x\nHKCR\\A\\Foreign\n");
}

TEST_F(ScriptTest, RemovalPassesOverMissingKeys) {
    Make(u"After");
    // The hook serves as a probe here: it sees the name in each call and returns 0, which lets the
    // call go ahead. It is set after Make, so it watches the removal alone. The name can be null,
    // hence the test before it is narrowed.
    registry_.SetFailureHook([](const platform::RegistryCall& call) -> std::uint32_t {
        // Nothing inside the missing key's block may reach the registry.
        EXPECT_NE(call.name != nullptr ? testing_registry::Narrow(call.name) : "", "Inner");
        return 0;
    });
    ASSERT_EQ(Unregister("HKCR { Missing = s x { val Inner = s v Inner { Inner } } After }"), kResultOk);
    // An empty state shows that the reader found the end of the skipped block, nested braces
    // included, and went on to remove After.
    EXPECT_EQ(State(), "");
}

// The mark does not pass to what is inside the block or beside it: V and Y are removed from X, and
// Z goes as usual.
TEST_F(ScriptTest, NoRemoveKeepsOnlyItsOwnKey) {
    const std::string script = "HKCR { NoRemove X { val V = s v Y } Z }";
    ASSERT_EQ(Register(script), kResultOk);
    ASSERT_EQ(Unregister(script), kResultOk);
    EXPECT_EQ(State(), "HKCR\\X\n");
}

// V is deleted before it is known whether K can go, so a key kept for its foreign subkey still
// loses its listed values.
TEST_F(ScriptTest, ValueStatementsDeleteEvenWhenTheKeyStays) {
    ASSERT_EQ(Register("HKCR { K { val V = s v } }"), kResultOk);
    Make(u"K\\Foreign");
    ASSERT_EQ(Unregister("HKCR { K { val V = s v } }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\K\nHKCR\\K\\Foreign\n");
}

TEST_F(ScriptTest, KeywordsOutOfOrderAreKeyNames) {
    // After NoRemove, the word ForceRemove comes too late to be a keyword and names a key, whose
    // empty block follows. The quoted 'NoRemove' is still read as the keyword and applies to Q:
    // quoting does not turn a keyword into a name, which is why no key called NoRemove appears.
    ASSERT_EQ(Register("HKCR { NoRemove ForceRemove { } 'NoRemove' Q }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\ForceRemove\nHKCR\\Q\n");
    // The token after ForceRemove is always the key to delete.
    Make(u"NoRemove\\Sub");
    // ForceRemove takes NoRemove as its key and deletes it with Sub; R is then registered in the
    // usual way.
    ASSERT_EQ(Register("HKCR { ForceRemove NoRemove R }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\ForceRemove\nHKCR\\Q\nHKCR\\R\n");
}

// Braces are told apart by position, not by quoting. In "HKCR { { }" the first brace opens the
// root block, the second stands where a key name is due and becomes one, and the closing brace
// ends the root block. In the second row the quoted brace is a key, the one after the value opens
// its block, and the next is a key again, so two closing braces are needed.
TEST_F(ScriptTest, ALoneBraceWhereAKeyNameIsExpectedIsTheKeyName) {
    const struct {
        const char* script;
        const char* registered;  // from HKCR\{\Old
        const char* removed;     // from HKCR\{ alone
    } cases[] = {
        {"HKCR { { }", "HKCR\\{\nHKCR\\{\\Old\n", ""},
        {"HKCR { '{' = s x { { } }", "HKCR\\{\nHKCR\\{ @=sz:x\nHKCR\\{\\Old\nHKCR\\{\\{\n", ""},
        {"HKCR { NoRemove { }", "HKCR\\{\nHKCR\\{\\Old\n", "HKCR\\{\n"},
        {"HKCR { ForceRemove { = s y }", "HKCR\\{\nHKCR\\{ @=sz:y\n", ""},
        {"HKCR { Delete { }", "", ""},
    };
    for (const auto& c : cases) {
        for (bool registering : {true, false}) {
            platform::MemoryRegistry fresh;
            platform::RegistryKey key = 0;
            // Registration starts with a subkey Old, so the rows show whether the key was opened
            // and kept (Old stays) or deleted first (Old is gone). Removal starts without it,
            // since an unlisted Old would keep the key alive in each row.
            ASSERT_EQ(fresh.CreateKey(platform::kClassesRoot, registering ? u"{\\Old" : u"{",
                                      platform::kKeyAllAccess, key),
                      0u);
            ASSERT_EQ(fresh.CloseKey(key), 0u);
            EXPECT_EQ(RunScript(testing_registry::Widen(c.script).c_str(), map_, registering ? ScriptMode::Register : ScriptMode::Unregister, fresh),
                      kResultOk)
                << c.script;
            EXPECT_EQ(testing_registry::Describe(fresh), registering ? c.registered : c.removed)
                << (registering ? "register " : "remove ") << c.script;
            EXPECT_EQ(fresh.OpenHandleCount(), 0u);
        }
    }
}

// Warnings from registration come first, then those from removal, so a warning listed twice was
// given by both walks. The two of the Delete row come from registration alone, where the brace
// opens no block; removal reads the same X as a plain key with a block. Offsets count units from
// 0: in "HKCR { A = s x y }" the y stands at 15. In 'it's' the second quote ends the value, and
// the rest, s' at 19, becomes a key name.
TEST_F(ScriptTest, WarningsForWhatRunsButIsLikelyAMistake) {
    const struct {
        const char* script;
        std::vector<std::string> warnings;  // "offset reason", both modes together
    } cases[] = {
        {"HKCR { A = s x { val N = d 7 } }", {}},
        {"HKCR { '{' }", {"7 key named '{' (a misplaced brace?)", "7 key named '{' (a misplaced brace?)"}},
        {"HKCR { A { val N = d 'five' } }",
         {"21 D value 'five' is no number: nothing is written"}},
        {"HKCR { NoRemove Delete X }",
         {"16 keyword 'Delete' out of order, taken as a key name",
          "16 keyword 'Delete' out of order, taken as a key name"}},
        {"HKCR { Delete X { } }",
         {"16 '{' after a Delete statement opens no block: it is a key name",
          "16 key named '{' (a misplaced brace?)"}},
        {"HKCR { val V = s x { } }",
         {"19 '{' after a value statement opens no block: it is a key name",
          "19 key named '{' (a misplaced brace?)",
          "19 '{' after a value statement opens no block: it is a key name",
          "19 key named '{' (a misplaced brace?)"}},
        {"HKCR { 'A' = s 'it's' }", {"19 key named 's'' holds a quote", "19 key named 's'' holds a quote"}},
        {"HKCR { A = s x y }", {"15 key named 'y' follows a value on its line"}},
        {"HKCR { A = s x\r\n y\r\n val V = s z\r\n B }", {}},
        {"HKCR { A { val V = s z B } }", {"23 key named 'B' follows a value on its line"}},
        {"HKCR { A = s x ForceRemove y }", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (bool registering : {true, false}) {
            platform::MemoryRegistry fresh;
            // The run's result is dropped on purpose, since some rows fail after warning. In "HKCR
            // { Delete X { } }" registration takes the inner brace as a key, the next one closes
            // the root block, and the last stands where a root key is expected.
            ScriptDiagnostics diagnostics;
            (void)RunScript(testing_registry::Widen(c.script).c_str(), map_, registering ? ScriptMode::Register : ScriptMode::Unregister, fresh,
                            &diagnostics);
            for (const ScriptWarning& w : diagnostics.warnings) {
                got.push_back(std::to_string(w.offset) + " " + testing_registry::Narrow(w.reason));
            }
        }
        EXPECT_EQ(got, c.warnings) << c.script;
    }
}

// An empty value name addresses the default value, so here, unlike a default set with "K = s ...",
// it is listed by name. The value Top lies directly on the root key, which has to be usable as a
// target without being created or deleted.
TEST_F(ScriptTest, ValuesOnTheRootAndTheDefaultValueByName) {
    ASSERT_EQ(Register("HKCU { val Top = s t K { val '' = s dflt } }"), kResultOk);
    EXPECT_EQ(State(), "HKCU Top=sz:t\nHKCU\\K\nHKCU\\K @=sz:dflt\n");
    ASSERT_EQ(Unregister("HKCU { val Top = s t K { val '' = s dflt } }"), kResultOk);
    EXPECT_EQ(State(), "");
}

// A count of zero is stricter than an unchanged state: even opening or closing a key would show.
TEST_F(ScriptTest, EmptyScriptsTouchNothing) {
    for (const char* script : {"", " \r\n\t "}) {
        EXPECT_EQ(Register(script), kResultOk);
        EXPECT_EQ(Unregister(script), kResultOk);
    }
    EXPECT_EQ(registry_.CallCount(), 0u);
}

// Root keys are accepted by short and by full name, in either case.
TEST_F(ScriptTest, SeveralRootBlocksRunInOrder) {
    ASSERT_EQ(Register("HKCR { A } HKCU { B } hkey_local_machine { C }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\A\nHKCU\\B\nHKLM\\C\n");
}

// Replacement works on the text before it is split into tokens, so one reference can supply
// several: %Name% becomes "Key = s", a key name, an equals sign and a type letter. The replaced
// text also follows the quoting rules, which is why the quote in the path is doubled in the map;
// inside '...' the pair is read as one quote. Reference names ignore case, as %MODULE% finds
// Module.
TEST_F(ScriptTest, ReferencesAreReplacedBeforeReading) {
    ASSERT_EQ(map_.Add(u"Module", u"C:\\O''B\\M.DLL"), kResultOk);
    ASSERT_EQ(map_.Add(u"Name", u"Key = s"), kResultOk);
    ASSERT_EQ(Register("HKCR { %Name% '%MODULE%' }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\Key\nHKCR\\Key @=sz:C:\\O'B\\M.DLL\n");
}

// Each row: a script, its result in each mode, and what either mode leaves
// in a registry that starts with HKCR\Pre.
struct FailureCase {
    const char* script;
    HResult registering;
    const char* afterRegistering;
    HResult removing;
    const char* afterRemoving;
};

// The state columns tell how far a run came before it failed. A reference error leaves Pre in
// place even at removal, though "HKCR { Pre }" stands before it in the text, because replacement
// is done before the walk starts. A row such as "Pre = x y" ends with an empty registry after
// registering: the roll-back is a removal of the same block, and it does not spare keys that were
// there before the run.
TEST_F(ScriptTest, MalformedScripts) {
    // These four are each one unit past a limit: 4094 units for a quoted token, 4095 for a bare
    // one, 259 for a value name and 31 for a reference name. The strings have to outlive the
    // table, which keeps bare pointers into them.
    const std::string longQuoted = "HKCR { '" + std::string(4095, 'q') + "' }";
    const std::string longToken = "HKCR { " + std::string(4096, 'u') + " }";
    const std::string longValueName = "HKCR { Pre { val " + std::string(260, 'v') + " = s x } }";
    const std::string longReference = "HKCR { %" + std::string(32, 'R') + "% }";
    const char* untouched = "HKCR\\Pre\n";
    const FailureCase cases[] = {
        // Found by the reader.
        // (The roll-back stops where the registration stopped, inside A.)
        {"HKCR { A", kResultDispException, "HKCR\\A\nHKCR\\Pre\n", kResultDispException, untouched},
        {"HKCR { A {", kResultDispException, "HKCR\\A\nHKCR\\Pre\n", kResultDispException, untouched},
        {"HKCR", kResultDispException, untouched, kResultDispException, untouched},
        {"HKCR { 'A }", kResultDispException, untouched, kResultDispException, untouched},
        {longQuoted.c_str(), kResultDispException, untouched, kResultDispException, untouched},
        {longToken.c_str(), kResultDispException, untouched, kResultDispException, untouched},
        // Found by the replacement pass: nothing is touched in either mode.
        {"HKCR { Pre } HKCR { %A }", kResultDispException, untouched, kResultDispException, untouched},
        {longReference.c_str(), kResultFail, untouched, kResultFail, untouched},
        {"HKCR { Pre } HKCR { %Nope% }", kResultDispException, untouched, kResultDispException, untouched},
        // Found by the walk.
        {"Pre { }", kResultDispException, untouched, kResultDispException, untouched},
        {"HKCR\\Pre { }", kResultDispException, untouched, kResultDispException, untouched},
        {"HKCR Pre", kResultDispException, untouched, kResultDispException, untouched},
        {"HKCR { New 'A\\B' }", kResultDispException, untouched, kResultDispException, untouched},
        {"HKCR { ForceRemove 'Pre\\' }", kResultDispException, untouched, kResultDispException, untouched},
        {"HKCR { New { val V s x } }", kResultDispException, "HKCR\\New\nHKCR\\Pre\n",
         kResultDispException, untouched},
        {longValueName.c_str(), kResultDispException, untouched, kResultDispException, untouched},
        // Registration only: removal reads any letter and any text.
        {"HKCR { Pre = x y }", kResultDispException, "", kResultOk, ""},
        {"HKCR { Pre = b abc }", kResultFail, "", kResultOk, ""},
        // Empty names name no key.
        {"HKCR { Pre { Delete '' } }", kResultDispException, untouched, kResultDispException, untouched},
        {"HKCR { Pre { '' } }", kResultDispException, untouched, kResultDispException, untouched},
        // A value statement has no block: its '{' is a key, its '}' closes Pre
        // and the last one stands where a root key name is expected. The root
        // block finished before that, so it stays.
        {"HKCR { Pre { val V = s x { } } }", kResultDispException,
         "HKCR\\Pre\nHKCR\\Pre V=sz:x\nHKCR\\Pre\\{\n", kResultDispException, ""},
    };
    // Removal on "HKCR { New { val V s x } }" fails although New does not exist there: the block
    // of a missing key makes no registry calls, but its syntax is still checked.
    for (const auto& c : cases) {
        for (bool registering : {true, false}) {
            platform::MemoryRegistry fresh;
            platform::RegistryKey pre = 0;
            ASSERT_EQ(fresh.CreateKey(platform::kClassesRoot, u"Pre", platform::kKeyAllAccess, pre), 0u);
            // Closed before the run so that the handle count at the end speaks for the run alone.
            ASSERT_EQ(fresh.CloseKey(pre), 0u);
            HResult hr = RunScript(testing_registry::Widen(c.script).c_str(), map_, registering ? ScriptMode::Register : ScriptMode::Unregister, fresh);
            std::string label = std::string(registering ? "register " : "remove ") +
                                std::string(c.script).substr(0, 40);
            EXPECT_EQ(hr, registering ? c.registering : c.removing) << label;
            EXPECT_EQ(testing_registry::Describe(fresh),
                      registering ? c.afterRegistering : c.afterRemoving)
                << label;
            EXPECT_EQ(fresh.OpenHandleCount(), 0u) << label;
        }
    }
}

// The longest name allowed; the 260-unit name among the malformed scripts is the first one
// refused.
TEST_F(ScriptTest, ValueNamesOf259UnitsAreRead) {
    const std::string name(259, 'v');
    ASSERT_EQ(Register("HKCR { K { val '" + name + "' = s x } }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\K\nHKCR\\K " + name + "=sz:x\n");
}

TEST_F(ScriptTest, RollBackStopsWhereRemovalStops) {
    // A backslash is found by both walks: the roll-back removes A's children up
    // to it, and leaves A, whose block it never finishes.
    Make(u"A\\Old");
    // B and C are created, then 'D\E' stops the registration. The roll-back starts again at the
    // top of the block, deletes B and C, and stops at the same name before it comes to F or to the
    // end of A.
    EXPECT_EQ(Register("HKCR { A { B C 'D\\E' F } }"), kResultDispException);
    EXPECT_EQ(State(), "HKCR\\A\nHKCR\\A\\Old\n");
    // Here the bad name comes after G's block is closed, so the roll-back has already removed H
    // and G when it meets it. The A left over from the first script is not listed and stays.
    EXPECT_EQ(Register("HKCR { G { H } 'I\\J' }"), kResultDispException);
    EXPECT_EQ(State(), "HKCR\\A\nHKCR\\A\\Old\n");
}

TEST_F(ScriptTest, RollBackAfterABadTypeLetterGoesToTheEndOfTheBlock) {
    // Removal does not test type letters, so the roll-back walks the whole
    // block and also removes Later, which existed before the run.
    Make(u"Later");
    EXPECT_EQ(Register("HKCR { A { B = q 'x' C } Later }"), kResultDispException);
    EXPECT_EQ(State(), "");
    Make(u"Later");
    // The same walk with the other failure code: the result is that of the failed registration,
    // though the roll-back after it ran through to the end.
    EXPECT_EQ(Register("HKCR { A { B = b '123' C } Later }"), kResultFail);
    EXPECT_EQ(State(), "");
}

// The roll-back covers the root block that failed and no earlier one. Second and Third are undone,
// First is kept because its block was finished, and the HKLM block is never reached.
TEST_F(ScriptTest, AFailureInALaterRootBlockKeepsEarlierOnes) {
    EXPECT_EQ(Register("HKCR { First } HKCU { Second { Third } 'x\\y' } HKLM { Never }"),
              kResultDispException);
    EXPECT_EQ(State(), "HKCR\\First\n");
}

// Removal has no roll-back: A and B are already deleted when 'C\D' stops the walk, and C stays
// because the bad name is refused before any key is touched for it.
TEST_F(ScriptTest, RemovalFailureKeepsWhatWasRemoved) {
    ASSERT_EQ(Register("HKCR { A B C }"), kResultOk);
    EXPECT_EQ(Unregister("HKCR { A B 'C\\D' }"), kResultDispException);
    EXPECT_EQ(State(), "HKCR\\C\n");
}

TEST_F(ScriptTest, AKeyThatCanBeNeitherOpenedNorCreated) {
    Make(u"Pre");
    // Just the creation of Bad is refused. Opening it fails by itself, as the key does not exist,
    // so the run has no way left to get a handle and must fail.
    registry_.SetFailureHook([](const platform::RegistryCall& call) -> std::uint32_t {
        return call.operation == platform::RegistryOperation::CreateKey && call.name &&
                       testing_registry::Narrow(call.name) == "Bad"
                   ? platform::kErrorAccessDenied
                   : 0;
    });
    EXPECT_EQ(Register("HKCR { Pre { Sub } Bad Never }"), kResultDispException);
    EXPECT_EQ(State(), "");  // the roll-back also removed Pre, which existed before
}

// Registration goes on with a protected key when it cannot have full access: the default value of
// Locked is not written, and that alone is no failure. Protection does not reach down to Existing,
// which takes its new value.
TEST_F(ScriptTest, AReadOnlyKeyTakesNoValuesAndNoNewSubkeys) {
    Make(u"Locked\\Existing", u"old");
    ASSERT_TRUE(registry_.SetWriteProtected(platform::kClassesRoot, u"Locked", true));
    EXPECT_EQ(Register("HKCR { Locked = s new { Existing = s new } }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\Locked\nHKCR\\Locked\\Existing\nHKCR\\Locked\\Existing @=sz:new\n");
    // A subkey that has to be created under the protected key is a different matter from a value:
    // there is no handle to walk its block with, so the run fails.
    EXPECT_EQ(Register("HKCR { Locked { Missing } }"), kResultDispException);
}

TEST_F(ScriptTest, RemovalWalksAReadOnlyKeyAndLeavesItsValues) {
    // A key that refuses value deletion is still walked: its listed subkeys go,
    // its listed value stays, and so does the key (it cannot be deleted).
    ASSERT_EQ(Register("HKCR { Locked { val V = s v Sub } }"), kResultOk);
    ASSERT_TRUE(registry_.SetWriteProtected(platform::kClassesRoot, u"Locked", true));
    EXPECT_EQ(Unregister("HKCR { Locked { val V = s v Sub } }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\Locked\nHKCR\\Locked V=sz:v\n");
}

TEST_F(ScriptTest, ClosingFailures) {
    // At registration: closing the previous key after a creation.
    std::size_t closes = 0;
    // The counter makes just the first close fail. The later closes, those of the roll-back among
    // them, succeed, so the clean-up can be judged on its own.
    registry_.SetFailureHook([&](const platform::RegistryCall& call) -> std::uint32_t {
        if (call.operation != platform::RegistryOperation::CloseKey) return 0;
        return ++closes == 1 ? platform::kErrorInvalidHandle : 0;
    });
    EXPECT_EQ(Register("HKCR { A B }"), kResultDispException);
    registry_.SetFailureHook(nullptr);
    // The failed close still gave the handle up; the roll-back removed A and B.
    EXPECT_EQ(State(), "");

    // At removal: closing before a deletion; what went before stays removed.
    ASSERT_EQ(Register("HKCR { A B C }"), kResultOk);
    // The hook picks the close by key path, not by count. A is gone by then; B is closed before it
    // is deleted, so a failed close leaves B in place, and C is never reached.
    registry_.SetFailureHook([](const platform::RegistryCall& call) -> std::uint32_t {
        return call.operation == platform::RegistryOperation::CloseKey &&
                       testing_registry::Narrow(call.keyPath) == "HKEY_CLASSES_ROOT\\B"
                   ? platform::kErrorInvalidHandle
                   : 0;
    });
    EXPECT_EQ(Unregister("HKCR { A B C }"), kResultDispException);
    EXPECT_EQ(State(), "HKCR\\B\nHKCR\\C\n");
}

TEST_F(ScriptTest, ARollBackThatFailsIsIgnored) {
    Make(u"A");
    Make(u"B");
    bool rollingBack = false;  // registration opens both with full access
    // The hook has no direct sign that the roll-back has begun, so it takes the first open with
    // less than full access as one. That works because A and B exist and are not protected, which
    // keeps registration on full access. From then on the closes fail.
    registry_.SetFailureHook([&](const platform::RegistryCall& call) -> std::uint32_t {
        if (call.operation == platform::RegistryOperation::OpenKey &&
            call.access != platform::kKeyAllAccess)
            rollingBack = true;
        return rollingBack && call.operation == platform::RegistryOperation::CloseKey
                   ? platform::kErrorInvalidHandle
                   : 0;
    });
    // The expected code is that of the odd-length binary value. A failed close gives
    // kResultDispException, so that code here would mean the roll-back's own failure had replaced
    // the first one.
    EXPECT_EQ(Register("HKCR { A { } B = b 'abc' }"), kResultFail);
}

TEST_F(ScriptTest, FailedWritesAndDeletionsAreNotReported) {
    // Creating and opening keys stays allowed, which is why Make still works after the hook is
    // set. Forced cannot be deleted, so ForceRemove ends up opening the old key, and Sub shows
    // that it was never rebuilt.
    registry_.SetFailureHook([](const platform::RegistryCall& call) -> std::uint32_t {
        using Op = platform::RegistryOperation;
        return call.operation == Op::SetValue || call.operation == Op::DeleteValue ||
                       call.operation == Op::DeleteKey
                   ? platform::kErrorAccessDenied
                   : 0;
    });
    Make(u"Forced\\Sub");
    EXPECT_EQ(Register("HKCR { ForceRemove Forced = s x { val N = d 1 } Delete Gone }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\Forced\nHKCR\\Forced\\Sub\n");
    EXPECT_EQ(Unregister("HKCR { Forced { val N = d 1 Sub } Gone }"), kResultOk);
    EXPECT_EQ(State(), "HKCR\\Forced\nHKCR\\Forced\\Sub\n");
}

TEST_F(ScriptTest, DeepNestingIsBounded) {
    // The root block counts as the first level, so the loop over "K {" starts at 1: for a depth of
    // 3 the text is "HKCR { K { K { } } }".
    auto nested = [](std::size_t depth) {
        std::string script = "HKCR { ";
        for (std::size_t i = 1; i < depth; ++i) script += "K { ";
        for (std::size_t i = 0; i < depth; ++i) script += "} ";
        return script;
    };
    // 512 levels are the most allowed and 513 the first refused. The registry is empty, so levels
    // are counted even inside the block of a missing key. The depth of 100000 shows that the walk
    // stops at the limit and does not go on into the text, where unbounded recursion could exhaust
    // the stack.
    EXPECT_EQ(Unregister(nested(512)), kResultOk);
    EXPECT_EQ(Unregister(nested(513)), kResultDispException);
    EXPECT_EQ(Unregister(nested(100000)), kResultDispException);
    EXPECT_EQ(Register(nested(513)), kResultDispException);
    // The roll-back stops at the same place, so the keys stay.
    EXPECT_NE(registry_.Find(platform::kClassesRoot, u"K\\K"), nullptr);
}

// The module's own script, both ways.
const char kModuleScript[] =
    "HKCR\r\n{\r\n"
    "\tToolBand.PelmoBtn.1 = s 'PelmoBtn Class'\r\n\t{\r\n"
    "\t\tCLSID = s '{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}'\r\n\t}\r\n"
    "\tToolBand.PelmoBtn = s 'PelmoBtn Class'\r\n\t{\r\n"
    "\t\tCLSID = s '{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}'\r\n"
    "\t\tCurVer = s 'ToolBand.PelmoBtn.1'\r\n\t}\r\n"
    "\tNoRemove CLSID\r\n\t{\r\n"
    "\t\tForceRemove {5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F} = s 'PelmoBtn Class'\r\n\t\t{\r\n"
    "\t\t\tProgID = s 'ToolBand.PelmoBtn.1'\r\n"
    "\t\t\tVersionIndependentProgID = s 'ToolBand.PelmoBtn'\r\n"
    "\t\t\tForceRemove 'Programmable'\r\n"
    "\t\t\tInprocServer32 = s '%MODULE%'\r\n\t\t\t{\r\n"
    "\t\t\t\tval ThreadingModel = s 'Apartment'\r\n\t\t\t}\r\n"
    "\t\t\t'TypeLib' = s '{A2D47F18-3C96-4B0E-9D51-68E0B4C7F2A3}'\r\n"
    "\t\t}\r\n\t}\r\n}\r\n";

// Runs a complete script through registration, a repeat, removal and a repeated removal.
// OldVersion lies under the key marked ForceRemove, so its absence from the state shows that the
// subtree was rebuilt and not merely added to.
TEST_F(ScriptTest, TheModulesScriptRegistersAndUnregisters) {
    // The quote is doubled because the path lands inside '%MODULE%'; a single one would end the
    // token in the middle of the path. The stored value has one quote.
    ASSERT_EQ(map_.Add(u"Module", u"C:\\PROGRA~1\\O''B\\PELMOH~1.DLL"), kResultOk);
    Make(u"CLSID\\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}\\OldVersion");
    ASSERT_EQ(Register(kModuleScript), kResultOk);
    ASSERT_EQ(Register(kModuleScript), kResultOk);  // twice is once
    const std::string clsid = "HKCR\\CLSID\\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}";
    EXPECT_EQ(State(),
              "HKCR\\CLSID\n" + clsid + "\n" + clsid + " @=sz:PelmoBtn Class\n" +
              clsid + "\\InprocServer32\n" + clsid + "\\InprocServer32 @=sz:C:\\PROGRA~1\\O'B\\PELMOH~1.DLL\n" +
              clsid + "\\InprocServer32 ThreadingModel=sz:Apartment\n" +
              clsid + "\\ProgID\n" + clsid + "\\ProgID @=sz:ToolBand.PelmoBtn.1\n" +
              clsid + "\\Programmable\n" +
              clsid + "\\TypeLib\n" + clsid + "\\TypeLib @=sz:{A2D47F18-3C96-4B0E-9D51-68E0B4C7F2A3}\n" +
              clsid + "\\VersionIndependentProgID\n" + clsid + "\\VersionIndependentProgID @=sz:ToolBand.PelmoBtn\n"
              "HKCR\\ToolBand.PelmoBtn\nHKCR\\ToolBand.PelmoBtn @=sz:PelmoBtn Class\n"
              "HKCR\\ToolBand.PelmoBtn\\CLSID\nHKCR\\ToolBand.PelmoBtn\\CLSID @=sz:{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}\n"
              "HKCR\\ToolBand.PelmoBtn\\CurVer\nHKCR\\ToolBand.PelmoBtn\\CurVer @=sz:ToolBand.PelmoBtn.1\n"
              "HKCR\\ToolBand.PelmoBtn.1\nHKCR\\ToolBand.PelmoBtn.1 @=sz:PelmoBtn Class\n"
              "HKCR\\ToolBand.PelmoBtn.1\\CLSID\nHKCR\\ToolBand.PelmoBtn.1\\CLSID @=sz:{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}\n");
    ASSERT_EQ(Unregister(kModuleScript), kResultOk);
    // CLSID itself stays because of its NoRemove mark, while the key listed inside it goes.
    EXPECT_EQ(State(), "HKCR\\CLSID\n");
    const std::string k = "delete-key HKEY_CLASSES_ROOT\\";
    const std::string c = k + "CLSID\\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}";
    // Deletions follow the order of the script, with a key coming after everything in its block:
    // ThreadingModel, then InprocServer32 that holds it, then TypeLib, and last the class key
    // around them. Keys that have just a default value cause a single call each.
    EXPECT_EQ(Log(), (Lines{k + "ToolBand.PelmoBtn.1\\CLSID", k + "ToolBand.PelmoBtn.1",
                            k + "ToolBand.PelmoBtn\\CLSID", k + "ToolBand.PelmoBtn\\CurVer",
                            k + "ToolBand.PelmoBtn", c + "\\ProgID", c + "\\VersionIndependentProgID",
                            c + "\\Programmable",
                            "delete-value HKEY_CLASSES_ROOT\\CLSID\\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}"
                            "\\InprocServer32 ThreadingModel",
                            c + "\\InprocServer32", c + "\\TypeLib", c}));
    // With the keys gone, a second removal succeeds and deletes nothing. The log is empty although
    // CLSID still exists and is walked, since it lists changes and not opens.
    ASSERT_EQ(Unregister(kModuleScript), kResultOk);
    EXPECT_TRUE(Log().empty());
}

TEST_F(ScriptTest, EveryRegistryCallFailingInTurnEndsCleanly) {
    ASSERT_EQ(map_.Add(u"Module", u"C:\\M.DLL"), kResultOk);
    for (bool registering : {true, false}) {
        // The loop has no end condition of its own: round n makes the n-th registry call of the
        // run fail, and the sweep ends when a run finishes in fewer calls. With a run of 40 calls,
        // round 41 would be the last.
        for (std::size_t n = 1;; ++n) {
            platform::MemoryRegistry fresh;
            if (!registering) {
                ASSERT_EQ(RunScript(testing_registry::Widen(kModuleScript).c_str(), map_, ScriptMode::Register, fresh), kResultOk);
            }
            // Taken after the preparing registration, whose calls have numbers too. Without the
            // base, the removal rounds would aim at calls already made, and the hook would never
            // fire.
            std::size_t base = fresh.CallCount();
            fresh.SetFailureHook([&](const platform::RegistryCall& call) -> std::uint32_t {
                return call.number == base + n ? platform::kErrorNotEnoughMemory : 0;
            });
            HResult hr = RunScript(testing_registry::Widen(kModuleScript).c_str(), map_, registering ? ScriptMode::Register : ScriptMode::Unregister, fresh);
            // Either result is allowed because some failures, such as a refused write, are passed
            // over while others end the run. kResultFail is not accepted: the script has no binary
            // value and no overlong reference name to cause it.
            EXPECT_TRUE(hr == kResultOk || hr == kResultDispException) << n;
            EXPECT_EQ(fresh.OpenHandleCount(), 0u) << (registering ? "register " : "remove ") << n;
            if (fresh.CallCount() < base + n) break;  // the call never came: all were swept
        }
    }
}

}  // namespace

namespace {

// Scripts made of the language's own pieces in random order: whatever the
// text, a run ends with one of the language's results and leaks no handle.
TEST(GeneratedScripts, EndCleanlyInBothModes) {
    // Good and broken pieces are mixed: 'x opens a quote that the next quote in the text will
    // close, if there is one, 0A1 has an odd number of digits, %% is a reference with no name, and
    // 'a\b' is a key name with a backslash.
    const char* const pieces[] = {"HKCR", "HKCU", "{", "}", "{x}", "A", "b", "ForceRemove", "Delete",
                                  "NoRemove", "Val", "=", "s", "d", "b", "q", "'q''t'", "''", "'x",
                                  "0A1", "0a1b", "5", "%M%", "%%", "CLSID", "'a\\b'", "\r\n", "\t"};
    ReplacementMap map;
    // The replacement brings in a single quote, so %M% can open or close a quoted token in the
    // middle of a script.
    ASSERT_EQ(map.Add(u"M", u"m'"), kResultOk);
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        // A linear congruential generator with a fixed seed, so a failing script comes up again on
        // the next run. Unsigned arithmetic wraps by definition. The low 16 bits are dropped
        // because they repeat after short periods in such a generator; the result lies between 0
        // and 32767.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 3000; ++round) {
        // Half of the scripts get a valid opening, since random pieces seldom start with a root
        // key and a brace, and most runs would then end at the first token.
        std::string script = round % 2 == 0 ? "HKCR { " : "";
        int count = 1 + next() % 30;
        for (int i = 0; i < count; ++i) {
            script += pieces[next() % (sizeof pieces / sizeof pieces[0])];
            // About one piece in four is joined to the next without a space, which makes tokens
            // that are not in the list, such as a keyword with a brace stuck to it.
            if (next() % 4 != 0) script += " ";
        }
        platform::MemoryRegistry registry;
        // The three runs share one registry, so the removal meets what the registration left,
        // complete or rolled back, and the second registration meets what the removal left.
        for (bool registering : {true, false, true}) {
            HResult hr = RunScript(testing_registry::Widen(script).c_str(), map, registering ? ScriptMode::Register : ScriptMode::Unregister, registry);
            EXPECT_TRUE(hr == kResultOk || hr == kResultDispException || hr == kResultFail) << script;
            // A leaked handle would also spoil the count for the later runs on this registry, so
            // the test stops at the first one.
            ASSERT_EQ(registry.OpenHandleCount(), 0u) << script;
        }
    }
}

TEST_F(ScriptTest, ReasonsNameTheLimitThatWasPassed) {
    // The braces are left open on purpose. The 513th is met before the text ends, so the depth
    // limit must be the reason given and not the missing closing braces.
    const std::string nested = [] {
        std::string text = "HKCR";
        for (int i = 0; i < 513; ++i) text += " { K";
        return text;
    }();
    // Each script is one unit or one level over its limit. A value name has the same limit of 259
    // bare or quoted, whereas a quoted token may hold one unit less than a bare one. The reasons
    // are compared word for word, so changing a message means changing it here as well.
    const struct {
        std::string script;
        const char16_t* reason;
    } cases[] = {
        {"HKCR { " + std::string(4096, 'k') + " }", u"token longer than 4095 units"},
        {"HKCR { '" + std::string(4095, 'k') + "' }", u"quoted token longer than 4094 units"},
        {"HKCR { K { val " + std::string(260, 'v') + " = s x } }", u"value name longer than 259 units"},
        {"HKCR { K { val '" + std::string(260, 'v') + "' = s x } }", u"value name longer than 259 units"},
        {nested, u"blocks nested deeper than 512 levels"},
        {"HKCR { %" + std::string(32, 'N') + "% }", u"reference name longer than 31 units"},
    };
    for (const auto& c : cases) {
        platform::MemoryRegistry fresh;
        ScriptDiagnostics diagnostics;
        EXPECT_TRUE(Failed(RunScript(testing_registry::Widen(c.script).c_str(), map_, ScriptMode::Register, fresh, &diagnostics)))
            << c.script.substr(0, 40);
        EXPECT_EQ(diagnostics.reason, c.reason) << c.script.substr(0, 40);
    }
}

}  // namespace

namespace {

// The marks a walk reports, one line each: "MODE MARK ROOT\\PATH OFFSET[ protected]".
std::vector<std::string> MarkLines(const std::string& mode, const MarkedStatements& found) {
    // Indexed by the numeric value of the mark, so the order of the names has to follow the order
    // of the enumeration; a mark added there needs an entry here.
    static const char* const kMarks[] = {"Delete", "ForceRemove", "NoRemove"};
    std::vector<std::string> lines;
    for (const MarkedStatement& s : found.marks) {
        lines.push_back(mode + " " + kMarks[static_cast<int>(s.mark)] + " " +
                        testing_registry::Narrow(platform::MemoryRegistry::RootName(s.root)) + "\\" +
                        testing_registry::Narrow(s.path) + " " + std::to_string(s.offset) +
                        (s.protectedKey ? " protected" : ""));
    }
    return lines;
}

TEST_F(ScriptTest, TheObserverIsToldOfEveryMarkWithItsKeyAndPlace) {
    // The name put in for %LONG% is 12 units longer than the reference, so an offset taken from
    // the replaced text would be off by that much for what follows. NoRemove before K must be
    // given as 106, its place in the script as written, and not as 118.
    ASSERT_EQ(map_.Add(u"LONG", u"a-much-longer-name"), kResultOk);
    const std::string script =
        "HKCR { NoRemove CLSID { ForceRemove {5E} = s x { ForceRemove 'P' val V = s y } Delete clsid }\r\n"
        "  %LONG% { NoRemove K { Delete D = s z } } }\r\n"
        "HKCU { ForceRemove NoRemove Both }";
    std::vector<std::string> lines;
    for (ScriptMode mode : {ScriptMode::Register, ScriptMode::Unregister}) {
        MarkedStatements found;
        // The registry is empty in the removal round as well, so marks have to be reported for
        // keys that do not exist and inside blocks that are passed over.
        platform::MemoryRegistry fresh;
        ASSERT_EQ(RunScript(testing_registry::Widen(script).c_str(), map_, mode, fresh, nullptr, &found), kResultOk);
        for (const std::string& line : MarkLines(mode == ScriptMode::Register ? "register" : "remove", found)) {
            lines.push_back(line);
        }
    }
    // Offsets point at the keyword, not at the key name. CLSID\clsid is reported as protected
    // although it is nested, so the protection goes by the key's own name.
    const std::vector<std::string> once = {
        "NoRemove HKEY_CLASSES_ROOT\\CLSID 7 protected",
        "ForceRemove HKEY_CLASSES_ROOT\\CLSID\\{5E} 24",
        "ForceRemove HKEY_CLASSES_ROOT\\CLSID\\{5E}\\P 49",
        "Delete HKEY_CLASSES_ROOT\\CLSID\\clsid 79 protected",
        "NoRemove HKEY_CLASSES_ROOT\\a-much-longer-name\\K 106",
        "Delete HKEY_CLASSES_ROOT\\a-much-longer-name\\K\\D 119",
    };
    std::vector<std::string> want;
    for (const char* mode : {"register ", "remove "}) {
        for (const std::string& line : once) want.push_back(mode + line);
    }
    // "ForceRemove NoRemove Both": registration deletes a key named NoRemove
    // (with a warning) and registers Both; removal reads both keywords.
    want.insert(want.begin() + 6, "register ForceRemove HKEY_CURRENT_USER\\Both 148");
    // The six common lines of the register round have the indexes 0 to 5, so the two extra ones go
    // in at 6 and 7, ahead of the first remove line. Those of the remove round simply go at the
    // end.
    want.insert(want.begin() + 7, "register NoRemove HKEY_CURRENT_USER\\Both 160");
    want.push_back("remove ForceRemove HKEY_CURRENT_USER\\Both 148");
    want.push_back("remove NoRemove HKEY_CURRENT_USER\\Both 160");
    EXPECT_EQ(lines, want);
}

// A tool reads what a failure or a warning is about from its kind and
// subject, never from its text.
TEST_F(ScriptTest, DiagnosticsCarryTheirKindAndSubject) {
    using Kind = ScriptDiagnosticKind;
    // The "//" row shows that the language has no comments: the slashes are read as a root key
    // name. The name of 300 units is well within the reader's limit for a token, so it is the
    // registry that turns it down, and the kind says so.
    const struct {
        std::string script;
        Kind kind;
        // Null stands for the name of 300 units, which is built at the comparison instead of being
        // written out in the table.
        const char16_t* subject;
        bool inBlock;
        // The offset of the brace that opened the innermost unclosed block: 9 in "HKCR { A { B = s
        // x", where A's block is open, and 5 in "HKCR { A = s x", where just the root block is. It
        // is compared only when inBlock is set.
        std::size_t blockOffset;
    } cases[] = {
        {"HKCR { %FOO% }", Kind::UndefinedReference, u"FOO", false, 0},
        {"HKCR { A = m x }", Kind::UnknownValueType, u"m", false, 0},
        {"// x\r\nHKCR { }", Kind::NotARootKey, u"//", false, 0},
        {"HKCR { } }", Kind::NotARootKey, u"}", false, 0},
        {"HKCR { A { B = s x", Kind::ScriptEnds, u"", true, 9},
        {"HKCR { A = s x", Kind::ScriptEnds, u"", true, 5},
        {"HKCR", Kind::ScriptEnds, u"", false, 0},
        {"HKCR { " + std::string(300, 'k') + " }", Kind::KeyNotOpened, nullptr, false, 0},
        {"HKCR { 'x }", Kind::Other, u"", false, 0},
    };
    for (const auto& c : cases) {
        platform::MemoryRegistry fresh;
        ScriptDiagnostics diagnostics;
        EXPECT_TRUE(Failed(RunScript(testing_registry::Widen(c.script).c_str(), map_, ScriptMode::Register, fresh,
                                     &diagnostics)))
            << c.script.substr(0, 40);
        EXPECT_EQ(diagnostics.kind, c.kind) << c.script.substr(0, 40);
        EXPECT_EQ(diagnostics.subject, c.subject != nullptr ? WideString(c.subject) : WideString(300, u'k'))
            << c.script.substr(0, 40);
        EXPECT_EQ(diagnostics.inBlock, c.inBlock) << c.script;
        if (c.inBlock) {
            EXPECT_EQ(diagnostics.blockOffset, c.blockOffset) << c.script;
        }
    }
}

// A deletion the registry refuses changes no result, as before, and is a
// warning; a deletion of something that is not there is none.
TEST_F(ScriptTest, ADeletionTheRegistryRefusesIsAWarningAndNoFailure) {
    Make(u"F\\Sub");
    Make(u"K");
    ASSERT_EQ(Register("HKCR { K { val V = s x } }"), kResultOk);
    // Set after the preparation, so K and V exist. The hook answers before the registry looks for
    // the name, so W, which was never written, is refused with error 5 too and not reported as
    // missing.
    registry_.SetFailureHook([](const platform::RegistryCall& call) -> std::uint32_t {
        return call.operation == platform::RegistryOperation::DeleteKey ||
                       call.operation == platform::RegistryOperation::DeleteValue
                   ? platform::kErrorAccessDenied
                   : 0;
    });
    ScriptDiagnostics registering;
    EXPECT_EQ(RunScript(testing_registry::Widen("HKCR { ForceRemove F Delete Gone }").c_str(), map_,
                        ScriptMode::Register, registry_, &registering),
              kResultOk);
    ScriptDiagnostics removing;
    EXPECT_EQ(RunScript(testing_registry::Widen("HKCR { K { val V = s x val W = s y } }").c_str(), map_,
                        ScriptMode::Unregister, registry_, &removing),
              kResultOk);
    registry_.SetFailureHook(nullptr);
    std::vector<std::string> got;
    for (const ScriptDiagnostics* d : {&registering, &removing}) {
        for (const ScriptWarning& w : d->warnings) {
            got.push_back(std::to_string(w.offset) + " " + testing_registry::Narrow(w.reason) + " [" +
                          testing_registry::Narrow(w.subject) + "]");
            EXPECT_EQ(w.kind, ScriptDiagnosticKind::DeleteRefused);
        }
    }
    // A refused ForceRemove gives one warning, for F, and none for Sub below it. K comes after V
    // and W because a key is deleted after its block. The offsets of the keys are those of their
    // names; those of the values are of the equals sign after the name, 17 for V and 29 for W.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "19 key 'F' is not deleted: the registry refused it (error 5) [F]",
                       "17 value 'V' is not deleted: the registry refused it (error 5) [V]",
                       "29 value 'W' is not deleted: the registry refused it (error 5) [W]",
                       "7 key 'K' is not deleted: the registry refused it (error 5) [K]"}));
    // A warning does not count as a recorded failure, so a caller can tell a run that failed from
    // one that merely had something refused.
    EXPECT_FALSE(registering.recorded);
    EXPECT_FALSE(removing.recorded);
}

TEST_F(ScriptTest, AValueTheRegistryRefusesIsAWarningAndNoFailure) {
    registry_.SetFailureHook([](const platform::RegistryCall& call) -> std::uint32_t {
        return call.operation == platform::RegistryOperation::SetValue ? platform::kErrorAccessDenied : 0;
    });
    ScriptDiagnostics diagnostics;
    EXPECT_EQ(RunScript(testing_registry::Widen("HKCR { A = s x { val N = d 5 val B = b 0a } }").c_str(), map_,
                        ScriptMode::Register, registry_, &diagnostics),
              kResultOk);
    registry_.SetFailureHook(nullptr);
    std::vector<std::string> got;
    for (const ScriptWarning& w : diagnostics.warnings) {
        got.push_back(std::to_string(w.offset) + " " + testing_registry::Narrow(w.reason));
    }
    // Refused writes are placed at the value's text: in this script x stands at 13, 5 at 27 and 0a
    // at 39. The three come from three types, string, number and binary, so each way of writing
    // has to report its refusal.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "13 the default value is not written: the registry refused it (error 5)",
                       "27 value 'N' is not written: the registry refused it (error 5)",
                       "39 value 'B' is not written: the registry refused it (error 5)"}));
    EXPECT_FALSE(diagnostics.recorded);
    // The key was created before its values were refused and is not rolled back, since the run as
    // a whole succeeded.
    EXPECT_EQ(State(), "HKCR\\A\n");
}

}  // namespace
