// A generated video read by the demuxer and decoded by the decoder, then
// converted: the frames a re-encoding conversion would hand its encoder.
#include <gtest/gtest.h>

#include "AvHandles.h"
#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "MediaFixture.h"
#include "PictureTestUtil.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace picturetest;

// Connects demuxer, decoder and frame converter by hand and checks the frames that come out. Each
// video packet goes to the decoder, each decoded frame goes to the converter, and the converter is
// emptied before the next frame is sent. At the end of the file the stages are drained in the same
// order: first the decoder with a null packet, then the converter with Flush. Draining the
// converter first would shut out the frames still inside the decoder.
TEST(DecodePath, GeneratedVideoThroughTheConverter)
{
    bvtest::QuietFfmpegLog();
    bvtest::TempDir dir;
    // The first case halves both sides; the second asks for 120x160, exactly the turned 160x120
    // source, so no scaling is needed.
    const struct { const char* file; int outW, outH; int rotation; } kCases[] = {
        {"clip.mkv", 80, 60, 0},
        {"clip.avi", 120, 160, 90},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        bvtest::WriteOptions o;
        o.video.width = 160;
        o.video.height = 120;
        o.video.fps = 25;
        o.video.pattern = bvtest::VideoPattern::MovingSquare;
        std::string err;
        ASSERT_TRUE(bvtest::WriteVideoOnly(dir.File(c.file), 2.0, o, &err)) << err;

        MCDeMuxerBase demuxer;
        ASSERT_EQ(demuxer.InitDeMuxer(dir.File(c.file).c_str(), nullptr), 0);
        ASSERT_GE(demuxer.m_videoIndex, 0);
        const AVStream* st = demuxer.FormatContext()->streams[demuxer.m_videoIndex];
        MCDeCoderBase decoder;
        ASSERT_EQ(decoder.InitDeCoder(st->codecpar, st->time_base, nullptr), 0);
        decoder.CodecContext()->framerate = AVRational{25, 1};

        // No encoder is opened: this context just tells the converter the size, format and rate
        // wanted.
        CodecCtxPtr enc(avcodec_alloc_context3(nullptr));
        enc->width = c.outW;
        enc->height = c.outH;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->framerate = AVRational{25, 1};
        enc->time_base = AVRational{1, 25};
        VideoFilterSettings s;
        s.rotation = c.rotation;
        s.contrast = 1.3;
        MCImageConvertBase conv(s);
        ASSERT_EQ(conv.InitConvert(decoder.CodecContext(), enc.get(), -1), 0) << conv.m_error.message;

        std::vector<FramePtr> out;
        FramePtr frame(av_frame_alloc());
        AVPacket* pkt = av_packet_alloc();
        // EAGAIN from Collect means the converter has given what it can and wants more input; EOF
        // here would mean it ended too early.
        auto drainDecoder = [&] {
            while (decoder.ReceiveFrame(frame.get(), nullptr) == 0) {
                ASSERT_EQ(conv.SendFrameConvert(frame.get()), 0) << conv.m_error.message;
                ASSERT_EQ(Collect(conv, out), AVERROR(EAGAIN));
            }
        };
        while (demuxer.GetStreamPacket(pkt) == 0) {
            if (pkt->stream_index == demuxer.m_videoIndex) {
                decoder.SendPacket(pkt);
                drainDecoder();
            }
            // Packets of other streams have to be released too, so this stands outside the
            // condition.
            av_packet_unref(pkt);
        }
        decoder.SendPacket(nullptr);
        drainDecoder();
        FreeHandle<AVPacketPtr>(pkt);
        ASSERT_EQ(conv.Flush(), 0);
        EXPECT_EQ(Collect(conv, out), AVERROR_EOF);

        // 2.0 s at 25 per second gives 50 frames, numbered 0 to 49 in the encoder's 1/25 time
        // base.
        ASSERT_EQ(out.size(), 50u);
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i]->width, c.outW);
            EXPECT_EQ(out[i]->height, c.outH);
            EXPECT_EQ(out[i]->format, AV_PIX_FMT_YUV420P);
            EXPECT_EQ(out[i]->pts, int64_t(i));
        }
        // The square moves, so consecutive pictures differ.
        EXPECT_GT(LumaDiff(out[0].get(), out[25].get(), 0, 0, c.outW, c.outH), 20);
    }
}
