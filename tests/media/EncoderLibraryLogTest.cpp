// Some encoder libraries print past FFmpeg's log level, straight to standard
// error (x265 its banner and settings). Opening such an encoder, to encode or
// to lend a copied stream its parameters, must print nothing there.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "MCEnCoderBase.h"

namespace {

// Lets a unique_ptr own an AVDictionary. av_dict_free wants the address of a pointer and nulls it,
// which here affects only the parameter.
struct DictFree {
    void operator()(AVDictionary* d) const noexcept { av_dict_free(&d); }
};

// Encodes `count` grey pictures and counts the key frames that come out.
int KeyFrames(MCEnCoderBase& encoder, int count)
{
    const AVCodecContext* ctx = encoder.CodecContext();
    int keys = 0;
    AVPacket* packet = av_packet_alloc();
    // One round more than there are pictures: the last sends a null frame, which starts draining,
    // so that packets the encoder held back are counted too.
    for (int i = 0; i <= count; ++i) {
        AVFrame* frame = nullptr;
        if (i < count) {
            frame = av_frame_alloc();
            frame->format = ctx->pix_fmt;
            frame->width = ctx->width;
            frame->height = ctx->height;
            if (av_frame_get_buffer(frame, 0) < 0)
                break;
            // Planes 1 and 2 are chroma with half the rows, as in 4:2:0: a height of 48 gives 48
            // luma rows and 24 rows in each chroma plane.
            for (int p = 0; p < 3; ++p)
                std::memset(frame->data[p], 128, size_t(frame->linesize[p]) * (p ? ctx->height / 2 : ctx->height));
            frame->pts = i;
        }
        int ret = encoder.SendFrame(frame, nullptr);
        av_frame_free(&frame);
        // One picture may give no packet or several, so packets are taken until EnCodeFrame
        // returns something other than 0. A failed send skips the loop.
        while (ret >= 0 && (ret = encoder.EnCodeFrame(packet)) == 0)
            keys += (packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
    }
    av_packet_free(&packet);
    return keys;
}

TEST(EncoderLibraryLog, OpeningAnHevcEncoderPrintsNothingToStandardError)
{
    if (!avcodec_find_encoder_by_name("libx265"))
        GTEST_SKIP() << "this FFmpeg build has no libx265";
    const struct {
        const char* what;
        std::unique_ptr<MCEnCoderBase> encoder;
        const char* params;  // x265-params given by the job, or null
    } kCases[] = {
        {"encoding", std::make_unique<MCEnCoderBase>(), nullptr},
        {"encoding with the job's own x265 parameters", std::make_unique<MCEnCoderBase>(), "keyint=30"},
        {"a copied stream", std::make_unique<MCEnCoderStreamCopy>(), nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        AVCodecParameters* par = avcodec_parameters_alloc();
        ASSERT_NE(par, nullptr);
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_HEVC;
        par->width = 64;
        par->height = 48;
        par->format = AV_PIX_FMT_YUV420P;
        AVDictionary* opts = nullptr;
        if (c.params)
            av_dict_set(&opts, "x265-params", c.params, 0);
        // The capture spans only InitEnCoder and ends before the first ASSERT on its result, since
        // an early return in between would leave standard error redirected.
        testing::internal::CaptureStderr();
        const int ret = c.encoder->InitEnCoder(par, AVRational{1, 25}, &opts, nullptr);
        const std::string printed = testing::internal::GetCapturedStderr();
        // The call may change opts, so ownership is taken afterwards. Whatever entries are left
        // are then freed even if the ASSERT below leaves the test.
        std::unique_ptr<AVDictionary, DictFree> left(opts);
        avcodec_parameters_free(&par);
        ASSERT_EQ(ret, 0) << c.encoder->m_error.message;
        EXPECT_TRUE(avcodec_is_open(c.encoder->CodecContext()));
        EXPECT_EQ(printed, "");
        if (c.params) {
            // Pictures 0 to 60 with keyint=30 give key frames at 0, 30 and 60. With 60 pictures
            // the third would not be reached.
            EXPECT_EQ(KeyFrames(*c.encoder, 61), 3) << "the job's own parameters still apply: a key frame every 30";
        }
    }
}

}  // namespace
