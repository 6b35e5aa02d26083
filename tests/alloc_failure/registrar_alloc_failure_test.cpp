// Every allocation of a script run and of ReplacementMap::Add failed in turn:
// E_OUTOFMEMORY, nothing leaked, no handle left open, and the registry either
// untouched or rolled back as a failing registration is.
#include <gtest/gtest.h>

#include <string>

#include "platform/whole_file.h"
#include "registrar/replacement_map.h"
#include "registrar/run_script.h"
#include "tests/alloc_failure/exempt_registry.h"
#include "tests/registrar/registry_listing.h"
#include "tests/support/failing_allocator.h"

namespace {

using failing_allocator::Allocation;
using failing_allocator::LiveAllocations;
using failing_allocator::Sweep;

WideString ModuleScript() {
    std::string bytes, error;
    EXPECT_TRUE(ReadWholeFile(PELMO_MODULE_SCRIPT_PATH, bytes, error)) << error;
    EXPECT_FALSE(bytes.empty()) << PELMO_MODULE_SCRIPT_PATH;
    return testing_registry::Widen(bytes);
}

void FillMap(ReplacementMap& map) {
    ASSERT_EQ(map.Add(u"MODULE", u"C:\\PROGRA~1\\Zolva\\PELMOH~1.DLL"), kResultOk);
}

// Another class already registered: a registration rolled back must leave it,
// and CLSID, exactly as they were.
void Preload(ExemptRegistry& registry) {
    platform::RegistryKey key = platform::kNoKey;
    ASSERT_EQ(registry.CreateKey(platform::kClassesRoot, u"CLSID\\{00000000-1111-2222-3333-444444444444}",
                                 platform::kKeyAllAccess, key), 0u);
    const char16_t name[] = u"Other";
    // The empty name sets the key's default value. sizeof(name) counts bytes and includes the
    // terminator: six units, 12 bytes.
    ASSERT_EQ(registry.SetValue(key, u"", platform::kRegSz, name, sizeof(name)), 0u);
    // A handle left open here would be counted by the tests as one that RunScript leaked.
    ASSERT_EQ(registry.CloseKey(key), 0u);
}

// A reference run records the registry's listing before and after an undisturbed registration.
// Each swept run starts from a new registry with the same preload, so its end state has to equal
// one of these two strings.
TEST(RegistrarAllocationFailure, RegistrationRollsBackOrSucceeds) {
    const WideString script = ModuleScript();
    ReplacementMap map;
    FillMap(map);
    std::string before, registered;
    {
        ExemptRegistry reference;
        Preload(reference);
        before = testing_registry::Describe(reference.memory);
        ASSERT_EQ(RunScript(script.c_str(), map, ScriptMode::Register, reference), kResultOk);
        registered = testing_registry::Describe(reference.memory);
    }
    // Diagnostics are optional: the first pass hands over a null pointer, the second a record that
    // RunScript can fill in.
    for (bool withDiagnostics : {false, true}) {
        HResult hr = kResultOk;
        std::string state;
        std::size_t handles = 0;
        long live = 0;
        const long allocations = Sweep(
            Allocation::OperatorNew,
            [&] {
                ExemptRegistry registry;
                Preload(registry);
                live = LiveAllocations();
                {
                    ScriptDiagnostics diagnostics;  // its reason is allocated: measured once it is gone
                    hr = RunScript(script.c_str(), map, ScriptMode::Register, registry, withDiagnostics ? &diagnostics : nullptr);
                }
                live = LiveAllocations() - live;
                failing_allocator::Exempt exempt;
                // The registry ends with this lambda, so its listing and handle count are copied
                // out for the check callback. The listing is a string of its own, hence the Exempt
                // before it.
                state = testing_registry::Describe(registry.memory);
                handles = registry.memory.OpenHandleCount();
            },
            [&](long k, bool failed) {
                SCOPED_TRACE("allocation " + std::to_string(k));
                EXPECT_EQ(handles, 0u);
                EXPECT_EQ(live, 0);
                if (failed) {
                    EXPECT_EQ(hr, kResultOutOfMemory);
                    // before contains the preloaded class, so a rollback that removed too much
                    // fails here as well as one that removed too little.
                    EXPECT_EQ(state, before);
                } else {
                    EXPECT_EQ(hr, kResultOk);
                    EXPECT_EQ(state, registered);
                }
            });
        EXPECT_GT(allocations, 0);
    }
}

// A registration that fails on a bad statement records a reason; when that
// record cannot be allocated the run still rolls back and names the statement's
// own failure, not the allocation's.
TEST(RegistrarAllocationFailure, FailureRecordThatCannotBeAllocatedKeepsTheRollBack) {
    // Pelmo.Test and its value come before the bad type q, so there is something written to take
    // back. The script has no placeholders, which is why the map stays empty, and with no preload
    // the rolled-back registry lists as an empty string.
    const WideString script = u"HKCR { Pelmo.Test = s 'x' { val N = q 'bad' } }";
    ReplacementMap map;
    HResult hr = kResultOk;
    std::string state;
    Sweep(
        Allocation::OperatorNew,
        [&] {
            ExemptRegistry registry;
            ScriptDiagnostics diagnostics;
            hr = RunScript(script.c_str(), map, ScriptMode::Register, registry, &diagnostics);
            failing_allocator::Exempt exempt;
            state = testing_registry::Describe(registry.memory);
        },
        [&](long k, bool failed) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            EXPECT_EQ(state, "") << "the failing block is rolled back";
            if (failed) {
                // Both results are possible: a failure before the bad statement is reached ends
                // the run as out of memory, a failure while recording the reason leaves the
                // statement's own result.
                EXPECT_TRUE(hr == kResultDispException || hr == kResultOutOfMemory);
            } else {
                EXPECT_EQ(hr, kResultDispException);
            }
        });
}

TEST(RegistrarAllocationFailure, RemovalLeavesOnlyWhatWasThere) {
    const WideString script = ModuleScript();
    ReplacementMap map;
    FillMap(map);
    HResult hr = kResultOk;
    std::string state, registered;
    std::size_t handles = 0;
    long live = 0;
    Sweep(
        Allocation::OperatorNew,
        [&] {
            ExemptRegistry registry;
            Preload(registry);
            {
                // Registration is only the starting state of this test. It is exempted, so each
                // removal begins with the complete set of keys and the injected failures fall on
                // the Unregister run.
                failing_allocator::Exempt exempt;
                ASSERT_EQ(RunScript(script.c_str(), map, ScriptMode::Register, registry), kResultOk);
                registered = testing_registry::Describe(registry.memory);
            }
            live = LiveAllocations();
            hr = RunScript(script.c_str(), map, ScriptMode::Unregister, registry);
            live = LiveAllocations() - live;
            failing_allocator::Exempt exempt;
            state = testing_registry::Describe(registry.memory);
            handles = registry.memory.OpenHandleCount();
        },
        [&](long k, bool failed) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            EXPECT_EQ(handles, 0u);
            EXPECT_EQ(live, 0);
            // The replacement pass comes first: a failed allocation there removes nothing.
            if (failed) {
                EXPECT_EQ(hr, kResultOutOfMemory);
                EXPECT_EQ(state, registered);
            } else {
                EXPECT_EQ(hr, kResultOk);
            }
        });
}

TEST(RegistrarAllocationFailure, ReplacementMapAddKeepsThePairsItHeld) {
    const WideString longValue(300, u'v');  // longer than any short-string buffer
    const WideString name = u"MODULE_NAME_LONGER_THAN_SHORT";
    HResult hr = kResultOk;
    long live = 0;
    // From an empty map to one with five pairs, so that the failure also hits an Add that may have
    // to move pairs already stored. The parity of held picks the overload: 0, 2 and 4 go through
    // the pointers, 1, 3 and 5 through the strings.
    for (std::size_t held = 0; held < 6; ++held) {
        Sweep(
            Allocation::OperatorNew,
            [&] {
                live = LiveAllocations();
                {
                    ReplacementMap scratch;
                    {
                        failing_allocator::Exempt exempt;
                        for (std::size_t i = 0; i < held; ++i) {
                            // Gives NAMEA, NAMEB and so on; the checks below rebuild the same
                            // names from the index.
                            ASSERT_EQ(scratch.Add(u"NAME" + WideString(1, char16_t(u'A' + i)), longValue),
                                      kResultOk);
                        }
                    }
                    // Both forms, the one that copies from pointers and the one from strings.
                    hr = held % 2 ? scratch.Add(name, longValue) : scratch.Add(name.c_str(), longValue.c_str());
                    failing_allocator::Exempt exempt;
                    if (Failed(hr)) {
                        // A failed Add must leave size, order and contents alone, with no
                        // half-stored pair at the end.
                        EXPECT_EQ(scratch.Size(), held);
                        for (std::size_t i = 0; i < scratch.Size(); ++i) {
                            EXPECT_EQ(scratch[i].name, u"NAME" + WideString(1, char16_t(u'A' + i)));
                            EXPECT_EQ(scratch[i].value, longValue);
                        }
                    } else {
                        EXPECT_EQ(scratch.Size(), held + 1);
                        // Found by a lower-case spelling: names are compared without regard to
                        // case.
                        EXPECT_NE(scratch.Find(u"module_name_longer_than_short"), nullptr);
                    }
                }
                live = LiveAllocations() - live;
            },
            [&](long k, bool failed) {
                SCOPED_TRACE("held " + std::to_string(held) + ", allocation " + std::to_string(k));
                EXPECT_EQ(hr, failed ? kResultOutOfMemory : kResultOk);
                EXPECT_EQ(live, 0);
            });
    }
}

}  // namespace
