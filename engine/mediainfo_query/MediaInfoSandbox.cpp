/*
 * Fetches text fields about one media file by running MediaInfo in a forked child whose system
 * calls are filtered. AnswerInSandbox opens the file before the fork, so the child inherits a
 * ready descriptor. The child installs the filter, pumps the bytes through the library and writes
 * the texts into a pipe. The parent reads that pipe to its end, reaps the child and accepts the
 * answer only when exit status and NUL count both fit. MediaInfoLibrary::Load must have succeeded
 * beforehand, since the child calls its pointers unchecked.
 */
#include "MediaInfoSandbox.h"

#include "win32/String.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__)
#define BV_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define BV_AUDIT_ARCH AUDIT_ARCH_AARCH64
#else
#error "no system call filter for this processor"
#endif

namespace {

constexpr int kInfoText = 1;
constexpr int kInfoName = 0;
// Tested as a single bit of bufferContinue's result, so other bits set beside it do not matter.
constexpr size_t kStatusFinalized = 0x08;
// The value of bufferGoToGet that means "read on from here".
constexpr uint64_t kNoSeek = ~uint64_t(0);
constexpr size_t kChunk = 64 * 1024;

// System calls by which MediaInfo could reach anything but the bytes it is
// fed: opening files (io_uring opens without a system call of its own),
// sockets and running programs.
constexpr long kForbidden[] = {
#ifdef SYS_open
    SYS_open,
#endif
#ifdef SYS_creat
    SYS_creat,
#endif
    SYS_openat,
#ifdef SYS_openat2
    SYS_openat2,
#endif
    SYS_open_by_handle_at,
    SYS_io_uring_setup,
    SYS_socket,
    SYS_execve,
    SYS_execveat,
};

// Makes every forbidden system call fail with EACCES in this process (and in
// threads it starts later); a system call of another processor's numbering
// ends the process. False when the kernel takes no filter.
bool ForbidReachingOut()
{
    // Without this flag the kernel refuses a filter from a process that lacks CAP_SYS_ADMIN.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    const sock_filter deny = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES);
    // Jump counts are relative to the next instruction: a matching architecture skips one, the
    // kill. The architecture is tested before the number is loaded because the same number means
    // different calls on different processors.
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, BV_AUDIT_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
        // The x32 numbering of the same calls.
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1),
        deny,
#endif
    };
    for (const long nr : kForbidden) {
        // An equal number falls through to the deny that follows; any other skips it and meets the
        // next comparison.
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(nr), 0, 1));
        filter.push_back(deny);
    }
    // Reached only when no comparison matched. With all nine calls defined, the x86-64 program has
    // 6 + 2 * 9 + 1 = 25 instructions.
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// Three fields give three NULs, the same shape as a real answer with three empty texts.
std::string EmptyAnswer(size_t fields) { return std::string(fields, '\0'); }

// Feeds the open file to MediaInfo as its own file reader would, jumping
// where MediaInfo asks, and reads the fields.
std::string ReadFields(const MediaInfoLibrary& mi, int fd, uint64_t size, const std::vector<MediaInfoField>& fields)
{
    void* handle = mi.create();
    if (!handle)
        return EmptyAnswer(fields.size());
    mi.bufferInit(handle, size, 0);
    std::vector<uint8_t> buffer(kChunk);
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both end the feeding, and the fields are still asked for
        // from what was parsed so far.
        if (n <= 0)
            break;
        if (mi.bufferContinue(handle, buffer.data(), size_t(n)) & kStatusFinalized)
            break;
        const uint64_t to = mi.bufferGoToGet(handle);
        if (to != kNoSeek) {
            // A jump to exactly size is allowed: the next read returns 0 and ends the loop. For a
            // 1000-byte file, 1000 passes and 1001 stops.
            if (to > size || lseek(fd, off_t(to), SEEK_SET) < 0)
                break;
            // After the descriptor has moved, MediaInfo must be told the offset of the bytes that
            // come next.
            mi.bufferInit(handle, size, to);
        }
    }
    mi.bufferFinalize(handle);
    std::string answer;
    for (const auto& [kind, parameter] : fields) {
        const std::wstring p = Utf8Decode(parameter.data(), parameter.size());
        if (const wchar_t* v = mi.get(handle, kind, 0, p.c_str(), kInfoText, kInfoName)) {
            const std::wstring text(v);
            answer += Utf8Encode(text.data(), text.size());
        }
        // Pushed even when get returned null, so that later fields keep their position.
        answer.push_back('\0');
    }
    mi.close(handle);
    mi.destroy(handle);
    return answer;
}

bool WriteAll(int fd, const std::string& data)
{
    // One write may take only part of the data, so done marks where the next one starts.
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The child: dies with this program, shuts itself in, reads, writes the
// answer into the pipe and ends without running this program's exit code.
[[noreturn]] void RunChild(const MediaInfoLibrary& mi, pid_t parent, int fd, uint64_t size,
                           const std::vector<MediaInfoField>& fields, int out)
{
    // The order matters: a parent that died before the first prctl sends no signal, but then
    // getppid no longer matches. The filter is in place before the first call into MediaInfo.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent || !ForbidReachingOut())
        _exit(1);
    // Status 0 means the whole answer went into the pipe; the parent relies on it.
    _exit(WriteAll(out, ReadFields(mi, fd, size, fields)) ? 0 : 1);
}

} // namespace

bool MediaInfoLibrary::Load(const char* file)
{
    // RTLD_NOW resolves symbols here, so an unresolved one fails the load instead of ending the
    // child later. The handle is not kept: the library stays loaded and the pointers stay valid.
    void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    create = reinterpret_cast<New>(dlsym(lib, "MediaInfo_New"));
    destroy = reinterpret_cast<Delete>(dlsym(lib, "MediaInfo_Delete"));
    bufferInit = reinterpret_cast<BufferInit>(dlsym(lib, "MediaInfo_Open_Buffer_Init"));
    bufferContinue = reinterpret_cast<BufferContinue>(dlsym(lib, "MediaInfo_Open_Buffer_Continue"));
    bufferGoToGet = reinterpret_cast<BufferGoToGet>(dlsym(lib, "MediaInfo_Open_Buffer_Continue_GoTo_Get"));
    bufferFinalize = reinterpret_cast<BufferFinalize>(dlsym(lib, "MediaInfo_Open_Buffer_Finalize"));
    close = reinterpret_cast<Close>(dlsym(lib, "MediaInfo_Close"));
    get = reinterpret_cast<Get>(dlsym(lib, "MediaInfo_Get"));
    return create && destroy && bufferInit && bufferContinue && bufferGoToGet && bufferFinalize && close && get;
}

std::string AnswerInSandbox(const MediaInfoLibrary& library, const std::string& path,
                            const std::vector<MediaInfoField>& fields)
{
    // Opening does not wait for a FIFO's writer; only a regular file is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return EmptyAnswer(fields.size());
    struct stat st {};
    int pipeFds[2];
    // The pipe is made last, so a failure here leaves only fd to close.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || pipe2(pipeFds, O_CLOEXEC) != 0) {
        close(fd);
        return EmptyAnswer(fields.size());
    }
    // Taken before the fork, for the child to compare with getppid.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        RunChild(library, parent, fd, uint64_t(st.st_size), fields, pipeFds[1]);
    }
    close(fd);
    // The parent must drop its own write end, or the read loop below would not see the end of the
    // pipe.
    close(pipeFds[1]);
    std::string answer;
    if (child > 0) {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(pipeFds[0], buf, sizeof(buf));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            answer.append(buf, size_t(n));
        }
    }
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after reading: a child blocked on a full pipe could not exit.
    if (child > 0)
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    // A failed fork, a killed child or a cut answer gives empty texts. For two fields, "AVC", NUL,
    // NUL passes: two NULs, the last one at the end.
    const bool complete = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                          size_t(std::count(answer.begin(), answer.end(), '\0')) == fields.size() &&
                          (answer.empty() || answer.back() == '\0');
    return complete ? answer : EmptyAnswer(fields.size());
}
