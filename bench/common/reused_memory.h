#pragma once
// Global allocation functions that can keep large freed blocks and hand them out again, so that a measured
// run after a warm-up touches no page it has not touched before. On a virtual machine the first write to a
// fresh page can cost more than the work measured (about 4 ms per MB here); a benchmark reports its time
// both ways to tell the work from the machine's first-touch cost.
//
// Include in exactly one source file of a benchmark: it replaces the program's operator new and delete.
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

namespace bench::reused_memory {

constexpr std::size_t kLarge = std::size_t(128) << 10;  // malloc maps blocks from this size on
constexpr std::size_t kHeader = 16;  // the block's size, keeping malloc's 16-byte alignment
constexpr int kKept = 256;

struct Block {
    char* base;
    std::size_t size;
};

inline std::mutex lock;
inline Block kept[kKept];
inline int keptCount = 0;
inline bool keeping = false;

inline void* Allocate(std::size_t size)
{
    if (size >= kLarge) {
        const std::lock_guard guard(lock);
        int best = -1;
        for (int i = 0; i < keptCount; ++i)
            if (kept[i].size >= size && (best < 0 || kept[i].size < kept[best].size))
                best = i;
        if (best >= 0) {
            char* base = kept[best].base;
            kept[best] = kept[--keptCount];
            return base + kHeader;
        }
    }
    char* base = static_cast<char*>(std::malloc(size + kHeader));
    if (base == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(base) = size;
    return base + kHeader;
}

inline void Release(void* p) noexcept
{
    if (p == nullptr)
        return;
    char* base = static_cast<char*>(p) - kHeader;
    const std::size_t size = *reinterpret_cast<std::size_t*>(base);
    if (size >= kLarge) {
        const std::lock_guard guard(lock);
        if (keeping && keptCount < kKept) {
            kept[keptCount++] = {base, size};
            return;
        }
    }
    std::free(base);
}

// From now on large freed blocks are kept (true) or given back, with those kept so far (false).
inline void KeepLargeBlocks(bool Keep)
{
    const std::lock_guard guard(lock);
    keeping = Keep;
    if (!Keep) {
        for (int i = 0; i < keptCount; ++i)
            std::free(kept[i].base);
        keptCount = 0;
    }
}

} // namespace bench::reused_memory

void* operator new(std::size_t size) { return bench::reused_memory::Allocate(size); }
void* operator new[](std::size_t size) { return bench::reused_memory::Allocate(size); }
void operator delete(void* p) noexcept { bench::reused_memory::Release(p); }
void operator delete[](void* p) noexcept { bench::reused_memory::Release(p); }
void operator delete(void* p, std::size_t) noexcept { bench::reused_memory::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { bench::reused_memory::Release(p); }
