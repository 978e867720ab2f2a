/*
 * Turns a .cda track record into a WAV file by reading the track from the disc. The record is
 * parsed first and its tags are checked; the rip then opens the drive, takes the track's span from
 * the table of contents, writes a header sized from that span and streams the sectors behind it.
 * The span must be known before the first sample is written, because the header is not revisited.
 * The file and the device each have a run flag, set together, so a stop takes effect between steps
 * and between chunks; failures leave a message that the reader face converts to UTF-8.
 */
#include "readers/AnalysisCda.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "readers/ReaderText.h"

namespace {

const wchar_t* const kOpenFailed = L"文件打开失败！";
const wchar_t* const kNotCda = L"文件信息不正确，该文件不是CDA文件";
const wchar_t* const kNotOnDisc = L"文件位置错误，cda文件必须在CD磁盘中才可进行读取！";
const wchar_t* const kTocFailed = L" 读取磁盘信息失败，无法读取CD磁盘，请检查磁盘是否损坏！";
const wchar_t* const kReadFailed = L"读取该文件失败，如需帮助请联系客服！";
const wchar_t* const kNoSuchTrack = L"光盘上没有该音轨，无法读取！";
const wchar_t* const kDataTrack = L"该音轨不是音频音轨，无法读取！";

// Packs the first character into the lowest byte, as a little-endian read of the file gives it:
// "RIFF" becomes 0x46464952.
constexpr uint32_t Tag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

std::mutex& ReadMutex()
{
    static std::mutex lock;
    return lock;
}

// A short read zeroes the field, so a truncated record cannot keep values from an earlier read,
// and missing tags fail CheckHeader.
template <typename T>
void ReadField(AnalysisFile& file, T& field)
{
    if (file.Read(&field, sizeof field, 1) != 1) field = T {};
}

// Lowest byte first, whatever the machine's own order: 38 in four bytes is 26 00 00 00 in hex.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// ---- CdRomDevice ------------------------------------------------------------------------------

std::wstring CdRomDevice::DevicePathFor(const std::wstring& filePath)
{
    const wchar_t letter = CdDriveLetterOfPath(filePath);
    if (!letter) return std::wstring();
    return std::wstring(L"\\\\.\\") + letter + L":";
}

// There are 75 frames to a second, and sector 0 lies at 00:02:00, hence the 150. Address 3:10:05
// gives 13500 + 750 + 5 - 150 = 14105. address[0] is not used.
int64_t CdRomDevice::AddressToSector(const uint8_t address[4])
{
    return int64_t(address[1]) * 4500 + int64_t(address[2]) * 75 + int64_t(address[3]) - 150;
}

bool CdRomDevice::Open(const std::wstring& filePath)
{
    OpenDevice(DevicePathFor(filePath));
    return ReadToc();  // names the failure, an unopened drive included
}

// Closes the previous drive first. An empty path skips the open and leaves the handle invalid,
// which ReadToc then reports as a file that is not on a disc.
bool CdRomDevice::OpenDevice(const std::wstring& devicePath)
{
    Close();
    m_devicePath = devicePath;
    if (!devicePath.empty())
        m_handle = CreateFileW(devicePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    return m_handle != INVALID_HANDLE_VALUE;
}

bool CdRomDevice::ReadToc()
{
    if (m_handle == INVALID_HANDLE_VALUE) {
        m_message = kNotOnDisc;
        return false;
    }
    DWORD returned = 0;
    if (!DeviceIoControl(m_handle, IOCTL_CDROM_READ_TOC, nullptr, 0, &m_toc, sizeof m_toc, &returned, nullptr)) {
        m_message = kTocFailed;
        return false;
    }
    return true;
}

// Works on the table that ReadToc stored last, so that must have succeeded before. Entries are
// indexed from the disc's first track: with tracks 5 to 8, track 6 is entry 1 and ends where entry
// 2 starts.
bool CdRomDevice::TrackSpan(int track, int64_t& start, int64_t& count)
{
    const int first = m_toc.FirstTrack, last = m_toc.LastTrack;
    // The entry after the last track is the lead-out; the table holds at most 100 entries.
    if (first < 1 || last < first || last - first + 1 >= MAXIMUM_NUMBER_TRACKS || track < first || track > last) {
        m_message = kNoSuchTrack;
        return false;
    }
    const TRACK_DATA& entry = m_toc.TrackData[track - first];
    if (entry.TrackNumber != track) {
        m_message = kNoSuchTrack;
        return false;
    }
    // This control bit marks a data track, which holds no samples to rip.
    if (entry.Control & 0x04) {
        m_message = kDataTrack;
        return false;
    }
    start = AddressToSector(entry.Address);
    const int64_t end = AddressToSector(m_toc.TrackData[track - first + 1].Address);
    count = end - start;
    if (start < 0 || count <= 0) {
        m_message = kReadFailed;
        return false;
    }
    return true;
}

bool CdRomDevice::ReadTrack(int track, const SectorSink& sink)
{
    // The lock is held for the whole track, so a second rip waits here until the first one ends.
    // The table is read again under it, and the span is taken from that fresh copy.
    std::lock_guard<std::mutex> hold(ReadMutex());
    if (!ReadToc()) return false;
    int64_t start = 0, count = 0;
    if (!TrackSpan(track, start, count)) return false;
    std::vector<uint8_t> chunk(size_t(ChunkSectors) * CDROM_RAW_SECTOR_SIZE);
    for (int64_t done = 0; done < count;) {
        // The last chunk may be shorter: 45 sectors are read as 20, 20 and 5.
        const int n = static_cast<int>(count - done < ChunkSectors ? count - done : ChunkSectors);
        RAW_READ_INFO info {};
        // The offset counts in cooked sectors although raw ones are delivered; using the raw size
        // here would address the wrong place on the disc.
        info.DiskOffset.QuadPart = (start + done) * CDROM_COOKED_SECTOR_SIZE;
        info.SectorCount = static_cast<ULONG>(n);
        info.TrackMode = CDDA;
        DWORD returned = 0;
        const DWORD bytes = static_cast<DWORD>(n) * CDROM_RAW_SECTOR_SIZE;
        // The order matters: sink sees a chunk only after a complete read and while no stop is
        // set. A stop or a refusal by sink ends the loop with the same message as a read error.
        bool ok = DeviceIoControl(m_handle, IOCTL_CDROM_RAW_READ, &info, sizeof info, chunk.data(), bytes, &returned,
                                  nullptr) &&
                  returned == bytes && m_running.load() && sink(chunk.data(), bytes);
        if (!ok) {
            m_message = kReadFailed;
            return false;
        }
        done += n;
    }
    return true;
}

bool CdRomDevice::SetStop(bool stop)
{
    m_running.store(!stop);
    return true;
}

void CdRomDevice::Close()
{
    if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

// ---- CdaFile ------------------------------------------------------------------------------------

bool CdaFile::Open(const std::wstring& path)
{
    return m_file.Open(ReaderWideToUtf8(path), AnalysisFile::FlagBinary) == 0 && ReadHeader();
}

// The reads follow the record's layout and must keep their order and widths, 44 bytes in total.
// True means only that a file was open; whether the content fits is left to CheckHeader.
bool CdaFile::ReadHeader()
{
    if (!m_file.IsOpen()) return false;
    uint32_t skipped = 0;
    uint8_t zero = 0;
    ReadField(m_file, m_tag1);
    ReadField(m_file, skipped);
    ReadField(m_file, m_tag2);
    ReadField(m_file, m_tag3);
    ReadField(m_file, skipped);
    ReadField(m_file, m_version);
    ReadField(m_file, m_trackNumber);
    ReadField(m_file, m_serial);
    ReadField(m_file, m_startSector);
    ReadField(m_file, m_lengthSectors);
    m_file.Read(m_startAddress, 1, 3);
    ReadField(m_file, zero);
    m_file.Read(m_lengthAddress, 1, 3);
    ReadField(m_file, zero);
    return true;
}

bool CdaFile::CheckHeader()
{
    if (!m_file.IsOpen()) {
        m_message = kOpenFailed;
        return false;
    }
    if (m_tag1 != Tag("RIFF") || m_tag2 != Tag("CDDA") || m_tag3 != Tag("fmt ")) {
        m_message = kNotCda;
        return false;
    }
    return true;
}

bool CdaFile::WriteWavHeader(uint32_t dataLength, AnalysisFile& target)
{
    const uint32_t block = uint32_t(Channels) * BytesPerSample;
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 46 - 8 = 38 plus the samples. One second of
    // sound is 176400 bytes, so 176438 is stored.
    PutLe(h, dataLength + 38, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(h, 18, 4);
    PutLe(h, 1, 2);
    PutLe(h, Channels, 2);
    PutLe(h, SampleRate, 4);
    PutLe(h, SampleRate * block, 4);
    PutLe(h, block, 2);
    PutLe(h, BytesPerSample * 8, 2);
    // Size of the format extension, zero for PCM; these two bytes make the fmt chunk 18 bytes long
    // instead of 16.
    PutLe(h, 0, 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    PutLe(h, dataLength, 4);
    return target.IsOpen() && target.Write(h.data(), 1, h.size()) == h.size();
}

bool CdaFile::RipTrack(const std::wstring& target)
{
    if (!CheckHeader()) return false;
    const std::string targetPath = ReaderWideToUtf8(target);
    AnalysisFile out;
    if (out.Open(targetPath, AnalysisFile::FlagWrite | AnalysisFile::FlagBinary) != 0) return false;
    // From here on the target exists, so each failure must close and delete it, or a partial WAV
    // would stay behind.
    auto fail = [&]() {
        out.Close();
        std::remove(targetPath.c_str());
        return false;
    };
    if (!m_running.load()) return fail();
    if (!m_device.Open(ReaderUtf8ToWide(m_file.Path())) || !m_running.load()) {
        m_message = m_running.load() ? m_device.Message() : kReadFailed;
        return fail();
    }
    int64_t start = 0, count = 0;
    if (!m_device.TrackSpan(m_trackNumber, start, count)) {
        m_message = m_device.Message();
        return fail();
    }
    const uint64_t dataLength = uint64_t(count) * CDROM_RAW_SECTOR_SIZE;
    // The WAV sizes are 32-bit, and the header adds 38 to the data length; a longer track would
    // wrap around, so it is refused.
    if (dataLength > 0xFFFFFFFFull - 38 || !WriteWavHeader(static_cast<uint32_t>(dataLength), out)) {
        m_message = kReadFailed;
        return fail();
    }
    bool written = m_device.ReadTrack(m_trackNumber, [&out](const uint8_t* data, size_t size) {
        return out.Write(data, 1, size) == size;
    });
    if (!written) {
        m_message = m_device.Message();
        return fail();
    }
    // Buffered samples may reach the disk only now, so a full disk can show up here after all
    // writes seemed to succeed. A stop that came after the last chunk also discards the file.
    if (std::fflush(out.Stream()) != 0 || !m_running.load()) {
        m_message = kReadFailed;
        return fail();
    }
    out.Close();
    return true;
}

// Both flags are needed: this one is tested between the steps of RipTrack, the device's between
// chunks. Neither is reset by a rip, so a stop holds until SetStop(false).
void CdaFile::SetStop(bool stop)
{
    m_running.store(!stop);
    m_device.SetStop(stop);
}

// ---- CAnalysisCda ---------------------------------------------------------------------------

int CAnalysisCda::Open(const char* path)
{
    const std::string checked = ReaderWideToUtf8(ReaderUtf8ToWide(path ? path : ""));
    if (m_cda.File().Open(checked, AnalysisFile::FlagBinary) != 0) return -1;
    // The result is not needed: the file is open, and Check judges the tags.
    m_cda.ReadHeader();
    return 0;
}

int CAnalysisCda::Check()
{
    if (m_cda.CheckHeader()) return 0;
    m_lastError = ReaderWideToUtf8(m_cda.Message());
    return -1;
}

bool CAnalysisCda::Convert(const char* target)
{
    bool ok = m_cda.RipTrack(ReaderUtf8ToWide(target ? target : ""));
    if (!ok) m_lastError = ReaderWideToUtf8(m_cda.Message());
    return ok;
}

int CAnalysisCda::SetStop(bool stop)
{
    m_cda.SetStop(stop);
    return 0;
}
