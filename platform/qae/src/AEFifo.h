#pragma once
// A first-in first-out queue of planar float audio. Storage grows only when a
// burst is larger than any before, so the steady state allocates nothing; data
// is moved to the front lazily, when the free space at the back runs out.
#include <algorithm>
#include <cstring>
#include <vector>

namespace QAE {

class AEFifo {
public:
    void Setup(int channels, int reserveSamples)
    {
        m_planes.assign(size_t(channels), std::vector<float>(size_t(std::max(reserveSamples, 1))));
        m_ptrs.assign(size_t(channels), nullptr);
        m_begin = m_end = 0;
    }
    int Channels() const { return int(m_planes.size()); }
    int Size() const { return m_end - m_begin; }
    void Clear() { m_begin = m_end = 0; }

    // Makes room for n more samples and returns per-channel write pointers;
    // call Commit(n) after writing.
    float* const* Reserve(int n)
    {
        if (m_planes.empty()) return m_ptrs.data();
        int cap = int(m_planes[0].size());
        if (m_end + n > cap) {
            int size = Size();
            if (size + n > cap) {
                int newCap = std::max(size + n, cap * 2);
                for (auto& p : m_planes) {
                    std::vector<float> grown(static_cast<size_t>(newCap));
                    std::memcpy(grown.data(), p.data() + m_begin, size_t(size) * sizeof(float));
                    p.swap(grown);
                }
            } else {
                for (auto& p : m_planes) std::memmove(p.data(), p.data() + m_begin, size_t(size) * sizeof(float));
            }
            m_begin = 0;
            m_end = size;
        }
        for (size_t c = 0; c < m_planes.size(); ++c) m_ptrs[c] = m_planes[c].data() + m_end;
        return m_ptrs.data();
    }
    void Commit(int n) { m_end += n; }

    void Append(const float* const* in, int n)
    {
        if (n <= 0) return;
        float* const* w = Reserve(n);
        for (size_t c = 0; c < m_planes.size(); ++c) std::memcpy(w[c], in[c], size_t(n) * sizeof(float));
        Commit(n);
    }
    void AppendSilence(int n)
    {
        if (n <= 0) return;
        float* const* w = Reserve(n);
        for (size_t c = 0; c < m_planes.size(); ++c) std::fill(w[c], w[c] + n, 0.0f);
        Commit(n);
    }
    // Read pointers to the queued samples (valid until the next change).
    const float* const* Data()
    {
        for (size_t c = 0; c < m_planes.size(); ++c) m_ptrs[c] = m_planes[c].data() + m_begin;
        return m_ptrs.data();
    }
    void Consume(int n) { m_begin += std::min(n, Size()); if (m_begin == m_end) m_begin = m_end = 0; }
    // Drops samples at the back, keeping the first n.
    void Truncate(int n) { if (n < Size()) m_end = m_begin + std::max(n, 0); }
    // Copies up to n samples into out without consuming them.
    int Peek(float* const* out, int n) const
    {
        n = std::min(n, Size());
        for (size_t c = 0; c < m_planes.size(); ++c) std::memcpy(out[c], m_planes[c].data() + m_begin, size_t(n) * sizeof(float));
        return n;
    }
    size_t CapacityBytes() const { return m_planes.empty() ? 0 : m_planes.size() * m_planes[0].size() * sizeof(float); }

private:
    std::vector<std::vector<float>> m_planes;
    std::vector<float*> m_ptrs;
    int m_begin = 0;
    int m_end = 0;
};

}  // namespace QAE
