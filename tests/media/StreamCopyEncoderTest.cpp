// The encoder object of a copied stream: its context carries the stream's
// parameters to the output and is opened with the job's options, so that an
// option the encoder cannot take shows at set-up, not later.
#include <gtest/gtest.h>

#include <string>

#include "MCEnCoderBase.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

struct DictFree {
    void operator()(AVDictionary* d) const noexcept { av_dict_free(&d); }
};

AVCodecParameters* VideoParams(AVCodecID id, AVCodecParameters* par)
{
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = id;
    par->width = 64;
    par->height = 48;
    par->format = AV_PIX_FMT_YUV420P;
    return par;
}

TEST(StreamCopyEncoder, OpensItsContextWithTheOptions)
{
    const struct {
        const char* what;
        AVCodecID codec;
        const char* option;  // name=value, or null
        int want;
        bool open;           // the context is open afterwards
        bool optionTaken;    // the option left the dictionary
    } kCases[] = {
        {"an option the encoder takes", AV_CODEC_ID_MPEG2VIDEO, "g=12", 0, true, true},
        {"no options", AV_CODEC_ID_MPEG2VIDEO, nullptr, 0, true, true},
        {"a value the encoder refuses", AV_CODEC_ID_MPEG2VIDEO, "g=twelve", AVERROR(EINVAL), false, false},
        // A codec FFmpeg can only decode is copied with a generic context.
        {"no encoder for the codec", AV_CODEC_ID_VP6, "g=12", 0, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        AVCodecParameters* raw = avcodec_parameters_alloc();
        ASSERT_NE(raw, nullptr);
        VideoParams(c.codec, raw);
        AVDictionary* opts = nullptr;
        if (c.option) {
            ASSERT_EQ(av_dict_parse_string(&opts, c.option, "=", ",", 0), 0);
        }
        MCEnCoderStreamCopy enc;
        const int ret = enc.InitEnCoder(raw, AVRational{1, 25}, &opts, nullptr);
        std::unique_ptr<AVDictionary, DictFree> left(opts);
        avcodec_parameters_free(&raw);
        EXPECT_EQ(ret, c.want);
        if (ret == 0) {
            ASSERT_NE(enc.CodecContext(), nullptr);
            EXPECT_EQ(avcodec_is_open(enc.CodecContext()) != 0, c.open);
            EXPECT_EQ(enc.CodecContext()->width, 64);
            if (c.open && c.option) {
                EXPECT_EQ(enc.CodecContext()->gop_size, 12);
            }
        } else {
            EXPECT_EQ(enc.CodecContext(), nullptr);
            EXPECT_EQ(enc.m_error.code, c.want);
            EXPECT_EQ(enc.m_error.where, "MCEnCoderStreamCopy::InitEnCoder");
        }
        EXPECT_EQ(av_dict_get(left.get(), "g", nullptr, 0) == nullptr, c.optionTaken);
    }
}

}  // namespace
