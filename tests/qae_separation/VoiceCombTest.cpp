// The harmonic comb the pitch tracks build: a voice with vibrato moves its upper
// harmonics across many bins within one analysis frame, so a comb tooth as narrow as
// the frame-centre pitch misses most of each harmonic; "comb_sweep" widens every
// tooth by the harmonic's sweep, taken from the track's slope.

#include "SeparationFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace bvtest;
using namespace septest;
using QAE::sep::LearnedFeatureNames;
using QAE::sep::ModelParams;
using QAE::sep::Separator;

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 4.0;

// A sung note of 300 Hz with a vibrato of half a semitone at 5.5 Hz.
double VibratoF0(double t) { return 300.0 * std::pow(2.0, 0.5 / 12 * std::sin(2 * M_PI * 5.5 * t)); }

AudioBuffer VibratoTone()
{
    AudioBuffer a = AudioBuffer::Silent(1, size_t(kSeconds * kRate), kRate);
    double phase = 0;
    for (size_t i = 0; i < a.Frames(); ++i) {
        phase += 2 * M_PI * VibratoF0(double(i) / kRate) / kRate;
        double v = 0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin(h * phase) / h;
        a.channels[0][i] = float(0.2 * v);
    }
    return a;
}

struct CombFrames
{
    std::vector<std::vector<float>> comb;   // per frame, the comb cue of every bin
    std::vector<int64_t> centre;            // per frame, its centre sample
    int bins = 0;
};

// Separates the tone with the lead track forced to its true pitch and collects the
// comb cue of every frame.
CombFrames CombOf(const AudioBuffer& tone, float sweep)
{
    ModelParams p;
    std::string err;
    EXPECT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), p, err)) << err;
    p.pitchTracks = 1;
    p.combSweep = sweep;
    Separator s;
    EXPECT_TRUE(s.Open(p) && s.Prepare(1, kRate)) << s.Error();
    CombFrames out;
    std::vector<float> lead;
    for (int64_t t = 0; s.FrameCentre(t) < int64_t(tone.Frames()) + 4096; ++t) {
        const int64_t c = s.FrameCentre(t);
        lead.push_back(c >= 0 && c < int64_t(tone.Frames()) ? float(VibratoF0(double(c) / kRate)) : 0.0f);
        out.centre.push_back(c);
    }
    s.ForceLeadPitch(lead);
    const auto& names = LearnedFeatureNames();
    const size_t combRow = size_t(std::find(names.begin(), names.end(), "comb") - names.begin());
    s.SetFeatureSink([&](int64_t t, const float* x, int, int k) {
        EXPECT_EQ(size_t(t), out.comb.size());
        out.bins = k;
        out.comb.emplace_back(x + combRow * size_t(k), x + (combRow + 1) * size_t(k));
    });
    (void)Separate(s, tone, 1024);
    return out;
}

} // namespace

TEST(VoiceComb, TheSweepAwareCombCoversAGlidingHarmonicAFixedCombMisses)
{
    const AudioBuffer tone = VibratoTone();
    const CombFrames fixed = CombOf(tone, 0.0f), swept = CombOf(tone, 1.0f);
    ASSERT_GT(fixed.comb.size(), size_t(100));
    ASSERT_EQ(fixed.comb.size(), swept.comb.size());
    const double binHz = double(kRate) / (2.0 * (fixed.bins - 1));
    // In the frames where the vibrato moves fastest, the tenth harmonic's path over the
    // middle half of the frame (where the window holds most of its weight), bin by bin.
    int judged = 0, fixedCovers = 0, sweptCovers = 0;
    double fixedOutside = 0, sweptOutside = 0;
    for (size_t t = 4; t + 4 < fixed.comb.size(); ++t) {
        const double tc = double(fixed.centre[t]) / kRate;
        if (tc < 0.2 || tc > kSeconds - 0.2 || std::fabs(std::cos(2 * M_PI * 5.5 * tc)) < 0.9)
            continue;
        const double a = 10 * VibratoF0(tc - 1024.0 / kRate), b = 10 * VibratoF0(tc + 1024.0 / kRate);
        const int lo = int(std::ceil(std::min(a, b) / binHz)), hi = int(std::floor(std::max(a, b) / binHz));
        ASSERT_GE(hi - lo, 8) << "the harmonic sweeps many bins";
        float fixedMin = 1, sweptMin = 1;
        for (int k = lo; k <= hi; ++k) {
            fixedMin = std::min(fixedMin, fixed.comb[t][size_t(k)]);
            sweptMin = std::min(sweptMin, swept.comb[t][size_t(k)]);
        }
        ++judged;
        fixedCovers += fixedMin >= 0.5f;
        sweptCovers += sweptMin >= 0.5f;
        // Well away from every harmonic (half-way between the fourth and the fifth) both
        // combs stay open: the wider teeth do not swallow the spectrum.
        const int between = int(std::lround(4.5 * VibratoF0(tc) / binHz));
        fixedOutside += fixed.comb[t][size_t(between)];
        sweptOutside += swept.comb[t][size_t(between)];
    }
    ASSERT_GT(judged, 20);
    EXPECT_GE(sweptCovers, judged * 9 / 10) << "of " << judged << " fast-moving frames";
    EXPECT_LE(fixedCovers, judged / 10) << "of " << judged << " fast-moving frames";
    EXPECT_EQ(fixedOutside, 0.0);
    EXPECT_EQ(sweptOutside, 0.0);
}

TEST(VoiceComb, ASteadyPitchKeepsTheFixedComb)
{
    // Without movement the sweep adds nothing: the two combs agree bin for bin.
    AudioBuffer tone = AudioBuffer::Silent(1, size_t(2.0 * kRate), kRate);
    for (size_t i = 0; i < tone.Frames(); ++i)
        tone.channels[0][i] = float(0.2 * std::sin(2 * M_PI * 300.0 * double(i) / kRate));
    ModelParams p;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), p, err)) << err;
    const auto& names = LearnedFeatureNames();
    const size_t combRow = size_t(std::find(names.begin(), names.end(), "comb") - names.begin());
    std::vector<std::vector<float>> combs[2];
    for (int i = 0; i < 2; ++i) {
        p.combSweep = i == 0 ? 0.0f : 2.0f;
        Separator s;
        ASSERT_TRUE(s.Open(p) && s.Prepare(1, kRate)) << s.Error();
        std::vector<float> lead(200, 300.0f);
        s.ForceLeadPitch(lead);
        s.SetFeatureSink([&](int64_t, const float* x, int, int k) {
            combs[i].emplace_back(x + combRow * size_t(k), x + (combRow + 1) * size_t(k));
        });
        (void)Separate(s, tone, 1024);
    }
    ASSERT_EQ(combs[0].size(), combs[1].size());
    ASSERT_GT(combs[0].size(), size_t(50));
    double tooth = 0;
    for (size_t t = 0; t < combs[0].size(); ++t) {
        EXPECT_EQ(combs[0][t], combs[1][t]) << "frame " << t;
        tooth += combs[0][t][size_t(std::lround(300.0 * 4096 / kRate))];
    }
    EXPECT_GT(tooth, 0.9 * double(combs[0].size()) - 4) << "the tooth sits on the pitch";
}
