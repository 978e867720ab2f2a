// The voice's own cue: in a voiced frame, the voice's energy lies on the harmonics of
// one fundamental. The fundamental is found by harmonic summation over what rises
// above the repeating background; the vocal mask is then lowered between its
// harmonics (up to the top of the voiced range), where what is left is more likely an
// instrument that did not repeat.

#include "separation/SeparatorImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace QAE::sep {

void Impl::HarmonicWeight(const float* V, const float* bg, float* m)
{
    static float floorW = getenv("SEPH_FLOOR") ? atof(getenv("SEPH_FLOOR")) : 1.0f;
    static float thr = getenv("SEPH_THR") ? atof(getenv("SEPH_THR")) : 2.5f;
    static float topHz = getenv("SEPH_TOP") ? atof(getenv("SEPH_TOP")) : 5000.0f;
    static float boost = getenv("SEPH_BOOST") ? atof(getenv("SEPH_BOOST")) : 0.0f;
    if (floorW >= 1.0f && boost <= 0.0f)
        return;
    const float df = float(rate) / N;
    const int bmax = std::min(K - 2, int(topHz / df));
    float* r = resid.data();
    double mean = 0;
    for (int b = 0; b <= bmax + 1; ++b) {
        r[b] = std::sqrt(std::max(0.0f, V[b] - bg[b]));
        mean += r[b];
    }
    mean /= (bmax + 2);
    if (mean <= 0)
        return;
    float best = 0, bestF0 = 0, bestW = 1;
    for (float f0 = 70.0f; f0 <= 1000.0f; f0 *= 1.0194406f) {   // a third of a semitone
        float s = 0, wsum = 0, w = 1;
        for (int h = 1; h * f0 < topHz && h <= 24; ++h) {
            float pos = h * f0 / df;
            int b = int(pos);
            s += w * std::max(r[b], r[b + 1]);
            wsum += w;
            w *= 0.84f;
        }
        if (s > best) {
            best = s;
            bestF0 = f0;
            bestW = wsum;
        }
    }
    float salience = float(best / (mean * bestW));
    if (salience < thr)
        return;
    float* hm = harm.data();
    std::fill(hm, hm + bmax + 1, 0.0f);
    for (int h = 1; h * bestF0 < topHz; ++h) {
        float c = h * bestF0 / df;
        float sigma = 0.8f + 0.012f * c;
        int lo = std::max(0, int(c - 3 * sigma)), hi = std::min(bmax, int(c + 3 * sigma) + 1);
        for (int b = lo; b <= hi; ++b) {
            float d = (b - c) / sigma;
            hm[b] = std::max(hm[b], std::exp(-0.5f * d * d));
        }
    }
    for (int b = 0; b <= bmax; ++b) {
        m[b] *= floorW + (1.0f - floorW) * hm[b];
        m[b] += (1.0f - m[b]) * boost * hm[b];
    }
}

} // namespace QAE::sep
