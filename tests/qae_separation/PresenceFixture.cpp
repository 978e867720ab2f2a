// Shared set-ups of the voice presence tests.

#include "PresenceFixture.h"

#include "separation/LearnedMask.h"


using QAE::sep::ModelParams;

namespace septest {

// Converts test audio for the evaluation tool, writes constant presence networks as text, and puts
// one into the shipped settings. A test saves ConstantNet's text in its folder, then gives that
// file's name to WithPresence, which fills the settings a Separator opens.
sepbench::Audio ToAudio(const bvtest::AudioBuffer& b)
{
    sepbench::Audio a;
    a.rate = b.sampleRate;
    a.ch = b.channels;
    return a;
}

std::string ConstantNet(double bias)
{
    return ConstantNet(bias, bias);
}

std::string ConstantNet(double stereoBias, double monoBias)
{
    std::string names, zeros;
    for (const auto& n : QAE::sep::PresenceFeatureNames()) {
        names += (names.empty() ? "" : ", ") + n;
        // Each zero brings its own space, so the bias can follow directly: three features and bias
        // 0.5 give "0 0 0 0.500000".
        zeros += "0 ";
    }
    return "format_version = 1\nfeatures = " + names + "\nhidden = 0\nstereo.output = " + zeros +
           std::to_string(stereoBias) + "\nmono.output = " + zeros + std::to_string(monoBias) + "\n";
}

::testing::AssertionResult WithPresence(const TempFolder& folder, const std::string& file, ModelParams& p)
{
    std::string err;
    if (!QAE::sep::LoadModel(ShippedModelFolder(), p, err))
        return ::testing::AssertionFailure() << err;
    // The shipped learned stages are read from the shipped folder, the network from the test's.
    const ModelParams shipped = p;
    // With both at none, the load below needs no mask or refine file in the test's folder.
    p.learnedMask = p.learnedRefine = "none";
    p.learnedPresence = file;
    if (!QAE::sep::LoadLearnedMask(folder.dir.string(), p, err))
        return ::testing::AssertionFailure() << err;
    // Names and weights go back in pairs, from the copy taken before the names were cleared.
    p.learnedMask = shipped.learnedMask;
    p.maskWeights = shipped.maskWeights;
    p.learnedRefine = shipped.learnedRefine;
    p.refineWeights = shipped.refineWeights;
    return ::testing::AssertionSuccess();
}

} // namespace septest
