// libFuzzer target: mutated media bytes go through MediaProbe::Probe. The first
// byte picks the file name's extension, so the extension-driven paths (the
// forced MPEG-TS open, the ADTS and SWF duration fixers) are reached too. Built
// and run by tools/fuzz-probe.sh with clang; not part of the normal build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "MCMedia.h"
#include "MediaInfoQuery.h"
#include "MediaProbe.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {
const char* const kExtensions[] = {"mp3", "ts", "aac", "wav", "mp4", "flac", "ogg", "mkv",
                                   "avi", "swf", "wma", "m2ts", "amr", "ac3", "flv", "bin"};

std::string TempPath(const char* ext)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/bvfuzz-" + std::to_string(getpid()) + "." + ext;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    // MediaInfo runs in a program of its own per query, which is slow under the
    // sanitizers; BV_FUZZ_NO_MEDIAINFO=1 leaves it out to fuzz the rest faster.
    if (std::getenv("BV_FUZZ_NO_MEDIAINFO"))
        MediaInfoSetLibraryName("libmediainfo-left-out.so");
    MediaInfoSetTimeout(5000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* ext = kExtensions[data[0] % (sizeof(kExtensions) / sizeof(kExtensions[0]))];
    const std::string path = TempPath(ext);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    {
        MediaProbe probe;
        MCMedia* media = probe.Probe(path.c_str());
        if (media) {
            // Touch what callers read, so bad values surface under the sanitizers.
            volatile double d = media->duration + media->audio.duration + media->video.duration;
            (void)d;
            if (media->duration < 0 || media->audio.duration < 0 || media->video.duration < 0)
                __builtin_trap();
            DeleteMediaRecord(media);
        }
    }
    std::remove(path.c_str());
    return 0;
}
