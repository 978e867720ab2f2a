#pragma once
// Files and folders of our Windows API subset, over POSIX. Paths are wide text in the
// native form ("/" separates; "\" is an ordinary character). Failures set the last error
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS,
// ERROR_FILENAME_EXCED_RANGE...). Sizes and offsets are 64-bit. Paths longer than
// PATH_MAX (4096 bytes in UTF-8) are refused with ERROR_FILENAME_EXCED_RANGE.
#include <cstdio>

#include "win32/Handle.h"
#include "win32/Types.h"

struct FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; };  // 100 ns since 1601-01-01 UTC
union LARGE_INTEGER {
    struct { DWORD LowPart; LONG HighPart; } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct { DWORD LowPart; DWORD HighPart; } u;
    ULONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;
using PULARGE_INTEGER = ULARGE_INTEGER*;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;    // the status-change time here
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];  // names of 260 characters or more are cut
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

struct SECURITY_ATTRIBUTES { DWORD nLength; LPVOID lpSecurityDescriptor; BOOL bInheritHandle; };
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))
#define INVALID_FILE_SIZE (static_cast<DWORD>(0xFFFFFFFF))

#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

// Handles of open files. The share modes have no meaning here and are ignored; the
// attributes and template file too. Opening never follows a symbolic link in the last
// component when the file is created (CREATE_NEW).
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, LPVOID overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, LPVOID overlapped);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
BOOL SetEndOfFile(HANDLE file);

// Folder listing. The pattern's last component may hold "*" and "?" (matched with
// fnmatch); "." and ".." are listed like on Windows.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

// Attributes and existence. Symbolic links are followed except by the delete functions.
DWORD GetFileAttributesW(LPCWSTR path);
BOOL PathFileExistsW(LPCWSTR path);
BOOL PathIsDirectoryW(LPCWSTR path);
// Removes the last component (and the separator before it) in place; TRUE when
// something was removed. "/" stays "/".
BOOL PathRemoveFileSpecW(LPWSTR path);

// Creating, moving and deleting. CreateDirectoryW makes one folder (mode 0777 less the
// umask); DeleteFileW and RemoveDirectoryW remove a symbolic link itself, never its target.
// MoveFileExW replaces the target only with MOVEFILE_REPLACE_EXISTING and copies across
// file systems only with MOVEFILE_COPY_ALLOWED. CopyFileW with failIfExists never
// overwrites; it copies through a temporary file in the target folder and renames it.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);

// Folders of the process. The lengths are in characters, the terminating NUL included
// in `size`; the results are the length written (without NUL), or the length needed
// (with NUL) when the buffer is too small, or 0 on failure.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);            // $TMPDIR or /tmp, with a trailing "/"
DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart);  // lexical, no links resolved
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR buffer, DWORD size);  // the path as it is, when it exists
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);      // "/usr/lib"
BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);       // statvfs of the folder's file system

// C run-time file functions with wide paths. The mode is fopen's, plus the run time's
// ", ccs=UTF-16LE" / ", ccs=UNICODE" / ", ccs=UTF-8" suffix: a file opened for writing
// with UTF-16LE gets the byte-order mark FF FE when it is empty. The stream itself is a
// byte stream. "x" in the mode (create only, never overwrite) opens with O_EXCL|O_NOFOLLOW.
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);
int _wfopen_s(FILE** file, const wchar_t* path, const wchar_t* mode);  // 0 or an errno value
int _waccess(const wchar_t* path, int mode);
int _wmkdir(const wchar_t* path);
int _wremove(const wchar_t* path);
int _wrename(const wchar_t* from, const wchar_t* to);
