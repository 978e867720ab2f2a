// The separation scores of the evaluation tool (bench/separation): each error kind
// must land in its own ratio, with the size it was made with.

#include "BssEval.h"
#include "WavIo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using sepbench::Audio;
using sepbench::BssEval;

namespace {

Audio Noise(int channels, size_t n, uint32_t seed, double rms)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, float(rms));
    Audio a;
    a.ch.assign(channels, std::vector<float>(n));
    for (auto& c : a.ch)
        for (float& v : c)
            v = g(rng);
    return a;
}

// A gliding tone: the "voice" reference, unlike the noise "accompaniment".
Audio Tone(int channels, size_t n)
{
    Audio a;
    a.ch.assign(channels, std::vector<float>(n));
    double ph = 0;
    for (size_t i = 0; i < n; ++i) {
        ph += 2 * M_PI * (300 + 200 * std::sin(i * 1e-4)) / 44100;
        for (auto& c : a.ch)
            c[i] = float(0.3 * std::sin(ph) + 0.1 * std::sin(3 * ph));
    }
    return a;
}

Audio Plus(const Audio& a, const Audio& b, double gb)
{
    Audio r = a;
    for (int c = 0; c < a.Channels(); ++c)
        for (size_t i = 0; i < a.Frames(); ++i)
            r.ch[c][i] += float(gb * b.ch[c][i]);
    return r;
}

double Energy(const Audio& a)
{
    double e = 0;
    for (const auto& c : a.ch)
        for (float v : c)
            e += double(v) * v;
    return e;
}

} // namespace

TEST(SeparationScores, EachErrorLandsInItsRatio)
{
    const size_t n = 44100 * 4;
    Audio voice = Tone(1, n);
    Audio acc = Noise(1, n, 1, 0.2);
    Audio unrelated = Noise(1, n, 99, 0.2);
    BssEval eval({&voice, &acc});

    // Interference 20 dB below the voice: SIR about 20, SAR very high.
    double g = std::sqrt(Energy(voice) / Energy(acc)) * 0.1;
    auto s = eval.Score(0, Plus(voice, acc, g));
    EXPECT_NEAR(s.sir, 20.0, 1.0);
    EXPECT_GT(s.sar, 40.0);
    EXPECT_NEAR(s.sdr, 20.0, 1.0);
    EXPECT_EQ(s.windows(), 4);

    // Unrelated noise 15 dB below: an artefact, not interference.
    g = std::sqrt(Energy(voice) / Energy(unrelated)) * std::pow(10.0, -15.0 / 20);
    s = eval.Score(0, Plus(voice, unrelated, g));
    EXPECT_NEAR(s.sar, 15.0, 1.0);
    EXPECT_GT(s.sir, 30.0);
    EXPECT_NEAR(s.sisdr, 15.0, 0.5);

    // The accompaniment scored against itself is perfect.
    s = eval.Score(1, acc);
    EXPECT_GT(s.sdr, 60.0);
    EXPECT_GT(s.sisdr, 60.0);
}

TEST(SeparationScores, FilteringCountsAgainstSdrButNotSirOrSar)
{
    const size_t n = 44100 * 3;
    Audio voice = Tone(1, n);
    Audio acc = Noise(1, n, 2, 0.2);
    BssEval eval({&voice, &acc});
    Audio late = voice;   // the voice eight samples late: a short filter explains it
    for (size_t i = n - 1; i >= 8; --i)
        late.ch[0][i] = voice.ch[0][i - 8];
    auto s = eval.Score(0, late);
    EXPECT_LT(s.sdr, 10.0);
    EXPECT_GT(s.sir, 40.0);
    EXPECT_GT(s.sar, 40.0);
    // A louder copy is as good as the original for SI-SDR.
    EXPECT_GT(sepbench::SiSdr(voice, Plus(voice, voice, 1.0)), 60.0);
}

TEST(SeparationScores, SilentWindowsAreLeftOut)
{
    const size_t n = 44100 * 4;
    Audio voice = Tone(1, n);
    std::fill(voice.ch[0].begin(), voice.ch[0].begin() + 2 * 44100, 0.0f);   // sings from 2 s on
    Audio acc = Noise(1, n, 3, 0.2);
    BssEval eval({&voice, &acc});
    auto s = eval.Score(0, Plus(voice, acc, 0.01));
    EXPECT_EQ(s.windows(), 2);
}

// What a voice gate can do to the scores: lowering the estimate where no voice sings
// leaves the SDR as it was (those windows are left out) while the SI-SDR, taken over the
// whole track, rises; lowering it where a voice sings pulls those windows' SDR to about
// 0 dB, whatever they had.
TEST(SeparationScores, LoweringTheEstimateCountsOnlyWhereTheVoiceSings)
{
    const size_t n = 44100 * 4, second = 44100;
    const auto lowered = [](Audio a, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            a.ch[0][i] *= 0.05f;
        return a;
    };
    Audio acc = Noise(1, n, 4, 0.2);
    {
        Audio voice = Tone(1, n);
        std::fill(voice.ch[0].begin(), voice.ch[0].begin() + 2 * second, 0.0f);   // sings from 2 s on
        BssEval eval({&voice, &acc});
        const Audio est = Plus(voice, acc, 0.3);
        const auto open = eval.Score(0, est);
        const auto gated = eval.Score(0, lowered(est, 0, 2 * second));
        EXPECT_EQ(open.windows(), 2);
        EXPECT_NEAR(gated.sdr, open.sdr, 0.05);
        EXPECT_GT(gated.sisdr, open.sisdr + 2.5);   // half the error gone: 3 dB
    }
    {
        Audio voice = Tone(1, n);   // sings throughout; the estimate holds a third of it
        BssEval eval({&voice, &acc});
        Audio third = voice;
        for (float& v : third.ch[0])
            v *= 0.35f;
        const Audio est = Plus(third, acc, 0.05);
        const auto open = eval.Score(0, est);
        const auto gated = eval.Score(0, lowered(est, 0, 3 * second));   // three windows of four
        EXPECT_GT(open.sdr, 2.0);
        EXPECT_NEAR(gated.sdr, 0.0, 0.5);
    }
}

// The windows behind the median, each with its number from the start: a gate that lowers
// one window where the voice sings shows there, though the median of five does not move.
TEST(SeparationScores, EachWindowThatCountedIsListedWithItsPlace)
{
    const size_t n = 44100 * 6, second = 44100;
    Audio voice = Tone(1, n);
    std::fill(voice.ch[0].begin(), voice.ch[0].begin() + second, 0.0f);   // silent first second
    Audio acc = Noise(1, n, 5, 0.2);
    BssEval eval({&voice, &acc});
    Audio est = Plus(voice, acc, 0.3);
    const auto open = eval.Score(0, est);
    for (size_t i = 4 * second; i < 5 * second; ++i)
        est.ch[0][i] *= 0.05f;
    const auto gated = eval.Score(0, est);
    ASSERT_EQ(open.windowSdr.size(), 5u);
    ASSERT_EQ(gated.windowSdr.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(open.windowSdr[k].first, int(k) + 1);
        EXPECT_EQ(gated.windowSdr[k].first, int(k) + 1);
        if (k == 3)
            EXPECT_LT(gated.windowSdr[k].second, open.windowSdr[k].second - 3.0);
        else
            EXPECT_NEAR(gated.windowSdr[k].second, open.windowSdr[k].second, 0.05);
    }
    EXPECT_NEAR(gated.sdr, open.sdr, 0.05);

    sepbench::Scores s;
    s.windowSdr = {{1, 6.25}, {3, -1.5}};
    EXPECT_EQ(sepbench::WindowLine("ours", s, 2), "windows ours: 1=6.25 3=-1.50");
    EXPECT_EQ(sepbench::WindowLine("irm", sepbench::Scores{}, 4), "windows irm:");
}
