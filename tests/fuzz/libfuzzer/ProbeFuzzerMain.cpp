// libFuzzer's entry points over the probe's fuzz target. Built twice by
// tools/fuzz-probe.sh: probe_fuzzer asks MediaInfo as the program does, with a short
// limit; probe_fuzzer_ffmpeg leaves MediaInfo out (BV_FUZZ_WITHOUT_MEDIAINFO).
#include <cstdio>
#include <cstdlib>

#include "FfmpegAllocHooks.h"
#include "ProbeFuzzTarget.h"

namespace {

// The script reads this line to tell that FFmpeg's calls reach the block cache.
void ReportBlockCache() { std::fprintf(stderr, "fuzzer: FFmpeg blocks served from the cache: %zu\n", FfmpegBlocksServed()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
#ifdef BV_FUZZ_WITHOUT_MEDIAINFO
    ProbeFuzzSetUp(ProbeFuzzMediaInfo::kLeftOut);
#else
    ProbeFuzzSetUp(ProbeFuzzMediaInfo::kShortLimit);
#endif
    std::atexit(ReportBlockCache);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)ProbeFuzzInput(data, size);
    return 0;
}
