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
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The few parts of MediaInfo's C interface that the engine uses. Debian's build
// is the Unicode one, so its texts are wchar_t.
enum MiStream { MiStreamGeneral = 0, MiStreamVideo = 1, MiStreamAudio = 2 };
enum MiInfo { MiInfoName = 0, MiInfoText = 1 };
using MiNew = void* (*)();
using MiDelete = void (*)(void*);
using MiOpen = size_t (*)(void*, const wchar_t*);
using MiClose = void (*)(void*);
using MiGet = const wchar_t* (*)(void*, int, size_t, const wchar_t*, int, int);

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
    MiNew fnNew = nullptr;
    MiDelete fnDelete = nullptr;
    MiOpen fnOpen = nullptr;
    MiClose fnClose = nullptr;
    MiGet fnGet = nullptr;
};

MiLibrary& Library()
{
    static MiLibrary lib;
    return lib;
}

// Loads the library when it is not loaded; a failed attempt is retried by the
// next query. Once loaded it stays for the life of the process, so the entry
// points can be read without the lock afterwards.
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
    lib.fnNew = reinterpret_cast<MiNew>(dlsym(h, "MediaInfo_New"));
    lib.fnDelete = reinterpret_cast<MiDelete>(dlsym(h, "MediaInfo_Delete"));
    lib.fnOpen = reinterpret_cast<MiOpen>(dlsym(h, "MediaInfo_Open"));
    lib.fnClose = reinterpret_cast<MiClose>(dlsym(h, "MediaInfo_Close"));
    lib.fnGet = reinterpret_cast<MiGet>(dlsym(h, "MediaInfo_Get"));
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

// Runs one MediaInfo question in a child process and reads the answer through a
// pipe. Debian's MediaInfo can loop without end on some damaged files, and a
// probe must never hang its worker: a child that does not answer in time is
// killed and the question counts as unanswered. The library is loaded in this
// process before the fork, and this process itself never calls into it, so the
// child inherits no lock that MediaInfo could be holding.
std::wstring QueryField(const wchar_t* path, int streamKind, const wchar_t* parameter)
{
    MiLibrary& lib = Library();
    if (!path || !EnsureLoaded(lib))
        return L"Unable to load MediaInfo";
    const std::wstring copy(path);
    const std::string utf8 = MCWideToUtf8(copy);
    if (KnownToHang(copy, utf8))
        return std::wstring();
    // Two workers may ask at once. While this query's write end is open here,
    // no other query may fork, or its child would hold that end open too and
    // this query would wait for the other child.
    static std::mutex forkLock;
    std::unique_lock<std::mutex> forking(forkLock);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::wstring();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::wstring();
    }
    if (pid == 0) {
        close(fds[0]);
        std::wstring text;
        if (void* mi = lib.fnNew()) {
            lib.fnOpen(mi, copy.c_str());
            if (const wchar_t* v = lib.fnGet(mi, streamKind, 0, parameter, MiInfoText, MiInfoName))
                text = v;
            lib.fnClose(mi);
            lib.fnDelete(mi);
        }
        const char* p = reinterpret_cast<const char*>(text.data());
        size_t left = text.size() * sizeof(wchar_t);
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    forking.unlock();
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_timeoutMs.load());
    bool finished = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd pfd{fds[0], POLLIN, 0};
        const int r = poll(&pfd, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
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
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!finished) {
        RememberHang(copy, utf8);
        return std::wstring();
    }
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

} // namespace

void MediaInfoSetTimeout(int milliseconds) { g_timeoutMs.store(milliseconds > 0 ? milliseconds : 1); }

namespace {

// Reads a leading decimal number with an optional fraction, as _wtof does for
// the texts MediaInfo writes; words such as "inf" or "nan" are not numbers here.
double LeadingNumber(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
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
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    unsigned long long v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (v > 922337203685477580ULL)
            break;  // stays within 64 bits; MediaInfo's rates are far smaller
        v = v * 10 + unsigned(text[i] - L'0');
    }
    return negative ? -(long long)v : (long long)v;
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
    return ParseHmsDuration(QueryField(path, MiStreamGeneral, L"Duration/String3"));
}

double MediaInfoGetDuration(const char* path)
{
    if (!path)
        return 0;
    const std::wstring w = MediaInfoUtf8ToWide(path);
    return MediaInfoGetDuration(w.c_str());
}

double MediaInfoGetAudioBitRate(const wchar_t* path)
{
    return double(LeadingInteger(QueryField(path, MiStreamAudio, L"BitRate"))) / 1000.0;
}

int MediaInfoGetVideoBitRate(const wchar_t* path)
{
    return int32_t(LeadingInteger(QueryField(path, MiStreamVideo, L"BitRate"))) / 1000;
}

bool MediaInfoAvailable() { return EnsureLoaded(Library()); }

void MediaInfoSetLibraryName(const char* fileName)
{
    MiLibrary& lib = Library();
    std::lock_guard<std::mutex> guard(lib.lock);
    if (!lib.handle && fileName)
        lib.fileName = fileName;
}
