#pragma once
// A quantile of a few dozen values, bin by bin for a block of bins at a time, through
// a comparator network: branch-free and vectorised, exact (only comparisons, and the
// same interpolation between the two order statistics around the quantile).
//
// The network is Batcher's odd-even merge sort for the next power of two, cut down per
// input count: the padding wires (-inf below the values, +inf above) are known, so
// their comparators only relabel wires, and a comparator whose outputs never reach the
// two order statistics is dropped, as is the half (min or max) nobody reads. For 30
// inputs that leaves about 70% of the full sort's min/max operations. The steps then
// run over a whole block of bins each, so their bookkeeping is paid once per block.
// Up to kSortWires inputs, the sort for that many wires is compiled in instead, cut
// down to 16, 20, 24 or 32 inputs (the missing ones +inf), a vector of bins at a time:
// every value stays in a register, where the program's steps pass theirs through
// memory, so it runs two to three times as fast although it keeps the comparators that
// only serve other ranks.
//
//   QuantileNetwork q;
//   q.Build(30, 0.5f);                       // programs for 2..30 inputs
//   for each block: fill q.Input(i) (kBlock floats) for i < n, q.Run(n, out);
//               or: q.Run(n, blocks, out);   // blocks[i]: kBlock floats of input i, read in place

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QAE::sep {

class QuantileNetwork
{
public:
    static constexpr int kBlock = 128;   // bins per run: the working set stays in L1
    static constexpr int kSortWires = 32;   // inputs the compiled sort takes

    // Programs for 2..maxInputs inputs, for the quantile q (0 = minimum, 1 = maximum).
    void Build(int maxInputs, float quantile);
    // The block of input i (kBlock floats), valid until the next Run.
    float* Input(int i) { return m_slots.data() + std::size_t(i) * kBlock; }
    // The quantile of inputs 0..n-1, bin by bin, into out (kBlock floats); 2 <= n.
    void Run(int n, float* out);
    // The same over the caller's blocks (kBlock floats each), which are only read.
    void Run(int n, const float* const* inputs, float* out);
    std::size_t Bytes() const;

private:
    enum Kind : uint8_t { kMinMax, kMin, kMax };
    struct Step
    {
        Kind kind;
        uint16_t a, b;     // slots read
        uint16_t lo, hi;   // slots written (min to lo, max to hi)
    };
    // Slots 0..n-1 are the inputs, read only; the steps write to the slots from n on.
    struct Program
    {
        uint32_t first = 0, count = 0;   // its steps
        uint16_t below = 0, above = 0;   // slots of the two order statistics
        uint16_t slots = 0;              // slots it uses, the inputs included
        uint16_t rank = 0;               // the lower order statistic's rank (0: the smallest)
        float frac = 0;                  // interpolation between them
    };
    void BuildOne(const std::vector<std::pair<int, int>>& sorter, int wires, int n, float quantile);

    std::vector<Step> m_steps;
    std::vector<Program> m_programs;   // by input count
    int m_maxInputs = 0;
    std::vector<float> m_slots;        // kBlock floats per Input block, then per written slot
    std::vector<const float*> m_at;    // where each slot of a run lies
};

} // namespace QAE::sep
