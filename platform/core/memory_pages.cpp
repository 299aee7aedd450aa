#include "platform/core/memory_pages.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>

namespace {

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

std::uintptr_t RoundDown(std::uintptr_t a, std::uintptr_t unit) { return a & ~(unit - 1); }
std::uintptr_t RoundUp(std::uintptr_t a, std::uintptr_t unit) { return RoundDown(a + unit - 1, unit); }

} // namespace

void CommitRoom(char* Buffer, std::size_t Capacity, std::size_t From, std::size_t To)
{
    const auto base = reinterpret_cast<std::uintptr_t>(Buffer);
    const std::uintptr_t end = base + Capacity;
    To = std::min(To, Capacity);
    if (From >= To)
        return;
    // The huge pages that lie wholly inside the buffer.
    const std::uintptr_t hugeBegin = RoundUp(base, kHugePage);
    const std::uintptr_t hugeEnd = RoundDown(end, kHugePage);
#ifdef MADV_HUGEPAGE
    if (hugeEnd > hugeBegin)
        madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
#endif
    std::uintptr_t to = base + To;
    if (to > hugeBegin && RoundUp(to, kHugePage) <= hugeEnd)
        to = RoundUp(to, kHugePage);
    CommitPages(Buffer, Capacity, From, to - base);
}

void CommitPages(char* Buffer, std::size_t Capacity, std::size_t From, std::size_t To)
{
    const auto base = reinterpret_cast<std::uintptr_t>(Buffer);
    To = std::min(To, Capacity);
    if (From >= To)
        return;
    const std::uintptr_t from = RoundUp(base + From, kPage);
    const std::uintptr_t to = RoundDown(base + To, kPage);
#ifdef MADV_POPULATE_WRITE
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

void CommitStringRoom(std::string& Text, std::size_t UpTo)
{
    constexpr std::size_t worthIt = std::size_t(1) << 20;
    UpTo = std::min(UpTo, Text.capacity());
    if (UpTo < Text.size() + worthIt)
        return;
    CommitRoom(Text.data(), Text.capacity(), Text.size(), UpTo);
}
