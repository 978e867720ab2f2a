// KUX input and remux: generated FLV segments laid into KUX files of every
// form the reader meets, remuxed into one file and checked packet by packet.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "AvHandles.h"
#include "KuxFixture.h"
#include "MCDeMuxIO.h"
#include "MCKuxParser.h"
#include "MCString.h"
#include "MediaFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace bvtest;

namespace {

// Generates short FLV segments, lays them into KUX files, runs MCKuxParser over them and compares
// the result with what went in. The usual path is Segment, Kuxed, Remux; ReadPackets then reads
// segments and output alike, so the expected packet counts come from the inputs and not from fixed
// numbers. Failure cases bend the container through KuxLayout and look at the parser's last error
// and at whether an output file is left. One test goes below the parser and drives MCDeMuxIO and
// KuxIOContext itself. Files share the fixture's directory, so names must differ within a test.
struct StreamPackets {
    int count = 0;
    std::vector<int64_t> dts;  // microseconds
    // Largest forward step between neighbouring timestamps. It starts at 0, so a step backwards
    // never shows here; order has to be checked on dts itself.
    int64_t maxStepUs = 0;
};

// Packets of every stream of a file, by media type.
std::map<int, StreamPackets> ReadPackets(const std::string& path)
{
    // A file that cannot be opened gives an empty map, so at() on the result throws instead of
    // comparing against zero packets.
    std::map<int, StreamPackets> out;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) != 0)
        return out;
    avformat_find_stream_info(ic, nullptr);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0) {
        const AVStream* st = ic->streams[pkt->stream_index];
        // Keyed by media type, not by stream index: two audio streams would be counted as one and
        // their timestamps mixed.
        StreamPackets& s = out[st->codecpar->codec_type];
        ++s.count;
        // A packet without a dts is still counted, so count can be larger than dts.size().
        if (pkt->dts != AV_NOPTS_VALUE) {
            // With a time base of 1/1000, a dts of 40 becomes 40000.
            const int64_t us = av_rescale_q(pkt->dts, st->time_base, AV_TIME_BASE_Q);
            if (!s.dts.empty())
                s.maxStepUs = std::max(s.maxStepUs, us - s.dts.back());
            s.dts.push_back(us);
        }
        av_packet_unref(pkt);
    }
    FreeHandle<AVPacketPtr>(pkt);
    FreeHandle<AVInputFormatContextPtr>(ic);
    return out;
}

class Kux : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }

    // A short FLV segment: H.264 video and AAC audio.
    std::string Segment(const std::string& name, double seconds, int width = 160, double hz = 440)
    {
        Mix mix;
        mix.Add(Sine(hz).LevelDb(-12).For(seconds));
        std::string err;
        const std::string path = dir.File(name);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
        // write the path is still returned and the test goes on.
        EXPECT_TRUE(WriteMedia(path, mix, KuxSegmentOptions(width, 96), &err)) << err;
        return path;
    }

    std::string Kuxed(const std::string& name, const std::vector<std::string>& segs, const KuxLayout& layout = {})
    {
        std::string err;
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteKux(path, segs, layout, &err)) << err;
        return path;
    }

    // Without a parser a temporary one does the work and its error is lost; pass one in to read
    // LastError or to run the same object again.
    static bool Remux(const std::string& in, const std::string& out, MCKuxParser* parser = nullptr)
    {
        MCKuxParser own;
        return (parser ? *parser : own).Convert(MCUtf8ToWide(in), MCUtf8ToWide(out));
    }

    TempDir dir;
};

TEST_F(Kux, SegmentsAreJoinedOnceEachWithContinuousTimestamps)
{
    const std::string a = Segment("a.flv", 2.0), b = Segment("b.flv", 1.5, 160, 660), c = Segment("c.flv", 1.0);
    const auto pa = ReadPackets(a), pb = ReadPackets(b), pc = ReadPackets(c);
    const struct { const char* name; std::vector<std::string> segs; double seconds; } kCases[] = {
        {"two.kux", {a, b}, 3.5},
        {"three.kux", {a, b, c}, 4.5},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        const std::string out = dir.File(std::string(k.name) + ".mp4");
        ASSERT_TRUE(Remux(Kuxed(k.name, k.segs), out));
        // Not const, since operator[] is used below: a stream missing from the output then counts
        // 0 packets and fails the comparison.
        auto got = ReadPackets(out);
        int wantVideo = pa.at(AVMEDIA_TYPE_VIDEO).count + pb.at(AVMEDIA_TYPE_VIDEO).count;
        int wantAudio = pa.at(AVMEDIA_TYPE_AUDIO).count + pb.at(AVMEDIA_TYPE_AUDIO).count;
        if (k.segs.size() == 3) {
            wantVideo += pc.at(AVMEDIA_TYPE_VIDEO).count;
            wantAudio += pc.at(AVMEDIA_TYPE_AUDIO).count;
        }
        EXPECT_EQ(got[AVMEDIA_TYPE_VIDEO].count, wantVideo);
        EXPECT_EQ(got[AVMEDIA_TYPE_AUDIO].count, wantAudio);
        for (int type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
            const auto& d = got[type].dts;
            // Strictly rising across the joins: a segment whose times were shifted too little, or
            // not at all, fails here. One shifted too far passes and is caught by the step limit
            // of 0.1 s below.
            for (size_t i = 1; i < d.size(); ++i)
                ASSERT_GT(d[i], d[i - 1]) << "stream " << type << " packet " << i;
            EXPECT_LE(got[type].maxStepUs, 100000) << "a gap at a join, stream " << type;
        }
        ProbeInfo info;
        ASSERT_TRUE(Probe(out, info));
        // The shortest segment lasts 1.0 s, so a lost or doubled one falls well outside the
        // tolerance.
        EXPECT_NEAR(info.duration, k.seconds, 0.2);
        std::vector<uint8_t> rgb;
        std::string err;
        // The frame lies in the last segment: 3.2 s where b starts at 2.0 s, and 4.2 s where c
        // starts at 3.5 s. It shows that pictures after a join still decode.
        EXPECT_TRUE(DecodeVideoFrame(out, k.seconds - 0.3, rgb, &err)) << err;
        AudioBuffer audio;
        ASSERT_TRUE(DecodeAudio(out, audio, &err)) << err;
        EXPECT_NEAR(audio.Duration(), k.seconds, 0.2);
    }
}

TEST_F(Kux, OneFlvFormIsRead)
{
    const std::string a = Segment("a.flv", 2.0);
    KuxLayout one;
    one.oneFlv = true;
    ASSERT_TRUE(Remux(Kuxed("one.kux", {a}, one), dir.File("one.mp4")));
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("one.mp4"), info));
    EXPECT_NEAR(info.duration, 2.0, 0.2);
}

TEST_F(Kux, RefusedAndDamagedFilesFailWithoutOutput)
{
    const std::string a = Segment("a.flv", 1.0), b = Segment("b.flv", 1.0);
    KuxLayout refused;
    refused.recordType = 'K';
    KuxLayout tooMany;
    tooMany.declaredCount = 3;
    KuxLayout short1;
    short1.oneFlv = true;
    // The file ends where the last segment's data would start, or holds only
    // padding after the segments before it: the index lists a segment the
    // file does not hold.
    KuxLayout cut;
    cut.dropLastSegment = true;
    // Starts as a copy of cut, so the last segment is dropped here as well.
    KuxLayout padded = cut;
    padded.sizeDelta = 0x30000;
    // In the last two cases two whole segments come before the absent one. A remux that joined
    // those and ended quietly would answer true and fail the test.
    const struct { const char* name; std::vector<std::string> segs; KuxLayout layout; } kCases[] = {
        {"refused.kux", {a, b}, refused},
        {"count.kux", {a, b}, tooMany},
        {"cut.kux", {a, b, b}, cut},
        {"padded.kux", {a, b, b}, padded},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MCKuxParser parser;
        const std::string out = dir.File(std::string(c.name) + ".mp4");
        EXPECT_FALSE(Remux(Kuxed(c.name, c.segs, c.layout), out, &parser));
        EXPECT_EQ(parser.LastError().code, AVERROR_DEMUXER_NOT_FOUND);
        EXPECT_EQ(parser.LastError().where, "MCDeMuxIO::InitDeMuxer");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // One byte short of the data area.
    ASSERT_TRUE(WriteBytes(dir.File("tiny.flv"), {'F', 'L', 'V'}));
    std::string err;
    ASSERT_TRUE(WriteKux(dir.File("short.kux"), {dir.File("tiny.flv")}, short1, &err)) << err;
    // Sets the size exactly, to 14942207 bytes, whatever WriteKux made.
    std::filesystem::resize_file(dir.File("short.kux"), 0xE40000 - 1);
    EXPECT_FALSE(Remux(dir.File("short.kux"), dir.File("short.mp4")));
    // The extension is checked exactly.
    std::filesystem::copy_file(Kuxed("upper.kux", {a}), dir.File("upper.KUX"));
    // The copy has the same bytes as upper.kux, so only its name can cause the refusal.
    EXPECT_FALSE(Remux(dir.File("upper.KUX"), dir.File("upper.mp4")));
}

TEST_F(Kux, ASegmentOfAnotherShapeFailsClearly)
{
    // Only the width differs, 320 against 160; the height is 96 in both.
    const std::string a = Segment("a.flv", 1.0), wide = Segment("wide.flv", 1.0, 320);
    MCKuxParser parser;
    EXPECT_FALSE(Remux(Kuxed("mixed.kux", {a, wide}), dir.File("mixed.mp4"), &parser));
    EXPECT_EQ(parser.LastError().code, AVERROR_INPUT_CHANGED);
    EXPECT_EQ(parser.LastError().where, "MergeOneFileVideo::OpenSegment");
    EXPECT_FALSE(std::filesystem::exists(dir.File("mixed.mp4")));
}

// A stop is no failure: the remux answers true with a blank record, and the
// unfinished output (its header is written by the first step) is removed.
TEST_F(Kux, AStoppedRemuxLeavesNoOutputAndTheObjectCanRunAgain)
{
    const std::string a = Segment("a.flv", 1.0), b = Segment("b.flv", 1.0);
    const std::string kux = Kuxed("stop.kux", {a, b});
    MCKuxParser parser;
    ASSERT_TRUE(Remux(kux, dir.File("first.mp4"), &parser));
    ASSERT_TRUE(Remux(kux, dir.File("second.mp4"), &parser));  // starts again from segment 0
    // Equal bytes show that the first run leaves nothing in the parser that changes the second,
    // and also that the output holds nothing that varies from run to run.
    EXPECT_EQ(ReadBytes(dir.File("first.mp4")), ReadBytes(dir.File("second.mp4")));
    // Called before the next Convert begins, so the request has to outlast the start of that run;
    // a Convert that cleared it first would write the whole file.
    parser.Stop();
    EXPECT_TRUE(Remux(kux, dir.File("stopped.mp4"), &parser));
    EXPECT_EQ(parser.LastError().code, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("stopped.mp4")));
}

TEST_F(Kux, CodecsThatMp4CannotHoldGoIntoMatroska)
{
    const Mix mix = ToneMix(1.0);
    WriteOptions o;
    o.format = "flv";
    o.audioCodec = "libmp3lame";
    o.withVideo = true;
    o.video.width = 160;
    o.video.height = 96;
    o.video.codec = "flv";  // Sorenson H.263, which MP4 has no tag for
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("old.flv"), mix, o, &err)) << err;
    ASSERT_TRUE(Remux(Kuxed("old.kux", {dir.File("old.flv")}), dir.File("old.mp4")));
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("old.mp4"), info));
    // The container follows the codecs, not the name: the output keeps its .mp4 name but holds
    // Matroska.
    EXPECT_EQ(info.format, "matroska,webm");
    EXPECT_EQ(info.First(StreamKind::Video)->codec, "flv1");
}

TEST_F(Kux, TheDemuxerServesOneSegmentAsAWholeFile)
{
    const std::string a = Segment("a.flv", 1.0), b = Segment("b.flv", 0.5);
    const std::string kux = Kuxed("io.kux", {a, b});
    MCDeMuxIO fresh;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "io", "other", 0);
    av_dict_set(&opts, "index", "0", 0);
    EXPECT_EQ(fresh.InitDeMuxer(kux.c_str(), &opts), AVERROR_DEMUXER_NOT_FOUND);
    // The options are used up even when the call fails, so there is nothing to free and the same
    // pointer can be filled again below.
    EXPECT_EQ(opts, nullptr);

    MCDeMuxIO demuxer;
    // Segment 0 has to come first on this object, as a later segment relies on the file opened for
    // it.
    for (int segment : {0, 1}) {
        av_dict_set(&opts, "io", "kux", 0);
        av_dict_set_int(&opts, "index", segment, 0);
        ASSERT_EQ(demuxer.InitDeMuxer(kux.c_str(), &opts), 0) << demuxer.m_error.message;
        const int64_t size = int64_t(ReadBytes(segment == 0 ? a : b).size());
        // The size is that of the segment alone, not of the KUX file around it.
        EXPECT_EQ(avio_size(demuxer.FormatContext()->pb), size);
        // Every packet read belongs to this segment: nothing of the next one.
        const auto want = ReadPackets(segment == 0 ? a : b);
        int packets = 0;
        AVPacket* pkt = av_packet_alloc();
        // Any nonzero answer ends the loop, an error as well as the end; a read that broke off
        // early shows as too few packets.
        while (demuxer.GetStreamPacket(pkt) == 0)
            ++packets;
        FreeHandle<AVPacketPtr>(pkt);
        EXPECT_EQ(packets, want.at(AVMEDIA_TYPE_VIDEO).count + want.at(AVMEDIA_TYPE_AUDIO).count);
    }
    // The context is the one left by segment 1, and its index still lists both segments.
    auto* io = dynamic_cast<KuxIOContext*>(demuxer.m_io.get());
    ASSERT_NE(io, nullptr);
    const auto starts = KuxSegmentStarts({int64_t(ReadBytes(a).size()), int64_t(ReadBytes(b).size())});
    ASSERT_EQ(io->m_segments.size(), 2u);
    EXPECT_EQ(io->m_segments[1].start, starts[1]);
    // A later segment on a fresh object has no file to read.
    KuxIOContext lone;
    EXPECT_EQ(lone.Open(MCUtf8ToWide(kux), 1), nullptr);
}

}  // namespace
