// Per-thread last error, errno mapping and debug output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "error/Win32Private.h"
#include "win32/Error.h"

namespace {
// Each thread has its own value, so a failure in one cannot overwrite the code another is about to
// read.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

namespace win32 {

// Several errno values share one code, so the mapping cannot be reversed. Values not listed become
// ERROR_INVALID_PARAMETER.
DWORD ErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_ACCESS_DENIED;  // a planted link that we refuse to follow
    case ENOSPC: return ERROR_DISK_FULL;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EAGAIN: return ERROR_SHARING_VIOLATION;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    default: return ERROR_INVALID_PARAMETER;
    }
}

BOOL FailErrno(int err)
{
    SetLastError(ErrorFromErrno(err));
    return FALSE;
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

}  // namespace win32

void OutputDebugStringW(LPCWSTR text)
{
    // The variable only has to exist; its value is not looked at.
    if (!text || !std::getenv("BV_DEBUG_OUTPUT")) return;
    std::string narrow = win32::ToUtf8(text);
    // One lock for all threads keeps a message and its flush together. The conversion above needs
    // no lock.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    std::fputs(narrow.c_str(), stderr);
    std::fflush(stderr);
}

void OutputDebugStringA(LPCSTR text)
{
    // Null is tested here because the conversion runs before OutputDebugStringW can make its own
    // test.
    if (text) OutputDebugStringW(win32::FromUtf8(text).c_str());
}
