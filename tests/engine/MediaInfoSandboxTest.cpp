// MediaInfo reads the one file it is asked about. A playlist posing as media
// (an HLS list named .ts) names other files, which MediaInfo would follow: a
// local WAV whose bit rate it would report, a FIFO that would block it until
// its time limit. Neither is opened, and the probe refuses such a file before
// MediaInfo sees it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "MCMedia.h"
#include "MCString.h"
#include "MediaFixture.h"
#include "MediaInfoQuery.h"
#include "MediaProbe.h"

extern "C" {
#include <libavutil/error.h>
}

using namespace bvtest;

namespace {

class MediaInfoSandbox : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MediaInfoAvailable());
        Mix mix;
        mix.Add(Sine(440).LevelDb(-10).For(2.0));
        ASSERT_TRUE(WriteMedia(dir.File("a.wav"), mix));
        ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
        ASSERT_TRUE(WriteText(dir.File("wav.ts"), Playlist(dir.File("a.wav"))));
        ASSERT_TRUE(WriteText(dir.File("fifo.ts"), Playlist(dir.File("pipe"))));
    }

    static std::string Playlist(const std::string& entry)
    {
        return "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + entry + "\n#EXT-X-ENDLIST\n";
    }

    static std::wstring Wide(const std::string& path) { return MCUtf8ToWide(path); }

    TempDir dir;
};

TEST_F(MediaInfoSandbox, EntriesOfAPlaylistAreNeverRead)
{
    // The WAV itself is answered, read through the same sandbox.
    std::wstring text;
    ASSERT_EQ(MediaInfoGetField(Wide(dir.File("a.wav")).c_str(), MediaInfoStreamAudio, L"BitRate", text), 0);
    EXPECT_EQ(text, L"1411200");

    const struct { const char* list; MediaInfoStream kind; const wchar_t* field; } kCases[] = {
        {"wav.ts", MediaInfoStreamAudio, L"BitRate"},
        {"wav.ts", MediaInfoStreamGeneral, L"Duration/String3"},
        // Answered at once, not after the time limit: the FIFO is never opened.
        {"fifo.ts", MediaInfoStreamGeneral, L"Duration/String3"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.list);
        text = L"left over";
        EXPECT_EQ(MediaInfoGetField(Wide(dir.File(c.list)).c_str(), c.kind, c.field, text), 0);
        EXPECT_EQ(text, L"");
    }
}

TEST_F(MediaInfoSandbox, TheProbeRefusesAPlaylistBeforeMediaInfoReadsIt)
{
    for (const char* list : {"wav.ts", "fifo.ts"}) {
        SCOPED_TRACE(list);
        MediaProbe probe;
        std::unique_ptr<MCMedia> media(probe.Probe(dir.File(list).c_str()));
        EXPECT_EQ(media, nullptr);
        EXPECT_EQ(probe.FailureCode(), AVERROR(EPERM));
    }
    // A real file is no playlist.
    MediaProbe probe;
    std::unique_ptr<MCMedia> media(probe.Probe(dir.File("a.wav").c_str()));
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(probe.FailureCode(), 0);
}

// The query program itself, watched by strace: of the files in the folder it
// opens the one asked about, and neither the WAV nor the FIFO the list names.
TEST_F(MediaInfoSandbox, TheQueryProgramOpensOnlyTheFileAskedAbout)
{
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is missing (tools/install-deps.sh)";
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bv_mediainfo_query").string();
    for (const char* list : {"wav.ts", "fifo.ts"}) {
        SCOPED_TRACE(list);
        const std::string request = dir.File(std::string(list) + ".request");
        const std::string answer = dir.File(std::string(list) + ".answer");
        const std::string log = dir.File(std::string(list) + ".strace");
        ASSERT_TRUE(WriteBytes(request, [&] {
            const std::string r = dir.File(list) + '\0' + "2" + '\0' + "BitRate" + '\0' + "0" + '\0' +
                                  "Duration/String3" + '\0' + '\0';
            return std::vector<uint8_t>(r.begin(), r.end());
        }()));
        // -z: only the calls that succeeded, so a denied open is not listed. A sanitizer
        // build's leak check cannot stop a traced program's threads: it is left out here.
        const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -z -e trace=open,openat,openat2,creat -o '" + log + "' '" + program +
                                "' libmediainfo.so.0 10000 < '" + request + "' > '" + answer + "'";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadBytes(answer), (std::vector<uint8_t>{0, 0}));
        std::ifstream in(log);
        std::stringstream trace;
        trace << in.rdbuf();
        const std::string opened = trace.str();
        EXPECT_NE(opened.find('"' + dir.File(list) + '"'), std::string::npos) << opened;
        EXPECT_EQ(opened.find(dir.File("a.wav")), std::string::npos) << opened;
        EXPECT_EQ(opened.find(dir.File("pipe")), std::string::npos) << opened;
    }
}

}  // namespace
