// The learned voice presence: is there a voice in this stretch at all?
//
// The masks decide bin by bin what is voice, and on a record with no voice they still
// hand the vocals whatever rises above the repeating background: a lead line, swept
// pads, an orchestra's changing chords. Whether a voice is there shows better in the
// whole frame and its neighbours than in one bin: a voice's spectral envelope (its
// formants) changes with every syllable, its consonants hiss above 4 kHz and start
// without a drum's attack, its pitch never holds still and keeps to a singer's range.
// Per frame, cues of the vocal estimate (the final mask times the magnitude) and of the
// pitch track are taken once the frame's mask is final — among them how the estimate's
// envelope swells and changes shape at the rate of syllables (3..8 Hz) and how the
// pitch wavers within a note at a vibrato's rate (4..7 Hz). Their mean and spread over
// half a second on both sides feed a small network (same weights format as the learned
// mask) whose probability scales the frame's mask between a floor and one. A voice
// sings for stretches of seconds: the network also reads those means averaged over the
// three seconds up to the frame (a lead instrument keeps its manner for a passage: no
// breaths, no syllables, the same envelope), and how much of the section around the
// frame the network finds a voice in scales the gate as well, so that scattered frames
// a dense synthesizer or an orchestra's hits pass for a voice do not open it. In two
// channels the network also reads where the estimate sits between them; where it sits
// out of phase (a sampled voice spread by a chorus effect) that says nothing, and the
// one-channel network, asked as if the estimate were centred, may find the voice too;
// once three seconds are heard, where that network is all but sure there is no voice it
// overrules the stereo ones (a lead synthesizer held in the centre passes them for a
// voice). The gate lets a stream's first seconds pass whole: with less than their three
// seconds heard, the networks take a voice for none.
// Looking half a second ahead, and the section's look ahead, add as much to the latency.

#include "separation/CueMath.h"
#include "separation/SeparatorImpl.h"
#include "separation/TargetClones.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace QAE::sep {

namespace {

// Indices into PresenceFrameCueNames().
enum FrameCue {
    kShare, kLevel, kFlux, kHigh, kHighRel, kCeps1, kCeps2, kCeps3, kCeps4, kCeps5, kCeps6,
    kVoiced, kMove, kHeight, kHarmonic, kCentre, kOnset, kMixOnset,
    kSyllable, kFormantMod, kVibrato, kHissOnset, kHighFlat, kOffPeaks, kSlowSwing, kFastSwing,
    kFrameCueCount,
};
constexpr int kCeps = 6;

constexpr float kLowHz = 150.0f;
constexpr float kTopHz = 8000.0f;
constexpr float kHighHz = 4000.0f;
constexpr float kHarmonicTopHz = 5000.0f;
constexpr float kWindowSeconds = 0.5f;
constexpr float kContextSeconds = 3.0f;
constexpr double kCombHoldSeconds = 0.1;   // how long the line's comb bridges a dropped-out track
constexpr int kInputs = 3 * kFrameCueCount;   // per cue: mean, spread, the mean's mean over the context
constexpr float kLevelStep = 0.005797f;   // 1 - e^(-1/172): about 4 seconds of memory
constexpr float kSyllableLowHz = 3.0f, kSyllableHighHz = 8.0f;
constexpr float kVibratoLowHz = 4.0f, kVibratoHighHz = 7.0f;
constexpr float kSlowLowHz = 0.5f, kSlowHighHz = 2.0f;
constexpr float kFastLowHz = 10.0f, kFastHighHz = 16.0f;

// A band-pass filter (two poles, peak gain one) between lowHz and highHz for a signal
// sampled fps times a second: b0, b2 (b1 is zero), a1, a2.
std::array<float, 4> BandPass(float lowHz, float highHz, double fps)
{
    const double centre = std::sqrt(double(lowHz) * highHz);
    const double w = 2.0 * M_PI * std::min(centre, 0.45 * fps) / fps;
    const double alpha = std::sin(w) / (2.0 * centre / (double(highHz) - lowHz));
    const double a0 = 1.0 + alpha;
    return {float(alpha / a0), float(-alpha / a0), float(-2.0 * std::cos(w) / a0), float((1.0 - alpha) / a0)};
}

// One step of that filter; state: the last two inputs and outputs.
inline float Step(const std::array<float, 4>& c, float* state, float x)
{
    const float y = c[0] * x + c[1] * state[1] - c[2] * state[2] - c[3] * state[3];
    state[1] = state[0];
    state[0] = x;
    state[3] = state[2];
    state[2] = y;
    return y;
}

// Starts the filter as if its input had always been x (its output then is zero).
inline void Settle(float* state, float x)
{
    state[0] = state[1] = x;
    state[2] = state[3] = 0.0f;
}

// Frames before a frame whose inputs the context's means take in.
int ContextFrames(int rate, int hop)
{
    return int(std::lround(kContextSeconds * double(rate) / double(hop)));
}

inline float Db10(double num, double den)
{
    // Tenths of a decibel scale: 10 log10(num / den) / 10.
    return float(std::log10((num + 1e-20) / (den + 1e-20)));
}

inline float Logistic(double z)
{
    return float(1.0 / (1.0 + std::exp(-z)));
}

// The first layer's weights input after input, each input's weights unit after unit,
// then the units' biases (empty without a hidden layer).
std::vector<float> ByInput(const MaskNet& net, size_t inputs)
{
    std::vector<float> out;
    const size_t hidden = size_t(net.hidden);
    out.reserve((inputs + 1) * hidden);
    for (size_t i = 0; i <= inputs; ++i)
        for (size_t j = 0; j < hidden; ++j)
            out.push_back(net.layer1[j * (inputs + 1) + i]);
    return out;
}

// h[j] = bias[j] + the sum over the inputs of w[i][j] x[i], every unit's sum side by side
// (its terms still added in order, so the same sums as unit after unit); with AVX2
// where the processor has it (no FMA: the same rounding).
QAE_TARGET_CLONES("avx2", "default")
void HiddenSums(size_t inputs, size_t hidden, const float* __restrict w, const double* __restrict x,
                double* __restrict h)
{
    const float* bias = w + inputs * hidden;
    for (size_t j = 0; j < hidden; ++j)
        h[j] = bias[j];
    for (size_t i = 0; i < inputs; ++i) {
        const double xi = x[i];
        const float* wi = w + i * hidden;
        for (size_t j = 0; j < hidden; ++j)
            h[j] += double(wi[j]) * xi;
    }
}

} // namespace

// The network's output before the sigmoid for the inputs x (all of them, in the order
// of PresenceFeatureNames()), of which it reads those its weights file names; byInput
// holds its first layer's weights as ByInput lays them out.
double Impl::NetLogit(const MaskNet& net, const std::vector<float>& byInput, const float* x)
{
    const auto& feats = p.presenceWeights->features;
    const size_t inputs = feats.size();
    double z = 0;
    if (net.hidden == 0) {
        for (size_t i = 0; i < inputs; ++i)
            z += double(net.output[i]) * x[feats[i]];
        return z + net.output[inputs];
    }
    const size_t hidden = size_t(net.hidden);
    netInputs.resize(inputs);
    netSums.resize(hidden);
    for (size_t i = 0; i < inputs; ++i)
        netInputs[i] = x[feats[i]];
    HiddenSums(inputs, hidden, byInput.data(), netInputs.data(), netSums.data());
    for (size_t j = 0; j < hidden; ++j)
        z += double(net.output[j]) * std::max(0.0, netSums[j]);
    return z + net.output[hidden];
}

int PresenceWindowFrames(const ModelParams& params, double fps)
{
    return params.presenceWeights ? std::max(1, int(std::lround(kWindowSeconds * fps))) : 0;
}

void Impl::PreparePresence()
{
    static_assert(kFrameCueCount == 26, "the cue list and PresenceFrameCueNames() go together");
    presenceNet = nullptr;
    frameCues.clear();
    if (!p.presenceWeights)
        return;
    presenceNet = C == 2 ? &p.presenceWeights->stereo : &p.presenceWeights->mono;
    const size_t inputs = p.presenceWeights->features.size();
    presenceByInput = ByInput(*presenceNet, inputs);
    centredByInput = C == 2 ? ByInput(p.presenceWeights->mono, inputs) : std::vector<float>{};
    presenceLow = C == 2 ? p.presenceNetLow : MonoPresenceLow(p);
    presenceHigh = C == 2 ? p.presenceNetHigh : MonoPresenceHigh(p);
    const float binHz = float(rate) / float(N);
    const float top = std::min(kTopHz, 0.45f * float(rate));
    envEdge.assign(kEnvBands + 1, 0);
    for (int j = 0; j <= kEnvBands; ++j) {
        const float hz = kLowHz * std::pow(top / kLowHz, float(j) / kEnvBands);
        envEdge[size_t(j)] = std::min(K - 1, int(std::lround(hz / binHz)));
        if (j > 0)
            envEdge[size_t(j)] = std::max(envEdge[size_t(j)], envEdge[size_t(j) - 1] + 1);
    }
    highBin = std::clamp(int(std::lround(kHighHz / binHz)), envEdge[0] + 1, envEdge[kEnvBands] - 1);
    frameCues.assign(size_t(R) * kFrameCueCount, 0.0f);
    const double fps = double(rate) / double(H);
    holdFrames = int(std::lround((C == 2 ? p.presenceNetHoldSeconds : MonoPresenceHold(p)) * fps)) + 1;
    sectionBack = p.presenceNetSectionBack > 0 ? int(std::lround(p.presenceNetSectionBack * fps)) : 0;
    listenFrames = int(std::lround(p.presenceNetListen * fps));
    const size_t ring = size_t(std::max({holdFrames, sectionBack + 1, ContextFrames(rate, H) + 1}) + Q + 1);
    presenceProb.assign(ring, 0.0f);
    presenceLine.assign(ring, 0);
    presenceInputs.assign(ring * kInputs, 0.0f);
    prevEst.assign(size_t(K), 0.0f);
    prevMag.assign(size_t(K), 0.0f);
    prevEnv.assign(kEnvBands, 0.0f);
    syllableFilter = BandPass(kSyllableLowHz, kSyllableHighHz, fps);
    vibratoFilter = BandPass(kVibratoLowHz, kVibratoHighHz, fps);
    slowFilter = BandPass(kSlowLowHz, kSlowHighHz, fps);
    fastFilter = BandPass(kFastLowHz, kFastHighHz, fps);
    modState.assign(size_t(kEnvBands + 4) * 4, 0.0f);
    prevEstHigh = prevEstLow = 0;
    pitchWalk = 0;
    if (fine.empty())
        fine.assign(size_t(R), 0.0f);
}

void Impl::PresenceCues(int64_t t)
{
    const size_t slot = size_t(t % R);
    const float* m = refineNet ? refined.data() + slot * K : mask.get() + slot * K;
    const float* V = mag.get() + slot * K;
    float* cue = frameCues.data() + slot * kFrameCueCount;
    const int lo = envEdge[0], hi = envEdge[kEnvBands];
    float* est = smoothTmp.data();   // free until the synthesis
    double estE = 0, mixE = 0, estHigh = 0, mixHigh = 0, rise = 0, mixRise = 0, estSum = 0, mixSum = 0;
    for (int b = lo; b < hi; ++b) {
        const float y = m[b] * V[b];
        est[b] = y;
        const double y2 = double(y) * y, v2 = double(V[b]) * V[b];
        estE += y2;
        mixE += v2;
        if (b >= highBin) {
            estHigh += y2;
            mixHigh += v2;
        }
        estSum += y;
        mixSum += V[b];
        rise += std::max(0.0f, y - prevEst[size_t(b)]);
        mixRise += std::max(0.0f, V[b] - prevMag[size_t(b)]);
    }
    const bool first = t == 0;
    mixLevel = first ? float(mixE) : mixLevel + kLevelStep * (float(mixE) - mixLevel);
    cue[kShare] = std::clamp(Db10(estE, mixE), -8.0f, 0.0f);
    cue[kLevel] = std::clamp(Db10(estE, mixLevel), -8.0f, 2.0f);
    cue[kHigh] = std::clamp(Db10(estHigh, estE), -8.0f, 0.0f);
    cue[kHighRel] = std::clamp(cue[kHigh] - Db10(mixHigh, mixE), -4.0f, 4.0f);
    cue[kOnset] = first ? 0.0f : float(rise / (estSum + 1e-20));
    cue[kMixOnset] = first ? 0.0f : float(mixRise / (mixSum + 1e-20));

    // Consonants: a burst of hiss above 4 kHz that starts without a rise below it (a
    // drum's hit rises in every band at once), and how noise-like the estimate is up
    // there (the flatness of its power spectrum: a fricative's is flat, the upper
    // partials of a synthesizer or an orchestra are peaks).
    const double floorBin = 1e-6 * mixE / double(hi - lo) + 1e-20;
    const float highNow = float(std::log10(estHigh + floorBin)), lowNow = float(std::log10(estE - estHigh + floorBin));
    cue[kHissOnset] = first ? 0.0f : std::clamp(highNow - prevEstHigh - std::max(0.0f, lowNow - prevEstLow), 0.0f, 3.0f);
    prevEstHigh = highNow;
    prevEstLow = lowNow;
    double logSum = 0;
    for (int b = highBin; b < hi; ++b)
        logSum += std::log10(double(est[b]) * est[b] + floorBin);
    const int highBins = hi - highBin;
    cue[kHighFlat] = std::clamp(float(logSum / highBins - std::log10(estHigh / highBins + floorBin)), -4.0f, 0.0f);

    // The envelope: log energies of sixteen bands, floored far below the mix so that
    // an empty band does not dominate; its change and its cepstrum's first terms.
    float env[kEnvBands];
    const double floorE = 1e-6 * mixE / kEnvBands + 1e-20;
    float meanEnv = 0, flux = 0;
    for (int j = 0; j < kEnvBands; ++j) {
        double e = 0;
        for (int b = envEdge[size_t(j)]; b < envEdge[size_t(j) + 1]; ++b)
            e += double(est[b]) * est[b];
        env[j] = float(std::log10(e + floorE));
        meanEnv += env[j];
        flux += std::min(3.0f, std::abs(env[j] - prevEnv[size_t(j)]));
        prevEnv[size_t(j)] = env[j];
    }
    cue[kFlux] = first ? 0.0f : flux / kEnvBands;
    meanEnv /= kEnvBands;

    // Syllable-rate change: of the envelope's overall level, and of its shape (each
    // band against the mean), in log units.
    float* level = modState.data();
    float* shape = modState.data() + 4;
    if (first) {
        Settle(level, meanEnv);
        for (int j = 0; j < kEnvBands; ++j)
            Settle(shape + 4 * j, env[j] - meanEnv);
    }
    float* slow = modState.data() + 4 * (kEnvBands + 2);
    float* fast = modState.data() + 4 * (kEnvBands + 3);
    if (first) {
        Settle(slow, meanEnv);
        Settle(fast, meanEnv);
    }
    cue[kSyllable] = std::min(2.0f, std::abs(Step(syllableFilter, level, meanEnv)));
    cue[kSlowSwing] = std::min(2.0f, std::abs(Step(slowFilter, slow, meanEnv)));
    cue[kFastSwing] = std::min(2.0f, std::abs(Step(fastFilter, fast, meanEnv)));
    float formantMod = 0;
    for (int j = 0; j < kEnvBands; ++j)
        formantMod += std::min(2.0f, std::abs(Step(syllableFilter, shape + 4 * j, env[j] - meanEnv)));
    cue[kFormantMod] = formantMod / kEnvBands;
    for (int k = 1; k <= kCeps; ++k) {
        float c = 0;
        for (int j = 0; j < kEnvBands; ++j)
            c += (env[j] - meanEnv) * std::cos(float(M_PI) * float(k) * (float(j) + 0.5f) / kEnvBands);
        cue[kCeps1 + k - 1] = std::clamp(c / kEnvBands, -4.0f, 4.0f);
    }

    // The lead track: voicing, the refined pitch's movement, height and how much of the
    // estimate lies on its harmonics.
    const float hz = tracks > 0 ? f0[slot * 2] : 0.0f;
    const float prevFine = t > 0 ? fine[size_t((t - 1) % R)] : 0.0f, nowFine = fine[slot];
    cue[kVoiced] = hz > 0 ? 1.0f : 0.0f;
    cue[kMove] = hz > 0 && prevFine > 0 && nowFine > 0 ? std::min(100.0f, std::abs(nowFine - prevFine)) / 50.0f : 0.0f;
    cue[kHeight] = hz > 0 ? std::log2(hz / 250.0f) : 0.0f;
    double onHarmonics = 0;
    if (hz > 0) {
        const float binHz = float(rate) / float(N);
        int last = -1;
        for (int h = 1; h * hz <= std::min(kHarmonicTopHz, float(rate) * 0.45f); ++h) {
            const int c = int(std::lround(h * hz / binHz));
            for (int b = std::max({lo, c - 1, last + 1}); b <= std::min(hi - 1, c + 1); ++b)
                onHarmonics += double(est[b]) * est[b];
            last = std::max(last, c + 1);
        }
    }
    cue[kHarmonic] = hz > 0 ? float(onHarmonics / (estE + 1e-20)) : 0.0f;

    // Chords: the share of the estimate's energy in clear spectral peaks (6 dB above
    // the bins three away on both sides) that are no harmonic of the lead pitch (all of
    // them where there is none). One voice's partials lie on one harmonic series; a
    // chord's, a pad's or an orchestra's on several.
    double offPeaks = 0;
    {
        const float binHz = float(rate) / float(N);
        const int top = std::min(hi - 3, int(std::lround(kHarmonicTopHz / binHz)));
        const float hzBins = hz > 0 ? hz / binHz : 0.0f;
        for (int b = lo + 3; b < top; ++b) {
            const float y = est[b];
            if (y < est[b - 1] || y <= est[b + 1] || y * y <= 4.0f * std::max(est[b - 3] * est[b - 3], est[b + 3] * est[b + 3]))
                continue;
            if (hzBins > 0) {
                const float h = std::max(1.0f, std::round(float(b) / hzBins));
                if (std::abs(float(b) - h * hzBins) <= std::max(1.5f, 0.02f * float(b)))
                    continue;
            }
            offPeaks += double(est[b - 1]) * est[b - 1] + double(y) * y + double(est[b + 1]) * est[b + 1];
        }
    }
    cue[kOffPeaks] = float(std::min(1.0, offPeaks / (estE + 1e-20)));

    // Vibrato: the swing at 4..7 Hz, in semitones, of the refined pitch's walk while
    // voiced — its moves from frame to frame summed, leaving out steps of a semitone or
    // more (new notes), so that only the wavering within a note counts; the walk
    // leaks back to zero over a few seconds so that it stays small.
    float* vibrato = modState.data() + 4 * (kEnvBands + 1);
    const bool voicedNow = hz > 0 && nowFine > 0;
    pitchWalk = first ? 0.0f : 0.99f * pitchWalk;   // a new stream starts from no walk
    if (voicedNow && prevFine > 0 && std::abs(nowFine - prevFine) < 100.0f)
        pitchWalk += (nowFine - prevFine) / 100.0f;
    if (first)
        Settle(vibrato, pitchWalk);
    const float swing = Step(vibratoFilter, vibrato, pitchWalk);
    cue[kVibrato] = voicedNow ? std::min(1.0f, std::abs(swing)) : 0.0f;

    // The estimate's place in the stereo field, weighted by its power (1: centred).
    if (C == 2) {
        const fftwf_complex* L = spec.get() + (slot * C + 0) * Kp;
        const fftwf_complex* Rr = spec.get() + (slot * C + 1) * Kp;
        double num = 0;
        for (int b = lo; b < hi; ++b) {
            const float cross = L[b][0] * Rr[b][0] + L[b][1] * Rr[b][1];
            const float pow2 = L[b][0] * L[b][0] + L[b][1] * L[b][1] + Rr[b][0] * Rr[b][0] + Rr[b][1] * Rr[b][1];
            const float phi = pow2 > 1e-20f ? 2.0f * cross / pow2 : 1.0f;
            num += double(est[b]) * est[b] * phi;
        }
        cue[kCentre] = estE > 0 ? float(num / estE) : 1.0f;
    } else {
        cue[kCentre] = 1.0f;
    }
    std::copy(est + lo, est + hi, prevEst.begin() + lo);
    std::copy(V + lo, V + hi, prevMag.begin() + lo);
}

void Impl::PresenceProbability(int64_t t)
{
    // Mean and spread of every cue over the frames within W of t (those there are).
    const int64_t lo = std::max<int64_t>(0, t - W), hi = std::min(nRefined - 1, t + W);
    const float n = float(hi - lo + 1);
    const size_t ring = presenceProb.size();
    float* x = presenceInputs.data() + size_t(t) % ring * kInputs;
    // Frame by frame, every cue at once (each cue's sums still in the frames' order).
    double s[kFrameCueCount] = {}, s2[kFrameCueCount] = {};
    for (int64_t j = lo; j <= hi; ++j) {
        const float* v = frameCues.data() + size_t(j % R) * kFrameCueCount;
        for (int i = 0; i < kFrameCueCount; ++i) {
            s[i] += v[i];
            s2[i] += double(v[i]) * v[i];
        }
    }
    for (int i = 0; i < kFrameCueCount; ++i) {
        const double mean = s[i] / n;
        x[i] = float(mean);
        x[kFrameCueCount + i] = float(std::sqrt(std::max(0.0, s2[i] / n - mean * mean)));
    }
    // The means' mean over the context: this frame's and those of the frames before it
    // (those there are), still in the ring.
    const int64_t from = std::max<int64_t>(0, t - ContextFrames(rate, H));
    double c[kFrameCueCount] = {};
    for (int64_t j = from; j <= t; ++j) {
        const float* v = presenceInputs.data() + size_t(j) % ring * kInputs;
        for (int i = 0; i < kFrameCueCount; ++i)
            c[i] += v[i];
    }
    for (int i = 0; i < kFrameCueCount; ++i)
        x[2 * kFrameCueCount + i] = float(c[i] / double(t - from + 1));
    // The network over the inputs its weights file names; in two channels, where the
    // estimate lies out of the centre, the one-channel network's too, asked as if the
    // input were one channel (its estimate centred throughout), and once the context is
    // full that network, where it is all but sure there is no voice, caps the probability.
    float prob = Logistic(NetLogit(*presenceNet, presenceByInput, x));
    if (C == 2) {
        float centred = -1.0f;   // the one-channel network's probability, once asked
        const auto askCentred = [&] {
            if (centred < 0) {
                float one[kInputs];
                std::copy(x, x + kInputs, one);
                one[kCentre] = one[2 * kFrameCueCount + kCentre] = 1.0f;
                one[kFrameCueCount + kCentre] = 0.0f;
                centred = Logistic(NetLogit(p.presenceWeights->mono, centredByInput, one));
            }
            return centred;
        };
        const float wideLow = p.presenceNetWideLow, wideHigh = p.presenceNetWideHigh;
        if (wideHigh > wideLow && x[kCentre] < wideHigh) {
            const float w = std::min(1.0f, (wideHigh - x[kCentre]) / (wideHigh - wideLow));
            prob = std::max(prob, w * askCentred());
        }
        const float veto = p.presenceNetMonoVeto;
        if (veto > 0 && t >= ContextFrames(rate, H))
            prob = std::min(prob, askCentred() / veto);
    }
    presenceProb[size_t(t) % ring] = prob;
    // The lead track holds a line here: voiced, and its pitch moved less than a
    // semitone (the move cue counts 50 cents a unit, two at most) since the frame before.
    const float* cue = frameCues.data() + size_t(t % R) * kFrameCueCount;
    presenceLine[size_t(t) % ring] = cue[kVoiced] > 0 && cue[kMove] < 2.0f ? 1 : 0;
}

float Impl::PresenceGate(int64_t t, float* line)
{
    *line = 0;
    // The probabilities of the frames up to the section's end (or the stream's).
    const int64_t last = std::min(t + Q, nRefined - 1);
    while (nProb <= last)
        PresenceProbability(nProb++);
    const size_t ring = presenceProb.size();
    const auto open = [&](float prob) { return std::clamp((prob - presenceLow) / (presenceHigh - presenceLow), 0.0f, 1.0f); };
    // The largest probability of this frame and the hold's frames before it.
    float prob = 0;
    for (int64_t j = std::max<int64_t>(0, t - holdFrames + 1); j <= t; ++j)
        prob = std::max(prob, presenceProb[size_t(j) % ring]);
    float u = open(prob);
    if (sectionBack > 0) {
        // The voice's share of the stretch before the frame and of the stretch after it,
        // whichever is larger: a phrase's first and last frames keep the phrase's share.
        const int64_t from = std::max<int64_t>(0, t - sectionBack);
        double before = 0, after = 0;
        for (int64_t j = from; j <= last; ++j) {
            const float v = open(presenceProb[size_t(j) % ring]);
            before += j <= t ? v : 0.0f;
            after += j >= t ? v : 0.0f;
        }
        const float share = float(std::max(before / double(t - from + 1), after / double(last - t + 1)));
        const float f = std::clamp((share - p.presenceNetSectionLow) / (p.presenceNetSectionHigh - p.presenceNetSectionLow), 0.0f, 1.0f);
        u *= p.presenceNetSectionFloor + (1.0f - p.presenceNetSectionFloor) * f;
    }
    float gate = p.presenceNetFloor + (1.0f - p.presenceNetFloor) * u;
    if (p.presenceNetLineFloor > 0) {
        // The share of the stretches before and after the frame (the section's, or the
        // frame alone) in which the lead track holds a voiced line, the larger one.
        const int64_t from = std::max<int64_t>(0, t - sectionBack);
        int before = 0, after = 0;
        float surest = 0;
        for (int64_t j = from; j <= last; ++j) {
            const int on = presenceLine[size_t(j) % ring];
            before += j <= t ? on : 0;
            after += j >= t ? on : 0;
            surest = std::max(surest, presenceProb[size_t(j) % ring]);
        }
        const float share = std::max(float(before) / float(t - from + 1), float(after) / float(last - t + 1));
        float f = std::clamp((share - p.presenceNetLineLow) / (p.presenceNetLineHigh - p.presenceNetLineLow), 0.0f, 1.0f);
        // An instrument's melody is a line too: the network must find a voice somewhere
        // around the frame.
        const float held = f;
        if (p.presenceNetLineVoice > 0)
            f *= std::min(1.0f, surest / p.presenceNetLineVoice);
        *line = p.presenceNetLineFloor * f;
        // With the comb, a line the network is all but sure of a voice around keeps whole
        // frames: a choir's other voices and a singer's breath lie off the lead's partials.
        const float whole = p.presenceNetLineWhole;
        if (p.presenceNetLineComb > 0 && whole < 1)
            gate = std::max(gate, p.presenceNetLineFloor * held * std::clamp((surest - whole) / (1.0f - whole), 0.0f, 1.0f));
    }
    // The stream's first seconds pass whole, the networks' context not heard out.
    if (t < listenFrames)
        gate = 1.0f;
    if (presenceSink)
        presenceSink(t, presenceInputs.data() + size_t(t) % ring * kInputs, kInputs, std::max(gate, *line));
    return gate;
}

void Impl::ApplyGate(int64_t t, float* mv, float gate, float line) const
{
    const float comb = p.presenceNetLineComb;
    if (line <= gate || comb <= 0 || gate <= 0 || tracks == 0) {
        const float g = std::max(gate, line);
        for (int b = 0; b < K; ++b)
            mv[b] *= g;
        return;
    }
    for (int b = 0; b < K; ++b)
        mv[b] *= gate;
    // The lead's pitch: this frame's, or where the track drops out for a moment within a
    // held note, that of the nearest voiced frame around it (the frames still held);
    // the refined pitch where there is one.
    const int64_t hold = int64_t(std::lround(kCombHoldSeconds * double(rate) / double(H)));
    float lead = 0;
    for (int64_t d = 0; d <= hold && lead <= 0; ++d)
        for (int64_t j : {t - d, t + d}) {
            if (j < 0 || j >= nDecided || j <= nDecided - R || lead > 0)
                continue;
            const size_t s = size_t(j % R);
            if (f0[s * 2] > 0)
                lead = fine[s] > 0 ? std::exp2(fine[s] / 1200.0f) : f0[s * 2];
        }
    if (lead <= 0)
        return;
    const float binHz = float(rate) / float(N);
    const float spread = std::exp2(comb / 1200.0f) - 1.0f;
    const float lift = line / gate;
    int next = 0;   // the first bin not lifted yet
    for (int h = 1;; ++h) {
        const float c = float(h) * lead / binHz;
        const float half = 1.0f + c * spread;   // the window's main lobe, and the spread
        if (c - half >= float(K))
            break;
        const int top = std::min(K - 1, int(std::floor(c + half)));
        for (int b = std::max(next, int(std::ceil(c - half))); b <= top; ++b)
            mv[b] *= lift;
        next = std::max(next, top + 1);
    }
}
} // namespace QAE::sep
