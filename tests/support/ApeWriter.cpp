// Monkey's Audio writer (version 3.99, fast level, 16-bit mono).
//
// A frame is the CRC of its PCM bytes (shifted right by one; the top bit would announce
// frame flags), one ignored byte, then the range-coded residuals. The decoder reads the
// frame as big-endian 32-bit words that the file stores little-endian, so every group of
// four bytes is reversed on the way out.
#include "ApeWriter.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace bvtest {
namespace {

// ---- Range coder -------------------------------------------------------------------------------
// The decoder starts with a 7-bit window and widens it by 8 bits whenever its range falls
// to 2^23 or below; this encoder keeps the same range and the low end of the interval,
// 32 bits at hand and the settled bytes in `out`, carrying into them when needed.
class RangeEncoder {
public:
    void EncodeShift(uint32_t low, uint32_t size, int shift)
    {
        Normalize();
        const uint32_t help = m_range >> shift;
        Add(uint64_t(help) * low);
        m_range = help * size;
    }
    void EncodeFreq(uint32_t low, uint32_t size, uint32_t total)
    {
        Normalize();
        const uint32_t help = m_range / total;
        Add(uint64_t(help) * low);
        m_range = help * size;
    }
    // The code value is the interval's low end; the decoder's window lags one bit behind
    // whole bytes, hence the shift by one.
    std::vector<uint8_t> Finish() const
    {
        std::vector<uint8_t> all = m_out;
        for (int i = 3; i >= 0; --i) all.push_back(uint8_t(m_low >> (8 * i)));
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = uint8_t(all[i] << 1 | (i + 1 < all.size() ? all[i + 1] >> 7 : 0));
        return std::vector<uint8_t>(all.begin() + 3, all.end());
    }

private:
    void Normalize()
    {
        while (m_range <= (1u << 23)) {
            m_out.push_back(uint8_t(m_low >> 24));
            m_low = (m_low << 8) & 0xFFFFFFFFull;
            m_range <<= 8;
        }
    }
    void Add(uint64_t value)
    {
        m_low += value;
        if (m_low >> 32) {
            m_low &= 0xFFFFFFFFull;
            for (size_t i = m_out.size(); i-- > 0;)
                if (++m_out[i] != 0) break;
        }
    }

    std::vector<uint8_t> m_out;
    uint64_t m_low = 0;
    uint32_t m_range = 1u << 7;
};

// ---- Residual coding (version 3.99) -------------------------------------------------------------
const uint16_t kCounts[22] = {0,     19578, 36160, 48417, 56323, 60899, 63265, 64435, 64971, 65232, 65351,
                              65416, 65447, 65466, 65476, 65482, 65485, 65488, 65490, 65491, 65492, 65493};

struct Rice {
    uint32_t k = 10;
    uint32_t ksum = (1u << 10) * 16;
    void Update(uint32_t x)
    {
        const uint32_t lim = k ? (1u << (k + 4)) : 0;
        ksum += ((x + 1) / 2) - ((ksum + 16) >> 5);
        if (ksum < lim) --k;
        else if (ksum >= (1u << (k + 5)) && k < 24) ++k;
    }
};

void EncodeValue(RangeEncoder& rc, Rice& rice, int32_t value)
{
    const uint32_t x = value > 0 ? uint32_t(value) * 2 - 1 : uint32_t(-int64_t(value)) * 2;
    uint32_t pivot = rice.ksum >> 5;
    if (pivot == 0) pivot = 1;
    const uint32_t overflow = x / pivot, base = x % pivot;
    if (overflow < 21) {
        rc.EncodeShift(kCounts[overflow], kCounts[overflow + 1] - kCounts[overflow], 16);
    } else {
        rc.EncodeShift(65535, 1, 16);  // escape: the overflow follows in 32 bits
        rc.EncodeShift(overflow >> 16, 1, 16);
        rc.EncodeShift(overflow & 0xFFFF, 1, 16);
    }
    if (pivot < 0x10000) {
        rc.EncodeFreq(base, 1, pivot);
    } else {
        int bits = 0;
        uint32_t high = pivot;
        while (high & ~0xFFFFu) {
            high >>= 1;
            ++bits;
        }
        rc.EncodeFreq(base >> bits, 1, high + 1);
        rc.EncodeFreq(base & ((1u << bits) - 1), 1, 1u << bits);
    }
    rice.Update(x);
}

// ---- Predictor (mono, version 3.95 and later) ------------------------------------------------------
// Runs the decoder's adaptive predictor and answers, for each wanted output sample, the
// residual that makes the decoder produce it.
class Predictor {
public:
    int32_t Residual(int32_t wanted)
    {
        int32_t* buf = m_history.data() + m_pos;
        buf[kDelayA] = m_current;
        buf[kDelayA - 1] = buf[kDelayA] - buf[kDelayA - 1];
        const int32_t prediction = buf[kDelayA] * m_coeffs[0] + buf[kDelayA - 1] * m_coeffs[1] +
                                   buf[kDelayA - 2] * m_coeffs[2] + buf[kDelayA - 3] * m_coeffs[3];
        const int32_t current = wanted - ((m_filter * 31) >> 5);
        const int32_t residual = current - (prediction >> 10);
        buf[kAdaptA] = Sign(buf[kDelayA]);
        buf[kAdaptA - 1] = Sign(buf[kDelayA - 1]);
        const int32_t sign = Sign(residual);
        for (int i = 0; i < 4; ++i) m_coeffs[i] += buf[kAdaptA - i] * sign;
        if (++m_pos == kHistory) {
            std::memmove(m_history.data(), m_history.data() + kHistory, kPredictorSize * sizeof(int32_t));
            m_pos = 0;
        }
        m_filter = current + ((m_filter * 31) >> 5);
        m_current = current;
        return residual;
    }

private:
    static constexpr int kHistory = 512, kPredictorSize = 50, kDelayA = 50, kAdaptA = 18;
    static int32_t Sign(int32_t x) { return (x < 0) - (x > 0); }

    std::array<int32_t, kHistory + kPredictorSize> m_history {};
    int m_pos = 0;
    int32_t m_coeffs[4] = {360, 317, -109, 98};
    int32_t m_current = 0;
    int32_t m_filter = 0;
};

uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::vector<uint8_t> EncodeFrame(const int16_t* samples, size_t count)
{
    std::vector<uint8_t> pcm(count * 2);
    for (size_t i = 0; i < count; ++i) {
        pcm[2 * i] = uint8_t(uint16_t(samples[i]) & 0xFF);
        pcm[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    const uint32_t crc = Crc32(pcm.data(), pcm.size()) >> 1;
    Predictor predictor;
    Rice rice;
    RangeEncoder rc;
    for (size_t i = 0; i < count; ++i) EncodeValue(rc, rice, predictor.Residual(samples[i]));
    std::vector<uint8_t> logical = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc), 0};
    const std::vector<uint8_t> coded = rc.Finish();
    logical.insert(logical.end(), coded.begin(), coded.end());
    logical.resize((logical.size() + 4 + 3) & ~size_t(3), 0);
    for (size_t i = 0; i < logical.size(); i += 4) {
        std::swap(logical[i], logical[i + 3]);
        std::swap(logical[i + 1], logical[i + 2]);
    }
    return logical;
}

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

bool WriteApe(const std::string& path, const std::vector<int16_t>& mono, int sampleRate, uint32_t blocksPerFrame)
{
    if (mono.empty() || blocksPerFrame == 0) return false;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at < mono.size(); at += blocksPerFrame)
        frames.push_back(EncodeFrame(mono.data() + at, std::min<size_t>(blocksPerFrame, mono.size() - at)));
    const uint32_t totalFrames = uint32_t(frames.size());
    const uint32_t finalBlocks = uint32_t(mono.size() - size_t(totalFrames - 1) * blocksPerFrame);
    uint32_t audioBytes = 0;
    for (const auto& f : frames) audioBytes += uint32_t(f.size());

    std::vector<uint8_t> file;
    file.insert(file.end(), {'M', 'A', 'C', ' '});
    Put(file, 3990, 2);  // version
    Put(file, 0, 2);     // padding
    Put(file, 52, 4);    // descriptor length
    Put(file, 24, 4);    // header length
    Put(file, totalFrames * 4, 4);  // seek table length
    Put(file, 0, 4);     // stored WAV header length
    Put(file, audioBytes, 4);
    Put(file, 0, 4);     // audio length, high part
    Put(file, 0, 4);     // stored WAV tail length
    file.insert(file.end(), 16, 0);  // MD5, not checked by readers
    Put(file, 1000, 2);  // compression level: fast
    Put(file, 0, 2);     // format flags
    Put(file, blocksPerFrame, 4);
    Put(file, finalBlocks, 4);
    Put(file, totalFrames, 4);
    Put(file, 16, 2);    // bits per sample
    Put(file, 1, 2);     // channels
    Put(file, uint32_t(sampleRate), 4);
    uint32_t position = uint32_t(file.size() + totalFrames * 4);
    for (const auto& f : frames) {
        Put(file, position, 4);
        position += uint32_t(f.size());
    }
    for (const auto& f : frames) file.insert(file.end(), f.begin(), f.end());

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && ok;
}

}  // namespace bvtest
