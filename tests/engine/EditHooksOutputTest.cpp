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

}  // namespace
