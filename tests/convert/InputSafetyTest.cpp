// An input is read on its own terms: whatever a file's name claims, it cannot
// make the engine read another local file (playlists, concatenation scripts)
// or reach past the local file system.
#include "ConvertTestUtil.h"

#include <filesystem>
#include <memory>

#include "MCMedia.h"
#include "MediaProbe.h"

using namespace bvtest;
using namespace convtest;

namespace {

class InputSafety : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }
    TempDir dir;
};

TEST_F(InputSafety, APlaylistPosingAsMediaCannotPullInAnotherLocalFile)
{
    // The file the playlists point at: a valid MP3 beside them.
    std::string err;
    const std::string secret = dir.File("secret.mp3");
    ASSERT_TRUE(WriteMedia(secret, ToneMix(2.0), {}, &err)) << err;
    const std::string hlsHead = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n#EXTINF:2.0,\n";
    const struct {
        const char* what;
        std::string text;
    } kCases[] = {
        {"hls, file url", hlsHead + "file://" + secret + "\n#EXT-X-ENDLIST\n"},
        {"hls, absolute path", hlsHead + secret + "\n#EXT-X-ENDLIST\n"},
        {"hls, relative path", hlsHead + "secret.mp3\n#EXT-X-ENDLIST\n"},
        {"concatenation script", "ffconcat version 1.0\nfile secret.mp3\n"},
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string list = dir.File("list" + std::to_string(n) + ".mp3");
        const std::string out = dir.File("out" + std::to_string(n) + ".wav");
        ++n;
        ASSERT_TRUE(WriteText(list, c.text));
        JobOptions job;
        job.allowStreamCopy = 0;
        const ConvertResult r = RunConvert(list, out, job);
        EXPECT_EQ(r.code, AVERROR(EPERM));
        EXPECT_EQ(r.error.where, "MCDeMuxerBase::InitDeMuxer");
        EXPECT_FALSE(std::filesystem::exists(out));
        MediaProbe probe;
        std::unique_ptr<MCMedia> media(probe.Probe(list.c_str()));
        EXPECT_TRUE(media == nullptr);
    }
    // The file itself, given directly, converts.
    JobOptions job;
    job.allowStreamCopy = 0;
    EXPECT_EQ(RunConvert(secret, dir.File("direct.wav"), job).code, 0);
    MediaProbe probe;
    std::unique_ptr<MCMedia> media(probe.Probe(secret.c_str()));
    EXPECT_TRUE(media != nullptr);
}

TEST_F(InputSafety, OnlyLocalFilesAreOpened)
{
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("tone.wav"), ToneMix(1.0), {}, &err)) << err;
    // Protocols other than the local file system, each over a real file: a
    // window onto it and the concatenation of two copies.
    const std::string kCases[] = {
        "subfile,,start,0,end,0,,:" + dir.File("tone.wav"),
        "concat:" + dir.File("tone.wav") + "|" + dir.File("tone.wav"),
    };
    int n = 0;
    for (const auto& url : kCases) {
        SCOPED_TRACE(url);
        JobOptions job;
        job.allowStreamCopy = 0;
        const std::string out = dir.File("p" + std::to_string(n++) + ".wav");
        const ConvertResult r = RunConvert(url, out, job);
        EXPECT_LT(r.code, 0);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A plain path and a file: URL of the same file are read.
    JobOptions job;
    job.allowStreamCopy = 0;
    EXPECT_EQ(RunConvert(dir.File("tone.wav"), dir.File("plain.mp3"), job).code, 0);
    EXPECT_EQ(RunConvert("file:" + dir.File("tone.wav"), dir.File("url.mp3"), job).code, 0);
}

}  // namespace
