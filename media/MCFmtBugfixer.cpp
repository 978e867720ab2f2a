#include "MCFmtBugfixer.h"

#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kAdtsHeader = 7;

bool IsSync(const unsigned char* h) { return h[0] == 0xFF && (h[1] & 0xF6) == 0xF0; }

int FrameLength(const unsigned char* h)
{
    return ((h[3] & 0x03) << 11) | (h[4] << 3) | (h[5] >> 5);
}

int64_t FileSize(FILE* f)
{
    if (fseeko(f, 0, SEEK_END) != 0)
        return -1;
    return int64_t(ftello(f));
}

// Reads small ranges of a file through one large block: the frame walk reads a
// 7-byte header every few hundred bytes, and a seek and a read for each of the
// thousands of headers of a long file cost more than FFmpeg's whole open.
class BlockReader {
public:
    explicit BlockReader(FILE* f) : m_file(f), m_data(kBlockSize) {}

    // True with the n bytes at pos copied to out; false when the file holds
    // fewer (or reading fails), as a seek and a read of n bytes would tell.
    bool ReadAt(int64_t pos, unsigned char* out, size_t n)
    {
        if (pos < 0 || n > kBlockSize)
            return false;
        if (m_base < 0 || pos < m_base || pos + int64_t(n) > m_base + int64_t(m_size)) {
            m_base = -1;
            if (fseeko(m_file, off_t(pos), SEEK_SET) != 0)
                return false;
            m_size = std::fread(m_data.data(), 1, kBlockSize, m_file);
            m_base = pos;
            if (n > m_size)
                return false;
        }
        std::memcpy(out, m_data.data() + (pos - m_base), n);
        return true;
    }

private:
    static constexpr size_t kBlockSize = 64 * 1024;
    FILE* m_file;
    std::vector<unsigned char> m_data;
    int64_t m_base = -1;  // file offset of m_data[0]; -1 while nothing is held
    size_t m_size = 0;
};

// Size of an ID3v2 tag at the start of the file (header, body and footer), 0
// when there is none. The size is stored as a 28-bit syncsafe integer.
int64_t Id3v2Size(BlockReader& in)
{
    unsigned char h[10];
    if (!in.ReadAt(0, h, sizeof(h)) || std::memcmp(h, "ID3", 3) != 0)
        return 0;
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80)
        return 0;
    const int64_t body = (int64_t(h[6]) << 21) | (int64_t(h[7]) << 14) | (int64_t(h[8]) << 7) | int64_t(h[9]);
    return 10 + body + ((h[5] & 0x10) ? 10 : 0);
}

// A header is usable when it carries a sync word, a frame length that at least
// covers the header, and a sampling rate that is not reserved.
bool UsableHeader(const unsigned char* h)
{
    return IsSync(h) && FrameLength(h) >= kAdtsHeader && AdtsSampleRate((h[2] >> 2) & 0x0F) != 0;
}

// A sync word is trusted only when the frame it starts is followed by another
// usable header, or ends exactly at the end of the file: a lone 0xFFF pattern
// inside other data is not a stream.
bool StartsChain(BlockReader& in, int64_t pos, int64_t size)
{
    unsigned char h[kAdtsHeader];
    if (!in.ReadAt(pos, h, sizeof(h)) || !UsableHeader(h))
        return false;
    const int64_t next = pos + FrameLength(h);
    if (next == size)
        return true;
    unsigned char n[kAdtsHeader];
    return in.ReadAt(next, n, sizeof(n)) && UsableHeader(n);
}

int64_t FindAdtsSync(FILE* f, BlockReader& in)
{
    if (!f)
        return -1;
    const int64_t size = FileSize(f);
    if (size < kAdtsHeader)
        return -1;
    int64_t pos = Id3v2Size(in);
    // Block-wise search, carrying the last byte of a block in front of the next.
    unsigned char buf[1025];
    size_t carried = 0;
    while (pos < size) {
        if (fseeko(f, off_t(pos), SEEK_SET) != 0)
            return -1;
        const size_t got = std::fread(buf + carried, 1, 1024, f);
        if (got == 0)
            return -1;
        const size_t avail = carried + got;
        const int64_t base = pos - int64_t(carried);
        for (size_t i = 0; i + 1 < avail; ++i) {
            if (buf[i] == 0xFF && (buf[i + 1] & 0xF6) == 0xF0) {
                const int64_t at = base + int64_t(i);
                if (StartsChain(in, at, size))
                    return at;
            }
        }
        buf[0] = buf[avail - 1];
        carried = 1;
        pos += int64_t(got);
    }
    return -1;
}

} // namespace

int AdtsSampleRate(unsigned index)
{
    static const int kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                   16000, 12000, 11025, 8000, 7350, 0, 0, 0};
    return index < 16 ? kRates[index] : 0;
}

int64_t AdtsDurationUs(int64_t frames, int sampleRate)
{
    if (sampleRate <= 0)
        return 0;
    return frames * ((int64_t(sampleRate) + 1023999999) / sampleRate);
}

int64_t FindAdtsSync(FILE* f)
{
    BlockReader in(f);
    return FindAdtsSync(f, in);
}

AdtsScan ScanAdtsFile(FILE* f)
{
    AdtsScan scan;
    BlockReader in(f);
    const int64_t start = FindAdtsSync(f, in);
    if (start < 0)
        return scan;
    scan.firstFrame = start;
    int64_t pos = start;
    unsigned char h[kAdtsHeader];
    while (in.ReadAt(pos, h, sizeof(h)) && IsSync(h)) {
        ++scan.frames;
        scan.sampleRate = AdtsSampleRate((h[2] >> 2) & 0x0F);
        const int len = FrameLength(h);
        // A length below the header size is not a frame and would never advance.
        if (len < kAdtsHeader)
            break;
        pos += len;
    }
    return scan;
}

bool MCaacFmtBugfixer::Fix(AVFormatContext* ctx)
{
    if (!ctx || !ctx->iformat || !ctx->url)
        return false;
    FILE* f = std::fopen(ctx->url, "rb");
    if (!f)
        return false;
    const AdtsScan scan = ScanAdtsFile(f);
    std::fclose(f);
    if (scan.sampleRate == 0 || scan.frames == 0)
        return false;
    const int64_t duration = AdtsDurationUs(scan.frames, scan.sampleRate);
    ctx->duration = duration;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && st->time_base.num > 0 && st->time_base.den > 0)
            st->duration = av_rescale_q(duration, AVRational{1, 1000000}, st->time_base);
    }
    return true;
}

bool MCswfFmtBugfixer::Fix(AVFormatContext* ctx)
{
    if (!ctx || !ctx->iformat || !ctx->url || !m_query)
        return false;
    const double seconds = m_query(ctx->url);
    // A query that knows nothing answers 0: leave FFmpeg's value instead of 0.
    if (!(seconds >= 1.0) || !std::isfinite(seconds))
        return false;
    const int64_t duration = int64_t(std::floor(seconds)) * 1000000;
    ctx->duration = duration;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (st->time_base.num > 0 && st->time_base.den > 0)
            st->duration = av_rescale_q(duration, AVRational{1, 1000000}, st->time_base);
    }
    return true;
}

FmtBugfixerRegistry::FmtBugfixerRegistry(MediaDurationQuery query)
{
    m_factories["aac"] = [] { return std::unique_ptr<IFmtBugfixer>(new MCaacFmtBugfixer); };
    m_factories["swf"] = [query] { return std::unique_ptr<IFmtBugfixer>(new MCswfFmtBugfixer(query)); };
}

std::unique_ptr<IFmtBugfixer> FmtBugfixerRegistry::Create(const std::string& formatName) const
{
    const auto it = m_factories.find(formatName);
    return it == m_factories.end() ? nullptr : it->second();
}
