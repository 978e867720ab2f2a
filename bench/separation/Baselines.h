#pragma once
// The separations the evaluation compares: our separator (any parameter set), the
// ideal-ratio-mask oracle, the unprocessed mix and the mid/side "karaoke" trick.
// Each returns the vocal estimate; the accompaniment estimate is always mix - vocals.

#include "WavIo.h"

#include "separation/Separator.h"

#include <string>

namespace sepbench {

// Runs the streaming separator over the whole mix (pushed in 4096-sample blocks);
// `cues`, when given, receives every frame's cues (for training the learned mask).
[[nodiscard]] bool SeparateVocals(const QAE::sep::ModelParams& params, const Audio& mix, Audio& vocals, std::string& error,
                                  QAE::sep::Separator::FeatureSink cues = {});
// Oracle: per channel, STFT (4096/1024, square-root Hann) and the power ratio mask
// |V|^2 / (|V|^2 + |A|^2) computed from the true stems.
Audio IdealRatioMask(const Audio& mix, const Audio& vocals, const Audio& accompaniment);
// Mid/side: vocals = (L + R) / 2 in both channels (for mono: the mix itself).
Audio KaraokeVocals(const Audio& mix);
Audio Difference(const Audio& a, const Audio& b);   // a - b

} // namespace sepbench
