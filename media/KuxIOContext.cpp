// Reading KUX files: the index, the search for each segment's data, and the
// read and seek callbacks that serve one segment to FFmpeg as if it were a
// whole file (its end is the end of file, positions are relative to its start).
#include "MCIOBase.h"

#include <algorithm>
#include <cstring>

#include "MCString.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

int HexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two upper-case hexadecimal digits; -1 when either is not one.
int HexPair(const uint8_t* p)
{
    const int hi = HexDigit(p[0]), lo = HexDigit(p[1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

int64_t BigEndian40(const uint8_t* p)
{
    int64_t v = 0;
    for (int i = 0; i < 5; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool SeekFile(FILE* f, int64_t offset) { return f && fseeko(f, off_t(offset), SEEK_SET) == 0; }

} // namespace

bool IsKuxFile(const std::wstring& extension) { return extension == L"kux"; }

void FreeIOContext(AVIOContext** io)
{
    if (!io || !*io)
        return;
    av_freep(&(*io)->buffer);
    avio_context_free(io);
}

KuxIOContext::~KuxIOContext()
{
    if (m_file)
        fclose(m_file);
}

AVIOContext* KuxIOContext::Open(const std::wstring& path, int segment)
{
    if (segment == 0) {
        if (GetFileExtensionW(path) != L"kux")
            return nullptr;
        if (m_file)
            fclose(m_file);
        m_segments.clear();
        m_file = fopen(MCWideToUtf8(path).c_str(), "rb");
        if (!m_file)
            return nullptr;
        m_opened = 1;
        if (fseeko(m_file, 0, SEEK_END) != 0)
            return nullptr;
        m_fileSize = ftello(m_file);
        if (m_fileSize < kKuxDataOffset || !SeekFile(m_file, kKuxIndexOffset) || ParseIndex() != 0)
            return nullptr;
    }
    // A later segment on an object whose first segment was never opened has
    // no file to read.
    if (!m_file || segment < 0 || size_t(segment) >= m_segments.size())
        return nullptr;
    m_current = segment;
    m_position = 0;
    if (!SeekFile(m_file, m_segments[size_t(segment)].start))
        return nullptr;
    m_segmentCount = int32_t(m_segments.size());
    uint8_t* buffer = static_cast<uint8_t*>(av_mallocz(kKuxReadBuffer));
    if (!buffer)
        return nullptr;
    AVIOContext* io = avio_alloc_context(buffer, kKuxReadBuffer, 0, this, &KuxIOContext::ReadPacket, nullptr,
                                         &KuxIOContext::Seek);
    if (!io)
        av_free(buffer);
    return io;
}

int KuxIOContext::ParseIndex()
{
    const int64_t want = std::min<int64_t>(kKuxIndexMax, std::max<int64_t>(m_fileSize - kKuxIndexOffset, 0));
    std::vector<uint8_t> index(size_t(std::max<int64_t>(want, 0)));
    const size_t got = index.empty() ? 0 : fread(index.data(), 1, index.size(), m_file);
    if (got == 0)
        return 1;
    index.resize(got);
    if (got >= 18) {
        std::memcpy(m_header, index.data(), 16);
        m_headerValue = uint16_t(index[16] | index[17] << 8);
    }
    m_segments.clear();
    size_t pos = 18;
    size_t parsed = 0;
    while (pos + kKuxRecordSize <= got) {
        const uint8_t* r = index.data() + pos;
        const uint8_t type = r[117];
        const bool flv = std::memcmp(r + 185, "flv", 3) == 0;
        if (type == 'K')
            return AVERROR_UNKNOWN;
        const bool segmentRecord = type == 'F' && (!flv || !m_segments.empty());
        if (!segmentRecord) {
            if (m_segments.empty()) {
                // The whole data area is one FLV.
                KuxSegment one;
                one.start = kKuxDataOffset;
                one.size = m_fileSize - kKuxDataOffset;
                std::memcpy(one.record, r, sizeof one.record);
                m_segments.push_back(one);
                return 0;
            }
            const uint8_t* next = static_cast<const uint8_t*>(std::memchr(r + 1, '(', got - pos - 1));
            if (!next)
                break;
            pos = size_t(next - index.data()) + 1;
            continue;
        }
        if (m_segments.empty()) {
            int count = HexPair(r + 124);
            if (count <= 0)
                count = 1;
            m_segments.resize(size_t(count));
        }
        int number = HexPair(r + 126);
        if (number < 0)
            number = 0;
        if (size_t(number) >= m_segments.size())
            break;
        KuxSegment& s = m_segments[size_t(number)];
        std::memcpy(s.record, r, sizeof s.record);
        s.size = BigEndian40(r + 73);
        ++parsed;
        if (r[216] == 0)
            break;
        pos += kKuxRecordSize;
    }
    if (m_segments.empty() || parsed != m_segments.size())
        return AVERROR_UNKNOWN;
    return FindSegmentStarts() == 0 ? 0 : AVERROR_UNKNOWN;
}

int KuxIOContext::FindSegmentStarts()
{
    if (m_segments.empty())
        return 1;
    m_segments[0].start = kKuxDataOffset;
    for (size_t i = 1; i < m_segments.size(); ++i) {
        int64_t candidate = m_segments[i - 1].start + m_segments[i - 1].size;
        candidate = (candidate + 0xFFFF) & ~int64_t(0xFFFF);
        // Zero bytes between segments are padding. A segment that the index
        // lists but the file does not hold (the file ends before its data, or
        // only padding follows) makes the file damaged: it is refused rather
        // than remuxed short.
        bool found = false;
        while (candidate < m_fileSize) {
            uint8_t probe[4] = {};
            if (!SeekFile(m_file, candidate) || fread(probe, 1, 4, m_file) != 4)
                return 1;
            if (probe[0] | probe[1] | probe[2] | probe[3]) {
                found = true;
                break;
            }
            candidate += 0x10000;
        }
        if (!found)
            return 1;
        m_segments[i].start = candidate;
    }
    // A segment never reads past the end of the file.
    for (auto& s : m_segments)
        s.size = std::max<int64_t>(0, std::min(s.size, m_fileSize - s.start));
    return 0;
}

int KuxIOContext::ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<KuxIOContext*>(opaque);
    if (size <= 0)
        return 0;
    if (!self->m_file || size_t(self->m_current) >= self->m_segments.size())
        return AVERROR_EOF;
    const KuxSegment& seg = self->m_segments[size_t(self->m_current)];
    // The segment's end is the end of file: the FLV demuxer must not read on
    // into the next segment.
    const int64_t left = seg.size - self->m_position;
    if (left <= 0)
        return AVERROR_EOF;
    const size_t want = size_t(std::min<int64_t>(size, left));
    size_t done = 0;
    while (done < want) {
        if (self->m_interrupt && self->m_interrupt->callback &&
            self->m_interrupt->callback(self->m_interrupt->opaque))
            return done > 0 ? int(done) : AVERROR_EXIT;
        const size_t n = fread(buffer + done, 1, want - done, self->m_file);
        if (n == 0)
            break;
        done += n;
    }
    self->m_position += int64_t(done);
    return done > 0 ? int(done) : AVERROR_EOF;
}

int64_t KuxIOContext::Seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<KuxIOContext*>(opaque);
    if (!self->m_file || size_t(self->m_current) >= self->m_segments.size())
        return -1;
    const KuxSegment& seg = self->m_segments[size_t(self->m_current)];
    whence &= ~AVSEEK_FORCE;
    int64_t target;
    switch (whence) {
    case AVSEEK_SIZE:
        return seg.size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = self->m_position + offset;
        break;
    case SEEK_END:
        target = seg.size + offset;
        break;
    default:
        return -1;
    }
    if (target < 0 || !SeekFile(self->m_file, seg.start + target))
        return -1;
    self->m_position = target;
    return target;
}
