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

TEST(AudioFilter, FrameSizeRuleDrainAndStop)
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
    ASSERT_EQ(filter.Drain(), 0);
    ASSERT_EQ(filter.ReceiveFrame(out), 0);  // the 10 left, padded to a whole frame
    EXPECT_EQ(out->nb_samples, 1024);
    EXPECT_EQ(filter.ReceiveFrame(out), AVERROR_EOF);
    // Stop stops: nothing goes in or comes out any more.
    MCAudioFilter other;
    ASSERT_EQ(other.Configure(AV_SAMPLE_FMT_FLTP, 2, 44100, AV_SAMPLE_FMT_FLTP, 2, 44100, 256), 0);
    ASSERT_EQ(other.Start(), 0);
    in = Samples(2048, 0, 0.1f);
    ASSERT_EQ(other.SendFrame(in), 0);
    EXPECT_EQ(other.Stop(), 0);
    EXPECT_EQ(other.ReceiveFrame(out), AVERROR_EOF);
    EXPECT_LT(other.SendFrame(in), 0);
    FreeHandle<AVFramePtr>(in);
    FreeHandle<AVFramePtr>(out);
}

}  // namespace
