// The repeating background of one frame.
//
// Repetition: the frames most similar to this one (local maxima of the cosine
// similarity of their band spectra, at least the minimum distance apart, the frame
// itself included) are gathered from the look-back/look-ahead window; their median
// magnitude is what repeats in the music, the background. Whatever rises above it is
// taken for the voice (Voice.cpp turns the two into the frame's mask).

#include "separation/SeparatorImpl.h"
#include "separation/TargetClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QAE::sep {

void Impl::ScratchInit()
{
    quantile.Build(p.maxSimilarFrames, p.backgroundQuantile);
    smooth.assign(K, 0.0f);
    smoothTmp.assign(K, 0.0f);
    sims.assign(size_t(A + B + 1), 0.0f);
    cand.assign(size_t(A + B + 1), 0);
    picked.assign(size_t(p.maxSimilarFrames), 0);
    quantileRows.assign(size_t(p.maxSimilarFrames), nullptr);
}

size_t Impl::ScratchBytes() const
{
    return sizeof(float) * (smooth.capacity() + smoothTmp.capacity() + sims.capacity() +
                            f0.capacity() + fine.capacity() + presence.capacity() + resid.capacity() + comb.capacity() + cues.capacity() +
                            netAcc.capacity() + netLanes.capacity() + monoLanes.capacity() + centredRows.capacity() + refined.capacity() +
                            refineRows.capacity() + refineLanes.capacity() + trail.capacity() + trailLong.capacity() + trailVeryLong.capacity() + hold.capacity() + trailWide.capacity() +
                            holdLong.capacity() + residualTrail.capacity() + frameCues.capacity() + presenceInputs.capacity() +
                            prevEst.capacity() + prevMag.capacity() + prevEnv.capacity() +
                            presenceProb.capacity()) +
           sizeof(int) * envEdge.capacity() + presenceLine.capacity() +
           tracker[0].Bytes() + tracker[1].Bytes() + quantile.Bytes() +
           sizeof(int64_t) * (cand.capacity() + picked.capacity()) + sizeof(int) * bandEdge.capacity() +
           sizeof(const float*) * quantileRows.capacity() +
           sizeof(float) * (covA.capacity() + denA.capacity());
}

// With AVX-512 or AVX2 where the processor has it (no FMA: the same rounding).
QAE_TARGET_CLONES("avx512f", "avx2", "default") void Impl::ComputeBackground(int64_t u)
{
    const size_t slot = size_t(u % R);
    const float* V = mag.get() + slot * K;
    const int64_t lo = std::max<int64_t>(0, u - B);
    const int64_t hi = std::min<int64_t>(nAnalysed - 1, u + A);
    const int n = int(hi - lo + 1);

    // Cosine similarity to every frame of the window: four bands at a time over the
    // whole window, which the compiler vectorises (each frame's sum still adds its
    // bands one by one, in order).
    const size_t stride = 2 * size_t(R);
    const float* window = feat.get() + size_t(lo % R);
    const float* fu = window + size_t(u - lo);
    float* __restrict sim = sims.data();
    std::fill(sim, sim + n, 0.0f);
    int j = 0;
    for (; j + 4 <= F; j += 4) {
        const float* __restrict f0 = window + size_t(j) * stride;
        const float* __restrict f1 = f0 + stride;
        const float* __restrict f2 = f1 + stride;
        const float* __restrict f3 = f2 + stride;
        const float w0 = fu[j * stride], w1 = fu[(j + 1) * stride], w2 = fu[(j + 2) * stride],
                    w3 = fu[(j + 3) * stride];
        for (int i = 0; i < n; ++i)
            sim[i] = sim[i] + w0 * f0[i] + w1 * f1[i] + w2 * f2[i] + w3 * f3[i];
    }
    for (; j < F; ++j) {
        const float* __restrict fj = window + size_t(j) * stride;
        const float w = fu[j * stride];
        for (int i = 0; i < n; ++i)
            sim[i] += w * fj[i];
    }
    // Candidates: local maxima above the floor, best first.
    int nc = 0;
    for (int i = 0; i < n; ++i) {
        int64_t j = lo + i;
        if (j == u)
            continue;
        float s = sims[i];
        if (s < p.minSimilarity)
            continue;
        if (i > 0 && sims[i - 1] > s)
            continue;
        if (i + 1 < n && sims[i + 1] > s)
            continue;
        cand[nc++] = j;
    }
    std::sort(cand.begin(), cand.begin() + nc,
              [&](int64_t a, int64_t b) { return sims[a - lo] > sims[b - lo]; });
    int np = 0;
    picked[np++] = u;
    for (int c = 0; c < nc && np < p.maxSimilarFrames; ++c) {
        bool far = true;
        for (int q = 0; q < np && far; ++q)
            far = std::llabs(cand[c] - picked[q]) >= D;
        if (far)
            picked[np++] = cand[c];
    }

    // A quantile (the median by default) of the picked frames' magnitudes, bin by
    // bin, a block of bins at a time through a comparator network (QuantileNetwork.h).
    // This is most of the separator's work, and a network keeps it branch-free and
    // vectorised. A quantile above the median counts more of what recurs only loosely
    // (humanised drums, varied voicings) as background.
    float* bgu = bg.get() + slot * K;
    if (np == 1) {
        std::copy(V, V + K, bgu);
        return;
    }
    // Whole blocks are read where they lie in the ring; the last, partial one is copied
    // and padded with zeros.
    constexpr int W = QuantileNetwork::kBlock;
    float med[W];
    const float** rows = quantileRows.data();
    for (int b0 = 0; b0 < K; b0 += W) {
        const int lanes = std::min(W, K - b0);
        for (int q = 0; q < np; ++q) {
            const float* row = mag.get() + size_t(picked[q] % R) * K + b0;
            if (lanes == W) {
                rows[q] = row;
                continue;
            }
            float* in = quantile.Input(q);
            std::memcpy(in, row, sizeof(float) * size_t(lanes));
            std::fill(in + lanes, in + W, 0.0f);
            rows[q] = in;
        }
        quantile.Run(np, rows, med);
        for (int l = 0; l < lanes; ++l)
            bgu[b0 + l] = std::min(med[l], V[b0 + l]);
    }
}

} // namespace QAE::sep
