// The audio converter on its own: frame sizes, the EAGAIN rule, rebuilding the
// chain on a change of rate or format without losing audio, draining, and
// chains that fail.
#include "AvHandles.h"
#include "ConvertTestUtil.h"
#include "FfmpegLogCapture.h"
#include "MCAudioConvertBase.h"

#include <cmath>

namespace {

using CtxPtr = AVCodecContextPtr;
using FramePtr = AVFramePtr;

// A context without a codec that is not opened. It only carries the sample format, rate and
// channel layout that the converter is told to expect from a decoder.
CtxPtr DecoderLike(AVSampleFormat fmt, int rate, int channels)
{
    CtxPtr c(avcodec_alloc_context3(nullptr));
    c->sample_fmt = fmt;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    return c;
}

// An opened encoder, so that frame size and capabilities are the real ones.
CtxPtr Encoder(const char* name, int rate, int channels)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    CtxPtr c(avcodec_alloc_context3(codec));
    // The first format the encoder lists, so the same helper can open PCM, AAC and AC-3 encoders,
    // which take different formats.
    c->sample_fmt = codec->sample_fmts[0];
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    // One tick per sample, so the timestamps in these tests can be read as sample counts.
    c->time_base = {1, rate};
    c->bit_rate = 128000;
    // Opening is what fills in frame_size, which the converter needs for cutting its frames.
    EXPECT_EQ(avcodec_open2(c.get(), codec, nullptr), 0) << name;
    return c;
}

// A sine frame of n samples in the given float planar or s16 format.
FramePtr Tone(AVSampleFormat fmt, int rate, int channels, int n, int64_t pts)
{
    FramePtr f(av_frame_alloc());
    f->format = fmt;
    f->sample_rate = rate;
    f->nb_samples = n;
    f->pts = pts;
    av_channel_layout_default(&f->ch_layout, channels);
    // Format, sample count and layout must be set before this call, which works out the buffer
    // sizes from them.
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i) {
            // The phase follows pts, not the index alone, so frames sent one after another form
            // one unbroken wave.
            const double v = 0.5 * std::sin(2 * M_PI * 440 * double(pts + i) / rate);
            // Planar float keeps one plane per channel. s16 is interleaved in a single plane, so
            // sample i of channel c sits at i * channels + c.
            if (fmt == AV_SAMPLE_FMT_FLTP)
                reinterpret_cast<float*>(f->extended_data[c])[i] = float(v);
            else
                reinterpret_cast<int16_t*>(f->data[0])[i * channels + c] = int16_t(v * 32767);
        }
    return f;
}

// Takes every frame the converter gives; returns the samples and checks that
// timestamps run on without gaps or steps back.
int64_t Drain(MCAudioConvertBase& conv, int64_t& nextPts, int frameSize, int& lastCode)
{
    // nextPts belongs to the caller, so the check goes on from one call to the next, also across a
    // rebuilt chain. AV_NOPTS_VALUE means that nothing has come out yet and the first frame sets
    // the start. lastCode tells why the loop ended: EAGAIN for more input, AVERROR_EOF for the
    // end.
    int64_t total = 0;
    FramePtr out(av_frame_alloc());
    while ((lastCode = conv.GetFrameConvert(out.get())) == 0) {
        if (nextPts != AV_NOPTS_VALUE) {
            EXPECT_EQ(out->pts, nextPts);
        }
        EXPECT_LE(out->nb_samples, frameSize);
        nextPts = out->pts + out->nb_samples;
        total += out->nb_samples;
    }
    return total;
}

TEST(AudioConverter, APcmEncoderGetsFramesOf2048Samples)
{
    auto dec = DecoderLike(AV_SAMPLE_FMT_FLTP, 44100, 2);
    auto enc = Encoder("pcm_s16le", 44100, 2);
    MCAudioConvertBase conv(AudioConvertSettings{});
    ASSERT_EQ(conv.InitConvert(dec.get(), enc.get(), -1), 0) << conv.m_error.message;
    // A PCM encoder sets no frame size of its own, so the converter falls back on 2048.
    EXPECT_EQ(conv.m_frameSize, 2048);
    // The frame is freed at the end of this statement, so the converter has to take what it needs
    // during the call. 5000 samples make two frames of 2048 and leave 904.
    ASSERT_EQ(conv.SendFrameConvert(Tone(AV_SAMPLE_FMT_FLTP, 44100, 2, 5000, 0).get()), 0);
    FramePtr out(av_frame_alloc());
    ASSERT_EQ(conv.GetFrameConvert(out.get()), 0);
    EXPECT_EQ(out->nb_samples, 2048);
    EXPECT_EQ(out->format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(out->pts, 0);
    ASSERT_EQ(conv.GetFrameConvert(out.get()), 0);
    EXPECT_EQ(out->pts, 2048);
    EXPECT_EQ(conv.GetFrameConvert(out.get()), AVERROR(EAGAIN));  // 904 left, not more than a frame
    ASSERT_EQ(conv.Flush(), 0);
    ASSERT_EQ(conv.GetFrameConvert(out.get()), 0);
    EXPECT_EQ(out->nb_samples, 904);  // PCM takes a short last frame: no padding
    EXPECT_EQ(conv.GetFrameConvert(out.get()), AVERROR_EOF);
}

TEST(AudioConverter, ExactlyOneFrameWaitingIsHeldUntilOneMoreSampleArrives)
{
    auto dec = DecoderLike(AV_SAMPLE_FMT_FLTP, 44100, 2);
    auto enc = Encoder("aac", 44100, 2);
    MCAudioConvertBase conv(AudioConvertSettings{});
    ASSERT_EQ(conv.InitConvert(dec.get(), enc.get(), -1), 0);
    ASSERT_EQ(conv.m_frameSize, 1024);
    FramePtr out(av_frame_alloc());
    ASSERT_EQ(conv.SendFrameConvert(Tone(AV_SAMPLE_FMT_FLTP, 44100, 2, 1024, 0).get()), 0);
    // 1024 samples are waiting, exactly one frame, and none is given: there must be more than a
    // frame before one is released, until Flush lifts that rule.
    EXPECT_EQ(conv.GetFrameConvert(out.get()), AVERROR(EAGAIN));
    // With 1025 samples waiting, one frame goes out and a single sample stays behind.
    ASSERT_EQ(conv.SendFrameConvert(Tone(AV_SAMPLE_FMT_FLTP, 44100, 2, 1, 1024).get()), 0);
    EXPECT_EQ(conv.GetFrameConvert(out.get()), 0);
    EXPECT_EQ(out->nb_samples, 1024);
    // The AAC encoder takes a short last frame too.
    ASSERT_EQ(conv.Flush(), 0);
    ASSERT_EQ(conv.GetFrameConvert(out.get()), 0);
    EXPECT_EQ(out->nb_samples, 1);
    EXPECT_EQ(conv.GetFrameConvert(out.get()), AVERROR_EOF);
}

TEST(AudioConverter, AFixedFrameEncoderGetsItsLastFramePadded)
{
    auto dec = DecoderLike(AV_SAMPLE_FMT_FLTP, 44100, 2);
    auto enc = Encoder("ac3", 44100, 2);  // 1536 samples a frame, no short last frame
    ASSERT_EQ(enc->frame_size, 1536);
    MCAudioConvertBase conv(AudioConvertSettings{});
    ASSERT_EQ(conv.InitConvert(dec.get(), enc.get(), -1), 0);
    ASSERT_EQ(conv.SendFrameConvert(Tone(AV_SAMPLE_FMT_FLTP, 44100, 2, 2000, 0).get()), 0);
    ASSERT_EQ(conv.Flush(), 0);
    int64_t next = AV_NOPTS_VALUE;
    int code = 0;
    // 2000 samples are one full frame of 1536 and 464 more. The rest is filled up to 1536, so 3072
    // samples come out although only 2000 went in.
    EXPECT_EQ(Drain(conv, next, 1536, code), 2 * 1536);
    EXPECT_EQ(code, AVERROR_EOF);
}

TEST(AudioConverter, ARateLayoutOrFormatChangeRebuildsTheChainWithoutLosingAudio)
{
    auto dec = DecoderLike(AV_SAMPLE_FMT_FLTP, 44100, 2);
    auto enc = Encoder("pcm_s16le", 48000, 2);
    MCAudioConvertBase conv(AudioConvertSettings{});
    ASSERT_EQ(conv.InitConvert(dec.get(), enc.get(), -1), 0);
    int64_t next = AV_NOPTS_VALUE, total = 0;
    int code = 0;
    // 1 s at 44.1 kHz stereo float, then 1 s at 48 kHz, then 1 s mono s16 at 48 kHz.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(conv.SendFrameConvert(Tone(AV_SAMPLE_FMT_FLTP, 44100, 2, 4410, i * 4410).get()), 0);
        total += Drain(conv, next, 2048, code);
    }
    for (int i = 0; i < 10; ++i) {
        // Timestamps count in the rate of the frame itself. The second part starts at 48000
        // because one second has passed, although the first part ended at 44100 in its own units.
        ASSERT_EQ(conv.SendFrameConvert(Tone(AV_SAMPLE_FMT_FLTP, 48000, 2, 4800, 48000 + i * 4800).get()), 0);
        // The input rate the converter holds has followed the frame, which shows that the chain
        // was rebuilt during the send.
        EXPECT_EQ(conv.m_inRate, 48000);
        total += Drain(conv, next, 2048, code);
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(conv.SendFrameConvert(Tone(AV_SAMPLE_FMT_S16, 48000, 1, 4800, 96000 + i * 4800).get()), 0);
        EXPECT_EQ(conv.m_inFormat, AV_SAMPLE_FMT_S16);
        total += Drain(conv, next, 2048, code);
    }
    ASSERT_EQ(conv.Flush(), 0);
    // The same next is used for all three parts, so the check in Drain also covers both changes:
    // each new chain has to continue exactly where the old one ended.
    total += Drain(conv, next, 2048, code);
    EXPECT_EQ(code, AVERROR_EOF);
    // A rebuild that dropped what the old resampler still held would make the total fall short of
    // 144000. 48 samples are the millisecond allowed.
    EXPECT_NEAR(double(total), 3 * 48000.0, 48.0);  // 3 s of output, within a millisecond
}

TEST(AudioConverter, TheNextTimestampIsRescaledWithTheRate)
{
    auto dec = DecoderLike(AV_SAMPLE_FMT_FLTP, 44100, 2);
    auto enc = Encoder("pcm_s16le", 44100, 2);
    MCAudioConvertBase conv(AudioConvertSettings{});
    ASSERT_EQ(conv.InitConvert(dec.get(), enc.get(), -1), 0);
    ASSERT_EQ(conv.SendFrameConvert(Tone(AV_SAMPLE_FMT_FLTP, 44100, 2, 44100, 0).get()), 0);
    EXPECT_EQ(conv.m_nextPts, 44100);
    // A frame without a timestamp, so the converter has to supply one from what it has counted so
    // far.
    FramePtr f = Tone(AV_SAMPLE_FMT_FLTP, 48000, 2, 480, AV_NOPTS_VALUE);
    ASSERT_EQ(conv.SendFrameConvert(f.get()), 0);
    // The timestamp is written into the caller's frame, which is why f is kept here instead of
    // being passed as a temporary.
    EXPECT_EQ(f->pts, 48000);  // 44100 samples at 44.1 kHz are 48000 at 48 kHz
    // 48000 plus the 480 samples of this frame, now in units of the new rate.
    EXPECT_EQ(conv.m_nextPts, 48480);
}

// A failing chain ends the conversion with the engine's own text for the code
// in the record, and the chain's reason in the log.
TEST(AudioConverter, AChainThatFailsEndsTheConversionAndLogsItsReason)
{
    auto dec = DecoderLike(AV_SAMPLE_FMT_FLTP, 44100, 2);
    auto enc = Encoder("pcm_s16le", 44100, 2);
    {
        // A frame the chain cannot take is not silently lost.
        MCAudioConvertBase conv(AudioConvertSettings{});
        ASSERT_EQ(conv.InitConvert(dec.get(), enc.get(), -1), 0);
        // Describes 1024 samples but gets no buffer, as av_frame_get_buffer is not called for it.
        FramePtr empty(av_frame_alloc());
        empty->format = AV_SAMPLE_FMT_FLTP;
        empty->sample_rate = 44100;
        empty->nb_samples = 1024;
        av_channel_layout_default(&empty->ch_layout, 2);
        bvtest::FfmpegLogCapture log(AV_LOG_ERROR);
        // The error is reported by the send itself. Had it returned 0, the caller would have gone
        // on with 1024 samples missing.
        EXPECT_EQ(conv.SendFrameConvert(empty.get()), AVERROR(EIO));
        EXPECT_EQ(conv.m_error.where, "MCAudioConvertBase::SendFrameConvert");
        EXPECT_EQ(conv.m_error.message, "IO端口异常");
        EXPECT_EQ(log.Count("without data"), 1u) << log.Text();
    }
    {
        AudioConvertSettings s;
        IAEArg* a = QAE::__gnrArg();
        // The chain is built in InitConvert, so a bad effect value shows up there, before any
        // frame is sent, and is recorded under ConfigureFilter.
        a->SetFloat(QAE::kArgVolumeRatio, 1000.0f);  // out of range
        s.effects.emplace_back(QAE::AE_EFFECT_VOLUME, a);
        MCAudioConvertBase conv(s);
        bvtest::FfmpegLogCapture log(AV_LOG_ERROR);
        EXPECT_EQ(conv.InitConvert(dec.get(), enc.get(), -1), AVERROR(EIO));
        EXPECT_EQ(conv.m_error.where, "MCAudioConvertBase::ConfigureFilter");
        EXPECT_EQ(conv.m_error.message, "IO端口异常");
        EXPECT_EQ(log.Count("out of range"), 1u) << log.Text();
    }
    {
        // An effect type the library does not know is left out.
        AudioConvertSettings s;
        s.effects.emplace_back(QAE::AEEffectType(77), QAE::__gnrArg());
        MCAudioConvertBase conv(s);
        // Set-up succeeds: one unknown effect does not fail the whole conversion, unlike a known
        // effect with a bad value.
        EXPECT_EQ(conv.InitConvert(dec.get(), enc.get(), -1), 0);
    }
}

// Each frame's timestamp is compared with the place where the last one ended. At 44.1 kHz a tenth
// of a second is 4410 samples.
TEST(AudioConverter, GapFillInsertsSilenceForAGapLongerThanATenthOfASecond)
{
    auto dec = DecoderLike(AV_SAMPLE_FMT_FLTP, 44100, 1);
    auto enc = Encoder("pcm_s16le", 44100, 1);
    MCAudioConvertBase conv(AudioConvertSettings{});
    ASSERT_EQ(conv.InitConvert(dec.get(), enc.get(), -1), 0);
    conv.SetGapFill(true);
    int64_t next = AV_NOPTS_VALUE, total = 0;
    int code = 0;
    ASSERT_EQ(conv.SendFrameConvert(Tone(AV_SAMPLE_FMT_FLTP, 44100, 1, 4410, 0).get()), 0);
    // The last frame ended at 4410 and this one starts at 26460, so 22050 samples of silence go in
    // between.
    ASSERT_EQ(conv.SendFrameConvert(Tone(AV_SAMPLE_FMT_FLTP, 44100, 1, 4410, 4410 + 22050).get()), 0);  // 0.5 s gap
    // Expected at 30870 but stamped 30970: 100 samples are about 2 ms, too little to be filled.
    ASSERT_EQ(conv.SendFrameConvert(Tone(AV_SAMPLE_FMT_FLTP, 44100, 1, 4410, 8820 + 22050 + 100).get()), 0);  // tiny gap
    ASSERT_EQ(conv.Flush(), 0);
    total = Drain(conv, next, 2048, code);
    // Three frames of 4410 and the filled half second make 35280. The gap of 100 samples adds
    // nothing, and Drain has checked that the output timestamps close over it.
    EXPECT_EQ(total, 3 * 4410 + 22050);
}

}  // namespace

namespace {

// A frame whose every channel runs in a straight line from `from` to `to`.
FramePtr Ramp(AVSampleFormat fmt, int rate, int channels, int n, double from, double to)
{
    FramePtr f(av_frame_alloc());
    f->format = fmt;
    f->sample_rate = rate;
    f->nb_samples = n;
    av_channel_layout_default(&f->ch_layout, channels);
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i) {
            // Dividing by n and not by n - 1 leaves the last sample one step short of the end
            // value, so a following ramp could start at that value without repeating it.
            const double v = from + (to - from) * i / n;
            if (fmt == AV_SAMPLE_FMT_FLTP)
                reinterpret_cast<float*>(f->extended_data[c])[i] = float(v);
            else
                reinterpret_cast<int16_t*>(f->data[0])[i * channels + c] = int16_t(v * 32767);
        }
    return f;
}

// Reads either layout back on one scale. Dividing by 32767 undoes the factor Ramp used, so the
// same expected values serve both formats.
double SampleAt(const AVFrame* f, int channel, int i)
{
    if (f->format == AV_SAMPLE_FMT_FLTP)
        return reinterpret_cast<const float*>(f->extended_data[channel])[i];
    return reinterpret_cast<const int16_t*>(f->data[0])[i * f->ch_layout.nb_channels + channel] / 32767.0;
}

TEST(AudioConverter, JoinFramesSpreadsTheSecondFrameOverBoth)
{
    for (AVSampleFormat fmt : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16}) {
        SCOPED_TRACE(av_get_sample_fmt_name(fmt));
        // The first frame is a flat -0.9, far from anything in the ramp, so a sample left over
        // from it would stand out. Its content is replaced; only its length matters.
        FramePtr first = Ramp(fmt, 44100, 2, 1000, -0.9, -0.9);
        FramePtr second = Ramp(fmt, 44100, 2, 1000, 0.0, 0.8);
        ASSERT_EQ(MCAudioConvertBase::JoinFrames(first.get(), second.get()), 0);
        EXPECT_EQ(first->nb_samples, 1000);
        EXPECT_EQ(second->nb_samples, 1000);
        // The ramp now runs from 0 to 0.8 over 2000 samples: 0.2 half-way
        // through the first frame, 0.6 half-way through the second.
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(SampleAt(first.get(), c, 500), 0.2, 0.02);
            // The last sample of the first frame and the first of the second are both about 0.4,
            // so there is no jump where the frames meet.
            EXPECT_NEAR(SampleAt(first.get(), c, 999), 0.4, 0.02);
            EXPECT_NEAR(SampleAt(second.get(), c, 0), 0.4, 0.02);
            EXPECT_NEAR(SampleAt(second.get(), c, 500), 0.6, 0.02);
        }
    }
}

// Each case differs from the first frame in a single property. The call then changes neither frame
// and still returns 0, so a caller cannot tell from the code whether a join took place.
TEST(AudioConverter, JoinFramesLeavesFramesOfDifferentShapesAlone)
{
    const struct {
        const char* what;
        AVSampleFormat fmt;
        int rate, channels;
    } kCases[] = {
        {"rate", AV_SAMPLE_FMT_FLTP, 48000, 2},
        {"channels", AV_SAMPLE_FMT_FLTP, 44100, 1},
        {"format", AV_SAMPLE_FMT_S16, 44100, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FramePtr first = Ramp(AV_SAMPLE_FMT_FLTP, 44100, 2, 500, -0.5, -0.5);
        FramePtr second = Ramp(c.fmt, c.rate, c.channels, 500, 0.5, 0.5);
        EXPECT_EQ(MCAudioConvertBase::JoinFrames(first.get(), second.get()), 0);
        // -0.5 is exact in float, so an untouched frame can be compared without tolerance.
        EXPECT_DOUBLE_EQ(SampleAt(first.get(), 0, 250), -0.5);
        // In s16, 0.5 is stored as 16383 of 32767, which reads back as 0.49998, hence the small
        // tolerance.
        EXPECT_NEAR(SampleAt(second.get(), 0, 250), 0.5, 1e-4);
    }
}

}  // namespace
