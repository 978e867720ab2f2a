#pragma once
// A Monkey's Audio (.ape) writer for test fixtures: FFmpeg reads APE but cannot write it.
// It writes format version 3.99 at the fastest compression level (no adaptive filters),
// 16-bit mono: the adaptive predictor of that level is run forwards to get the residuals,
// which go through the format's range coder. Lossless: decoding gives the samples back.
//
// Usage:
//   std::vector<int16_t> pcm = ...;
//   ASSERT_TRUE(bvtest::WriteApe(dir.File("song.ape"), pcm, 44100));
#include <cstdint>
#include <string>
#include <vector>

namespace bvtest {

// blocksPerFrame samples per frame (the last frame takes the rest). False when the file
// cannot be written or there are no samples.
bool WriteApe(const std::string& path, const std::vector<int16_t>& mono, int sampleRate,
              uint32_t blocksPerFrame = 4096);

}  // namespace bvtest
