#pragma once
// Pitch-tracking scores against a true F0 line (the lead_f0.txt that devmix writes for
// sung songs), in the usual melody-extraction terms: of the frames where the voice
// sings, how many the track calls voiced (recall) and gets within 50 cents (raw pitch
// accuracy), or within 50 cents of an octave of it (raw chroma accuracy); of the rests,
// how many it calls voiced (false alarm); and the share of all frames it gets right,
// rests included (overall accuracy).

#include <string>
#include <vector>

namespace sepbench {

struct PitchScores
{
    double rawPitch = 0, rawChroma = 0, recall = 0, falseAlarm = 0, overall = 0;
    size_t voiced = 0, frames = 0;   // frames the reference sings in, frames in all
};

// One value per line, '#' lines skipped; false with a message if the file cannot be read.
[[nodiscard]] bool ReadF0(const std::string& path, std::vector<float>& f0, std::string& error);

// Scores est against ref over their common length; a second track, when given, also
// counts where it holds the reference pitch (a track that switched voices).
PitchScores ScorePitch(const std::vector<float>& ref, const std::vector<float>& est,
                       const std::vector<float>* second = nullptr);

} // namespace sepbench
