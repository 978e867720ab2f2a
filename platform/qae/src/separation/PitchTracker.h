#pragma once
// Predominant-pitch tracker for one voice, frame by frame on magnitude spectra.
//
// Each frame gets a salience for every candidate F0 on a log grid (a fifth of a
// semitone apart): the weighted sum, over the candidate's harmonics, of how far the
// compressed spectrum at the harmonic rises above the spectrum half-way to its
// neighbours, divided by the frame's own mean level. A voiced frame thus scores
// high whatever its loudness, noise scores about zero, and a candidate an octave
// too high scores about zero too (its in-between points fall on the true harmonics).
//
// A Viterbi search over the candidates plus one "unvoiced" state picks the path:
// a voiced state earns its salience, the unvoiced state a fixed threshold; a pitch
// move costs in proportion to its size, switching voicing costs a fixed amount.
//
// With the level cue (`levelVoicing`), voicing is decided by the loudness of what is
// pushed instead: a voice that sings makes the residual of the repeating background
// loud in the voice band (200 Hz - 3 kHz), near the level of the mix itself, while
// in its rests only the accompaniment's small deviations from its own repetitions
// remain. Every voiced state then earns, per frame, the residual's power in that band
// in dB above `levelDb` under the mix's running median power there (decibels times
// kLevelWeight), plus its salience less the frame's best salience (which only chooses
// among the pitches); the unvoiced state earns nothing. The mix's median is kept in a
// histogram that forgets with a time constant of kLevelSeconds, so memory stays
// fixed; the caller feeds it the mix's frames as soon as they come in (NoteMix),
// which may be well before their residuals are pushed, so that the median already
// knows the music when the first frames are decided. On the developer mixes the normalised salience alone told voiced frames
// from rests no better than chance; this level told nine frames in ten. The
// search decides frame t once frame t + lag has been seen (a fixed-lag decision:
// the best path through the newest frame, traced back), so memory stays bounded and
// the tracker can run inside the streaming separator.
//
//   PitchTracker t;
//   if (!t.Prepare(settings, fftSize, rate)) ...   // sizes every buffer
//   loop: t.Push(magnitude);                        // fftSize/2+1 bins of the next frame
//         while (t.Pop(f0)) ...                     // Hz of the next decided frame, 0 unvoiced
//                                                    (pop after every push: lag + 2 are kept)
//   end:  t.Flush(); while (t.Pop(f0)) ...          // decides the frames still pending
//
// One instance belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QAE::sep {

struct PitchSettings
{
    float minHz = 80.0f;            // lowest F0 looked for
    float maxHz = 1000.0f;          // highest F0 looked for
    float maxHarmonicHz = 5000.0f;  // harmonics above this are not counted
    int maxHarmonics = 10;          // more let other instruments' partials in (measured on devmix)
    int lagFrames = 16;             // a frame is decided this many frames after it came in
    float threshold = 0.5f;         // salience the unvoiced state earns per frame
    float jumpCost = 0.04f;         // per fifth of a semitone moved between two frames
    float switchCost = 0.6f;        // to go from voiced to unvoiced or back
    bool levelVoicing = false;      // voicing from the residual's level (see above)
    float levelDb = 0.0f;           // voiced above the mix's median level less this
};

class PitchTracker
{
public:
    // Sizes the tables and buffers. False when the settings cannot make a grid
    // (minHz not below maxHz, or maxHz above the Nyquist frequency).
    [[nodiscard]] bool Prepare(const PitchSettings& settings, int fftSize, int sampleRate, int hopSize = 0);
    void Reset();                               // forgets the stream, keeps the tables

    // With the level cue: the mix magnitude of the newest frame, for the running level.
    void NoteMix(const float* mix);
    // The next frame, fftSize/2+1 bins.
    void Push(const float* magnitude);
    void Flush();                               // end of stream: decide every pending frame
    [[nodiscard]] bool Pop(float& f0Hz);        // next decided frame in order; 0 = unvoiced

    int Candidates() const { return m_count; }
    float CandidateHz(int i) const { return m_hz[std::size_t(i)]; }
    // The salience of every candidate in the last pushed frame (for tests and tuning).
    const std::vector<float>& Salience() const { return m_salience; }
    // With the level cue: how many dB the last pushed frame's voice band stood above
    // the voicing level (the voiced states' evidence before the search); else 0.
    float LastLevelMarginDb() const { return m_lastMargin; }
    std::size_t Bytes() const;

private:
    void Salience(const float* magnitude);
    float LevelMarginDb(const float* magnitude) const;
    void Step(float voicedBonus);
    void Decide(int64_t frame, int state);
    int Backtrack(int64_t from, int state, int64_t to) const;

    PitchSettings m_set;
    int m_bins = 0;                 // spectrum bins per frame
    int m_count = 0;                // F0 candidates; state m_count is "unvoiced"
    int m_loBin = 0, m_hiBin = 0;   // bins whose mean is the frame's level
    std::vector<float> m_hz;        // candidate F0s
    // Per candidate, its harmonics: the bin just below each harmonic and just below
    // the points half-way to the next lower and higher ones, and the harmonic's weight.
    std::vector<int> m_firstTerm;   // m_count + 1 offsets into the three tables below
    std::vector<int> m_harmBin, m_midBin, m_upBin;
    std::vector<float> m_weight;
    std::vector<float> m_weightSum;

    std::vector<float> m_comp;      // compressed spectrum of the frame
    std::vector<float> m_pairMax;   // the larger of each bin and the next in it
    std::vector<float> m_salience;  // per candidate
    std::vector<float> m_score, m_next, m_fwd, m_bwd;   // Viterbi scores, m_count + 1
    std::vector<int> m_fwdArg, m_bwdArg;
    std::vector<int16_t> m_back;    // (lag + 1) frames x (m_count + 1) back pointers, a ring
    int m_ring = 0;                 // frames the back-pointer ring holds
    int64_t m_pushed = 0, m_decided = 0;
    std::vector<float> m_out;       // decided F0s not popped yet, a ring of m_ring
    int64_t m_popped = 0;
    std::vector<int> m_flush;       // states of the frames Flush decides
    // Level cue: the voice band, and the histogram of the mix's power there (in
    // kHistStep dB steps), decayed by m_forget per frame.
    int m_bandLo = 0, m_bandHi = 0;
    std::vector<float> m_hist;
    float m_histMass = 0, m_forget = 1;
    float m_lastMargin = 0;
};

} // namespace QAE::sep
