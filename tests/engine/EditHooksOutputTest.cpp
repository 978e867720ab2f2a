// The editing operations of MediaConverter (cut, segment, merge, title page,
// reverse) checked picture by picture: every output frame's time, and what it
// shows. The inputs are made by the ffmpeg program: a clip whose eight black
// and white bars spell its frame number, plain fields with text subtitles, and
// a two-colour field turned by a display matrix. Outputs are Matroska where
// an MP4 edit list would hide a wrong start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AvHandles.h"
#include "MediaConverter.h"
#include "MediaFixture.h"
#include "MediaStages.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

using namespace bvtest;

namespace {

constexpr double kFps = 25;

// One decoded output picture: its time and what it shows.
struct Picture {
    double time = 0;                 // seconds
    double red = 0, green = 0, blue = 0;  // mean levels 0..255
    double white = 0;                // share of near-white pixels (burnt-in text)
    int frame = 0;                   // the number the eight bars spell (bit 0 on the left)

    bool IsRed() const { return red > 150 && green < 80 && blue < 80; }
};

// Every picture of the file's video stream in presentation order.
std::vector<Picture> DecodePictures(const std::string& path)
{
    std::vector<Picture> pictures;
    DecodedInput input;
    if (OpenDecodedInput(input, path, AVMEDIA_TYPE_VIDEO) != 0)
        return pictures;
    AVFormatContext* ic = input.demuxer.FormatContext();
    const AVRational tb = ic->streams[input.index]->time_base;
    AVCodecContext* dec = input.decoder.CodecContext();
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* rgb = av_frame_alloc();
    SwsContext* sws = nullptr;
    auto take = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
            av_frame_unref(rgb);
            rgb->format = AV_PIX_FMT_RGB24;
            rgb->width = frame->width;
            rgb->height = frame->height;
            if (!sws || av_frame_get_buffer(rgb, 0) < 0)
                return;
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, rgb->data, rgb->linesize);
            Picture p;
            p.time = double(frame->best_effort_timestamp) * av_q2d(tb);
            const int w = frame->width, h = frame->height;
            double sum[3] = {};
            double bars[8] = {};
            int white = 0;
            for (int y = 0; y < h; ++y) {
                const uint8_t* row = rgb->data[0] + ptrdiff_t(y) * rgb->linesize[0];
                for (int x = 0; x < w; ++x) {
                    const uint8_t* px = row + x * 3;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += px[c];
                    white += px[0] > 170 && px[1] > 170 && px[2] > 170;
                    const int bar = x * 8 / w, inBar = x * 8 % w;  // the middle half of each bar
                    if (inBar >= w / 4 && inBar < 3 * w / 4)
                        bars[bar] += px[1];
                }
            }
            const double n = double(w) * h;
            p.red = sum[0] / n;
            p.green = sum[1] / n;
            p.blue = sum[2] / n;
            p.white = white / n;
            for (int b = 0; b < 8; ++b)
                p.frame |= (bars[b] / (n / 16) > 128) << b;
            pictures.push_back(p);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == input.index && avcodec_send_packet(dec, pkt) == 0)
            take();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    take();
    sws_freeContext(sws);
    FreeHandle<AVFramePtr>(rgb);
    FreeHandle<AVFramePtr>(frame);
    FreeHandle<AVPacketPtr>(pkt);
    std::sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) { return a.time < b.time; });
    return pictures;
}

// The pictures whose time lies in [from, to).
std::vector<Picture> Between(const std::vector<Picture>& all, double from, double to)
{
    std::vector<Picture> out;
    for (const auto& p : all)
        if (p.time >= from - 1e-6 && p.time < to - 1e-6)
            out.push_back(p);
    return out;
}

constexpr double kText = 0.0005;    // a share of white pixels that burnt-in text gives
constexpr double kNoText = 0.0001;

double MostWhite(const std::vector<Picture>& pictures)
{
    double most = 0;
    for (const auto& p : pictures)
        most = std::max(most, p.white);
    return most;
}

// A job whose output takes the input's subtitles burnt in: a cropped picture
// carries no subtitle stream (the crop keeps the whole 320 x 240 field).
JobOptions BurnInJob()
{
    JobOptions job;
    job.edits.cropLeft = job.edits.cropTop = 0;
    job.edits.cropWidth = 320;
    job.edits.cropHeight = 240;
    return job;
}

class EditHooksOutput : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }

    static void Run(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

    // `seconds` at 25 fps of eight bars, white where the frame number has a
    // bit set (bit 0 on the left), with a tone beside them; a key frame every
    // second.
    std::string Bars(const char* name, double seconds)
    {
        const std::string path = dir.File(name);
        const std::string d = std::to_string(seconds);
        Run("ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=black:s=96x64:r=25:d=" + d +
            ",format=gray,geq=lum=255*mod(floor(N/pow(2\\,floor(X/12)))\\,2)' -f lavfi -i 'sine=f=440:d=" + d +
            "' -c:v libx264 -g 25 -crf 4 -pix_fmt yuv420p -c:a aac '" + path + "'");
        return path;
    }

    // A dark 320 x 240 field of 2 s with a tone; with a text subtitle over all of it
    // when asked.
    std::string Field(const char* name, bool subtitled)
    {
        const std::string path = dir.File(name);
        std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x202040:s=320x240:r=25:d=2 "
                          "-f lavfi -i sine=f=440:d=2 ";
        if (subtitled) {
            EXPECT_TRUE(WriteText(dir.File("cue.srt"), "1\n00:00:00,000 --> 00:00:02,000\nXXXXXXXXXXXX\n"));
            cmd += "-i '" + dir.File("cue.srt") + "' -map 0 -map 1 -map 2 -c:s srt ";
        }
        Run(cmd + "-c:v libx264 -pix_fmt yuv420p -c:a aac '" + path + "'");
        return path;
    }

    // A 96 x 64 field, red on the left and blue on the right, 2 s with a tone;
    // turned a quarter clockwise by a display matrix when asked.
    std::string TwoColours(const char* name, bool turned)
    {
        const std::string plain = dir.File(std::string("plain-") + name);
        Run("ffmpeg -nostdin -v error -y -f lavfi -i "
            "'color=c=red:s=96x64:r=25:d=2,drawbox=x=48:y=0:w=48:h=64:color=blue:t=fill' "
            "-f lavfi -i sine=f=440:d=2 -c:v libx264 -pix_fmt yuv420p -c:a aac '" + plain + "'");
        if (!turned)
            return plain;
        std::string err;
        EXPECT_EQ(WriteRotatedCopy(plain, dir.File(name), 90, &err), 2) << err;
        return dir.File(name);
    }

    // A red field of 1 s.
    std::string RedTitle()
    {
        const std::string path = dir.File("title.mp4");
        Run("ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=320x240:r=25:d=1 -c:v libx264 -pix_fmt yuv420p '" + path + "'");
        return path;
    }

    TempDir dir;
};

// The pictures show, in this order, the source frames of each run (first to
// last, both included), one picture every 40 ms.
void ExpectFrames(const std::vector<Picture>& pictures, const std::vector<std::pair<int, int>>& runs)
{
    std::vector<int> expected;
    for (const auto& [first, last] : runs)
        for (int f = first; f <= last; ++f)
            expected.push_back(f);
    EXPECT_EQ(pictures.size(), expected.size());
    for (size_t i = 0; i < std::min(pictures.size(), expected.size()); ++i) {
        EXPECT_EQ(pictures[i].frame, expected[i]) << "picture " << i << " at " << pictures[i].time;
        if (i > 0) {
            EXPECT_NEAR(pictures[i].time - pictures[i - 1].time, 1 / kFps, 0.005) << "picture " << i;
        }
    }
}

// The container may start the pictures a little late (behind the sound's
// encoder delay), never by a picture's time or more.
constexpr double kStartSlack = 0.07;

// Each kept range starts where the one before ends: 0.5-1.5 s and 3.5-4.5 s
// give frames 13-37 and 88-112, one after the other from the start.
TEST_F(EditHooksOutput, CutPicturesFollowEachOtherWithoutRepeats)
{
    const std::string src = Bars("bars.mp4", 6);
    MediaConverter c;
    JobOptions job;
    job.timeRanges = {{500000, 1500000}, {3500000, 4500000}};
    ASSERT_EQ(c.Cut(src, dir.File("cut.mkv"), job), 0) << c.GetError().message << c.GetError().where;
    const std::vector<Picture> out = DecodePictures(dir.File("cut.mkv"));
    ASSERT_FALSE(out.empty());
    EXPECT_LT(out.front().time, kStartSlack);
    ExpectFrames(out, {{13, 37}, {88, 112}});
}

// A part cut out of the middle of a file holds that part only: 3-5 s gives
// frames 75-125 from the start of the part.
TEST_F(EditHooksOutput, SegmentPartHoldsOnlyItsRange)
{
    const std::string src = Bars("clip.mp4", 6);
    MediaConverter c;
    JobOptions job;
    job.timeRanges = {{3000000, 5000000}};
    ASSERT_EQ(c.Segment(src, SegmentNaming{}, "mkv", nullptr, nullptr, job), 0) << c.GetError().message;
    const std::vector<Picture> out = DecodePictures(dir.File("clip_3000000_5000000.mkv"));
    ASSERT_FALSE(out.empty());
    EXPECT_LT(out.front().time, kStartSlack);
    ExpectFrames(out, {{75, 125}});
}

// Each input of a merge is shown with its own subtitles only: the first
// input's burnt-in text does not come back over the second, and the second's
// own text is burnt in although the first had none.
TEST_F(EditHooksOutput, MergeBurnsInEachInputsOwnSubtitles)
{
    const std::string plain = Field("plain.mkv", false);
    const std::string subtitled = Field("subtitled.mkv", true);
    const struct {
        const char* name;
        std::string first, second;
        bool firstText, secondText;
    } kCases[] = {
        {"text-then-plain.mkv", subtitled, plain, true, false},
        {"plain-then-text.mkv", plain, subtitled, false, true},
    };
    for (const auto& k : kCases) {
        MediaConverter c;
        testing::internal::CaptureStdout();
        const int ret = c.Merge({k.first, k.second}, dir.File(k.name), BurnInJob());
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ret, 0) << k.name << printed;
        const std::vector<Picture> out = DecodePictures(dir.File(k.name));
        const auto first = Between(out, 0.2, 1.8), second = Between(out, 2.3, 3.9);
        ASSERT_GT(first.size(), 30u) << k.name;
        ASSERT_GT(second.size(), 30u) << k.name;
        EXPECT_EQ(MostWhite(first) > kText, k.firstText) << k.name << " " << MostWhite(first);
        EXPECT_EQ(MostWhite(second) > kText, k.secondText) << k.name << " " << MostWhite(second);
    }
}

// The first input's display matrix turns only its own pictures: a second,
// unturned input keeps red left and blue right, letterboxed into the
// portrait output that the first input set.
TEST_F(EditHooksOutput, MergeTurnsEachInputByItsOwnDisplayMatrix)
{
    const std::string turned = TwoColours("turned.mp4", true);
    const std::string plain = TwoColours("level.mp4", false);
    MediaConverter c;
    testing::internal::CaptureStdout();
    const int ret = c.Merge({turned, plain}, dir.File("both.mkv"), JobOptions());
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ret, 0) << printed;
    std::vector<uint8_t> rgb;
    std::string err;
    int w = 0, h = 0;
    const auto at = [&](int x, int y) { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; };
    const auto isRed = [](const uint8_t* p) { return p[0] > 150 && p[2] < 100; };
    const auto isBlue = [](const uint8_t* p) { return p[2] > 150 && p[0] < 100; };
    ASSERT_TRUE(DecodeVideoFrame(dir.File("both.mkv"), 1.0, rgb, &err, &w, &h)) << err;
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 96);
    EXPECT_TRUE(isRed(at(w / 2, h / 4)));   // turned clockwise: the red left half on top
    EXPECT_TRUE(isBlue(at(w / 2, 3 * h / 4)));
    ASSERT_TRUE(DecodeVideoFrame(dir.File("both.mkv"), 3.0, rgb, &err, &w, &h)) << err;
    EXPECT_TRUE(isRed(at(w / 4, h / 2)));   // level: red left, blue right
    EXPECT_TRUE(isBlue(at(3 * w / 4, h / 2)));
    EXPECT_FALSE(isRed(at(w / 2, 4)));      // the bars above and below the letterbox
    EXPECT_FALSE(isBlue(at(w / 2, h - 5)));
}

// The title picture fills the output from 0 to the title duration, one
// picture per 40 ms, and the main input follows from its first picture on.
TEST_F(EditHooksOutput, TitlePictureFillsTheTitleDurationAndTheMainInputFollowsWhole)
{
    const std::string main = Bars("main.mp4", 2);
    MediaConverter c;
    JobOptions job;
    job.titlePage.titleFile = RedTitle();
    job.titlePage.titleDuration = 1000000;
    testing::internal::CaptureStdout();
    const int ret = c.TitlePage(main, dir.File("titled.mkv"), job);
    testing::internal::GetCapturedStdout();  // the frame times the operation prints
    ASSERT_EQ(ret, 0) << c.GetError().message << c.GetError().where;
    const std::vector<Picture> out = DecodePictures(dir.File("titled.mkv"));
    ASSERT_GT(out.size(), 25u);
    EXPECT_LT(out.front().time, kStartSlack);
    for (size_t i = 0; i < 25; ++i)
        EXPECT_TRUE(out[i].IsRed()) << "title picture " << i << " at " << out[i].time;
    const std::vector<Picture> rest(out.begin() + 25, out.end());
    ExpectFrames(rest, {{0, 49}});
    EXPECT_NEAR(rest.front().time - out.front().time, 1.0, 1e-3);
}

// The main input's burnt-in subtitles stay on the main input: the title page
// before it (the title file's picture at 0.5 s) shows none, its own pictures do.
TEST_F(EditHooksOutput, TitlePageCarriesNoSubtitlesOfTheMainInput)
{
    const std::string main = Field("main.mkv", true);
    MediaConverter c;
    JobOptions job = BurnInJob();
    job.titlePage.titleFile = RedTitle();
    job.titlePage.titleDuration = 1500000;
    job.titlePage.stillTime = 500000;
    testing::internal::CaptureStdout();
    const int ret = c.TitlePage(main, dir.File("titled.mkv"), job);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ret, 0) << c.GetError().message << c.GetError().where;
    const std::vector<Picture> out = DecodePictures(dir.File("titled.mkv"));
    const auto title = Between(out, 0, 1.4), rest = Between(out, 1.6, 3.4);
    ASSERT_FALSE(title.empty());
    ASSERT_GT(rest.size(), 30u);
    EXPECT_TRUE(title.front().IsRed());
    EXPECT_LT(MostWhite(title), kNoText);
    EXPECT_GT(MostWhite(rest), kText);
}

// A reversed video leaves burnt-in subtitles out: timed by the mirrored
// timestamps, they would land on other pictures than their own.
TEST_F(EditHooksOutput, ReversedVideoShowsNoSubtitlesOverOtherPictures)
{
    const std::string src = Field("forward.mkv", true);
    MediaConverter c;
    JobOptions job = BurnInJob();
    job.edits.reverse = 1;
    testing::internal::CaptureStdout();
    const int ret = c.Convert(src, dir.File("backward.mkv"), job);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ret, 0) << printed;
    const std::vector<Picture> out = DecodePictures(dir.File("backward.mkv"));
    ASSERT_GT(out.size(), 40u);
    EXPECT_LT(MostWhite(out), kNoText);
}

}  // namespace
