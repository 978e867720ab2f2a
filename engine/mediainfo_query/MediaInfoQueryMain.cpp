// bv_mediainfo_query: answers MediaInfo questions for the engine, one request
// after another, until its standard input ends.
//
//   bv_mediainfo_query <library file> [<time limit in ms>]
//
// The engine keeps a few of these programs running instead of calling the
// library in its own process: Debian's MediaInfo can loop without end on some
// damaged files, and a separate process is the one thing that can be stopped
// safely from a program full of threads. Keeping it running spares every
// question the start of a process and the loading of the library.
//
// A request is a list of NUL-terminated UTF-8 texts on standard input: the
// path, then pairs of stream kind (decimal) and parameter, closed by an empty
// text. The file is opened once for the whole request, and the answer is the
// text of each field in the order asked, each NUL-terminated, on standard
// output.
//
// MediaInfo reads the one file asked about and nothing else. It follows the
// entries of playlists and other reference files (an HLS list named .ts makes
// it open every file the list names, a FIFO among them blocks it), so it is
// never given a name: this program opens the file itself (a regular file
// only; anything else has empty fields) and feeds MediaInfo its bytes, in a
// child process that is forbidden to open files, create sockets or run
// programs. A child that fails answers empty fields. A malformed request ends the program with a non-zero status; so does
// a library that cannot be loaded, before anything is answered. The program ends
// when its caller does, even while MediaInfo is stuck in a file, and when a
// request has run past the time limit: the caller may have stopped waiting for
// that answer without ending the program, and MediaInfo must not spin on a
// damaged file for ever.
#include "MediaInfoSandbox.h"

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitNoLibrary = 65;
constexpr int kExitWriteFailed = 66;
constexpr int kExitBadRequest = 67;
constexpr int kExitTimeLimit = 68;

using Clock = std::chrono::steady_clock;

// When the request being answered began (steady clock, milliseconds), 0 while
// the program waits for one.
std::atomic<long long> g_busySince{0};

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count() + 1;
}

// Reads one NUL-terminated text; false at the end of input or a text cut off.
bool ReadText(std::string& text)
{
    text.clear();
    for (int c; (c = std::getchar()) != EOF;) {
        if (c == '\0')
            return true;
        text.push_back(char(c));
    }
    return false;
}

struct Request {
    std::string path;
    std::vector<std::pair<int, std::string>> fields;
};

// 1 with a request, 0 at the clean end of input, -1 for a malformed request.
int ReadRequest(Request& r)
{
    r.fields.clear();
    if (!ReadText(r.path))
        return r.path.empty() && std::feof(stdin) ? 0 : -1;
    for (std::string kind, parameter;;) {
        if (!ReadText(kind))
            return -1;
        if (kind.empty())
            return 1;
        char* end = nullptr;
        const long k = std::strtol(kind.c_str(), &end, 10);
        if (*end != '\0' || k < 0 || k > 7 || !ReadText(parameter))
            return -1;
        r.fields.emplace_back(int(k), parameter);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return kExitUsage;
    long long limitMs = 0;
    if (argc == 3) {
        char* end = nullptr;
        limitMs = std::strtoll(argv[2], &end, 10);
        if (*end != '\0' || limitMs <= 0)
            return kExitUsage;
    }
    // A caller that ends closes the input, which ends the loop below; but
    // MediaInfo may be looping in a damaged file then, so a watchdog also ends
    // the program once the caller is gone.
    // A caller already gone before this point has handed the program to init.
    const pid_t caller = getppid();
    if (caller == 1)
        return 0;
    // While a request runs, the watchdog looks more often, to keep to the limit.
    std::thread([caller, limitMs] {
        for (;;) {
            const bool busy = g_busySince.load() != 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(busy && limitMs > 0 ? 100 : 1000));
            if (getppid() != caller)
                _exit(0);
            const long long since = g_busySince.load();
            if (limitMs > 0 && since != 0 && NowMs() - since > limitMs)
                _exit(kExitTimeLimit);
        }
    }).detach();
    // MediaInfo turns wide paths into the locale's narrow form before opening
    // them; paths here are UTF-8 whatever locale the caller runs in.
    std::setlocale(LC_CTYPE, "C.UTF-8");

    MediaInfoLibrary library;
    if (!library.Load(argv[1]))
        return kExitNoLibrary;

    Request request;
    for (int got; (got = ReadRequest(request)) != 0;) {
        if (got < 0)
            return kExitBadRequest;
        g_busySince.store(NowMs());
        const std::string answer = AnswerInSandbox(library, request.path, request.fields);
        if (std::fwrite(answer.data(), 1, answer.size(), stdout) != answer.size() || std::fflush(stdout) != 0)
            return kExitWriteFailed;
        g_busySince.store(0);
    }
    return 0;
}
