// Real failures in forked children of this program, which the build gives its debug information: each
// must leave a report in the log that names the failing function, its source file and line, and the
// child must end the way the failure ends a process.
#include "excreport/exc_magic.h"
#include "platform/core/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The failing functions, each followed by the line its failure happens on.
__attribute__((noinline)) void ThrowingClick()
{
    throw EConvertError("'x1' is not a valid integer value");
}
constexpr int ThrowLine = __LINE__ - 2;

// The undefined-behaviour checker would stop the child before the store; the store itself is the point.
__attribute__((noinline, no_sanitize("null"))) void NullWrite(volatile int* p)
{
    *p = 7;
}
constexpr int NullLine = __LINE__ - 2;

__attribute__((noinline)) void CallAbort()
{
    std::abort();
}
constexpr int AbortLine = __LINE__ - 2;

__attribute__((noinline)) void ThrowOnThread()
{
    throw std::runtime_error("worker failed");
}
constexpr int ThreadLine = __LINE__ - 2;

namespace {

struct ChildEnd {
    int Status;
    std::string Log;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs Body in a forked child that logs to a fresh folder; returns how the child ended and its log.
template <class F>
ChildEnd runChild(F Body)
{
    char tmpl[] = "/tmp/quorvex-crash-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string log = dir + "/ExcMagic.Log";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        ExcMagic().LogFile = log;
        ExcMagic().Options = 0;  // logged, not shown: there is nobody to press OK
        Body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ChildEnd end {status, readFile(log)};
    std::system(("rm -rf " + dir).c_str());
    return end;
}

std::string lineOf(const std::string& file, int line) { return "(" + file + ", line " + std::to_string(line) + ")"; }

constexpr char ThisFile[] = "crash_children_test.cpp";

TEST(CrashChildren, ThrowFromAButtonHandlerIsReportedAndTheProgramGoesOn)
{
    const ChildEnd end = runChild([] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int argc = 1;
        char arg0[] = "child";
        char* argv[] = {arg0, nullptr};
        QApplication qt(argc, argv);
        TApplication app;
        app.OnException = [](QObject*, const std::exception& e) { Application->ShowException(e); };
        QPushButton button("Go");
        QObject::connect(&button, &QPushButton::clicked, Guarded([](bool) { ThrowingClick(); }));
        button.click();
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(end.Status));
    EXPECT_EQ(WEXITSTATUS(end.Status), 0);
    const std::string& log = end.Log;
    EXPECT_NE(log.find("Exception 'EConvertError' in module excreport_unit_tests at "), std::string::npos) << log;
    EXPECT_NE(log.find("'x1' is not a valid integer value\r\n\r\nSource file: " + std::string(ThisFile) + ", Line " +
                       std::to_string(ThrowLine) + "\r\n\r\nCall stack:\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ThrowingClick " + lineOf(ThisFile, ThrowLine)), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nRegisters:\r\nRAX = "), std::string::npos);
}

TEST(CrashChildren, NullDereferenceEndsWithTheSignalAfterTheReport)
{
    const ChildEnd end = runChild([] { NullWrite(nullptr); });
    ASSERT_TRUE(WIFSIGNALED(end.Status));
    EXPECT_EQ(WTERMSIG(end.Status), SIGSEGV);
    const std::string& log = end.Log;
    EXPECT_NE(log.find("Exception 'EAccessViolation' in module excreport_unit_tests at "), std::string::npos) << log;
    EXPECT_NE(log.find(". Write of address 0000000000000000\r\n\r\nSource file: " + std::string(ThisFile) + ", Line " +
                       std::to_string(NullLine)),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("NullWrite " + lineOf(ThisFile, NullLine)), std::string::npos) << log;
    EXPECT_NE(log.find("Code at CS:RIP\r\n"), std::string::npos);
}

TEST(CrashChildren, AbortEndsWithTheSignalAndNamesItsCaller)
{
    const ChildEnd end = runChild([] { CallAbort(); });
    ASSERT_TRUE(WIFSIGNALED(end.Status));
    EXPECT_EQ(WTERMSIG(end.Status), SIGABRT);
    EXPECT_NE(end.Log.find("Exception 'EAbnormalTermination'"), std::string::npos) << end.Log;
    EXPECT_NE(end.Log.find("CallAbort " + lineOf(ThisFile, AbortLine)), std::string::npos) << end.Log;
}

TEST(CrashChildren, UncaughtThrowOnAnotherThreadIsReportedWithItsThrowSite)
{
    const ChildEnd end = runChild([] {
        std::thread worker([] { ThrowOnThread(); });
        worker.join();
    });
    ASSERT_TRUE(WIFSIGNALED(end.Status));
    EXPECT_EQ(WTERMSIG(end.Status), SIGABRT);
    const std::string& log = end.Log;
    EXPECT_NE(log.find("Exception 'std::runtime_error' in module excreport_unit_tests at "), std::string::npos) << log;
    EXPECT_NE(log.find("worker failed\r\n\r\nSource file: " + std::string(ThisFile) + ", Line " +
                       std::to_string(ThreadLine)),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ThrowOnThread " + lineOf(ThisFile, ThreadLine)), std::string::npos) << log;
    // one report: the abort that ends the process does not write a second one
    EXPECT_EQ(log.find("EAbnormalTermination"), std::string::npos) << log;
}

TEST(CrashChildren, TerminateInTheDialogEndsWithANonZeroExitCode)
{
    const ChildEnd end = runChild([] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int argc = 1;
        char arg0[] = "child";
        char* argv[] = {arg0, nullptr};
        QApplication qt(argc, argv);
        ExcMagic().Options = excDlgTerminate | excShowDialog;
        ExcMagic().OnTerminate = nullptr;
        Dialogs().SetScripted(true);
        Dialogs().AnswerModal([](QDialog& d) { d.findChild<QPushButton*>("1002")->click(); });
        try {
            ThrowingClick();
        } catch (const std::exception& e) {
            ShowApplicationException(e);
        }
        _exit(0);  // not reached: Terminate ends the process
    });
    ASSERT_TRUE(WIFEXITED(end.Status));
    EXPECT_EQ(WEXITSTATUS(end.Status), TerminateExitCode);
    EXPECT_NE(end.Log.find("ThrowingClick " + lineOf(ThisFile, ThrowLine)), std::string::npos);  // logged first
}

} // namespace
