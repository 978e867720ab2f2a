#pragma once
// The separations the evaluation compares: our separator (any parameter set), the
// ideal-ratio-mask oracle, the unprocessed mix and the mid/side "karaoke" trick.
// Each returns the vocal estimate; the accompaniment estimate is always mix - vocals.

#include "WavIo.h"

#include "separation/Separator.h"

#include <string>
#include <vector>

namespace sepbench {

// What a separation run can take from or give to the pitch tracks (with pitch_tracks
// 1 or 2). Pitches are on the grid of a lead_f0.txt: one value every `hop` samples,
// starting at sample 0, 0 where the voice rests.
struct PitchHooks
{
    int hop = 1024;
    const std::vector<float>* force = nullptr;   // the lead track follows these instead
    std::vector<float>* lead = nullptr;          // receives the lead track's decisions
    std::vector<float>* second = nullptr;        // and the second track's
};

// What a separation run gives for training: every frame's cues (the learned mask's
// inputs) and every frame's mask as the refining stage reads it.
struct TrainingSinks
{
    QAE::sep::Separator::FeatureSink cues;
    QAE::sep::Separator::MaskSink masks;
    QAE::sep::Separator::PresenceSink presence;
};

// Runs the streaming separator over the whole mix (pushed in 4096-sample blocks);
// `sinks`, when set, receive what the separator's networks are trained on.
[[nodiscard]] bool SeparateVocals(const QAE::sep::ModelParams& params, const Audio& mix, Audio& vocals, std::string& error,
                                  TrainingSinks sinks = {}, const PitchHooks* hooks = nullptr);
// SeparateVocals with the voice presence's inputs written to `path` (a model with a
// presence network): three int32 (input count, FFT size, hop), then per frame its
// inputs as float32 (tools/sepmodel/train_presence.py reads them).
[[nodiscard]] bool SeparateDumpingPresence(const QAE::sep::ModelParams& params, const Audio& mix, Audio& vocals,
                                           const std::string& path, std::string& error);
// Oracle: per channel, STFT (4096/1024, square-root Hann) and the power ratio mask
// |V|^2 / (|V|^2 + |A|^2) computed from the true stems.
Audio IdealRatioMask(const Audio& mix, const Audio& vocals, const Audio& accompaniment);
// The classic REPET-SIM: repetition only, its plain soft mask (background / mix), no
// stereo cue and no smoothing, repeating frames at least one second apart, with the
// same window and frame sizes as `base`. With `ourKernel` it keeps the kernel settings
// of `base` (distance, window, frame count) instead, which shows what the rest adds.
QAE::sep::ModelParams RepetSimParams(const QAE::sep::ModelParams& base, bool ourKernel);
// Mid/side: vocals = (L + R) / 2 in both channels (for mono: the mix itself).
Audio KaraokeVocals(const Audio& mix);
Audio Difference(const Audio& a, const Audio& b);   // a - b

} // namespace sepbench
