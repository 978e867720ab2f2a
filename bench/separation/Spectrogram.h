#pragma once
// Spectrogram pictures for looking at a separation: the reference vocals above the
// estimated vocals, channels summed, on the same level scale, so leakage from the
// accompaniment shows as energy that the upper picture lacks.

#include <string>

namespace sepbench {

struct Audio;

// Writes a PNG of two panels (reference on top, estimate below), 0..maxHz on a
// linear axis, levels from -90 dB to 0 dB of the reference's loudest bin. Returns
// false with a message when the file cannot be written.
[[nodiscard]] bool WriteSpectrogramPng(const std::string& path, const Audio& reference, const Audio& estimate,
                                       const std::string& title, std::string& error, double maxHz = 8000.0,
                                       const std::string& referenceLabel = "reference vocals",
                                       const std::string& estimateLabel = "estimated vocals");

} // namespace sepbench
