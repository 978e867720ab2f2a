// A program with a delay-loaded library of its own (libbvdltest2.so), run by the tests
// from a folder of their making. "bind" binds the library's function ahead and says
// whether that worked before calling it; "call" calls it straight away. Every step is a
// line on standard output; "alive" shows that the program went on to its end.
#include <cstdio>
#include <cstring>

#include "DelayLoad.h"
#include "DelayLoadTestLib.h"

int main(int argc, char** argv)
{
    const bool bindFirst = argc > 1 && std::strcmp(argv[1], "bind") == 0;
    if (bindFirst && !DelayLoadBind(reinterpret_cast<const void*>(&dlt2_answer))) {
        std::printf("bind failed: %s\n", DelayLoadLastError().c_str());
    } else {
        std::printf("answer %d\n", dlt2_answer());
    }
    std::printf("alive\n");
    return 0;
}
