// The learned mask's context cues, checked against the cues of the neighbouring
// frames and bins that they summarise: the residual one frame later, its continuity
// on both sides, its wide mean, the onset's wide mean and the frame's rise, and the
// share of voiced frames around a frame.

#include "SeparationFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace bvtest;
using namespace septest;
using QAE::sep::LearnedFeatureNames;
using QAE::sep::ModelParams;
using QAE::sep::Separator;

namespace {

struct CueFrames
{
    std::vector<std::vector<float>> x;   // per frame, every cue's bins
    int bins = 0;
    int count = 0;
    const float* Row(size_t t, const char* name) const
    {
        const auto& names = LearnedFeatureNames();
        const size_t i = size_t(std::find(names.begin(), names.end(), name) - names.begin());
        EXPECT_LT(i, names.size()) << name;
        return x[t].data() + i * size_t(bins);
    }
};

} // namespace

TEST(LearnedMaskCues, ContextCuesSummariseTheirNeighbours)
{
    Stems st = RenderStems(SongMix(1, 8.0));
    ModelParams p;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), p, err)) << err;
    ASSERT_GE(p.pitchTracks, 1);
    Separator s;
    ASSERT_TRUE(s.Open(p) && s.Prepare(1, st.mix.sampleRate)) << s.Error();
    // The lead voice forced to sing in the first and third two-second stretches and to
    // rest in the second and fourth.
    std::vector<float> lead;
    for (int64_t t = 0; s.FrameCentre(t) < int64_t(st.mix.Frames()) + 4096; ++t)
        lead.push_back((s.FrameCentre(t) / (2 * 44100)) % 2 == 0 ? 220.0f : 0.0f);
    s.ForceLeadPitch(lead);
    CueFrames f;
    s.SetFeatureSink([&](int64_t, const float* x, int count, int k) {
        f.bins = k;
        f.count = count;
        f.x.emplace_back(x, x + size_t(count) * size_t(k));
    });
    (void)Separate(s, st.mix, 1024);
    ASSERT_GT(f.x.size(), size_t(300));
    const int K = f.bins;
    const int lowBin = int(std::ceil(p.lowCutHz * p.fftSize / 44100.0));
    size_t inPhrase = 0, inRest = 0, atEdge = 0;
    std::vector<float> frameOnset;
    for (size_t t = 1; t + 1 < f.x.size(); ++t) {
        const float* q = f.Row(t, "residual");
        const float* qp = f.Row(t - 1, "residual");
        const float* qn = f.Row(t + 1, "residual");
        const float* next = f.Row(t, "residual_next");
        const float* glide = f.Row(t, "residual_glide");
        for (int b = 0; b < K; ++b) {
            ASSERT_EQ(next[b], qn[b]) << "frame " << t << " bin " << b;
            float mp = 0, mn = 0;
            for (int j = std::max(0, b - 2); j <= std::min(K - 1, b + 2); ++j) {
                mp = std::max(mp, qp[j]);
                mn = std::max(mn, qn[j]);
            }
            ASSERT_EQ(glide[b], std::min(mp, mn)) << "frame " << t << " bin " << b;
        }
        const float* on = f.Row(t, "onset");
        const std::pair<const float*, const float*> wideMeans[] = {{q, f.Row(t, "residual_wide")},
                                                                    {on, f.Row(t, "onset_wide")}};
        for (const auto& [x, wide] : wideMeans)
            for (int b = 12; b + 12 < K; b += 97) {
                double sum = 0;
                for (int j = b - 12; j <= b + 12; ++j)
                    sum += x[j];
                ASSERT_NEAR(wide[b], sum / 25, 1e-4) << "frame " << t << " bin " << b;
            }
        // The frame's rise: how much of its magnitude is new against the frame before.
        // The bin's level (log2 of its magnitude over the frame's mean, over 8) gives
        // the magnitudes up to a scale, the onset (V / (V + V before)) the rise.
        const float* level = f.Row(t, "level");
        const float* fo = f.Row(t, "frame_onset");
        ASSERT_EQ(*std::min_element(fo, fo + K), *std::max_element(fo, fo + K));
        double rise = 0, total = 0;
        for (int b = lowBin; b < K; ++b) {
            const double v = std::exp2(8.0 * level[b]);
            rise += v * std::max(0.0, 2.0 - 1.0 / std::max(1e-6, double(on[b])));
            total += v;
        }
        ASSERT_NEAR(fo[0], rise / total, 0.01) << "frame " << t;
        frameOnset.push_back(fo[0]);
        // Voiced share: 1 well inside a sung stretch, 0 well inside a rest, between at
        // the edges; the same in every bin.
        const float* vn = f.Row(t, "voiced_near");
        ASSERT_EQ(*std::min_element(vn, vn + K), *std::max_element(vn, vn + K));
        const double sec = double(s.FrameCentre(int64_t(t))) / 44100;
        const double edge = std::fabs(sec / 2 - std::round(sec / 2)) * 2;   // seconds to the nearest stretch edge
        if (sec < 0.5 || sec > 7.5)
            continue;
        if (edge > p.voiceGapSeconds + 0.1) {
            const bool sung = int(sec / 2) % 2 == 0;
            EXPECT_EQ(vn[0], sung ? 1.0f : 0.0f) << "at " << sec << " s";
            (sung ? inPhrase : inRest)++;
        } else if (edge < 0.05) {
            EXPECT_GT(vn[0], 0.2f) << "at " << sec << " s";
            EXPECT_LT(vn[0], 0.8f) << "at " << sec << " s";
            ++atEdge;
        }
    }
    // The hi-hats and the plucked notes start in many bands at once: some frames rise
    // by much of their magnitude, most by little.
    std::sort(frameOnset.begin(), frameOnset.end());
    EXPECT_GT(frameOnset.back(), 0.3f);
    EXPECT_LT(frameOnset[frameOnset.size() / 2], 0.2f);
    EXPECT_GE(frameOnset.front(), 0.0f);
    EXPECT_GT(inPhrase, size_t(50));
    EXPECT_GT(inRest, size_t(50));
    EXPECT_GT(atEdge, size_t(2));
}
