// The refining stage: a second small network that sees the first stage's mask around
// each bin.
//
// The first stage decides every bin from cues of that bin and its frame, so a bin of a
// voiced phrase whose own cues are weak (a partial the background model explains, a
// harmony under the lead) drops out of the voice, although the bins before and after
// it in time, beside it, and an octave below and above are voice. The refining stage
// reads the first stage's mask in that neighbourhood (what a small convolution over
// the mask would see) and a few cues of the bin, and gives the final vocal share. It
// looks two frames ahead, which adds to the latency; at the ends of the stream it
// repeats the first and the last frame, so that the output does not depend on how the
// input is cut into blocks.

#include "separation/CueMath.h"
#include "separation/SeparatorImpl.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace QAE::sep {

namespace {

// Indices into RefineFeatureNames().
enum Input {
    kMask, kMaskPrev, kMaskPrev2, kMaskNext, kMaskNext2,
    kMaskBelow, kMaskBelow2, kMaskAbove, kMaskAbove2, kMaskPrevBelow,
    kMaskPrevAbove, kMaskNextBelow, kMaskNextAbove, kMaskArea, kMaskHalf,
    kMaskDouble, kResidual, kLevel, kFrequency, kVoiced, kMaskTrail,
    kMaskTrailLong, kMaskFrame, kMaskTriple, kMaskTrailVeryLong, kMaskHold, kMaskFrameTrail,
    kMaskTrailWide, kMaskHoldLong, kResidualTrail, kVoicedTrail, kInputCount,
};

// How fast the averages over the frames so far follow the mask: memories of about 8,
// 43 and 172 frames (0.2, 1 and 4 seconds at 44.1 kHz); the hold decays like the
// shortest.
constexpr float kTrailStep = 0.1175f;           // 1 - e^(-1/8)
constexpr float kTrailLongStep = 0.02299f;      // 1 - e^(-1/43)
constexpr float kTrailVeryLongStep = 0.005797f; // 1 - e^(-1/172)
constexpr float kHoldDecay = 0.8825f;           // e^(-1/8)
constexpr float kHoldLongDecay = 0.9770f;       // e^(-1/43)

} // namespace

void Impl::PrepareRefine()
{
    static_assert(kInputCount == 31, "the input list and RefineFeatureNames() go together");
    refineNet = nullptr;
    refined.clear();
    refineRows.clear();
    refineLanes.clear();
    // The running states of the inputs the network reads (the others stay empty).
    const std::pair<int, std::vector<float>*> states[] = {
        {kMaskTrail, &trail},         {kMaskTrailLong, &trailLong},     {kMaskTrailVeryLong, &trailVeryLong},
        {kMaskHold, &hold},           {kMaskTrailWide, &trailWide},     {kMaskHoldLong, &holdLong},
        {kResidualTrail, &residualTrail},
    };
    for (auto [input, state] : states)
        state->clear();
    if (!p.refineWeights)
        return;
    refineNet = C == 2 ? &p.refineWeights->stereo : &p.refineWeights->mono;
    const auto& feats = p.refineWeights->features;
    const int inputs = int(feats.size());
    refined.assign(size_t(R) * size_t(K), 0.0f);
    refineRows.assign(size_t(inputs) * (size_t(K) + 16), 0.0f);
    refineLanes = NetLanes(*refineNet, inputs);
    for (auto [input, state] : states)
        if (std::find(feats.begin(), feats.end(), input) != feats.end())
            state->assign(size_t(K), 0.0f);
}

void Impl::Refine(int64_t t)
{
    const size_t slot = size_t(t % R);
    const float* m0 = mask.get() + slot * K;
    float* out = refined.data() + slot * K;
    std::copy(m0, m0 + K, out);   // outside the network's bins the first stage stays
    // The frames around t; before the first and after the last the end frames repeat.
    const int64_t last = nFused - 1;
    auto frameMask = [&](int dt) {
        const int64_t u = std::clamp<int64_t>(t + dt, 0, last);
        return mask.get() + size_t(u % R) * K;
    };
    const float* mp2 = frameMask(-2);
    const float* mp1 = frameMask(-1);
    const float* mn1 = frameMask(1);
    const float* mn2 = frameMask(2);
    const int from = lowBin, to = netTop;
    const int end = std::min(K, to + 16);   // the rows are filled as far as the network reads
    // The running states: each follows its value of the bin from frame to frame, and
    // starts at the first frame's value (every bin then, the network's bins after).
    const int lo = t == 0 ? 0 : from, hi = t == 0 ? K : end;
    auto average = [&](std::vector<float>& avg, float step, auto value) {
        if (avg.empty())
            return;
        float* __restrict a = avg.data();
        if (t == 0) {
            for (int b = lo; b < hi; ++b)
                a[b] = value(b);
            return;
        }
        for (int b = lo; b < hi; ++b)
            a[b] = a[b] + step * (value(b) - a[b]);
    };
    auto peak = [&](std::vector<float>& held, float decay) {
        if (held.empty())
            return;
        float* __restrict h = held.data();
        if (t == 0) {
            std::copy(m0 + lo, m0 + hi, h + lo);
            return;
        }
        for (int b = lo; b < hi; ++b)
            h[b] = std::max(m0[b], decay * h[b]);
    };
    const auto maskAt = [&](int b) { return m0[b]; };
    average(trail, kTrailStep, maskAt);
    average(trailLong, kTrailLongStep, maskAt);
    average(trailVeryLong, kTrailVeryLongStep, maskAt);
    // The largest mask of the bin and its neighbours: a partial that wavers between two
    // bins stays in the average.
    average(trailWide, kTrailLongStep,
            [&](int b) { return std::max({m0[std::max(b - 1, 0)], m0[b], m0[std::min(b + 1, K - 1)]}); });
    const float* V = mag.get() + slot * K;
    const float* Bg = bg.get() + slot * K;
    average(residualTrail, kTrailStep, [&](int b) { return Share(V[b], Bg[b]); });
    peak(hold, kHoldDecay);
    peak(holdLong, kHoldLongDecay);
    const float voicedNow = tracks > 0 && (f0[slot * 2] > 0 || f0[slot * 2 + 1] > 0) ? 1.0f : 0.0f;
    voicedTrail = t == 0 ? voicedNow : voicedTrail + kTrailLongStep * (voicedNow - voicedTrail);
    // The frame's mean mask where the network runs, and its average over the frames.
    double sum = 0;
    for (int b = from; b < to; ++b)
        sum += m0[b];
    const float frameMean = float(sum / std::max(1, to - from));
    frameTrail = t == 0 ? frameMean : frameTrail + kTrailLongStep * (frameMean - frameTrail);
    // The network reads its rows up to 16 bins past its last one. Where the frame's bins
    // reach that far, a row that is another row as it stands (or shifted away from the
    // edges) is read in place; otherwise it is copied into the padded scratch.
    const bool inPlace = to + 16 <= K;
    // row shifted by d bins, the edge bins repeated (the row itself away from the edges).
    auto shifted = [&](const float* row, int d, float* x) -> const float* {
        if (from + d >= 0 && end + d <= K) {
            if (inPlace)
                return row + d;
            std::copy(row + from + d, row + end + d, x + from);
            return x;
        }
        for (int b = from; b < end; ++b)
            x[b] = row[std::clamp(b + d, 0, K - 1)];
        return x;
    };
    auto same = [&](const float* row, float* x) { return shifted(row, 0, x); };

    const auto& feats = p.refineWeights->features;
    const int inputs = int(feats.size());
    const float* rows[kInputCount];
    for (int i = 0; i < inputs; ++i) {
        float* x = refineRows.data() + size_t(i) * (size_t(K) + 16);
        rows[i] = x;
        switch (feats[size_t(i)]) {
        case kMask: rows[i] = same(m0, x); break;
        case kMaskPrev: rows[i] = same(mp1, x); break;
        case kMaskPrev2: rows[i] = same(mp2, x); break;
        case kMaskNext: rows[i] = same(mn1, x); break;
        case kMaskNext2: rows[i] = same(mn2, x); break;
        case kMaskBelow: rows[i] = shifted(m0, -1, x); break;
        case kMaskBelow2: rows[i] = shifted(m0, -2, x); break;
        case kMaskAbove: rows[i] = shifted(m0, 1, x); break;
        case kMaskAbove2: rows[i] = shifted(m0, 2, x); break;
        case kMaskPrevBelow: rows[i] = shifted(mp1, -1, x); break;
        case kMaskPrevAbove: rows[i] = shifted(mp1, 1, x); break;
        case kMaskNextBelow: rows[i] = shifted(mn1, -1, x); break;
        case kMaskNextAbove: rows[i] = shifted(mn1, 1, x); break;
        case kMaskArea: {
            // The mean over the 5 x 5 bins around, edge bins repeated like the frames.
            const int lo = std::max(0, from - 2), hi = std::min(K, end + 2);
            float* col = smoothTmp.data();
            for (int b = lo; b < hi; ++b)
                col[b] = mp2[b] + mp1[b] + m0[b] + mn1[b] + mn2[b];
            const bool inside = from >= 2 && end + 2 <= K;
            for (int b = from; b < end; ++b) {
                float s = 0;
                if (inside)
                    s = col[b - 2] + col[b - 1] + col[b] + col[b + 1] + col[b + 2];
                else
                    for (int d = -2; d <= 2; ++d)
                        s += col[std::clamp(b + d, 0, K - 1)];
                x[b] = s * (1.0f / 25.0f);
            }
            break;
        }
        case kMaskHalf: for (int b = from; b < end; ++b) x[b] = m0[b / 2]; break;
        case kMaskDouble: for (int b = from; b < end; ++b) x[b] = m0[std::min(2 * b, K - 1)]; break;
        case kResidual: for (int b = from; b < end; ++b) x[b] = Share(V[b], Bg[b]); break;
        case kLevel: {
            double sumV = 0;
            for (int b = lowBin; b < K; ++b)
                sumV += V[b];
            const float invMean = 1.0f / (float(sumV / std::max(1, K - lowBin)) + kTiny);
            for (int b = from; b < end; ++b)
                x[b] = std::clamp(0.125f * FastLog2((V[b] + kTiny) * invMean), -4.0f, 4.0f);
            break;
        }
        case kFrequency: {
            const float binHz = float(rate) / float(N);
            for (int b = from; b < end; ++b)
                x[b] = FastLog2(std::max(0.5f, float(b)) * binHz / 1000.0f);
            break;
        }
        case kVoiced: std::fill(x + from, x + end, voicedNow); break;
        case kMaskTrail: rows[i] = same(trail.data(), x); break;
        case kMaskTrailLong: rows[i] = same(trailLong.data(), x); break;
        case kMaskFrame: std::fill(x + from, x + end, frameMean); break;
        case kMaskTriple: for (int b = from; b < end; ++b) x[b] = m0[std::min(3 * b, K - 1)]; break;
        case kMaskTrailVeryLong: rows[i] = same(trailVeryLong.data(), x); break;
        case kMaskHold: rows[i] = same(hold.data(), x); break;
        case kMaskFrameTrail: std::fill(x + from, x + end, frameTrail); break;
        case kMaskTrailWide: rows[i] = same(trailWide.data(), x); break;
        case kMaskHoldLong: rows[i] = same(holdLong.data(), x); break;
        case kResidualTrail: rows[i] = same(residualTrail.data(), x); break;
        case kVoicedTrail: std::fill(x + from, x + end, voicedTrail); break;
        default: break;
        }
    }
    RunMaskNet(rows, inputs, refineNet->hidden, refineLanes.data(), from, to, 1.0f, out);
}

} // namespace QAE::sep
