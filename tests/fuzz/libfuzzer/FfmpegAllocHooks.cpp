// FFmpeg's allocation entry points, defined in the libFuzzer programs so that the
// libraries' calls through their PLT reach these first (the executable's definitions
// win the dynamic lookup). Large blocks go through FfmpegBlockCache; everything else,
// and every block the cache cannot take, goes on to libavutil's own functions. Calls
// inside libavutil bind to its own definitions and never come here, which is safe:
// every kept block is an ordinary heap block while it is in use.
#include <dlfcn.h>
#include <unistd.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FfmpegAllocHooks.h"
#include "FfmpegBlockCache.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace {

FfmpegBlockCache& Cache()
{
    static FfmpegBlockCache cache;
    return cache;
}

template <typename Fn>
Fn Real(const char* name)
{
    void* fn = dlsym(RTLD_NEXT, name);
    if (!fn) {
        std::fprintf(stderr, "fuzzer: libavutil's %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(fn);
}

void* RealMalloc(size_t size)
{
    static const auto fn = Real<void* (*)(size_t)>("av_malloc");
    return fn(size);
}

void RealFree(void* ptr)
{
    static const auto fn = Real<void (*)(void*)>("av_free");
    fn(ptr);
}

}  // namespace

extern "C" void* av_malloc(size_t size)
{
    if (void* block = Cache().Take(size)) return block;
    return RealMalloc(size);
}

extern "C" void* av_mallocz(size_t size)
{
    void* block = av_malloc(size);
    if (block) std::memset(block, 0, size);
    return block;
}

extern "C" void av_free(void* ptr)
{
    // A pointer the allocator does not own goes on, so that the sanitizer reports
    // the bad free as it would have.
    if (!ptr || !__sanitizer_get_ownership(ptr)) return RealFree(ptr);
    switch (Cache().Put(ptr, __sanitizer_get_allocated_size(ptr))) {
    case FfmpegBlockCache::PutResult::kKept: return;
    case FfmpegBlockCache::PutResult::kNotKept: return RealFree(ptr);
    case FfmpegBlockCache::PutResult::kAlreadyKept:
        std::fprintf(stderr, "==%d==ERROR: fuzzer: av_free of %p, which was freed before (double free)\n",
                     int(getpid()), ptr);
        __sanitizer_print_stack_trace();
        std::abort();
    }
}

extern "C" void av_freep(void* arg)
{
    void* ptr;
    std::memcpy(&ptr, arg, sizeof(ptr));
    std::memset(arg, 0, sizeof(ptr));
    av_free(ptr);
}

std::size_t FfmpegBlocksServed() { return Cache().Served(); }
