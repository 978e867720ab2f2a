/*
 * Runs MCDeMuxerBase against small files that WriteMedia generates in a TempDir, and checks its
 * return codes, its public stream indexes and the error it records. The order is InitDeMuxer
 * first, then reads, seeks or discards, with one packet reused for successive reads. ASSERT guards
 * the steps that later lines depend on, such as a successful open before FormatContext() is
 * dereferenced, while EXPECT lets the remaining checks run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "MCDeMuxerBase.h"
#include "MediaTestUtil.h"

using namespace bvtest;

// A return of 0 does not prove that data came: without an open input both getters return 0 and
// leave the packet empty, so a caller has to look at pkt->size too.
TEST(Demuxer, NothingOpenGivesEmptyPackets)
{
    MCDeMuxerBase d;
    auto pkt = NewPacket();
    EXPECT_EQ(d.GetStreamPacket(pkt.get()), 0);
    EXPECT_EQ(pkt->size, 0);
    EXPECT_EQ(d.GetAttachedPic(pkt.get()), 0);
    EXPECT_EQ(pkt->size, 0);
    d.DiscardStream(0);  // nothing to do, no crash
    EXPECT_EQ(d.m_videoIndex, -1);
    EXPECT_EQ(d.InitDeMuxer(nullptr, nullptr), AVERROR(EINVAL));
    EXPECT_EQ(d.m_error.where, "MCDeMuxerBase::InitDeMuxer");
}

TEST(Demuxer, OptionsAreConsumedWhateverTheOutcome)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("a.wav"), ToneMix(0.5), {}, &err)) << err;
    const struct { std::string path; int want; } kCases[] = {{dir.File("a.wav"), 0}, {dir.File("missing.wav"), AVERROR(ENOENT)}};
    for (const auto& c : kCases) {
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "probesize", "5000000", 0);
        MCDeMuxerBase d;
        EXPECT_EQ(d.InitDeMuxer(c.path.c_str(), &opts), c.want) << c.path;
        // InitDeMuxer takes over the dictionary and nulls the caller's pointer on success and on
        // failure alike. The test therefore frees nothing, and callers must not reuse their
        // options for a second open.
        EXPECT_EQ(opts, nullptr) << c.path;
    }
    MCDeMuxerBase failed;
    EXPECT_EQ(failed.InitDeMuxer(dir.File("missing.wav").c_str(), nullptr), AVERROR(ENOENT));
    // A failed open leaves no context behind, so null here is how a caller can tell that nothing
    // is open.
    EXPECT_EQ(failed.FormatContext(), nullptr);
}

TEST(Demuxer, AudioOnlyStreamChoice)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("a.flac"), ToneMix(0.5), {}, &err)) << err;
    MCDeMuxerBase d;
    ASSERT_EQ(d.InitDeMuxer(dir.File("a.flac").c_str(), nullptr), 0);
    // The check accepts any negative index for a kind the file lacks, so code using these fields
    // should test the sign and not compare with -1.
    EXPECT_LT(d.m_videoIndex, 0);
    EXPECT_EQ(d.m_audioIndex, 0);
    EXPECT_LT(d.m_subtitleIndex, 0);
    EXPECT_EQ(d.m_url, dir.File("a.flac"));
}

TEST(Demuxer, ReadsEveryPacketThenEndOfFile)
{
    TempDir dir;
    const WriteOptions o = SmallVideoOptions();
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("v.mkv"), ToneMix(1.0), o, &err)) << err;
    MCDeMuxerBase d;
    ASSERT_EQ(d.InitDeMuxer(dir.File("v.mkv").c_str(), nullptr), 0);
    ASSERT_GE(d.m_videoIndex, 0);
    ASSERT_GE(d.m_audioIndex, 0);
    auto pkt = NewPacket();
    int counts[2] = {0, 0};
    int ret;
    while ((ret = d.GetStreamPacket(pkt.get())) == 0) {
        EXPECT_NE(pkt->pts, AV_NOPTS_VALUE);
        ASSERT_LT(pkt->stream_index, 2);
        // Slot 0 is video and slot 1 the other stream, whichever order the file stores them in.
        // The ASSERT above keeps a third stream from being counted as audio.
        ++counts[pkt->stream_index == d.m_videoIndex ? 0 : 1];
    }
    EXPECT_EQ(ret, AVERROR_EOF);
    EXPECT_EQ(d.m_error.code, AVERROR_EOF);
    EXPECT_FALSE(d.m_error.IsFilled());  // the end of the input is no failure
    EXPECT_EQ(counts[0], 25);
    EXPECT_GT(counts[1], 10);

    // Discarded streams give no packets; a seek goes back to a key point.
    d.DiscardStream(unsigned(d.m_videoIndex));
    // An index beyond the last stream must be ignored; the full audio count below shows that it
    // disturbed nothing.
    d.DiscardStream(99);
    // The first pass stopped at the end of the file, so without this seek the second loop would
    // read nothing and the audio count would not match.
    ASSERT_EQ(d.SeekStream(d.m_audioIndex, 0), 0);
    int video = 0, audio = 0;
    while (d.GetStreamPacket(pkt.get()) == 0)
        ++(pkt->stream_index == d.m_videoIndex ? video : audio);
    EXPECT_EQ(video, 0);
    EXPECT_EQ(audio, counts[1]);
}

TEST(Demuxer, SeekLandsAtOrBeforeTheTarget)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("a.wav"), ToneMix(3.0), {}, &err)) << err;
    MCDeMuxerBase d;
    ASSERT_EQ(d.InitDeMuxer(dir.File("a.wav").c_str(), nullptr), 0);
    const AVStream* st = d.FormatContext()->streams[d.m_audioIndex];
    // SeekStream takes its target in the stream's own time base. With 1/44100, for example, 1.5 s
    // becomes 1500000 * 44100 / 1000000 = 66150.
    const int64_t target = av_rescale_q(1500000, {1, 1000000}, st->time_base);
    ASSERT_EQ(d.SeekStream(d.m_audioIndex, target), 0);
    auto pkt = NewPacket();
    ASSERT_EQ(d.GetStreamPacket(pkt.get()), 0);
    EXPECT_LE(pkt->pts, target);
    // A seek that merely went back to the start would give pts 0 and pass the check above; this
    // lower bound of about 0.75 s rules that out.
    EXPECT_GT(pkt->pts, target / 2);
}

TEST(Demuxer, AttachedPicture)
{
    TempDir dir;
    WriteOptions cover;
    cover.cover = CoverKind::Png;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("cover.mp3"), ToneMix(0.5), cover, &err)) << err;
    ASSERT_TRUE(WriteMedia(dir.File("plain.mp3"), ToneMix(0.5), {}, &err)) << err;
    auto pkt = NewPacket();
    MCDeMuxerBase withPic;
    ASSERT_EQ(withPic.InitDeMuxer(dir.File("cover.mp3").c_str(), nullptr), 0);
    EXPECT_EQ(withPic.GetAttachedPic(pkt.get()), 0);
    ASSERT_GT(pkt->size, 8);
    EXPECT_EQ(0, memcmp(pkt->data, "\x89PNG", 4));
    EXPECT_NE(pkt->buf, nullptr);  // a reference, not a borrowed pointer
    MCDeMuxerBase without;
    ASSERT_EQ(without.InitDeMuxer(dir.File("plain.mp3").c_str(), nullptr), 0);
    // The packet still holds the first file's cover. GetAttachedPic has to empty it when there is
    // no picture, because its return value is 0 in both cases.
    EXPECT_EQ(without.GetAttachedPic(pkt.get()), 0);
    EXPECT_EQ(pkt->size, 0);
}

TEST(Demuxer, AbortMakesReadsGiveUp)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("a.wav"), ToneMix(2.0), {}, &err)) << err;
    MCDeMuxerBase d;
    ASSERT_EQ(d.InitDeMuxer(dir.File("a.wav").c_str(), nullptr), 0);
    auto pkt = NewPacket();
    ASSERT_EQ(d.GetStreamPacket(pkt.get()), 0);
    std::thread stopper([&] { d.Abort(); });  // the flag may come from another thread
    stopper.join();
    EXPECT_TRUE(d.IsAborted());
    // FFmpeg passes the demuxer back as an opaque pointer, and a result of 1 tells it to break off
    // blocking input.
    EXPECT_EQ(DeMuxerInterruptCallback(&d), 1);
    int ret = 0;
    // Packets read ahead may still come out after the abort, so the loop goes on until a read
    // fails. The limit turns a demuxer that ignores the flag into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 100000 && ret == 0; ++i)
        ret = d.GetStreamPacket(pkt.get());
    EXPECT_EQ(ret, AVERROR_EXIT);
    EXPECT_EQ(d.m_error.message, "接收到退出请求");
    // A fresh open after the abort gives up at once.
    MCDeMuxerBase aborted;
    aborted.Abort();
    // InitDeMuxer must not clear a flag set before it. Only the sign is checked, as the exact
    // error code is not part of the rule.
    EXPECT_LT(aborted.InitDeMuxer(dir.File("a.wav").c_str(), nullptr), 0);
    EXPECT_EQ(aborted.FormatContext(), nullptr);
}

TEST(Demuxer, TsNameOnOtherContentOpensByDetection)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("a.flac"), ToneMix(0.5), {}, &err)) << err;
    std::filesystem::copy_file(dir.File("a.flac"), dir.File("A.M2TS"));
    MCDeMuxerBase d;
    ASSERT_EQ(d.InitDeMuxer(dir.File("A.M2TS").c_str(), nullptr), 0);
    EXPECT_STREQ(d.FormatContext()->iformat->name, "flac");
    EXPECT_EQ(d.m_audioIndex, 0);
    // A real transport stream is opened as one.
    WriteOptions ts;
    ts.format = "mpegts";
    ts.audioCodec = "mp2";
    ts.sampleRate = 48000;
    ASSERT_TRUE(WriteMedia(dir.File("b.ts"), ToneMix(0.5), ts, &err)) << err;
    MCDeMuxerBase t;
    ASSERT_EQ(t.InitDeMuxer(dir.File("b.ts").c_str(), nullptr), 0);
    EXPECT_STREQ(t.FormatContext()->iformat->name, "mpegts");
}
