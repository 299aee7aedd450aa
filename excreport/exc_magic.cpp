#include "excreport/exc_magic.h"

#include "excreport/exc_hooks.h"
#include "excreport/safe_text.h"
#include "excreport/unmangle.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

TExcMagic* reporter = nullptr;

std::string programFile()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// Appends Size bytes to File (opened or created, written at its end, closed again). A file that cannot
// be opened loses the entry without a word.
void appendToFile(const char* File, const char* Text, size_t Size) noexcept
{
    if (!File || !*File) return;
    const int fd = ::open(File, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t done = 0;
    while (done < Size) {
        const ssize_t n = ::write(fd, Text + done, Size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
}

int memoryPipe[2] = {-1, -1};
std::atomic_flag pipeBusy = ATOMIC_FLAG_INIT;

} // namespace

TCapture& ThreadCapture()
{
    static thread_local TCapture capture;
    return capture;
}

bool ReadOwnMemory(uintptr_t Address, void* Dest, size_t Size) noexcept
{
    if (Address == 0 || !Dest) return false;
    if (Size == 0) return true;
    iovec local {Dest, Size}, remote {reinterpret_cast<void*>(Address), Size};
    const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (n == ssize_t(Size)) return true;
    if (n >= 0 || (errno != EPERM && errno != ENOSYS)) return false;
    // Where the system refuses that call, a pipe tells readable bytes apart: writing from an unreadable
    // address fails with EFAULT instead of faulting.
    if (memoryPipe[0] < 0 || Size > 4096) return false;
    while (pipeBusy.test_and_set(std::memory_order_acquire)) {}
    bool ok = ::write(memoryPipe[1], reinterpret_cast<const void*>(Address), Size) == ssize_t(Size);
    if (ok) ok = ::read(memoryPipe[0], Dest, Size) == ssize_t(Size);
    pipeBusy.clear(std::memory_order_release);
    return ok;
}

std::string FormatLogTime()
{
    const time_t now = time(nullptr);
    tm t {};
    localtime_r(&now, &t);
    char buf[64];
    snprintf(buf, sizeof buf, "%02d:%02d:%02d %02d/%02d/%04d", t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon + 1,
             t.tm_year + 1900);
    return buf;
}

std::string LogBanner()
{
    const std::string dashes(27, '-');
    return dashes + FormatLogTime() + dashes + "\r\n";
}

std::string ExceptionClassName(const std::type_info* Type)
{
    if (!Type) return "Exception";
    int status = 0;
    char* text = abi::__cxa_demangle(Type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : Type->name();
    std::free(text);
    return name;
}

TExcMagic::TExcMagic() : callStack_(std::make_unique<TExcCallStack>())
{
    if (reporter) throw EExcMagicError(SOnlyOneInstance);
    const std::string program = programFile();
    const size_t slash = program.rfind('/');
    LogFile = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "ExcMagic.Log";
    // The cache never reallocates: a fatal-signal report may read it while another thread adds to it.
    modules_.reserve(MaxModules);
    modules_.push_back(
        std::make_unique<TModuleDebugInfo>(program, ModuleBaseOf(reinterpret_cast<uintptr_t>(&ExcMagic))));
    if (memoryPipe[0] < 0 && ::pipe2(memoryPipe, O_CLOEXEC | O_NONBLOCK) != 0) memoryPipe[0] = memoryPipe[1] = -1;
    reporter = this;
}

TExcMagic::~TExcMagic()
{
    SetEnabled(false);
    if (reporter == this) reporter = nullptr;
}

TExcMagic& ExcMagic()
{
    // Made on first use, which the initialiser below makes happen before main; it lives to the end of
    // the process, so a fault during the exit of another module still has its reporter.
    static TExcMagic* magic = [] {
        auto* m = new TExcMagic;
        m->SetEnabled(true);
        return m;
    }();
    return *magic;
}

namespace {
[[maybe_unused]] const bool armedAtStart = (ExcMagic(), true);
}

void TExcMagic::SetEnabled(bool Value)
{
    if (Value == enabled_) return;
    enabled_ = Value;
    ExcHooks::Write(Value);
}

TModuleDebugInfo* TExcMagic::FindKnownModule(uintptr_t Address) noexcept
{
    const uintptr_t base = ModuleBaseOf(Address);
    if (!base) return nullptr;
    for (const auto& m : modules_)
        if (m->ModuleHandle() == base) return m.get();
    return nullptr;
}

TModuleDebugInfo* TExcMagic::FindModuleDebugInfo(uintptr_t Address)
{
    if (TModuleDebugInfo* known = FindKnownModule(Address)) return known;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (TModuleDebugInfo* known = FindKnownModule(Address)) return known;  // another thread was first
    const uintptr_t base = ModuleBaseOf(Address);
    if (!base || modules_.size() == MaxModules) return nullptr;
    const std::string name = GetModuleName(base);
    if (name.empty()) return nullptr;
    modules_.push_back(std::make_unique<TModuleDebugInfo>(name, base));
    return modules_.back().get();
}

std::string TExcMagic::UnmangleName(const std::string& Name, bool DotSeparator) const
{
    return ::UnmangleName(Name, DotSeparator);
}

void TExcMagic::Log(const std::string& Text, bool WithHeader)
{
    if (!LogEnabled || LogFile.empty()) return;
    const std::string entry = (WithHeader ? LogBanner() : std::string()) + Text + "\r\n";
    appendToFile(LogFile.c_str(), entry.data(), entry.size());
}

void TExcMagic::LogException(const char* Buffer, int BufferSize)
{
    if (!LogEnabled) return;
    if (OnExceptionLog) {
        OnExceptionLog(Buffer, BufferSize, CallStack, Registers, CustomInfo);
        return;
    }
    if (LogFile.empty()) return;
    std::string entry = LogBanner();
    entry.append(Buffer, size_t(BufferSize));
    entry += "\r\n\r\n";
    for (const auto* list : {&CallStack, &Registers, &CustomInfo}) {
        for (const std::string& line : *list) entry += line + "\r\n";
        entry += "\r\n";
    }
    entry += "\r\n";
    appendToFile(LogFile.c_str(), entry.data(), entry.size());
}

// Writes a finished report in one piece; used by the fatal-signal path, which has no strings.
void AppendReportText(const char* Text, size_t Size) noexcept
{
    if (!reporter || !reporter->LogEnabled) return;
    appendToFile(reporter->LogFile.c_str(), Text, Size);
}
