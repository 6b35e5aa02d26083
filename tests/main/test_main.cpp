// The test programs' entry point. Under wine the program ends itself right
// after printing its verdict: a crash in the runtime's teardown (seen now and
// then on process exit) must not turn a pass into a failure.
#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    ExitProcess(static_cast<UINT>(result));
#endif
    return result;
}
