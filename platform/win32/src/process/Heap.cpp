// The main thread's heap reserve in large pages (see win32/Heap.h).
#include "win32/Heap.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace bv::process {

namespace {

constexpr uintptr_t kLargePage = 2u << 20;
constexpr int kReserve = 16 << 20;
// The most glibc's adaptive threshold grows to, and the free top it then keeps. Setting
// any of these turns the adaptation off, so they are set to where it would go.
constexpr int kMmapThreshold = 32 << 20;
constexpr int kTrimThreshold = 2 * kMmapThreshold;

uintptr_t Break() { return reinterpret_cast<uintptr_t>(sbrk(0)); }

}  // namespace

void ReserveHeapInLargePages()
{
    // Every thread allocates from this heap. A thread's own arena would be made of fresh
    // memory faulted in 4 KB at a time, and what the start-up's threads make (the
    // toolkit's parts, the fonts, the pictures) is handed to the UI thread anyway; each
    // thread's cache of small blocks keeps them from waiting on each other.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    // Each time the heap grows, it grows by the reserve as well: the next growth makes
    // the whole reserve at once, untouched but for a header at its start.
    mallopt(M_TOP_PAD, kReserve);
    const uintptr_t before = Break();
    std::vector<void*> blocks;
    blocks.reserve(64);
    while (Break() == before && blocks.size() < 64) blocks.push_back(std::malloc(64 << 10));
    for (void* b : blocks) std::free(b);
    // Only whole large pages of the new part: the heap's older pages stay as they are.
    const uintptr_t start = (before + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = Break() & ~(kLargePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace bv::process
