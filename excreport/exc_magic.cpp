#include "excreport/exc_magic.h"

#include "excreport/exc_hooks.h"
#include "excreport/report_lines.h"
#include "excreport/safe_text.h"
#include "excreport/unmangle.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

namespace {

// The fatal-signal report's own readers of modules it has not met before: each file mapped whole, once,
// and never unmapped (the process ends after the report).
struct MappedModule {
    uint64_t Device = 0, Inode = 0;
    bool Tried = false;
    TModuleDebugInfo Info;
};
MappedModule mappedModules[8];

// Maps a whole file for reading; false when it cannot be opened or mapped. Only system calls.
bool mapFile(const char* Path, const uint8_t*& Data, uint64_t& Size) noexcept
{
    const int fd = ::open(Path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    void* p = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 8)
        p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return false;
    Data = static_cast<const uint8_t*>(p);
    Size = uint64_t(st.st_size);
    return true;
}

// The debug information of a module the cache has not met, read in the signal handler: the file itself,
// else its ".TDS", else its ".DSI" side file, as TModuleDebugInfo::Load looks for them.
TModuleDebugInfo* mapInPlace(const TModuleMap::Module& M) noexcept
{
    for (MappedModule& mm : mappedModules)
        if (mm.Tried && mm.Device == M.Device && mm.Inode == M.Inode) return mm.Info.Loaded() ? &mm.Info : nullptr;
    MappedModule* slot = nullptr;
    for (MappedModule& mm : mappedModules)
        if (!slot && !mm.Tried) slot = &mm;
    if (!slot || M.Deleted || M.Path[0] != '/') return nullptr;
    slot->Tried = true;
    slot->Device = M.Device;
    slot->Inode = M.Inode;
    char path[PATH_MAX];
    const size_t length = std::strlen(M.Path);
    if (length + 5 > sizeof path) return nullptr;
    const char* name = FileNamePart(M.Path);
    const char* dot = std::strrchr(name, '.');
    const size_t stem = dot ? size_t(dot - M.Path) : length;
    for (const char* ext : {"", ".TDS", ".DSI"}) {
        std::memcpy(path, M.Path, *ext ? stem : length);
        std::strcpy(path + (*ext ? stem : length), ext);
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        if (!mapFile(path, data, size)) continue;
        if (slot->Info.AttachMapped(data, size)) return &slot->Info;
        ::munmap(const_cast<uint8_t*>(data), size);
    }
    return nullptr;
}

// The dynamic loader's counts of loads and unloads so far.
void loaderCounts(unsigned long long& Adds, unsigned long long& Subs)
{
    struct Counts {
        unsigned long long Adds = 0, Subs = 0;
    } counts;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t size, void* data) -> int {
            auto* c = static_cast<Counts*>(data);
            if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
                c->Adds = info->dlpi_adds;
                c->Subs = info->dlpi_subs;
            }
            return 1;
        },
        &counts);
    Adds = counts.Adds;
    Subs = counts.Subs;
}

// The program's own module from the dynamic loader: its first entry is the program.
TModuleMap::Module programFromLoader()
{
    TModuleMap::Module m;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* m = static_cast<TModuleMap::Module*>(data);
            uintptr_t low = UINTPTR_MAX, high = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                low = std::min<uintptr_t>(low, info->dlpi_addr + ph.p_vaddr);
                high = std::max<uintptr_t>(high, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
            }
            if (low != UINTPTR_MAX) {
                m->Base = m->Low = low & ~uintptr_t(0xFFF);
                m->High = high;
            }
            return 1;
        },
        &m);
    return m;
}

} // namespace

TExcMagic::TExcMagic()
    : reportMap_(std::make_unique<TModuleMap>()), signalMap_(std::make_unique<TModuleMap>()),
      callStack_(std::make_unique<TExcCallStack>()), signalStack_(std::make_unique<TExcCallStack>())
{
    if (reporter) throw EExcMagicError(SOnlyOneInstance);
    programFile_ = programFile();
    const size_t slash = programFile_.rfind('/');
    LogFile = (slash == std::string::npos ? std::string() : programFile_.substr(0, slash + 1)) + "ExcMagic.Log";
    refreshReportMap();
    const TModuleMap::Module* self = reportMap_->Find(reinterpret_cast<uintptr_t>(&ExcMagic));
    programModule_ = self ? *self : programFromLoader();
    programModule_.Path = programFile_.c_str();
    programModule_.UnwindTableRead = false;
    // Where the kernel's map could not be read, the program stands in for it, as on every later read.
    if (reportMap_->Count() == 0 && programModule_.High) reportMap_->Add(programModule_);
    modules_[0] = {programModule_.Device, programModule_.Inode,
                   std::make_unique<TModuleDebugInfo>(programFile_, programModule_.Base)};
    moduleCount_.store(1, std::memory_order_release);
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

TModuleDebugInfo* TExcMagic::cachedModule(uint64_t Device, uint64_t Inode) const noexcept
{
    const size_t n = moduleCount_.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; ++i)
        if (modules_[i].Device == Device && modules_[i].Inode == Inode) return modules_[i].Info.get();
    return nullptr;
}

TModuleDebugInfo* TExcMagic::addModule(const TModuleMap::Module& M)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (TModuleDebugInfo* known = cachedModule(M.Device, M.Inode)) return known;
    const size_t n = moduleCount_.load(std::memory_order_relaxed);
    if (n == MaxModules) return nullptr;
    // A file that is gone, or no file at all (the system's vDSO), has no debug information to read.
    const bool readable = !M.Deleted && M.Path[0] == '/';
    modules_[n] = {M.Device, M.Inode,
                   std::make_unique<TModuleDebugInfo>(readable ? std::string(M.Path) : std::string(), M.Base)};
    moduleCount_.store(n + 1, std::memory_order_release);
    return modules_[n].Info.get();
}

void TExcMagic::refreshReportMap()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    unsigned long long adds = 0, subs = 0;
    loaderCounts(adds, subs);  // before the map: a change while it is read shows next time
    if (reportMapRead_ && adds == loaderAdds_ && subs == loaderSubs_) return;
    if (!reportMap_->Read() && programModule_.High) reportMap_->Add(programModule_);
    reportMapRead_ = true;
    loaderAdds_ = adds;
    loaderSubs_ = subs;
}

TModuleMap& TExcMagic::ReadSignalModuleMap() noexcept
{
    if (!signalMap_->Read() && programModule_.High) signalMap_->Add(programModule_);
    return *signalMap_;
}

TModuleDebugInfo* TExcMagic::FindModuleDebugInfo(uintptr_t Address)
{
    TModuleRef ref;
    return ResolveModule(Address, ref) ? ref.Debug : nullptr;
}

bool TExcMagic::ResolveModule(uintptr_t Address, TModuleRef& Ref)
{
    Ref = {};
    if (ReportLines::SignalContext()) {
        TModuleMap::Module* m = signalMap_->Find(Address);
        if (!m) return false;
        Ref.Base = m->Base;
        Ref.Path = m->Path;
        Ref.Debug = cachedModule(m->Device, m->Inode);
        if (!Ref.Debug) Ref.Debug = mapInPlace(*m);
        if (!Ref.Debug) Ref.Debug = ReportLines::ForeignModule();
        return true;
    }
    std::lock_guard<std::recursive_mutex> hold(lock_);
    refreshReportMap();
    TModuleMap::Module* m = reportMap_->Find(Address);
    if (!m) return false;
    Ref.Base = m->Base;
    Ref.Path = m->Path;
    Ref.Debug = addModule(*m);
    if (!Ref.Debug) Ref.Debug = ReportLines::ForeignModule();
    return true;
}

void TExcMagic::PublishCustomInfo() noexcept
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Once a fatal-signal report has begun, the copy it reads stays as it is. (The report marks its start
    // before it picks a copy, and each copy is written only after the flag is looked at: the one the
    // report picked is never written again.)
    if (ExcHooks::FatalReportStarted()) return;
    const int next = 1 - customIndex_.load();
    TSafeText text(customText_[next], sizeof customText_[next]);
    for (const std::string& line : CustomInfo) text.S(line.c_str()).S("\r\n");
    customIndex_.store(next);
}

const char* TExcMagic::CustomInfoText() const noexcept
{
    return customText_[customIndex_.load()];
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
