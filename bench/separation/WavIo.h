#pragma once
// Minimal WAV reading and writing for the separation tools: PCM 16/24/32-bit and
// 32-bit float, plain or extensible headers; planar float in memory.

#include <string>
#include <vector>

namespace sepbench {

struct Audio
{
    int rate = 44100;
    std::vector<std::vector<float>> ch;   // planar
    size_t Frames() const { return ch.empty() ? 0 : ch[0].size(); }
    int Channels() const { return int(ch.size()); }
};

[[nodiscard]] bool ReadWav(const std::string& path, Audio& out, std::string& error);
// Writes 32-bit float; refuses to overwrite an existing file unless overwrite is set.
[[nodiscard]] bool WriteWav(const std::string& path, const Audio& in, std::string& error, bool overwrite = false);

} // namespace sepbench
