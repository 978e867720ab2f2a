// The comparator network that takes the repeating background's quantile: it must give
// exactly what sorting the values and interpolating between the two order statistics
// around the quantile gives, for every input count, in every bin of a block.

#include "separation/QuantileNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using QAE::sep::QuantileNetwork;

namespace {

// The quantile as the separator defines it: between the two order statistics around
// position q (n - 1), the upper one at most the largest value.
float Reference(std::vector<float> v, float q)
{
    std::sort(v.begin(), v.end());
    const int n = int(v.size());
    const float pos = q * float(n - 1);
    const int below = std::min(n - 2, int(pos));
    const float frac = pos - float(below);
    const float a = v[size_t(below)], b = v[size_t(below) + 1];
    return a + (b - a) * frac;
}

struct Case
{
    int maxInputs;
    float quantile;
};

} // namespace

TEST(QuantileNetwork, MatchesSortingForEveryInputCount)
{
    const Case cases[] = {{30, 0.5f}, {30, 0.0f}, {30, 1.0f}, {30, 0.8f}, {32, 0.5f}, {7, 0.3f}, {60, 0.5f}};
    constexpr int W = QuantileNetwork::kBlock;
    uint32_t seed = 7;
    auto next = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Case& c : cases) {
        QuantileNetwork net;
        net.Build(c.maxInputs, c.quantile);
        for (int n = 2; n <= c.maxInputs; ++n) {
            // Per bin its own values: distinct ones, few distinct ones (ties), zeros
            // next to large magnitudes.
            std::vector<std::vector<float>> values(W, std::vector<float>(size_t(n)));
            for (int b = 0; b < W; ++b)
                for (int i = 0; i < n; ++i) {
                    const uint32_t r = next();
                    values[size_t(b)][size_t(i)] = b % 3 == 0   ? float(r % 1000003) * 1e-3f
                                                   : b % 3 == 1 ? float(r % 3)
                                                                : (r % 2 ? 0.0f : 1e6f * float(r % 7));
                }
            // Through the network's own input blocks, and read in place from the
            // caller's (which must stay as they were).
            std::vector<float> own(size_t(n) * W);
            std::vector<const float*> blocks(size_t(n), nullptr);
            for (int i = 0; i < n; ++i) {
                blocks[size_t(i)] = own.data() + size_t(i) * W;
                for (int b = 0; b < W; ++b)
                    net.Input(i)[b] = own[size_t(i) * W + size_t(b)] = values[size_t(b)][size_t(i)];
            }
            const std::vector<float> before = own;
            float out[W], inPlace[W];
            net.Run(n, out);
            net.Run(n, blocks.data(), inPlace);
            ASSERT_EQ(own, before) << "inputs " << n << " of " << c.maxInputs;
            for (int b = 0; b < W; ++b) {
                ASSERT_EQ(out[b], Reference(values[size_t(b)], c.quantile))
                    << "inputs " << n << " of " << c.maxInputs << ", quantile " << c.quantile << ", bin " << b;
                ASSERT_EQ(inPlace[b], out[b]) << "inputs " << n << " of " << c.maxInputs << ", bin " << b;
            }
        }
    }
}

TEST(QuantileNetwork, RunsAgainWithFewerInputs)
{
    // The slots of a larger run are overwritten, not read, by a smaller one.
    QuantileNetwork net;
    net.Build(30, 0.5f);
    constexpr int W = QuantileNetwork::kBlock;
    for (int i = 0; i < 30; ++i)
        std::fill(net.Input(i), net.Input(i) + W, 100.0f + float(i));
    float out[W];
    net.Run(30, out);
    EXPECT_EQ(out[0], 114.5f);
    for (int b = 0; b < W; ++b) {
        net.Input(0)[b] = 2.0f;
        net.Input(1)[b] = float(b);
        net.Input(2)[b] = -1.0f;
    }
    net.Run(3, out);
    for (int b = 0; b < W; ++b)
        EXPECT_EQ(out[b], std::clamp(float(b), -1.0f, 2.0f)) << "bin " << b;
}
