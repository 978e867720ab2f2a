// The one copy-through-a-temporary-file helper (see win32/AtomicFile.h).
#include "win32/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bv::file {

namespace {

// Creates a new temporary file with a short name in folder: ".bv" and six random
// characters. Made like any new file (mode 0666 less the umask), never through a link.
int CreateShortTemp(const std::string& folder, std::string& path)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        path = folder + "/.bv";
        for (unsigned char r : random) path += kChars[r % (sizeof kChars - 1)];
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int WriteAll(int fd, const void* bytes, std::size_t n)
{
    const auto* data = static_cast<const char*>(bytes);
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(w);
    }
    return 0;
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // The file system cannot rename without replacing. A hard link refuses an existing
    // name, so the test and the move stay one step; a folder cannot be linked, so it
    // takes the place of an empty folder made for it (rename replaces only an empty one).
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(to.c_str(), 0700) != 0) return errno;
        if (::rename(from.c_str(), to.c_str()) == 0) return 0;
        const int err = errno;
        ::rmdir(to.c_str());
        return err;
    }
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());  // the link just made; the source stays whole
        return err;
    }
    return 0;
}

int WriteThroughTemp(const std::string& target, mode_t mode, bool replace, const std::function<int(int fd)>& produce)
{
    struct stat old {};
    if (::lstat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) return EISDIR;
        if (!replace) return EEXIST;  // early answer; the final move checks again
    }
    std::string temp;
    const int fd = CreateShortTemp(FolderOf(target), temp);
    if (fd < 0) return errno;
    int err = produce(fd);
    if (err == 0 && mode != 0 && ::fchmod(fd, mode & 07777) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) {
        if (!replace) err = RenameNoReplace(temp, target);
        else if (::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    }
    if (err != 0) ::unlink(temp.c_str());
    return err;
}

int CopyThroughTemp(int sourceFd, const std::string& target, bool replace)
{
    struct stat st {};
    if (::fstat(sourceFd, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    return WriteThroughTemp(target, st.st_mode, replace, [sourceFd](int out) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::read(sourceFd, buffer.data(), buffer.size());
            if (got == 0) return 0;
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (const int err = WriteAll(out, buffer.data(), static_cast<std::size_t>(got))) return err;
        }
    });
}

}  // namespace bv::file
