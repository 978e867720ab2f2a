// What the program loads at its start: the libraries its main window does not need
// before it shows (FFmpeg, the effect library, curl and everything they pull in) are
// delay-loaded, so the dynamic loader's list at exec holds none of them. The start-up
// bench's yardstick, a minimal GTK program, names the same libraries as needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The libraries the dynamic loader loads when the program starts, as ldd lists them.
std::vector<std::string> LoadedAtStart(const std::string& program)
{
    std::vector<std::string> names;
    std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(("ldd '" + program + "'").c_str(), "r"), ::pclose);
    if (!out) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, out.get())) {
        std::string s(line);
        const size_t begin = s.find_first_not_of(" \t");
        if (begin == std::string::npos) continue;
        names.push_back(s.substr(begin, s.find_first_of(" \t\n", begin) - begin));
    }
    return names;
}

// The libraries an executable names as needed (its DT_NEEDED entries), in order.
std::vector<std::string> Needed(const std::string& executable)
{
    std::vector<std::string> names;
    std::unique_ptr<FILE, int (*)(FILE*)> out(::popen((std::string(BV_READELF) + " -d '" + executable + "'").c_str(), "r"),
                                              ::pclose);
    if (!out) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, out.get())) {
        const char* open = std::strstr(line, "(NEEDED)") ? std::strchr(line, '[') : nullptr;
        const char* close = open ? std::strchr(open, ']') : nullptr;
        if (close) names.emplace_back(open + 1, close);
    }
    return names;
}

// The bench compares the program's start with the yardstick's; loading the same
// libraries keeps the comparison about what the program does beyond showing a window.
TEST(StartupLibraries, TheStartupBenchsYardstickNeedsExactlyTheProgramsLibraries)
{
    const std::vector<std::string> program = Needed(BV_PROGRAM_FILE);
    ASSERT_GT(program.size(), 5u) << "readelf did not list the program's needed libraries";
    EXPECT_NE(std::find(program.begin(), program.end(), "libgtk-3.so.0"), program.end());
    EXPECT_EQ(Needed(BV_STARTUP_REFERENCE_FILE), program);
}

#if defined(__x86_64__)
TEST(StartupLibraries, NeitherFfmpegNorTheEffectLibraryNorCurlLoadAtTheStart)
{
    const std::vector<std::string> names = LoadedAtStart(BV_PROGRAM_FILE);
    ASSERT_GT(names.size(), 10u) << "ldd did not list the program's libraries";
    bool gtk = false;
    for (const std::string& name : names) {
        gtk = gtk || name.rfind("libgtk-3.so", 0) == 0;
        for (const char* late : {"libavutil.", "libavcodec.", "libavformat.", "libavfilter.", "libavdevice.",
                                 "libswresample.", "libswscale.", "libqae.", "libcurl."})
            EXPECT_NE(name.rfind(late, 0), 0u) << name << " is loaded at the start";
    }
    EXPECT_TRUE(gtk) << "the list lacks GTK, which the program does load at the start";
}
#endif

}  // namespace
