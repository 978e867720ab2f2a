// libFuzzer's entry points over the probe's fuzz target. Built twice by
// tools/fuzz-probe.sh: probe_fuzzer asks MediaInfo as the program does, with a short
// limit; probe_fuzzer_ffmpeg leaves MediaInfo out (BV_FUZZ_WITHOUT_MEDIAINFO).
#include "ProbeFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
#ifdef BV_FUZZ_WITHOUT_MEDIAINFO
    ProbeFuzzSetUp(ProbeFuzzMediaInfo::kLeftOut);
#else
    ProbeFuzzSetUp(ProbeFuzzMediaInfo::kShortLimit);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)ProbeFuzzInput(data, size);
    return 0;
}
