/*
 * Checks the probe against freshly written media in three situations: a video turned by a quarter
 * or three quarters, a file holding only subtitles, and several threads probing at once. Each test
 * writes its files into its own TempDir and reads them back through ProbeFile, so no test depends
 * on another's files.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "MCMedia.h"
#include "MediaFixture.h"
#include "MediaProbe.h"
#include "MediaStages.h"
#include "ProbeFixture.h"

using namespace bvtest;

TEST(ProbeMore, RotationBecomesARotateTag)
{
    TempDir dir;
    const WriteOptions o = SmallVideoOptions();
    Mix mix;
    mix.Add(Sine(440).For(1.0));
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("src.mp4"), mix, o, &err)) << err;
    // A null want means the tag must be missing altogether, so an unrotated copy may not report a
    // rotation of zero.
    const struct { double clockwise; const char* want; } kCases[] = {{90, "90.000000"}, {270, "270.000000"}, {0, nullptr}};
    for (const auto& c : kCases) {
        const std::string out = dir.File("rot" + std::to_string(int(c.clockwise)) + ".mp4");
        ASSERT_EQ(WriteRotatedCopy(dir.File("src.mp4"), out, c.clockwise, &err), 2) << err;
        auto m = ProbeFile(out);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->hasVideo);
        if (c.want) {
            ASSERT_EQ(m->video.tags.count("rotate"), 1u) << c.clockwise;
            EXPECT_EQ(m->video.tags.at("rotate"), c.want);
        } else {
            EXPECT_EQ(m->video.tags.count("rotate"), 0u);
        }
        EXPECT_EQ(m->video.width, 64);  // the coded size, not the displayed one
    }
}

TEST(ProbeMore, SubtitleOnlyFileIsAccepted)
{
    TempDir dir;
    ASSERT_TRUE(WriteText(dir.File("s.srt"), "1\n00:00:01,000 --> 00:00:02,000\nhello\n\n"));
    auto m = ProbeFile(dir.File("s.srt"));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->hasSubtitle);
    EXPECT_FALSE(m->hasAudio);
    EXPECT_FALSE(m->hasVideo);
    EXPECT_GE(m->duration, 0.0);
}

TEST(ProbeMore, TwoWorkersProbeAtTheSameTime)
{
    TempDir dir;
    std::vector<std::string> files;
    const char* kinds[] = {"a.mp3", "b.flac", "c.wav", "d.m4a", "e.ogg", "f.wma", "g.aac", "h.mka"};
    for (const char* k : kinds) {
        Mix mix;
        mix.Add(Sine(330).For(1.0));
        std::string err;
        ASSERT_TRUE(WriteMedia(dir.File(k), mix, {}, &err)) << err;
        files.push_back(dir.File(k));
    }
    std::atomic<int> ok{0};
    std::vector<std::thread> workers;
    // Four threads each walk all eight files, thread w starting at index w, so thread 0 opens
    // a.mp3 first and thread 1 opens b.flac. The index is captured by value because the loop goes
    // on changing it; the file list is no longer modified once the threads start.
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (size_t i = 0; i < files.size(); ++i) {
                auto m = ProbeFile(files[(i + size_t(w)) % files.size()]);
                if (m && m->hasAudio && m->duration > 0.9 && m->duration < 1.2)
                    ++ok;
            }
        });
    for (auto& t : workers)
        t.join();
    // Every probe has to succeed: 4 threads times 8 files gives 32.
    EXPECT_EQ(ok.load(), int(4 * files.size()));
}
