#pragma once
// libswresample helpers shared by the chain and the effects: one owner type,
// one way to build a resampler, and one way to run it into a queue.
#include "AEFifo.h"

#include <cstdint>
#include <memory>
#include <string>

struct SwrContext;

namespace QAE {

// swresample takes planes as byte pointers.
inline uint8_t** AsBytes(float* const* p) { return reinterpret_cast<uint8_t**>(const_cast<float**>(p)); }
inline const uint8_t** AsConstBytes(const float* const* p)
{
    return reinterpret_cast<const uint8_t**>(const_cast<const float**>(p));
}

struct SwrDeleter { void operator()(SwrContext* s) const noexcept; };
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

// A resampler between two (AVSampleFormat, channels, rate) triples with the
// default layouts of the channel counts; null when it cannot be set up.
[[nodiscard]] SwrContext* MakeSwr(int inFmt, int inCh, int inRate, int outFmt, int outCh, int outRate);

// Runs n samples per channel of `in` through `swr` and appends what comes out
// to `out` (planar float). With a null `in` the resampler gives up what it
// still holds. Returns the samples appended, or swr_convert's negative error
// (nothing is appended then, and the input is lost: the caller must fail).
[[nodiscard]] int SwrToFifo(SwrContext* swr, const uint8_t* const* in, int n, AEFifo& out);

// FFmpeg's text for a negative error code, for the messages of the chain.
std::string AvErrorText(int code);

}  // namespace QAE
