#include "FileOps.h"

// Sections: helpers · tests and sizes · reading and writing · trees (copy, move,
// delete) · folders.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Md5.h"
#include "PathUtil.h"
#include "TextUtil.h"
#include "TimeUtil.h"
#include "win32/AtomicFile.h"
#include "win32/Gb18030.h"

namespace {

// ---------------------------------------------------------------- helpers

std::string U8(const std::wstring& path) { return WideToUtf8(path); }

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { if (fd >= 0) ::close(fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

std::string BaseOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StripSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Writes the bytes from produce into a temporary file beside target and renames it
// over target. mode (when not 0) is given to the new file; otherwise an existing
// target's permissions are kept.
[[nodiscard]] bool ReplaceAtomically(const std::string& target, mode_t mode, const std::function<int(int fd)>& produce)
{
    struct stat old{};
    if (!mode && ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode;
    return bv::file::WriteThroughTemp(target, mode, true, produce) == 0;
}

[[nodiscard]] bool CopyFileContent(const std::string& source, const std::string& target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    Fd guard(in);
    return bv::file::CopyThroughTemp(in, target, true) == 0;
}

std::vector<std::string> ListDir(int dirfd)
{
    std::vector<std::string> names;
    const int dupfd = ::dup(dirfd);
    if (dupfd < 0) return names;
    DIR* d = ::fdopendir(dupfd);
    if (!d) {
        ::close(dupfd);
        return names;
    }
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

// Deletes what lies below the open folder dirfd: files and links always, subfolders
// only with removeSubfolders. Links are removed, never followed.
[[nodiscard]] bool ClearDirAt(int dirfd, bool removeSubfolders)
{
    bool ok = true;
    for (const auto& name : ListDir(dirfd)) {
        struct stat st{};
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                ok = false;
                continue;
            }
            {
                Fd guard(sub);
                ok = ClearDirAt(sub, removeSubfolders) && ok;
            }
            if (removeSubfolders && ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
        } else if (::unlinkat(dirfd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    return ok;
}

// Removes path: a file or link is unlinked, a folder emptied and removed.
[[nodiscard]] bool RemoveTree(const std::string& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    {
        Fd guard(fd);
        // Whatever could not be removed keeps the folder, and rmdir reports that.
        (void)ClearDirAt(fd, true);
    }
    return ::rmdir(path.c_str()) == 0;
}

// Copies source to target without following links below source.
[[nodiscard]] bool CopyTree(const std::string& source, const std::string& target)
{
    struct stat st{};
    if (::lstat(source.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(source.c_str(), link.data(), link.size() - 1);
        if (n < 0) return false;
        link[static_cast<std::size_t>(n)] = '\0';
        struct stat old{};
        if (::lstat(target.c_str(), &old) == 0) {
            if (S_ISDIR(old.st_mode)) return false;
            ::unlink(target.c_str());
        }
        return ::symlink(link.data(), target.c_str()) == 0;
    }
    if (S_ISREG(st.st_mode)) return CopyFileContent(source, target);
    if (!S_ISDIR(st.st_mode)) return false; // devices, pipes and sockets are not copied

    struct stat old{};
    if (::lstat(target.c_str(), &old) == 0) {
        if (!S_ISDIR(old.st_mode)) return false;
    } else if (::mkdir(target.c_str(), (st.st_mode & 07777) | 0700) != 0) {
        return false;
    }
    const int fd = ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    Fd guard(fd);
    bool ok = true;
    for (const auto& name : ListDir(fd)) ok = CopyTree(source + "/" + name, target + "/" + name) && ok;
    return ok;
}

bool Exists(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// "<title> (n)<ext>" beside path, for the first n from 2 that is free.
std::string CollisionFreeName(const std::string& path, bool isFolder)
{
    const std::string folder = bv::file::FolderOf(path);
    const std::string base = BaseOf(path);
    std::string title = base, ext;
    const auto dot = base.find_last_of('.');
    if (!isFolder && dot != std::string::npos && dot > 0) {
        title = base.substr(0, dot);
        ext = base.substr(dot);
    }
    for (int n = 2; n < 100000; ++n) {
        const std::string candidate = folder + "/" + title + " (" + std::to_string(n) + ")" + ext;
        if (!Exists(candidate)) return candidate;
    }
    return std::string();
}

// Where source goes for a copy or move to target, or empty when it cannot go anywhere.
std::string ResolveTarget(const std::string& source, const std::string& target, bool renameOnCollision,
                          bool sourceIsFolder)
{
    if (source.empty() || target.empty()) return std::string();
    struct stat st{};
    std::string final = StripSlashes(target);
    if (::stat(final.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && StripSlashes(source) != final)
        final = (final == "/" ? std::string() : final) + "/" + BaseOf(source);
    if (renameOnCollision && Exists(final)) final = CollisionFreeName(final, sourceIsFolder);
    return final;
}

// True when candidate lies inside folder (or is folder), judged on the real paths.
bool Inside(const std::string& folder, const std::string& candidate)
{
    char* a = ::realpath(folder.c_str(), nullptr);
    if (!a) return false;
    std::string real = a;
    std::free(a);
    char* b = ::realpath(bv::file::FolderOf(candidate).c_str(), nullptr);
    if (!b) return false;
    std::string inner = std::string(b) + "/" + BaseOf(candidate);
    std::free(b);
    return inner == real || inner.rfind(real + "/", 0) == 0;
}

std::mutex g_resourceMutex;
ResourceLookup g_resourceLookup;

} // namespace

// ---------------------------------------------------------------- tests and sizes

bool IsDirectory(const std::wstring& path)
{
    struct stat st{};
    return !path.empty() && ::stat(U8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPlainFile(const std::wstring& path)
{
    struct stat st{};
    return !path.empty() && ::stat(U8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsReadOnly(const std::wstring& path)
{
    struct stat st{};
    return !path.empty() && ::stat(U8(path).c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

static bool CanOpenLocked(const std::wstring& path, int flags)
{
    if (path.empty()) return false;
    const int fd = ::open(U8(path).c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    Fd guard(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    ::flock(fd, LOCK_UN);
    return true;
}

bool CanOpenExclusive(const std::wstring& path) { return CanOpenLocked(path, O_RDWR); }

bool CanOpenExclusiveRead(const std::wstring& path) { return CanOpenLocked(path, O_RDONLY); }

std::int64_t GetFileSize64(const wchar_t* path)
{
    if (!path) return -1;
    std::wstring full;
    GetFullPath(path, full);
    if (full.empty()) return -1;
    const int fd = ::open(U8(full).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    Fd guard(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::uint32_t GetFileSize32(const std::wstring& path)
{
    if (path.empty()) return 0;
    const std::string p = U8(path);
    struct stat st{};
    if (p.find_first_of("*?") == std::string::npos) {
        if (::stat(p.c_str(), &st) != 0) return 0;
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) & 0xFFFFFFFFu);
    }
    glob_t g{};
    std::uint32_t size = 0;
    if (::glob(p.c_str(), GLOB_NOESCAPE, nullptr, &g) == 0 && g.gl_pathc > 0 && ::stat(g.gl_pathv[0], &st) == 0)
        size = static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) & 0xFFFFFFFFu);
    ::globfree(&g);
    return size;
}

namespace {

// The MD5 digest of a regular file's whole content; false when it cannot be read to its
// end (missing, a folder or another kind of entry, a read error).
bool FileDigest(const std::wstring& path, unsigned char digest[16])
{
    if (path.empty()) return false;
    // O_NONBLOCK: a FIFO must not hang the caller; only a regular file is read.
    const int fd = ::open(U8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    Fd guard(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    Md5Context context;
    Md5Init(&context);
    unsigned char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        Md5Update(&context, block, static_cast<std::uint32_t>(got));
    }
    Md5Final(digest, &context);
    return true;
}

}  // namespace

std::wstring FileMd5Hex(const std::wstring& path)
{
    unsigned char digest[16] = {};
    if (!FileDigest(path, digest)) std::memset(digest, 0, sizeof digest);
    char text[260];
    Md5ToHex(digest, text, 1);
    return AnsiToWide(text);
}

// Two entries whose content cannot be read are not the same content, even though their
// digest texts would both be zeros.
bool SameFileContent(const std::wstring& a, const std::wstring& b)
{
    unsigned char da[16], db[16];
    return FileDigest(a, da) && FileDigest(b, db) && std::memcmp(da, db, sizeof da) == 0;
}

// ---------------------------------------------------------------- reading and writing

bool WriteWholeFile(const std::wstring& path, const void* bytes, std::uint32_t count)
{
    if (path.empty() || !bytes || count == 0) return false;
    return ReplaceAtomically(U8(path), 0, [&](int fd) {
        return bv::file::WriteAll(fd, bytes, count);
    });
}

bool ReadUtf16File(const std::wstring& path, std::wstring& out)
{
    out.clear();
    if (path.empty()) return false;
    const int fd = ::open(U8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    Fd guard(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::u16string units;
    std::uint64_t total = 0;
    while (total < size) {
        unsigned char chunk[520] = {};
        const ssize_t r = ::read(fd, chunk, 518);
        if (r < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return false;
        }
        if (r == 0) break;
        total += static_cast<std::uint64_t>(r);
        // The chunk counts as text up to its first NUL unit; an odd last byte forms a
        // unit with a zero high byte, as the cleared buffer makes it.
        for (ssize_t i = 0; i + 1 < 520; i += 2) {
            const char16_t u = static_cast<char16_t>(chunk[i] | (chunk[i + 1] << 8));
            if (u == 0) break;
            units += u;
        }
    }
    out = Utf16ToWide(units);
    return true;
}

namespace {

bool ReadAllBytes(const std::wstring& path, std::string& bytes)
{
    const int fd = ::open(U8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    Fd guard(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t r = ::read(fd, buffer, sizeof buffer);
        if (r == 0) return true;
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(r));
    }
}

} // namespace

bool TextFileReader(const std::wstring& path, std::wstring& out)
{
    if (path.empty()) return false;
    std::string bytes;
    if (!ReadAllBytes(path, bytes)) return false;
    out = Gb18030Decode(bytes.data(), bytes.size());
    return true;
}

bool TextFileReader(const std::wstring& path, char16_t* buffer, std::size_t bufferBytes)
{
    if (path.empty() || !buffer) return false;
    std::string bytes;
    if (!ReadAllBytes(path, bytes)) return false;
    if (bytes.size() >= bufferBytes) return false;
    const std::u16string units = WideToUtf16(Gb18030Decode(bytes.data(), bytes.size()));
    if (units.size() * sizeof(char16_t) > bufferBytes) return false;
    std::memcpy(buffer, units.data(), units.size() * sizeof(char16_t));
    return true;
}

void SetResourceLookup(ResourceLookup lookup)
{
    std::lock_guard<std::mutex> g(g_resourceMutex);
    g_resourceLookup = std::move(lookup);
}

bool ExtractResourceToFile(int id, const std::wstring& type, const std::wstring& path)
{
    ResourceLookup lookup;
    {
        std::lock_guard<std::mutex> g(g_resourceMutex);
        lookup = g_resourceLookup;
    }
    const void* data = nullptr;
    std::size_t size = 0;
    if (!lookup || !lookup(id, type, data, size) || !data || size > 0xFFFFFFFFu) return false;
    return WriteWholeFile(path, data, static_cast<std::uint32_t>(size));
}

// ---------------------------------------------------------------- copy, move, delete

namespace {

// The source and final target of a copy or move, or false when there is nothing to do
// safely: a missing source, no free name, the source itself, or a folder into itself
// (which would never end).
[[nodiscard]] bool TransferEnds(const std::wstring& source, const std::wstring& target, bool renameOnCollision,
                  std::string& src, std::string& final)
{
    src = StripSlashes(U8(source));
    struct stat st{};
    if (src.empty() || ::lstat(src.c_str(), &st) != 0) return false;
    final = ResolveTarget(src, U8(target), renameOnCollision, S_ISDIR(st.st_mode));
    if (final.empty() || final == src) return false;
    return !(S_ISDIR(st.st_mode) && Inside(src, final));
}

}  // namespace

bool CopyFiles(const std::wstring& source, const std::wstring& target, bool renameOnCollision)
{
    std::string src, final;
    return TransferEnds(source, target, renameOnCollision, src, final) && CopyTree(src, final);
}

bool MoveFiles(const std::wstring& source, const std::wstring& target, bool renameOnCollision)
{
    std::string src, final;
    if (!TransferEnds(source, target, renameOnCollision, src, final)) return false;
    if (::rename(src.c_str(), final.c_str()) == 0) return true;
    const int err = errno;
    if (err == ENOTEMPTY || err == EEXIST || err == EXDEV) {
        // A folder onto a non-empty folder is merged; across file systems the tree is
        // copied. The source goes only once everything has arrived.
        if (!CopyTree(src, final)) return false;
        return RemoveTree(src);
    }
    return false;
}

bool DeleteFiles(const std::wstring& path)
{
    const std::string p = StripSlashes(U8(path));
    if (p.empty() || p == "/") return false;
    return RemoveTree(p);
}

bool MoveFileReplace(const std::wstring& source, const std::wstring& target)
{
    const std::string src = U8(source), dst = U8(target);
    struct stat st{};
    if (src.empty() || dst.empty() || ::lstat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    struct stat old{};
    if (::lstat(dst.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) return false;
    if (::rename(src.c_str(), dst.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    if (!CopyFileContent(src, dst)) return false;
    // A source that cannot be removed makes the move fail; both files then hold the data.
    return ::unlink(src.c_str()) == 0;
}

// ---------------------------------------------------------------- folders

int CreateFolderRecursive(const wchar_t* path)
{
    if (!path) return 22;
    const std::wstring wide(path);
    if (IsDirectory(wide)) return 0;
    std::string copy = U8(wide);
    while (!copy.empty() && copy.back() == '/') copy.pop_back();
    if (copy.empty()) return -1;
    // The root of an absolute path exists; the walk starts after it.
    for (std::size_t i = 1; i < copy.size(); ++i) {
        if (copy[i] != '/' || copy[i - 1] == '/') continue;
        const std::string prefix = copy.substr(0, i);
        if (::access(prefix.c_str(), F_OK) != 0 && ::mkdir(prefix.c_str(), 0777) != 0) return -1;
    }
    if (::mkdir(copy.c_str(), 0777) == 0) return 0;
    return IsDirectory(wide) ? 0 : -1;
}

int CreateFolderRecursive(const char* path)
{
    if (!path) return 22;
    const std::wstring wide = AnsiToWide(path);
    return CreateFolderRecursive(wide.c_str());
}

int EnsureFileFolder(const std::wstring& path)
{
    if (path.empty()) return -1;
    if (FileExists(path)) return 0;
    std::wstring full;
    GetFullPath(path, full);
    if (full.empty()) return -1;
    const std::string folder = bv::file::FolderOf(StripSlashes(U8(full)));
    const std::wstring wide = Utf8ToWide(folder);
    return CreateFolderRecursive(wide.c_str()) == 0 ? 0 : -1;
}

bool DeleteFolderContents(const std::wstring& folder, bool removeSubfolders)
{
    if (folder.empty()) return false; // never "the root of wherever we are"
    const int fd = ::open(U8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    Fd guard(fd);
    // The contents are removed as far as they can be; the answer is true regardless.
    (void)ClearDirAt(fd, removeSubfolders);
    return true;
}

bool DeleteFolder(const std::wstring& folder, bool removeSubfolders)
{
    if (!DeleteFolderContents(folder, removeSubfolders)) return false;
    return ::rmdir(StripSlashes(U8(folder)).c_str()) == 0;
}

bool DeleteFolderFiles(const wchar_t* folder)
{
    if (!folder || !*folder) return false;
    const int fd = ::open(U8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    Fd guard(fd);
    for (const auto& name : ListDir(fd)) {
        struct stat st{};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(fd, name.c_str(), 0);
    }
    return true;
}
