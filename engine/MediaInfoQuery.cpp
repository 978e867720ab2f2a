#include "MediaInfoQuery.h"

#include "MCString.h"

#include <cmath>
#include <cstddef>
#include <cwchar>
#include <dlfcn.h>
#include <mutex>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The program that asks MediaInfo on the engine's behalf (built from
// mediainfo_query/ into the folder of the executables).
constexpr const char* kQueryProgramName = "bv_mediainfo_query";

// Every entry point of the C interface must be present before the library is
// trusted; a partial or foreign library counts as absent.
const char* const kRequiredSymbols[] = {
    "MediaInfo_New", "MediaInfo_Delete", "MediaInfo_Open", "MediaInfo_Open_Buffer_Init",
    "MediaInfo_Open_Buffer_Continue", "MediaInfo_Open_Buffer_Continue_GoTo_Get",
    "MediaInfo_Open_Buffer_Finalize", "MediaInfo_Open_NextPacket", "MediaInfo_Close",
    "MediaInfo_Inform", "MediaInfo_GetI", "MediaInfo_Get", "MediaInfo_Output_Buffer_Get",
    "MediaInfo_Output_Buffer_GetI", "MediaInfo_Option", "MediaInfo_State_Get",
    "MediaInfo_Count_Get", "MediaInfoList_New", "MediaInfoList_Delete", "MediaInfoList_Open",
    "MediaInfoList_Close", "MediaInfoList_Inform", "MediaInfoList_GetI", "MediaInfoList_Get",
    "MediaInfoList_Option", "MediaInfoList_State_Get", "MediaInfoList_Count_Get",
    "MediaInfoList_Count_Get_Files",
};

struct MiLibrary {
    std::mutex lock;
    std::string fileName = "libmediainfo.so.0";
    void* handle = nullptr;
};

MiLibrary& Library()
{
    static MiLibrary lib;
    return lib;
}

// Loads the library when it is not loaded, to learn whether it and all its
// entry points are there; a failed attempt is retried by the next query. Once
// loaded it stays for the life of the process. Nothing here calls into it: the
// query program loads it again in its own process and asks the questions.
bool EnsureLoaded(MiLibrary& lib)
{
    std::lock_guard<std::mutex> guard(lib.lock);
    if (lib.handle)
        return true;
    void* h = dlopen(lib.fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return false;
    for (const char* name : kRequiredSymbols) {
        if (!dlsym(h, name)) {
            dlclose(h);
            return false;
        }
    }
    lib.handle = h;
    return true;
}

std::atomic<int> g_timeoutMs{10000};

// The file on which MediaInfo last ran out of time. The probe asks up to three
// questions about one file; once MediaInfo has hung on it, the others are
// answered at once instead of waiting out the limit again.
struct HungFile {
    std::mutex lock;
    std::wstring path;
    struct stat st {};
} g_hung;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool KnownToHang(const std::wstring& path, const std::string& utf8)
{
    struct stat st {};
    if (stat(utf8.c_str(), &st) != 0)
        return false;
    std::lock_guard<std::mutex> guard(g_hung.lock);
    return g_hung.path == path && SameFile(g_hung.st, st);
}

void RememberHang(const std::wstring& path, const std::string& utf8)
{
    struct stat st {};
    if (stat(utf8.c_str(), &st) != 0)
        return;
    std::lock_guard<std::mutex> guard(g_hung.lock);
    g_hung.path = path;
    g_hung.st = st;
}

// Where the query program lies: set by MediaInfoSetQueryProgram, else beside
// this process's own executable (the build and the installed tree alike).
struct QueryProgram {
    std::mutex lock;
    std::string path;
} g_program;

std::string QueryProgramPath()
{
    std::lock_guard<std::mutex> guard(g_program.lock);
    if (g_program.path.empty()) {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec)
            return std::string();
        g_program.path = (self.parent_path() / kQueryProgramName).string();
    }
    return g_program.path;
}

// Starts the query program with its standard output on the pipe's write end.
// The pipe's ends are close-on-exec, so no other query's program inherits them.
// 0 with the child's id, or an errno value.
[[nodiscard]] int SpawnQuery(const std::string& program, const std::vector<std::string>& args, int outFd, pid_t& pid)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int err = posix_spawn_file_actions_init(&actions);
    if (err != 0)
        return err;
    err = posix_spawnattr_init(&attr);
    if (err != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return err;
    }
    // A program that ignores SIGPIPE or blocks signals must not pass that on.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    pid = -1;
    if ((err = posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO)) == 0 &&
        (err = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) == 0 &&
        (err = posix_spawnattr_setsigmask(&attr, &none)) == 0 &&
        (err = posix_spawnattr_setsigdefault(&attr, &defaults)) == 0 &&
        (err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) == 0) {
        err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
        if (err != 0)
            pid = -1;
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

} // namespace

// Asks one MediaInfo question through the query program and reads the answer
// from its standard output. Debian's MediaInfo can loop without end on some
// damaged files, and a probe must never hang its worker: a program that has not
// answered in time is killed and the question counts as unanswered. MediaInfo
// is never called in this process: a process full of threads (the window
// toolkit, the worker pools) cannot safely run library code in a forked copy of
// itself, while a fresh program can be killed at any point without harm.
int MediaInfoGetField(const wchar_t* path, MediaInfoStream streamKind, const wchar_t* parameter, std::wstring& text)
{
    text.clear();
    if (!path || !parameter)
        return -EINVAL;
    MiLibrary& lib = Library();
    if (!EnsureLoaded(lib))
        return -ELIBACC;
    const std::wstring copy(path);
    const std::string utf8 = MCWideToUtf8(copy);
    if (KnownToHang(copy, utf8))
        return -ETIMEDOUT;
    const std::string program = QueryProgramPath();
    if (program.empty())
        return -ENOENT;
    std::string libraryName;
    {
        std::lock_guard<std::mutex> guard(lib.lock);
        libraryName = lib.fileName;
    }
    const std::vector<std::string> args{libraryName, std::to_string(int(streamKind)), MCWideToUtf8(parameter), utf8};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -errno;
    pid_t pid = -1;
    const int spawnError = SpawnQuery(program, args, fds[1], pid);
    close(fds[1]);
    if (spawnError != 0) {
        close(fds[0]);
        return -spawnError;
    }
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_timeoutMs.load());
    bool finished = false, outOfTime = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            outOfTime = true;
            break;
        }
        pollfd pfd{fds[0], POLLIN, 0};
        const int r = poll(&pfd, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        outOfTime = r == 0;
        if (r <= 0)
            break;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            finished = n == 0;
            break;
        }
        bytes.append(buf, size_t(n));
    }
    close(fds[0]);
    if (!finished)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (outOfTime) {
        // Only running out of time marks the file.
        RememberHang(copy, utf8);
        return -ETIMEDOUT;
    }
    // A program that failed, crashed or could not be read answered nothing.
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -EIO;
    text = MCUtf8ToWide(bytes);
    return 0;
}

void MediaInfoSetTimeout(int milliseconds) { g_timeoutMs.store(milliseconds > 0 ? milliseconds : 1); }

namespace {

// Moves past leading blanks and a sign; true when the sign is a minus.
bool SkipBlanksAndSign(const std::wstring& text, size_t& i)
{
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        return text[i++] == L'-';
    return false;
}

// Reads a leading decimal number with an optional fraction, as _wtof does for
// the texts MediaInfo writes; words such as "inf" or "nan" are not numbers here.
double LeadingNumber(const std::wstring& text)
{
    size_t i = 0;
    const bool negative = SkipBlanksAndSign(text, i);
    double v = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + (text[i] - L'0');
        any = true;
    }
    if (i < text.size() && text[i] == L'.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
            v += (text[i] - L'0') * scale;
            scale /= 10;
            any = true;
        }
    }
    if (!any || !std::isfinite(v))
        return 0;
    return negative ? -v : v;
}

long long LeadingInteger(const std::wstring& text)
{
    size_t i = 0;
    const bool negative = SkipBlanksAndSign(text, i);
    unsigned long long v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (v > 922337203685477580ULL)
            break;  // stays within 64 bits; MediaInfo's rates are far smaller
        v = v * 10 + unsigned(text[i] - L'0');
    }
    return negative ? -(long long)v : (long long)v;
}

// The field's text for the numeric queries, which give 0 for every failure:
// an empty text parses as 0.
std::wstring FieldOrEmpty(const wchar_t* path, MediaInfoStream streamKind, const wchar_t* parameter)
{
    std::wstring text;
    return MediaInfoGetField(path, streamKind, parameter, text) == 0 ? text : std::wstring();
}

} // namespace

double ParseHmsDuration(const std::wstring& text)
{
    std::wstring rest = text;
    double hours = 0, minutes = 0;
    auto colon = rest.find(L':');
    if (colon != std::wstring::npos) {
        hours = LeadingNumber(rest.substr(0, colon));
        rest.erase(0, colon + 1);
    }
    colon = rest.find(L':');
    if (colon != std::wstring::npos) {
        minutes = LeadingNumber(rest.substr(0, colon));
        rest.erase(0, colon + 1);
    }
    const double seconds = LeadingNumber(rest);
    const double total = hours * 3600 + minutes * 60 + seconds;
    return std::isfinite(total) ? total : 0;
}

std::wstring MediaInfoUtf8ToWide(const std::string& text) { return MCUtf8ToWide(text); }

double MediaInfoGetDuration(const wchar_t* path)
{
    return ParseHmsDuration(FieldOrEmpty(path, MediaInfoStreamGeneral, L"Duration/String3"));
}

double MediaInfoGetDuration(const char* path)
{
    if (!path)
        return 0;
    const std::wstring w = MediaInfoUtf8ToWide(path);
    return MediaInfoGetDuration(w.c_str());
}

MediaDurationQuery MediaInfoDurationQuery()
{
    return [](const char* path) { return MediaInfoGetDuration(path); };
}

double MediaInfoGetAudioBitRate(const wchar_t* path)
{
    return double(LeadingInteger(FieldOrEmpty(path, MediaInfoStreamAudio, L"BitRate"))) / 1000.0;
}

int MediaInfoGetVideoBitRate(const wchar_t* path)
{
    return int32_t(LeadingInteger(FieldOrEmpty(path, MediaInfoStreamVideo, L"BitRate"))) / 1000;
}

bool MediaInfoAvailable() { return EnsureLoaded(Library()); }

void MediaInfoSetQueryProgram(const char* path)
{
    std::lock_guard<std::mutex> guard(g_program.lock);
    g_program.path = path ? path : "";
}

void MediaInfoSetLibraryName(const char* fileName)
{
    MiLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.handle && fileName)
        lib.fileName = fileName;
}
