/*
 * Converts between WAV files and planar float samples, holding the whole file in memory in both
 * directions. Reading first walks the chunks to find the format and the sample bytes, and decodes
 * only after both have been checked. Writing builds the header and the interleaved samples in one
 * buffer and hands it over in a single call.
 */
#include "WavIo.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace sepbench {

namespace {
// The top byte is widened to unsigned before the shift, since 128 or more shifted by 24 does not
// fit a signed int.
uint32_t U32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
} // namespace

// The output is left untouched until the format has been accepted, so a failed read keeps its old
// contents.
bool ReadWav(const std::string& path, Audio& out, std::string& error)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)), {});
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) {
        error = path + ": not a RIFF/WAVE file";
        return false;
    }
    int fmtTag = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const unsigned char* data = nullptr;
    size_t dataLen = 0;
    for (size_t pos = 12; pos + 8 <= d.size();) {
        uint32_t len = U32(&d[pos + 4]);
        const unsigned char* body = &d[pos + 8];
        size_t avail = d.size() - pos - 8;
        if (std::memcmp(&d[pos], "fmt ", 4) == 0 && len >= 16 && avail >= 16) {
            fmtTag = U16(body);
            channels = U16(body + 2);
            rate = U32(body + 4);
            bits = U16(body + 14);
            // An extensible header keeps the real format tag in the first two bytes of its
            // sub-format field, 24 bytes into the chunk.
            if (fmtTag == 0xFFFE && len >= 26 && avail >= 26)
                fmtTag = U16(body + 24);
        } else if (std::memcmp(&d[pos], "data", 4) == 0) {
            data = body;
            // A data length larger than what the file holds is cut to the bytes present.
            dataLen = std::min<size_t>(len, avail);
        }
        // Chunks are padded to an even length that len does not include: a 5-byte chunk advances
        // by 8 + 5 + 1 = 14.
        pos += 8 + size_t(len) + (len & 1);
    }
    if (!data || channels < 1 || channels > 16 || rate == 0) {
        error = path + ": no usable fmt/data chunks";
        return false;
    }
    bool isFloat = fmtTag == 3 && bits == 32;
    bool isPcm = fmtTag == 1 && (bits == 16 || bits == 24 || bits == 32);
    if (!isFloat && !isPcm) {
        error = path + ": unsupported sample format";
        return false;
    }
    int bps = bits / 8;
    // Rounds down, dropping an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames.
    size_t frames = dataLen / (size_t(bps) * channels);
    out.rate = int(rate);
    out.ch.assign(channels, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const unsigned char* p = data + (i * channels + c) * bps;
            float v;
            if (isFloat) {
                uint32_t u = U32(p);
                std::memcpy(&v, &u, 4);
            } else if (bits == 16) {
                v = int16_t(U16(p)) / 32768.0f;
            } else if (bits == 24) {
                // The three bytes fill the top of a 32-bit word, and the shift back down carries
                // the sign: FF FF FF becomes -1.
                int32_t x = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
                v = x / 8388608.0f;
            } else {
                v = float(int32_t(U32(p)) / 2147483648.0);
            }
            out.ch[c][i] = v;
        }
    }
    return true;
}

bool WriteWav(const std::string& path, const Audio& in, std::string& error, bool overwrite)
{
    // Without overwrite, O_EXCL makes the existence check and the creation one step. O_NOFOLLOW
    // refuses a path whose last part is a symbolic link.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (overwrite ? O_TRUNC : O_EXCL);
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        error = "cannot create " + path + (overwrite ? "" : " (it may exist already)");
        return false;
    }
    const int C = in.Channels();
    const size_t n = in.Frames();
    std::vector<unsigned char> b(44 + n * C * 4);
    auto put32 = [&](size_t at, uint32_t v) { for (int k = 0; k < 4; ++k) b[at + k] = (v >> (8 * k)) & 0xFF; };
    auto put16 = [&](size_t at, uint16_t v) { b[at] = v & 0xFF; b[at + 1] = v >> 8; };
    std::memcpy(&b[0], "RIFF", 4);
    // The RIFF size excludes its own first 8 bytes, hence 36 instead of 44: one second of stereo
    // at 44100 Hz has 352800 data bytes and stores 352836 here.
    put32(4, uint32_t(36 + n * C * 4));
    std::memcpy(&b[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 3);
    put16(22, uint16_t(C));
    put32(24, uint32_t(in.rate));
    put32(28, uint32_t(in.rate * C * 4));
    put16(32, uint16_t(C * 4));
    put16(34, 32);
    std::memcpy(&b[36], "data", 4);
    put32(40, uint32_t(n * C * 4));
    // The frame count comes from the first channel, so the others must be at least as long.
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < C; ++c)
            std::memcpy(&b[44 + (i * C + c) * 4], &in.ch[c][i], 4);
    // A partial write counts as a failure, and the file is left on disk.
    bool ok = ::write(fd, b.data(), b.size()) == ssize_t(b.size());
    ::close(fd);
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

} // namespace sepbench
