#include "excreport/module_map.h"

#include "excreport/exc_magic.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads a hexadecimal (Base 16) or decimal number at p; moves p past it.
uint64_t number(const char*& p, const char* end, int base) noexcept
{
    uint64_t v = 0;
    for (; p < end; ++p) {
        const char c = *p;
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        v = v * uint64_t(base) + uint64_t(d);
    }
    return v;
}

bool skip(const char*& p, const char* end, char c) noexcept
{
    if (p >= end || *p != c) return false;
    ++p;
    return true;
}

void blanks(const char*& p, const char* end) noexcept
{
    while (p < end && *p == ' ') ++p;
}

constexpr char DeletedMark[] = " (deleted)";

} // namespace

void TModuleMap::Clear() noexcept
{
    count_ = 0;
    pathsUsed_ = 0;
    lastExecutable_ = false;
}

const char* TModuleMap::keepPath(const char* Begin, size_t Length) noexcept
{
    if (pathsUsed_ + Length + 1 > PathSpace) return "";
    char* kept = paths_ + pathsUsed_;
    std::memcpy(kept, Begin, Length);
    kept[Length] = 0;
    pathsUsed_ += Length + 1;
    return kept;
}

bool TModuleMap::Add(const Module& M) noexcept
{
    if (count_ == MaxModules) return false;
    modules_[count_++] = M;
    return true;
}

// One line: "start-end perms offset major:minor inode   path". The mappings of one loaded file follow one
// another (with anonymous ones between: its zero-filled data), the first at file offset 0.
void TModuleMap::line(const char* p, const char* end) noexcept
{
    const uintptr_t start = number(p, end, 16);
    if (!skip(p, end, '-')) return;
    const uintptr_t stop = number(p, end, 16);
    blanks(p, end);
    if (end - p < 4) return;
    const bool executable = p[2] == 'x';
    p += 4;
    blanks(p, end);
    const uint64_t offset = number(p, end, 16);
    blanks(p, end);
    const uint64_t major = number(p, end, 16);
    if (!skip(p, end, ':')) return;
    const uint64_t minor = number(p, end, 16);
    blanks(p, end);
    const uint64_t inode = number(p, end, 10);
    blanks(p, end);
    const char* path = p;
    size_t length = size_t(end - p);
    const uint64_t device = major << 32 | minor;

    if (inode == 0) {
        // Anonymous memory, the heap and the stacks are no modules; the system's vDSO is one (it has
        // unwinding tables, and a signal may arrive while a thread is inside it).
        if (!(length == 6 && std::memcmp(path, "[vdso]", 6) == 0)) return;
    } else if (count_ > 0) {
        Module& last = modules_[count_ - 1];
        if (last.Device == device && last.Inode == inode && offset != 0 && start >= last.High) {
            last.High = stop;
            lastExecutable_ = lastExecutable_ || executable;
            return;
        }
    }
    // A file with no executable mapping (a font, a locale archive, a data file) holds no code.
    if (count_ > 0 && !lastExecutable_) {
        const char* dropped = modules_[--count_].Path;
        if (dropped >= paths_ && dropped < paths_ + PathSpace) pathsUsed_ = size_t(dropped - paths_);
    }
    if (count_ == MaxModules) return;
    Module m;
    const size_t mark = sizeof DeletedMark - 1;
    if (length > mark && std::memcmp(path + length - mark, DeletedMark, mark) == 0) {
        m.Deleted = true;
        length -= mark;
    }
    m.Base = start - offset;
    m.Low = start;
    m.High = stop;
    m.Device = device;
    m.Inode = inode;
    m.Path = keepPath(path, length);
    modules_[count_++] = m;
    lastExecutable_ = executable;
}

void TModuleMap::Parse(const char* Text, size_t Size) noexcept
{
    Clear();
    const char* end = Text + Size;
    for (const char* p = Text; p < end;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = nl ? nl : end;
        line(p, stop);
        p = stop + 1;
    }
    if (count_ > 0 && !lastExecutable_) --count_;
}

bool TModuleMap::Read() noexcept
{
    Clear();
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Whole lines are handled as they arrive; a line too long for the buffer (a path of thousands of
    // characters) is passed over.
    char buf[16 * 1024];
    size_t held = 0;
    bool skipping = false;
    for (;;) {
        const ssize_t n = ::read(fd, buf + held, sizeof buf - held);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        held += size_t(n);
        const char* p = buf;
        const char* end = buf + held;
        while (const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) {
            if (!skipping) line(p, nl);
            skipping = false;
            p = nl + 1;
        }
        held = size_t(end - p);
        if (held == sizeof buf) held = 0, skipping = true;
        std::memmove(buf, p, held);
    }
    ::close(fd);
    if (held && !skipping) line(buf, buf + held);
    if (count_ > 0 && !lastExecutable_) --count_;
    return count_ > 0;
}

TModuleMap::Module* TModuleMap::Find(uintptr_t Address) noexcept
{
    int lo = 0, hi = count_;  // modules are in address order
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (modules_[mid].High <= Address) lo = mid + 1;
        else hi = mid;
    }
    return lo < count_ && modules_[lo].Low <= Address && Address < modules_[lo].High ? &modules_[lo] : nullptr;
}

uintptr_t TModuleMap::FindUnwindTable(Module& M) noexcept
{
    if (M.UnwindTableRead) return M.UnwindTable;
    M.UnwindTableRead = true;
    Elf64_Ehdr eh;
    if (!ReadOwnMemory(M.Base, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum > 64)
        return 0;
    Elf64_Phdr ph[64];
    if (!ReadOwnMemory(M.Base + eh.e_phoff, ph, eh.e_phnum * sizeof(Elf64_Phdr))) return 0;
    uint64_t low = UINT64_MAX, table = 0;
    for (int i = 0; i < eh.e_phnum; ++i) {
        if (ph[i].p_type == PT_LOAD && ph[i].p_vaddr < low) low = ph[i].p_vaddr;
        if (ph[i].p_type == PT_GNU_EH_FRAME) table = ph[i].p_vaddr;
    }
    if (low == UINT64_MAX || !table) return 0;
    // The file's mapping at offset 0 starts at the lowest segment's page.
    M.UnwindTable = M.Base - (low & ~uint64_t(0xFFF)) + table;
    return M.UnwindTable;
}
