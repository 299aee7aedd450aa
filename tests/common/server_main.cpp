// Test entry point for server tests: GoogleTest's, with the check after every test that nothing of the
// program's actions is left (the tests that open windows make their application object themselves).
#include "tests/common/loop_check_listener.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::InstallLoopCheck();
    return RUN_ALL_TESTS();
}
