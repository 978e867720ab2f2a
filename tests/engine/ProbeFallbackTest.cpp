#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "MCDeMuxerBase.h"
#include "MCMedia.h"
#include "MCString.h"
#include "MediaFixture.h"
#include "MediaInfoQuery.h"
#include "MediaProbe.h"
#include "ProbeFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace bvtest;

namespace {

bool SameRational(AVRational a, AVRational b) { return a.num == b.num && a.den == b.den; }

// Every field of two records, one by one.
void ExpectSameRecord(const MCMedia& a, const MCMedia& b, const std::string& what)
{
    EXPECT_EQ(a.tagSet.tags, b.tagSet.tags) << what;
    EXPECT_EQ(a.tagSet.formats, b.tagSet.formats) << what;
    EXPECT_EQ(a.path, b.path) << what;
    EXPECT_EQ(a.formatName, b.formatName) << what;
    EXPECT_EQ(a.formatNames, b.formatNames) << what;
    EXPECT_EQ(a.duration, b.duration) << what;
    EXPECT_EQ(a.fileSize, b.fileSize) << what;
    EXPECT_EQ(a.hasVideo, b.hasVideo) << what;
    EXPECT_EQ(a.hasAudio, b.hasAudio) << what;
    EXPECT_EQ(a.hasSubtitle, b.hasSubtitle) << what;

    EXPECT_EQ(a.audio.duration, b.audio.duration) << what;
    EXPECT_EQ(a.audio.sampleRate, b.audio.sampleRate) << what;
    EXPECT_EQ(a.audio.bitsPerSample, b.audio.bitsPerSample) << what;
    EXPECT_EQ(a.audio.channels, b.audio.channels) << what;
    EXPECT_EQ(a.audio.bitRateKbps, b.audio.bitRateKbps) << what;
    EXPECT_EQ(a.audio.codecId, b.audio.codecId) << what;
    EXPECT_EQ(a.audio.tags, b.audio.tags) << what;
    EXPECT_TRUE(SameRational(a.audio.timeBase, b.audio.timeBase)) << what;

    EXPECT_EQ(a.video.codecName, b.video.codecName) << what;
    EXPECT_EQ(a.video.sizeText, b.video.sizeText) << what;
    EXPECT_EQ(a.video.frameCount, b.video.frameCount) << what;
    EXPECT_TRUE(SameRational(a.video.frameRate, b.video.frameRate)) << what;
    EXPECT_EQ(a.video.width, b.video.width) << what;
    EXPECT_EQ(a.video.height, b.video.height) << what;
    EXPECT_EQ(a.video.duration, b.video.duration) << what;
    EXPECT_EQ(a.video.bitRateKbps, b.video.bitRateKbps) << what;
    EXPECT_TRUE(SameRational(a.video.sampleAspectRatio, b.video.sampleAspectRatio)) << what;
    EXPECT_EQ(a.video.tags, b.video.tags) << what;
    EXPECT_TRUE(SameRational(a.video.timeBase, b.video.timeBase)) << what;
    EXPECT_EQ(a.video.codecId, b.video.codecId) << what;
}

struct Fallbacks {
    double duration = 0;
    bool durationFromMediaInfo = false;
    double audioKbps = 0;
    int64_t videoKbps = 0;
};

// What the fallback rules make of FFmpeg's values in the probe's open input,
// with MediaInfo asked each question in turn, plainly, after FFmpeg is done.
// `askAs` names the same bytes under another path, which MediaInfo has not
// been asked about, so no kept or early answer can stand in.
Fallbacks ByTheRules(const MediaProbe& probe, const std::string& askAs)
{
    const std::wstring w = MCUtf8ToWide(askAs);
    const AVFormatContext* ctx = probe.Demuxer().FormatContext();
    const int64_t containerKbps = ctx->bit_rate > 0 ? ctx->bit_rate / 1000 : 0;
    const AVStream* audio = probe.GetAudioStream();
    const AVStream* video = probe.GetVideoStream();
    Fallbacks f;
    // A stream rate counts as above the container's only in whole kbit/s, and
    // MediaInfo's 0 (no value) never takes the place of a rate FFmpeg knows.
    f.audioKbps = audio ? double(audio->codecpar->bit_rate) / 1000.0 : 0;
    if (f.audioKbps <= 0 || audio->codecpar->bit_rate / 1000 > containerKbps) {
        const double mediaInfo = std::max(0.0, MediaInfoGetAudioBitRate(w.c_str()));
        if (mediaInfo > 0 || f.audioKbps <= 0)
            f.audioKbps = mediaInfo;
    }
    const int64_t ffmpegVideoKbps = video ? video->codecpar->bit_rate / 1000 : 0;
    f.videoKbps = ffmpegVideoKbps;
    if (f.videoKbps < 1 || f.videoKbps > containerKbps) {
        f.videoKbps = video ? MediaInfoGetVideoBitRate(w.c_str()) : 0;
        if (f.videoKbps < 1)
            f.videoKbps = containerKbps;
        if (f.videoKbps < 1 && ffmpegVideoKbps >= 1)
            f.videoKbps = ffmpegVideoKbps;
    }
    f.duration = ctx->duration == AV_NOPTS_VALUE ? -1.0 : double(ctx->duration) / 1000000.0;
    f.durationFromMediaInfo = !(f.duration > 0);
    if (f.durationFromMediaInfo)
        f.duration = std::max(0.0, MediaInfoGetDuration(w.c_str()));
    return f;
}

struct Kind {
    const char* file;
    const char* format;
    const char* audioCodec;  // nullptr: video only
    int sampleRate;
    bool video;
    const char* videoCodec;
};

// The common input kinds: those for which MediaInfo is asked ahead and needed
// (FLAC, Matroska, AVI, MPEG-TS...), asked ahead but not needed (a 48 kHz WAV,
// whose PCM rate is whole kbit/s), and not asked ahead at all (MP3, MP4...).
const Kind kKinds[] = {
    {"a.mp3", "", "", 0, false, ""},
    {"a44.wav", "", "", 44100, false, ""},
    {"a48.wav", "", "", 48000, false, ""},
    {"a.flac", "", "", 0, false, ""},
    {"a.m4a", "", "", 0, false, ""},
    {"a.ogg", "", "", 0, false, ""},
    {"a.wma", "", "", 0, false, ""},
    {"a.aac", "", "", 0, false, ""},
    {"a.ac3", "ac3", "ac3", 48000, false, ""},
    {"a.mka", "", "", 0, false, ""},
    {"v.mp4", "", "", 0, true, ""},
    {"v.mkv", "", "", 0, true, ""},
    {"v.avi", "", "", 0, true, ""},
    {"v.ts", "mpegts", "mp2", 48000, true, "mpeg2video"},
    {"v.mpg", "mpeg", "mp2", 48000, true, "mpeg1video"},
    {"v.m2v", "mpeg2video", nullptr, 0, true, "mpeg2video"},
};

} // namespace

// Asking MediaInfo early changes when it reads a file, never what the probe
// reports: the record is the one the fallback rules give with every question
// asked in turn, and a second probe, which finds the answers kept and asks
// nothing early, gives the same record field by field.
TEST(ProbeFallback, RecordIsTheOneOfTheRulesAskedInTurn)
{
    ASSERT_TRUE(MediaInfoAvailable());
    TempDir dir;
    for (const Kind& k : kKinds) {
        const std::string path = dir.File(k.file);
        WriteOptions o;
        o.format = k.format;
        if (k.audioCodec)
            o.audioCodec = k.audioCodec;
        o.sampleRate = k.sampleRate;
        o.withVideo = k.video;
        o.video.width = 96;
        o.video.height = 64;
        o.video.codec = k.videoCodec;
        o.tags.title = "Fallback";
        Mix mix;
        mix.Add(Sine(330).LevelDb(-12).For(1.5));
        std::string err;
        if (k.audioCodec)
            ASSERT_TRUE(WriteMedia(path, mix, o, &err)) << k.file << ": " << err;
        else
            ASSERT_TRUE(WriteVideoOnly(path, 1.5, o, &err)) << k.file << ": " << err;
        const std::string twin = dir.File(std::string("twin-") + k.file);
        std::filesystem::create_hard_link(path, twin);

        MediaProbe probe;
        std::unique_ptr<MCMedia> first(probe.Probe(path.c_str()));
        ASSERT_NE(first, nullptr) << k.file;
        const Fallbacks f = ByTheRules(probe, twin);
        EXPECT_EQ(first->audio.bitRateKbps, f.audioKbps) << k.file;
        EXPECT_EQ(first->video.bitRateKbps, f.videoKbps) << k.file;
        EXPECT_EQ(first->duration, f.duration) << k.file;
        if (f.durationFromMediaInfo) {
            EXPECT_EQ(first->audio.duration, f.duration) << k.file;
            EXPECT_EQ(first->video.duration, f.duration) << k.file;
        }

        std::unique_ptr<MCMedia> second = ProbeFile(path);
        ASSERT_NE(second, nullptr) << k.file;
        ExpectSameRecord(*first, *second, k.file);
    }
}

namespace {

// Where a bit rate of the record comes from.
enum class From { Stream, Container, MediaInfo, Nothing };

struct RateCase {
    const char* file;
    const char* format;
    const char* audioCodec;
    int sampleRate;
    bool video;
    const char* videoCodec;
    bool mediaInfo;  // false: MediaInfo answers nothing (its query program cannot start)
    From audio;
    From videoRate;
};

const RateCase kRateCases[] = {
    // 1411.2 kbit/s of 44.1 kHz PCM is not above a 1411 kbit/s container.
    {"pcm.wav", "", "", 44100, false, "", true, From::Stream, From::Container},
    // FFmpeg-made ADTS: FFmpeg's rate is the container's; MediaInfo has none.
    {"adts.aac", "", "", 0, false, "", true, From::Stream, From::Container},
    {"adts-alone.aac", "", "", 0, false, "", false, From::Stream, From::Container},
    // Vorbis' nominal rate is far above what the Ogg file holds, so MediaInfo
    // is asked; when it knows nothing, FFmpeg's rate stays.
    {"nominal.ogg", "", "", 0, false, "", false, From::Stream, From::Container},
    // FLAC streams carry no rate: MediaInfo's, or nothing when it has none.
    {"lossless.flac", "", "", 0, false, "", true, From::MediaInfo, From::Container},
    {"lossless-alone.flac", "", "", 0, false, "", false, From::Nothing, From::Container},
    // MPEG-1 video marks its rate as variable with an impossible maximum; with
    // no answer from MediaInfo the container's rate stands in.
    {"variable.mpg", "mpeg", "mp2", 48000, true, "mpeg1video", false, From::Stream, From::Container},
    {"norate.ts", "mpegts", "mp2", 48000, true, "mpeg4", false, From::Stream, From::Container},
    {"known.mp4", "", "", 0, true, "", false, From::Stream, From::Stream},
};

struct QueryProgramOff {
    QueryProgramOff() { MediaInfoSetQueryProgram("/nonexistent/bv_mediainfo_query"); }
    ~QueryProgramOff() { MediaInfoSetQueryProgram(nullptr); }
};

} // namespace

// The fallbacks take MediaInfo's rate only where FFmpeg's is missing or above
// the container's in the container's own whole kbit/s, and an empty answer
// from MediaInfo never wipes out a rate FFmpeg knows.
TEST(ProbeFallback, RatesComeFromWhereTheRulesSay)
{
    ASSERT_TRUE(MediaInfoAvailable());
    TempDir dir;
    for (const RateCase& c : kRateCases) {
        const std::string path = dir.File(c.file);
        WriteOptions o;
        o.format = c.format;
        o.audioCodec = c.audioCodec;
        o.sampleRate = c.sampleRate;
        o.withVideo = c.video;
        o.video.width = 96;
        o.video.height = 64;
        o.video.codec = c.videoCodec;
        Mix mix;
        mix.Add(Sine(440).LevelDb(-12).For(1.5));
        std::string err;
        ASSERT_TRUE(WriteMedia(path, mix, o, &err)) << c.file << ": " << err;

        std::optional<QueryProgramOff> off;
        if (!c.mediaInfo)
            off.emplace();
        MediaProbe probe;
        std::unique_ptr<MCMedia> m(probe.Probe(path.c_str()));
        ASSERT_NE(m, nullptr) << c.file;
        const AVFormatContext* ctx = probe.Demuxer().FormatContext();
        const int64_t containerKbps = ctx->bit_rate / 1000;
        ASSERT_GT(containerKbps, 0) << c.file;
        const AVStream* audio = probe.GetAudioStream();
        ASSERT_NE(audio, nullptr) << c.file;
        const double streamKbps = double(audio->codecpar->bit_rate) / 1000.0;
        switch (c.audio) {
        case From::Stream:
            EXPECT_GT(streamKbps, 0) << c.file;
            EXPECT_EQ(m->audio.bitRateKbps, streamKbps) << c.file;
            break;
        case From::MediaInfo:
            EXPECT_EQ(streamKbps, 0) << c.file;
            EXPECT_GT(m->audio.bitRateKbps, 0) << c.file;
            break;
        case From::Nothing:
            EXPECT_EQ(m->audio.bitRateKbps, 0) << c.file;
            break;
        case From::Container:
            FAIL() << c.file << ": audio rates never come from the container";
        }
        if (c.videoRate == From::Container) {
            EXPECT_EQ(m->video.bitRateKbps, containerKbps) << c.file;
        } else {
            const AVStream* video = probe.GetVideoStream();
            ASSERT_NE(video, nullptr) << c.file;
            EXPECT_GT(video->codecpar->bit_rate, 0) << c.file;
            EXPECT_EQ(m->video.bitRateKbps, video->codecpar->bit_rate / 1000) << c.file;
        }
    }
}
