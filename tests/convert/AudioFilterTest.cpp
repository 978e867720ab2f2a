// The effect-linker holder driven directly, call by call.
#include "AvHandles.h"
#include "ConvertTestUtil.h"
#include "MCAudioConvertBase.h"

namespace {

AVFrame* Samples(int n, int64_t pts, float value)
{
    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = 44100;
    f->nb_samples = n;
    f->pts = pts;
    av_channel_layout_default(&f->ch_layout, 2);
    av_frame_get_buffer(f, 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            reinterpret_cast<float*>(f->extended_data[c])[i] = value;
    return f;
}

TEST(AudioFilter, AddEffectsSkipsUnknownTypesAndEmptiesTheList)
{
    MCAudioFilter filter;
    EffectArgList list;
    list.push_back(convtest::VolumeEffect(0.5f));
    list.emplace_back(QAE::AEEffectType(77), QAE::__gnrArg());
    EXPECT_EQ(filter.AddEffects(list), 0);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(filter.Configure(AV_SAMPLE_FMT_FLTP, 2, 44100, AV_SAMPLE_FMT_FLTP, 2, 44100, 1024), 0);
    ASSERT_EQ(filter.Start(), 0);
    AVFrame* in = Samples(2048, 0, 0.8f);
    ASSERT_EQ(filter.SendFrame(in), 0);
    FreeHandle<AVFramePtr>(in);
    AVFrame* out = av_frame_alloc();
    ASSERT_EQ(filter.ReceiveFrame(out), 0);
    EXPECT_EQ(out->nb_samples, 1024);
    EXPECT_NEAR(reinterpret_cast<float*>(out->extended_data[0])[100], 0.4f, 1e-5);  // the volume effect ran
    FreeHandle<AVFramePtr>(out);
}

TEST(AudioFilter, FrameSizeRuleAndStop)
{
    MCAudioFilter filter;
    ASSERT_EQ(filter.Configure(AV_SAMPLE_FMT_FLTP, 2, 44100, AV_SAMPLE_FMT_S16, 2, 44100, 1024), 0);
    EXPECT_EQ(filter.frameSize, 1024);
    ASSERT_EQ(filter.Start(), 0);
    AVFrame* in = Samples(1024, 0, 0.25f);
    ASSERT_EQ(filter.SendFrame(in), 0);
    FreeHandle<AVFramePtr>(in);
    AVFrame* out = av_frame_alloc();
    EXPECT_EQ(filter.ReceiveFrame(out), AVERROR(EAGAIN));  // exactly one frame waits: not more than a frame
    in = Samples(10, 1024, 0.25f);
    ASSERT_EQ(filter.SendFrame(in), 0);
    FreeHandle<AVFramePtr>(in);
    ASSERT_EQ(filter.ReceiveFrame(out), 0);
    EXPECT_EQ(out->nb_samples, 1024);
    // Stop ends the input: what the chain holds comes out, then the end.
    ASSERT_EQ(filter.Stop(), 0);
    EXPECT_EQ(filter.running, 0);
    ASSERT_EQ(filter.ReceiveFrame(out), 0);  // the 10 left, padded to a whole frame
    EXPECT_EQ(out->nb_samples, 1024);
    EXPECT_EQ(reinterpret_cast<const int16_t*>(out->data[0])[0], 8192);        // 0.25 of full scale
    EXPECT_EQ(reinterpret_cast<const int16_t*>(out->data[0])[2 * 10], 0);      // the padding is silent
    EXPECT_EQ(filter.ReceiveFrame(out), AVERROR_EOF);
    // Exactly a frame waiting after Start is not handed out; after Stop it is.
    MCAudioFilter other;
    ASSERT_EQ(other.Configure(AV_SAMPLE_FMT_FLTP, 2, 44100, AV_SAMPLE_FMT_FLTP, 2, 44100, 256), 0);
    ASSERT_EQ(other.Start(), 0);
    in = Samples(256, 0, 0.1f);
    ASSERT_EQ(other.SendFrame(in), 0);
    FreeHandle<AVFramePtr>(in);
    EXPECT_EQ(other.ReceiveFrame(out), AVERROR(EAGAIN));
    ASSERT_EQ(other.Stop(), 0);
    ASSERT_EQ(other.ReceiveFrame(out), 0);
    EXPECT_EQ(out->nb_samples, 256);
    EXPECT_NEAR(reinterpret_cast<const float*>(out->extended_data[1])[255], 0.1f, 1e-6);
    EXPECT_EQ(other.ReceiveFrame(out), AVERROR_EOF);
    FreeHandle<AVFramePtr>(out);
}

}  // namespace
