// H.264 output tries the hardware encoders first. On a machine without the
// GPU they fail to open; that is expected, so nothing about it is printed, and
// a candidate that failed once is not tried again in the same process.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "FfmpegLogCapture.h"
#include "MediaConverter.h"
#include "MediaFixture.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace bvtest;

namespace {

// What a hardware encoder that cannot open would say about it.
const char* const kHardwareWords[] = {"nvenc", "qsv", "libcuda", "MFX"};

size_t HardwareLines(const FfmpegLogCapture& log, int mostVerboseLevel)
{
    size_t n = 0;
    for (const char* word : kHardwareWords)
        n += log.Count(word, mostVerboseLevel);
    return n;
}

// Those lines, whatever their level, for the failure message.
std::string HardwareText(const FfmpegLogCapture& log)
{
    std::string text;
    for (const std::string& line : log.Lines())
        for (const char* word : kHardwareWords)
            if (line.find(word) != std::string::npos) {
                text += line + "\n";
                break;
            }
    return text;
}

TEST(HwEncoderFallback, AnEncoderThatCannotOpenIsTriedOnceAndSilently)
{
    TempDir dir;
    std::string err;
    const std::string src = dir.File("clip.mkv");
    ASSERT_TRUE(WriteMedia(src, ToneMix(1.0), SmallVideoOptions(), &err)) << err;
    JobOptions job;
    job.allowStreamCopy = 0;
    job.useHardwareEncoders = 1;
    job.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_H264;

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first job" : "second job");
        const std::string out = dir.File("out" + std::to_string(run) + ".mp4");
        // Everything the encoders say, whatever its level, and what the program
        // (whose level is "error") would print.
        FfmpegLogCapture everything(INT_MAX);
        MediaConverter converter;
        testing::internal::CaptureStdout();
        const int code = converter.Convert(src, out, job);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(code, 0) << converter.GetError().message << converter.GetError().where;

        EXPECT_EQ(HardwareLines(everything, AV_LOG_ERROR), 0u) << HardwareText(everything);
        if (run == 1) {
            EXPECT_EQ(HardwareLines(everything, INT_MAX), 0u) << HardwareText(everything);
        }

        ProbeInfo info;
        ASSERT_TRUE(Probe(out, info, &err)) << err;
        const StreamInfo* video = info.First(StreamKind::Video);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->codec, "h264");
        if (run == 0 && HardwareLines(everything, INT_MAX) > 0) {
            // The hardware was tried and failed: the software encoder wrote the
            // stream, and libx264 signs its streams.
            const std::vector<uint8_t> bytes = ReadBytes(out);
            const std::string text(bytes.begin(), bytes.end());
            EXPECT_NE(text.find("x264 - core"), std::string::npos);
        }
    }
}

}  // namespace
