/*
 * Writes small media files with known content, probes them, and compares the resulting record with
 * what was written. The parameterised suite runs one shared test body over a table of container
 * and codec combinations; the tests after it cover single rules such as tag keys, bit rates,
 * broken input, wrong extensions and special duration sources. Most fixtures come from the same
 * two-second tone, so durations are checked against 2.0 with a tolerance that suits the format.
 * ASSERT guards the steps that later lines rely on, such as a written file or a non-null record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "MCDeMuxerBase.h"
#include "MCMedia.h"
#include "MCString.h"
#include "MediaFixture.h"
#include "MediaProbe.h"
#include "ProbeFixture.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

using namespace bvtest;

namespace {

// The callers here use the default stereo 44.1 kHz mix. Several expected values, such as the WAV
// bit rate and the AAC frame length, are derived from those defaults, so changing them breaks
// tests further down.
Mix TwoSeconds(int channels = 2, int rate = 44100)
{
    Mix mix;
    mix.channels = channels;
    mix.sampleRate = rate;
    mix.Add(Sine(440).LevelDb(-12).For(2.0));
    return mix;
}

// The rows below are initialised by position, so a new field belongs at the end, or every row has
// to change with it.
struct FormatCase {
    const char* file;       // extension decides the default codecs
    const char* format;     // muxer name, "" by extension
    const char* audioCodec; // "" by extension; nullptr: no audio (video only)
    int sampleRate;         // 0: the mix's
    int channels;           // 0: the mix's
    bool video;
    const char* videoCodec; // "" default
    int width, height;
    // This can differ from the muxer that wrote the file: a.mp2 is written by mp2 but read by mp3,
    // and v.vob is written by vob but read by mpeg.
    const char* demuxer;    // the demuxer name the probe must report
    // False only skips the tag checks; it does not demand that the tags are missing.
    bool tags;              // the container carries title/artist/date
};

// One row per input format of the format table that Debian's FFmpeg can both
// write (to make the fixture) and read.
const FormatCase kFormats[] = {
    {"a.mp3", "", "", 0, 0, false, "", 0, 0, "mp3", true},
    {"a.wav", "", "", 0, 0, false, "", 0, 0, "wav", true},
    {"a.ogg", "", "", 0, 0, false, "", 0, 0, "ogg", true},
    {"a.flac", "", "", 0, 0, false, "", 0, 0, "flac", true},
    {"a.mp2", "mp2", "mp2", 0, 0, false, "", 0, 0, "mp3", false},
    {"a.m4a", "", "", 0, 0, false, "", 0, 0, "mov,mp4,m4a,3gp,3g2,mj2", true},
    {"a.m4r", "ipod", "aac", 0, 0, false, "", 0, 0, "mov,mp4,m4a,3gp,3g2,mj2", true},
    {"a.m4b", "ipod", "aac", 0, 0, false, "", 0, 0, "mov,mp4,m4a,3gp,3g2,mj2", true},
    {"a.ac3", "ac3", "ac3", 48000, 0, false, "", 0, 0, "ac3", false},
    {"a.amr", "", "", 0, 0, false, "", 0, 0, "amr", false},
    {"a.wma", "", "", 0, 0, false, "", 0, 0, "asf", true},
    {"a.mka", "", "", 0, 0, false, "", 0, 0, "matroska,webm", true},
    {"a.aif", "aiff", "pcm_s16be", 0, 0, false, "", 0, 0, "aiff", false},
    {"a.aiff", "aiff", "pcm_s16be", 0, 0, false, "", 0, 0, "aiff", false},
    {"a.aifc", "aiff", "pcm_s16be", 0, 0, false, "", 0, 0, "aiff", false},
    {"a.caf", "caf", "pcm_s16le", 0, 0, false, "", 0, 0, "caf", false},
    {"a.aac", "", "", 0, 0, false, "", 0, 0, "aac", false},
    {"a.mmf", "mmf", "adpcm_yamaha", 8000, 1, false, "", 0, 0, "mmf", false},
    {"a.wv", "wv", "wavpack", 0, 0, false, "", 0, 0, "wv", true},
    {"a.au", "au", "pcm_s16be", 0, 0, false, "", 0, 0, "au", false},
    {"a.voc", "voc", "pcm_s16le", 0, 1, false, "", 0, 0, "voc", false},
    {"v.mp4", "", "", 0, 0, true, "", 64, 48, "mov,mp4,m4a,3gp,3g2,mj2", true},
    {"v.m4s", "mp4", "aac", 0, 0, true, "", 64, 48, "mov,mp4,m4a,3gp,3g2,mj2", true},
    {"v.mov", "", "", 0, 0, true, "", 64, 48, "mov,mp4,m4a,3gp,3g2,mj2", true},
    {"v.f4v", "f4v", "aac", 0, 0, true, "libx264", 64, 48, "mov,mp4,m4a,3gp,3g2,mj2", true},
    {"v.3gp", "3gp", "aac", 0, 0, true, "libx264", 64, 48, "mov,mp4,m4a,3gp,3g2,mj2", false},
    {"v.3gpp", "3gp", "aac", 0, 0, true, "libx264", 64, 48, "mov,mp4,m4a,3gp,3g2,mj2", false},
    {"v.mkv", "", "", 0, 0, true, "", 64, 48, "matroska,webm", true},
    {"v.webm", "webm", "libopus", 48000, 0, true, "libvpx", 64, 48, "matroska,webm", true},
    {"v.avi", "", "", 0, 0, true, "", 64, 48, "avi", true},
    {"v.wmv", "", "", 0, 0, true, "", 64, 48, "asf", true},
    {"v.asf", "asf", "wmav2", 0, 0, true, "wmv2", 64, 48, "asf", true},
    {"v.flv", "flv", "aac", 0, 0, true, "flv", 64, 48, "flv", false},
    {"v.ogv", "ogg", "libvorbis", 0, 0, true, "libtheora", 64, 48, "ogg", false},
    {"v.mpg", "mpeg", "mp2", 48000, 0, true, "mpeg1video", 64, 48, "mpeg", false},
    {"v.mpeg", "mpeg", "mp2", 48000, 0, true, "mpeg1video", 64, 48, "mpeg", false},
    {"v.vob", "vob", "mp2", 48000, 0, true, "mpeg2video", 64, 48, "mpeg", false},
    {"v.mod", "vob", "mp2", 48000, 0, true, "mpeg2video", 64, 48, "mpeg", false},
    {"v.dat", "mpeg", "mp2", 48000, 0, true, "mpeg1video", 64, 48, "mpeg", false},
    {"v.ps", "vob", "mp2", 48000, 0, true, "mpeg2video", 64, 48, "mpeg", false},
    {"v.ts", "mpegts", "mp2", 48000, 0, true, "mpeg2video", 64, 48, "mpegts", false},
    {"v.m2ts", "mpegts", "aac", 0, 0, true, "libx264", 64, 48, "mpegts", false},
    {"v.m2t", "mpegts", "mp2", 48000, 0, true, "mpeg2video", 64, 48, "mpegts", false},
    {"v.mts", "mpegts", "aac", 0, 0, true, "libx264", 64, 48, "mpegts", false},
    {"v.rm", "rm", "ac3", 48000, 0, true, "rv20", 64, 48, "rm", false},
    {"v.rmvb", "rm", "ac3", 48000, 0, true, "rv20", 64, 48, "rm", false},
    {"v.m4v", "m4v", nullptr, 0, 0, true, "mpeg4", 64, 48, "m4v", false},
    {"v.m2v", "mpeg2video", nullptr, 0, 0, true, "mpeg2video", 64, 48, "mpegvideo", false},
    {"v.mxf", "mxf", nullptr, 0, 0, true, "mpeg2video", 720, 576, "mxf", false},
    {"v.dv", "dv", "pcm_s16le", 48000, 2, true, "dvvideo", 720, 576, "dv", false},
    {"v.wtv", "wtv", "mp2", 48000, 0, true, "mpeg2video", 64, 48, "wtv", false},
};

// Adds nothing to the base class; it exists so that the table can be bound to the test below by
// name.
class ProbeFormats : public testing::TestWithParam<FormatCase> {};

} // namespace

// Writes the fixture that one table row describes, then probes it twice: once into a reference
// ProbeInfo and once into the record under test. Values the row fixes are compared with the row,
// the others with the reference.
TEST_P(ProbeFormats, FillsTheRecord)
{
    const FormatCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File(c.file);
    WriteOptions o;
    o.format = c.format;
    // The codec is null in video-only rows, so it must not be copied into the options; the same
    // null later selects WriteVideoOnly.
    if (c.audioCodec)
        o.audioCodec = c.audioCodec;
    o.sampleRate = c.sampleRate;
    o.channels = c.channels;
    o.tags.title = "Title 标题";
    o.tags.artist = "Artist";
    o.tags.date = "2019";
    o.withVideo = c.video;
    // Rows without a size get 64x48. The expected size is read back from these options further
    // down, not from the row, so the fallback applies to both sides.
    o.video.width = c.width ? c.width : 64;
    o.video.height = c.height ? c.height : 48;
    o.video.codec = c.videoCodec;
    std::string err;
    if (c.audioCodec)
        ASSERT_TRUE(WriteMedia(path, TwoSeconds(), o, &err)) << err;
    else
        ASSERT_TRUE(WriteVideoOnly(path, 2.0, o, &err)) << err;

    // Most rows leave rate and channels at 0, which is no usable expected value. The reference
    // probe supplies the numbers the file really has.
    ProbeInfo ref;
    ASSERT_TRUE(Probe(path, ref, &err)) << err;

    auto m = ProbeFile(path);
    ASSERT_NE(m, nullptr) << c.file;
    EXPECT_EQ(m->path, MCUtf8ToWide(path));
    EXPECT_EQ(m->formatName, MCUtf8ToWide(c.demuxer));
    // The full demuxer name stays in formatName, while formatNames holds its parts:
    // "mov,mp4,m4a,3gp,3g2,mj2" becomes six entries, "wav" just one.
    EXPECT_EQ(m->formatNames, MCSplitString(MCUtf8ToWide(c.demuxer), L","));
    EXPECT_EQ(m->fileSize, int64_t(std::filesystem::file_size(path)));
    // Tested on its own because an infinite duration would pass the lower bound that the m4v row
    // uses below.
    EXPECT_TRUE(std::isfinite(m->duration));
    // Raw MPEG-4 video carries no duration and MediaInfo knows none either:
    // the record then says 0, never a negative or endless value.
    if (std::string(c.demuxer) == "m4v")
        EXPECT_GE(m->duration, 0.0);
    else
        EXPECT_NEAR(m->duration, 2.0, 0.35) << c.file;

    // Comparing for equality also makes the video-only rows prove that no audio is reported.
    EXPECT_EQ(m->hasAudio, c.audioCodec != nullptr);
    if (c.audioCodec) {
        const StreamInfo* a = ref.First(StreamKind::Audio);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(m->audio.sampleRate, a->sampleRate);
        EXPECT_EQ(m->audio.channels, a->channels);
        EXPECT_GT(m->audio.sampleRate, 0);
        EXPECT_GT(m->audio.channels, 0);
        EXPECT_GE(m->audio.duration, 0.0);
        // A time base is a fraction, so a zero denominator would break whatever converts
        // timestamps with it. The frame rate below is held to the same rule.
        EXPECT_GT(m->audio.timeBase.den, 0);
        EXPECT_GE(m->audio.bitRateKbps, 0.0);
    }
    EXPECT_EQ(m->hasVideo, c.video);
    if (c.video) {
        EXPECT_EQ(m->video.width, o.video.width);
        EXPECT_EQ(m->video.height, o.video.height);
        // For most video rows this is "64x48"; the mxf and dv rows give "720x576".
        EXPECT_EQ(m->video.sizeText, std::to_wstring(o.video.width) + L"x" + std::to_wstring(o.video.height));
        EXPECT_FALSE(m->video.codecName.empty());
        EXPECT_GE(m->video.duration, 0.0);
        EXPECT_GT(m->video.frameRate.num, 0);
        EXPECT_GT(m->video.frameRate.den, 0);
        EXPECT_GE(m->video.bitRateKbps, 0);
    }
    if (c.tags) {
        EXPECT_EQ(m->tagSet.GetTitle(L""), L"Title 标题") << c.file;
        EXPECT_EQ(m->tagSet.GetArtist(L""), L"Artist") << c.file;
        // Only the first four characters count, so a container that returns a longer date starting
        // with the year passes too.
        EXPECT_EQ(m->tagSet.GetDate(L"").substr(0, 4), L"2019") << c.file;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so the dot is replaced:
// "v.mp4" becomes "v_mp4". Names must also be unique within the suite, so no two rows may use the
// same file name.
INSTANTIATE_TEST_SUITE_P(AllInputFormats, ProbeFormats, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& i) {
                             std::string n = i.param.file;
                             for (auto& ch : n)
                                 if (ch == '.') ch = '_';
                             return n;
                         });

TEST(Probe, DateKeyFollowsTheContainer)
{
    TempDir dir;
    // The same date option is written each time; only the container, and with it the expected key,
    // changes.
    const struct { const char* file; const wchar_t* key; } kCases[] = {
        {"d.mp3", L"TYER"}, {"d.wma", L"WM/YEAR"}, {"d.flac", L"DATE"}, {"d.m4a", L"DATE"},
    };
    for (const auto& c : kCases) {
        WriteOptions o;
        o.tags.date = "2021";
        std::string err;
        ASSERT_TRUE(WriteMedia(dir.File(c.file), TwoSeconds(), o, &err)) << err;
        auto m = ProbeFile(dir.File(c.file));
        ASSERT_NE(m, nullptr) << c.file;
        EXPECT_EQ(m->tagSet.DateKey(), c.key) << c.file;
        // at() throws on a missing key, so its presence is asserted first. The year must then be
        // reachable both under the raw key and through GetDate.
        ASSERT_EQ(m->tagSet.tags.count(c.key), 1u) << c.file;
        EXPECT_EQ(m->tagSet.tags.at(c.key).substr(0, 4), L"2021") << c.file;
        EXPECT_EQ(m->tagSet.GetDate(L"").substr(0, 4), L"2021") << c.file;
    }
}

TEST(Probe, AudioOnlyFileFallsBackToContainerRateForVideo)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("s.wav"), TwoSeconds(), {}, &err)) << err;
    auto m = ProbeFile(dir.File("s.wav"));
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->hasVideo);
    EXPECT_EQ(m->audio.sampleRate, 44100);
    EXPECT_EQ(m->audio.channels, 2);
    EXPECT_EQ(m->audio.codecId, AV_CODEC_ID_PCM_S16LE);
    // 44100 samples times 2 channels times 16 bits is 1,411,200 bit/s, or 1411.2 kbit/s. The audio
    // field keeps the fraction, while the video field below drops it.
    EXPECT_DOUBLE_EQ(m->audio.bitRateKbps, 1411.2);
    EXPECT_EQ(m->video.bitRateKbps, 1411);  // the container rate, in whole kbit/s
    EXPECT_EQ(m->video.width, 0);
}

TEST(Probe, StreamTagsWinOverContainerTags)
{
    // Ogg keeps its comments on the audio stream: the stream's title is what
    // the tag set shows, and the stream's own map keeps FFmpeg's keys.
    TempDir dir;
    WriteOptions o;
    o.tags.title = "Stream title";
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("t.ogg"), TwoSeconds(), o, &err)) << err;
    auto m = ProbeFile(dir.File("t.ogg"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->tagSet.GetTitle(L""), L"Stream title");
    // The stream's map uses the lower-case key and narrow strings, unlike the wide text that the
    // tag set returns.
    ASSERT_EQ(m->audio.tags.count("title"), 1u);
    EXPECT_EQ(m->audio.tags.at("title"), "Stream title");
}

// Accepts either outcome for the picture, reported as video or not, but if it is reported its size
// must be that of the square cover. The duration must remain that of the sound.
TEST(Probe, CoverPictureIsNotTheVideo)
{
    TempDir dir;
    WriteOptions o;
    o.cover = CoverKind::Png;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("c.mp3"), TwoSeconds(), o, &err)) << err;
    auto m = ProbeFile(dir.File("c.mp3"));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->hasAudio);
    // The demuxer's best video stream is the attached picture; it is reported
    // as video with the picture's size, which is what the job layer checks.
    if (m->hasVideo) {
        EXPECT_EQ(m->video.width, o.coverSize);
        EXPECT_EQ(m->video.height, o.coverSize);
    }
    EXPECT_NEAR(m->duration, 2.0, 0.3);
}

// Covers a missing file, an empty one, noise, plain text, badly cut copies and a folder. Each must
// give null, whatever its extension promises; the two good files serve only as sources for the cut
// copies.
TEST(Probe, UnreadableFilesGiveNull)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("good.mp3"), TwoSeconds(), {}, &err)) << err;
    ASSERT_TRUE(WriteMedia(dir.File("good.m4a"), TwoSeconds(), {}, &err)) << err;
    ASSERT_TRUE(WriteBytes(dir.File("empty.mp3"), {}));
    ASSERT_TRUE(WriteGarbage(dir.File("junk.flac"), 4096, 7));
    ASSERT_TRUE(WriteGarbage(dir.File("junk.ts"), 8192, 3));
    ASSERT_TRUE(WriteText(dir.File("text.wav"), "RIFF but not really a wave file"));
    ASSERT_TRUE(WriteTruncatedCopyBytes(dir.File("good.m4a"), dir.File("cut.m4a"), 64));
    ASSERT_TRUE(WriteTruncatedCopyBytes(dir.File("good.mp3"), dir.File("cut.mp3"), 3));
    std::filesystem::create_directory(dir.File("folder.mp3"));
    for (const char* name : {"missing.mp3", "empty.mp3", "junk.flac", "junk.ts", "text.wav", "cut.m4a",
                             "cut.mp3", "folder.mp3"}) {
        // A new probe for each name keeps the outcome of one failure from influencing the next.
        MediaProbe probe;
        EXPECT_EQ(probe.Probe(dir.File(name).c_str()), nullptr) << name;
    }
    // After a failed probe the demuxer still holds the error. Code, message and origin are
    // compared exactly, so rewording the message or renaming the method in it has to be matched
    // here. AVERROR negates the errno value, so the code is negative.
    MediaProbe missing;
    EXPECT_EQ(missing.Probe(dir.File("missing.mp3").c_str()), nullptr);
    EXPECT_EQ(missing.Demuxer().m_error.code, AVERROR(ENOENT));
    EXPECT_EQ(missing.Demuxer().m_error.message, "未找到对应文件或文件夹");
    EXPECT_EQ(missing.Demuxer().m_error.where, "MCDeMuxerBase::InitDeMuxer");
    MediaProbe probe;
    // A null path is answered with null like any unreadable file.
    EXPECT_EQ(probe.Probe(nullptr), nullptr);
}

TEST(Probe, TruncatedButReadableFileIsStillDescribed)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("long.mp3"), TwoSeconds(), {}, &err)) << err;
    ASSERT_TRUE(WriteTruncatedCopy(dir.File("long.mp3"), dir.File("half.mp3"), 0.5));
    auto m = ProbeFile(dir.File("half.mp3"));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->hasAudio);
    // No exact length is expected, as only part of the file is left; the duration just has to be
    // positive and finite.
    EXPECT_GT(m->duration, 0.0);
    EXPECT_TRUE(std::isfinite(m->duration));
}

TEST(Probe, MislabelledFileIsProbedByContent)
{
    // A WAV named .mp3 is read as what it is; a file named .ts that holds no
    // transport stream is found by the second, detected open.
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("real.wav"), TwoSeconds(), {}, &err)) << err;
    // These are byte-for-byte copies, so the name is the only thing that differs from the real
    // WAV.
    std::filesystem::copy_file(dir.File("real.wav"), dir.File("fake.mp3"));
    std::filesystem::copy_file(dir.File("real.wav"), dir.File("fake.ts"));
    for (const char* name : {"fake.mp3", "fake.ts"}) {
        auto m = ProbeFile(dir.File(name));
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->formatName, L"wav") << name;
        // The record keeps the mismatch visible: the format is wav, but the extension is mp3 or
        // ts.
        EXPECT_FALSE(m->IsExtensionOfFormat()) << name;
    }
}

TEST(Probe, AdtsDurationComesFromTheFrameWalk)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("a.aac"), TwoSeconds(), {}, &err)) << err;
    auto m = ProbeFile(dir.File("a.aac"));
    ASSERT_NE(m, nullptr);
    // 2 s of 44.1 kHz AAC: about 87 frames of 23,220 us each, plus priming.
    const double frameUs = 23220;
    // One frame is 1024 samples, which at 44.1 kHz lasts 23,219.95 us, rounded to 23,220. Rounding
    // the quotient finds the nearest frame count, and the duration must lie within 1 us of that
    // many frames. With 87 frames that is 2,020,140 us; using the unrounded length would give
    // about 2,020,136 us and fail.
    const double frames = std::round(m->duration * 1e6 / frameUs);
    EXPECT_NEAR(m->duration * 1e6, frames * frameUs, 1.0);
    EXPECT_NEAR(m->duration, 2.0, 0.1);
}

TEST(Probe, SwfDurationComesFromMediaInfoInWholeSeconds)
{
    // The probe hands its demuxer the MediaInfo duration query: a 2.6 s SWF
    // reads as MediaInfo's 2.6 s with the fraction dropped.
    TempDir dir;
    Mix mix;
    // The length needs a fraction above one half: dropping it gives 2, whereas rounding would give
    // 3. A two-second tone could not tell these apart.
    mix.Add(Sine(440).For(2.6));
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("a.swf"), mix, SwfOptions(), &err)) << err;
    auto m = ProbeFile(dir.File("a.swf"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->duration, 2.0);
}
