#pragma once
// Shared set-ups of the presence and leak tests (PresenceFixture.cpp): audio for the
// evaluation tool, and networks of the tests' own in place of the shipped one.

#include "SeparationFixture.h"

#include "WavIo.h"

#include <gtest/gtest.h>

#include <string>

namespace septest {

// The test signal as the evaluation tool holds audio.
sepbench::Audio ToAudio(const bvtest::AudioBuffer& b);
// A presence network over every input with no hidden layer: all weights zero and the
// given bias, so its probability is the same in every frame; the one-channel network's
// bias may differ from the stereo one's.
std::string ConstantNet(double bias);
std::string ConstantNet(double stereoBias, double monoBias);
// The shipped settings with the presence network `file` of `folder` (or none).
::testing::AssertionResult WithPresence(const TempFolder& folder, const std::string& file, QAE::sep::ModelParams& p);

} // namespace septest
