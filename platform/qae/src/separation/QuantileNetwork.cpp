// The quantile network (QuantileNetwork.h): the compiled sort, building the cut-down
// programs, and running either over a block of bins.

#include "separation/QuantileNetwork.h"
#include "separation/TargetClones.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace QAE::sep {

namespace {

// Batcher's odd-even merge sort for `wires` (a power of two): each comparator (i, j),
// i < j, the minimum going to i, in order.
template <typename F>
constexpr void ForEachComparator(int wires, F f)
{
    for (int pp = 1; pp < wires; pp <<= 1)
        for (int k = pp; k >= 1; k >>= 1)
            for (int j = k % pp; j <= wires - 1 - k; j += 2 * k)
                for (int i = 0; i <= std::min(k - 1, wires - j - k - 1); ++i)
                    if ((i + j) / (2 * pp) == (i + j + k) / (2 * pp))
                        f(i + j, i + j + k);
}

std::vector<std::pair<int, int>> OddEvenMergeSort(int wires)
{
    std::vector<std::pair<int, int>> net;
    ForEachComparator(wires, [&](int i, int j) { net.emplace_back(i, j); });
    return net;
}

// The compiled sort: its comparators as a constant table, expanded into straight-line
// code over an array of vectors that the compiler keeps in registers.
constexpr int kWires = QuantileNetwork::kSortWires;
constexpr int kComparators = [] {
    int n = 0;
    ForEachComparator(kWires, [&](int, int) { ++n; });
    return n;
}();
struct Comparator
{
    int lo, hi;
};
constexpr std::array<Comparator, kComparators> kSorter = [] {
    std::array<Comparator, kComparators> net{};
    int n = 0;
    ForEachComparator(kWires, [&](int i, int j) { net[size_t(n++)] = {i, j}; });
    return net;
}();

// The sort cut down for at most M inputs: the wires from M on hold +inf, which a
// comparator only moves (so those comparators become relabellings of the wires), and
// the comparators left exchange the M values' registers. at[k]: the register holding
// the k-th smallest value at the end.
template <int M>
struct CutSorter
{
    std::array<Comparator, kComparators> net{};
    int count = 0;
    std::array<int, kWires> at{};
};

template <int M>
constexpr CutSorter<M> CutDown()
{
    CutSorter<M> cut;
    std::array<int, kWires> wire{};   // the register on each wire, -1: +inf
    for (int w = 0; w < kWires; ++w)
        wire[size_t(w)] = w < M ? w : -1;
    for (const Comparator& c : kSorter) {
        int& lo = wire[size_t(c.lo)];
        int& hi = wire[size_t(c.hi)];
        if (hi < 0)
            continue;   // already in order
        if (lo < 0) {
            std::swap(lo, hi);   // the value moves down, +inf up
            continue;
        }
        cut.net[size_t(cut.count++)] = {lo, hi};
    }
    cut.at = wire;
    return cut;
}

template <int M>
constexpr CutSorter<M> kCut = CutDown<M>();

template <typename V, int M, size_t... I>
inline __attribute__((always_inline)) void SortWires(V* v, std::index_sequence<I...>)
{
    const auto exchange = [](V& lo, V& hi) {
        const V a = lo, b = hi;
        lo = b < a ? b : a;
        hi = a < b ? b : a;
    };
    (exchange(v[kCut<M>.net[I].lo], v[kCut<M>.net[I].hi]), ...);
}

// The quantile of n <= M inputs (the missing ones +inf), a vector of bins at a time.
template <typename V, int M>
inline __attribute__((always_inline)) void SortedQuantile(int n, const float* const* inputs, int rank, float frac,
                                                          float* out)
{
    constexpr int L = int(sizeof(V) / sizeof(float));
    const V inf = V{} + std::numeric_limits<float>::infinity();
    for (int o = 0; o < QuantileNetwork::kBlock; o += L) {
        V v[M];
        for (int i = 0; i < M; ++i) {
            if (i < n)
                std::memcpy(&v[i], inputs[i] + o, sizeof(V));
            else
                v[i] = inf;
        }
        SortWires<V, M>(v, std::make_index_sequence<size_t(kCut<M>.count)>{});
        V sorted[M];
        std::memcpy(sorted, v, sizeof sorted);
        const V x = sorted[kCut<M>.at[size_t(rank)]], y = sorted[kCut<M>.at[size_t(rank) + 1]];
        const V r = x + (y - x) * frac;
        std::memcpy(out + o, &r, sizeof r);
    }
}

// The smallest cut that takes n inputs: most frames pick 15 to 20 similar ones, where
// the sort cut down to 20 wires keeps about half of the 32 wires' comparators.
template <typename V>
inline __attribute__((always_inline)) void SortedQuantile(int n, const float* const* inputs, int rank, float frac,
                                                          float* out)
{
    if (n <= 16)
        SortedQuantile<V, 16>(n, inputs, rank, frac, out);
    else if (n <= 20)
        SortedQuantile<V, 20>(n, inputs, rank, frac, out);
    else if (n <= 24)
        SortedQuantile<V, 24>(n, inputs, rank, frac, out);
    else
        SortedQuantile<V, kWires>(n, inputs, rank, frac, out);
}

using F4 = float __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using F16 = float __attribute__((vector_size(64)));

// Sixteen, eight or four bins per register, by what the processor has (each width
// measured faster than the program on the same processor).
__attribute__((target("avx512f"))) void SortedQuantileAvx512(int n, const float* const* inputs, int rank,
                                                              float frac, float* out)
{
    SortedQuantile<F16>(n, inputs, rank, frac, out);
}

__attribute__((target("avx2"))) void SortedQuantileAvx2(int n, const float* const* inputs, int rank, float frac,
                                                          float* out)
{
    SortedQuantile<F8>(n, inputs, rank, frac, out);
}

void SortedQuantileBase(int n, const float* const* inputs, int rank, float frac, float* out)
{
    SortedQuantile<F4>(n, inputs, rank, frac, out);
}

} // namespace

void QuantileNetwork::Build(int maxInputs, float quantile)
{
    int wires = 1;
    while (wires < maxInputs)
        wires *= 2;
    const auto sorter = maxInputs > kSortWires ? OddEvenMergeSort(wires) : std::vector<std::pair<int, int>>{};
    m_steps.clear();
    m_programs.assign(size_t(std::max(maxInputs, 1)) + 1, Program{});
    m_maxInputs = std::max(maxInputs, 2);
    size_t written = 0, slots = 0;
    for (int n = 2; n <= maxInputs; ++n) {
        BuildOne(sorter, wires, n, quantile);
        written = std::max(written, size_t(m_programs[size_t(n)].slots - n));
        slots = std::max<size_t>(slots, m_programs[size_t(n)].slots);
    }
    m_slots.assign((size_t(m_maxInputs) + written) * kBlock, 0.0f);
    m_at.assign(slots, nullptr);
}

void QuantileNetwork::BuildOne(const std::vector<std::pair<int, int>>& sorter, int wires, int n,
                               float quantile)
{
    Program prog;
    const float pos = quantile * float(n - 1);
    const int below = std::min(n - 2, int(pos));
    prog.frac = pos - float(below);
    prog.rank = uint16_t(below);
    prog.slots = uint16_t(n);
    if (n <= kSortWires) {
        m_programs[size_t(n)] = prog;   // the compiled sort needs no steps
        return;
    }

    // Follow the values through the sorter: a wire holds a padding constant or a value
    // (0..n-1 the inputs, then one per comparator output).
    constexpr int kLowPad = -1, kHighPad = -2;
    const int lowPad = (wires - n) / 2;
    std::vector<int> wire(size_t(wires), kLowPad);
    for (int i = 0; i < wires - lowPad - n; ++i)
        wire[size_t(lowPad + n + i)] = kHighPad;
    for (int i = 0; i < n; ++i)
        wire[size_t(lowPad + i)] = i;
    struct Cmp { int a, b, lo, hi; };
    std::vector<Cmp> cmps;
    int values = n;
    for (const auto& [i, j] : sorter) {
        int& x = wire[size_t(i)];
        int& y = wire[size_t(j)];
        if (x == kLowPad || y == kHighPad)
            continue;   // already in order
        if (x == kHighPad || y == kLowPad) {
            std::swap(x, y);   // a padding constant passes: the values only move
            continue;
        }
        cmps.push_back({x, y, values, values + 1});
        x = values;
        y = values + 1;
        values += 2;
    }
    const int outBelow = wire[size_t(lowPad + below)], outAbove = wire[size_t(lowPad + below + 1)];

    // Keep what reaches the two order statistics, backwards.
    std::vector<char> needed(size_t(values), 0);
    needed[size_t(outBelow)] = needed[size_t(outAbove)] = 1;
    std::vector<Kind> kinds(cmps.size());
    std::vector<char> keep(cmps.size(), 0);
    for (size_t s = cmps.size(); s-- > 0;) {
        const bool lo = needed[size_t(cmps[s].lo)], hi = needed[size_t(cmps[s].hi)];
        if (!lo && !hi)
            continue;
        keep[s] = 1;
        kinds[s] = lo && hi ? kMinMax : lo ? kMin : kMax;
        needed[size_t(cmps[s].a)] = needed[size_t(cmps[s].b)] = 1;
    }

    // Slots: a written value's slot is free again after the last step that reads it
    // (the inputs' slots are never written).
    std::vector<int> lastUse(size_t(values), -1);
    for (size_t s = 0; s < cmps.size(); ++s)
        if (keep[s])
            lastUse[size_t(cmps[s].a)] = lastUse[size_t(cmps[s].b)] = int(s);
    lastUse[size_t(outBelow)] = lastUse[size_t(outAbove)] = int(cmps.size());
    std::vector<int> slot(size_t(values), -1), freeSlots;
    for (int i = 0; i < n; ++i)
        slot[size_t(i)] = i;
    int slots = n;
    auto take = [&]() {
        if (freeSlots.empty())
            return slots++;
        const int s = freeSlots.back();
        freeSlots.pop_back();
        return s;
    };
    prog.first = uint32_t(m_steps.size());
    for (size_t s = 0; s < cmps.size(); ++s) {
        if (!keep[s])
            continue;
        const Cmp& c = cmps[s];
        Step st{kinds[s], uint16_t(slot[size_t(c.a)]), uint16_t(slot[size_t(c.b)]), 0, 0};
        // A step's outputs never share a slot with its inputs, so that Run may read and
        // write them without caring about overlap.
        if (st.kind != kMax)
            st.lo = uint16_t(slot[size_t(c.lo)] = take());
        if (st.kind != kMin)
            st.hi = uint16_t(slot[size_t(c.hi)] = take());
        for (int v : {c.a, c.b})
            if (v >= n && lastUse[size_t(v)] == int(s))
                freeSlots.push_back(slot[size_t(v)]);
        m_steps.push_back(st);
    }
    prog.count = uint32_t(m_steps.size()) - prog.first;
    prog.below = uint16_t(slot[size_t(outBelow)]);
    prog.above = uint16_t(slot[size_t(outAbove)]);
    prog.slots = uint16_t(slots);
    m_programs[size_t(n)] = prog;
}

// Plain loops over the block, which the compiler vectorises: with AVX-512 or AVX2 where
// the processor has it (sixteen or eight bins per instruction; only comparisons, and
// the interpolation's two roundings, so the same result).
QAE_TARGET_CLONES("avx512f", "avx2", "default") void QuantileNetwork::Run(int n, const float* const* inputs,
                                                                                     float* out)
{
    const Program& prog = m_programs[size_t(n)];
    if (n <= kSortWires) {
        static const auto sorted = __builtin_cpu_supports("avx512f") ? SortedQuantileAvx512
                                   : __builtin_cpu_supports("avx2")  ? SortedQuantileAvx2
                                                                     : SortedQuantileBase;
        sorted(n, inputs, prog.rank, prog.frac, out);
        return;
    }
    const float** at = m_at.data();
    for (int i = 0; i < n; ++i)
        at[i] = inputs[i];
    float* written = m_slots.data() + size_t(m_maxInputs) * kBlock - size_t(n) * kBlock;   // slot n on
    for (int i = n; i < prog.slots; ++i)
        at[i] = written + size_t(i) * kBlock;
    const Step* step = m_steps.data() + prog.first;
    for (uint32_t k = 0; k < prog.count; ++k, ++step) {
        const float* __restrict a = at[step->a];
        const float* __restrict b = at[step->b];
        // Only written slots are written (kMin leaves hi unused, kMax lo).
        float* __restrict lo = const_cast<float*>(at[step->lo]);
        float* __restrict hi = const_cast<float*>(at[step->hi]);
        switch (step->kind) {
        case kMinMax:
            for (int v = 0; v < kBlock; ++v) {
                lo[v] = b[v] < a[v] ? b[v] : a[v];
                hi[v] = a[v] < b[v] ? b[v] : a[v];
            }
            break;
        case kMin:
            for (int v = 0; v < kBlock; ++v)
                lo[v] = b[v] < a[v] ? b[v] : a[v];
            break;
        case kMax:
            for (int v = 0; v < kBlock; ++v)
                hi[v] = a[v] < b[v] ? b[v] : a[v];
            break;
        }
    }
    const float* x = at[prog.below];
    const float* y = at[prog.above];
    for (int v = 0; v < kBlock; ++v)
        out[v] = x[v] + (y[v] - x[v]) * prog.frac;
}

void QuantileNetwork::Run(int n, float* out)
{
    // The input slots' places are the Input blocks (the run below sets them again).
    for (int i = 0; i < n; ++i)
        m_at[size_t(i)] = Input(i);
    Run(n, m_at.data(), out);
}

std::size_t QuantileNetwork::Bytes() const
{
    return sizeof(Step) * m_steps.capacity() + sizeof(Program) * m_programs.capacity() +
           sizeof(float) * m_slots.capacity() + sizeof(const float*) * m_at.capacity();
}

} // namespace QAE::sep
