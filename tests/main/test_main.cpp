// The test programs' entry point. It ends the run with one summary line that
// scripts/test.sh adds up:
//   [ SUMMARY  ] N cases: P passed, F failed, S skipped
// followed, when cases failed, by "; failed: Suite.Case, Suite.Case", and
// before it one line per skipped case with the reason it gave:
//   [ SKIP     ] Suite.Case: REASON
// Only the
// program started from outside prints it: the test programs that start
// themselves as child processes (to get a fresh process) see the marker in
// their environment and keep quiet, so each run has one line.
// Under wine the program ends itself right after printing its verdict: a crash
// in the runtime's teardown (seen now and then on process exit) must not turn
// a pass into a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const char kChildMarker[] = "PELMO_TEST_PARENT";

// True in the program started from outside; marks the environment its child
// processes inherit.
bool StartedFromOutside() {
    if (std::getenv(kChildMarker) != nullptr) return false;
#ifdef _WIN32
    SetEnvironmentVariableA(kChildMarker, "1");
#else
    setenv(kChildMarker, "1", 1);
#endif
    return true;
}

// The first line of the message a skipped case gave.
std::string SkipReason(const ::testing::TestResult& result) {
    for (int i = 0; i < result.total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result.GetTestPartResult(i);
        if (!part.skipped()) continue;
        const std::string message = part.message();
        const std::string line = message.substr(0, message.find('\n'));
        if (!line.empty()) return line;
    }
    return "no reason given";
}

class SummaryLine : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& run) override {
        std::string failed;
        for (int s = 0; s < run.total_test_suite_count(); ++s) {
            const ::testing::TestSuite& suite = *run.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const ::testing::TestInfo& test = *suite.GetTestInfo(t);
                if (!test.should_run()) continue;
                if (test.result()->Failed()) {
                    failed += (failed.empty() ? "" : ", ") + std::string(suite.name()) + "." + test.name();
                } else if (test.result()->Skipped()) {
                    std::printf("[ SKIP     ] %s.%s: %s\n", suite.name(), test.name(), SkipReason(*test.result()).c_str());
                }
            }
        }
        int failures = run.failed_test_count();
        // A failure outside every case (a global set-up, a leaked exception) counts as one.
        if (run.ad_hoc_test_result().Failed()) {
            failed += (failed.empty() ? "" : ", ") + std::string("(outside any test)");
            ++failures;
        }
        std::printf("[ SUMMARY  ] %d cases: %d passed, %d failed, %d skipped%s%s\n",
                    run.test_to_run_count() + (run.ad_hoc_test_result().Failed() ? 1 : 0),
                    run.successful_test_count(), failures, run.skipped_test_count(),
                    failed.empty() ? "" : "; failed: ", failed.c_str());
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (StartedFromOutside()) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new SummaryLine);
    }
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    ExitProcess(static_cast<UINT>(result));
#endif
    return result;
}
