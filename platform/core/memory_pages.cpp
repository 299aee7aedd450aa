#include "platform/core/memory_pages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <sys/mman.h>

namespace {

constexpr std::uintptr_t kPage = 4096;
std::atomic<std::size_t> mappedBytes{0};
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

namespace {

// A fresh mapping of Size bytes (whole huge pages) starting on a huge-page boundary, advised for huge pages.
char* MapAligned(std::size_t Size)
{
    void* raw = mmap(nullptr, Size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUp(start, kHugePage);
    const std::uintptr_t end = start + Size + kHugePage;
    if (aligned > start)
        munmap(raw, aligned - start);
    if (end > aligned + Size)
        munmap(reinterpret_cast<void*>(aligned + Size), end - (aligned + Size));
#ifdef MADV_HUGEPAGE
    // The whole mapping takes the advice, so it stays one mapping that mremap can move.
    madvise(reinterpret_cast<void*>(aligned), Size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<char*>(aligned);
}

} // namespace

std::size_t MappedBlockSize(std::size_t Bytes)
{
    return RoundUp(std::max<std::size_t>(Bytes, 1), kHugePage);
}

namespace {

// Mapped blocks up to this size are kept when freed, one at a time, for the next block to be mapped. A
// list that is emptied and filled again (a result opened again, a new list for every result) then writes
// into pages it has committed already; fresh pages cost a fault each and are cleared by the system first,
// which is most of the cost of filling them. Malloc, too, serves requests of up to this size from memory
// freed before, and maps larger ones afresh.
constexpr std::size_t kKeptBlockLimit = std::size_t(32) << 20;
std::mutex keptLock;
char* keptBlock = nullptr;   // a whole block, its pages as its last owner left them
std::size_t keptSize = 0;

// Block (OldSize bytes) resized to NewSize (both whole huge pages), without counting; see RemapBlock.
char* Resize(char* Block, std::size_t OldSize, std::size_t NewSize)
{
    if (NewSize == OldSize)
        return Block;
    if (NewSize < OldSize) {
        munmap(Block + NewSize, OldSize - NewSize);
        return Block;
    }
    if (mremap(Block, OldSize, NewSize, 0) != MAP_FAILED)
        return Block;
    // Moved to a place on a huge-page boundary of its own choosing, so that huge pages move whole.
    char* target = MapAligned(NewSize);
    if (target == nullptr)
        return nullptr;
    void* moved = mremap(Block, OldSize, NewSize, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        munmap(target, NewSize);
        return nullptr;
    }
    return static_cast<char*>(moved);
}

} // namespace

char* MapBlock(std::size_t Bytes, std::size_t& Size)
{
    const std::size_t wanted = MappedBlockSize(Bytes);
    char* block = nullptr;
    std::size_t size = 0;
    {
        const std::lock_guard<std::mutex> lock(keptLock);
        std::swap(block, keptBlock);
        std::swap(size, keptSize);
    }
    if (block != nullptr && size < wanted) {
        // the kept pages stay where they are, only the rest is fresh
        char* grown = Resize(block, size, wanted);
        if (grown == nullptr)
            munmap(block, size);
        block = grown;
        size = wanted;
    }
    if (block == nullptr) {
        block = MapAligned(wanted);
        size = wanted;
        if (block == nullptr)
            return nullptr;
    }
    mappedBytes += size;
    Size = size;
    return block;
}

char* RemapBlock(char* Block, std::size_t OldBytes, std::size_t NewBytes)
{
    const std::size_t oldSize = MappedBlockSize(OldBytes);
    const std::size_t newSize = MappedBlockSize(NewBytes);
    char* resized = Resize(Block, oldSize, newSize);
    if (resized != nullptr)
        mappedBytes += newSize - oldSize;   // modular: a shrink subtracts
    return resized;
}

void UnmapBlock(char* Block, std::size_t Bytes)
{
    if (Block == nullptr)
        return;
    std::size_t size = MappedBlockSize(Bytes);
    mappedBytes -= size;
    if (size <= kKeptBlockLimit) {
        // the larger of the two is kept: it serves more lists without growing
        const std::lock_guard<std::mutex> lock(keptLock);
        if (size >= keptSize) {
            std::swap(Block, keptBlock);
            std::swap(size, keptSize);
        }
    }
    if (Block != nullptr)
        munmap(Block, size);
}

std::size_t MappedBlockBytes()
{
    return mappedBytes;
}
