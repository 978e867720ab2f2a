// The fuzzers' cache of FFmpeg's large blocks: a block comes back only for an
// allocation of its exact size, a block handed back twice is refused as a double free,
// small blocks are never kept, and the cache stops keeping when it is full.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "FfmpegBlockCache.h"

namespace {

constexpr std::size_t kBig = FfmpegBlockCache::kMinBlock + 4096;

TEST(FfmpegBlockCache, GivesAKeptBlockBackForItsExactSizeOnly)
{
    FfmpegBlockCache cache;
    void* block = std::malloc(kBig);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(cache.Put(block, kBig), FfmpegBlockCache::PutResult::kKept);
    EXPECT_EQ(cache.Held(), 1u);
    EXPECT_EQ(cache.Take(kBig - 64), nullptr) << "a smaller request took a larger block";
    EXPECT_EQ(cache.Take(kBig + 64), nullptr) << "a larger request took a smaller block";
    EXPECT_EQ(cache.Take(kBig), block);
    EXPECT_EQ(cache.Served(), 1u);
    EXPECT_EQ(cache.Take(kBig), nullptr) << "one block was handed out twice";
    EXPECT_EQ(cache.Held(), 0u);
    std::free(block);
}

TEST(FfmpegBlockCache, RefusesABlockHandedBackTwice)
{
    FfmpegBlockCache cache;
    void* block = std::malloc(kBig);
    ASSERT_EQ(cache.Put(block, kBig), FfmpegBlockCache::PutResult::kKept);
    EXPECT_EQ(cache.Put(block, kBig), FfmpegBlockCache::PutResult::kAlreadyKept);
    EXPECT_EQ(cache.Held(), 1u);
    ASSERT_EQ(cache.Take(kBig), block);
    std::free(block);
}

TEST(FfmpegBlockCache, KeepsNeitherSmallBlocksNorMoreThanItsLimit)
{
    FfmpegBlockCache cache;
    void* small = std::malloc(FfmpegBlockCache::kMinBlock - 1);
    EXPECT_EQ(cache.Put(small, FfmpegBlockCache::kMinBlock - 1), FfmpegBlockCache::PutResult::kNotKept);
    EXPECT_EQ(cache.Take(FfmpegBlockCache::kMinBlock - 1), nullptr);
    EXPECT_EQ(cache.Put(nullptr, kBig), FfmpegBlockCache::PutResult::kNotKept);
    std::free(small);

    std::vector<void*> blocks;
    for (std::size_t i = 0; i <= FfmpegBlockCache::kMaxBlocks; ++i) blocks.push_back(std::malloc(kBig));
    for (std::size_t i = 0; i < FfmpegBlockCache::kMaxBlocks; ++i)
        ASSERT_EQ(cache.Put(blocks[i], kBig), FfmpegBlockCache::PutResult::kKept) << i;
    EXPECT_EQ(cache.Put(blocks.back(), kBig), FfmpegBlockCache::PutResult::kNotKept);
    EXPECT_EQ(cache.Held(), FfmpegBlockCache::kMaxBlocks);
    for (std::size_t i = 0; i < FfmpegBlockCache::kMaxBlocks; ++i) EXPECT_NE(cache.Take(kBig), nullptr) << i;
    for (void* block : blocks) std::free(block);

    // The byte limit holds too: two blocks of more than half of it do not fit. The
    // blocks are never written, so they cost address space only.
    const std::size_t half = FfmpegBlockCache::kMaxBytes / 2 + 1;
    void* first = std::malloc(half);
    void* second = std::malloc(half);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(cache.Put(first, half), FfmpegBlockCache::PutResult::kKept);
    EXPECT_EQ(cache.Put(second, half), FfmpegBlockCache::PutResult::kNotKept);
    EXPECT_EQ(cache.Take(half), first);
    std::free(first);
    std::free(second);
}

}  // namespace
