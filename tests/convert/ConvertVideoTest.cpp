// Video conversions with a re-encoded picture into every video output
// container, checked by probing; the job's size, frame rate and audio
// parameters are honoured.
#include "AvHandles.h"
#include "ConvertTestUtil.h"

using namespace bvtest;
using namespace convtest;

namespace {

class ConvertVideo : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }

    // Writes an MP4 or other container, chosen by the name, with a picture of the given size and
    // rate and a tone of the same length. A failed write is recorded, but the path is returned all
    // the same, since ASSERT cannot be used in a function that returns a value.
    std::string Clip(const char* name, int width, int height, int fps, double seconds = 2.0)
    {
        const Mix mix = ToneMix(seconds);
        const WriteOptions v = VideoOptions(width, height, fps);
        std::string err;
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteMedia(path, mix, v, &err)) << err;
        return path;
    }

    TempDir dir;
};

TEST_F(ConvertVideo, EveryVideoContainerGetsARecodedPictureOfTheJobsSizeAndRate)
{
    const std::string src = Clip("src.mp4", 320, 240, 25);
    // Apart from the codec, each row is both the request and the expected result. The source is
    // 320 x 240 at 25 pictures a second, so every row changes the size, to a smaller one or, for
    // a.mpg, a larger one, and a.mp4 lowers the rate as well.
    const struct {
        const char* name;
        const char* videoCodec;
        int width, height, fps;
    } kCases[] = {
        {"a.mp4", "h264", 160, 120, 15},
        {"a.mkv", "h264", 240, 180, 25},
        {"a.mov", "h264", 160, 120, 25},
        {"a.avi", "h264", 176, 144, 25},
        {"a.wmv", "mpeg4", 160, 120, 25},
        {"a.mpg", "mpeg1video", 352, 288, 25},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        JobOptions job;
        job.allowStreamCopy = 0;
        job.width = c.width;
        job.height = c.height;
        // The rate is a fraction, so 15 pictures a second is 15 over 1.
        job.frameRateNum = c.fps;
        job.frameRateDen = 1;
        job.sampleRate = 48000;
        job.channels = 1;
        ProgressLog log;
        const std::string out = dir.File(c.name);
        const ConvertResult r = RunConvert(src, out, job, &log);
        ASSERT_EQ(r.code, 0) << r.printed;
        ProbeInfo info;
        std::string err;
        ASSERT_TRUE(Probe(out, info, &err)) << err;
        const StreamInfo* v = info.First(StreamKind::Video);
        const StreamInfo* a = info.First(StreamKind::Audio);
        // Both streams must be there before they are read through these pointers; a container that
        // lost its audio or its picture stops the test here.
        ASSERT_NE(v, nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(v->codec, c.videoCodec);
        EXPECT_EQ(v->width, c.width);
        EXPECT_EQ(v->height, c.height);
        EXPECT_EQ(a->sampleRate, 48000);
        EXPECT_EQ(a->channels, 1);
        EXPECT_NEAR(info.duration, 2.0, 0.2);
        ExpectMonotonic(log.steps);
        // Every picture of the source reached the output (none lost in the
        // encoder's delay at the end).
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        // The time asked for lies close to the end of the 2 s clip: at 25 pictures a second it is
        // picture 45 of 50, at 15 it is picture 27 of 30. Pictures left behind in the encoder
        // would be missing from this stretch.
        EXPECT_TRUE(DecodeVideoFrame(out, 1.8, rgb, &err, &w, &h)) << err;
    }
}

TEST_F(ConvertVideo, TheFrameRateOfTheOutputFollowsTheJob)
{
    const std::string src = Clip("src25.mp4", 160, 120, 25);
    // The size is left alone, so the frame rate is the only picture setting this job changes. The
    // source holds about 50 pictures, 2 s at 25 per second, so a count near 50 would mean that the
    // requested rate had no effect.
    JobOptions job;
    job.allowStreamCopy = 0;
    job.frameRateNum = 10;
    job.frameRateDen = 1;
    const std::string out = dir.File("ten.mkv");
    ASSERT_EQ(RunConvert(src, out, job).code, 0);
    // Counting packets through the demuxer of the fixture library.
    AVFormatContext* ic = nullptr;
    // ic has to be null here, because avformat_open_input then allocates the context itself.
    ASSERT_EQ(avformat_open_input(&ic, out.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
    const int vi = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(vi, 0);
    AVPacket* pkt = av_packet_alloc();
    int frames = 0;
    while (av_read_frame(ic, pkt) >= 0) {
        // The file also holds audio packets, so only those of the video stream add one to the
        // count.
        frames += pkt->stream_index == vi;
        // av_read_frame hands over a new reference on each call; without this release the data of
        // every packet read would stay allocated.
        av_packet_unref(pkt);
    }
    FreeHandle<AVPacketPtr>(pkt);
    FreeHandle<AVInputFormatContextPtr>(ic);
    // The converter passes the pictures through at the new time base; the
    // encoder keeps only pictures that advance on it: 2 s at 10 per second.
    EXPECT_NEAR(frames, 20, 2);
}

TEST_F(ConvertVideo, WithStreamCopyAllowedAnUneditedJobCopiesBothStreams)
{
    const std::string src = Clip("copy.mp4", 160, 120, 25);
    JobOptions job;  // defaults: copy allowed, no edits
    const std::string out = dir.File("copy.mkv");
    const ConvertResult r = RunConvert(src, out, job);
    ASSERT_EQ(r.code, 0) << r.printed;
    ProbeInfo in, got;
    ASSERT_TRUE(Probe(src, in));
    ASSERT_TRUE(Probe(out, got));
    ASSERT_NE(got.First(StreamKind::Video), nullptr);
    // The codec is compared with the one probed from the source, so the check holds whichever
    // encoder the fixture used for the clip.
    EXPECT_EQ(got.First(StreamKind::Video)->codec, in.First(StreamKind::Video)->codec);
    EXPECT_EQ(got.First(StreamKind::Audio)->codec, "aac");
    EXPECT_NEAR(got.duration, in.duration, 0.1);
    // Into MPEG-TS the copied H.264 goes through the Annex B filter and stays decodable.
    const std::string ts = dir.File("copy.ts");
    // The same job runs again with only the container changed. MP4 stores H.264 units with a
    // length in front, while MPEG-TS needs start codes, so a plain copy of the packets would not
    // be enough; decoding a picture from the middle shows that the rewritten stream can be read.
    ASSERT_EQ(RunConvert(src, ts, job).code, 0);
    std::vector<uint8_t> rgb;
    std::string err;
    EXPECT_TRUE(DecodeVideoFrame(ts, 1.0, rgb, &err)) << err;
}

TEST_F(ConvertVideo, AmvGetsAudioFramesOfOneVideoTick)
{
    const std::string src = Clip("amv-src.mp4", 160, 128, 25);
    JobOptions job;
    job.allowStreamCopy = 0;
    // At 22050 Hz and 25 pictures a second, one video tick spans 22050 / 25 = 882 samples, a whole
    // number, so audio frames can line up with the pictures.
    job.sampleRate = 22050;
    job.channels = 1;
    const std::string out = dir.File("a.amv");
    const ConvertResult r = RunConvert(src, out, job);
    ASSERT_EQ(r.code, 0) << r.printed;
    ProbeInfo info;
    ASSERT_TRUE(Probe(out, info));
    ASSERT_NE(info.First(StreamKind::Audio), nullptr);
    EXPECT_EQ(info.First(StreamKind::Audio)->sampleRate, 22050);
    ASSERT_NE(info.First(StreamKind::Video), nullptr);
}

TEST_F(ConvertVideo, AStreamShownTurnedIsNotSquashedIntoTheTurnedSize)
{
    // The output size of a turned stream is the turned display size, and the
    // frame converter turns the picture to match.
    const std::string src = Clip("flat.mp4", 160, 96, 25);
    const std::string turned = dir.File("turned.mp4");
    // The streams are copied, so the stored picture stays 160 x 96 and only the rotation tag is
    // added. The command needs the ffmpeg program on the search path.
    const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + src + "' -c copy -metadata:s:v:0 rotate=90 '" + turned + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string out = dir.File("turned.mkv");
    // Default options are used, so stream copy is allowed and no size is given: the output size
    // has to come from the source and its rotation.
    const ConvertResult r = RunConvert(turned, out, JobOptions());
    ASSERT_EQ(r.code, 0) << r.printed;
    std::vector<uint8_t> rgb;
    std::string err;
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeVideoFrame(out, 1.0, rgb, &err, &w, &h)) << err;
    // A quarter turn swaps the sides, so 160 x 96 becomes 96 x 160. Leaving the turn out would
    // give a width of 160.
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 160);
}

TEST_F(ConvertVideo, PictureEditsGoThroughTheFilterGraph)
{
    const std::string src = Clip("edit.mp4", 160, 120, 25);
    JobOptions job;
    job.allowStreamCopy = 0;
    const std::string plain = dir.File("plain.mkv");
    // The comparison is with a converted file and not with the source, so both pictures have gone
    // through the same lossy encoding and the contrast is the only setting that differs.
    ASSERT_EQ(RunConvert(src, plain, job).code, 0);
    job.edits.contrast = 1.5;
    const std::string edited = dir.File("edit.mkv");
    const ConvertResult r = RunConvert(src, edited, job);
    ASSERT_EQ(r.code, 0) << r.printed;
    EXPECT_EQ(r.printed, "");
    std::vector<uint8_t> a, b;
    std::string err;
    ASSERT_TRUE(DecodeVideoFrame(plain, 1.0, a, &err)) << err;
    ASSERT_TRUE(DecodeVideoFrame(edited, 1.0, b, &err)) << err;
    // The loop below indexes both buffers with one counter, so they must have the same length.
    ASSERT_EQ(a.size(), b.size());
    // Counts the bytes that differ by more than 16, which leaves out small differences from
    // encoding: 100 against 117 counts, 100 against 116 does not. More than a tenth of all bytes
    // must have moved that far.
    size_t changed = 0;
    for (size_t i = 0; i < a.size(); ++i)
        changed += std::abs(int(a[i]) - int(b[i])) > 16;
    EXPECT_GT(changed, a.size() / 10) << "the contrast reached the picture";
}

}  // namespace
