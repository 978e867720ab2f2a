#pragma once
// Damaged copies of good media files, as users meet them: sound data
// overwritten while the container stays readable, headers that promise what
// the file cannot hold. Each writes `dest` from `source`'s bytes and returns
// false when the source is not of the expected kind or cannot be read.
//
//   WriteMedia(dir.File("a.m4a"), ToneMix(3.0));
//   WriteM4aWithGarbledSound(dir.File("a.m4a"), dir.File("bad.m4a"));
#include <cstdint>
#include <string>
#include <vector>

namespace bvtest {

// Overwrites bytes [from, to) with seeded noise; the bytes around them stay.
void GarbleBytes(std::vector<uint8_t>& bytes, size_t from, size_t to, uint32_t seed);
// Everything after the first `keep` bytes overwritten.
bool WriteGarbledTail(const std::string& source, const std::string& dest, size_t keep, uint32_t seed = 3);
// An MP4/M4A whose "mdat" payload is noise: the index is intact, the sound is not.
bool WriteM4aWithGarbledSound(const std::string& source, const std::string& dest, uint32_t seed = 5);
// A FLAC whose STREAMINFO claims `seconds` at its own rate, with its frames
// overwritten (when garbleFrames).
bool WriteFlacClaiming(const std::string& source, const std::string& dest, int64_t seconds, bool garbleFrames,
                       uint32_t seed = 7);
// A WAV whose format chunk says `channels` and `rate`; the samples stay.
bool WriteWavWithHeader(const std::string& source, const std::string& dest, uint16_t channels, uint32_t rate);

}  // namespace bvtest
