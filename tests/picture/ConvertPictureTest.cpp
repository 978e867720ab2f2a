// Whole conversions whose picture is re-encoded: the frame converter sits in
// the video path, so the job's picture edits and burnt-in subtitles reach the
// output file, and every picture of the input is written.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AvHandles.h"
#include "MediaConverter.h"
#include "MediaFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace bvtest;

namespace {

// Runs complete file-to-file conversions and then inspects the written file from outside. Convert
// runs one job and keeps its exit code with whatever it printed, so that a failed assertion can
// show the converter's own messages. The output is then probed for its streams and sizes, its
// video packets are counted, and for subtitles a decoded picture is compared with the same picture
// from a second conversion without them. Sources are generated in the fixture's folder before each
// conversion.
struct Outcome {
    int code = 0;
    std::string printed;
};

Outcome Convert(const std::string& in, const std::string& out, const JobOptions& job)
{
    MediaConverter converter;
    // gtest allows one stdout capture at a time, so each start needs its GetCapturedStdout before
    // the next call of Convert.
    testing::internal::CaptureStdout();
    Outcome o;
    o.code = converter.Convert(in, out, job);
    o.printed = testing::internal::GetCapturedStdout();
    return o;
}

// Video packets in the file: one per written picture.
int VideoPackets(const std::string& path)
{
    AVFormatContext* ic = nullptr;
    // The result is -1 when the file cannot be opened or its streams cannot be read, and 0 when it
    // has no video stream, so a broken file is not mistaken for an empty one.
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    int frames = -1;
    if (avformat_find_stream_info(ic, nullptr) >= 0) {
        const int vi = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* pkt = av_packet_alloc();
        frames = 0;
        while (vi >= 0 && av_read_frame(ic, pkt) >= 0) {
            frames += pkt->stream_index == vi;
            // av_read_frame hands over a new reference each time, so the packet is released
            // whichever stream it belongs to.
            av_packet_unref(pkt);
        }
        FreeHandle<AVPacketPtr>(pkt);
    }
    FreeHandle<AVInputFormatContextPtr>(ic);
    return frames;
}

// Colour samples that differ by more than `by` between two RGB pictures, in
// rows [y0, y1).
int RowsDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int y0, int y1, int by)
{
    // Rows are taken as w * 3 bytes without padding, and nothing checks the bounds: both pictures
    // must hold at least y1 such rows. One pixel can count up to three times, once per colour.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w * 3; ++x)
            n += std::abs(int(a[size_t(y) * w * 3 + x]) - int(b[size_t(y) * w * 3 + x])) > by;
    return n;
}

const char* const kSrt = "1\n00:00:00,000 --> 00:00:02,000\nHELLO WORLD\n\n";

class ConvertPicture : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }
    TempDir dir;
};

}  // namespace

TEST_F(ConvertPicture, EditedPicturesAreConvertedAndEveryFrameIsWritten)
{
    const Mix mix = ToneMix(2.0);
    const WriteOptions v = VideoOptions(160, 120, 25);
    std::string err;
    // Matroska keeps every picture; an MP4 writer may mark the last one as cut by its edit list.
    const std::string src = dir.File("src.mkv");
    ASSERT_TRUE(WriteMedia(src, mix, v, &err)) << err;

    // A quarter turn swaps 160x120 to 120x160. The crop sets the output size to the crop size, so
    // nothing is scaled afterwards. 320x180 is wider in shape than the 4:3 source, which calls for
    // bars at the sides.
    const struct {
        const char* out;
        void (*edit)(JobOptions&);
        int width, height;
    } kCases[] = {
        {"turned.mkv", [](JobOptions& j) { j.edits.rotation = 90; }, 120, 160},
        {"cropped.mp4", [](JobOptions& j) {
             j.edits.cropLeft = 10; j.edits.cropTop = 10; j.edits.cropWidth = 100; j.edits.cropHeight = 80;
             j.width = 100; j.height = 80; }, 100, 80},
        {"graded.avi", [](JobOptions& j) { j.edits.contrast = 1.4; j.edits.redBalance = 0.2; }, 160, 120},
        {"letterboxed.mkv", [](JobOptions& j) { j.width = 320; j.height = 180; }, 320, 180},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.out);
        JobOptions job;
        // With stream copy ruled out the picture has to be decoded and encoded again, which is the
        // path under test.
        job.allowStreamCopy = 0;
        c.edit(job);
        const std::string out = dir.File(c.out);
        const Outcome r = Convert(src, out, job);
        ASSERT_EQ(r.code, 0) << r.printed;
        ProbeInfo info;
        ASSERT_TRUE(Probe(out, info, &err)) << err;
        const StreamInfo* vs = info.First(StreamKind::Video);
        ASSERT_NE(vs, nullptr);
        EXPECT_EQ(vs->width, c.width);
        EXPECT_EQ(vs->height, c.height);
        // 2 s at 25 pictures per second; a picture left in a decoder, filter or encoder at the end
        // would make the count fall short.
        EXPECT_EQ(VideoPackets(out), 50);
    }
}

TEST_F(ConvertPicture, TheInputsOwnSubtitlesAreBurntInWhenTheOutputCannotCarryThem)
{
    ASSERT_TRUE(WriteText(dir.File("a.srt"), kSrt));
    std::string err;
    ASSERT_TRUE(WriteDvdSubtitles(dir.File("boxes.mkv"), {{0.0, 2.0, 20, 80, 120, 30}}, 160, 120, &err)) << err;
    const struct { const char* kind; const char* subs; const char* codec; } kCases[] = {
        {"text", "a.srt", "srt"},
        {"bitmap", "boxes.mkv", "copy"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        // A name that breaks a filter description when it is not escaped.
        const std::string input = dir.File(std::string(c.kind) + " it's a=b, [c].mkv");
        // A flat grey picture at high quality (-q:v 2) keeps coding noise low, so large
        // differences later on come from the subtitle.
        const std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=gray:s=160x120:r=25:d=2 -i \"" +
                                dir.File(c.subs) + "\" -map 0 -map 1 -c:v mpeg4 -q:v 2 -c:s " + c.codec + " \"" +
                                input + "\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

        JobOptions job;
        job.allowStreamCopy = 0;
        const std::string burnt = dir.File(std::string(c.kind) + "-burnt.avi");
        const Outcome r = Convert(input, burnt, job);
        ASSERT_EQ(r.code, 0) << r.printed;
        // The second conversion differs in this one setting. Comparing two encoded outputs, and
        // not output with input, keeps the ordinary coding loss out of the result.
        job.keepSubtitles = 0;
        const std::string plain = dir.File(std::string(c.kind) + "-plain.avi");
        ASSERT_EQ(Convert(input, plain, job).code, 0);

        ProbeInfo info;
        ASSERT_TRUE(Probe(burnt, info, &err)) << err;
        EXPECT_EQ(info.Count(StreamKind::Subtitle), 0);
        EXPECT_EQ(VideoPackets(burnt), 50);
        std::vector<uint8_t> a, b;
        int w = 0, h = 0;
        // 1.0 s lies inside both subtitles, which run from 0 to 2 s. The size reported here serves
        // for both pictures, hence the size check before they are compared.
        ASSERT_TRUE(DecodeVideoFrame(burnt, 1.0, a, &err, &w, &h)) << err;
        ASSERT_TRUE(DecodeVideoFrame(plain, 1.0, b, &err)) << err;
        ASSERT_EQ(a.size(), b.size());
        // In a 120-row picture this covers rows 80 to 119, where the bitmap box occupies rows 80
        // to 109. The threshold of 60 demands a strong change, while the top third must stay
        // within 30.
        EXPECT_GT(RowsDiffering(a, b, w, h * 2 / 3, h, 60), 30) << "the subtitle sits in the lower third";
        EXPECT_EQ(RowsDiffering(a, b, w, 0, h / 3, 30), 0) << "the top of the picture is as it was";
    }
}
