// Test entry point for GUI tests: one QApplication on the offscreen platform for the whole run, with the
// project's own font configuration.
#include "tests/common/loop_check_listener.h"

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The project's own font configuration, also when a test program is started by hand.
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
        qputenv("FONTCONFIG_FILE", QUORVEX_TEST_FONTCONFIG);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::InstallLoopCheck();
    return RUN_ALL_TESTS();
}
