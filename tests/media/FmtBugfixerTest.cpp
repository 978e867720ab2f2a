#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "MCFmtBugfixer.h"
#include "MediaFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace bvtest;
using Bytes = std::vector<uint8_t>;

namespace {

// One ADTS frame: 7-byte header (no CRC) and a zeroed payload.
void AddFrame(Bytes& out, unsigned sfi, unsigned length, unsigned keep = ~0u)
{
    Bytes f(length < 7 ? 7 : length, 0);
    f[0] = 0xFF;
    f[1] = 0xF1;
    f[2] = uint8_t((1u << 6) | (sfi << 2) | 0);
    f[3] = uint8_t((2u << 6) | ((length >> 11) & 0x03));
    f[4] = uint8_t((length >> 3) & 0xFF);
    f[5] = uint8_t(((length & 7) << 5) | 0x1F);
    f[6] = 0xFC;
    if (keep < f.size())
        f.resize(keep);
    out.insert(out.end(), f.begin(), f.end());
}

Bytes Frames(int n, unsigned sfi = 4, unsigned length = 200)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        AddFrame(b, sfi, length);
    return b;
}

AdtsScan Scan(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    AdtsScan s = ScanAdtsFile(f);
    std::fclose(f);
    return s;
}

// An input context as the demuxer leaves it: url, input format and one audio stream.
struct FakeInput {
    AVFormatContext* ctx = nullptr;
    FakeInput(const std::string& url, const char* format)
    {
        ctx = avformat_alloc_context();
        ctx->url = av_strdup(url.c_str());
        ctx->iformat = av_find_input_format(format);
        AVStream* st = avformat_new_stream(ctx, nullptr);
        st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        st->time_base = {1, 44100};
        ctx->duration = 777;
        st->duration = 777;
    }
    ~FakeInput() { avformat_free_context(ctx); }
};

} // namespace

TEST(FmtBugfixer, AdtsThousandFramesAt44100)
{
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("a.aac"), Frames(1000)));
    const AdtsScan s = Scan(dir.File("a.aac"));
    EXPECT_EQ(s.firstFrame, 0);
    EXPECT_EQ(s.frames, 1000);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(AdtsDurationUs(s.frames, s.sampleRate), 23220000);

    FakeInput in(dir.File("a.aac"), "aac");
    MCaacFmtBugfixer fixer;
    EXPECT_TRUE(fixer.Fix(in.ctx));
    EXPECT_EQ(in.ctx->duration, 23220000);
    EXPECT_EQ(in.ctx->streams[0]->duration, av_rescale_q(23220000, {1, 1000000}, {1, 44100}));
}

// Long walks read the file in large pieces: every frame is counted whatever
// its length, and a last header cut short ends the walk uncounted, as at the
// end of a short file.
TEST(FmtBugfixer, LongWalksCountEveryFrame)
{
    const struct {
        int frames;
        unsigned length;
    } kWalks[] = {{1000, 333}, {30000, 7}, {300, 8191}};
    const unsigned kTails[] = {0, 3, 6, 7, 100};
    TempDir dir;
    for (const auto& w : kWalks) {
        for (unsigned tail : kTails) {
            Bytes b = Frames(w.frames, 4, w.length);
            if (tail > 0)
                AddFrame(b, 4, w.length, tail);
            const std::string path = dir.File("long.aac");
            ASSERT_TRUE(WriteBytes(path, b));
            const AdtsScan s = Scan(path);
            EXPECT_EQ(s.firstFrame, 0) << w.length << "/" << tail;
            EXPECT_EQ(s.frames, w.frames + (tail >= 7 ? 1 : 0)) << w.length << "/" << tail;
            EXPECT_EQ(s.sampleRate, 44100) << w.length << "/" << tail;
        }
    }
}

TEST(FmtBugfixer, Id3PrefixIsSkippedBySize)
{
    // The tag's body holds bytes that look like a sync word and a chain; only
    // its declared size says where the audio starts.
    Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    Bytes body;
    AddFrame(body, 4, 20);
    AddFrame(body, 4, 20);
    body.resize(100, 0);
    tag[9] = uint8_t(body.size());
    Bytes file = tag;
    file.insert(file.end(), body.begin(), body.end());
    const Bytes audio = Frames(50, 3);  // 48000 Hz
    file.insert(file.end(), audio.begin(), audio.end());
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("id3.aac"), file));
    const AdtsScan s = Scan(dir.File("id3.aac"));
    EXPECT_EQ(s.firstFrame, 110);
    EXPECT_EQ(s.frames, 50);
    EXPECT_EQ(s.sampleRate, 48000);
}

TEST(FmtBugfixer, LoneSyncWordIsNotTrusted)
{
    Bytes file = {0x00, 0xFF, 0xF1, 0x50, 0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    file.resize(300, 0x5A);
    const size_t start = file.size();
    const Bytes audio = Frames(20);
    file.insert(file.end(), audio.begin(), audio.end());
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("noise.aac"), file));
    const AdtsScan s = Scan(dir.File("noise.aac"));
    EXPECT_EQ(s.firstFrame, int64_t(start));
    EXPECT_EQ(s.frames, 20);
}

TEST(FmtBugfixer, ShortFrameLengthEndsTheWalk)
{
    // A header whose length is below the header size would never advance.
    Bytes file = Frames(10);
    AddFrame(file, 4, 0);
    file.resize(file.size() + 64, 0xFF);
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("zero.aac"), file));
    const AdtsScan s = Scan(dir.File("zero.aac"));
    EXPECT_EQ(s.frames, 11);
    EXPECT_EQ(s.sampleRate, 44100);
}

TEST(FmtBugfixer, TruncatedLastFrameCountsAndReservedRateRefuses)
{
    Bytes cut = Frames(30);
    AddFrame(cut, 4, 200, 50);  // complete header, cut payload
    Bytes reserved = Frames(30);
    AddFrame(reserved, 13, 200);  // reserved sampling index in the last header
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("cut.aac"), cut));
    ASSERT_TRUE(WriteBytes(dir.File("reserved.aac"), reserved));
    EXPECT_EQ(Scan(dir.File("cut.aac")).frames, 31);

    FakeInput in(dir.File("reserved.aac"), "aac");
    MCaacFmtBugfixer fixer;
    EXPECT_FALSE(fixer.Fix(in.ctx));
    EXPECT_EQ(in.ctx->duration, 777);  // the probed value stays
}

TEST(FmtBugfixer, NothingToMeasureChangesNothing)
{
    TempDir dir;
    ASSERT_TRUE(WriteGarbage(dir.File("junk.aac"), 5000, 9));
    ASSERT_TRUE(WriteBytes(dir.File("empty.aac"), {}));
    for (const char* name : {"junk.aac", "empty.aac", "missing.aac"}) {
        FakeInput in(dir.File(name), "aac");
        MCaacFmtBugfixer fixer;
        EXPECT_FALSE(fixer.Fix(in.ctx)) << name;
        EXPECT_EQ(in.ctx->duration, 777) << name;
    }
    MCaacFmtBugfixer aac;
    EXPECT_FALSE(aac.Fix(nullptr));
    // A duration query that knows nothing (0, nonsense or no query at all):
    // the SWF fixer reports that instead of writing 0.
    FakeInput swf(dir.File("missing.swf"), "swf");
    const MediaDurationQuery kQueries[] = {
        {},
        [](const char*) { return 0.0; },
        [](const char*) { return 0.5; },
        [](const char*) { return std::nan(""); },
        [](const char*) { return -3.0; },
    };
    for (const auto& query : kQueries) {
        MCswfFmtBugfixer fixer(query);
        EXPECT_FALSE(fixer.Fix(swf.ctx));
        EXPECT_EQ(swf.ctx->duration, 777);
    }
}

TEST(FmtBugfixer, SwfDurationInWholeSeconds)
{
    // A 2.6 s SWF: the query's duration, fractions dropped, on context and streams.
    TempDir dir;
    Mix mix;
    mix.Add(Sine(440).For(2.6));
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("a.swf"), mix, SwfOptions(), &err)) << err;
    FakeInput in(dir.File("a.swf"), "swf");
    std::string asked;
    MCswfFmtBugfixer fixer([&](const char* path) {
        asked = path;
        return 2.6;
    });
    ASSERT_TRUE(fixer.Fix(in.ctx));
    EXPECT_EQ(asked, dir.File("a.swf"));
    EXPECT_EQ(in.ctx->duration, 2000000);
    EXPECT_EQ(in.ctx->streams[0]->duration, 88200);
}

TEST(FmtBugfixer, RegistryKnowsExactlyTwoNames)
{
    FmtBugfixerRegistry r([](const char*) { return 1.0; });
    auto aac = r.Create("aac");
    auto swf = r.Create("swf");
    ASSERT_NE(aac, nullptr);
    ASSERT_NE(swf, nullptr);
    EXPECT_EQ(aac->FormatName(), "aac");
    EXPECT_EQ(swf->FormatName(), "swf");
    for (const char* n : {"AAC", "mov,mp4,m4a,3gp,3g2,mj2", "mp3", "", "aac,swf"})
        EXPECT_EQ(r.Create(n), nullptr) << n;
    EXPECT_EQ(AdtsSampleRate(0), 96000);
    EXPECT_EQ(AdtsSampleRate(12), 7350);
    EXPECT_EQ(AdtsSampleRate(13), 0);
    EXPECT_EQ(AdtsSampleRate(15), 0);
}
