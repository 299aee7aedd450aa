// The diverted entry points: the stand-in layer's run-time slots, the first-chance throw capture, the
// fatal-signal handlers and the terminate handler.
#include "excreport/exc_hooks.h"

#include "excreport/exc_magic.h"
#include "excreport/frame_unwinder.h"
#include "excreport/report_lines.h"
#include "excreport/safe_text.h"
#include "platform/ui/application.h"
#include "platform/ui/application_hooks.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ucontext.h>
#include <unistd.h>

namespace {

// ---- targets 1, 2, 3, 7: slots ---------------------------------------------------------------------

int formatMessageSlot(const std::exception* E, const std::type_info* Type, void* Address, char* Buffer, int Size)
{
    return FormatExceptionMessage(E, Type, reinterpret_cast<uintptr_t>(Address), Buffer, Size);
}

void showExceptionSlot(const std::exception* E, const std::type_info* Type, void* Address)
{
    ShowExceptionReport(E, Type, reinterpret_cast<uintptr_t>(Address));
}

// Runs at the throw, before any handler is entered, and leaves the registers, the thrown object
// and the call stack in the thread's capture, where onTerminate later finds them. Each new throw
// on the thread overwrites the last one.
void captureThrow(void* Object, const std::type_info* Type, void* Address, void* Frame, const TCpuContext& Context)
{
    static thread_local bool busy = false;
    if (busy) return;  // a throw inside the capture itself
    busy = true;
    TCapture& c = ThreadCapture();
    c.Context = Context;
    c.Record = {};
    c.Record.Source = TExceptionRecord::CxxThrow;
    c.Record.Address = reinterpret_cast<uintptr_t>(Address);
    c.Record.Frame = reinterpret_cast<uintptr_t>(Frame);
    c.Record.Object = Object;
    c.Record.Type = Type;
    // The frames are collected now because unwinding to a handler discards them.
    c.Record.FrameCount = TExcCallStack::CollectFrames(c.Record.Address, c.Record.Frame, c.Record.Frames,
                                                       TExceptionRecord::MaxFrames);
    ExcHooks::EnsureAlternateStack();
    TExcMagic& m = ExcMagic();
    if (m.LogHandled) {
        // Nothing may escape from here into the throw that is under way. A throw inside the
        // logging returns at the busy check, so it does not overwrite the record being logged.
        try {
            m.LogCaptured();
        } catch (...) {
        }
    }
    busy = false;
}

// ---- target 4: fatal signals -----------------------------------------------------------------------

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction savedActions[std::size(FatalSignals)];
// Set once onTerminate has logged the exception, so that the SIGABRT raised by its abort() does
// not add a second report.
std::atomic<bool> terminateReported {false};
// Goes from 0 to 1 with the first fatal signal and is not reset: one report per process.
std::atomic<int> reporting {0};
long utcOffsetSeconds = 0;  // taken when the handlers are installed: localtime is not signal-safe

// "hh:mm:ss dd/mm/yyyy" of the local time, without the C library's time-zone lock.
void safeLogTime(TSafeText& out) noexcept
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    long long t = ts.tv_sec + utcOffsetSeconds;
    long long days = t / 86400, secs = t % 86400;
    // Division truncates towards zero, so a time before 1970 needs a borrow: t = -3600 gives days
    // 0 and secs -3600, which become -1 and 82800, or 23:00 of the day before.
    if (secs < 0) secs += 86400, --days;
    // Civil date from days since 1970-01-01.
    days += 719468;
    // Days now count from 1 March of year 0, in eras of 400 years or 146097 days. Starting years
    // in March puts the leap day last. Day 0 of the clock becomes 719468: era 4, doe 135080, yoe
    // 369, doy 306, mp 10, hence day 1, month 1 and, with the carry for January and February, year
    // 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2);
    out.Dec(secs / 3600, 2).C(':').Dec(secs / 60 % 60, 2).C(':').Dec(secs % 60, 2).C(' ');
    out.Dec(day, 2).C('/').Dec(month, 2).C('/').Dec(year, 4);
}

const char* signalText(int sig) noexcept
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

// Chooses the class name and message of the report. The sender is looked at first, since a sent
// signal has no fault address to show, whatever its number. A SIGABRT of the process's own falls
// through to the default case.
void signalName(const TExceptionRecord& r, uintptr_t at, const char*& cls, TSafeText& text)
{
    const int sig = r.SignalNumber, code = r.SignalCode;
    // abort() sends its signal to its own thread: that is the program ending itself, not a sender.
    if (r.SentSignal && !(sig == SIGABRT && r.SenderProcess == getpid())) {
        cls = "EExternalSignal";
        text.S("Signal ").S(signalText(sig)).S(" sent by process ").Dec(r.SenderProcess).S(" of user ").Dec(r.SenderUser);
        return;
    }
    switch (sig) {
    case SIGSEGV:
        cls = "EAccessViolation";
        text.S("Access violation at address ").Hex(at, 16).S(". ").S(r.WriteFault ? "Write" : "Read").S(" of address ");
        text.Hex(r.FaultAddress, 16);
        break;
    case SIGBUS:
        cls = "EBusError";
        text.S("Bus error at address ").Hex(at, 16).S(". Access of address ").Hex(r.FaultAddress, 16);
        break;
    case SIGFPE:
        // Codes other than these three, such as a floating point overflow, are reported as the
        // general EMathError.
        cls = code == FPE_INTDIV ? "EDivByZero" : code == FPE_INTOVF ? "EIntOverflow" : code == FPE_FLTDIV ? "EZeroDivide" : "EMathError";
        text.S(code == FPE_INTDIV ? "Division by zero" : code == FPE_INTOVF ? "Integer overflow"
               : code == FPE_FLTDIV ? "Floating point division by zero" : "Floating point error");
        break;
    case SIGILL:
        cls = "EIllegalInstruction";
        text.S("Illegal instruction at address ").Hex(at, 16);
        break;
    default:
        cls = "EAbnormalTermination";
        text.S("Abnormal program termination");
        break;
    }
}

// Line callback for the call stack and register listings; data is the TSafeText that receives the
// report.
void emitLine(void* data, const char* line)
{
    auto* out = static_cast<TSafeText*>(data);
    out->S(line).S("\r\n");
}

// Writes the report of a fatal signal with nothing but fixed buffers and system calls: no lock of the
// dynamic loader (another thread may hold it, or be changing the list of modules) and no allocation.
void reportSignal(int sig, siginfo_t* info, ucontext_t* uc) noexcept
{
    TCapture& c = ThreadCapture();
    const greg_t* g = uc->uc_mcontext.gregs;
    TCpuContext& x = c.Context;
    x = {};
    x.Rax = g[REG_RAX], x.Rbx = g[REG_RBX], x.Rcx = g[REG_RCX], x.Rdx = g[REG_RDX], x.Rsi = g[REG_RSI];
    x.Rdi = g[REG_RDI], x.Rbp = g[REG_RBP], x.Rsp = g[REG_RSP], x.R8 = g[REG_R8], x.R9 = g[REG_R9];
    x.R10 = g[REG_R10], x.R11 = g[REG_R11], x.R12 = g[REG_R12], x.R13 = g[REG_R13], x.R14 = g[REG_R14];
    x.R15 = g[REG_R15], x.Rip = g[REG_RIP], x.EFlags = g[REG_EFL];
    // One register slot packs three selectors of 16 bits each: cs lowest, then gs, then fs.
    const uint64_t csgsfs = g[REG_CSGSFS];
    x.Cs = uint16_t(csgsfs), x.Gs = uint16_t(csgsfs >> 16), x.Fs = uint16_t(csgsfs >> 32), x.Ss = 0x2B;
    c.Record = {};
    c.Record.Source = TExceptionRecord::Signal;
    c.Record.Address = x.Rip;
    c.Record.Frame = x.Rbp;
    c.Record.SignalNumber = sig;
    c.Record.SignalCode = info ? info->si_code : 0;
    // Codes of zero and below (kill, sigqueue, tgkill, raise) mark a signal that a process sent; their
    // siginfo holds the sender where a fault holds its address.
    c.Record.SentSignal = info && info->si_code <= 0;
    if (c.Record.SentSignal) {
        c.Record.SenderProcess = info->si_pid;
        c.Record.SenderUser = info->si_uid;
    } else {
        c.Record.FaultAddress = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
        // Bit 1 of the x86 page-fault error code is set for a write: code 6 is a write from user
        // mode, code 4 a read.
        c.Record.WriteFault = (g[REG_ERR] & 2) != 0;
    }

    TExcMagic& m = ExcMagic();
    if (!m.LogEnabled) return;
    // From here on ResolveModule uses the signal module map and takes no lock, which the
    // interrupted thread or another one might hold. It has to be set before the first lookup.
    ReportLines::SetSignalContext(true);
    // Fills the map that ResolveModule searches below, so it must come before that call.
    TModuleMap& map = m.ReadSignalModuleMap();
    // Static, to keep this much off the stack. One buffer is enough because onFatalSignal lets a
    // single thread in.
    static char report[256 * 1024];
    TSafeText out(report, sizeof report);
    for (int i = 0; i < 27; ++i) out.C('-');
    safeLogTime(out);
    for (int i = 0; i < 27; ++i) out.C('-');
    out.S("\r\n");

    char textBuf[512];
    TSafeText text(textBuf, sizeof textBuf);
    const char* cls = "";
    signalName(c.Record, x.Rip, cls, text);
    TModuleRef module;
    m.ResolveModule(x.Rip, module);
    static ReportLines::MessageFields fields;
    fields = {};
    ReportLines::Lookup(module, x.Rip, true, fields);
    ReportLines::Message(out, cls, text.Text(), fields);
    out.S("\r\n\r\n");

    TExcCallStack& stack = m.SignalCallStack();
    // Unwinds from the interrupted registers rather than from this handler's own frames, so the
    // list begins at the faulting code.
    c.Record.FrameCount = FrameUnwinder::CollectFrames(map, x, c.Record.Frames, TExceptionRecord::MaxFrames);
    stack.Build(c.Record.Frames, c.Record.FrameCount, m.MaxCallStack, m.SuppressRecursion, true);
    stack.EmitLines(emitLine, &out);
    out.S("\r\n");
    ReportLines::Registers(x, emitLine, &out);
    out.S("\r\n");
    // The copy last made by PublishCustomInfo; calling OnCustomInfo here could allocate or lock.
    out.S(m.CustomInfoText());
    out.S("\r\n\r\n");
    // The log is opened only now, with the whole report in memory, so a fault while it is being
    // built leaves no partial entry.
    AppendReportText(out.Text(), out.Length());
    ReportLines::SetSignalContext(false);
}

// The first fatal signal writes the report, unless onTerminate already did; later ones wait, for
// at most 200 pauses of 10 ms, or 2 seconds. Each path then ends the process by raising the signal
// again with its default action.
void onFatalSignal(int sig, siginfo_t* info, void* context)
{
    if (reporting.exchange(1) == 0) {
        if (!terminateReported) reportSignal(sig, info, static_cast<ucontext_t*>(context));
    } else {
        // Another thread is writing its report (or this one faulted inside it): give it time to finish.
        for (int i = 0; i < 200 && reporting.load() == 1; ++i) {
            timespec pause {0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    // End the process with the signal itself, so that the parent sees what happened.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    // The signal is blocked while its handler runs, so without this the raise would stay pending
    // instead of ending the process.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Reached only if the raise did not end the process. The status follows the shell convention,
    // for example 139 for SIGSEGV (11).
    _exit(128 + sig);
}

void installSignals(bool on)
{
    if (on) {
        tm t {};
        const time_t now = time(nullptr);
        localtime_r(&now, &t);
        // Stored before the handlers go in, because safeLogTime reads it from inside them.
        utcOffsetSeconds = t.tm_gmtoff;
        ExcHooks::EnsureAlternateStack();
        struct sigaction sa {};
        sa.sa_sigaction = onFatalSignal;
        // SA_ONSTACK runs the handler on the alternate stack, without which a stack overflow would
        // leave it no room. SA_SIGINFO supplies the siginfo and register context that the report
        // reads.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        for (size_t i = 0; i < std::size(FatalSignals); ++i) sigaction(FatalSignals[i], &sa, &savedActions[i]);
    } else {
        for (size_t i = 0; i < std::size(FatalSignals); ++i) sigaction(FatalSignals[i], &savedActions[i], nullptr);
    }
}

// ---- target 5: terminate ---------------------------------------------------------------------------

std::terminate_handler savedTerminate = nullptr;

// Logs the exception that nobody caught, then aborts. With no current exception nothing is logged
// here, and the SIGABRT handler writes the report instead.
void onTerminate()
{
    if (std::exception_ptr current = std::current_exception()) {
        try {
            TExcMagic& m = ExcMagic();
            // Held for the whole report, since the details and CustomInfo are shared by all
            // threads. The mutex is recursive, so PublishCustomInfo can take it again.
            std::lock_guard<std::recursive_mutex> hold(m.Lock());
            // Copied, because a throw during the steps below would make captureThrow overwrite the
            // thread's record.
            const TExceptionRecord r = ThreadCapture().Record;
            const std::exception* e = ReportLines::AsStdException(r.Object, r.Type);
            char buffer[1024];
            const int n = FormatExceptionMessage(e, r.Type, r.Address, buffer, sizeof buffer);
            m.CollectDetails();
            m.CustomInfo.clear();
            if (m.OnCustomInfo) m.OnCustomInfo(m.CustomInfo);
            m.PublishCustomInfo();
            m.LogException(buffer, n);
            // Set last: if a step above throws, the flag stays false and the abort still produces
            // a signal report.
            terminateReported = true;
        } catch (...) {
        }
    }
    std::abort();
}

// ---- the table -------------------------------------------------------------------------------------

RunTimeHooks::TExceptionMessageProc savedMessage;
RunTimeHooks::TShowExceptionProc savedShow;
RunTimeHooks::TThrowCaptureProc savedCapture;
void (*savedApplicationShow)(const std::exception&);

// One diverted entry point. Install saves what was there before replacing it and Restore puts that
// back; a null pointer means there is nothing to do.
struct Target {
    void (*Install)();
    void (*Restore)();
};
const Target Targets[7] = {
    {[] { savedMessage = std::exchange(RunTimeHooks::ExceptionMessage, formatMessageSlot); },
     [] { RunTimeHooks::ExceptionMessage = savedMessage; }},
    {[] { savedShow = std::exchange(RunTimeHooks::ShowException, showExceptionSlot); },
     [] { RunTimeHooks::ShowException = savedShow; }},
    {[] { savedCapture = std::exchange(RunTimeHooks::ThrowCapture, captureThrow); },
     [] { RunTimeHooks::ThrowCapture = savedCapture; }},
    {[] { installSignals(true); }, [] { installSignals(false); }},
    {[] { savedTerminate = std::set_terminate(onTerminate); }, [] { std::set_terminate(savedTerminate); }},
    {nullptr, nullptr},  // the start-up frame's handler: every thread's outermost handler is terminate here
    {[] { savedApplicationShow = std::exchange(ApplicationShowExceptionSlot, ShowApplicationException); },
     [] { ApplicationShowExceptionSlot = savedApplicationShow; }},
};
constexpr int Order[7] = {0, 1, 5, 2, 3, 4, 6};  // targets 1, 2, 6, 3, 4, 5, 7

} // namespace

namespace ExcHooks {

// Turns true before the report reads anything, which is what PublishCustomInfo relies on to leave
// the published text alone.
bool FatalReportStarted() noexcept { return reporting.load() != 0; }

// Calls must alternate between true and false: a second true in a row would save the reporter's
// own routines as the originals. SetEnabled ensures this by ignoring a value that is already set.
void Write(bool Enable)
{
    for (int i : Order) {
        const Target& t = Targets[i];
        if (Enable && t.Install) t.Install();
        if (!Enable && t.Restore) t.Restore();
    }
}

void EnsureAlternateStack() noexcept
{
    // One stack per thread, given back when the thread ends, so short-lived threads leave nothing behind.
    struct AlternateStack {
        void* memory = nullptr;
        ~AlternateStack()
        {
            if (!memory) return;
            stack_t off {};
            off.ss_flags = SS_DISABLE;
            // Unregistered before the memory is freed, or a later signal on this thread would run
            // on freed memory.
            sigaltstack(&off, nullptr);
            std::free(memory);
        }
    };
    static thread_local AlternateStack stack;
    static thread_local bool done = false;
    if (done) return;
    // Set before the attempt, so each thread tries once. If the allocation or registration fails,
    // its handlers run on the ordinary stack.
    done = true;
    constexpr size_t size = 512 * 1024;  // the report's buffers live on it
    stack_t ss {};
    ss.ss_sp = std::malloc(size);
    if (!ss.ss_sp) return;
    ss.ss_size = size;
    ss.ss_flags = 0;
    // The destructor frees only a stack that was registered; one that the system refused is freed
    // at once.
    if (sigaltstack(&ss, nullptr) == 0)
        stack.memory = ss.ss_sp;
    else
        std::free(ss.ss_sp);
}

} // namespace ExcHooks
