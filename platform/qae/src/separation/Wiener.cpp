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

#include <algorithm>
#include <cmath>

namespace QAE::sep {

namespace {

// The voice: equal, in-phase channels with a little decorrelated spread (LL, RR,
// re LR, im LR). The accompaniment starts diffuse and leans on that while little is known.
const float kVoice[4] = {1.0f, 1.0f, 0.9f, 0.0f};
const float kPriorA[4] = {1.0f, 1.0f, 0.0f, 0.0f};
const float kPriorWeight = 1e-6f;

} // namespace

void Impl::ResetSpatial()
{
    if (!mwf)
        return;
    covA.assign(size_t(K) * 4, 0.0f);
    denA.assign(K, 0.0f);
}

void Impl::Wiener(size_t slot, const float* mv, fftwf_complex* yL, fftwf_complex* yR)
{
    const fftwf_complex* XL = spec.get() + (slot * C + 0) * Kp;
    const fftwf_complex* XR = spec.get() + (slot * C + 1) * Kp;
    const float lam = forget;
    for (int b = 0; b < K; ++b) {
        const float lr = XL[b][0], li = XL[b][1], rr = XR[b][0], ri = XR[b][1];
        const float pl = lr * lr + li * li, pr = rr * rr + ri * ri;
        // x x^H: LL, RR, and L conj(R)
        const float cre = lr * rr + li * ri, cim = li * rr - lr * ri;
        const float pw = 0.5f * (pl + pr);
        const float m = std::clamp(mv[b], 0.0f, 1.0f);
        float* ca = &covA[size_t(b) * 4];
        const float wa = 1.0f - m;
        ca[0] = lam * ca[0] + wa * pl;
        ca[1] = lam * ca[1] + wa * pr;
        ca[2] = lam * ca[2] + wa * cre;
        ca[3] = lam * ca[3] + wa * cim;
        denA[b] = lam * denA[b] + wa * pw;

        // Normalised covariance (trace 2), leaning on the prior while little is known.
        const float* Rv = kVoice;
        float Ra[4];
        const float eps = kPriorWeight * denA[b] + 1e-20f;
        for (int i = 0; i < 4; ++i)
            Ra[i] = (ca[i] + eps * kPriorA[i]) / (denA[b] + eps);
        // Power of each source in this bin, from the mask.
        float v = m * pw, a = (1.0f - m) * pw;
        float outLr = 0, outLi = 0, outRr = 0, outRi = 0;
        for (int pass = 0; pass < p.iterations; ++pass) {
            // Sigma = v Rv + a Ra + delta I
            const float delta = 1e-4f * (v + a) + 1e-20f;
            const float s11 = v * Rv[0] + a * Ra[0] + delta;
            const float s22 = v * Rv[1] + a * Ra[1] + delta;
            const float s12r = v * Rv[2] + a * Ra[2];
            const float s12i = v * Rv[3] + a * Ra[3];
            const float det = s11 * s22 - (s12r * s12r + s12i * s12i);
            if (!(det > 0) || v <= 0) {
                outLr = outLi = outRr = outRi = 0;
                break;
            }
            const float inv = 1.0f / det;
            // y = Sigma^-1 x, Sigma^-1 = [[s22, -s12], [-conj(s12), s11]] / det
            const float y1r = (s22 * lr - (s12r * rr - s12i * ri)) * inv;
            const float y1i = (s22 * li - (s12r * ri + s12i * rr)) * inv;
            const float y2r = (s11 * rr - (s12r * lr + s12i * li)) * inv;
            const float y2i = (s11 * ri - (s12r * li - s12i * lr)) * inv;
            // s = v Rv y, Rv = [[p, q], [conj(q), r]]
            outLr = v * (Rv[0] * y1r + Rv[2] * y2r - Rv[3] * y2i);
            outLi = v * (Rv[0] * y1i + Rv[2] * y2i + Rv[3] * y2r);
            outRr = v * (Rv[2] * y1r + Rv[3] * y1i + Rv[1] * y2r);
            outRi = v * (Rv[2] * y1i - Rv[3] * y1r + Rv[1] * y2i);
            // Re-estimate the two powers from this pass's images.
            const float sv = 0.5f * (outLr * outLr + outLi * outLi + outRr * outRr + outRi * outRi);
            const float el = lr - outLr, eli = li - outLi, er = rr - outRr, eri = ri - outRi;
            const float sa = 0.5f * (el * el + eli * eli + er * er + eri * eri);
            v = sv;
            a = sa;
        }
        yL[b][0] = outLr;
        yL[b][1] = outLi;
        yR[b][0] = outRr;
        yR[b][1] = outRi;
    }
    for (int b = 0; b < lowBin; ++b)
        yL[b][0] = yL[b][1] = yR[b][0] = yR[b][1] = 0.0f;
}

} // namespace QAE::sep
