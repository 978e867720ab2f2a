// CD-ROM drives over Linux's CD-ROM ioctls, and disc-image files standing in for them.
//
// Sections: drive table · device names for CreateFileW · table of contents · raw reads.
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>
#include <cwctype>

#include "cdrom/CdDevices.h"
#include "error/Win32Private.h"
#include "win32/CdRom.h"

using namespace win32;

namespace {

// ---- Drive table ---------------------------------------------------------------------------
struct DriveRow {
    // An empty path makes the letter count as having no drive: CdDevicePathOf then fails and
    // CdDriveLetterOfPath skips the device test.
    std::string device;
    std::string mountPoint;  // set by SetCdDrive; otherwise the mount table is asked
};

// Guards the map behind Table(). It is held for a lookup, a store or a copy, and released before
// the mount table is read.
std::mutex g_tableLock;

// Built on the first call: D maps to /dev/sr0, E to /dev/sr1, up to K for /dev/sr7. The result is
// a reference to the shared map, so callers hold g_tableLock while they use it.
std::map<wchar_t, DriveRow>& Table()
{
    static std::map<wchar_t, DriveRow> table = [] {
        std::map<wchar_t, DriveRow> t;
        for (int i = 0; i < 8; ++i) t[wchar_t(L'D' + i)] = {"/dev/sr" + std::to_string(i), ""};
        return t;
    }();
    return table;
}

// Resolves links, so that a link to a drive and the device node itself compare equal. A name that
// cannot be resolved comes back unchanged.
std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// The slash added to the folder stops "/media/cd2/a" from counting as below "/media/cd". The
// folder itself, written without a slash, is not below itself.
bool IsBelow(const std::string& path, const std::string& folder)
{
    if (folder.empty()) return false;
    std::string base = folder.back() == '/' ? folder : folder + "/";
    return path.compare(0, base.size(), base) == 0;
}

// Mount points of a device, from the mount table. Octal escapes (\040 for a blank) are
// decoded.
std::vector<std::string> MountPointsOf(const std::string& device)
{
    std::vector<std::string> points;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    const std::string wanted = RealPath(device);
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string source, target;
        if (!(fields >> source >> target)) continue;
        if (RealPath(source) != wanted) continue;
        std::string decoded;
        for (size_t i = 0; i < target.size(); ++i) {
            // A backslash with fewer than three characters after it is kept as it stands.
            // Otherwise "\040" is read in base 8 as 32, and i moves past the digits.
            if (target[i] == '\\' && i + 3 < target.size()) {
                decoded += static_cast<char>(std::strtol(target.substr(i + 1, 3).c_str(), nullptr, 8));
                i += 3;
            } else {
                decoded += target[i];
            }
        }
        points.push_back(decoded);
    }
    return points;
}

// ---- Table of contents ----------------------------------------------------------------------
void PutAddress(TRACK_DATA& entry, int lba)
{
    const int frames = lba + 150;  // addresses count the two seconds of lead-in
    // Minute, second and frame, at 75 frames a second. Sector 0 becomes 0:02:00. Sector 16000
    // gives 16150 frames, which is 3 minutes, 35 seconds and 25 frames.
    entry.Address[0] = 0;
    entry.Address[1] = static_cast<BYTE>(frames / (60 * 75));
    entry.Address[2] = static_cast<BYTE>((frames / 75) % 60);
    entry.Address[3] = static_cast<BYTE>(frames % 75);
}

// Reads the header for the track range, then one entry per track and one for the lead-out. A
// failure midway leaves toc partly filled, which is why DeviceIoControl passes a local one.
BOOL ReadTocFromDevice(int fd, CDROM_TOC& toc)
{
    cdrom_tochdr header {};
    if (::ioctl(fd, CDROMREADTOCHDR, &header) != 0) return FailErrno(errno);
    const int first = header.cdth_trk0, last = header.cdth_trk1;
    // The entries are last - first + 1 tracks plus the lead-out, hence the 2. Checking here keeps
    // the loop below inside TrackData.
    if (first < 1 || last < first || last - first + 2 > MAXIMUM_NUMBER_TRACKS) return Fail(ERROR_INVALID_DATA);
    toc.FirstTrack = static_cast<BYTE>(first);
    toc.LastTrack = static_cast<BYTE>(last);
    int n = 0;
    for (int track = first; track <= last + 1; ++track, ++n) {
        cdrom_tocentry entry {};
        // The extra pass, with track at last + 1, asks for the lead-out, whose address marks where
        // the last track ends.
        entry.cdte_track = static_cast<__u8>(track <= last ? track : CDROM_LEADOUT);
        entry.cdte_format = CDROM_LBA;
        if (::ioctl(fd, CDROMREADTOCENTRY, &entry) != 0) return FailErrno(errno);
        TRACK_DATA& data = toc.TrackData[n];
        data.Control = entry.cdte_ctrl & 0x0F;
        data.Adr = entry.cdte_adr & 0x0F;
        data.TrackNumber = entry.cdte_track;
        PutAddress(data, entry.cdte_addr.lba);
    }
    // The length leaves out its own two bytes: it counts the first and last track numbers (2) and
    // n entries, and is stored high byte first. Ten tracks give n = 11.
    const int length = 2 + n * static_cast<int>(sizeof(TRACK_DATA));
    toc.Length[0] = static_cast<BYTE>(length >> 8);
    toc.Length[1] = static_cast<BYTE>(length & 0xFF);
    return TRUE;
}

// Fills the whole buffer or fails; a file that ends early gives ERROR_HANDLE_EOF instead of a
// short count. pread leaves the descriptor's own position alone, so ReadFile on the same handle is
// not disturbed.
BOOL ReadExactly(int fd, void* buffer, size_t size, off_t offset)
{
    size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(fd, static_cast<char*>(buffer) + done, size - done, offset + off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return FailErrno(errno);
        if (got == 0) return Fail(ERROR_HANDLE_EOF);
        done += size_t(got);
    }
    return TRUE;
}

// ---- Raw reads -------------------------------------------------------------------------------
BOOL RawReadFromDevice(int fd, int lba, int sectors, BYTE* out)
{
    // The driver takes at most one second (75 sectors) of audio per request.
    while (sectors > 0) {
        // A request for 200 sectors goes out as 75, 75 and 50. If a later one fails, the earlier
        // sectors are already in out, but the whole read is reported as failed.
        const int n = sectors < 75 ? sectors : 75;
        cdrom_read_audio request {};
        request.addr.lba = lba;
        request.addr_format = CDROM_LBA;
        request.nframes = n;
        request.buf = out;
        if (::ioctl(fd, CDROMREADAUDIO, &request) != 0) return FailErrno(errno);
        lba += n;
        sectors -= n;
        out += size_t(n) * CDROM_RAW_SECTOR_SIZE;
    }
    return TRUE;
}

}  // namespace

// Takes the letter in either case and returns a copy, usable after the lock is gone. A letter
// without a row gives an empty string.
std::string CdDriveDevice(wchar_t letter)
{
    std::lock_guard<std::mutex> hold(g_tableLock);
    auto it = Table().find(towupper(letter));
    return it == Table().end() ? std::string() : it->second.device;
}

void SetCdDrive(wchar_t letter, const std::string& device, const std::string& mountPoint)
{
    std::lock_guard<std::mutex> hold(g_tableLock);
    // Replaces the whole row, so an empty mountPoint sends the drive back to the mount table. A
    // letter outside D to K gets a new row.
    Table()[towupper(letter)] = {device, mountPoint};
}

wchar_t CdDriveLetterOfPath(const std::wstring& path)
{
    // A path such as "d:/a" is answered from its text alone, without asking whether the table has
    // that drive.
    if (path.size() >= 2 && path[1] == L':' && iswalpha(path[0])) return towupper(path[0]);
    const std::string native = ToUtf8(path);
    std::map<wchar_t, DriveRow> rows;
    {
        // Working on a copy keeps the file system calls below outside the lock.
        std::lock_guard<std::mutex> hold(g_tableLock);
        rows = Table();
    }
    // Mount points set by SetCdDrive are tried for all drives before any device is looked at. The
    // map is sorted, so the lowest matching letter wins.
    for (const auto& [letter, row] : rows)
        if (IsBelow(native, row.mountPoint)) return letter;
    for (const auto& [letter, row] : rows) {
        if (row.device.empty() || ::access(row.device.c_str(), F_OK) != 0) continue;
        for (const std::string& point : MountPointsOf(row.device))
            if (IsBelow(native, point)) return letter;
    }
    return 0;
}

namespace win32 {

bool CdDevicePathOf(const wchar_t* name, std::string& device)
{
    // "\\.\X:" and nothing more.
    if (!name || std::wcslen(name) != 6 || std::wcsncmp(name, L"\\\\.\\", 4) != 0 || name[5] != L':') return false;
    // A letter without a drive leaves device empty and gives false; CreateFileW then treats the
    // name as an ordinary path.
    device = CdDriveDevice(name[4]);
    return !device.empty();
}

}  // namespace win32

BOOL DeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     DWORD* returned, LPVOID overlapped)
{
    if (returned) *returned = 0;
    if (overlapped) return Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<KernelObject> keep;
    const int fd = FileDescriptorOf(handle, keep);
    if (fd < 0) return Fail(ERROR_INVALID_HANDLE);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FailErrno(errno);
    // A regular file is taken as a disc image: a CDROM_TOC at its start, then the raw sectors one
    // after another. Anything else is asked through the CD-ROM ioctls.
    const bool image = S_ISREG(st.st_mode);

    if (code == IOCTL_CDROM_READ_TOC) {
        if (!out || outSize < sizeof(CDROM_TOC)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        // Filled locally first, so the caller's buffer stays untouched when the read fails.
        CDROM_TOC toc {};
        if (!(image ? ReadExactly(fd, &toc, sizeof toc, 0) : ReadTocFromDevice(fd, toc))) return FALSE;
        std::memcpy(out, &toc, sizeof toc);
        if (returned) *returned = sizeof toc;
        return TRUE;
    }
    if (code == IOCTL_CDROM_RAW_READ) {
        if (!in || inSize < sizeof(RAW_READ_INFO)) return Fail(ERROR_INVALID_PARAMETER);
        RAW_READ_INFO info;
        std::memcpy(&info, in, sizeof info);
        // The offset counts cooked sectors although raw ones are returned: 100 *
        // CDROM_COOKED_SECTOR_SIZE means sector 100. A remainder is dropped.
        const int64_t lba = info.DiskOffset.QuadPart / CDROM_COOKED_SECTOR_SIZE;
        // The sector number must fit the int that the driver request takes, hence INT_MAX.
        if (info.TrackMode != CDDA || lba < 0 || lba > INT_MAX || info.SectorCount > 0xFFFF)
            return Fail(ERROR_INVALID_PARAMETER);
        const size_t bytes = size_t(info.SectorCount) * CDROM_RAW_SECTOR_SIZE;
        if (!out || outSize < bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
        // In an image, sector n starts at sizeof(CDROM_TOC) + n * CDROM_RAW_SECTOR_SIZE.
        BOOL ok = image ? ReadExactly(fd, out, bytes, off_t(sizeof(CDROM_TOC)) + off_t(lba) * CDROM_RAW_SECTOR_SIZE)
                        : RawReadFromDevice(fd, int(lba), int(info.SectorCount), static_cast<BYTE*>(out));
        if (!ok) return FALSE;
        if (returned) *returned = static_cast<DWORD>(bytes);
        return TRUE;
    }
    return Fail(ERROR_INVALID_FUNCTION);
}
