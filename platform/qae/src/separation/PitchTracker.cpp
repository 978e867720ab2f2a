// The predominant-pitch tracker: salience per candidate, then a fixed-lag Viterbi
// search over pitch and voicing (see PitchTracker.h).

#include "separation/PitchTracker.h"

#include <algorithm>
#include <cmath>

namespace QAE::sep {

namespace {

constexpr int kStepsPerSemitone = 5;
// Harmonic weights fall off gently: a voice's upper harmonics carry its pitch as
// well as the lower ones, and the lowest are the ones the accompaniment masks most.
constexpr float kWeightDecay = 0.92f;
// Level cue: the voice band, the score per decibel, the histogram's range and step,
// and its memory.
constexpr float kBandLoHz = 200.0f, kBandHiHz = 3000.0f;
constexpr float kLevelWeight = 1.0f;
constexpr float kHistLowDb = -200.0f, kHistStep = 0.5f;
constexpr int kHistBins = 800;
constexpr float kLevelSeconds = 30.0f;

} // namespace

bool PitchTracker::Prepare(const PitchSettings& s, int fftSize, int sampleRate, int hopSize)
{
    if (!(s.minHz > 0) || !(s.maxHz > s.minHz) || s.maxHz * 2 > sampleRate || fftSize < 64 || s.lagFrames < 0 ||
        s.maxHarmonics < 1)
        return false;
    m_set = s;
    m_bins = fftSize / 2 + 1;
    const double binHz = double(sampleRate) / fftSize;
    m_count = int(std::floor(12.0 * kStepsPerSemitone * std::log2(s.maxHz / s.minHz))) + 1;
    if (m_count > 32000)
        return false;
    m_hz.resize(size_t(m_count));
    m_firstTerm.assign(1, 0);
    m_harmBin.clear();
    m_midBin.clear();
    m_upBin.clear();
    m_weight.clear();
    m_weightSum.assign(size_t(m_count), 0.0f);
    const double topHz = std::min<double>(s.maxHarmonicHz, 0.5 * sampleRate / 1.1 - 2 * binHz);
    for (int i = 0; i < m_count; ++i) {
        const double f = s.minHz * std::pow(2.0, double(i) / (12 * kStepsPerSemitone));
        m_hz[size_t(i)] = float(f);
        float w = 1.0f;
        // Each term reads two bins at the harmonic and at the points half-way to its
        // neighbours: the upper point lies half a harmonic above the top frequency,
        // so at low sample rates it is the one that must stay inside the spectrum.
        for (int h = 1; h <= s.maxHarmonics && h * f <= topHz; ++h, w *= kWeightDecay) {
            const int up = int((h + 0.5) * f / binHz);
            if (up + 1 >= m_bins)
                break;
            m_harmBin.push_back(int(h * f / binHz));
            m_midBin.push_back(int((h - 0.5) * f / binHz));
            m_upBin.push_back(up);
            m_weight.push_back(w);
            m_weightSum[size_t(i)] += w;
        }
        m_firstTerm.push_back(int(m_harmBin.size()));
    }
    m_loBin = std::max(1, int(s.minHz / binHz));
    m_hiBin = std::min(m_bins - 1, int(topHz / binHz) + 2);
    m_comp.assign(size_t(m_bins), 0.0f);
    m_pairMax.assign(size_t(m_bins), 0.0f);
    m_salience.assign(size_t(m_count), 0.0f);
    const size_t states = size_t(m_count) + 1;
    for (auto* v : {&m_score, &m_next, &m_fwd, &m_bwd})
        v->assign(states, 0.0f);
    m_fwdArg.assign(states, 0);
    m_bwdArg.assign(states, 0);
    m_ring = s.lagFrames + 2;
    m_back.assign(size_t(m_ring) * states, 0);
    m_out.assign(size_t(m_ring), 0.0f);
    m_flush.assign(size_t(m_ring), 0);
    m_bandLo = std::clamp(int(kBandLoHz / binHz), 1, m_bins - 1);
    m_bandHi = std::clamp(int(kBandHiHz / binHz), m_bandLo, m_bins - 1);
    m_hist.assign(s.levelVoicing ? size_t(kHistBins) : 0, 0.0f);
    const double hop = hopSize > 0 ? hopSize : fftSize / 4;
    m_forget = float(std::exp(-hop / (kLevelSeconds * sampleRate)));
    Reset();
    return true;
}

void PitchTracker::Reset()
{
    m_pushed = m_decided = m_popped = 0;
    std::fill(m_score.begin(), m_score.end(), 0.0f);
    std::fill(m_hist.begin(), m_hist.end(), 0.0f);
    m_histMass = 0;
    m_lastMargin = 0;
}

std::size_t PitchTracker::Bytes() const
{
    return sizeof(float) * (m_hz.capacity() + m_weight.capacity() + m_weightSum.capacity() + m_comp.capacity() +
                            m_pairMax.capacity() +
                            m_salience.capacity() + m_score.capacity() + m_next.capacity() + m_fwd.capacity() +
                            m_bwd.capacity() + m_out.capacity() + m_hist.capacity()) +
           sizeof(int) * (m_firstTerm.capacity() + m_harmBin.capacity() + m_midBin.capacity() + m_upBin.capacity() + m_fwdArg.capacity() +
                          m_bwdArg.capacity() + m_flush.capacity()) +
           sizeof(int16_t) * m_back.capacity();
}

void PitchTracker::Salience(const float* mag)
{
    // Square-root compression keeps weak upper harmonics in the count without letting
    // one loud partial decide alone.
    float* __restrict c = m_comp.data();
    for (int b = 0; b < m_bins; ++b)
        c[b] = mag[b] > 0 ? std::sqrt(mag[b]) : 0.0f;
    double level = 0;
    for (int b = m_loBin; b <= m_hiBin; ++b)
        level += c[b];
    const float mean = float(level / std::max(1, m_hiBin - m_loBin + 1));
    // The larger of the two bins around each point: a harmonic between two bins still
    // counts in full. It is held against the larger of the points half-way to its
    // neighbours, so that neither a candidate an octave too high nor one whose lower
    // neighbour point is cut away (below the low cut) gains from a broad band of energy.
    float* __restrict pair = m_pairMax.data();
    for (int b = 0; b + 1 < m_bins; ++b)
        pair[b] = std::max(c[b], c[b + 1]);
    for (int i = 0; i < m_count; ++i) {
        float s = 0;
        for (int k = m_firstTerm[size_t(i)]; k < m_firstTerm[size_t(i) + 1]; ++k) {
            const int hb = m_harmBin[size_t(k)], lb = m_midBin[size_t(k)], ub = m_upBin[size_t(k)];
            s += m_weight[size_t(k)] * (pair[hb] - std::max(pair[lb], pair[ub]));
        }
        m_salience[size_t(i)] = mean > 1e-12f && m_weightSum[size_t(i)] > 0 ? s / (m_weightSum[size_t(i)] * mean) : 0.0f;
    }
}

void PitchTracker::NoteMix(const float* mix)
{
    if (m_hist.empty())
        return;
    double all = 0;
    for (int b = m_bandLo; b <= m_bandHi; ++b)
        all += double(mix[b]) * mix[b];
    // A silent frame tells nothing about the music's level.
    if (all <= 1e-30)
        return;
    for (float& h : m_hist)
        h *= m_forget;
    m_histMass = m_histMass * m_forget + 1.0f;
    const float db = float(10.0 * std::log10(all));
    m_hist[size_t(std::clamp(int((db - kHistLowDb) / kHistStep), 0, kHistBins - 1))] += 1.0f;
}

float PitchTracker::LevelMarginDb(const float* mag) const
{
    if (m_histMass <= 0)
        return -300.0f;   // nothing heard yet: silence
    double res = 0;
    for (int b = m_bandLo; b <= m_bandHi; ++b)
        res += double(mag[b]) * mag[b];
    const float resDb = res > 1e-30 ? float(10.0 * std::log10(res)) : -300.0f;
    float below = 0;
    int bin = 0;
    while (bin < kHistBins - 1 && below + m_hist[size_t(bin)] < 0.5f * m_histMass)
        below += m_hist[size_t(bin++)];
    const float medianDb = kHistLowDb + (float(bin) + 0.5f) * kHistStep;
    return resDb - (medianDb - m_set.levelDb);
}

void PitchTracker::Push(const float* magnitude)
{
    if (m_count == 0)
        return;
    Salience(magnitude);
    float bonus = 0;
    if (m_set.levelVoicing) {
        // Voicing from the level; the salience only ranks the pitches.
        const float top = *std::max_element(m_salience.begin(), m_salience.end());
        for (float& v : m_salience)
            v -= top;
        m_lastMargin = LevelMarginDb(magnitude);
        bonus = kLevelWeight * m_lastMargin;
    }
    Step(bonus);
    ++m_pushed;
    // Decide the frame that now lies `lag` frames back, along the best path.
    if (m_pushed - 1 - m_decided >= m_set.lagFrames) {
        const int best = int(std::max_element(m_score.begin(), m_score.end()) - m_score.begin());
        Decide(m_decided, Backtrack(m_pushed - 1, best, m_decided));
    }
}

void PitchTracker::Step(float voicedBonus)
{
    const int n = m_count, unvoiced = m_count;
    int16_t* back = &m_back[size_t(m_pushed % m_ring) * size_t(n + 1)];
    if (m_pushed == 0) {
        for (int i = 0; i < n; ++i)
            m_score[size_t(i)] = m_salience[size_t(i)] + voicedBonus;
        m_score[size_t(unvoiced)] = m_set.levelVoicing ? 0.0f : m_set.threshold;
        std::fill(back, back + n + 1, int16_t(unvoiced));
        return;
    }
    // Best voiced predecessor of every candidate under a cost linear in the distance:
    // one pass from below and one from above (a distance transform).
    const float jump = m_set.jumpCost;
    for (int i = 0; i < n; ++i) {
        m_fwd[size_t(i)] = m_score[size_t(i)];
        m_fwdArg[size_t(i)] = i;
        if (i > 0 && m_fwd[size_t(i) - 1] - jump > m_fwd[size_t(i)]) {
            m_fwd[size_t(i)] = m_fwd[size_t(i) - 1] - jump;
            m_fwdArg[size_t(i)] = m_fwdArg[size_t(i) - 1];
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        m_bwd[size_t(i)] = m_fwd[size_t(i)];
        m_bwdArg[size_t(i)] = m_fwdArg[size_t(i)];
        if (i + 1 < n && m_bwd[size_t(i) + 1] - jump > m_bwd[size_t(i)]) {
            m_bwd[size_t(i)] = m_bwd[size_t(i) + 1] - jump;
            m_bwdArg[size_t(i)] = m_bwdArg[size_t(i) + 1];
        }
    }
    const float fromUnvoiced = m_score[size_t(unvoiced)] - m_set.switchCost;
    float bestVoiced = -1e30f;
    int bestVoicedArg = 0;
    for (int i = 0; i < n; ++i) {
        float s = m_bwd[size_t(i)];
        int arg = m_bwdArg[size_t(i)];
        if (fromUnvoiced > s) {
            s = fromUnvoiced;
            arg = unvoiced;
        }
        m_next[size_t(i)] = s + m_salience[size_t(i)] + voicedBonus;
        back[i] = int16_t(arg);
        if (m_score[size_t(i)] > bestVoiced) {
            bestVoiced = m_score[size_t(i)];
            bestVoicedArg = i;
        }
    }
    const float stay = m_score[size_t(unvoiced)], leave = bestVoiced - m_set.switchCost;
    m_next[size_t(unvoiced)] = std::max(stay, leave) + (m_set.levelVoicing ? 0.0f : m_set.threshold);
    back[unvoiced] = int16_t(stay >= leave ? unvoiced : bestVoicedArg);
    // Keep the scores near zero: only their differences matter.
    const float top = *std::max_element(m_next.begin(), m_next.end());
    for (size_t i = 0; i < m_next.size(); ++i)
        m_score[i] = m_next[i] - top;
}

int PitchTracker::Backtrack(int64_t from, int state, int64_t to) const
{
    const size_t states = size_t(m_count) + 1;
    for (int64_t f = from; f > to; --f)
        state = m_back[size_t(f % m_ring) * states + size_t(state)];
    return state;
}

void PitchTracker::Decide(int64_t frame, int state)
{
    m_out[size_t(frame % m_ring)] = state == m_count ? 0.0f : m_hz[size_t(state)];
    m_decided = frame + 1;
}

void PitchTracker::Flush()
{
    if (m_decided >= m_pushed)
        return;
    int state = int(std::max_element(m_score.begin(), m_score.end()) - m_score.begin());
    // Walk back once from the newest frame, noting each pending frame's state, then
    // hand them out in order. At most lag + 1 frames are pending.
    const int64_t first = m_decided, last = m_pushed - 1;
    for (int64_t f = last; f >= first; --f) {
        m_flush[size_t(f - first)] = state;
        if (f > first)
            state = m_back[size_t(f % m_ring) * (size_t(m_count) + 1) + size_t(state)];
    }
    for (int64_t f = first; f <= last; ++f)
        Decide(f, m_flush[size_t(f - first)]);
}

bool PitchTracker::Pop(float& f0Hz)
{
    if (m_popped >= m_decided)
        return false;
    f0Hz = m_out[size_t(m_popped % m_ring)];
    ++m_popped;
    return true;
}

} // namespace QAE::sep
