// The repeating background of one frame.
//
// Repetition: the frames most similar to this one (local maxima of the cosine
// similarity of their band spectra, at least the minimum distance apart, the frame
// itself included) are gathered from the look-back/look-ahead window; their median
// magnitude is what repeats in the music, the background. Whatever rises above it is
// taken for the voice (Voice.cpp turns the two into the frame's mask).

#include "separation/SeparatorImpl.h"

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
}

size_t Impl::ScratchBytes() const
{
    return sizeof(float) * (smooth.capacity() + smoothTmp.capacity() + sims.capacity() +
                            f0.capacity() + resid.capacity() + comb.capacity() + cues.capacity() +
                            netAcc.capacity() + netLanes.capacity()) +
           tracker[0].Bytes() + tracker[1].Bytes() + quantile.Bytes() +
           sizeof(int64_t) * (cand.capacity() + picked.capacity()) + sizeof(int) * bandEdge.capacity() +
           sizeof(float) * (covA.capacity() + denA.capacity());
}

void Impl::ComputeBackground(int64_t u)
{
    const size_t slot = size_t(u % R);
    const float* V = mag.get() + slot * K;
    const int64_t lo = std::max<int64_t>(0, u - B);
    const int64_t hi = std::min<int64_t>(nAnalysed - 1, u + A);
    const int n = int(hi - lo + 1);

    // Cosine similarity to every frame of the window: band after band, four frames at
    // a time (each frame's sum still adds its bands in order).
    using F4 = float __attribute__((vector_size(16)));
    const size_t stride = 2 * size_t(R);
    const float* window = feat.get() + size_t(lo % R);
    float* sim = sims.data();
    std::fill(sim, sim + n, 0.0f);
    for (int j = 0; j < F; ++j) {
        const float w = window[j * stride + size_t(u - lo)];
        const F4 w4 = {w, w, w, w};
        const float* fj = window + j * stride;
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            F4 s, x;
            std::memcpy(&s, sim + i, sizeof s);
            std::memcpy(&x, fj + i, sizeof x);
            s += w4 * x;
            std::memcpy(sim + i, &s, sizeof s);
        }
        for (; i < n; ++i)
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
    constexpr int W = QuantileNetwork::kBlock;
    float med[W];
    for (int b0 = 0; b0 < K; b0 += W) {
        const int lanes = std::min(W, K - b0);
        for (int q = 0; q < np; ++q) {
            const float* row = mag.get() + size_t(picked[q] % R) * K + b0;
            float* in = quantile.Input(q);
            std::memcpy(in, row, sizeof(float) * size_t(lanes));
            std::fill(in + lanes, in + W, 0.0f);
        }
        quantile.Run(np, med);
        for (int l = 0; l < lanes; ++l)
            bgu[b0 + l] = std::min(med[l], V[b0 + l]);
    }
}

} // namespace QAE::sep
