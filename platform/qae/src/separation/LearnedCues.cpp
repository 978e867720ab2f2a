// The learned mask of one frame: its cues, bin by bin, and the small network that
// weighs them into the vocal share (LearnedMask.h says what the network is).
//
// Every cue is a number of about unit size that the separator has at hand when the
// frame's mask is due: the share of the bin above the repeating background, in the
// bin, around it and in the two frames before; the bin's level against the frame's;
// whether it is a spectral peak (in the mix and in the residual), an onset or about to
// fall; how much of the whole frame rises above the background; the bin's frequency;
// in stereo, how centred and how balanced the bin and the whole frame are; and the
// pitch tracks' comb. The network sees only these, so what it learned on the training
// mixes carries over to any frame length and sample rate.

#include "separation/SeparatorImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QAE::sep {

namespace {

// Indices into the cue block, in LearnedFeatureNames() order.
enum Cue {
    kResidual, kResidualNear, kResidualPrev, kResidualPrev2, kLevel,
    kPeak, kResidualPeak, kOnset, kOffset, kFrameResidual,
    kFrequency, kCentre, kBalance, kCentreNear, kFrameCentre,
    kComb, kVoiced, kCueCount,
};

constexpr float kTiny = 1e-12f;

// Share of the magnitude above the background, 0..1.
inline float Share(float v, float bgv) { return v > kTiny ? std::clamp((v - bgv) / v, 0.0f, 1.0f) : 0.0f; }

// Mean of x over [b - w, b + w] (clipped at the ends) for every bin.
void BoxMean(const float* x, float* out, int K, int w)
{
    float acc = 0;
    int cnt = 0;
    for (int b = 0; b < std::min(w, K); ++b) {
        acc += x[b];
        ++cnt;
    }
    for (int b = 0; b < K; ++b) {
        if (b + w < K) {
            acc += x[b + w];
            ++cnt;
        }
        if (b - w - 1 >= 0) {
            acc -= x[b - w - 1];
            --cnt;
        }
        out[b] = acc / float(cnt);
    }
}

// log2 to about 1e-4, enough for a cue, several times faster than std::log2.
inline float FastLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const float e = float(int((bits >> 23) & 0xff) - 127);
    bits = (bits & 0x007fffffu) | 0x3f800000u;   // mantissa in [1, 2)
    float m;
    std::memcpy(&m, &bits, sizeof m);
    // Minimax-style cubic for log2 on [1, 2).
    const float y = m - 1.0f;
    return e + y * (1.4425449f + y * (-0.7181452f + y * (0.4575485f + y * -0.1779042f)));
}

} // namespace

void Impl::ComputeCues(int64_t t)
{
    static_assert(kCueCount == 17, "the cue list and LearnedFeatureNames() go together");
    const size_t slot = size_t(t % R);
    const float* V = mag.get() + slot * K;
    const float* Bg = bg.get() + slot * K;
    float* x = cues.data();
    auto row = [&](int c) { return x + size_t(c) * K; };

    // The repetition cues, now and in the two frames before.
    float* q = row(kResidual);
    for (int b = 0; b < K; ++b)
        q[b] = Share(V[b], Bg[b]);
    BoxMean(q, row(kResidualNear), K, 3);
    for (int back = 1; back <= 2; ++back) {
        float* qp = row(back == 1 ? kResidualPrev : kResidualPrev2);
        if (t - back < 0) {
            std::fill(qp, qp + K, 0.0f);
            continue;
        }
        const size_t s = size_t((t - back) % R);
        const float* Vp = mag.get() + s * K;
        const float* Bp = bg.get() + s * K;
        for (int b = 0; b < K; ++b)
            qp[b] = Share(Vp[b], Bp[b]);
    }

    // Level against the frame's mean, peakiness of the mix and of the residual.
    double sumV = 0, sumR = 0, sumVv = 0;
    const int voiceTop = std::min(K, int(4000.0 * N / rate) + 1);
    for (int b = lowBin; b < K; ++b)
        sumV += V[b];
    for (int b = lowBin; b < voiceTop; ++b) {
        sumR += V[b] - Bg[b];
        sumVv += V[b];
    }
    const float meanV = float(sumV / std::max(1, K - lowBin)) + kTiny;
    float* lv = row(kLevel);
    for (int b = 0; b < K; ++b)
        lv[b] = std::clamp(0.125f * FastLog2((V[b] + kTiny) / meanV), -4.0f, 4.0f);
    float* res = row(kResidualPeak);   // the residual first, its peakiness in place below
    for (int b = 0; b < K; ++b)
        res[b] = V[b] - Bg[b];
    float* local = netAcc.data();
    BoxMean(V, local, K, 2);
    float* pk = row(kPeak);
    for (int b = 0; b < K; ++b)
        pk[b] = V[b] / (V[b] + local[b] + kTiny);
    BoxMean(res, local, K, 2);
    for (int b = 0; b < K; ++b)
        res[b] = res[b] / (res[b] + local[b] + kTiny);

    // Onset and offset: against the frames before and after (the look-ahead has
    // analysed it unless the stream ends here).
    const float* Vp = t > 0 ? mag.get() + size_t((t - 1) % R) * K : V;
    const float* Vn = t + 1 < nAnalysed ? mag.get() + size_t((t + 1) % R) * K : V;
    float* on = row(kOnset);
    float* off = row(kOffset);
    for (int b = 0; b < K; ++b) {
        on[b] = V[b] / (V[b] + Vp[b] + kTiny);
        off[b] = V[b] / (V[b] + Vn[b] + kTiny);
    }
    const float frameRes = sumVv > 0 ? float(sumR / sumVv) : 0.0f;
    std::fill(row(kFrameResidual), row(kFrameResidual) + K, frameRes);
    float* fr = row(kFrequency);
    const float binHz = float(rate) / float(N);
    for (int b = 0; b < K; ++b)
        fr[b] = FastLog2(std::max(0.5f, float(b)) * binHz / 1000.0f);

    // Stereo: how centred (2 Re(L R*) / (|L|^2 + |R|^2), 1 in the centre) and how
    // balanced each bin is, and how centred the whole frame is. Other layouts read
    // as centred and balanced.
    float* ce = row(kCentre);
    float* ba = row(kBalance);
    float frameCentre = 1.0f;
    if (C == 2) {
        const fftwf_complex* L = spec.get() + (slot * C + 0) * Kp;
        const fftwf_complex* Rc = spec.get() + (slot * C + 1) * Kp;
        double cross = 0, power = 0;
        for (int b = 0; b < K; ++b) {
            const float pl = L[b][0] * L[b][0] + L[b][1] * L[b][1];
            const float pr = Rc[b][0] * Rc[b][0] + Rc[b][1] * Rc[b][1];
            const float cr = L[b][0] * Rc[b][0] + L[b][1] * Rc[b][1];
            const float pw = pl + pr;
            ce[b] = pw > kTiny ? 2.0f * cr / pw : 1.0f;
            ba[b] = pw > kTiny ? (pl - pr) / pw : 0.0f;
            if (b >= lowBin) {
                cross += cr;
                power += pw;
            }
        }
        frameCentre = power > 0 ? float(2.0 * cross / power) : 1.0f;
    } else {
        std::fill(ce, ce + K, 1.0f);
        std::fill(ba, ba + K, 0.0f);
    }
    BoxMean(ce, row(kCentreNear), K, 3);
    std::fill(row(kFrameCentre), row(kFrameCentre) + K, frameCentre);

    // The pitch tracks' comb (Fuse has built it for this frame) and voicing.
    float* cb = row(kComb);
    float* vo = row(kVoiced);
    if (tracks > 0) {
        std::copy(comb.begin(), comb.end(), cb);
        const bool voiced = f0[slot * 2] > 0 || f0[slot * 2 + 1] > 0;
        std::fill(vo, vo + K, voiced ? 1.0f : 0.0f);
    } else {
        std::fill(cb, cb + K, 0.0f);
        std::fill(vo, vo + K, 0.0f);
    }
}

void Impl::RunNet(const MaskNet& nn, float* m)
{
    const auto& feats = p.maskWeights->features;
    const int inputs = int(feats.size());
    const int b0 = lowBin;
    const int n = K - b0;
    float* acc = netAcc.data() + b0;
    float* out = netOut.data() + b0;
    auto input = [&](int i) { return cues.data() + size_t(feats[size_t(i)]) * K + b0; };
    if (nn.hidden == 0) {
        std::fill(out, out + n, nn.output[size_t(inputs)]);
        for (int i = 0; i < inputs; ++i) {
            const float w = nn.output[size_t(i)];
            const float* xi = input(i);
            for (int b = 0; b < n; ++b)
                out[b] += w * xi[b];
        }
    } else {
        std::fill(out, out + n, nn.output[size_t(nn.hidden)]);
        for (int j = 0; j < nn.hidden; ++j) {
            const float* w = nn.layer1.data() + size_t(j) * (inputs + 1);
            std::fill(acc, acc + n, w[inputs]);
            for (int i = 0; i < inputs; ++i) {
                const float wi = w[i];
                const float* xi = input(i);
                for (int b = 0; b < n; ++b)
                    acc[b] += wi * xi[b];
            }
            const float wo = nn.output[size_t(j)];
            for (int b = 0; b < n; ++b)
                out[b] += wo * std::max(0.0f, acc[b]);
        }
    }
    for (int b = 0; b < n; ++b)
        m[b0 + b] = 1.0f / (1.0f + std::exp(-std::clamp(out[b], -30.0f, 30.0f)));
}

void Impl::Learned(int64_t t, float* m)
{
    ComputeCues(t);
    if (sink)
        sink(t, cues.data(), int(LearnedFeatureNames().size()), K);
    if (net)
        RunNet(*net, m);
}

} // namespace QAE::sep
