/*
 * Keeps freed blocks in a small unsorted table under one mutex. Put records and poisons a block,
 * and Take finds one of the same size, unpoisons it and hands it back to the caller. The count and
 * byte total change together with the table, inside the lock.
 */
#include "FfmpegBlockCache.h"

#include <sanitizer/asan_interface.h>

void* FfmpegBlockCache::Take(std::size_t size)
{
    if (size < kMinBlock) return nullptr;
    const std::lock_guard<std::mutex> hold(m_lock);
    // The newest block first: its pages are the likeliest to be in the caches.
    for (std::size_t i = m_count; i-- > 0;) {
        if (m_blocks[i].size != size) continue;
        void* block = m_blocks[i].at;
        // The last entry fills the gap, so the used entries stay contiguous without shifting the
        // rest.
        m_blocks[i] = m_blocks[--m_count];
        m_bytes -= size;
        ++m_served;
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        return block;
    }
    return nullptr;
}

FfmpegBlockCache::PutResult FfmpegBlockCache::Put(void* block, std::size_t size)
{
    if (!block || size < kMinBlock) return PutResult::kNotKept;
    const std::lock_guard<std::mutex> hold(m_lock);
    // Checked before the limits, so a block handed back twice is recognised even when the cache is
    // full.
    for (std::size_t i = 0; i < m_count; ++i)
        if (m_blocks[i].at == block) return PutResult::kAlreadyKept;
    if (m_count == kMaxBlocks || m_bytes + size > kMaxBytes) return PutResult::kNotKept;
    ASAN_POISON_MEMORY_REGION(block, size);
    m_blocks[m_count++] = Block{block, size};
    m_bytes += size;
    return PutResult::kKept;
}

std::size_t FfmpegBlockCache::Served() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_served;
}

std::size_t FfmpegBlockCache::Held() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_count;
}
