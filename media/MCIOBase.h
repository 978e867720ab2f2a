#pragma once
// Custom byte sources for the demuxer: one segment of a file served to FFmpeg
// through its own I/O context. KuxIOContext serves the FLV segments of a KUX
// file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct AVIOContext;
struct AVIOInterruptCB;

class MCIOBase {
public:
    virtual ~MCIOBase() = default;
    // A new I/O context over one segment, or null when it cannot be served. The
    // caller owns the context and its buffer (freed with FreeIOContext).
    virtual AVIOContext* Open(const std::wstring& path, int segment) = 0;

    const AVIOInterruptCB* m_interrupt = nullptr;  // the reading demuxer's; not owned
    int32_t m_segmentCount = 0;
};

// Frees an I/O context made by a byte source together with its read buffer;
// nulls the pointer. Null is accepted.
void FreeIOContext(AVIOContext** io);

struct KuxSegment {
    int64_t size = 0;    // bytes of segment data
    int64_t start = 0;   // file offset of the data
    uint8_t record[216] = {};
};

// KUX layout: an index block at 0xA00000 with 217-byte records, segment data
// from 0xE40000 on, each further segment at a 64 KiB boundary.
class KuxIOContext : public MCIOBase {
public:
    KuxIOContext() = default;
    ~KuxIOContext() override;
    KuxIOContext(const KuxIOContext&) = delete;
    KuxIOContext& operator=(const KuxIOContext&) = delete;

    // Segment 0 opens the file and reads the index; later segments reuse them.
    AVIOContext* Open(const std::wstring& path, int segment) override;

    // The index at the file's current position: 0, 1 when nothing could be
    // read, AVERROR_UNKNOWN for a refused or incomplete index.
    int ParseIndex();
    // Where each segment's data starts; 0, or non-zero when a segment's data
    // cannot be found before the end of the file (a damaged file).
    int FindSegmentStarts();

    static int ReadPacket(void* self, uint8_t* buffer, int size);
    static int64_t Seek(void* self, int64_t offset, int whence);

    int32_t m_opened = 0;
    FILE* m_file = nullptr;  // owned
    int64_t m_fileSize = 0;
    std::vector<KuxSegment> m_segments;
    int32_t m_current = 0;
    uint8_t m_header[16] = {};
    uint16_t m_headerValue = 0;

private:
    int64_t m_position = 0;  // read position within the current segment
};

// True for exactly "kux".
bool IsKuxFile(const std::wstring& extension);

constexpr int64_t kKuxIndexOffset = 0xA00000;
constexpr int64_t kKuxDataOffset = 0xE40000;
constexpr int64_t kKuxIndexMax = 0x1E00000;
constexpr int kKuxRecordSize = 217;
constexpr int kKuxReadBuffer = 2048000;
