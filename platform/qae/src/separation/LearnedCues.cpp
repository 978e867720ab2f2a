// The learned mask of one frame: its cues, bin by bin, and the small network that
// weighs them into the vocal share (LearnedMask.h says what the network is).
//
// Every cue is a number of about unit size that the separator has at hand when the
// frame's mask is due: the share of the bin above the repeating background, in the
// bin, around it and in the two frames before; the bin's level against the frame's;
// whether it is a spectral peak (in the mix and in the residual), an onset or about to
// fall; how much of the whole frame rises above the background; the bin's frequency;
// in stereo, how centred and how balanced the bin and the whole frame are; the
// pitch tracks' comb; and the hand-made mask itself. The network sees only these, so what it learned on the training
// mixes carries over to any frame length and sample rate.

#include "separation/CueMath.h"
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
    kComb, kVoiced, kHandMask, kResidualNext, kResidualGlide,
    kResidualWide, kVoicedNear, kVoiceLevel, kOnsetWide, kFrameOnset, kCueCount,
};

// Four floats side by side (the compiler maps them to SSE/NEON registers).
using F4 = float __attribute__((vector_size(16)));
using I4 = int __attribute__((vector_size(16)));

inline F4 Splat(float v) { return F4{v, v, v, v}; }

// 1 / (1 + e^-z), with e^-z = 2^y from the exponent bits and a polynomial for the
// fraction (relative error about 1e-4, far below what a mask needs).
inline F4 Sigmoid(F4 z)
{
    z = z < Splat(-30.0f) ? Splat(-30.0f) : z;
    z = z > Splat(30.0f) ? Splat(30.0f) : z;
    const F4 y = z * Splat(-1.44269504f);
    const I4 yi = __builtin_convertvector(y + Splat(64.0f), I4) - 64;   // floor for |y| < 64
    const F4 f = y - __builtin_convertvector(yi, F4);
    const F4 poly = Splat(1.0f) + f * (Splat(0.6951786f) + f * (Splat(0.2261616f) + f * Splat(0.0781030f)));
    const I4 bits = (yi + 127) << 23;
    F4 scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return Splat(1.0f) / (Splat(1.0f) + poly * scale);
}

// Mean of x over [b - w, b + w] (clipped at the ends) for every bin, into out: a running
// sum, in double and kept from going below zero, because in float it drifts where loud
// low bins meet quiet high ones.
struct Box
{
    const float* x;
    float* out;
    int w;
};

// Each sum waits on its last addition, so the boxes' sums run side by side (each still
// adds and takes away its bins in order: the same means as one box at a time).
template <int N>
void BoxMeansOf(const Box* box, int K)
{
    double acc[N], inner[N];
    int cnt[N];
    for (int j = 0; j < N; ++j) {
        acc[j] = 0;
        cnt[j] = 0;
        for (int b = 0; b < std::min(box[j].w, K); ++b) {
            acc[j] += box[j].x[b];
            ++cnt[j];
        }
        inner[j] = 1.0 / double(2 * box[j].w + 1);
    }
    // A box grows at the low end, is full in the middle and shrinks at the top.
    const auto step = [&](int b, int j) {
        const int w = box[j].w;
        if (b + w < K) {
            acc[j] += box[j].x[b + w];
            ++cnt[j];
        }
        if (b > w) {
            acc[j] -= box[j].x[b - w - 1];
            --cnt[j];
        }
        box[j].out[b] = float(std::max(0.0, acc[j] * (cnt[j] == 2 * w + 1 ? inner[j] : 1.0 / double(cnt[j]))));
    };
    int widest = 0;
    for (int j = 0; j < N; ++j)
        widest = std::max(widest, box[j].w);
    const int full = std::min(K, widest + 1), top = std::max(full, K - widest);   // every box full in [full, top)
    int b = 0;
    for (; b < full; ++b)
        for (int j = 0; j < N; ++j)
            step(b, j);
    for (; b < top; ++b)
        for (int j = 0; j < N; ++j) {
            const int w = box[j].w;
            acc[j] += box[j].x[b + w];
            acc[j] -= box[j].x[b - w - 1];
            box[j].out[b] = float(std::max(0.0, acc[j] * inner[j]));
        }
    for (; b < K; ++b)
        for (int j = 0; j < N; ++j)
            step(b, j);
}

// The box means of the first n boxes (two at most).
void BoxMeans(const Box* box, int n, int K)
{
    if (n == 2)
        BoxMeansOf<2>(box, K);
    else if (n == 1)
        BoxMeansOf<1>(box, K);
}

} // namespace

void Impl::ComputeCues(int64_t t, const float* handMask)
{
    static_assert(kCueCount == 25, "the cue list and LearnedFeatureNames() go together");
    const size_t slot = size_t(t % R);
    const float* __restrict V = mag.get() + slot * K;
    const float* __restrict Bg = bg.get() + slot * K;
    float* x = cues.data();
    auto row = [&](int c) { return x + size_t(c) * K; };
    // Only the cues the network reads (every one for a sink), and each frame's rows only
    // up to a little past where the network runs (the whole band for a sink).
    auto need = [&](int c) { return (cueNeed >> c) & 1u; };
    const int kc = cueTop;

    // Rows that never change: the frequency, and what mono or untracked input lacks.
    if (t == 0 || !cuesConstant) {
        float* fr = row(kFrequency);
        const float binHz = float(rate) / float(N);
        for (int b = 0; b < K; ++b)
            fr[b] = FastLog2(std::max(0.5f, float(b)) * binHz / 1000.0f);
        if (C != 2) {
            std::fill(row(kCentre), row(kCentre) + K, 1.0f);
            std::fill(row(kBalance), row(kBalance) + K, 0.0f);
            std::fill(row(kCentreNear), row(kCentreNear) + K, 1.0f);
            std::fill(row(kFrameCentre), row(kFrameCentre) + K, 1.0f);
        }
        if (tracks == 0) {
            std::fill(row(kComb), row(kComb) + K, 0.0f);
            std::fill(row(kVoiced), row(kVoiced) + K, 0.0f);
            std::fill(row(kVoicedNear), row(kVoicedNear) + K, 0.0f);
            std::fill(row(kVoiceLevel), row(kVoiceLevel) + K, 0.0f);
        }
        cuesConstant = true;
    }

    // The repetition cues, now and in the two frames before (frames come in order,
    // so the rows shift down).
    float* __restrict q = row(kResidual);
    float* __restrict q1 = row(kResidualPrev);
    float* __restrict q2 = row(kResidualPrev2);
    if (t == 0) {
        std::fill(q1, q1 + K, 0.0f);
        std::fill(q2, q2 + K, 0.0f);
    } else {
        if (need(kResidualPrev2))
            std::memcpy(q2, q1, sizeof(float) * size_t(kc));
        std::memcpy(q1, q, sizeof(float) * size_t(kc));
    }
    for (int b = 0; b < kc; ++b)
        q[b] = Share(V[b], Bg[b]);
    Box boxes[2];
    int n = 0;
    if (need(kResidualNear))
        boxes[n++] = {q, row(kResidualNear), 3};
    if (need(kResidualWide))
        boxes[n++] = {q, row(kResidualWide), 12};
    BoxMeans(boxes, n, kc);
    // The frame after (its background is known unless the tracks decide without lag
    // or the stream ends here; then this frame stands in), and how well the residual
    // continues on both sides within two bins: a voice's partial glides with its
    // vibrato, a drum's or a reverb tail's does not hold.
    if (need(kResidualNext) || need(kResidualGlide)) {
        float* __restrict qn = row(kResidualNext);
        if (t + 1 <= nMasked && t + 1 < nAnalysed) {
            const size_t next = size_t((t + 1) % R);
            const float* __restrict Vx = mag.get() + next * K;
            const float* __restrict Bx = bg.get() + next * K;
            for (int b = 0; b < kc; ++b)
                qn[b] = Share(Vx[b], Bx[b]);
        } else {
            std::memcpy(qn, q, sizeof(float) * size_t(kc));
        }
        if (need(kResidualGlide)) {
            float* __restrict gl = row(kResidualGlide);
            for (int b = 0; b < kc; ++b) {
                const int lo = std::max(0, b - 2), hi = std::min(kc - 1, b + 2);
                float mp = 0, mn = 0;
                for (int j = lo; j <= hi; ++j) {
                    mp = std::max(mp, q1[j]);
                    mn = std::max(mn, qn[j]);
                }
                gl[b] = std::min(mp, mn);
            }
        }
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
    const float invMean = 1.0f / (float(sumV / std::max(1, K - lowBin)) + kTiny);
    if (need(kLevel)) {
        float* __restrict lv = row(kLevel);
        for (int b = 0; b < kc; ++b)
            lv[b] = std::clamp(0.125f * FastLog2((V[b] + kTiny) * invMean), -4.0f, 4.0f);
    }
    // The peakiness of the residual and of the mix: each against its mean around. The
    // residual is written first, and its peakiness in place; the mix's mean around goes
    // where its peakiness will be.
    float* __restrict local = netAcc.data();
    float* __restrict res = need(kResidualPeak) ? row(kResidualPeak) : nullptr;
    float* __restrict pk = need(kPeak) ? row(kPeak) : nullptr;
    n = 0;
    if (res) {
        for (int b = 0; b < kc; ++b)
            res[b] = V[b] - Bg[b];
        boxes[n++] = {res, local, 2};
    }
    if (pk)
        boxes[n++] = {V, pk, 2};
    BoxMeans(boxes, n, kc);
    if (res)
        for (int b = 0; b < kc; ++b)
            res[b] = res[b] / (res[b] + local[b] + kTiny);
    if (pk)
        for (int b = 0; b < kc; ++b)
            pk[b] = V[b] / (V[b] + pk[b] + kTiny);

    // Onset and offset: against the frames before and after (the look-ahead has
    // analysed it unless the stream ends here).
    const float* __restrict Vp = t > 0 ? mag.get() + size_t((t - 1) % R) * K : V;
    const float* __restrict Vn = t + 1 < nAnalysed ? mag.get() + size_t((t + 1) % R) * K : V;
    if (need(kOnset) || need(kOnsetWide)) {
        float* __restrict on = row(kOnset);
        for (int b = 0; b < kc; ++b)
            on[b] = V[b] / (V[b] + Vp[b] + kTiny);
    }
    if (need(kFrameOnset)) {
        double rise = 0;
        for (int b = lowBin; b < K; ++b)
            rise += std::max(0.0f, V[b] - Vp[b]);
        const float share = sumV > 0 ? float(rise / sumV) : 0.0f;
        std::fill(row(kFrameOnset), row(kFrameOnset) + kc, share);
    }
    if (need(kOffset)) {
        float* __restrict off = row(kOffset);
        for (int b = 0; b < kc; ++b)
            off[b] = V[b] / (V[b] + Vn[b] + kTiny);
    }
    const float frameRes = sumVv > 0 ? float(sumR / sumVv) : 0.0f;
    std::fill(row(kFrameResidual), row(kFrameResidual) + kc, frameRes);

    // Stereo: how centred (2 Re(L R*) / (|L|^2 + |R|^2), 1 in the centre) and how
    // balanced each bin is, and how centred the whole frame is. Other layouts read
    // as centred and balanced (the constant rows above).
    if (C == 2 && (need(kCentre) || need(kBalance) || need(kCentreNear) || need(kFrameCentre))) {
        float* __restrict ce = row(kCentre);
        float* __restrict ba = row(kBalance);
        const fftwf_complex* __restrict L = spec.get() + (slot * C + 0) * Kp;
        const fftwf_complex* __restrict Rc = spec.get() + (slot * C + 1) * Kp;
        float cross = 0, power = 0;
        for (int b = 0; b < K; ++b) {
            const float pl = L[b][0] * L[b][0] + L[b][1] * L[b][1];
            const float pr = Rc[b][0] * Rc[b][0] + Rc[b][1] * Rc[b][1];
            const float cr = L[b][0] * Rc[b][0] + L[b][1] * Rc[b][1];
            const float pw = pl + pr;
            const float inv = pw > kTiny ? 1.0f / pw : 0.0f;
            ce[b] = pw > kTiny ? 2.0f * cr * inv : 1.0f;
            ba[b] = (pl - pr) * inv;
            const float keep = b >= lowBin ? 1.0f : 0.0f;
            cross += keep * cr;
            power += keep * pw;
        }
        const float frameCentre = power > 0 ? 2.0f * cross / power : 1.0f;
        std::fill(row(kFrameCentre), row(kFrameCentre) + kc, frameCentre);
    }
    // A drum hit starts in every band at once, a sung note in its harmonics; and how
    // centred the bins around are.
    n = 0;
    if (need(kOnsetWide))
        boxes[n++] = {row(kOnset), row(kOnsetWide), 12};
    if (C == 2 && need(kCentreNear))
        boxes[n++] = {row(kCentre), row(kCentreNear), 3};
    BoxMeans(boxes, n, kc);

    // The hand-made mask of this frame (with the comb and the centre weight).
    if (need(kHandMask))
        std::copy(handMask, handMask + kc, row(kHandMask));

    // The pitch tracks' comb (Fuse has built it for this frame) and voicing.
    if (tracks > 0 && (need(kComb) || need(kVoiced))) {
        std::copy(comb.begin(), comb.begin() + kc, row(kComb));
        const bool voiced = f0[slot * 2] > 0 || f0[slot * 2 + 1] > 0;
        std::fill(row(kVoiced), row(kVoiced) + kc, voiced ? 1.0f : 0.0f);
    }
    if (tracks > 0 && need(kVoicedNear))
        std::fill(row(kVoicedNear), row(kVoicedNear) + kc, VoicedShare(t));
    // The evidence the lead track's voicing was decided on, before its search: the
    // voice band's level against the voicing level, in tens of dB.
    if (tracks > 0 && need(kVoiceLevel))
        std::fill(row(kVoiceLevel), row(kVoiceLevel) + kc, std::clamp(margin[slot], -40.0f, 20.0f) * 0.1f);
}

void Impl::AllocateCues()
{
    // The cue rows (padded for RunNet's last block of bins) exist while a network or
    // a sink reads them.
    const bool used = net || sink;
    cues.assign(used ? LearnedFeatureNames().size() * size_t(K) + 16 : 0, 0.0f);
    netAcc.assign(used ? size_t(K) : 0, 0.0f);
    cuesConstant = false;
    // Above 12 kHz a voice holds little of its power and the hand-made mask stays;
    // the network (most of this stage's cost) runs below.
    // The cues reach a few bins further, so the box means below the top see the same
    // neighbours as a sink's full-band cues do.
    netTop = std::min(K, int(std::ceil(12000.0 * N / rate)) + 1);
    cueTop = sink ? K : std::min(K, netTop + 16);
    cueNeed = 0;
    if (sink)
        cueNeed = ~0u;
    else if (net)
        for (int f : p.maskWeights->features)
            cueNeed |= 1u << f;
    // The weights in the order RunNet reads them.
    const int features = net ? int(p.maskWeights->features.size()) : 0;
    netLanes = net ? NetLanes(*net, features, &netRead) : std::vector<float>{};
    const bool blend = net && C == 2 && p.monoShare > 0;
    monoLanes = blend ? NetLanes(p.maskWeights->mono, features, &monoRead) : std::vector<float>{};
    centredRows.assign(blend ? 3 * (size_t(K) + 16) : 0, 0.0f);
    if (blend)
        std::fill(centredRows.begin(), centredRows.begin() + K + 16, 1.0f);
}

std::vector<float> NetLanes(const MaskNet& net, int inputs, std::vector<int>* read)
{
    const size_t stride = size_t(inputs) + 1;
    const auto weight = [&](int j, int i) {
        return net.hidden == 0 ? net.output[size_t(i)] : net.layer1[size_t(j) * stride + size_t(i)];
    };
    const int units = std::max(1, net.hidden);
    std::vector<int> kept;
    for (int i = 0; i < inputs; ++i) {
        bool zero = read != nullptr;
        for (int j = 0; j < units && zero; ++j)
            zero = weight(j, i) == 0.0f;
        if (!zero)
            kept.push_back(i);
    }
    std::vector<float> lanes;
    for (int j = 0; j < units; ++j) {
        for (int i : kept)
            lanes.push_back(weight(j, i));
        lanes.push_back(weight(j, inputs));   // the bias
        if (net.hidden > 0)
            lanes.push_back(net.output[size_t(j)]);
    }
    if (net.hidden > 0)
        lanes.push_back(net.output[size_t(net.hidden)]);
    if (read)
        *read = std::move(kept);
    return lanes;
}

namespace {

// The network over the bins [from, to), sixteen at a time, in vectors V of four, eight
// or sixteen floats. Each unit's sum over its cues is a chain of additions that wait on
// each other, so U units of a block are summed side by side (with the G vectors of the
// block, U x G chains in registers; of the counts tried, 8, 8 and 16 ran fastest for
// the three widths), each cue's vectors loaded once for them; every sum still adds its
// terms one by one, in order, so the result is the same whatever V and U are. The weights come in RunNet's order (see AllocateCues); the cue rows are
// padded, so the last block may read past the last bin. Inlined into each build below,
// so that the vectors become single registers where it is compiled for AVX2 or AVX-512
// (a separately compiled copy would hold them in memory).
// (GCC 12 takes the stores into a[] below for reads of it where it is built for AVX2.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <typename V, int U>
inline __attribute__((always_inline)) void NetUnits(const float* const* rows, int inputs, const float* w, int b,
                                                     V* z)
{
    constexpr int L = int(sizeof(V) / sizeof(float));
    constexpr int G = 16 / L;
    const V zero = {};   // w - zero: w in every lane (w - 0 is w, -0 included)
    const int stride = inputs + 2;
    // Each unit's bias plus its weighted cues.
    V a[U][G];
    for (int u = 0; u < U; ++u) {
        const V bias = w[u * stride + inputs] - zero;
        for (int g = 0; g < G; ++g)
            a[u][g] = bias;
    }
    for (int i = 0; i < inputs; ++i) {
        V x[G];
        for (int g = 0; g < G; ++g)
            std::memcpy(&x[g], rows[i] + b + g * L, sizeof(V));
        for (int u = 0; u < U; ++u) {
            const V wi = w[u * stride + i] - zero;
            for (int g = 0; g < G; ++g)
                a[u][g] += wi * x[g];
        }
    }
    // The output unit's sum, unit after unit.
    for (int u = 0; u < U; ++u) {
        const V wo = w[u * stride + inputs + 1] - zero;
        for (int g = 0; g < G; ++g)
            z[g] += wo * (a[u][g] > zero ? a[u][g] : zero);
    }
}

template <typename V, int U>
inline __attribute__((always_inline)) void NetBlocks(const float* const* rows, int inputs, int hidden,
                                                      const float* weights, int from, int to,
                                                      float share, float* m)
{
    constexpr int L = int(sizeof(V) / sizeof(float));
    constexpr int G = 16 / L;
    const V zero = {};
    const int stride = inputs + 2;
    for (int b = from; b < to; b += 16) {
        V z[G];
        if (hidden == 0) {
            // No hidden layer: the output unit alone, its bias plus its weighted cues.
            const V bias = weights[inputs] - zero;
            for (int g = 0; g < G; ++g)
                z[g] = bias;
            for (int i = 0; i < inputs; ++i) {
                const V wi = weights[i] - zero;
                for (int g = 0; g < G; ++g) {
                    V x;
                    std::memcpy(&x, rows[i] + b + g * L, sizeof x);
                    z[g] += wi * x;
                }
            }
        } else {
            for (int g = 0; g < G; ++g)
                z[g] = zero;
            const float* w = weights;
            int j = 0;
            for (; j + U <= hidden; j += U, w += U * stride)
                NetUnits<V, U>(rows, inputs, w, b, z);
            // The rest in halves and quarters of U (24 units: 16 and 8), then one by one.
            if constexpr (U >= 4)
                for (; j + U / 2 <= hidden; j += U / 2, w += U / 2 * stride)
                    NetUnits<V, U / 2>(rows, inputs, w, b, z);
            if constexpr (U >= 8)
                for (; j + U / 4 <= hidden; j += U / 4, w += U / 4 * stride)
                    NetUnits<V, U / 4>(rows, inputs, w, b, z);
            for (; j < hidden; ++j, w += stride)
                NetUnits<V, 1>(rows, inputs, w, b, z);
            const V bias = w[0] - zero;
            for (int g = 0; g < G; ++g)
                z[g] += bias;
        }
        float out[16];
        std::memcpy(out, z, sizeof out);
        for (int k = 0; k < 16; k += 4) {
            F4 s;
            std::memcpy(&s, out + k, sizeof s);
            s = Sigmoid(s);
            std::memcpy(out + k, &s, sizeof s);
        }
        const int n = std::min(16, to - b);
        if (share == 1.0f) {
            std::memcpy(m + b, out, sizeof(float) * size_t(n));
        } else {
            for (int l = 0; l < n; ++l)
                m[b + l] = share * out[l] + (1.0f - share) * m[b + l];
        }
    }
}

#pragma GCC diagnostic pop

using F8 = float __attribute__((vector_size(32)));
using F16 = float __attribute__((vector_size(64)));

// AVX-512 brings fused multiply-adds, which would round differently: the separation's
// sources are built with -ffp-contract=off, so a * b + c stays two roundings.
__attribute__((target("avx512f"))) void NetBlocksAvx512(const float* const* rows, int inputs, int hidden,
                                                        const float* weights, int from, int to, float share,
                                                        float* m)
{
    NetBlocks<F16, 16>(rows, inputs, hidden, weights, from, to, share, m);
}

__attribute__((target("avx2"))) void NetBlocksAvx2(const float* const* rows, int inputs, int hidden,
                                                   const float* weights, int from, int to, float share,
                                                   float* m)
{
    NetBlocks<F8, 4>(rows, inputs, hidden, weights, from, to, share, m);
}

void NetBlocksBase(const float* const* rows, int inputs, int hidden, const float* weights, int from,
                   int to, float share, float* m)
{
    NetBlocks<F4, 2>(rows, inputs, hidden, weights, from, to, share, m);
}

} // namespace

void Impl::RunNet(float* m)
{
    const auto& feats = p.maskWeights->features;
    static_assert(kCueCount <= 32, "RunNet keeps a pointer per cue");
    const float* rows[32];
    int n = 0;
    for (int i : netRead)
        rows[n++] = cues.data() + size_t(feats[size_t(i)]) * K;
    if (monoLanes.empty()) {
        RunMaskNet(rows, n, net->hidden, netLanes.data(), lowBin, netTop, p.learnedShare, m);
        return;
    }
    // Two channels and a share of the one-channel network. The stereo network leans on
    // the centre cues, which a wide choir or a voice spread by its reverb does not fit;
    // the one-channel network reads every bin as centred and judges by the other cues,
    // so the blend holds both kinds of song (measured in models/2stems/README.md).
    const float share = p.learnedShare;
    if (share < 1.0f)
        std::copy(m + lowBin, m + netTop, netAcc.data() + lowBin);
    RunMaskNet(rows, n, net->hidden, netLanes.data(), lowBin, netTop, 1.0f, m);
    const float* const ones = centredRows.data();
    const float* const zeros = ones + K + 16;
    const float* const plainHand = zeros + K + 16;
    n = 0;
    for (int i : monoRead) {
        const int f = feats[size_t(i)];
        if (f == kCentre || f == kCentreNear || f == kFrameCentre)
            rows[n++] = ones;
        else if (f == kBalance)
            rows[n++] = zeros;
        else if (f == kHandMask)
            rows[n++] = plainHand;
        else
            rows[n++] = cues.data() + size_t(f) * K;
    }
    RunMaskNet(rows, n, p.maskWeights->mono.hidden, monoLanes.data(), lowBin, netTop, p.monoShare, m);
    if (share < 1.0f)
        for (int b = lowBin; b < netTop; ++b)
            m[b] = share * m[b] + (1.0f - share) * netAcc[size_t(b)];
}

void RunMaskNet(const float* const* rows, int inputs, int hidden, const float* lanes, int from, int to,
                float share, float* m)
{
    // Sixteen lanes where the processor has AVX-512, eight where it has AVX2, four
    // elsewhere (no FMA: the same rounding); the rest of m stays what it was by 1 - share.
    static const auto run = __builtin_cpu_supports("avx512f") ? NetBlocksAvx512
                            : __builtin_cpu_supports("avx2")  ? NetBlocksAvx2
                                                              : NetBlocksBase;
    run(rows, inputs, hidden, lanes, from, to, share, m);
}

void Impl::Learned(int64_t t, float* m)
{
    ComputeCues(t, m);
    if (sink)
        sink(t, cues.data(), int(LearnedFeatureNames().size()), K);
    if (net)
        RunNet(m);
}

} // namespace QAE::sep
