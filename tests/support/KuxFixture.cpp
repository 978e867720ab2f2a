/*
 * Builds KUX files by reading the segments into memory, working out where each starts, and writing
 * an index and the data at fixed offsets. Regions that are not written stay holes, which read as
 * zeros. WriteKuxOf first encodes the segments with KuxSegmentOptions, then hands their paths to
 * WriteKux. KuxLayout's fields bend single details of the result for tests of odd or refused
 * files.
 */
#include "KuxFixture.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "MediaFixture.h"

namespace bvtest {

namespace {

constexpr int64_t kIndex = 0xA00000;
constexpr int64_t kData = 0xE40000;
constexpr int kRecord = 217;

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

bool WriteAt(int fd, int64_t offset, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // pwrite may store less than asked, so the loop goes on from where it stopped.
        const ssize_t n = pwrite(fd, p, size, off_t(offset));
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

} // namespace

std::vector<int64_t> KuxSegmentStarts(const std::vector<int64_t>& sizes)
{
    std::vector<int64_t> starts;
    int64_t at = kData;
    for (size_t i = 0; i < sizes.size(); ++i) {
        starts.push_back(at);
        // Rounds the segment's end up to a multiple of 0x10000. A first segment of 100000
        // (0x186A0) bytes ends at 0xE586A0, so the next starts at 0xE60000; an end already on a
        // boundary stays.
        at = (at + sizes[i] + 0xFFFF) & ~int64_t(0xFFFF);
    }
    return starts;
}

bool WriteKux(const std::string& path, const std::vector<std::string>& segments, const KuxLayout& layout,
              std::string* error)
{
    std::vector<std::vector<uint8_t>> data;
    std::vector<int64_t> sizes;
    for (const auto& s : segments) {
        data.push_back(ReadBytes(s));
        // An empty segment file is refused too, since ReadBytes cannot tell it from an unreadable
        // one.
        if (data.back().empty())
            return Fail(error, "cannot read segment " + s);
        sizes.push_back(int64_t(data.back().size()));
    }
    const std::vector<int64_t> starts = KuxSegmentStarts(sizes);
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0)
        return Fail(error, "cannot create " + path);
    bool ok = true;
    // The index: 16 header bytes, a 16-bit value, then one record per segment.
    std::vector<uint8_t> index(18 + kRecord * std::max<size_t>(segments.size(), 1), 0);
    std::memcpy(index.data(), "KUXINDEXHEADER01", 16);
    const int count = layout.declaredCount > 0 ? layout.declaredCount : int(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        // Record 0 starts at byte 18 of the index, record 1 at 235.
        uint8_t* r = index.data() + 18 + kRecord * i;
        // The size goes in as five bytes, highest first: 100000 becomes 00 01 86 A0 after one more
        // leading 00.
        for (int b = 0; b < 5; ++b)
            r[73 + b] = uint8_t(uint64_t(sizes[i]) >> (8 * (4 - b)));
        r[117] = uint8_t(layout.recordType);
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", count & 0xFF);
        // Copies the two digits without the terminator; 12 segments give "0C".
        std::memcpy(r + 124, hex, 2);
        std::snprintf(hex, sizeof hex, "%02X", int(i) & 0xFF);
        std::memcpy(r + 126, hex, 2);
        if (layout.oneFlv)
            std::memcpy(r + 185, "flv", 3);
        // 1 while another record follows, 0 in the last.
        r[216] = i + 1 < segments.size() ? 1 : 0;
    }
    ok = ok && WriteAt(fd, kIndex, index.data(), index.size());
    int64_t end = kData;
    // A dropped segment loses only its data; its index record is still written.
    const size_t written = layout.dropLastSegment && !segments.empty() ? segments.size() - 1 : segments.size();
    for (size_t i = 0; i < written && ok; ++i) {
        ok = WriteAt(fd, starts[i], data[i].data(), data[i].size());
        end = starts[i] + sizes[i];
    }
    // The previous segment usually ends before the boundary, so the file is extended to where the
    // missing one would start.
    if (layout.dropLastSegment && !segments.empty())
        end = starts.back();
    // Sets the exact length: a sizeDelta of -1 cuts the last byte, a positive one appends zeros.
    ok = ok && ftruncate(fd, off_t(end + layout.sizeDelta)) == 0;
    // close comes first in the expression so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    return ok || Fail(error, "cannot write " + path);
}

}  // namespace bvtest

namespace bvtest {

WriteOptions KuxSegmentOptions(int width, int height)
{
    WriteOptions o;
    o.format = "flv";
    o.audioCodec = "aac";
    o.withVideo = true;
    o.video.width = width;
    o.video.height = height;
    o.video.codec = "libx264";
    return o;
}

// Every segment holds the whole mix, so the sound repeats once per segment. The part files stay on
// disk beside the result.
bool WriteKuxOf(const std::string& path, const Mix& mix, int segments, std::string* error)
{
    std::vector<std::string> parts;
    for (int i = 0; i < segments; ++i) {
        parts.push_back(path + ".part" + std::to_string(i) + ".flv");
        if (!WriteMedia(parts.back(), mix, KuxSegmentOptions(), error))
            return false;
    }
    return WriteKux(path, parts, {}, error);
}

}  // namespace bvtest
