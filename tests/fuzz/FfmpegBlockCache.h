#pragma once
// Large blocks FFmpeg freed, kept for the next allocation of the same size. Under
// AddressSanitizer every block above kMinBlock is mapped afresh and unmapped on free,
// and on a busy virtual machine the page faults of zeroing it cost milliseconds: the
// AAC decoder's half-megabyte channel element alone held a fuzzer to tens of inputs a
// second. A kept block is poisoned while it waits, so a use after its free is still
// reported, and a block handed back twice is told apart from a new one (a double free).
// The libFuzzer programs put it under FFmpeg's av_malloc family
// (libfuzzer/FfmpegAllocHooks.cpp); the probe itself is unchanged.
#include <cstddef>
#include <mutex>

class FfmpegBlockCache {
public:
    static constexpr std::size_t kMinBlock = std::size_t{128} << 10;  // ASan's largest pooled size
    static constexpr std::size_t kMaxBlocks = 64;
    static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

    // A kept block of exactly `size` bytes, no longer poisoned, or null when none is
    // kept (the caller allocates one then).
    [[nodiscard]] void* Take(std::size_t size);

    enum class PutResult {
        kKept,         // the block is kept (and poisoned); the caller must not free it
        kNotKept,      // too small, or the cache is full: the caller frees it
        kAlreadyKept,  // the block was handed back before: a double free
    };
    // Offers a block of `size` bytes that its owner is done with.
    [[nodiscard]] PutResult Put(void* block, std::size_t size);

    std::size_t Served() const;  // allocations answered from kept blocks
    std::size_t Held() const;    // blocks kept now

private:
    struct Block {
        void* at;
        std::size_t size;
    };
    mutable std::mutex m_lock;
    Block m_blocks[kMaxBlocks] = {};
    std::size_t m_count = 0;
    std::size_t m_bytes = 0;
    std::size_t m_served = 0;
};
