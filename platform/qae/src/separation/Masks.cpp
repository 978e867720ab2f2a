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
#include <limits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace QAE::sep {

namespace {

// Four floats side by side: SSE where the compiler targets it, plain code elsewhere.
#if defined(__SSE__)
using Lane4 = __m128;
inline Lane4 Load(const float* p) { return _mm_loadu_ps(p); }
inline void Store(float* p, Lane4 v) { _mm_storeu_ps(p, v); }
inline Lane4 Splat(float v) { return _mm_set1_ps(v); }
inline Lane4 Min(Lane4 a, Lane4 b) { return _mm_min_ps(a, b); }
inline Lane4 Max(Lane4 a, Lane4 b) { return _mm_max_ps(a, b); }
inline Lane4 Lerp(Lane4 a, Lane4 b, float w) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(w))); }
#else
struct Lane4 { float v[4]; };
inline Lane4 Load(const float* p) { Lane4 r; std::memcpy(r.v, p, sizeof r.v); return r; }
inline void Store(float* p, Lane4 v) { std::memcpy(p, v.v, sizeof v.v); }
inline Lane4 Splat(float v) { return {{v, v, v, v}}; }
inline Lane4 Min(Lane4 a, Lane4 b) { for (int i = 0; i < 4; ++i) a.v[i] = std::min(a.v[i], b.v[i]); return a; }
inline Lane4 Max(Lane4 a, Lane4 b) { for (int i = 0; i < 4; ++i) a.v[i] = std::max(a.v[i], b.v[i]); return a; }
inline Lane4 Lerp(Lane4 a, Lane4 b, float w) { for (int i = 0; i < 4; ++i) a.v[i] += (b.v[i] - a.v[i]) * w; return a; }
#endif

} // namespace

void Impl::ScratchInit()
{
    // Batcher's odd-even merge sort for the next power of two above the frame count.
    netSize = 1;
    while (netSize < p.maxSimilarFrames)
        netSize *= 2;
    network.clear();
    for (int pp = 1; pp < netSize; pp <<= 1)
        for (int k = pp; k >= 1; k >>= 1)
            for (int j = k % pp; j <= netSize - 1 - k; j += 2 * k)
                for (int i = 0; i <= std::min(k - 1, netSize - j - k - 1); ++i)
                    if ((i + j) / (2 * pp) == (i + j + k) / (2 * pp))
                        network.emplace_back(i + j, i + j + k);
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
           tracker[0].Bytes() + tracker[1].Bytes() + sizeof(network[0]) * network.capacity() +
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

    // Cosine similarity to every frame of the window.
    const float* fu = feat.get() + slot * F;
    for (int i = 0; i < n; ++i) {
        const float* fj = feat.get() + size_t((lo + i) % R) * F;
        float s = 0;
        for (int j = 0; j < F; ++j)
            s += fu[j] * fj[j];
        sims[i] = s;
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
    // bin: four bins at a time through a sorting network (the padding of -inf and
    // +inf around the values leaves them in order between the pads). This is most of
    // the separator's work, and a network keeps it branch-free and vectorised. A
    // quantile above the median counts more of what recurs only loosely (humanised
    // drums, varied voicings) as background.
    float* bgu = bg.get() + slot * K;
    if (np == 1) {
        std::copy(V, V + K, bgu);
    } else {
        const int M = netSize;
        const int lowPad = (M - np) / 2;
        const float pos = p.backgroundQuantile * float(np - 1);
        const int below = std::min(np - 2, int(pos));
        const float frac = pos - float(below);
        const float inf = std::numeric_limits<float>::infinity();
        Lane4 x[kMaxNet];
        for (int q = 0; q < lowPad; ++q)
            x[q] = Splat(-inf);
        for (int q = lowPad + np; q < M; ++q)
            x[q] = Splat(inf);
        float tail[4];
        for (int b0 = 0; b0 < K; b0 += 4) {
            const int lanes = std::min(4, K - b0);
            for (int q = 0; q < np; ++q) {
                const float* row = mag.get() + size_t(picked[q] % R) * K + b0;
                if (lanes == 4) {
                    x[lowPad + q] = Load(row);
                } else {
                    for (int l = 0; l < 4; ++l)
                        tail[l] = l < lanes ? row[l] : 0.0f;
                    x[lowPad + q] = Load(tail);
                }
            }
            // The padding rows are rewritten by the network; restore them.
            Lane4 y[kMaxNet];
            std::memcpy(y, x, sizeof(Lane4) * M);
            for (const auto& ce : network) {
                Lane4 a = y[ce.first], c = y[ce.second];
                y[ce.first] = Min(a, c);
                y[ce.second] = Max(a, c);
            }
            float med[4];
            Store(med, Lerp(y[lowPad + below], y[lowPad + below + 1], frac));
            for (int l = 0; l < lanes; ++l)
                bgu[b0 + l] = std::min(med[l], V[b0 + l]);
        }
    }
}

} // namespace QAE::sep
