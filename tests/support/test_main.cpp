// The entry point of every GoogleTest program here. A run that skipped or
// disabled a case, or whose filter matched none, has checked nothing: it
// fails, so no caller (CTest, a test that starts this program as its child,
// the installer's harness) can take it for a pass.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result != 0 || GTEST_FLAG_GET(list_tests))
        return result;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() == 0) {
        std::fprintf(stderr, "no test matched the filter \"%s\": nothing was checked\n",
                     GTEST_FLAG_GET(filter).c_str());
        return 1;
    }
    // A disabled case is one nobody runs: as good as skipped.
    if (unit.disabled_test_count() != 0) {
        std::fprintf(stderr, "%d test(s) disabled: a case that never runs checks nothing\n",
                     unit.disabled_test_count());
        return 1;
    }
    if (unit.skipped_test_count() != 0) {
        std::fprintf(stderr, "%d test(s) skipped: a missing precondition is a failure\n",
                     unit.skipped_test_count());
        return 1;
    }
    return 0;
}
