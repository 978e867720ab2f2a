// What the program loads at its start: the libraries its main window does not need
// before it shows (FFmpeg, the effect library, curl and everything they pull in) are
// delay-loaded, so the dynamic loader's list at exec holds none of them.
#include <gtest/gtest.h>

#include <cstdio>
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
