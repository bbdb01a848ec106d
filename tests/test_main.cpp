// The tests' entry point. The program ends the process from deep inside (Ctrl-Break at the
// end of a key script runs the shutdown and exits with 0); inside a test that must not read
// as a pass with every later assertion skipped. Any exit while a test runs is reported as
// that test's failure and ends the run with status 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool tests_done = false;

void fail_exit_inside_test() {
    if (tests_done) {
        return;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr,
                 "\n[  FAILED  ] %s.%s: the process exited inside the test (the program's "
                 "Ctrl-Break at the end of a key script, or an exit call)\n",
                 test != nullptr ? test->test_suite_name() : "(no test)",
                 test != nullptr ? test->name() : "(none)");
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::atexit(fail_exit_inside_test);
    const int result = RUN_ALL_TESTS();
    tests_done = true;
    return result;
}
