// The effect chain: format, rate and channel conversion, frame sizes and
// padding, timestamps, lengths after draining, refusal at Start(true), and
// independence of chains running on different threads.
#include "QaeTestUtil.h"

#include "AELinker.h"

#include <thread>

using namespace qaetest;

namespace {

// Every sample format the decoders may hand to the engine.
const AVSampleFormat kAllFormats[] = {
    AV_SAMPLE_FMT_U8,  AV_SAMPLE_FMT_S16,  AV_SAMPLE_FMT_S32,  AV_SAMPLE_FMT_FLT,  AV_SAMPLE_FMT_DBL,  AV_SAMPLE_FMT_S64,
    AV_SAMPLE_FMT_U8P, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_S64P};

// Quantisation step of a format, as a tolerance for round trips.
double Step(AVSampleFormat f)
{
    // Planar formats are folded onto their packed twins first, so U8P and U8 share one case. The
    // integer and floating formats finer than S16 fall to the default, where the limit comes from
    // the float samples the tests compare in.
    switch (av_get_packed_sample_fmt(f)) {
    case AV_SAMPLE_FMT_U8: return 1.0 / 128;
    case AV_SAMPLE_FMT_S16: return 1.0 / 32768;
    default: return 1e-6;
    }
}

// Rate and channel count are equal on both sides, so only the sample format changes: the output
// must have exactly as many samples as the input, and index i must match index i.
TEST(QaeLinker, EveryInputFormatConvertsToFloatSampleForSample)
{
    Planar src = Sine(2, 48000, 0.25, 997.0, 0.6);
    for (AVSampleFormat f : kAllFormats) {
        Format in{f, 2, 48000}, out{AV_SAMPLE_FMT_FLT, 2, 48000};
        LinkerPtr l = MakeChain({}, in, out);
        RunResult r = RunChain(l.get(), in, out, src, 1000, 1152);
        ASSERT_EQ(r.startResult, 0) << av_get_sample_fmt_name(f);
        EXPECT_TRUE(r.formatOk) << av_get_sample_fmt_name(f);
        ASSERT_EQ(r.length, int64_t(src[0].size())) << av_get_sample_fmt_name(f);
        // The tolerance is one quantisation step plus one per cent for float error. It is still
        // tight enough to catch a shift by one sample: at 997 Hz and amplitude 0.6 neighbouring
        // samples differ by up to about 0.078, while the coarsest step, for U8, is about 0.008.
        for (int c = 0; c < 2; ++c)
            EXPECT_LE(MaxDiff(src[size_t(c)], r.out[size_t(c)]), 1.01 * Step(f)) << av_get_sample_fmt_name(f) << " ch " << c;
    }
}

// The mirror of the input test: the source enters as planar float, so the error measured is that
// of writing the output format. Planar and packed layouts are both covered, which would expose
// swapped or misplaced channels in length or layout handling.
TEST(QaeLinker, EveryOutputFormatIsWrittenSampleForSample)
{
    Planar src = Sine(2, 44100, 0.25, 440.0, 0.6);
    for (AVSampleFormat f : kAllFormats) {
        Format in{AV_SAMPLE_FMT_FLTP, 2, 44100}, out{f, 2, 44100};
        LinkerPtr l = MakeChain({}, in, out);
        RunResult r = RunChain(l.get(), in, out, src, 777, 1024);
        ASSERT_EQ(r.startResult, 0) << av_get_sample_fmt_name(f);
        EXPECT_TRUE(r.formatOk) << av_get_sample_fmt_name(f);
        ASSERT_EQ(r.length, int64_t(src[0].size()));
        for (int c = 0; c < 2; ++c)
            EXPECT_LE(MaxDiff(src[size_t(c)], r.out[size_t(c)]), 1.01 * Step(f)) << av_get_sample_fmt_name(f);
    }
}

TEST(QaeLinker, RateConversionKeepsPitchAndScalesLength)
{
    // The pairs cover raising and lowering the rate, with different input formats. The 1000 Hz
    // test tone lies below half of the lowest rate used, 8000, so no conversion may filter it
    // away.
    const struct { int inRate, outRate; AVSampleFormat inFmt; } kCases[] = {
        {44100, 48000, AV_SAMPLE_FMT_S16}, {48000, 44100, AV_SAMPLE_FMT_FLTP}, {22050, 44100, AV_SAMPLE_FMT_S16P},
        {8000, 48000, AV_SAMPLE_FMT_U8},   {96000, 16000, AV_SAMPLE_FMT_S32}, {32000, 11025, AV_SAMPLE_FMT_DBLP}};
    for (const auto& c : kCases) {
        Planar src = Sine(1, c.inRate, 1.0, 1000.0, 0.5);
        Format in{c.inFmt, 1, c.inRate}, out{AV_SAMPLE_FMT_FLTP, 1, c.outRate};
        LinkerPtr l = MakeChain({}, in, out);
        RunResult r = RunChain(l.get(), in, out, src, 1024, 1024);
        ASSERT_EQ(r.startResult, 0);
        // With one second of input the expected length is simply the output rate, for example
        // 32000 * 11025 / 32000 = 11025. The comparison is exact, so samples still held in the
        // resampler at the end must come out in the drain.
        int64_t want = int64_t(std::llround(double(src[0].size()) * c.outRate / c.inRate));
        EXPECT_EQ(r.length, want) << c.inRate << "->" << c.outRate;
        // A tenth of a second is left out at both ends, where the resampler's filter sees the
        // signal's edges. At 48000 the measurement runs from sample 4800 to 43200.
        double f = ZeroCrossFreq(r.out[0], c.outRate, size_t(c.outRate / 10), size_t(r.length) - size_t(c.outRate / 10));
        EXPECT_NEAR(f, 1000.0, 1.0) << c.inRate << "->" << c.outRate;
        // The RMS of a sine is its amplitude over the square root of two, here about 0.354, so
        // this catches a change of gain that the pitch check cannot see.
        EXPECT_NEAR(Rms(r.out[0], size_t(c.outRate / 10), size_t(r.length) - size_t(c.outRate / 10)), 0.5 / std::sqrt(2.0), 0.01);
        // The resampler adds no delay: the output starts with the sine's first rise.
        size_t firstLoud = 0;
        while (firstLoud < r.out[0].size() && std::fabs(r.out[0][firstLoud]) < 0.1) ++firstLoud;
        // The sine passes 0.1 after roughly 0.00003 s, and the limit is half a period, 24 samples
        // at 48000. If the output never gets loud, firstLoud ends at the full length and the check
        // fails.
        EXPECT_LE(double(firstLoud) / c.outRate, 0.0005) << c.inRate << "->" << c.outRate;
    }
}

TEST(QaeLinker, ChannelLayoutsAreConverted)
{
    const struct { int inCh, outCh; } kCases[] = {{1, 2}, {2, 1}, {6, 2}, {2, 6}, {1, 1}, {8, 1}};
    for (const auto& c : kCases) {
        // The same signal on every input channel, so every output channel carries it.
        Planar mono = Sine(1, 48000, 0.5, 500.0, 0.4);
        Planar src(static_cast<size_t>(c.inCh), mono[0]);
        Format in{AV_SAMPLE_FMT_S16, c.inCh, 48000}, out{AV_SAMPLE_FMT_FLTP, c.outCh, 48000};
        LinkerPtr l = MakeChain({}, in, out);
        RunResult r = RunChain(l.get(), in, out, src, 1000, 1024);
        ASSERT_EQ(r.startResult, 0) << c.inCh << "->" << c.outCh;
        ASSERT_EQ(int(r.out.size()), c.outCh);
        EXPECT_TRUE(r.formatOk);
        // Front left and right always carry the signal; for a mono output, its one channel.
        for (int oc = 0; oc < std::min(c.outCh, 2); ++oc) {
            // The normalised correlation compares shape and alignment but ignores gain, so it
            // holds whatever scale the channel mix applies. A value near 1 means the same signal
            // at the same position.
            double dot = 0, e1 = 0, e2 = 0;
            for (size_t i = 0; i < mono[0].size(); ++i) {
                dot += double(mono[0][i]) * r.out[size_t(oc)][i];
                e1 += double(mono[0][i]) * mono[0][i];
                e2 += double(r.out[size_t(oc)][i]) * r.out[size_t(oc)][i];
            }
            // The tiny 1e-30 keeps a silent output from dividing zero by zero: the quotient
            // becomes 0 and the check fails with a clear value instead of NaN.
            EXPECT_GT(dot / std::sqrt(e1 * e2 + 1e-30), 0.999) << c.inCh << "->" << c.outCh << " ch " << oc;
            // The root of the energy ratio is the gain from input to output. Mixing may lower the
            // level, but not to the point where the signal is nearly lost.
            EXPECT_GT(std::sqrt(e2 / e1), 0.3) << c.inCh << "->" << c.outCh << " ch " << oc;
        }
    }
}

TEST(QaeLinker, FramesHaveTheAskedSizeAndTheLastIsPaddedWithSilence)
{
    Format in{AV_SAMPLE_FMT_S16, 2, 44100}, out{AV_SAMPLE_FMT_S16, 2, 44100};
    // A duration of zero is enough here, because the assign below replaces the contents with a
    // constant. A constant 0.25 makes padding easy to tell from signal, since a sine crosses zero
    // by itself.
    Planar src = Sine(2, 44100, 0.0, 440.0);
    const int total = 10000, frame = 1024;
    src.assign(2, std::vector<float>(total, 0.25f));
    LinkerPtr l = MakeChain({}, in, out);
    RunResult r = RunChain(l.get(), in, out, src, 999, frame);
    ASSERT_EQ(r.startResult, 0);
    EXPECT_EQ(r.length, total);
    // Rounding up gives (10000 + 1023) / 1024 = 10 frames. Nine full ones hold 9216 samples, so
    // the tenth has 784 real samples and 240 of silence, while r.length still counts only the real
    // 10000.
    ASSERT_EQ(r.sizes.size(), size_t((total + frame - 1) / frame));
    for (int s : r.sizes) EXPECT_EQ(s, frame);
    // Everything up to the end of the input is the input; the rest is silence.
    // (Run keeps only the real length; read the padded tail from a fresh run.)
    LinkerPtr l2 = MakeChain({}, in, out);
    QAE::IAELinker* base = l2.get();
    ASSERT_EQ(base->Start(true), 0);
    FramePtr f = MakeFrame(in, src, 0, 1000, 0);
    ASSERT_EQ(l2->SendFrame(0, f.get()), 0);
    EXPECT_EQ(base->AvailableSamples(), 1000);
    // With false as second argument a short queue yields nullptr and keeps its samples: 1000 are
    // waiting and 1024 were asked for. The same 1000 must still be there for the padded read
    // below.
    EXPECT_EQ(l2->ReceiveFrame(frame, false), nullptr) << "a whole frame is not ready";
    // Start(false) ends the input and drains the chain. Only then is the remainder final, so that
    // asking with true may fill it up to the frame size.
    ASSERT_EQ(base->Start(false), 0);
    FramePtr last(l2->ReceiveFrame(frame, true));
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->nb_samples, frame);
    Planar p = FrameToFloat(last.get());
    for (int i = 0; i < 1000; ++i) ASSERT_NEAR(p[0][size_t(i)], 0.25f, 1e-4) << i;
    // The padding is compared exactly, unlike the signal before it, and on the other channel, so
    // both planes are looked at. Here it is 24 samples long.
    for (int i = 1000; i < frame; ++i) ASSERT_EQ(p[1][size_t(i)], 0.0f) << i;
    EXPECT_EQ(base->AvailableSamples(), 0);
    EXPECT_EQ(l2->ReceiveFrame(frame, true), nullptr) << "nothing is left after the padded frame";
}

TEST(QaeLinker, TimestampsCountOutputSamplesFromTheFirstInputTime)
{
    const struct { int inRate, outRate; int64_t firstPts; } kCases[] = {
        {44100, 48000, 4410}, {48000, 48000, 0}, {48000, 44100, 96000}, {16000, 44100, 1600}};
    for (const auto& c : kCases) {
        Format in{AV_SAMPLE_FMT_FLTP, 1, c.inRate}, out{AV_SAMPLE_FMT_S16, 1, c.outRate};
        Planar src = Sine(1, c.inRate, 0.7, 300.0);
        LinkerPtr l = MakeChain({{6, [](QAE::IAEArg* a) { a->SetFloat("volume_ratio", 0.8f); }}}, in, out);
        RunResult r = RunChain(l.get(), in, out, src, 500, 1024, c.firstPts);
        ASSERT_EQ(r.startResult, 0);
        ASSERT_FALSE(r.pts.empty());
        // The first input time is counted in input samples and must be rescaled to output samples:
        // 4410 at 44100 becomes 4800 at 48000. The starting times are chosen so that the division
        // leaves no remainder.
        EXPECT_EQ(r.pts[0], c.firstPts * c.outRate / c.inRate);
        // Later timestamps advance by the frame size alone, and this includes the last frame even
        // when it is padded.
        for (size_t i = 1; i < r.pts.size(); ++i) EXPECT_EQ(r.pts[i], r.pts[i - 1] + 1024) << i;
    }
}

TEST(QaeLinker, FrameTimeBaseIsHonouredForTheFirstTimestamp)
{
    Format in{AV_SAMPLE_FMT_FLTP, 1, 44100}, out{AV_SAMPLE_FMT_FLTP, 1, 44100};
    LinkerPtr l = MakeChain({}, in, out);
    QAE::IAELinker* base = l.get();
    ASSERT_EQ(base->Start(true), 0);
    Planar src = Sine(1, 44100, 0.1, 300.0);
    // One second at 44100 is sample 44100, which is the expected output time. A chain that took
    // the pts for a sample count would report 90000 instead.
    FramePtr f = MakeFrame(in, src, 0, 4410, 90000);  // one second in 1/90000
    f->time_base = AVRational{1, 90000};
    ASSERT_EQ(l->SendFrame(0, f.get()), 0);
    FramePtr o(l->ReceiveFrame(1000, false));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->pts, 44100);
    EXPECT_EQ(o->time_base.num, 1);
    EXPECT_EQ(o->time_base.den, 44100);
}

TEST(QaeLinker, OutputLengthAfterDrainingFollowsRatesAndDurationEffects)
{
    // Speed and tempo divide the duration by their ratio, whereas pitch, volume and noise
    // suppression must leave it alone. The factor column below records this.
    auto speed = [](float r) { return EffectSpec{5, [r](QAE::IAEArg* a) { a->SetFloat("sox_ratio", r); }}; };
    auto tempo = [](float t) { return EffectSpec{8, [t](QAE::IAEArg* a) { a->SetFloat("st_tempo", t); }}; };
    auto pitch = [](float p) { return EffectSpec{8, [p](QAE::IAEArg* a) { a->SetFloat("st_pitch", p); }}; };
    auto volume = EffectSpec{6, [](QAE::IAEArg* a) { a->SetFloat("volume_ratio", 0.5f); }};
    auto ns = EffectSpec{9, [](QAE::IAEArg* a) { a->SetInt("webrtc_ns_level", 2); }};
    // The factors are built from the float value widened to double, because that is what the
    // effect receives. Writing 1 / 0.8 would describe a slightly different ratio than 0.8f and
    // could tip the rounding of a length.
    const struct { std::vector<EffectSpec> fx; double factor; int inRate, outRate; } kCases[] = {
        {{}, 1.0, 44100, 44100},
        {{volume}, 1.0, 44100, 48000},
        {{speed(1.5f)}, 1 / double(1.5f), 44100, 44100},
        {{speed(0.8f)}, 1 / double(0.8f), 48000, 44100},
        {{tempo(1.25f)}, 1 / double(1.25f), 44100, 44100},
        {{pitch(1.3f)}, 1.0, 44100, 22050},
        {{tempo(0.7f), speed(2.0f), volume}, 1 / double(0.7f) / 2.0, 48000, 48000},
        {{ns, volume}, 1.0, 22050, 44100},
    };
    int idx = 0;
    for (const auto& c : kCases) {
        Format in{AV_SAMPLE_FMT_S16, 2, c.inRate}, out{AV_SAMPLE_FMT_FLTP, 2, c.outRate};
        Planar src = Sine(2, c.inRate, 1.3, 440.0, 0.3);
        LinkerPtr l = MakeChain(c.fx, in, out);
        RunResult r = RunChain(l.get(), in, out, src, 1152, 1024);
        ASSERT_EQ(r.startResult, 0) << idx;
        // Rounding happens once, at the end of the whole product. For tempo 0.7 with speed 2.0,
        // about 62400 input samples give 44571.4 and so 44571; rounding after each effect could
        // drift from that.
        int64_t want = int64_t(std::floor(double(src[0].size()) * c.outRate / c.inRate * c.factor + 0.5));
        EXPECT_EQ(r.length, want) << "case " << idx;
        ++idx;
    }
}

TEST(QaeLinker, NonFiniteSamplesBecomeSilenceAndDoNotSpread)
{
    // Only the floating formats can carry NaN or infinity, so the integer ones are left out. The
    // two rates run the chain without and with rate conversion, where one bad value inside the
    // filter would reach many output samples.
    for (AVSampleFormat f : {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_DBLP}) {
        for (int outRate : {48000, 44100}) {
            for (bool withEffect : {false, true}) {
                Planar src = Sine(2, 48000, 0.5, 440.0, 0.5);
                const size_t bad[] = {1000, 1001, 5000, 12000};
                src[0][bad[0]] = NAN;
                src[1][bad[1]] = INFINITY;
                src[0][bad[2]] = -INFINITY;
                src[1][bad[3]] = -NAN;
                Format in{f, 2, 48000}, out{AV_SAMPLE_FMT_FLTP, 2, outRate};
                std::vector<EffectSpec> fx;
                // A ratio of 1.0 puts an effect in the path without altering the signal, so the
                // same comparisons hold with and without it.
                if (withEffect) fx.push_back({6, [](QAE::IAEArg* a) { a->SetFloat("volume_ratio", 1.0f); }});
                LinkerPtr l = MakeChain(fx, in, out);
                RunResult r = RunChain(l.get(), in, out, src, 1024, 1024);
                ASSERT_EQ(r.startResult, 0);
                for (const auto& ch : r.out)
                    for (float v : ch) ASSERT_TRUE(std::isfinite(v)) << av_get_sample_fmt_name(f) << " " << outRate;
                // Sample indices match the input only when the rate is unchanged. At 44100 the
                // check is limited to the output being finite.
                if (outRate == 48000) {
                    // Away from the bad samples the signal passes untouched; the bad ones are zero.
                    Planar clean = Sine(2, 48000, 0.5, 440.0, 0.5);
                    EXPECT_LE(MaxDiff(clean[0], r.out[0], 0, 999), 1e-6);
                    EXPECT_EQ(r.out[0][bad[0]], 0.0f);
                    EXPECT_EQ(r.out[1][bad[1]], 0.0f);
                    // Sample 1001 is bad on the second channel only, so this also shows that a bad
                    // value is silenced in its own channel and not across the whole frame.
                    EXPECT_NEAR(r.out[0][bad[0] + 1], clean[0][bad[0] + 1], 1e-6);
                }
            }
        }
    }
}

TEST(QaeLinker, StartRefusesBadConfigurationWithAMessage)
{
    // Each row spoils a single field, and word is a fragment that the error message must contain,
    // so a refusal for the wrong reason fails too.
    const struct { AVSampleFormat inFmt; int inCh, inRate; AVSampleFormat outFmt; int outCh, outRate; const char* word; } kCases[] = {
        {AV_SAMPLE_FMT_NONE, 2, 44100, AV_SAMPLE_FMT_S16, 2, 44100, "input sample format"},
        {AV_SAMPLE_FMT_S16, 2, 44100, AV_SAMPLE_FMT_NONE, 2, 44100, "output sample format"},
        {AV_SAMPLE_FMT_S16, 0, 44100, AV_SAMPLE_FMT_S16, 2, 44100, "input channel"},
        {AV_SAMPLE_FMT_S16, 2, 44100, AV_SAMPLE_FMT_S16, 99, 44100, "output channel"},
        {AV_SAMPLE_FMT_S16, 2, 0, AV_SAMPLE_FMT_S16, 2, 44100, "input sample rate"},
        {AV_SAMPLE_FMT_S16, 2, 44100, AV_SAMPLE_FMT_S16, 2, -5, "output sample rate"},
    };
    for (const auto& c : kCases) {
        LinkerPtr l(QAE::__gnrLinkerFfmpeg());
        QAE::IAELinker* base = l.get();
        base->Configure(0, QAE::__FffmtToAefmt(c.inFmt), c.inCh, c.inRate, QAE::__FffmtToAefmt(c.outFmt), c.outCh, c.outRate);
        EXPECT_NE(base->Start(true), 0) << c.word;
        EXPECT_NE(std::string(base->GetLastError()).find(c.word), std::string::npos) << base->GetLastError();
        // The library-wide last error must carry the same text as the chain's own, for callers
        // that have no chain to ask.
        EXPECT_STREQ(QAE::__lastError(), base->GetLastError());
        // A refused chain takes no frames and gives none.
        Format in{AV_SAMPLE_FMT_S16, 2, 44100};
        Planar src = Sine(2, 44100, 0.1, 300.0);
        FramePtr f = MakeFrame(in, src, 0, 1000, 0);
        EXPECT_LT(l->SendFrame(0, f.get()), 0);
        EXPECT_EQ(base->AvailableSamples(), 0);
        EXPECT_EQ(l->ReceiveFrame(100, true), nullptr);
    }
    // Unconfigured chains are refused as well.
    LinkerPtr l(QAE::__gnrLinkerFfmpeg());
    EXPECT_NE(static_cast<QAE::IAELinker*>(l.get())->Start(true), 0);
}

TEST(QaeLinker, LifeCycleMisuseIsRefused)
{
    Format in{AV_SAMPLE_FMT_S16, 1, 44100};
    LinkerPtr l = MakeChain({}, in, in);
    QAE::IAELinker* base = l.get();
    EXPECT_NE(base->Start(false), 0) << "draining a chain that never ran";
    Planar src = Sine(1, 44100, 0.1, 300.0);
    FramePtr f = MakeFrame(in, src, 0, 100, 0);
    EXPECT_LT(l->SendFrame(0, f.get()), 0) << "frames before Start(true)";
    ASSERT_EQ(base->Start(true), 0);
    EXPECT_NE(base->Start(true), 0);
    // AddEffect takes over the effect even when it refuses it, so the test must neither use nor
    // release late afterwards.
    QAE::IAEEffect* late = QAE::__gnrEffect(QAE::AE_EFFECT_VOLUME);
    EXPECT_NE(base->AddEffect(0, late), 0) << "effects join before the start only (the effect is released)";
    EXPECT_NE(base->AddEffect(0, nullptr), 0);
    EXPECT_LT(l->SendFrame(0, nullptr), 0);
    EXPECT_EQ(l->SendFrame(0, f.get()), 0);
    EXPECT_EQ(base->Start(false), 0);
    EXPECT_EQ(base->Start(false), 0) << "a second drain is harmless";
    EXPECT_LT(l->SendFrame(0, f.get()), 0) << "frames after the drain";
    // Only the one accepted frame of 100 samples counts: the frames refused before the start and
    // after the drain left nothing behind. Drained samples stay available for reading.
    EXPECT_EQ(base->AvailableSamples(), 100);
}

TEST(QaeLinker, ReleaseThroughEitherInterfaceNullsThePointer)
{
    QAE::IAELinkerFfmpeg* a = QAE::__gnrLinkerFfmpeg();
    // The effect belongs to the chain from here on, so releasing the chain is the only cleanup
    // needed.
    static_cast<QAE::IAELinker*>(a)->AddEffect(0, QAE::__gnrEffect(QAE::AE_EFFECT_VOLUME));
    QAE::__releaseLinker(&a);
    EXPECT_EQ(a, nullptr);
    QAE::IAELinker* b = QAE::__gnrLinkerFfmpeg();
    QAE::__releaseLinker(&b);
    EXPECT_EQ(b, nullptr);
    // The pointer is already null here, so a repeated release must do nothing.
    QAE::__releaseLinker(&b);
}

TEST(QaeLinker, ChainsOnTwoThreadsDoNotDisturbEachOther)
{
    // The whole chain and its source live inside the lambda, and a thread writes only to the
    // Planar it is given. Any interference must therefore come from state shared within the
    // library.
    auto work = [](float gain, int rate, Planar* out) {
        Format in{AV_SAMPLE_FMT_S16, 2, 44100}, o{AV_SAMPLE_FMT_FLTP, 2, rate};
        Planar src = Sine(2, 44100, 2.0, 330.0, 0.4);
        std::vector<EffectSpec> fx{{6, [gain](QAE::IAEArg* a) { a->SetFloat("volume_ratio", gain); }},
                                   {8, [](QAE::IAEArg* a) { a->SetFloat("st_pitch", 1.2f); }},
                                   {9, [](QAE::IAEArg* a) { a->SetInt("webrtc_ns_level", 1); }}};
        LinkerPtr l = MakeChain(fx, in, o);
        *out = RunChain(l.get(), in, o, src, 1024, 1024).out;
    };
    Planar alone1, alone2, par1, par2;
    // The runs on this thread provide the reference. Gain and rate differ between the two jobs, so
    // that a mix-up of their state would change the results.
    work(0.5f, 48000, &alone1);
    work(1.5f, 22050, &alone2);
    std::thread t1(work, 0.5f, 48000, &par1), t2(work, 1.5f, 22050, &par2);
    t1.join();
    t2.join();
    // The comparison is exact, float by float, which relies on a chain giving identical output for
    // identical input. Both threads are joined first, so their results are complete.
    EXPECT_EQ(alone1, par1);
    EXPECT_EQ(alone2, par2);
}

TEST(QaeLinker, QueuesDoNotGrowWithTheLengthOfTheStream)
{
    // Driven as the engine drives it (frames taken as soon as more than one is
    // waiting), the chain's queues reach their size early and keep it.
    Format in{AV_SAMPLE_FMT_S16, 2, 44100}, out{AV_SAMPLE_FMT_FLTP, 2, 48000};
    std::vector<EffectSpec> fx{{6, [](QAE::IAEArg* a) { a->SetFloat("volume_ratio", 0.7f); }},
                               {8, [](QAE::IAEArg* a) { a->SetFloat("st_tempo", 1.1f); }},
                               {9, [](QAE::IAEArg* a) { a->SetInt("webrtc_ns_level", 1); }}};
    LinkerPtr l = MakeChain(fx, in, out);
    QAE::IAELinker* base = l.get();
    ASSERT_EQ(base->Start(true), 0);
    // BufferBytes is reached through the concrete class, hence the cast down from the interface.
    auto* impl = dynamic_cast<QAE::AELinker*>(base);
    ASSERT_NE(impl, nullptr);
    Planar src = Sine(2, 44100, 1.0, 440.0, 0.3);
    size_t after5 = 0;
    for (int second = 0; second < 40; ++second) {
        for (size_t at = 0; at < 44100; at += 1024) {
            // One second of source is sent again and again, with timestamps that keep counting.
            // 440 Hz fits whole periods into a second, so the joins are smooth. A second takes 44
            // frames, the last with 44100 - 43 * 1024 = 68 samples.
            FramePtr f = MakeFrame(in, src, at, int(std::min<size_t>(1024, 44100 - at)), second * 44100 + int64_t(at));
            ASSERT_EQ(l->SendFrame(0, f.get()), 0);
            while (base->AvailableSamples() > 1152) FramePtr(l->ReceiveFrame(1152, false));
        }
        // The size is noted after five seconds, once the queues have settled, and must be the same
        // to the byte 35 seconds later. Even slow growth would show.
        if (second == 4) after5 = impl->BufferBytes();
    }
    EXPECT_GT(after5, 0u);
    EXPECT_EQ(impl->BufferBytes(), after5);
}

TEST(QaeLinker, ASourceThatChangesSampleFormatMidStreamLosesNoSamples)
{
    // The resampler holds a few samples back; a change of the frames' format
    // must not drop them (which would shift the phase of everything after it).
    Format out{AV_SAMPLE_FMT_FLTP, 1, 48000};
    const int inRate = 44100;
    Planar src = Sine(1, inRate, 1.0, 440.0, 0.5);
    LinkerPtr l = MakeChain({}, Format{AV_SAMPLE_FMT_S16, 1, inRate}, out);
    QAE::IAELinker* base = l.get();
    ASSERT_EQ(base->Start(true), 0);
    const AVSampleFormat kCycle[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_DBL};
    int k = 0;
    for (size_t at = 0; at < src[0].size(); at += 4410, ++k) {
        // The chain was configured for S16, but the frames bring their own format, which changes
        // with every frame sent. One second in steps of 4410 makes ten frames and so nine changes.
        Format in{kCycle[k % 4], 1, inRate};
        FramePtr f = MakeFrame(in, src, at, int(std::min<size_t>(4410, src[0].size() - at)), int64_t(at));
        ASSERT_EQ(l->SendFrame(0, f.get()), 0);
    }
    ASSERT_EQ(base->Start(false), 0);
    // 44100 input samples must become exactly 48000, so anything dropped at a change of format
    // shows up first as a shorter queue.
    ASSERT_EQ(base->AvailableSamples(), 48000);
    FramePtr o(l->ReceiveFrame(48000, false));
    ASSERT_NE(o, nullptr);
    Planar got = FrameToFloat(o.get());
    std::vector<float> ideal(48000);
    for (size_t i = 0; i < ideal.size(); ++i) ideal[i] = float(0.5 * std::sin(2 * M_PI * 440.0 * double(i) / 48000));
    // A shift by one output sample would already cause an error of up to about 0.029, far above
    // the limit of 0.002. The first and last 100 samples are left out because the filter meets the
    // signal's edges there.
    EXPECT_LT(MaxDiff(ideal, got[0], 100, 47900), 2e-3);
}

}  // namespace
