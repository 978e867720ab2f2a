#pragma once
// Streaming two-stem separator (singing voice / accompaniment).
//
// How the separation effect drives it
// ------------------------------------
//   QAE::sep::Separator s;
//   if (!s.Open(modelFolder))            // reads and validates "<folder>/separation.conf"
//       fail Start(true) with s.Error(); // e.g. "separation model folder not found: /x/models/2stems"
//   if (!s.Prepare(channels, rate))      // allocates every buffer and makes the FFTW plans
//       fail Start(true) with s.Error();
//   s.SetStem(spleeterType);             // 0 keeps the vocals, 1 keeps the accompaniment
//   loop: s.Push(planar, n);             // planar float, one pointer per channel, any n >= 0
//         n = s.Pull(planarOut, max);    // takes up to max ready samples per channel
//   end:  s.Drain();                     // after this every remaining sample becomes ready
//         while ((n = s.Pull(out, max)) > 0) ...
//   s.Reset();                           // back to the state right after Prepare (same model)
//
// Timing: the output is time-aligned with the input and, after Drain, exactly as long
// as the input (sample i of the output belongs to sample i of the input). The
// separator holds back LatencySamples() samples while streaming (a few seconds: it
// looks ahead in the music to find what repeats); Available() tells what can be
// pulled now. The two stems sum to the input to within float rounding, because the
// accompaniment is computed as input minus vocals.
//
// Errors: Open and Prepare return false and leave a one-line message in Error()
// naming the folder or file ("separation model folder not found: ...", "separation
// model file is malformed: ...: line 7: unknown key 'foo'", "unsupported channel
// count 9"). Push/Pull/Drain never fail once Prepare succeeded; Push after Drain is
// ignored (call Reset to start a new stream). NaN and infinite input samples are
// taken as silence, so they never spread through the spectra.
//
// Test hook: ForceUnityMask(true) before pushing makes the kept stem's mask one, so the
// output equals the input to within float rounding (the framing adds no clicks).
// Evaluation hooks (with pitch_tracks 1 or 2): SetPitchObserver sees every frame's
// decided F0s; ForceLeadPitch replaces the lead track's decisions with given ones
// (the true pitch of a test mix), which shows how much better tracking could gain.
// Frame t is centred on input sample t * hop + hop - fft_size / 2 (at the scaled
// sizes; FrameCentre tells).
//
// Threads: one instance belongs to one thread at a time; instances share no mutable
// state. FFTW plans are made and destroyed under a process-wide lock, processing
// only uses new-array execution on buffers owned by the instance.
//
// Memory: every buffer is sized in Prepare from the model's window lengths; Push
// consumes its input one hop at a time, so nothing grows with the length of the
// stream except the queue of ready output that the caller has not pulled yet (pull
// after every push). BufferBytes() reports the bytes held, so tests can check it.

#include "separation/LearnedMask.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The library may hide its symbols; the separator stays visible for the tests and the
// evaluation tools that drive it directly.
#define QAE_SEP_API __attribute__((visibility("default")))

namespace QAE::sep {

// The method's parameters, read from the model folder. Times are in seconds or Hz so
// that they scale with the sample rate; the STFT size is given for 44.1/48 kHz and is
// scaled to the nearest power of two at other rates.
struct ModelParams
{
    int formatVersion = 1;
    // "repet-sim": repetition only; "repet-sim-centre": times a centre-panning weight;
    // "repet-sim-mwf": the repetition mask drives a multichannel Wiener filter that
    // learns where the voice and the accompaniment sit in the stereo field (mono input
    // falls back to the repetition mask).
    std::string algorithm = "repet-sim-mwf";
    int fftSize = 4096;
    int hopSize = 1024;
    std::string window = "sqrt-hann";
    float lookBackSeconds = 4.0f;     // how far back repeating frames are searched
    float lookAheadSeconds = 4.0f;    // how far ahead (this is most of the latency)
    float minDistanceSeconds = 1.0f;  // similar frames closer than this are ignored
    int maxSimilarFrames = 30;        // median over at most this many similar frames
    float backgroundQuantile = 0.5f;  // which quantile of them is the background (0.5: median)
    float minSimilarity = 0.0f;       // cosine similarity floor for a frame to count
    // What frames are compared by: "log-bands" (log levels of semitone-wide bands) or
    // "spectrum" (the plain magnitude spectrum, as the classic method does).
    std::string similarity = "log-bands";
    float lowCutHz = 100.0f;          // everything below goes to the accompaniment
    float maskExponent = 2.0f;        // soft mask: v^p / (v^p + b^p)
    int iterations = 1;               // Wiener filter passes (each re-estimates the spectra)
    float centreWidth = 0.5f;         // stereo: how narrow the centre cue is (0 = off)
    float spatialSeconds = 3.0f;      // stereo: memory of the learned spatial covariances
    int smoothBins = 1;               // mask smoothing half-width across frequency
    int smoothFrames = 1;             // mask smoothing half-width across time
    // The voice's pitch: tracks (0 = the repetition mask alone, 1 = the lead voice,
    // 2 = also a second voice), their range and how they decide; the harmonic comb
    // built from them and how much of the residual goes to the voice off the comb.
    int pitchTracks = 0;
    float pitchMinHz = 80.0f;
    float pitchMaxHz = 1000.0f;
    float pitchLagSeconds = 0.3f;     // each track decides a frame this much later
    float voicingThreshold = 0.5f;    // salience (relative to the residual's level) of "voiced"
    float pitchJumpCost = 0.04f;      // per fifth of a semitone between two frames
    float voicingSwitchCost = 0.6f;   // to change between voiced and unvoiced
    // What decides voicing: "salience" (voicingThreshold against the salience) or
    // "level" (the residual's power in the voice band against the mix's running
    // median there, voiced above that median less voicingLevelDb).
    std::string voicingCue = "salience";
    float voicingLevelDb = 0.0f;
    float combWidth = 0.02f;          // half-width of a comb tooth, relative to its frequency
    float combSweep = 0.0f;           // teeth widened by this times each harmonic's sweep in a frame
    float combMaxHz = 8000.0f;        // no comb above this
    float offCombVoice = 0.3f;        // share of the residual off the teeth in voiced frames
    float unvoicedVoice = 0.5f;       // share of the residual in unvoiced frames near the voice
    float voiceGapSeconds = 0.0f;     // "near": this close to a voiced frame (0: every frame is)
    float absentVoice = 0.5f;         // share of the residual in frames far from any voice
    float combBoost = 0.0f;           // share of the mix magnitude that a comb tooth keeps at least
    // Voice presence: a sung or spoken pitch never holds still, an instrument's note
    // does. The lead track's pitch, refined from its harmonics' peaks, moves on average
    // by presenceCents per hop within voice_gap_seconds of a frame where the voice is
    // fully present, by less where the voice is less likely; where it is absent the
    // final mask keeps presenceFloor of itself. 0: no such decision.
    float presenceCents = 0.0f;
    float presenceFloor = 0.0f;
    // The learned mask: its weights file in the model folder ("none": the hand-made
    // mask above), and the weights read from it (LoadModel / LoadLearnedMask fill them).
    std::string learnedMask = "none";
    std::shared_ptr<const MaskWeights> maskWeights;
    float learnedShare = 1.0f;        // the mask is this share of the learned one plus the rest of the hand-made
    float monoShare = 0.0f;           // two channels: share of the one-channel network in the learned mask
    // The refining stage: its weights file ("none": the mask goes to the output as it
    // is), a network that sees the mask around each bin (LoadLearnedMask fills it).
    std::string learnedRefine = "none";
    std::shared_ptr<const MaskWeights> refineWeights;
    // The learned voice presence: a small network over cues of the whole frame (how
    // much of it the mask keeps, the kept part's spectral envelope and how fast it
    // changes, its hiss above 4 kHz, the pitch track and its movement, onsets), each
    // taken as its mean and spread over half a second on both sides, says whether a
    // voice is there at all; where it is not, the final mask is scaled down to
    // presenceNetFloor of itself. The network's probability maps linearly from
    // presenceNetLow (the floor) to presenceNetHigh (the whole mask). "none": no gate.
    std::string learnedPresence = "none";
    std::shared_ptr<const MaskWeights> presenceWeights;
    float presenceNetFloor = 0.05f;
    float presenceNetLow = 0.2f;
    float presenceNetHigh = 0.6f;
    // The same two for a one-channel input, which has no centre to tell a voice by;
    // negative: as presenceNetLow and presenceNetHigh.
    float presenceNetMonoLow = -1.0f;
    float presenceNetMonoHigh = -1.0f;
    // The gate follows the largest probability of the frames this long before, so a
    // phrase the network is sure of in places keeps its vocals through the doubtful frames.
    float presenceNetHoldSeconds = 0.0f;
    // The same for a one-channel input, where the network doubts a held voice longer;
    // negative: as presenceNetHoldSeconds.
    float presenceNetMonoHoldSeconds = -1.0f;
    // The section around a frame: the gate also follows how much of it the network
    // finds a voice in — the mean of its probability mapped as above (0..1) over the
    // presenceNetSectionBack seconds before the frame up to it, or over the frame up to
    // presenceNetSectionAhead seconds after it, whichever is larger (so a phrase's first
    // and last frames keep the phrase's share): at presenceNetSectionLow and below the
    // gate keeps presenceNetSectionFloor of itself, at presenceNetSectionHigh and above
    // it is as the frame alone makes it. A voice is there for stretches; a few scattered
    // frames an instrument passes for one do not open the gate. 0 seconds back: off.
    // The look ahead adds to the latency.
    float presenceNetSectionBack = 0.0f;
    float presenceNetSectionAhead = 0.0f;
    float presenceNetSectionLow = 0.0f;
    float presenceNetSectionHigh = 1.0f;
    float presenceNetSectionFloor = 0.0f;
    // The voice's line: the gate never takes the mask below presenceNetLineFloor of
    // itself where the lead pitch track holds a continuous voiced line (voiced frames
    // whose refined pitch moves less than a semitone from the frame before) through
    // the section's stretches: the share of such frames over the stretch before the
    // frame or the one after it, whichever is larger, mapped linearly from
    // presenceNetLineLow (no floor) to presenceNetLineHigh (the whole floor). A singer
    // holding vowels keeps her voice whatever the network makes of her frames; scattered
    // voiced frames of an instrumental do not raise it. 0: no such floor.
    float presenceNetLineFloor = 0.0f;
    float presenceNetLineLow = 0.5f;
    float presenceNetLineHigh = 0.9f;
    // The line's floor applies in full only where the network's probability reaches
    // presenceNetLineVoice in some frame of those stretches (scaled down linearly below
    // it): an instrument's melody is a line too, but one the network finds no voice in
    // anywhere around it. 0: the line alone decides.
    float presenceNetLineVoice = 0.0f;
    // The line's floor lifts only the bins within presenceNetLineComb cents (and a bin)
    // of the lead pitch's harmonics, in the frames where the track is voiced or was a
    // tenth of a second before or after: what sounds with the line between its partials
    // and below it (chords, drums, a bass) keeps the gate. 0: the line lifts the whole
    // frame.
    float presenceNetLineComb = 0.0f;
    // With the comb: where the network's probability reaches presenceNetLineWhole in
    // some frame of the line's stretches, the line lifts whole frames after all, in
    // proportion from there up to a probability of 1. 1: the comb alone.
    float presenceNetLineWhole = 1.0f;
    // Two channels: where the estimate lies out of the centre (its stereo place, the
    // window's mean, 1 centred, 0 uncorrelated, -1 in opposite phase) at or below
    // presenceNetWideLow, the one-channel network's probability (asked of the same cues
    // as if the input were one channel) counts as well as the stereo network's, the
    // larger one; linearly less up to presenceNetWideHigh, where only the stereo
    // network's counts. A voice spread out of phase by a chorus effect says nothing by
    // its place. High not above low: the stereo network alone.
    float presenceNetWideLow = -1.0f;
    float presenceNetWideHigh = -1.0f;
    // Two channels: from the frame whose three-second context is full on, where the
    // one-channel network (asked as if the estimate were centred) finds a voice less
    // likely than presenceNetMonoVeto, the probability is at most the one-channel one over
    // presenceNetMonoVeto: that network, sure there is none, overrules the stereo ones.
    // Until then, with little of the stream heard, the stereo networks alone decide.
    // 0: no veto.
    float presenceNetMonoVeto = 0.0f;
    // Over the stream's first presenceNetListen seconds the gate passes the whole mask:
    // before they have heard their three-second means out, the networks take a voice
    // for none. 0: the gate decides from the first frame.
    float presenceNetListen = 0.0f;
    std::string stems[2] = {"vocals", "accompaniment"};
};

// The learned presence's thresholds for a one-channel input (the shared ones unless
// the model sets its own).
inline float MonoPresenceLow(const ModelParams& p)
{
    return p.presenceNetMonoLow < 0 ? p.presenceNetLow : p.presenceNetMonoLow;
}
inline float MonoPresenceHigh(const ModelParams& p)
{
    return p.presenceNetMonoHigh < 0 ? p.presenceNetHigh : p.presenceNetMonoHigh;
}
inline float MonoPresenceHold(const ModelParams& p)
{
    return p.presenceNetMonoHoldSeconds < 0 ? p.presenceNetHoldSeconds : p.presenceNetMonoHoldSeconds;
}

// Reads "<folder>/separation.conf". Returns false with a one-line message naming the
// folder or file and, for a malformed file, the line.
[[nodiscard]] QAE_SEP_API bool LoadModel(const std::string& folder, ModelParams& out, std::string& error);

// Parses the text of a model file (the loader's work, without the file system).
[[nodiscard]] QAE_SEP_API bool ParseModel(const std::string& text, ModelParams& out, std::string& error);

// Reads the weights files that params.learnedMask and params.learnedRefine name from
// the model folder into params.maskWeights and params.refineWeights (nothing to do for
// "none"). False with a message naming the file and, for a malformed file, the line.
[[nodiscard]] QAE_SEP_API bool LoadLearnedMask(const std::string& folder, ModelParams& params, std::string& error);

// Checks every setting's range (what ParseModel and Open(params) rely on).
[[nodiscard]] QAE_SEP_API bool CheckModel(const ModelParams& params, std::string& error);

// The rate a stream of this rate is best separated at: the model's sizes, its learned
// networks and the voice presence's cues were made at 44.1 and 48 kHz, and at other
// rates they lose voices. 44.1 and 48 kHz stay, every other rate goes to 44.1 kHz.
QAE_SEP_API int ModelRate(int sampleRate);

class QAE_SEP_API Separator
{
public:
    Separator();
    ~Separator();
    Separator(const Separator&) = delete;
    Separator& operator=(const Separator&) = delete;

    // Loads and validates the model folder. False with Error() on failure.
    [[nodiscard]] bool Open(const std::string& modelFolder);
    // Uses the given parameters directly (tools and tests that compare settings);
    // they are checked as a model file's would be.
    [[nodiscard]] bool Open(const ModelParams& params);

    // Allocates buffers and FFT plans for this stream. Channels 1..8 (stereo cues are
    // used for exactly two channels), rate 8000..384000. False with Error() otherwise.
    [[nodiscard]] bool Prepare(int channels, int sampleRate);

    void SetStem(int stem);              // 0 vocals (default), 1 accompaniment
    int Stem() const;

    // Test hook: the kept stem's mask is forced to one, so the output equals the input
    // to within float rounding (shows the framing adds no clicks).
    void ForceUnityMask(bool on);

    // Evaluation hooks; set them after Prepare, before pushing.
    using PitchObserver = std::function<void(int64_t frame, float leadHz, float secondHz)>;
    void SetPitchObserver(PitchObserver observer);
    // leadHz[t]: the lead voice's F0 in frame t, 0 where it rests; frames beyond the
    // end count as rests. Empty: the tracker decides again.
    void ForceLeadPitch(std::vector<float> leadHz);
    int64_t FrameCentre(int64_t frame) const;   // input sample at the frame's centre
    // Developer hook for training the learned mask: after Prepare, receives every
    // frame's cues (LearnedFeatureNames() order, each `bins` values, feature after
    // feature) as the frame's mask is computed. Frame t is the STFT of input samples
    // [t*H - (N-H), t*H + H) (zeros before the start), N the FFT size and H the hop.
    using FeatureSink = std::function<void(int64_t frame, const float* features, int count, int bins)>;
    void SetFeatureSink(FeatureSink sink);
    // Developer hook for training the refining stage: receives every frame's mask as
    // that stage reads it (the first stage's output, `bins` values), frame after frame.
    using MaskSink = std::function<void(int64_t frame, const float* mask, int bins)>;
    void SetMaskSink(MaskSink sink);
    // Developer hook for training the learned voice presence: receives every frame's
    // inputs of that network (PresenceFeatureNames() order) and the share of the mask
    // it lets through, as the frame is synthesised. Only a model with a presence
    // network computes them.
    using PresenceSink = std::function<void(int64_t frame, const float* inputs, int count, float gate)>;
    void SetPresenceSink(PresenceSink sink);

    // in[c] points at n samples of channel c.
    void Push(const float* const* in, int n);
    // Marks the end of the stream; everything left becomes available.
    void Drain();
    int Available() const;
    // Writes up to maxFrames samples per channel into out[c]; returns the count.
    int Pull(float* const* out, int maxFrames);
    void Reset();

    int LatencySamples() const;          // samples held back while streaming
    int Channels() const;
    int SampleRate() const;
    std::size_t BufferBytes() const;     // bytes of every buffer the instance holds
    const std::string& Error() const;
    const ModelParams& Params() const;

    struct Impl;   // defined in SeparatorImpl.h, private to the separator's sources

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace QAE::sep
