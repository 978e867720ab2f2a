// The multichannel Wiener filter for two channels.
//
// The mask says, bin by bin, how much of the power is voice (v) and how much
// accompaniment (a). Each also has a spatial covariance (R_v, R_a: where in the stereo
// field it sits, how correlated its channels are). The voice's is fixed: a lead voice
// is mixed in the centre, its reverb spreading a little. The accompaniment's is learned
// per bin from the recent frames, weighted by the mask (learning the voice's the same
// way scored worse on the developer mixes: the mask leaks too much accompaniment into
// it). The voice's image is then
//     s = v R_v (v R_v + a R_a)^-1 x,
// which, unlike a mask, can cancel an instrument panned to one side while keeping a
// centred voice in the same bin. The accompaniment is x - s, so the stems still sum
// to the input exactly.

#include "separation/SeparatorImpl.h"
#include "separation/TargetClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QAE::sep {

namespace {

// The voice: equal, in-phase channels with a little decorrelated spread (LL, RR,
// re LR, im LR). The accompaniment starts diffuse and leans on that while little is known.
const float kVoice[4] = {1.0f, 1.0f, 0.9f, 0.0f};
const float kPriorA[4] = {1.0f, 1.0f, 0.0f, 0.0f};
const float kPriorWeight = 1e-6f;

// Four bins side by side (the compiler maps them to SSE/NEON registers); every lane
// does what the one-bin arithmetic did, in the same order, so the result is the same.
using F4 = float __attribute__((vector_size(16)));
using I4 = int __attribute__((vector_size(16)));

inline F4 Splat(float v) { return F4{v, v, v, v}; }

inline F4 Load(const float* p)
{
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

// Four complex numbers (re, im interleaved) as their real and imaginary parts; and back.
inline void LoadComplex(const float* p, F4& re, F4& im)
{
    const F4 lo = Load(p), hi = Load(p + 4);
    re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
    im = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
}
inline void StoreComplex(float* p, F4 re, F4 im)
{
    Store(p, __builtin_shufflevector(re, im, 0, 4, 1, 5));
    Store(p + 4, __builtin_shufflevector(re, im, 2, 6, 3, 7));
}

// Where four bins of the filter read and write: the two channels' spectra, the mask,
// the accompaniment's running sums (LL, RR, re LR, im LR, and the weighted power)
// and the two output spectra.
struct FourBins
{
    const float* xl;
    const float* xr;
    const float* mask;
    float* cov[4];
    float* den;
    float* yl;
    float* yr;
};

inline __attribute__((always_inline)) void Filter(const FourBins& at, float forget, int iterations)
{
    const F4 lam = Splat(forget), zero = Splat(0.0f), one = Splat(1.0f), half = Splat(0.5f);
    const F4 Rv[4] = {Splat(kVoice[0]), Splat(kVoice[1]), Splat(kVoice[2]), Splat(kVoice[3])};
    F4 lr, li, rr, ri;
    LoadComplex(at.xl, lr, li);
    LoadComplex(at.xr, rr, ri);
    const F4 pl = lr * lr + li * li, pr = rr * rr + ri * ri;
    // x x^H: LL, RR, and L conj(R)
    const F4 cre = lr * rr + li * ri, cim = li * rr - lr * ri;
    const F4 pw = half * (pl + pr);
    F4 m = Load(at.mask);
    m = m < zero ? zero : m;
    m = m > one ? one : m;
    const F4 wa = one - m;
    const F4 ca[4] = {lam * Load(at.cov[0]) + wa * pl, lam * Load(at.cov[1]) + wa * pr,
                      lam * Load(at.cov[2]) + wa * cre, lam * Load(at.cov[3]) + wa * cim};
    const F4 den = lam * Load(at.den) + wa * pw;
    for (int i = 0; i < 4; ++i)
        Store(at.cov[i], ca[i]);
    Store(at.den, den);

    // Normalised covariance (trace 2), leaning on the prior while little is known.
    F4 Ra[4];
    const F4 eps = Splat(kPriorWeight) * den + Splat(1e-20f);
    for (int i = 0; i < 4; ++i)
        Ra[i] = (ca[i] + eps * Splat(kPriorA[i])) / (den + eps);
    // Power of each source in this bin, from the mask.
    F4 v = m * pw, a = (one - m) * pw;
    F4 outLr = zero, outLi = zero, outRr = zero, outRi = zero;
    I4 dead = I4{0, 0, 0, 0};   // lanes whose system was singular: silent from then on
    for (int pass = 0; pass < iterations; ++pass) {
        // Sigma = v Rv + a Ra + delta I
        const F4 delta = Splat(1e-4f) * (v + a) + Splat(1e-20f);
        const F4 s11 = v * Rv[0] + a * Ra[0] + delta;
        const F4 s22 = v * Rv[1] + a * Ra[1] + delta;
        const F4 s12r = v * Rv[2] + a * Ra[2];
        const F4 s12i = v * Rv[3] + a * Ra[3];
        const F4 det = s11 * s22 - (s12r * s12r + s12i * s12i);
        dead |= ~(det > zero) | (v <= zero);
        const F4 inv = one / det;
        // y = Sigma^-1 x, Sigma^-1 = [[s22, -s12], [-conj(s12), s11]] / det
        const F4 y1r = (s22 * lr - (s12r * rr - s12i * ri)) * inv;
        const F4 y1i = (s22 * li - (s12r * ri + s12i * rr)) * inv;
        const F4 y2r = (s11 * rr - (s12r * lr + s12i * li)) * inv;
        const F4 y2i = (s11 * ri - (s12r * li - s12i * lr)) * inv;
        // s = v Rv y, Rv = [[p, q], [conj(q), r]]
        outLr = dead ? zero : v * (Rv[0] * y1r + Rv[2] * y2r - Rv[3] * y2i);
        outLi = dead ? zero : v * (Rv[0] * y1i + Rv[2] * y2i + Rv[3] * y2r);
        outRr = dead ? zero : v * (Rv[2] * y1r + Rv[3] * y1i + Rv[1] * y2r);
        outRi = dead ? zero : v * (Rv[2] * y1i - Rv[3] * y1r + Rv[1] * y2i);
        // Re-estimate the two powers from this pass's images.
        const F4 sv = half * (outLr * outLr + outLi * outLi + outRr * outRr + outRi * outRi);
        const F4 el = lr - outLr, eli = li - outLi, er = rr - outRr, eri = ri - outRi;
        const F4 sa = half * (el * el + eli * eli + er * er + eri * eri);
        v = sv;
        a = sa;
    }
    StoreComplex(at.yl, outLr, outLi);
    StoreComplex(at.yr, outRr, outRi);
}

} // namespace

void Impl::ResetSpatial()
{
    if (!mwf)
        return;
    covA.assign(size_t(K) * 4, 0.0f);
    denA.assign(K, 0.0f);
}

// With AVX2 where the processor has it: the same arithmetic, with fewer register copies.
QAE_TARGET_CLONES("avx2", "default") void Impl::Wiener(size_t slot, const float* mv, fftwf_complex* yL, fftwf_complex* yR)
{
    const float* XL = spec[(slot * C + 0) * Kp];
    const float* XR = spec[(slot * C + 1) * Kp];
    // The accompaniment's running sums are kept one row of K per element.
    float* const cov = covA.data();
    const size_t k = size_t(K);
    int b = 0;
    for (; b + 4 <= K; b += 4)
        Filter({XL + 2 * b, XR + 2 * b, mv + b, {cov + b, cov + k + b, cov + 2 * k + b, cov + 3 * k + b},
                denA.data() + b, yL[b], yR[b]},
               forget, p.iterations);
    if (b < K) {
        // The last bins, through a zero-padded copy (silent lanes come out as zeros).
        const int n = K - b;
        float xl[8] = {}, xr[8] = {}, m[4] = {}, c[4][4] = {}, d[4] = {}, yl[8], yr[8];
        for (int i = 0; i < n; ++i) {
            xl[2 * i] = XL[2 * (b + i)];
            xl[2 * i + 1] = XL[2 * (b + i) + 1];
            xr[2 * i] = XR[2 * (b + i)];
            xr[2 * i + 1] = XR[2 * (b + i) + 1];
            m[i] = mv[b + i];
            for (int e = 0; e < 4; ++e)
                c[e][i] = cov[size_t(e) * k + size_t(b + i)];
            d[i] = denA[size_t(b + i)];
        }
        Filter({xl, xr, m, {c[0], c[1], c[2], c[3]}, d, yl, yr}, forget, p.iterations);
        for (int i = 0; i < n; ++i) {
            yL[b + i][0] = yl[2 * i];
            yL[b + i][1] = yl[2 * i + 1];
            yR[b + i][0] = yr[2 * i];
            yR[b + i][1] = yr[2 * i + 1];
            for (int e = 0; e < 4; ++e)
                cov[size_t(e) * k + size_t(b + i)] = c[e][i];
            denA[size_t(b + i)] = d[i];
        }
    }
    for (int i = 0; i < lowBin; ++i)
        yL[i][0] = yL[i][1] = yR[i][0] = yR[i][1] = 0.0f;
}

} // namespace QAE::sep
