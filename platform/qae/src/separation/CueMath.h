#pragma once
// Small numeric helpers of the learned stages' cues (LearnedCues.cpp, Refine.cpp),
// shared so that both stages compute a cue bit for bit alike.

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace QAE::sep {

inline constexpr float kTiny = 1e-12f;

// Share of the magnitude above the background, 0..1. (The quotient is taken in every
// bin and then dropped where v is tiny, so that a loop of these vectorises.)
inline float Share(float v, float bgv)
{
    const float share = std::clamp((v - bgv) / v, 0.0f, 1.0f);
    return v > kTiny ? share : 0.0f;
}

// log2 to about 2e-4, enough for a cue and several times faster than std::log2.
inline float FastLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const float e = float(int((bits >> 23) & 0xff) - 127);
    bits = (bits & 0x007fffffu) | 0x3f800000u;   // mantissa in [1, 2)
    float m;
    std::memcpy(&m, &bits, sizeof m);
    const float y = m - 1.0f;   // least-squares quartic for log2(1 + y) on [0, 1)
    return e + y * (1.43854254f + y * (-0.67805171f + y * (0.32357083f + y * -0.08424938f)));
}

} // namespace QAE::sep
