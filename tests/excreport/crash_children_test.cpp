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

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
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

// leaf_fault.cpp: built without frame pointers.
void LeafNullStore(volatile int* p);
extern const int LeafStoreLine;

// Each caller makes its call on one line and goes on after it, so that the call stays a call.
__attribute__((noinline)) void CallLeafStore() { LeafNullStore(nullptr); asm volatile(""); }
constexpr int CallLeafLine = __LINE__ - 1;

__attribute__((noinline)) void CallIntoLibrary(void (*f)(volatile int*)) { f(nullptr); asm volatile(""); }
constexpr int CallIntoLibraryLine = __LINE__ - 1;

__attribute__((noinline)) void CallStrlen() { size_t (*volatile length)(const char*) = std::strlen; length(nullptr); asm volatile(""); }
constexpr int CallStrlenLine = __LINE__ - 1;

__attribute__((noinline)) void CallThroughBadPointer() { void (*volatile f)() = reinterpret_cast<void (*)()>(0x1234); f(); asm volatile(""); }
constexpr int CallBadPointerLine = __LINE__ - 1;

static int markFd = -1;  // a child's end of the pipe to its parent

// Tells the parent that the child now does what the test is about.
static void markChild()
{
    if (::write(markFd, "m", 1) != 1) _exit(99);
}

// Tells the parent it waits, then waits: a signal arrives while this function is on the stack.
__attribute__((noinline)) void WaitForSignals()
{
    markChild();
    for (;;) pause();
}

namespace {

struct ChildEnd {
    int Status;
    std::string Log;
    double SecondsAfterMark;  // from the child's mark to its end (-1: no mark)
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs Body in a forked child that logs to a fresh folder; AtMark runs in the parent when the child marks.
// Returns how the child ended and its log. A child that hangs is killed after 20 seconds.
template <class F>
ChildEnd runChild(F Body, const std::function<void(pid_t)>& AtMark = nullptr)
{
    char tmpl[] = "/tmp/quorvex-crash-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string log = dir + "/ExcMagic.Log";
    int marks[2];
    if (pipe(marks) != 0) return {0, "", -1};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(marks[0]);
        markFd = marks[1];
        ExcMagic().LogFile = log;
        ExcMagic().Options = 0;  // logged, not shown: there is nobody to press OK
        Body();
        _exit(0);
    }
    close(marks[1]);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point marked {};
    bool hasMark = false;
    int status = 0;
    pollfd pipeEnd {marks[0], POLLIN, 0};
    for (;;) {
        if (poll(&pipeEnd, pipeEnd.fd < 0 ? 0 : 1, 5) > 0) {
            char c;
            if (read(marks[0], &c, 1) == 1 && !hasMark) {
                hasMark = true;
                marked = Clock::now();
                if (AtMark) AtMark(pid);
            } else {
                pipeEnd.fd = -1;  // the child closed it
            }
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (pipeEnd.fd < 0) usleep(5000);
        if (Clock::now() - start > std::chrono::seconds(20)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    const double after = hasMark ? std::chrono::duration<double>(Clock::now() - marked).count() : -1;
    close(marks[0]);
    ChildEnd end {status, readFile(log), after};
    std::system(("rm -rf " + dir).c_str());
    return end;
}

// The relative address the message gives ("in module <name> at XXXXXXXX"), or -1.
long long messageAddress(const std::string& log, const std::string& module)
{
    const std::string lead = "' in module " + module + " at ";
    const size_t at = log.find(lead);
    return at == std::string::npos ? -1 : std::stoll(log.substr(at + lead.size(), 8), nullptr, 16);
}

// The line after the one that contains Text.
std::string lineAfter(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    if (at == std::string::npos) return "";
    const size_t start = log.find("\r\n", at);
    if (start == std::string::npos) return "";
    return log.substr(start + 2, log.find("\r\n", start + 2) - start - 2);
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

namespace {

TEST(CrashChildren, AFaultInAFunctionWithoutAFrameNamesItAndItsCaller)
{
    const ChildEnd end = runChild([] { CallLeafStore(); });
    ASSERT_TRUE(WIFSIGNALED(end.Status));
    EXPECT_EQ(WTERMSIG(end.Status), SIGSEGV);
    const std::string& log = end.Log;
    EXPECT_NE(log.find("\r\n\r\nSource file: leaf_fault.cpp, Line " + std::to_string(LeafStoreLine) + "\r\n"),
              std::string::npos)
        << log;
    const std::string leaf = "LeafNullStore " + lineOf("leaf_fault.cpp", LeafStoreLine) + "\r\n";
    EXPECT_NE(log.find(leaf), std::string::npos) << log;
    // the caller comes next: the frame pointer still belonged to it, and a walk from there skips it
    EXPECT_NE(lineAfter(log, leaf).find("CallLeafStore " + lineOf(ThisFile, CallLeafLine)), std::string::npos) << log;
}

TEST(CrashChildren, AFatalSignalReportCarriesTheCustomLinesOfTheLastReport)
{
    const ChildEnd end = runChild([] {
        ExcMagic().OnCustomInfo = [](std::vector<std::string>& l) { l.push_back("Support: help@example.org"); };
        try {
            ThrowingClick();
        } catch (const std::exception& e) {
            ShowApplicationException(e);
        }
        NullWrite(nullptr);
    });
    ASSERT_TRUE(WIFSIGNALED(end.Status));
    const size_t signal = end.Log.find("Exception 'EAccessViolation'");
    ASSERT_NE(signal, std::string::npos) << end.Log;
    EXPECT_NE(end.Log.find("\r\n\r\nSupport: help@example.org\r\n\r\n\r\n", signal), std::string::npos) << end.Log;
}

// Where the library's function lies in the file: the relative address its fault must report.
struct LibraryFunction {
    long long Start = -1;
    int Line = -1;
};

LibraryFunction libraryFunction(const char* path)
{
    LibraryFunction f;
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) return f;
    Dl_info info {};
    void* fn = dlsym(h, "FaultInLibrary");
    if (fn && dladdr(fn, &info))
        f.Start = static_cast<const char*>(fn) - static_cast<const char*>(info.dli_fbase) - 0x1000;
    if (const auto* line = static_cast<const int*>(dlsym(h, "FaultInLibraryLine"))) f.Line = *line;
    dlclose(h);
    return f;
}

void faultInLibrary(const char* path)
{
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) _exit(98);
    CallIntoLibrary(reinterpret_cast<void (*)(volatile int*)>(dlsym(h, "FaultInLibrary")));
}

TEST(CrashChildren, AFaultInAnotherModuleIsLookedUpInThatModulesOwnDebugInformation)
{
    const LibraryFunction fn = libraryFunction(QUORVEX_FAULT_LIB);
    ASSERT_GT(fn.Line, 0);
    struct Row {
        const char* What;
        std::function<void()> Body;
        std::string Module;
        std::string Source;     // "Source file: ..." of the message
        std::string FaultLine;  // the end of the call stack's first line
        std::string Caller;     // what a later line of the call stack holds
    } rows[] = {
        {"a library with our debug information", [] { faultInLibrary(QUORVEX_FAULT_LIB); }, "libexcreport_fault_lib.so",
         "fault_library.cpp, Line " + std::to_string(fn.Line),
         "[libexcreport_fault_lib.so] FaultInLibrary " + lineOf("fault_library.cpp", fn.Line),
         "CallIntoLibrary " + lineOf(ThisFile, CallIntoLibraryLine)},
        {"a library without it", [] { faultInLibrary(QUORVEX_FAULT_LIB_PLAIN); }, "libexcreport_fault_lib_plain.so",
         "UNKNOWN, Line UNKNOWN", "[libexcreport_fault_lib_plain.so]",
         "CallIntoLibrary " + lineOf(ThisFile, CallIntoLibraryLine)},
        {"the C library", [] { CallStrlen(); }, "libc.so.6", "UNKNOWN, Line UNKNOWN", "[libc.so.6]",
         "CallStrlen " + lineOf(ThisFile, CallStrlenLine)},
    };
    for (const Row& r : rows) {
        const ChildEnd end = runChild(r.Body);
        ASSERT_TRUE(WIFSIGNALED(end.Status)) << r.What;
        EXPECT_EQ(WTERMSIG(end.Status), SIGSEGV) << r.What;
        const std::string& log = end.Log;
        EXPECT_NE(log.find("Exception 'EAccessViolation' in module " + r.Module + " at "), std::string::npos)
            << r.What << "\n" << log;
        EXPECT_NE(log.find("\r\n\r\nSource file: " + r.Source + "\r\n\r\nCall stack:\r\n"), std::string::npos)
            << r.What << "\n" << log;
        const std::string first = lineAfter(log, "Call stack:");
        EXPECT_EQ(first.substr(first.size() - std::min(first.size(), r.FaultLine.size())), r.FaultLine)
            << r.What << "\n" << log;
        EXPECT_NE(log.find(r.Caller, log.find("Call stack:")), std::string::npos) << r.What << "\n" << log;
    }
    // the relative address is the library's own: inside the function, counted from the library's start
    for (const char* path : {QUORVEX_FAULT_LIB, QUORVEX_FAULT_LIB_PLAIN}) {
        const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
        const long long at = messageAddress(runChild([path] { faultInLibrary(path); }).Log, name);
        const long long start = libraryFunction(path).Start;
        EXPECT_TRUE(at >= start && at < start + 64) << name << std::hex << " at " << at << ", function at " << start;
    }
}

TEST(CrashChildren, ACallThroughABadPointerNamesItsCallerFirst)
{
    const ChildEnd end = runChild([] { CallThroughBadPointer(); });
    ASSERT_TRUE(WIFSIGNALED(end.Status));
    EXPECT_EQ(WTERMSIG(end.Status), SIGSEGV);
    const std::string& log = end.Log;
    // no module holds the address: the message names the program and reckons the address from 0
    EXPECT_EQ(messageAddress(log, "excreport_unit_tests"), 0x1234 - 0x1000) << log;
    EXPECT_NE(log.find("\r\n\r\nSource file: UNKNOWN, Line UNKNOWN\r\n"), std::string::npos) << log;
    // the walk starts at the return address the call left, so the call's own line comes first
    EXPECT_NE(lineAfter(log, "Call stack:").find("CallThroughBadPointer " + lineOf(ThisFile, CallBadPointerLine)),
              std::string::npos)
        << log;
}

TEST(CrashChildren, ASignalSentByAnotherProcessNamesTheSender)
{
    struct Row {
        const char* What;
        std::function<void(pid_t)> Send;
    } rows[] = {
        {"kill", [](pid_t pid) { kill(pid, SIGSEGV); }},
        {"sigqueue", [](pid_t pid) { sigqueue(pid, SIGSEGV, sigval {42}); }},
        {"tgkill", [](pid_t pid) { syscall(SYS_tgkill, pid, pid, SIGSEGV); }},
    };
    const std::string sender = "\r\nSignal SIGSEGV sent by process " + std::to_string(getpid()) + " of user " +
                               std::to_string(getuid()) + "\r\n\r\nSource file: ";
    for (const Row& r : rows) {
        const ChildEnd end = runChild([] { WaitForSignals(); }, r.Send);
        ASSERT_TRUE(WIFSIGNALED(end.Status)) << r.What;
        EXPECT_EQ(WTERMSIG(end.Status), SIGSEGV) << r.What;
        EXPECT_NE(end.Log.find("Exception 'EExternalSignal' in module "), std::string::npos) << r.What << "\n" << end.Log;
        EXPECT_NE(end.Log.find(sender), std::string::npos) << r.What << "\n" << end.Log;
        EXPECT_EQ(end.Log.find(" of address "), std::string::npos) << r.What;
        EXPECT_NE(end.Log.find("WaitForSignals (" + std::string(ThisFile) + ", line "), std::string::npos)
            << r.What << "\n" << end.Log;
    }
}

TEST(CrashChildren, AFaultWhileAnotherThreadHoldsOrChangesTheLoaderIsReportedAtOnce)
{
    struct Row {
        const char* What;
        std::function<void()> Prepare;  // returns when the other thread is at work
    } rows[] = {
        {"a thread loads and unloads a library in a loop",
         [] {
             static std::atomic<int> rounds {0};
             std::thread([] {
                 for (;;) {
                     if (void* h = dlopen(QUORVEX_FAULT_LIB, RTLD_NOW | RTLD_LOCAL)) dlclose(h);
                     ++rounds;
                 }
             }).detach();
             while (rounds < 20) std::this_thread::yield();
         }},
        {"a library's initialisation holds the loader's lock",
         [] {
             int ready[2];
             if (pipe(ready) != 0) _exit(97);
             setenv("QUORVEX_TEST_INIT_FD", std::to_string(ready[1]).c_str(), 1);
             setenv("QUORVEX_TEST_INIT_MS", "5000", 1);
             std::thread([] { dlopen(QUORVEX_SLOW_INIT_LIB, RTLD_NOW | RTLD_LOCAL); }).detach();
             char c;
             if (read(ready[0], &c, 1) != 1) _exit(96);
         }},
    };
    for (const Row& r : rows) {
        const ChildEnd end = runChild([&r] {
            r.Prepare();
            markChild();
            NullWrite(nullptr);
        });
        ASSERT_TRUE(WIFSIGNALED(end.Status)) << r.What;
        EXPECT_EQ(WTERMSIG(end.Status), SIGSEGV) << r.What;
        EXPECT_LT(end.SecondsAfterMark, 1.0) << r.What;
        EXPECT_NE(end.Log.find("NullWrite " + lineOf(ThisFile, NullLine)), std::string::npos) << r.What << "\n" << end.Log;
    }
}

TEST(CrashChildren, AFaultWhileAnotherThreadBuildsAReportKeepsItsOwnCallStack)
{
    const ChildEnd end = runChild([] {
        static std::atomic<int> reports {0};
        std::thread([] {
            for (;;) {
                try {
                    ThrowingClick();
                } catch (const std::exception& e) {
                    ShowApplicationException(e);
                }
                ++reports;
            }
        }).detach();
        while (reports < 3) std::this_thread::yield();
        NullWrite(nullptr);
    });
    ASSERT_TRUE(WIFSIGNALED(end.Status));
    EXPECT_EQ(WTERMSIG(end.Status), SIGSEGV);
    const size_t start = end.Log.find("Exception 'EAccessViolation'");
    ASSERT_NE(start, std::string::npos) << end.Log;
    // the fatal report runs to its blank lines before the registers; the other thread's reports may follow
    const std::string report = end.Log.substr(start, end.Log.find("\r\nRegisters:", start) - start);
    EXPECT_NE(lineAfter(report, "Call stack:").find("NullWrite " + lineOf(ThisFile, NullLine)), std::string::npos)
        << report;
    EXPECT_EQ(report.find("ThrowingClick"), std::string::npos) << report;
}

} // namespace
