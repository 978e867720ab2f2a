/*
 * Makes broken copies of media files by reading the whole source into memory, changing chosen
 * bytes and writing the result to dest. The container writers first find or check a known tag, so
 * a source of another kind gives false before dest is touched. Noise comes from one seeded
 * generator, so the same source and seed give the same damage.
 */
#include "DamagedMedia.h"

#include <cstring>

#include "MediaFixture.h"

namespace bvtest {

namespace {

// A missing tag gives bytes.size(), which callers must test before using the result as an offset.
size_t Find(const std::vector<uint8_t>& bytes, const char* tag)
{
    const size_t n = std::strlen(tag);
    for (size_t i = 0; i + n <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, tag, n) == 0)
            return i;
    return bytes.size();
}

uint32_t BigEndian32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

void GarbleBytes(std::vector<uint8_t>& bytes, size_t from, size_t to, uint32_t seed)
{
    for (size_t i = from; i < to && i < bytes.size(); ++i) {
        // A linear congruential step; the top byte is used because the low bits of such a
        // generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = uint8_t(seed >> 24);
    }
}

bool WriteGarbledTail(const std::string& source, const std::string& dest, size_t keep, uint32_t seed)
{
    std::vector<uint8_t> b = ReadBytes(source);
    if (b.size() <= keep)
        return false;
    GarbleBytes(b, keep, b.size(), seed);
    return WriteBytes(dest, b);
}

bool WriteM4aWithGarbledSound(const std::string& source, const std::string& dest, uint32_t seed)
{
    std::vector<uint8_t> b = ReadBytes(source);
    const size_t mdat = Find(b, "mdat");
    if (mdat < 4 || mdat >= b.size())
        return false;
    // With the tag at 100 and a size of 4096, the box starts at 96 and ends at 4192, so noise
    // fills 104 to 4191.
    const size_t end = mdat - 4 + BigEndian32(b, mdat - 4);  // the box size counts its own header
    GarbleBytes(b, mdat + 4, end, seed);
    return WriteBytes(dest, b);
}

bool WriteFlacClaiming(const std::string& source, const std::string& dest, int64_t seconds, bool garbleFrames,
                       uint32_t seed)
{
    // "fLaC", the 4-byte block header, then STREAMINFO: its bytes 10..17 hold
    // the 20-bit rate, 3-bit channels, 5-bit depth and 36-bit sample count.
    constexpr size_t kInfo = 8;
    constexpr size_t kInfoSize = 34;
    std::vector<uint8_t> b = ReadBytes(source);
    if (b.size() < kInfo + kInfoSize || std::memcmp(b.data(), "fLaC", 4) != 0)
        return false;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | b[kInfo + 10 + i];
    // Below the rate lie 3 + 5 + 36 = 44 bits. At 44100 Hz, a claim of 10 seconds stores 441000
    // samples.
    const uint64_t rate = v >> 44;
    const uint64_t mask = (uint64_t(1) << 36) - 1;
    v = (v & ~mask) | ((uint64_t(seconds) * rate) & mask);
    // Writes back from the last byte, since each shift exposes the next higher one.
    for (int i = 7; i >= 0; --i, v >>= 8)
        b[kInfo + 10 + i] = uint8_t(v);
    if (garbleFrames)  // the other metadata blocks stay readable
        GarbleBytes(b, kInfo + kInfoSize + 64, b.size(), seed);
    return WriteBytes(dest, b);
}

bool WriteWavWithHeader(const std::string& source, const std::string& dest, uint16_t channels, uint32_t rate)
{
    std::vector<uint8_t> b = ReadBytes(source);
    const size_t fmt = Find(b, "fmt ");
    // Also rejects a missing tag, for which fmt equals b.size().
    if (fmt + 16 > b.size())
        return false;
    // Little-endian, as RIFF is.
    b[fmt + 10] = uint8_t(channels);
    b[fmt + 11] = uint8_t(channels >> 8);
    for (int i = 0; i < 4; ++i)
        b[fmt + 12 + i] = uint8_t(rate >> (8 * i));
    return WriteBytes(dest, b);
}

}  // namespace bvtest
