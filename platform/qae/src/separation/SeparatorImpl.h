#pragma once
// The separator's private state, shared by its sources (Separator.cpp: framing and
// streaming; Masks.cpp: the repeating background of one frame; Voice.cpp: pitch
// tracking and the voice mask; LearnedCues.cpp: the learned mask's cues and network;
// Wiener.cpp: the stereo filter). Not part of the
// library's interface.

#include "separation/FftwLock.h"
#include "separation/PitchTracker.h"
#include "separation/QuantileNetwork.h"
#include "separation/Separator.h"

#include <array>
#include <cstdint>
#include <fftw3.h>
#include <utility>
#include <vector>

namespace QAE::sep {

struct Separator::Impl
{
    ~Impl();
    void Release();
    void ResetStream();
    void ScratchInit();
    size_t ScratchBytes() const;
    int Latency() const;
    void NextFrame();
    void Advance();
    void Analyse(int64_t k);
    void ComputeBackground(int64_t u);
    void Track(int64_t u);
    void TakePitches(bool flush);
    void Decided(int64_t t, int track, float hz);
    void FuseDecided(bool all);
    bool VoiceNear(int64_t t) const;
    float VoicedShare(int64_t t) const;
    float Sweep(int64_t t, int track) const;
    float FineCents(int64_t t, float hz) const;
    float Presence(int64_t t) const;
    void Residual(int64_t t, float* out) const;
    void Fuse(int64_t t);
    void Learned(int64_t t, float* m);
    void ComputeCues(int64_t t, const float* handMask);
    void AllocateCues();
    void RunNet(float* m);
    void PrepareRefine();
    void Refine(int64_t t);
    void PreparePresence();
    void PresenceCues(int64_t t);
    void PresenceProbability(int64_t t);
    double NetLogit(const MaskNet& net, const std::vector<float>& byInput, const float* x);
    float PresenceGate(int64_t t, float* line);
    void ApplyGate(int64_t t, float* mv, float gate, float line) const;
    void Synthesise(int64_t t);
    void ResetSpatial();
    void Wiener(size_t slot, const float* mv, fftwf_complex* yL, fftwf_complex* yR);

    ModelParams p;
    bool opened = false;
    bool prepared = false;
    std::string error;
    int stem = 0;
    bool unity = false;

    // Sizes, fixed by Prepare (the usual STFT letters, kept short because the hot
    // loops index with them):
    //   C channels            N frame length (FFT size)   H hop
    //   K bins (N/2+1)        Kp K rounded up to 8 (every spectrum stays 64-byte aligned)
    //   F similarity bands    R frames the rings hold
    // and, in frames: A look-ahead, B look-back, D minimum distance between repeating
    // frames, S mask smoothing half-width, L0/L1 the decision lags of the pitch tracks,
    // G how far a voiced frame reaches to keep unvoiced neighbours as voice, E how far
    // the refining stage looks on both sides, P how far back the voice presence looks,
    // W how far the learned voice presence looks on both sides, Q how much further ahead
    // its section looks (synthesis waits for S frames, or W + Q if more).
    int C = 0, rate = 0, N = 0, H = 0, K = 0, Kp = 0, F = 0;
    int A = 0, B = 0, D = 0, S = 0, R = 0, lowBin = 0;
    int L0 = 0, L1 = 0, G = 0, E = 0, P = 0, W = 0, Q = 0;
    bool centreCue = false;   // two channels, mask times the centre weight
    bool mwf = false;         // two channels, multichannel Wiener filter
    float olaScale = 0;
    float logScale = 0;
    bool logFeatures = true;
    std::vector<int> bandEdge;

    FftwPlan fwd, inv;
    FftwBuffer<float> win;
    FftwBuffer<float> tbuf;
    FftwBuffer<fftwf_complex> cbuf;
    FftwBuffer<fftwf_complex> cbuf2;
    FftwBuffer<fftwf_complex> spec;   // R x C x Kp spectra of the frames in the ring
    FftwBuffer<float> mag;            // R x K magnitude, averaged over the channels
    FftwBuffer<float> feat;           // F x 2R unit-length band features, band after band,
                                      // each frame twice (at slot and R + slot), so that
                                      // the frames of any window lie side by side
    FftwBuffer<float> bg;             // R x K repeating background (magnitude)
    FftwBuffer<float> mask;           // R x K raw vocal masks

    // Pitch tracks of the voice: the first on the repetition model's residual, the
    // second on what the first one's harmonic comb leaves of it.
    int tracks = 0;
    PitchTracker tracker[2];
    std::vector<float> f0;            // R x 2 decided F0 per frame and track (0 = unvoiced)
    std::vector<float> margin;        // R: the lead tracker's level margin per frame (dB)
    std::vector<float> fine;          // R: the lead pitch refined from its harmonics, cents (0: unvoiced)
    std::vector<float> presence;      // R: the voice presence's share of the final mask per frame
    int64_t nTracked[2] = {0, 0};     // frames each track has decided
    int64_t nDecided = 0;             // frames every track has decided
    int64_t nLevelled = 0;            // frames the trackers' running level has heard
    int64_t nFused = 0;               // frames whose first-stage mask is computed
    int64_t nRefined = 0;             // frames the refining stage has passed
    bool flushed = false;             // the trackers have decided every frame
    std::vector<float> resid, comb;   // K scratch: residual, comb weight
    Separator::PitchObserver pitchObserver;   // evaluation hooks (see Separator.h)
    std::vector<float> forcedLead;

    std::vector<std::vector<float>> frame;   // per channel, the next analysis frame
    int have = 0;                            // samples of it filled
    std::vector<std::vector<float>> ola;     // per channel, overlap-add of the vocals
    std::vector<std::vector<float>> dry;     // per channel, ring of the input (for input - vocals)
    size_t dryCap = 0;
    std::vector<std::vector<float>> outq;    // per channel, ready output
    size_t outHead = 0;

    int64_t inCount = 0, emitted = 0;
    int64_t nAnalysed = 0, nMasked = 0, nSynth = 0, totalFrames = -1;   // nMasked: backgrounds done
    bool draining = false;

    // Spatial covariance of the accompaniment, per bin: the running mask-weighted sums
    // of x x^H (LL, RR, re LR, im LR) and of the weights times the power.
    std::vector<float> covA, denA;
    float forget = 0;

    // The learned mask: its network (null: the hand-made mask), the developer's cue
    // sink, the cues of the frame (feature after feature, K each) and scratch.
    const MaskNet* net = nullptr;
    Separator::FeatureSink sink;
    std::vector<float> cues, netAcc, netLanes;   // netLanes: the weights in RunNet's order
    // Two channels with a share of the one-channel network: its weights in RunNet's
    // order, and the rows it reads in place of the stereo cues' (as a centred bin reads
    // them: 1, then 0, then the hand-made mask without the centre weight).
    std::vector<float> monoLanes, centredRows;
    std::vector<int> netRead, monoRead;           // the features each network reads (see NetLanes)
    bool cuesConstant = false;                    // the rows that never change are filled
    uint32_t cueNeed = 0;                         // bit per cue the network (or sink) reads
    int netTop = 0;                               // bins the network runs on
    int cueTop = 0;                               // bins the cues are computed for

    // The refining stage (null: none): its network, the R x K ring of refined masks,
    // its input rows (feature after feature, K + 16 each), its weights in RunMaskNet's
    // order, and the first stage's mask of each bin averaged over the frames so far
    // (short and long memory); the developer's sink of the masks it reads.
    const MaskNet* refineNet = nullptr;
    std::vector<float> refined, refineRows, refineLanes, trail, trailLong, trailVeryLong, hold;
    std::vector<float> trailWide, holdLong, residualTrail;
    float frameTrail = 0, voicedTrail = 0;
    Separator::MaskSink maskSink;

    // The learned voice presence (null: none): its network, the R x cue-count ring of
    // every frame's cues, its inputs, the envelope's band edges, and what the cues of
    // the frame before left (its vocal estimate, magnitude and envelope; the mix's
    // running level); the probabilities the hold looks back over.
    static constexpr int kEnvBands = 16;
    const MaskNet* presenceNet = nullptr;
    // Its first layer's weights and the one-channel network's (asked in two channels),
    // input after input (see NetLogit), and the scratch of their sums.
    std::vector<float> presenceByInput, centredByInput;
    std::vector<double> netInputs, netSums;
    float presenceLow = 0, presenceHigh = 1;   // the thresholds for this input's channel count
    std::vector<float> frameCues, prevEst, prevMag, prevEnv;
    // The network's probability of the frames the hold and the section look at, and
    // their inputs (rings); the frames whose probability is known; the section's length.
    std::vector<float> presenceProb, presenceInputs;
    std::vector<uint8_t> presenceLine;   // the frames' flags: the lead track holds a voiced line
    int64_t nProb = 0;
    int holdFrames = 0, sectionBack = 0;
    int listenFrames = 0;   // the first frames, which the gate passes whole
    std::vector<int> envEdge;
    int highBin = 0;
    float mixLevel = 0;
    // The band-pass filters of the syllable-rate, vibrato, slow and fast swing cues, and
    // their states (four numbers each: the level's, the sixteen bands' shapes, the
    // pitch's, the level's slow and fast swings); the
    // refined pitch's walk within notes, semitones.
    std::array<float, 4> syllableFilter{}, vibratoFilter{}, slowFilter{}, fastFilter{};
    std::vector<float> modState;
    float pitchWalk = 0;
    // The estimate's log10 energies above and below 4 kHz in the frame before.
    float prevEstHigh = 0, prevEstLow = 0;
    Separator::PresenceSink presenceSink;

    // Scratch, sized in ScratchInit.
    std::vector<float> smooth, smoothTmp, sims;
    QuantileNetwork quantile;                           // the background's median
    std::vector<const float*> quantileRows;             // its inputs: the picked frames' blocks
    std::vector<int64_t> cand, picked;
};

using Impl = Separator::Impl;

// The learned networks' evaluation (LearnedCues.cpp): the weights of `net` over
// `inputs` features in the order RunMaskNet reads them, and the network over the bins
// [from, to) of the rows (padded by 16), m = share * out + (1 - share) * m. With `read`,
// the features every weight of which is zero are left out (a product with zero adds
// nothing to a sum, so the result is the same) and `read` lists those kept, in order.
std::vector<float> NetLanes(const MaskNet& net, int inputs, std::vector<int>* read = nullptr);
void RunMaskNet(const float* const* rows, int inputs, int hidden, const float* lanes, int from, int to,
                float share, float* m);
// Frames the learned voice presence looks at on each side of a frame (0 without it).
int PresenceWindowFrames(const ModelParams& params, double fps);


} // namespace QAE::sep
