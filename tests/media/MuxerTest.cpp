/*
 * Checks the rules MCMuxerBase applies per container, the default codecs it reports, the errors it
 * records and the files it writes. The working order is InitOutputFmt, AddStream, WriteHead,
 * packets, WriteTrailer, and several tests stop partway to look at the state reached. AddStream
 * edits the caller's codec parameters and time base in place, so the tests read the settled values
 * from the objects they passed in. The copying tests go through CopyStreams and read the result
 * back with Probe, DecodeAudio or ReadBytes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "MCMuxerBase.h"
#include "MediaStages.h"
#include "MediaTestUtil.h"

using namespace bvtest;

namespace {

// Owns one set of audio parameters for a scope, so that an ASSERT leaving the test early still
// frees it.
struct AudioPar {
    AVCodecParameters* par = avcodec_parameters_alloc();
    AudioPar(int rate, int channels, AVCodecID codec = AV_CODEC_ID_AAC)
    {
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = codec;
        par->sample_rate = rate;
        // Fills in FFmpeg's default layout for the count, for example stereo for 2 and 5.1 for 6.
        av_channel_layout_default(&par->ch_layout, channels);
    }
    ~AudioPar() { avcodec_parameters_free(&par); }
};

// The video counterpart carries just a codec and a picture size, which is enough for AddStream; no
// header is written with it.
struct VideoPar {
    AVCodecParameters* par = avcodec_parameters_alloc();
    explicit VideoPar(AVCodecID codec = AV_CODEC_ID_MPEG2VIDEO)
    {
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = codec;
        par->width = 64;
        par->height = 48;
    }
    ~VideoPar() { avcodec_parameters_free(&par); }
};

} // namespace

TEST(Muxer, AudioRulesPerContainer)
{
    TempDir dir;
    // FLV brings 48000 Hz down to 44100 and six channels to two, but keeps 22050 and 11025. WTV
    // raises 32000 to 44100 and leaves 48000, MXF and MPG move 44100 to 48000, and MKV changes
    // nothing.
    const struct { const char* file; int rate, channels, wantRate, wantChannels; } kCases[] = {
        {"a.flv", 48000, 6, 44100, 2}, {"b.flv", 22050, 2, 22050, 2}, {"c.flv", 11025, 1, 11025, 1},
        {"d.wtv", 32000, 2, 44100, 2}, {"e.wtv", 48000, 2, 48000, 2}, {"f.mxf", 44100, 2, 48000, 2},
        {"g.mpg", 44100, 2, 48000, 2}, {"h.mkv", 32000, 6, 32000, 6},
    };
    for (const auto& c : kCases) {
        MCMuxerBase m;
        ASSERT_EQ(m.InitOutputFmt(dir.File(c.file).c_str(), nullptr), 0) << c.file;
        // The codec is the same for every container. That works because the test stops at
        // AddStream, before a container would have to accept the codec in its header.
        AudioPar a(c.rate, c.channels, AV_CODEC_ID_MP2);
        AVRational tb{1, c.rate};
        EXPECT_EQ(m.AddStream(a.par, &tb), 0) << c.file;
        EXPECT_EQ(a.par->sample_rate, c.wantRate) << c.file;
        EXPECT_EQ(a.par->ch_layout.nb_channels, c.wantChannels) << c.file;
        // AudioPar leaves the bit rate at 0, so the 128000 comes from AddStream.
        if (std::string(c.file) == "g.mpg") {
            EXPECT_EQ(a.par->bit_rate, 128000);
        }
    }
}

TEST(Muxer, VideoRulesPerContainer)
{
    TempDir dir;
    // MXF gets 30 or 60 frames per second: 25 and 30 end at 30, 50 and 120 at 60. The result comes
    // back through tb.
    const struct { int fps; int wantDen; } kMxf[] = {{25, 30}, {30, 30}, {50, 60}, {120, 60}};
    for (const auto& c : kMxf) {
        MCMuxerBase m;
        ASSERT_EQ(m.InitOutputFmt(dir.File("v.mxf").c_str(), nullptr), 0);
        VideoPar v;
        AVRational tb{1, c.fps};
        ASSERT_EQ(m.AddStream(v.par, &tb), 0);
        EXPECT_EQ(tb.num, 1);
        EXPECT_EQ(tb.den, c.wantDen) << c.fps;
    }
    // FFmpeg's asf muxer serves both .wma and .wmv, so the format alone cannot decide whether a
    // picture is a cover. The file name does, even when "asf" is given explicitly.
    const struct { const char* file; const char* format; bool cover; } kCover[] = {
        {"a.mp3", nullptr, true}, {"a.flac", nullptr, true}, {"a.wma", nullptr, true},
        {"a.wmv", nullptr, false}, {"a.mp4", nullptr, false}, {"x.wma", "asf", true},
    };
    for (const auto& c : kCover) {
        MCMuxerBase m;
        ASSERT_EQ(m.InitOutputFmt(dir.File(c.file).c_str(), c.format), 0) << c.file;
        VideoPar v(AV_CODEC_ID_PNG);
        AVRational tb{1, 25};
        const int index = m.AddStream(v.par, &tb);
        ASSERT_GE(index, 0);
        const bool marked = m.FormatContext()->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC;
        EXPECT_EQ(marked, c.cover) << c.file;
        // IsCoverArtOutput must agree with the mark AddStream sets, or other code would treat the
        // same stream differently.
        EXPECT_EQ(IsCoverArtOutput(m.FormatContext()), c.cover) << c.file;
    }
}

TEST(Muxer, DefaultCodecs)
{
    TempDir dir;
    // A 0 is AV_CODEC_ID_NONE: no default for that kind. Text and bitmap subtitles are separate
    // answers, as with WebM, which has WebVTT for text and nothing for bitmaps.
    const struct { const char* file; int video, audio, text, bitmap; } kCases[] = {
        {"a.mkv", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_ASS, AV_CODEC_ID_DVD_SUBTITLE},
        {"a.avi", AV_CODEC_ID_H264, AV_CODEC_ID_MP3, 0, 0},
        {"a.webm", AV_CODEC_ID_VP8, AV_CODEC_ID_OPUS, AV_CODEC_ID_WEBVTT, 0},
        {"a.mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_DVD_SUBTITLE},
        {"a.wmv", AV_CODEC_ID_MPEG4, AV_CODEC_ID_WMAV2, 0, 0},
        {"a.ts", AV_CODEC_ID_H264, AV_CODEC_ID_MP2, 0, 0},
        {"a.wav", 0, AV_CODEC_ID_PCM_S16LE, 0, 0},
    };
    for (const auto& c : kCases) {
        MCMuxerBase m;
        ASSERT_EQ(m.InitOutputFmt(dir.File(c.file).c_str(), nullptr), 0) << c.file;
        // All four start at 0, so an expected 0 holds whether GetDefaultCodecs writes it or leaves
        // the variable alone.
        int v = 0, a = 0, t = 0, b = 0;
        m.GetDefaultCodecs(&v, &a, &t, &b);
        EXPECT_EQ(v, c.video) << c.file;
        EXPECT_EQ(a, c.audio) << c.file;
        EXPECT_EQ(t, c.text) << c.file;
        EXPECT_EQ(b, c.bitmap) << c.file;
    }
    MCMuxerBase none;
    int v = 0;
    // Null may be passed for kinds the caller does not need, and a muxer without a format reports
    // no codec.
    none.GetDefaultCodecs(&v, nullptr, nullptr, nullptr);
    EXPECT_EQ(v, 0);
}

TEST(Muxer, FailuresAreRecorded)
{
    MCMuxerBase m;
    EXPECT_EQ(m.InitOutputFmt(nullptr, nullptr), AVERROR(EINVAL));
    EXPECT_EQ(m.m_error.where, "MCMuxerBase::InitOutputFmt");
    EXPECT_LT(m.InitOutputFmt("/tmp/x.nosuchformat", nullptr), 0);
    EXPECT_TRUE(m.m_error.IsFilled());
    AVRational tb{1, 1};
    EXPECT_EQ(m.AddStream(nullptr, &tb), AVERROR(EINVAL));
    // With no format set up, the writing calls are refused too. m_error.where names the latest
    // failing call, so it has to be read before the next one.
    EXPECT_EQ(m.WriteHead(nullptr), AVERROR(EINVAL));
    EXPECT_EQ(m.m_error.where, "MCMuxerBase::WriteHead");
    EXPECT_EQ(m.WriteTrailer(), AVERROR(EINVAL));
    EXPECT_EQ(m.m_error.where, "MCMuxerBase::WriteTrailer");

    // A packet above 1 GiB is refused before it reaches FFmpeg.
    TempDir dir;
    MCMuxerBase big;
    ASSERT_EQ(big.InitOutputFmt(dir.File("big.wav").c_str(), nullptr), 0);
    AVPacket fake{};
    // One byte over the limit, with no payload behind it: the size check must come before anything
    // reads the data.
    fake.size = int(kMaxMuxPacketSize + 1);
    EXPECT_EQ(big.WritePacket(&fake), AVERROR(ENOSPC));
    EXPECT_EQ(big.m_error.message, "硬件(磁盘)存储空间不足");
    EXPECT_EQ(big.m_error.where, "MCMuxerBase::WritePacket");

    // An output folder that does not exist: the header cannot be written.
    MCMuxerBase nowhere;
    // InitOutputFmt succeeds because it only settles the format. The file is opened in WriteHead,
    // which is where a missing folder shows up.
    ASSERT_EQ(nowhere.InitOutputFmt(dir.File("no/such/dir/a.wav").c_str(), nullptr), 0);
    AudioPar a(44100, 2, AV_CODEC_ID_PCM_S16LE);
    AVRational atb{1, 44100};
    ASSERT_EQ(nowhere.AddStream(a.par, &atb), 0);
    EXPECT_EQ(nowhere.WriteHead(nullptr), AVERROR(ENOENT));
}

TEST(Muxer, RemuxRoundTrip)
{
    TempDir dir;
    const WriteOptions o = SmallVideoOptions();
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("src.mkv"), ToneMix(2.0), o, &err)) << err;
    const struct { const char* out; const char* format; } kCases[] = {
        {"out.mp4", nullptr}, {"out.mov", nullptr}, {"out.ts", nullptr}, {"out.m4v", "mp4"},
    };
    for (const auto& c : kCases) {
        StreamCopyOptions options;
        options.format = c.format;
        // CopyStreams returns the number of streams it copied, here one video and one audio.
        EXPECT_EQ(CopyStreams(dir.File("src.mkv"), dir.File(c.out), options, &err), 2) << c.out << ": " << err;
        ProbeInfo info;
        ASSERT_TRUE(Probe(dir.File(c.out), info, &err)) << c.out << ": " << err;
        EXPECT_EQ(info.Count(StreamKind::Audio), 1) << c.out;
        EXPECT_EQ(info.Count(StreamKind::Video), 1) << c.out;
        EXPECT_NEAR(info.duration, 2.0, 0.2) << c.out;
        // The copy decodes to the same number of samples.
        AudioBuffer a, b;
        ASSERT_TRUE(DecodeAudio(dir.File("src.mkv"), a, &err)) << err;
        ASSERT_TRUE(DecodeAudio(dir.File(c.out), b, &err)) << err;
        // Containers treat codec delay and padding differently, so the counts may differ by up to
        // 2048 samples, about 46 ms at 44.1 kHz.
        EXPECT_NEAR(double(b.Frames()), double(a.Frames()), 2048.0) << c.out;
    }
}

TEST(Muxer, Mp3HeaderIsId3v23)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("src.mp3"), ToneMix(1.0), {}, &err)) << err;
    AVDictionary* meta = nullptr;
    av_dict_set(&meta, "title", "Copy", 0);
    StreamCopyOptions options;
    // The dictionary still belongs to the test, which frees it only after CopyStreams has
    // returned.
    options.metadata = meta;
    EXPECT_EQ(CopyStreams(dir.File("src.mp3"), dir.File("out.mp3"), options, &err), 1) << err;
    av_dict_free(&meta);
    const auto bytes = ReadBytes(dir.File("out.mp3"));
    // An ID3v2 header takes ten bytes, with the major version in byte 3. FFmpeg's MP3 muxer writes
    // version 4 by default, so a 3 shows that the option was set.
    ASSERT_GT(bytes.size(), 10u);
    EXPECT_EQ(bytes[0], 'I');
    EXPECT_EQ(bytes[1], 'D');
    EXPECT_EQ(bytes[2], '3');
    EXPECT_EQ(bytes[3], 3);  // ID3v2.3
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("out.mp3"), info, &err)) << err;
    EXPECT_EQ(info.Tag("title"), "Copy");
}

TEST(Muxer, DestroyingWithoutTrailerClosesTheFile)
{
    TempDir dir;
    {
        MCMuxerBase m;
        ASSERT_EQ(m.InitOutputFmt(dir.File("open.wav").c_str(), nullptr), 0);
        AudioPar a(44100, 2, AV_CODEC_ID_PCM_S16LE);
        AVRational tb{1, 44100};
        ASSERT_EQ(m.AddStream(a.par, &tb), 0);
        ASSERT_EQ(m.WriteHead(nullptr), 0);
        // A non-null pb shows that the file is open when the scope ends, so the destructor runs
        // with a header written and no trailer.
        EXPECT_NE(m.FormatContext()->pb, nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File("open.wav")));
}
