// bv_mediainfo_query: answers one MediaInfo question and exits.
//
//   bv_mediainfo_query <library file> <stream kind> <parameter> <path>
//
// The engine runs this program for every MediaInfo query instead of calling the
// library in its own process: Debian's MediaInfo can loop without end on some
// damaged files, and a separate process is the one thing that can be stopped
// safely from a program full of threads. The field's text goes to standard
// output as UTF-8, without a line end. Exit status 0 means the question was
// asked (the text may be empty); anything else means it could not be.
#include "win32/String.h"

#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

// The parts of MediaInfo's C interface used here. Debian's build is the Unicode
// one, so its texts are wchar_t.
using MiNew = void* (*)();
using MiDelete = void (*)(void*);
using MiOpen = size_t (*)(void*, const wchar_t*);
using MiClose = void (*)(void*);
using MiGet = const wchar_t* (*)(void*, int, size_t, const wchar_t*, int, int);
constexpr int kInfoText = 1;
constexpr int kInfoName = 0;

constexpr int kExitUsage = 64;
constexpr int kExitNoLibrary = 65;
constexpr int kExitWriteFailed = 66;

bool WriteAll(const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, p, left);
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return kExitUsage;
    char* end = nullptr;
    const long kind = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || kind < 0 || kind > 7)
        return kExitUsage;
    // MediaInfo turns wide paths into the locale's narrow form before opening
    // them; paths here are UTF-8 whatever locale the caller runs in.
    std::setlocale(LC_CTYPE, "C.UTF-8");

    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return kExitNoLibrary;
    const auto fnNew = reinterpret_cast<MiNew>(dlsym(lib, "MediaInfo_New"));
    const auto fnDelete = reinterpret_cast<MiDelete>(dlsym(lib, "MediaInfo_Delete"));
    const auto fnOpen = reinterpret_cast<MiOpen>(dlsym(lib, "MediaInfo_Open"));
    const auto fnClose = reinterpret_cast<MiClose>(dlsym(lib, "MediaInfo_Close"));
    const auto fnGet = reinterpret_cast<MiGet>(dlsym(lib, "MediaInfo_Get"));
    if (!fnNew || !fnDelete || !fnOpen || !fnClose || !fnGet)
        return kExitNoLibrary;

    const std::wstring path = Utf8Decode(argv[4], std::strlen(argv[4]));
    const std::wstring parameter = Utf8Decode(argv[3], std::strlen(argv[3]));
    std::wstring text;
    if (void* mi = fnNew()) {
        // The result of the open is not looked at: a file MediaInfo cannot read
        // simply has empty fields.
        fnOpen(mi, path.c_str());
        if (const wchar_t* v = fnGet(mi, int(kind), 0, parameter.c_str(), kInfoText, kInfoName))
            text = v;
        fnClose(mi);
        fnDelete(mi);
    }
    // The library stays loaded: unloading MediaInfo at exit has nothing to gain.
    return WriteAll(Utf8Encode(text.data(), text.size())) ? 0 : kExitWriteFailed;
}
