#include "ProbeFuzzTarget.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MCMedia.h"
#include "MediaInfoQuery.h"
#include "MediaProbe.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::string TempPath(const char* ext)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/bvfuzz-" + std::to_string(::getpid()) + "." + ext;
}

}  // namespace

void ProbeFuzzSetUp(ProbeFuzzMediaInfo mediaInfo)
{
    av_log_set_level(AV_LOG_QUIET);
    // MediaInfo answers from a program of its own and may read a damaged file until
    // its limit; the program's 10 s would have the fuzzer wait most of its time.
    // Left out, the library is named by a path that cannot exist (a file under a
    // device), so each query's attempt to load it costs one failed open instead of a
    // search through the library path and its cache.
    MediaInfoSetLibraryName(mediaInfo == ProbeFuzzMediaInfo::kLeftOut ? kProbeFuzzNoLibrary : "libmediainfo.so.0");
    MediaInfoSetTimeout(kProbeFuzzMediaInfoMs);
    // The query program beside a sanitized fuzzer is sanitized too, and starts three
    // times slower: a fresh one then ran out of the short limit before answering, was
    // killed, and the next question started the next one. MediaInfo itself is never
    // instrumented and the program's failures never reach the fuzzer, so
    // tools/fuzz-probe.sh names a plain build of the same program here.
    if (const char* program = std::getenv("BV_FUZZ_MEDIAINFO_QUERY"); program && *program)
        MediaInfoSetQueryProgram(program);
}

int ProbeFuzzInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    constexpr std::size_t kCount = sizeof(kProbeFuzzExtensions) / sizeof(kProbeFuzzExtensions[0]);
    const std::string path = TempPath(kProbeFuzzExtensions[data[0] % kCount]);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data + 1, 1, size - 1, f) == size - 1;
    if (std::fclose(f) != 0 || !written) {
        std::remove(path.c_str());
        return 0;
    }
    int probed = 0;
    {
        MediaProbe probe;
        if (MCMedia* media = probe.Probe(path.c_str())) {
            probed = 1;
            // Touch what callers read, so bad values surface under the sanitizers.
            volatile double d = media->duration + media->audio.duration + media->video.duration;
            (void)d;
            if (media->duration < 0 || media->audio.duration < 0 || media->video.duration < 0) __builtin_trap();
            DeleteMediaRecord(media);
        }
    }
    std::remove(path.c_str());
    return probed;
}
