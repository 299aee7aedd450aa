// Test entry point for GUI tests that need a real X server, where Qt's offscreen platform has nothing to
// offer (the X server's repeat of a held key, its focus): a private Xvfb on a display it picks itself, and
// one QApplication on Qt's xcb platform there for the whole run. The server goes with the run, also when
// the run is killed. Without Xvfb the run fails: it never passes untried.
#include "tests/common/loop_check_listener.h"

#include <gtest/gtest.h>
#include <QApplication>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct TXvfb {
    pid_t Pid = -1;
    std::string Display;  // ":N" once the server accepts clients
};

// Starts Xvfb and waits until it tells the display it took.
TXvfb StartXvfb()
{
    TXvfb x;
    int ready[2];
    if (pipe(ready) != 0) return x;
    const pid_t parent = getpid();
    x.Pid = fork();
    if (x.Pid == 0) {
        // ends with the test run however the run ends
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (x.Pid < 0) {
        close(ready[0]);
        return x;
    }
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) x.Display = ":" + number;
    return x;
}

void StopXvfb(TXvfb& X)
{
    if (X.Pid <= 0) return;
    kill(X.Pid, SIGTERM);
    waitpid(X.Pid, nullptr, 0);
    X.Pid = -1;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::InstallLoopCheck();
    // CTest lists the tests before it runs them: no server for that
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    TXvfb x = StartXvfb();
    if (x.Display.empty()) {
        std::fprintf(stderr, "Xvfb did not start (is the package xvfb installed?)\n");
        StopXvfb(x);
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(x.Display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE")) qputenv("FONTCONFIG_FILE", QUORVEX_TEST_FONTCONFIG);
    int result;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    StopXvfb(x);
    return result;
}
