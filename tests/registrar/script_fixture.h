/*
 * Keeps a registry, a replacement map and a change log for one test, and runs scripts against them
 * so that a test can compare both the final state and the order of the changes. An observer
 * installed before the test body turns registry changes into lines of text. A test may fill the
 * map and prepare keys first, then run a script and read the outcome.
 */
#pragma once
// A script run against a fresh in-memory registry, with its changes logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry_memory.h"
#include "registrar/run_script.h"
#include "tests/registrar/registry_listing.h"

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry_.SetObserver([this](const platform::RegistryChange& change) {
            using Kind = platform::RegistryChange::Kind;
            std::string path = testing_registry::Narrow(change.keyPath);
            // The default value has an empty name, so it is logged as "@" to keep the line
            // readable.
            std::string name = change.valueName.empty() ? "@" : testing_registry::Narrow(change.valueName);
            switch (change.kind) {
                case Kind::CreateKey: log_.push_back("create " + path); break;
                case Kind::SetValue: log_.push_back("set " + path + " " + name); break;
                case Kind::DeleteValue: log_.push_back("delete-value " + path + " " + name); break;
                case Kind::DeleteKey: log_.push_back("delete-key " + path); break;
            }
        });
    }
    // This check follows each test, so a script that fails halfway must close its keys too.
    void TearDown() override { EXPECT_EQ(registry_.OpenHandleCount(), 0u) << "a handle leaked"; }

    HResult Run(const std::string& script, bool registering) {
        // Drops what Make or an earlier run logged, so Log() covers this run alone.
        log_.clear();
        // The widened temporary lives until RunScript returns, so its c_str() stays valid
        // throughout the run.
        return RunScript(testing_registry::Widen(script).c_str(), map_, registering ? ScriptMode::Register : ScriptMode::Unregister, registry_);
    }
    HResult Register(const std::string& script) { return Run(script, true); }
    HResult Unregister(const std::string& script) { return Run(script, false); }

    // Builds state directly through the registry interface: a key path under
    // HKCR, with an optional default value.
    void Make(const std::u16string& path, const char16_t* defaultValue = nullptr) {
        platform::RegistryKey key = 0;
        ASSERT_EQ(registry_.CreateKey(platform::kClassesRoot, path.c_str(), platform::kKeyAllAccess, key), 0u);
        if (defaultValue != nullptr) {
            std::u16string text = defaultValue;
            // The size is in bytes and includes the terminator: "abc" gives 2 * (3 + 1) = 8.
            ASSERT_EQ(registry_.SetValue(key, nullptr, platform::kRegSz, text.c_str(),
                                         static_cast<std::uint32_t>(2 * (text.size() + 1))),
                      0u);
        }
        ASSERT_EQ(registry_.CloseKey(key), 0u);
    }

    std::string State() const { return testing_registry::Describe(registry_); }
    const std::vector<std::string>& Log() const { return log_; }

    platform::MemoryRegistry registry_;
    ReplacementMap map_;
    std::vector<std::string> log_;
};
