#pragma once
// CD-ROM drives: the drive table (drive letters to Linux CD devices) and the two
// device requests the CD-audio reader makes, over Linux's CD-ROM ioctls.
//
// CreateFileW(L"\\\\.\\E:") opens the device of drive E. The table starts with D: to
// K: on /dev/sr0 to /dev/sr7; SetCdDrive changes a row. A path names a drive when it
// starts with "X:" or lies below the mount point of that drive's device (the mount
// table, or the mount point given to SetCdDrive).
//
// A regular file may stand in for a device (tests, disc images): it holds the table of
// contents as IOCTL_CDROM_READ_TOC returns it (804 bytes), followed by the raw 2352-byte
// sectors from sector 0 on.
#include <string>

#include "win32/File.h"
#include "win32/Types.h"

#define IOCTL_CDROM_READ_TOC 0x00024000
#define IOCTL_CDROM_RAW_READ 0x0002403E
#define MAXIMUM_NUMBER_TRACKS 100
#define CDROM_RAW_SECTOR_SIZE 2352
#define CDROM_COOKED_SECTOR_SIZE 2048

struct TRACK_DATA {
    BYTE Reserved;
    BYTE Control : 4;  // bit 2 (0x04) set: a data track
    BYTE Adr : 4;
    BYTE TrackNumber;  // 0xAA for the lead-out
    BYTE Reserved1;
    BYTE Address[4];   // 0, minutes, seconds, frames (2 seconds of lead-in included)
};

struct CDROM_TOC {
    BYTE Length[2];  // big-endian byte count of what follows these two bytes
    BYTE FirstTrack;
    BYTE LastTrack;
    TRACK_DATA TrackData[MAXIMUM_NUMBER_TRACKS];  // the tracks, then the lead-out
};
static_assert(sizeof(CDROM_TOC) == 804, "the table of contents is 804 bytes");

enum TRACK_MODE_TYPE { YellowMode2, XAForm2, CDDA, RawWithC2AndSubCode, RawWithC2, RawWithSubCode };

struct RAW_READ_INFO {
    LARGE_INTEGER DiskOffset;  // sector x 2048
    ULONG SectorCount;
    TRACK_MODE_TYPE TrackMode;
};
static_assert(sizeof(RAW_READ_INFO) == 16, "the raw-read record is 16 bytes");

// IOCTL_CDROM_READ_TOC (output: a CDROM_TOC) and IOCTL_CDROM_RAW_READ (input: a
// RAW_READ_INFO with TrackMode CDDA; output: SectorCount x 2352 bytes). Overlapped I/O is
// not supported. FALSE with the last error set on failure.
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     DWORD* returned, LPVOID overlapped);

// The device of a drive letter ("" when the table has none).
std::string CdDriveDevice(wchar_t letter);
// Sets a drive's device and, when not empty, the folder where its disc is mounted.
void SetCdDrive(wchar_t letter, const std::string& device, const std::string& mountPoint);
// The drive letter a path lies on, 0 when it is on no CD drive of the table.
wchar_t CdDriveLetterOfPath(const std::wstring& path);
