// The voice's mask of one frame, from the repeating background and the pitch tracks.
//
// What rises above the repeating background (the residual) is mostly voice, but also
// whatever in the accompaniment does not repeat: fills, a lead instrument, reverb
// tails. The lead voice's pitch is tracked on that residual (on the mix the chords
// and the bass would capture the tracker); a second track follows a second voice
// (a double, a harmony, speech over singing) on what the first track's harmonics
// leave. The residual then goes to the voice in full on the harmonic combs of the
// tracks, in part between the teeth (consonants, breath, the voice's reverb) and in
// part in unvoiced frames. One soft mask, |voice|^p / (|voice|^p + |rest|^p), where
// the rest is the mix magnitude minus the voice's, fuses the two models.
//
// Stereo: a lead voice is mixed in the centre, so a bin whose two channels differ
// (in level or phase) belongs to something panned away from it; the centre weight
// lowers the vocal mask there.

#include "separation/SeparatorImpl.h"

#include <algorithm>
#include <cmath>

namespace QAE::sep {

void Impl::Residual(int64_t t, float* out) const
{
    const size_t slot = size_t(t % R);
    const float* V = mag.get() + slot * K;
    const float* B = bg.get() + slot * K;
    for (int b = 0; b < K; ++b)
        out[b] = std::max(0.0f, V[b] - B[b]);
    for (int b = 0; b < lowBin; ++b)
        out[b] = 0.0f;
}

namespace {

// Comb weight (0..1) of the harmonics of f0: a raised-cosine tooth per harmonic,
// wider at higher harmonics where vibrato and the frame's length smear them. A pitch
// that moves by sweepHz within the analysis frame spreads harmonic h over h * sweepHz,
// so the tooth gets a flat top that wide, its raised-cosine edges outside it.
void AddComb(float* __restrict comb, int bins, float f0, float binHz, float relWidth, int topBin, float sweepHz)
{
    if (f0 <= 0)
        return;
    const float sweepBins = 0.5f * sweepHz / binHz;
    for (int h = 1;; ++h) {
        const float centre = h * f0 / binHz;
        if (centre > float(topBin))
            break;
        const float half = std::max(1.5f, centre * relWidth);
        const float flat = float(h) * sweepBins;
        const int lo = std::max(0, int(std::ceil(centre - flat - half)));
        const int hi = std::min(bins - 1, int(std::floor(centre + flat + half)));
        for (int b = lo; b <= hi; ++b) {
            const float d = std::max(0.0f, std::abs(float(b) - centre) - flat);
            const float w = 0.5f + 0.5f * std::cos(float(M_PI) * d / half);
            comb[b] = std::max(comb[b], w);
        }
    }
}

constexpr int kFineHarmonics = 8;
constexpr float kFineTopHz = 4000.0f;

inline float Power(float x, float p)
{
    return p == 2.0f ? x * x : p == 1.0f ? x : std::pow(x, p);
}

} // namespace

void Impl::Track(int64_t u)
{
    if (tracks > 0) {
        // The running level hears every analysed frame, the look-ahead included, as
        // the magnitude of the channels' mean: the mix as heard in the centre, where
        // the voice is. (A wide accompaniment's average channel magnitude is louder
        // than its centre, which made the voice seem quieter in wide mixes.)
        for (; nLevelled < nAnalysed; ++nLevelled) {
            const size_t slot = size_t(nLevelled % R);
            const float inv = 1.0f / float(C);
            for (int b = 0; b < K; ++b) {
                float re = 0, im = 0;
                for (int c = 0; c < C; ++c) {
                    const fftwf_complex* X = spec.get() + (slot * C + size_t(c)) * Kp;
                    re += X[b][0];
                    im += X[b][1];
                }
                resid[size_t(b)] = std::sqrt(re * re + im * im) * inv;
            }
            for (int i = 0; i < tracks; ++i)
                tracker[i].NoteMix(resid.data());
        }
        Residual(u, resid.data());
        tracker[0].Push(resid.data());
        margin[size_t(u % R)] = tracker[0].LastLevelMarginDb();
        TakePitches(false);
    } else {
        nDecided = u + 1;
    }
    FuseDecided(false);
}

void Impl::FuseDecided(bool all)
{
    // A frame's mask waits until the frames G after it are decided, so that it knows
    // whether the voice is near (a consonant, a breath) or absent (an instrumental
    // passage).
    while (nFused < nDecided && (nFused + G < nDecided || all))
        Fuse(nFused);
}

void Impl::Decided(int64_t t, int track, float hz)
{
    f0[size_t(t % R) * 2 + size_t(track)] = hz;
    if (track == 0 && !fine.empty())
        fine[size_t(t % R)] = FineCents(t, hz);
    if (track == tracks - 1) {
        if (tracks == 1)
            f0[size_t(t % R) * 2 + 1] = 0.0f;
        nDecided = t + 1;
        if (pitchObserver)
            pitchObserver(t, f0[size_t(t % R) * 2], f0[size_t(t % R) * 2 + 1]);
    }
}

void Impl::TakePitches(bool flush)
{
    const float binHz = float(rate) / float(N);
    const int topBin = std::min(K - 1, int(p.combMaxHz / binHz));
    if (flush)
        tracker[0].Flush();
    float hz = 0;
    while (tracker[0].Pop(hz)) {
        const int64_t t = nTracked[0]++;
        if (!forcedLead.empty())
            hz = t < int64_t(forcedLead.size()) ? forcedLead[size_t(t)] : 0.0f;
        Decided(t, 0, hz);
        if (tracks == 1)
            continue;
        // The second voice is looked for in what the first one's comb leaves.
        Residual(t, resid.data());
        std::fill(comb.begin(), comb.end(), 0.0f);
        AddComb(comb.data(), K, hz, binHz, p.combWidth, topBin, 0.0f);
        for (int b = 0; b < K; ++b)
            resid[size_t(b)] *= 1.0f - comb[size_t(b)];
        tracker[1].Push(resid.data());
        float hz2 = 0;
        while (tracker[1].Pop(hz2))
            Decided(nTracked[1]++, 1, hz2);
    }
    if (flush && tracks == 2) {
        tracker[1].Flush();
        float hz2 = 0;
        while (tracker[1].Pop(hz2))
            Decided(nTracked[1]++, 1, hz2);
    }
}

bool Impl::VoiceNear(int64_t t) const
{
    // Voiced within G frames before (the ring still holds them) or after.
    for (int64_t j = std::max<int64_t>(0, t - G); j < t; ++j)
        if (f0[size_t(j % R) * 2] > 0 || f0[size_t(j % R) * 2 + 1] > 0)
            return true;
    const int64_t hi = std::min(nDecided - 1, t + G);
    for (int64_t j = t; j <= hi; ++j)
        if (f0[size_t(j % R) * 2] > 0 || f0[size_t(j % R) * 2 + 1] > 0)
            return true;
    return false;
}

float Impl::VoicedShare(int64_t t) const
{
    // Share of the frames within G of t (the decided ones) that a track finds voiced:
    // inside a phrase it is near 1, at its edges about a half, in a rest 0.
    const int64_t lo = std::max<int64_t>(0, t - G), hi = std::min(nDecided - 1, t + G);
    int voiced = 0;
    for (int64_t j = lo; j <= hi; ++j)
        voiced += f0[size_t(j % R) * 2] > 0 || f0[size_t(j % R) * 2 + 1] > 0;
    return hi >= lo ? float(voiced) / float(hi - lo + 1) : 0.0f;
}

float Impl::Sweep(int64_t t, int track) const
{
    // How far the track's pitch moves within one analysis frame (N samples, N / H
    // hops), from its slope over the decided neighbours: central where both are
    // voiced, one-sided at a note's edge. A neighbour more than a semitone away is a
    // new note (or an octave error), not a glide.
    if (p.combSweep <= 0)
        return 0.0f;
    auto at = [&](int64_t j) { return j >= 0 && j < nDecided && j > t - R ? f0[size_t(j % R) * 2 + size_t(track)] : 0.0f; };
    const float f = at(t);
    if (f <= 0)
        return 0.0f;
    auto near = [&](float g) { return g > 0 && g < f * 1.06f && g * 1.06f > f; };
    const float a = at(t - 1), b = at(t + 1);
    float perHop = 0;
    if (near(a) && near(b))
        perHop = 0.5f * std::abs(b - a);
    else if (near(a))
        perHop = std::abs(f - a);
    else if (near(b))
        perHop = std::abs(b - f);
    return p.combSweep * std::min(perHop * float(N) / float(H), 0.15f * f);
}

float Impl::FineCents(int64_t t, float hz) const
{
    // The peaks of the first harmonics in the residual, each placed between bins by a
    // parabola through the log magnitudes, give the pitch far finer than the track's
    // grid of a fifth of a semitone; louder harmonics count more.
    if (hz <= 0)
        return 0.0f;
    const size_t slot = size_t(t % R);
    const float* V = mag.get() + slot * K;
    const float* Bg = bg.get() + slot * K;
    const float binHz = float(rate) / float(N);
    auto res = [&](int b) { return std::max(0.0f, V[b] - Bg[b]) + 1e-12f; };
    double sum = 0, weight = 0;
    for (int h = 1; h <= kFineHarmonics; ++h) {
        const int centre = int(std::lround(h * hz / binHz));
        if (centre + 3 >= K || h * hz > kFineTopHz)
            break;
        int peak = centre;
        for (int b = std::max(1, centre - 2); b <= centre + 2; ++b)
            if (res(b) > res(peak))
                peak = b;
        const float a = std::log(res(peak - 1)), c = std::log(res(peak)), e = std::log(res(peak + 1));
        const float den = a - 2 * c + e;
        const float delta = den < 0 ? std::clamp(0.5f * (a - e) / den, -0.5f, 0.5f) : 0.0f;
        const double w = res(peak);
        sum += w * (double(peak) + delta) * binHz / h;
        weight += w;
    }
    const double f = weight > 0 ? sum / weight : hz;
    // Half a semitone off the track is another partial, not the voice's pitch.
    return float(1200.0 * std::log2(std::clamp(f, hz * 0.97, hz * 1.03)));
}

float Impl::Presence(int64_t t) const
{
    // The mean movement of the refined pitch from one hop to the next over the P frames
    // (a second) before t and the G frames after it: a voice's vibrato, jitter and glides move it
    // by cents to tens of cents, a held instrumental note by next to nothing. A step
    // of more than a semitone starts a new note and does not count; pairs missing
    // (rests, unvoiced stretches) count as no movement, so a frame far from any voice
    // gets the floor. The share rises from the floor at a quarter of presenceCents to
    // 1 at presenceCents.
    const int64_t lo = std::max<int64_t>(1, t - P), hi = std::min(nDecided - 1, t + G);
    double moved = 0;
    for (int64_t j = lo; j <= hi; ++j) {
        const float a = fine[size_t((j - 1) % R)], b = fine[size_t(j % R)];
        if (a > 0 && b > 0 && std::abs(b - a) < 100.0f)
            moved += std::abs(b - a);
    }
    const float mean = float(moved / double(P + G + 1));
    const float x = std::clamp((mean - 0.25f * p.presenceCents) / (0.75f * p.presenceCents), 0.0f, 1.0f);
    return p.presenceFloor + (1.0f - p.presenceFloor) * x;
}

void Impl::Fuse(int64_t t)
{
    const size_t slot = size_t(t % R);
    if (!presence.empty())
        presence[slot] = Presence(t);
    const float* V = mag.get() + slot * K;
    const float* Bg = bg.get() + slot * K;
    float* m = mask.get() + slot * K;
    const float pw = p.maskExponent;
    if (tracks == 0) {
        for (int b = 0; b < K; ++b) {
            const float vp = Power(V[b] - Bg[b], pw), ap = Power(Bg[b], pw);
            const float den = vp + ap;
            m[b] = den > 1e-20f ? vp / den : 0.0f;
        }
    } else {
        const float binHz = float(rate) / float(N);
        const int topBin = std::min(K - 1, int(p.combMaxHz / binHz));
        const float f1 = f0[slot * 2], f2 = f0[slot * 2 + 1];
        // c: the combs of the tracks (0 off the teeth, 1 on them); the residual's
        // share that is voice: on the teeth all of it, between them offCombVoice,
        // above the comb and in unvoiced frames unvoicedVoice, far from any voice
        // absentVoice.
        float* c = comb.data();
        std::fill(c, c + K, 0.0f);
        const bool voiced = f1 > 0 || f2 > 0;
        AddComb(c, K, f1, binHz, p.combWidth, topBin, Sweep(t, 0));
        AddComb(c, K, f2, binHz, p.combWidth, topBin, Sweep(t, 1));
        const float rest = voiced || G == 0 || VoiceNear(t) ? p.unvoicedVoice : p.absentVoice;
        const float off = p.offCombVoice, boost = p.combBoost;
        for (int b = 0; b < K; ++b) {
            const float share = !voiced ? rest : b <= topBin ? c[b] + off * (1.0f - c[b]) : rest;
            const float res = std::max(0.0f, V[b] - Bg[b]);
            // On the teeth the voice may also have been taken for background (a held
            // note that the similar frames share): part of the whole magnitude goes back.
            const float v = std::max(share * res, boost * c[b] * V[b]);
            const float vp = Power(v, pw), ap = Power(V[b] - v, pw);
            const float den = vp + ap;
            m[b] = den > 1e-20f ? vp / den : 0.0f;
        }
    }

    // The one-channel network's share reads the hand-made mask as a centred bin has it.
    if (!centredRows.empty())
        std::copy(m, m + K, centredRows.data() + 2 * (size_t(K) + 16));
    if (centreCue && p.centreWidth > 0) {
        const fftwf_complex* Lc = spec.get() + (slot * C + 0) * Kp;
        const fftwf_complex* Rc = spec.get() + (slot * C + 1) * Kp;
        const float inv = 1.0f / p.centreWidth;
        for (int b = 0; b < K; ++b) {
            float cross = Lc[b][0] * Rc[b][0] + Lc[b][1] * Rc[b][1];
            float pow2 = Lc[b][0] * Lc[b][0] + Lc[b][1] * Lc[b][1] + Rc[b][0] * Rc[b][0] + Rc[b][1] * Rc[b][1];
            float phi = pow2 > 1e-20f ? 2.0f * cross / pow2 : 1.0f;
            float cw = 1.0f - (1.0f - phi) * inv;
            m[b] *= std::clamp(cw, 0.0f, 1.0f);
        }
    }
    if (net || sink)
        Learned(t, m);
    for (int b = 0; b < lowBin; ++b)
        m[b] = 0.0f;
    ++nFused;
}

} // namespace QAE::sep
