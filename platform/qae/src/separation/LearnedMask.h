#pragma once
// The learned mask: a small network that turns per-bin cues into the vocal share.
//
// The separator's cues (how far a bin rises above the repeating background, in it and
// around it, in the frames before; its level, peakiness, onset; how centred it is in
// the stereo field; the pitch tracks' comb) say each a little about whether a bin is
// voice. A one-hidden-layer network (or, with no hidden layer, a logistic regression)
// trained on mixes with known stems weighs them into one soft mask, which then drives
// the Wiener filter like the hand-made mask does. Its weights live in a text file of
// the model folder (format in models/2stems/README.md), one network for two-channel
// input and one for the rest.
//
// The cues are computed by the separator for every frame; a tool can receive them
// (Separator::SetFeatureSink) to train the network on exactly what the runtime sees.

#include <string>
#include <vector>

#define QAE_SEP_LEARNED_API __attribute__((visibility("default")))

namespace QAE::sep {

// The cues the separator computes, in the order a feature sink receives them.
QAE_SEP_LEARNED_API const std::vector<std::string>& LearnedFeatureNames();
// The refining stage's inputs (the first stage's mask around the bin and a few cues
// of the bin), in the order the refining stage computes them.
QAE_SEP_LEARNED_API const std::vector<std::string>& RefineFeatureNames();
// The learned voice presence's inputs: the mean and the spread over about a second
// of every frame cue (PresenceFrameCueNames()), then those means averaged over the
// three seconds up to the frame, in that order.
QAE_SEP_LEARNED_API const std::vector<std::string>& PresenceFrameCueNames();
QAE_SEP_LEARNED_API const std::vector<std::string>& PresenceFeatureNames();
// Cues and inputs that need a pitch track (pitch_tracks >= 1).
QAE_SEP_LEARNED_API bool FeatureNeedsPitch(const std::string& name);

struct MaskNet
{
    // hidden == 0: out = sigmoid(w . x + b), w and b in `output`.
    // hidden > 0: h_j = max(0, W_j . x + b_j) (rows of `layer1`, each inputs + 1
    // numbers, the bias last), out = sigmoid(w . h + b) (`output`, hidden + 1).
    int hidden = 0;
    std::vector<float> layer1;   // hidden x (inputs + 1)
    std::vector<float> output;   // (hidden or inputs) + 1
};

struct MaskWeights
{
    std::vector<int> features;   // indices into the feature names, the network's inputs
    MaskNet stereo;              // for two channels
    MaskNet mono;                // for one channel (and more than two)
    bool needsPitch = false;     // a feature needs the pitch tracks
};

// Parses the text of a weights file whose features are taken from `names` (the
// learned mask's cues, or RefineFeatureNames() for the refining stage). False with
// "line N: ..." in error.
[[nodiscard]] QAE_SEP_LEARNED_API bool ParseMaskWeights(const std::string& text, MaskWeights& out,
                                                        std::string& error,
                                                        const std::vector<std::string>& names = LearnedFeatureNames());

} // namespace QAE::sep
