// File handles, folder listing, attributes and the create/move/delete functions.
//
// Sections: helpers · file handles · folder listing · attributes · creating, moving,
// deleting · folders of the process · C run-time functions.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "cdrom/CdDevices.h"
#include "error/Win32Private.h"
#include "win32/File.h"
#include "win32/AtomicFile.h"

using namespace win32;

namespace {

// Owns the descriptor and closes it in the destructor. That runs when the last shared_ptr goes, so
// a call still holding the object keeps the descriptor open after its handle is removed.
struct FileObject : KernelObject {
    explicit FileObject(int f) : KernelObject(Kind::File), fd(f) {}
    ~FileObject() override { if (fd >= 0) ::close(fd); }
    int fd;
};

struct FindObject : KernelObject {
    FindObject() : KernelObject(Kind::Find) {}
    ~FindObject() override { if (dir) ::closedir(dir); }
    // Stays null for a search without wildcards. FindNextFileW takes that as the end of the
    // listing, and the destructor has nothing to close.
    DIR* dir = nullptr;
    std::string folder;   // with a trailing "/"
    std::string pattern;  // fnmatch pattern of the names
};

FILETIME ToFileTime(const struct timespec& ts)
{
    // 100 ns intervals between 1601-01-01 and 1970-01-01.
    constexpr std::uint64_t kEpochDelta = 116444736000000000ULL;
    // One second after the 1970 epoch gives 116444736010000000. For a time before 1970 the
    // unsigned sum wraps around and still lands on the right value, as far back as 1601.
    std::uint64_t v = kEpochDelta + std::uint64_t(ts.tv_sec) * 10000000ULL + std::uint64_t(ts.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFF), static_cast<DWORD>(v >> 32)};
}

// Builds the flags from the mode bits and the name. READONLY means that nobody has a write bit; it
// does not tell whether this process may write.
DWORD AttributesOf(const struct stat& st, const std::string& name, bool isLink)
{
    DWORD a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) a |= FILE_ATTRIBUTE_READONLY;
    // name may be a full path (from GetFileAttributesW) or a bare name (from FillFindData), so the
    // last component is cut out first. "/home/.cache" is tested as ".cache" and becomes hidden.
    std::size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!base.empty() && base[0] == '.' && base != "." && base != "..") a |= FILE_ATTRIBUTE_HIDDEN;
    if (isLink) a |= FILE_ATTRIBUTE_REPARSE_POINT;
    // NORMAL stands for the absence of other flags, so it is set only when nothing else was.
    if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
    return a;
}

// Describes the target of a link but flags the entry as a link: a link to a folder gets both
// DIRECTORY and REPARSE_POINT. Nothing is reported when the entry cannot be examined; its fields
// then come from zeroed structures.
void FillFindData(const std::string& folder, const char* name, WIN32_FIND_DATAW* data)
{
    std::memset(data, 0, sizeof *data);
    std::string full = folder + name;
    struct stat st {};
    struct stat lst {};
    bool isLink = ::lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    if (::stat(full.c_str(), &st) != 0) st = lst;  // a dangling link describes itself
    data->dwFileAttributes = AttributesOf(st, name, isLink);
    // This is the inode change time, which also moves when the mode or the owner changes, so it is
    // not a fixed date of birth.
    data->ftCreationTime = ToFileTime(st.st_ctim);
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : std::uint64_t(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    std::wstring wide = FromUtf8(name);
    // A longer name is cut to MAX_PATH - 1 characters, which leaves room for the closing NUL.
    std::size_t n = wide.size() < MAX_PATH - 1 ? wide.size() : MAX_PATH - 1;
    std::wmemcpy(data->cFileName, wide.c_str(), n);
    data->cFileName[n] = 0;
}

// Moves the directory stream on to the next matching name, in the order readdir gives, which is
// not sorted. "*" also matches names with a leading dot, "." and ".." among them, because
// FNM_PERIOD is not passed.
bool NextMatch(FindObject& find, WIN32_FIND_DATAW* data)
{
    while (struct dirent* entry = ::readdir(find.dir)) {
        if (::fnmatch(find.pattern.c_str(), entry->d_name, FNM_NOESCAPE) == 0) {
            FillFindData(find.folder, entry->d_name, data);
            return true;
        }
    }
    return false;
}

// Fills a caller's buffer: the length written, or the length needed with its NUL.
DWORD CopyOut(const std::wstring& text, LPWSTR buffer, DWORD size)
{
    // A text of 5 characters needs a size of 6. With size 5 the result is 6 and the buffer is left
    // alone; with size 6 the result is 5. Callers can therefore tell success by a result below the
    // size they gave.
    if (!buffer || size <= text.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<DWORD>(text.size() + 1);
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// Follows links, so a link to a folder counts as one. A path that cannot be examined counts as no
// folder.
bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies a regular file's bytes through a temporary file beside the target, so an
// existing target is never left half-written.
BOOL CopyBytes(const std::string& from, const std::string& to, bool failIfExists)
{
    // The source is opened before anything is done at the target, so a missing source leaves the
    // target's folder untouched.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return FailErrno(errno);
    const int err = bv::file::CopyThroughTemp(in, to, !failIfExists);
    ::close(in);
    // The general mapping would turn EEXIST into ERROR_ALREADY_EXISTS; a copy reports
    // ERROR_FILE_EXISTS instead.
    if (err == EEXIST) return Fail(ERROR_FILE_EXISTS);
    if (err == EISDIR) return Fail(ERROR_ACCESS_DENIED);
    if (err != 0) return FailErrno(err);
    return TRUE;
}

}  // namespace

// ---- File handles -------------------------------------------------------------------------------

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile)
{
    std::string native;
    // "\\.\X:" opens the device of a CD drive (see win32/CdRom.h), without blocking
    // on a drive that holds no disc.
    const bool device = CdDevicePathOf(path, native);
    // CdDevicePathOf has already filled native for a drive name. Other names are converted here,
    // and NativePath sets the last error when it refuses one.
    if (!device && !NativePath(path, native)) return INVALID_HANDLE_VALUE;
    int oflags = O_CLOEXEC | (device ? O_NONBLOCK : 0);
    bool r = access & GENERIC_READ, w = access & GENERIC_WRITE;
    // Access with neither GENERIC_READ nor GENERIC_WRITE ends up as a read-only open.
    oflags |= (r && w) ? O_RDWR : (w ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    // O_EXCL makes the test for an existing name and the creation one step, and a link at that
    // name counts as existing.
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // Linux would open a folder read-only without complaint, so folders are turned away before the
    // open, whatever the disposition.
    if (IsFolder(native)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Has to be asked before the open, because afterwards a file just created and one that stood
    // there look the same.
    bool existed = ::access(native.c_str(), F_OK) == 0;
    int fd = ::open(native.c_str(), oflags, 0666);
    if (fd < 0) {
        int e = errno;
        SetLastError(e == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(e));
        return INVALID_HANDLE_VALUE;
    }
    // Windows reports an existing file for these two dispositions through the last error.
    SetLastError((existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                          : ERROR_SUCCESS);
    // From here the object owns the descriptor, which is closed with the last reference to it.
    return AddHandle(std::make_shared<FileObject>(fd));
}

namespace win32 {

// For a handle of another kind, keep is cleared and the result is -1.
int FileDescriptorOf(HANDLE handle, std::shared_ptr<KernelObject>& keep)
{
    auto f = FindHandleAs<FileObject>(handle, KernelObject::Kind::File);
    keep = f;
    return f ? f->fd : -1;
}

}  // namespace win32

// Repeats short reads until toRead bytes are there or the file ends. Reaching the end is a
// success: a caller sees it as *read below toRead, and as 0 when nothing was left.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, LPVOID overlapped)
{
    if (read) *read = 0;
    auto f = FindHandleAs<FileObject>(file, KernelObject::Kind::File);
    if (!f) return Fail(ERROR_INVALID_HANDLE);
    // A null buffer is accepted when nothing is to be read.
    if (!buffer && toRead) return Fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    while (done < toRead) {
        ssize_t got = ::read(f->fd, static_cast<char*>(buffer) + done, toRead - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Reports the bytes that arrived before the error; the file position has moved past
            // them.
            if (read) *read = done;
            return FailErrno(errno);
        }
        if (got == 0) break;
        done += static_cast<DWORD>(got);
    }
    if (read) *read = done;
    return TRUE;
}

// Goes on after a short write until everything is handed over. On an error, *written tells how
// much went out before it, so the file may hold part of the data.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, LPVOID overlapped)
{
    if (written) *written = 0;
    auto f = FindHandleAs<FileObject>(file, KernelObject::Kind::File);
    if (!f) return Fail(ERROR_INVALID_HANDLE);
    if (!buffer && toWrite) return Fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t w = ::write(f->fd, static_cast<const char*>(buffer) + done, toWrite - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (written) *written = done;
            return FailErrno(errno);
        }
        done += static_cast<DWORD>(w);
    }
    if (written) *written = done;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto f = FindHandleAs<FileObject>(file, KernelObject::Kind::File);
    if (!f) return Fail(ERROR_INVALID_HANDLE);
    return ::fsync(f->fd) == 0 ? TRUE : FailErrno(errno);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    auto f = FindHandleAs<FileObject>(file, KernelObject::Kind::File);
    // A bad handle is reported ahead of a null size.
    if (!f || !size) return Fail(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return FailErrno(errno);
    size->QuadPart = st.st_size;
    return TRUE;
}

// Splits the 64-bit size in two: a file of 5368709120 bytes (5 GiB) gives 1 in *sizeHigh and
// returns 1073741824. On failure *sizeHigh is not written.
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(std::uint64_t(size.QuadPart) >> 32);
    // The low half of a valid size can equal INVALID_FILE_SIZE. Clearing the last error lets a
    // caller tell that case from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(std::uint64_t(size.QuadPart) & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method)
{
    auto f = FindHandleAs<FileObject>(file, KernelObject::Kind::File);
    if (!f) return Fail(ERROR_INVALID_HANDLE);
    // The -1 marks an unknown method, which the next line turns into an error.
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) return Fail(ERROR_INVALID_PARAMETER);
    // A position past the end is accepted, and the file does not grow until something is written
    // there. One before the start fails and leaves the position as it was.
    off_t pos = ::lseek(f->fd, static_cast<off_t>(distance.QuadPart), whence);
    if (pos < 0) return FailErrno(errno);
    if (newPosition) newPosition->QuadPart = pos;
    return TRUE;
}

// Makes the current position the file's length, so SetFilePointerEx comes first. A shorter file
// loses its tail, a longer one is filled with zeros, and the position stays.
BOOL SetEndOfFile(HANDLE file)
{
    auto f = FindHandleAs<FileObject>(file, KernelObject::Kind::File);
    if (!f) return Fail(ERROR_INVALID_HANDLE);
    off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f->fd, pos) != 0) return FailErrno(errno);
    return TRUE;
}

// ---- Folder listing -------------------------------------------------------------------------------

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
    std::string native;
    if (!data) { SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE; }
    if (!NativePath(pattern, native)) return INVALID_HANDLE_VALUE;
    auto find = std::make_shared<FindObject>();
    std::size_t slash = native.find_last_of('/');
    find->folder = slash == std::string::npos ? std::string("./") : native.substr(0, slash + 1);
    find->pattern = slash == std::string::npos ? native : native.substr(slash + 1);
    // A path that ends in "/" leaves no name to look for.
    if (find->pattern.empty()) { SetLastError(ERROR_FILE_NOT_FOUND); return INVALID_HANDLE_VALUE; }
    if (find->pattern == "*.*") find->pattern = "*";  // Windows' "every name", dot or not
    // Only "*" and "?" are wildcards, as on Windows; "[" and "\" are plain characters of a
    // name ("song [live].mp3"), so they are made literal for fnmatch.
    bool wild = find->pattern.find_first_of("*?") != std::string::npos;
    if (wild) {
        std::string literal;
        for (char c : find->pattern) {
            // "[[]" is a set holding just "[", so "song [live]*" becomes "song [[]live]*"; a lone
            // "]" is already plain. Backslashes are dealt with by FNM_NOESCAPE in NextMatch. A
            // name without wildcards skips this step because it is used as a path below.
            if (c == '[') literal += "[[]";
            else literal.push_back(c);
        }
        find->pattern = literal;
    }
    if (!wild) {
        // A plain name: describe that one entry (no listing needed).
        struct stat st {};
        std::string full = find->folder + find->pattern;
        // lstat finds a dangling link too, which stat would report as missing.
        if (::lstat(full.c_str(), &st) != 0) {
            int e = errno;
            // ENOENT alone does not tell whether the name or its folder is missing, so the folder
            // is asked separately.
            SetLastError(e == ENOENT && !IsFolder(find->folder) ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(e));
            return INVALID_HANDLE_VALUE;
        }
        FillFindData(find->folder, find->pattern.c_str(), data);
        find->dir = nullptr;
        return AddHandle(find);
    }
    find->dir = ::opendir(find->folder.c_str());
    if (!find->dir) {
        int e = errno;
        SetLastError(e == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(e));
        return INVALID_HANDLE_VALUE;
    }
    // The first entry is fetched before a handle exists. When nothing matches, find goes out of
    // scope and its destructor closes the directory.
    if (!NextMatch(*find, data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return AddHandle(find);
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data)
{
    auto find = FindHandleAs<FindObject>(handle, KernelObject::Kind::Find);
    if (!find || !data) return Fail(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    // A null dir means that FindFirstFileW already delivered the one entry of a plain name. A
    // listing that has run out gives the same error.
    if (!find->dir || !NextMatch(*find, data)) return Fail(ERROR_NO_MORE_FILES);
    return TRUE;
}

BOOL FindClose(HANDLE handle)
{
    // The kind is checked first, so a file or thread handle passed by mistake is refused and stays
    // open.
    if (!FindHandleAs<FindObject>(handle, KernelObject::Kind::Find)) return Fail(ERROR_INVALID_HANDLE);
    return CloseHandle(handle);
}

// ---- Attributes ----------------------------------------------------------------------------------

DWORD GetFileAttributesW(LPCWSTR path)
{
    std::string native;
    if (!NativePath(path, native)) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    // stat follows links, so a dangling link fails here, although FindFirstFileW can list it.
    if (::stat(native.c_str(), &st) != 0) {
        FailErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat lst {};
    bool isLink = ::lstat(native.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    return AttributesOf(st, native, isLink);
}

BOOL PathFileExistsW(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

BOOL PathIsDirectoryW(LPCWSTR path)
{
    DWORD a = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the DIRECTORY bit too, so it must be ruled out
    // before the bit is tested.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

// Cuts the last component off in place, with "/" as the separator: "/a/b/" becomes "/a", "/a"
// becomes "/", and "a" becomes an empty string. FALSE means that there was nothing to remove, as
// for "/" alone.
BOOL PathRemoveFileSpecW(LPWSTR path)
{
    if (!path || !*path) return FALSE;
    std::size_t len = std::wcslen(path);
    while (len > 1 && path[len - 1] == L'/') path[--len] = 0;  // a trailing separator is not a component
    wchar_t* slash = std::wcsrchr(path, L'/');
    if (!slash) {
        path[0] = 0;
        return TRUE;
    }
    if (slash == path) {  // "/name" keeps the root
        if (path[1] == 0) return FALSE;
        path[1] = 0;
        return TRUE;
    }
    *slash = 0;
    return TRUE;
}

// ---- Creating, moving, deleting --------------------------------------------------------------------

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security)
{
    std::string native;
    if (!NativePath(path, native)) return FALSE;
    // Creates one level; the parent must exist. A name already in use gives ERROR_ALREADY_EXISTS,
    // whether it is a folder or a file.
    if (::mkdir(native.c_str(), 0777) != 0) return FailErrno(errno);
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    std::string native;
    if (!NativePath(path, native)) return FALSE;
    struct stat st {};
    if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link to a folder is removed as the link, never through it.
        return ::unlink(native.c_str()) == 0 ? TRUE : FailErrno(errno);
    }
    // POSIX lets rmdir report a folder with contents as EEXIST or ENOTEMPTY. Both are turned into
    // ERROR_DIR_NOT_EMPTY; EEXIST would otherwise come out as ERROR_ALREADY_EXISTS.
    if (::rmdir(native.c_str()) != 0) return FailErrno(errno == EEXIST ? ENOTEMPTY : errno);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path)
{
    std::string native;
    if (!NativePath(path, native)) return FALSE;
    struct stat st {};
    // lstat looks at the name itself, so a link to a folder passes the folder test and is deleted
    // as a link, with its target left alone.
    if (::lstat(native.c_str(), &st) != 0) return FailErrno(errno);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(native.c_str()) != 0) return FailErrno(errno);
    return TRUE;
}

// Tries a rename first. Only when that fails with EXDEV, because the two paths lie on different
// file systems, does it fall back to copying the file and deleting the source.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    std::string src, dst;
    if (!NativePath(from, src) || !NativePath(to, dst)) return FALSE;
    struct stat st {};
    // Also needed further down, where a folder is refused for the copy across file systems.
    if (::lstat(src.c_str(), &st) != 0) return FailErrno(errno);
    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    int err = 0;
    if (!replace) {
        // The test for an existing target and the move are one step.
        err = bv::file::RenameNoReplace(src, dst);
        if (err == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    } else {
        struct stat dt {};
        // rename would let a folder take the place of an empty one, so a folder at the target is
        // refused here first.
        if (::lstat(dst.c_str(), &dt) == 0 && S_ISDIR(dt.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        if (::rename(src.c_str(), dst.c_str()) != 0) err = errno;
    }
    if (err == 0) return TRUE;
    if (err != EXDEV) return FailErrno(err);
    if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(st.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
    // CopyBytes has set the last error when it fails, and the source is still in place.
    if (!CopyBytes(src, dst, !replace)) return FALSE;
    // The move is done only once the source is gone. When it cannot be removed, a copy
    // made where nothing stood goes again, so the failed move leaves things as they were;
    // a replaced target keeps the copy (its old content was given up by the caller).
    if (::unlink(src.c_str()) != 0) {
        // Saved because the unlink of the copy can change errno.
        err = errno;
        if (!replace) ::unlink(dst.c_str());
        return FailErrno(err);
    }
    return TRUE;
}

// Without the replace flag an existing target makes the move fail, while a move to another file
// system may still be done by copying.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists)
{
    std::string src, dst;
    if (!NativePath(from, src) || !NativePath(to, dst)) return FALSE;
    // An early answer that spares the copying. CopyBytes still refuses a target that appears after
    // this test.
    if (failIfExists && ::access(dst.c_str(), F_OK) == 0) return Fail(ERROR_FILE_EXISTS);
    return CopyBytes(src, dst, failIfExists);
}

// ---- Folders of the process ---------------------------------------------------------------------

DWORD GetTempPathW(DWORD size, LPWSTR buffer)
{
    std::string folder;
    const char* env = std::getenv("TMPDIR");
    // TMPDIR counts only when it is an absolute path to an existing folder; a relative one would
    // change its meaning with the current directory.
    if (env && *env == '/' && IsFolder(env)) folder = env;
    else folder = "/tmp";
    if (folder.back() != '/') folder.push_back('/');
    return CopyOut(FromUtf8(folder), buffer, size);
}

// Works on the text alone: links are not resolved and the path need not exist. With "/home/u" as
// current directory, "../a/./b" becomes "/home/a/b".
DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart)
{
    if (filePart) *filePart = nullptr;
    std::string native;
    if (!NativePath(name, native)) return 0;
    std::string full;
    if (native[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) { FailErrno(errno); return 0; }
        full = cwd;
        full.push_back('/');
    }
    full += native;
    // Lexical clean-up: "." and empty components go, ".." takes one back (never past "/").
    std::vector<std::string> parts;
    std::size_t i = 0;
    // The "<=" allows one last pass at the end of the text, where an empty part is dropped. Since
    // i is set to j + 1, the pass that reaches the end also stops the loop.
    while (i <= full.size()) {
        std::size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        std::string part = full.substr(i, j - i);
        if (part == "..") { if (!parts.empty()) parts.pop_back(); }
        else if (!part.empty() && part != ".") parts.push_back(part);
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    if (out.empty()) out = "/";
    // A closing "/" in the input is put back, as the clean-up drops it. Such a path has no file
    // part, so *filePart stays null.
    bool trailing = native.size() > 1 && native.back() == '/' && out != "/";
    if (trailing) out.push_back('/');
    if (out.size() >= PATH_MAX) { SetLastError(ERROR_FILENAME_EXCED_RANGE); return 0; }
    std::wstring wide = FromUtf8(out);
    DWORD r = CopyOut(wide, buffer, size);
    // CopyOut returns the bare length only when it has written the text. When the buffer is too
    // small the result is one more, and *filePart must not point into it.
    if (r == wide.size() && filePart && !trailing) {
        wchar_t* slash = std::wcsrchr(buffer, L'/');
        if (slash && slash[1]) *filePart = slash + 1;
    }
    return r;
}

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR buffer, DWORD size)
{
    std::string native;
    if (!NativePath(shortPath, native)) return 0;
    if (::access(native.c_str(), F_OK) != 0) { FailErrno(errno); return 0; }
    // The path comes back as it was given once it is known to exist. NativePath has refused null
    // by now, so building the string from shortPath is valid.
    return CopyOut(shortPath, buffer, size);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer)
{
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) { FailErrno(errno); return 0; }
    return CopyOut(FromUtf8(cwd), buffer, size);
}

BOOL SetCurrentDirectoryW(LPCWSTR path)
{
    std::string native;
    if (!NativePath(path, native)) return FALSE;
    // The current directory belongs to the whole process, so relative paths used by other threads
    // change their meaning too.
    return ::chdir(native.c_str()) == 0 ? TRUE : FailErrno(errno);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size)
{
    return static_cast<UINT>(CopyOut(L"/usr/lib", buffer, size));
}

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree)
{
    std::string native;
    if (!NativePath(folder, native)) return FALSE;
    struct statvfs vfs {};
    if (::statvfs(native.c_str(), &vfs) != 0) return FailErrno(errno);
    // f_bavail leaves out the blocks reserved for the superuser and f_bfree counts them, so this
    // figure can be below totalFree. The counts are in units of f_frsize and are widened before
    // multiplying: 1000 units of 4096 give 4096000 bytes.
    if (freeToCaller) freeToCaller->QuadPart = ULONGLONG(vfs.f_bavail) * vfs.f_frsize;
    if (total) total->QuadPart = ULONGLONG(vfs.f_blocks) * vfs.f_frsize;
    if (totalFree) totalFree->QuadPart = ULONGLONG(vfs.f_bfree) * vfs.f_frsize;
    return TRUE;
}

// ---- C run-time functions -------------------------------------------------------------------------

FILE* _wfopen(const wchar_t* path, const wchar_t* mode)
{
    FILE* file = nullptr;
    // Passes the result code on through errno, which becomes 0 on success. On failure file is
    // still null.
    errno = _wfopen_s(&file, path, mode);
    return file;
}

int _wfopen_s(FILE** file, const wchar_t* path, const wchar_t* mode)
{
    if (!file) return EINVAL;
    *file = nullptr;
    if (!mode) return EINVAL;
    std::string native;
    // NativePath reports through the last error, while this function returns errno values, so the
    // code is translated back. A null or empty path gives ENOENT.
    if (!NativePath(path, native)) return GetLastError() == ERROR_FILENAME_EXCED_RANGE ? ENAMETOOLONG : ENOENT;
    std::wstring m(mode);
    std::wstring encoding;
    std::size_t comma = m.find(L',');
    if (comma != std::wstring::npos) {
        // "w, ccs=UTF-16LE" is split into the mode "w" and the encoding "UTF-16LE". Text after the
        // comma without "ccs=" is ignored.
        std::wstring rest = m.substr(comma + 1);
        m.resize(comma);
        std::size_t eq = rest.find(L"ccs=");
        if (eq != std::wstring::npos) encoding = rest.substr(eq + 4);
        while (!encoding.empty() && (encoding.back() == L' ')) encoding.pop_back();
    }
    while (!m.empty() && m.back() == L' ') m.pop_back();
    std::string cmode;
    bool exclusive = false;
    for (wchar_t c : m) {
        // Copies what fopen understands: "rt" becomes "r" and "wb+" stays as it is. A character
        // that is not listed here makes the whole call fail.
        if (c == L'r' || c == L'w' || c == L'a' || c == L'+' || c == L'b') cmode.push_back(char(c));
        else if (c == L'x') exclusive = true;
        else if (c == L't' || c == L'N' || c == L'e') continue;  // text mode and no-inherit: always so here
        else return EINVAL;
    }
    if (cmode.empty() || (cmode[0] != 'r' && cmode[0] != 'w' && cmode[0] != 'a')) return EINVAL;
    // fopen can open a folder for reading on Linux, so it is refused beforehand.
    if (IsFolder(native)) return EISDIR;
    FILE* f = nullptr;
    if (exclusive) {
        if (cmode[0] != 'w') return EINVAL;
        // Opened by hand so that O_NOFOLLOW can be given; fdopen then wraps the descriptor.
        int fd = ::open(native.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC |
                                           (cmode.find('+') != std::string::npos ? O_RDWR : O_WRONLY), 0666);
        if (fd < 0) return errno;
        f = ::fdopen(fd, cmode.c_str());
        // errno is saved before close can change it. After a successful fdopen the stream owns the
        // descriptor.
        if (!f) { int e = errno; ::close(fd); return e; }
    } else {
        cmode.push_back('e');  // close on exec
        f = std::fopen(native.c_str(), cmode.c_str());
        if (!f) return errno;
    }
    // Of the modes, just "r" without "+" cannot write.
    bool writes = cmode[0] != 'r' || cmode.find('+') != std::string::npos;
    if (writes && (encoding == L"UTF-16LE" || encoding == L"UNICODE")) {
        // The run time starts an empty Unicode file with its byte-order mark.
        std::fseek(f, 0, SEEK_END);
        // Position 0 at the end means an empty file, so appending to a file with contents adds no
        // second mark.
        if (std::ftell(f) == 0) {
            static const unsigned char kBom[2] = {0xFF, 0xFE};
            std::fwrite(kBom, 1, 2, f);
            std::fflush(f);
        }
    }
    *file = f;
    return 0;
}

int _waccess(const wchar_t* path, int mode)
{
    std::string native;
    if (!NativePath(path, native)) { errno = ENOENT; return -1; }
    // The mask keeps the read (4) and write (2) bits, which have the same values in access. Mode 0
    // asks whether the path exists.
    return ::access(native.c_str(), mode & 06);
}

int _wmkdir(const wchar_t* path)
{
    std::string native;
    if (!NativePath(path, native)) { errno = ENOENT; return -1; }
    return ::mkdir(native.c_str(), 0777);
}

int _wremove(const wchar_t* path)
{
    std::string native;
    if (!NativePath(path, native)) { errno = ENOENT; return -1; }
    // remove deletes a file or an empty folder, whereas DeleteFileW refuses folders.
    return ::remove(native.c_str());
}

int _wrename(const wchar_t* from, const wchar_t* to)
{
    std::string a, b;
    if (!NativePath(from, a) || !NativePath(to, b)) { errno = ENOENT; return -1; }
    // An existing target file is replaced, unlike with MoveFileW, and a move to another file
    // system fails because nothing is copied.
    return ::rename(a.c_str(), b.c_str());
}
