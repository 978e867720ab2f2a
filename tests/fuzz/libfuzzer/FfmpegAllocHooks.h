#pragma once
// FFmpeg's av_malloc family with the large-block cache under it (libFuzzer programs only).
#include <cstddef>

// Allocations of FFmpeg's that a kept block answered so far.
std::size_t FfmpegBlocksServed();
