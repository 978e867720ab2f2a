// Media files written through FFmpeg read back with the right streams,
// parameters, length, tags and cover; failures are clear and leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "MediaFixture.h"

using namespace bvtest;

namespace {

// Encoder statistics would bury the test's own output.
const bool kQuiet = (QuietFfmpegLog(), true);

// Two seconds: a 1 kHz tone on the left, the voice on the right.
Mix TestMix(int rate = 44100, int channels = 2)
{
    Mix mix;
    mix.sampleRate = rate;
    mix.channels = channels;
    // The tone has the left channel to itself, so the tests can measure 1000 Hz on channel 0
    // without the voice adding to it. The short fade avoids a click at either end.
    mix.Add(Sine(1000).LevelDb(-12).For(2).Panned(-1).Fade(0.01));
    mix.Add(Voice().LevelDb(-12).For(2).Panned(1));
    return mix;
}

Tags TestTags()
{
    Tags t;
    t.title = "Fixture Title";
    t.artist = "Fixture Artist";
    t.album = "Fixture Album";
    t.genre = "Pop";
    t.date = "2024";
    return t;
}

// One row of the format table. The fields up to the cover go into WriteOptions; those after it are
// compared with what Probe and DecodeAudio report for the written file.
struct Case {
    const char* file;
    const char* audioCodec;    // wanted by WriteOptions ("" for the default)
    int rate, channels;        // asked for (0: from the mix)
    bool video;
    CoverKind cover;
    // With nullptr the title, artist, genre and date checks are skipped as well, not just the
    // album.
    const char* albumKey;      // the key the album reads back under; nullptr: the container keeps no tags
    // Expected read-back.
    const char* wantAudio;     // codec name, "" for no audio
    const char* wantVideo;     // codec name or "" for none; "*" for any
    // Checked twice, against the probed stream and against the decoded samples.
    int wantRate, wantChannels;
    const char* needs;         // an encoder this case needs, skipped when missing
};

// Rows that ask for 0 still name the rate and channels they expect: most keep the mix's 44100 and
// 2, while Opus comes back at 48000 and AMR at 8000 mono, so the writer has to adapt the mix to
// the encoder. The covered.mkv row has a cover but no video, which shows that the two are told
// apart.
const Case kCases[] = {
    {"pcm16.wav", "", 0, 0, false, CoverKind::None, "album", "pcm_s16le", "", 44100, 2, nullptr},
    {"pcm24.wav", "pcm_s24le", 48000, 1, false, CoverKind::None, "album", "pcm_s24le", "", 48000, 1, nullptr},
    {"float.wav", "pcm_f32le", 0, 0, false, CoverKind::None, "album", "pcm_f32le", "", 44100, 2, nullptr},
    {"song.mp3", "", 0, 0, false, CoverKind::Png, "album", "mp3", "", 44100, 2, "libmp3lame"},
    {"mono.mp3", "", 22050, 1, false, CoverKind::Jpeg, "album", "mp3", "", 22050, 1, "libmp3lame"},
    {"song.flac", "", 0, 0, false, CoverKind::Png, "album", "flac", "", 44100, 2, "flac"},
    {"song.m4a", "", 0, 0, false, CoverKind::Jpeg, "album", "aac", "", 44100, 2, "aac"},
    {"song.aac", "", 0, 0, false, CoverKind::None, nullptr, "aac", "", 44100, 2, "aac"},
    {"song.ogg", "", 0, 0, false, CoverKind::None, "album", "vorbis", "", 44100, 2, "libvorbis"},
    {"song.opus", "", 0, 0, false, CoverKind::None, "album", "opus", "", 48000, 2, "libopus"},
    {"song.wma", "", 0, 0, false, CoverKind::None, "album", "wmav2", "", 44100, 2, "wmav2"},
    {"song.mka", "", 0, 0, false, CoverKind::None, "album", "aac", "", 44100, 2, "aac"},
    {"voice.amr", "", 0, 0, false, CoverKind::None, nullptr, "amr_nb", "", 8000, 1, "libopencore_amrnb"},
    {"clip.mp4", "", 0, 0, true, CoverKind::None, "album", "aac", "*", 44100, 2, nullptr},
    {"clip.mkv", "", 0, 0, true, CoverKind::None, "album", "aac", "*", 44100, 2, nullptr},
    {"clip.mov", "", 0, 0, true, CoverKind::None, "album", "aac", "*", 44100, 2, nullptr},
    {"clip.avi", "", 0, 0, true, CoverKind::None, "product", "mp3", "mpeg4", 44100, 2, "libmp3lame"},
    {"clip.wmv", "", 0, 0, true, CoverKind::None, "album", "wmav2", "wmv2", 44100, 2, "wmv2"},
    {"covered.mp4", "", 0, 0, true, CoverKind::Png, "album", "aac", "*", 44100, 2, nullptr},
    {"covered.mkv", "", 0, 0, false, CoverKind::Png, "album", "aac", "", 44100, 2, nullptr},
};

}  // namespace

TEST(MediaFiles, EachFormatReadsBackWithItsStreamsAndTags)
{
    TempDir dir;
    const Mix mix = TestMix();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        // A missing encoder does not just skip the row: the write is expected to fail and to name
        // the encoder. Default options are enough here because each row with a needed encoder
        // leaves audioCodec empty.
        if (c.needs && !HasEncoder(c.needs)) {
            std::string err;
            EXPECT_FALSE(WriteMedia(dir.File(c.file), mix, {}, &err));
            EXPECT_NE(err.find(c.needs), std::string::npos) << err;
            continue;
        }
        WriteOptions o;
        o.audioCodec = c.audioCodec;
        o.sampleRate = c.rate;
        o.channels = c.channels;
        o.withVideo = c.video;
        // The size differs from the cover's width of 64, so a cover taken for the video stream
        // would fail the checks below.
        o.video.width = 160;
        o.video.height = 120;
        o.cover = c.cover;
        o.tags = TestTags();
        std::string err;
        // An ASSERT leaves the whole test, not just this row, so the rows after a failed write are
        // not tried.
        ASSERT_TRUE(WriteMedia(dir.File(c.file), mix, o, &err)) << err;

        ProbeInfo info;
        ASSERT_TRUE(Probe(dir.File(c.file), info, &err)) << err;
        ASSERT_EQ(info.Count(StreamKind::Audio), 1);
        const StreamInfo* a = info.First(StreamKind::Audio);
        EXPECT_EQ(a->codec, c.wantAudio);
        EXPECT_EQ(a->sampleRate, c.wantRate);
        EXPECT_EQ(a->channels, c.wantChannels);
        // Lossy encoders work in whole frames and may pad the ends, so the length is allowed to be
        // off by 0.15 s.
        EXPECT_NEAR(info.duration, 2.0, 0.15);

        // Without the third argument First must pass over an attached cover: covered.mkv expects
        // no video here and yet a picture below.
        const StreamInfo* v = info.First(StreamKind::Video);
        if (*c.wantVideo) {
            ASSERT_NE(v, nullptr);
            // "*": H.264 when libx264 is present, else MPEG-4 part 2.
            const std::string want = std::string(c.wantVideo) != "*" ? c.wantVideo
                                     : HasEncoder("libx264")         ? "h264"
                                                                     : "mpeg4";
            EXPECT_EQ(v->codec, want);
            EXPECT_EQ(v->width, 160);
            EXPECT_EQ(v->height, 120);
        } else {
            EXPECT_EQ(v, nullptr);
        }
        const StreamInfo* pic = info.First(StreamKind::Video, true);
        if (c.cover != CoverKind::None) {
            ASSERT_NE(pic, nullptr);
            // FFmpeg reports a JPEG picture under the codec name mjpeg.
            EXPECT_EQ(pic->codec, c.cover == CoverKind::Png ? "png" : "mjpeg");
            EXPECT_EQ(pic->width, 64);
        } else {
            EXPECT_EQ(pic, nullptr);
        }
        if (c.albumKey) {
            const Tags t = TestTags();
            EXPECT_EQ(info.Tag("title"), t.title);
            EXPECT_EQ(info.Tag("artist"), t.artist);
            EXPECT_EQ(info.Tag(c.albumKey), t.album);
            EXPECT_EQ(info.Tag("genre"), t.genre);
            // Only the year is compared, so a container that gives back a longer date still
            // passes.
            EXPECT_EQ(info.Tag("date").substr(0, 4), t.date);
        }

        // The content survives: the tone is on the first channel at about its level.
        AudioBuffer back;
        ASSERT_TRUE(DecodeAudio(dir.File(c.file), back, &err)) << err;
        EXPECT_EQ(back.sampleRate, c.wantRate);
        EXPECT_EQ(back.Channels(), c.wantChannels);
        EXPECT_NEAR(back.Duration(), 2.0, 0.15);
        // Only the second between 0.5 and 1.5 is measured, away from the fade and from any encoder
        // padding. In mono the silent right side halves the left-only tone, which costs 20 *
        // log10(2) = 6.02 dB, so about -18 dB is expected instead of -12.
        const double level = GainToDb(ToneAmplitude(Slice(back.channels[0], back.sampleRate, 0.5, 1.5), back.sampleRate, 1000));
        // A mono file holds the average of the two channels.
        EXPECT_NEAR(level, c.wantChannels == 2 ? -12 : -12 - GainToDb(2), 1.0);
    }
}

TEST(MediaFiles, AnExplicitFormatOverridesTheExtension)
{
    TempDir dir;
    const struct {
        const char* file;
        const char* format;
        const char* codec;
        const char* wantFormat;
        const char* wantCodec;
    } kCases[] = {
        {"data.bin", "flac", "", "flac", "flac"},
        {"song.mp3", "wav", "", "wav", "pcm_s16le"},       // the extension lies
        {"audio.dat", "matroska", "libopus", "matroska,webm", "opus"},
        {"track.m4a", "mp4", "", "mov,mp4,m4a,3gp,3g2,mj2", "aac"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        WriteOptions o;
        // The format is set in each row and has to win over the file name. An empty codec leaves
        // the choice to that format, which is why song.mp3 written as wav must hold pcm_s16le.
        o.format = c.format;
        o.audioCodec = c.codec;
        std::string err;
        ASSERT_TRUE(WriteMedia(dir.File(c.file), TestMix(), o, &err)) << err;
        ProbeInfo info;
        ASSERT_TRUE(Probe(dir.File(c.file), info, &err)) << err;
        // FFmpeg names the demuxer, and one demuxer can serve a family of containers, hence the
        // lists with commas.
        EXPECT_EQ(info.format, c.wantFormat);
        ASSERT_EQ(info.Count(StreamKind::Audio), 1);
        EXPECT_EQ(info.First(StreamKind::Audio)->codec, c.wantCodec);
    }
}

TEST(MediaFiles, BitRatesAreTheOnesAskedFor)
{
    TempDir dir;
    const struct {
        const char* file;
        int64_t audio;
    } kCases[] = {{"low.mp3", 64000}, {"high.mp3", 192000}, {"low.wma", 64000}, {"high.m4a", 160000}};
    // Each rate may be off by a quarter either way: 64000 passes from 48000 to 80000.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        WriteOptions o;
        o.bitRate = c.audio;
        std::string err;
        ASSERT_TRUE(WriteMedia(dir.File(c.file), TestMix(), o, &err)) << err;
        ProbeInfo info;
        ASSERT_TRUE(Probe(dir.File(c.file), info, &err)) << err;
        ASSERT_NE(info.First(StreamKind::Audio), nullptr);
        // MP4 states the rate it measured, the others the one they were given.
        EXPECT_NEAR(double(info.First(StreamKind::Audio)->bitRate), double(c.audio), 0.25 * double(c.audio));
    }
    // Two seconds take about 48000 bytes at 192 kbit/s and 16000 at 64 kbit/s. Asking for twice
    // the size rather than three times leaves room for tags and headers.
    EXPECT_GT(ReadBytes(dir.File("high.mp3")).size(), 2 * ReadBytes(dir.File("low.mp3")).size());

    // The video rate steers the video stream's size.
    for (int64_t rate : {300000, 1500000}) {
        WriteOptions o;
        o.video.codec = "mpeg4";
        o.video.pattern = VideoPattern::Texture;
        o.video.bitRate = rate;
        o.video.width = 320;
        o.video.height = 240;
        std::string err;
        // The rate becomes part of the file name, and the probes after the loop spell these names
        // out, so the rates and the names must change together.
        ASSERT_TRUE(WriteVideoOnly(dir.File("v" + std::to_string(rate) + ".mp4"), 2, o, &err)) << err;
    }
    ProbeInfo low, high;
    ASSERT_TRUE(Probe(dir.File("v300000.mp4"), low));
    ASSERT_TRUE(Probe(dir.File("v1500000.mp4"), high));
    ASSERT_EQ(low.Count(StreamKind::Video), 1);
    ASSERT_EQ(high.Count(StreamKind::Video), 1);
    // A rate reported as 0 would let the next comparison pass for any positive high rate.
    EXPECT_GT(low.First(StreamKind::Video)->bitRate, 0);
    // The rates asked for are five times apart, but only a factor of two is required, as an
    // encoder meets its target loosely on a short clip.
    EXPECT_GT(high.First(StreamKind::Video)->bitRate, 2 * low.First(StreamKind::Video)->bitRate);
}

TEST(MediaFiles, VideoOnlyFilesHaveOneMovingVideoStream)
{
    TempDir dir;
    const struct {
        const char* file;
        VideoPattern pattern;
        int w, h, fps;
    } kCases[] = {
        {"bars.mp4", VideoPattern::Bars, 176, 144, 25},
        {"square.mkv", VideoPattern::MovingSquare, 320, 180, 30},
        {"bars.avi", VideoPattern::Bars, 128, 96, 15},
        {"odd.mp4", VideoPattern::MovingSquare, 99, 71, 10},  // rounded up to even sizes
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        WriteOptions o;
        o.video.pattern = c.pattern;
        o.video.width = c.w;
        o.video.height = c.h;
        o.video.fps = c.fps;
        o.tags.title = "Video Only";
        std::string err;
        ASSERT_TRUE(WriteVideoOnly(dir.File(c.file), 1.6, o, &err)) << err;
        ProbeInfo info;
        ASSERT_TRUE(Probe(dir.File(c.file), info, &err)) << err;
        EXPECT_EQ(info.Count(StreamKind::Audio), 0);
        ASSERT_EQ(info.Count(StreamKind::Video), 1);
        const StreamInfo* v = info.First(StreamKind::Video);
        // Adding 1 and clearing the lowest bit rounds up to an even number: 99 becomes 100 and 71
        // becomes 72, while 176 stays 176.
        EXPECT_EQ(v->width, (c.w + 1) & ~1);
        EXPECT_EQ(v->height, (c.h + 1) & ~1);
        EXPECT_NEAR(info.duration, 1.6, 0.15);
        EXPECT_EQ(info.Tag("title"), "Video Only");
        AudioBuffer none;
        // A file without sound must be refused with a message that mentions audio, not decoded to
        // an empty buffer.
        EXPECT_FALSE(DecodeAudio(dir.File(c.file), none, &err));
        EXPECT_NE(err.find("audio"), std::string::npos) << err;
    }
    // The picture moves: two far-apart frames of the same file differ.
    std::vector<uint8_t> first, later;
    std::string err;
    ASSERT_TRUE(DecodeVideoFrame(dir.File("bars.mp4"), 0.0, first, &err)) << err;
    // At 25 frames per second the two pictures are 20 frames apart, and 0.8 s is still well inside
    // the 1.6 s clip.
    ASSERT_TRUE(DecodeVideoFrame(dir.File("bars.mp4"), 0.8, later, &err)) << err;
    // Three bytes per pixel and no padding between rows: 176 * 144 * 3 = 76032.
    ASSERT_EQ(first.size(), size_t(176 * 144 * 3));
    ASSERT_EQ(later.size(), first.size());
    EXPECT_NE(first, later);
}

TEST(MediaFiles, FailuresAreClearAndLeaveNoFile)
{
    TempDir dir;
    // Rendered once for all rows, so the only thing that differs between them is the options and
    // the path.
    const AudioBuffer audio = Render(TestMix());
    const struct {
        const char* file;
        const char* format;
        const char* codec;
        int rate, channels;
        CoverKind cover;
        const char* message;  // part of the expected message
    } kCases[] = {
        {"x.unknownext", "", "", 0, 0, CoverKind::None, "no output format"},
        {"x.wav", "nosuchmuxer", "", 0, 0, CoverKind::None, "nosuchmuxer"},
        {"x.wav", "", "libnosuchcodec", 0, 0, CoverKind::None, "libnosuchcodec"},
        {"x.wav", "", "mpeg4", 0, 0, CoverKind::None, "mpeg4"},  // a video encoder for audio
        {"x.opus", "", "", 44100, 0, CoverKind::None, "44100"},  // Opus takes no 44.1 kHz
        {"x.amr", "", "", 0, 2, CoverKind::None, "channels"},    // AMR is mono only
        {"x.ogg", "", "", 0, 0, CoverKind::Png, "cover"},
        {"x.wav", "", "", 0, 0, CoverKind::Jpeg, "cover"},
        {"no/such/folder/x.wav", "", "", 0, 0, CoverKind::None, "cannot create"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        WriteOptions o;
        o.format = c.format;
        o.audioCodec = c.codec;
        // A rate or channel count asked for outright must be refused when the encoder cannot take
        // it. This differs from the 0 of the format table, where the writer picks a fitting value
        // itself.
        o.sampleRate = c.rate;
        o.channels = c.channels;
        o.cover = c.cover;
        std::string err;
        EXPECT_FALSE(WriteMedia(dir.File(c.file), audio, o, &err));
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Several rows share the name x.wav, so a file left behind by one would make the later
        // ones fail here too.
        EXPECT_FALSE(std::filesystem::exists(dir.File(c.file)));
    }
    // A failure never deletes a file that was there before.
    ASSERT_TRUE(WriteText(dir.File("keep.unknownext"), "mine"));
    // The extension fails to name a format, as in the first row, but this time the path is already
    // taken. The four bytes of the old content must still be there.
    EXPECT_FALSE(WriteMedia(dir.File("keep.unknownext"), audio));
    EXPECT_EQ(ReadBytes(dir.File("keep.unknownext")).size(), 4u);

    std::string err;
    // A length of zero leaves nothing to encode and counts as a failure, as does the buffer
    // without channels below.
    EXPECT_FALSE(WriteVideoOnly(dir.File("v.mp4"), 0, {}, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(WriteMedia(dir.File("empty.wav"), AudioBuffer{}, {}, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("empty.wav")));
    AudioBuffer ragged = AudioBuffer::Silent(2, 1000, 44100);
    // Channel 1 now has 10 samples while channel 0 keeps its own count. The writer must notice
    // this before it reads both channels up to one common length.
    ragged.channels[1].resize(10);
    EXPECT_FALSE(WriteMedia(dir.File("ragged.wav"), ragged, {}, &err));
    EXPECT_NE(err.find("length"), std::string::npos) << err;
}

TEST(MediaFiles, SameInputSameBytes)
{
    TempDir dir;
    for (const char* ext : {"wav", "flac", "mp3", "m4a", "ogg", "mkv"}) {
        SCOPED_TRACE(ext);
        WriteOptions o;
        o.tags.title = "Twice";
        // The video encoder is covered by the mkv file alone; the other formats carry only sound.
        o.withVideo = std::string(ext) == "mkv";
        o.video.width = 64;
        o.video.height = 48;
        const std::string a = dir.File(std::string("a.") + ext), b = dir.File(std::string("b.") + ext);
        std::string err;
        ASSERT_TRUE(WriteMedia(a, TestMix(), o, &err)) << err;
        // The mix is rendered and encoded anew for the second file, so rendering, encoder and
        // container must all repeat exactly. Containers can hold random ids, such as the stream
        // serial number of Ogg, and these have to be fixed for the bytes to match.
        ASSERT_TRUE(WriteMedia(b, TestMix(), o, &err)) << err;
        const auto bytesA = ReadBytes(a);
        // Guards the comparison below, which two empty reads would also satisfy.
        EXPECT_GT(bytesA.size(), 1000u);
        EXPECT_EQ(bytesA, ReadBytes(b));
    }
    // A different seed changes the noise, so the file too.
    Mix one, two;
    one.Add(Noise().For(0.5));
    // The copy is taken after the noise was added, so the seed is the only difference between the
    // two mixes.
    two = one;
    two.seed = 99;
    ASSERT_TRUE(WriteMedia(dir.File("n1.wav"), one));
    ASSERT_TRUE(WriteMedia(dir.File("n2.wav"), two));
    EXPECT_NE(ReadBytes(dir.File("n1.wav")), ReadBytes(dir.File("n2.wav")));
}

TEST(MediaFiles, LosslessRoundTripKeepsTheSamples)
{
    TempDir dir;
    // Rendered at the rate that the files keep, so no resampling comes between the samples and the
    // comparison.
    const AudioBuffer in = Render(TestMix(48000, 2));
    const struct {
        const char* file;
        const char* codec;
        // The largest error allowed for one sample: one step of the format, 1/2^15 for 16 bits and
        // 1/2^23 for 24. Float samples must come back exactly.
        double tolerance;
    } kCases[] = {
        {"s16.wav", "pcm_s16le", 1.0 / 32768},
        {"s24.wav", "pcm_s24le", 1.0 / 8388608},
        {"f32.wav", "pcm_f32le", 0.0},
        {"s16.flac", "", 1.0 / 32768},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        WriteOptions o;
        o.audioCodec = c.codec;
        std::string err;
        ASSERT_TRUE(WriteMedia(dir.File(c.file), in, o, &err)) << err;
        AudioBuffer out;
        ASSERT_TRUE(DecodeAudio(dir.File(c.file), out, &err)) << err;
        ASSERT_EQ(out.sampleRate, 48000);
        ASSERT_EQ(out.Channels(), 2);
        // Two seconds at 48000 are 96000 frames, and none may be lost or added. The loop below
        // also relies on this, as it indexes both buffers up to in.Frames().
        ASSERT_EQ(out.Frames(), in.Frames());
        double worst = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < in.Frames(); ++i)
                worst = std::max(worst, std::fabs(double(out.channels[ch][i]) - in.channels[ch][i]));
        EXPECT_LE(worst, c.tolerance);
    }
    // Resampling on the way keeps the length and the tone.
    WriteOptions o;
    o.sampleRate = 22050;
    ASSERT_TRUE(WriteMedia(dir.File("down.wav"), in, o));
    AudioBuffer down;
    ASSERT_TRUE(DecodeAudio(dir.File("down.wav"), down));
    EXPECT_EQ(down.sampleRate, 22050);
    // Multiplying first keeps the integer division exact: 96000 * 22050 / 48000 = 44100. The
    // quotient 22050 / 48000 alone would be 0.
    EXPECT_EQ(down.Frames(), in.Frames() * 22050 / 48000);
    EXPECT_NEAR(GainToDb(ToneAmplitude(Slice(down.channels[0], 22050, 0.5, 1.5), 22050, 1000)), -12, 0.2);
}

TEST(MediaFiles, BrokenFilesAreMadeAsAsked)
{
    TempDir dir;
    ASSERT_TRUE(WriteMedia(dir.File("whole.mp3"), TestMix()));
    const auto whole = ReadBytes(dir.File("whole.mp3"));
    // Makes sure that the 100-byte head and the half are real cuts of a larger file.
    ASSERT_GT(whole.size(), 10000u);

    ASSERT_TRUE(WriteTruncatedCopy(dir.File("whole.mp3"), dir.File("half.mp3"), 0.5));
    const auto half = ReadBytes(dir.File("half.mp3"));
    // The cut falls on whole bytes, so an odd size is rounded down. The next check shows that it
    // is the start of the file that is kept.
    EXPECT_EQ(half.size(), whole.size() / 2);
    EXPECT_TRUE(std::equal(half.begin(), half.end(), whole.begin()));
    ASSERT_TRUE(WriteTruncatedCopyBytes(dir.File("whole.mp3"), dir.File("head.mp3"), 100));
    EXPECT_EQ(ReadBytes(dir.File("head.mp3")).size(), 100u);
    EXPECT_FALSE(WriteTruncatedCopy(dir.File("missing.mp3"), dir.File("x.mp3"), 0.5));

    // The last argument is the seed: 7 twice must give equal bytes, and 8 different ones.
    ASSERT_TRUE(WriteGarbage(dir.File("junk.flac"), 4096, 7));
    ASSERT_TRUE(WriteGarbage(dir.File("junk2.flac"), 4096, 7));
    ASSERT_TRUE(WriteGarbage(dir.File("junk3.flac"), 4096, 8));
    const auto junk = ReadBytes(dir.File("junk.flac"));
    EXPECT_EQ(junk.size(), 4096u);
    EXPECT_EQ(junk, ReadBytes(dir.File("junk2.flac")));
    EXPECT_NE(junk, ReadBytes(dir.File("junk3.flac")));
    // 4096 bytes over 256 values are 16 of each on average, so random data shows nearly all of
    // them. More than 200 rules out text or a short repeating pattern.
    EXPECT_GT(std::set<uint8_t>(junk.begin(), junk.end()).size(), 200u);  // spread over all byte values

    ASSERT_TRUE(WriteBytes(dir.File("empty.wav"), {}));
    EXPECT_TRUE(std::filesystem::exists(dir.File("empty.wav")));
    EXPECT_EQ(std::filesystem::file_size(dir.File("empty.wav")), 0u);

    // The readers refuse them with a message instead of crashing.
    for (const char* f : {"junk.flac", "empty.wav", "missing.mp3"}) {
        ProbeInfo info;
        AudioBuffer audio;
        std::string err;
        // Either reader may be the one to refuse. DecodeAudio runs only when Probe accepted the
        // file, so err holds the message of the call that failed.
        EXPECT_FALSE(Probe(dir.File(f), info, &err) && DecodeAudio(dir.File(f), audio, &err)) << f;
        EXPECT_FALSE(err.empty()) << f;
    }
    // A truncated file still opens and decodes to a shorter length.
    AudioBuffer cut;
    // The length is taken from the decoded samples, since a header at the start of the file may
    // still state the full two seconds. Half of the bytes should give about one second.
    ASSERT_TRUE(DecodeAudio(dir.File("half.mp3"), cut));
    EXPECT_NEAR(cut.Duration(), 1.0, 0.2);
}

TEST(MediaFiles, TempDirIsUniqueAndRemoved)
{
    // Declared before the inner scope so that it outlives the directory whose link points to it.
    TempDir outside("outside");
    ASSERT_TRUE(WriteText(outside.File("z.txt"), "z"));
    std::string path;
    {
        TempDir a, b("other");
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_TRUE(std::filesystem::is_directory(a.Path()));
        // The name given to the constructor starts the last part of the path, followed by a dash.
        EXPECT_NE(b.Path().find("/other-"), std::string::npos);
        ASSERT_TRUE(WriteText(a.File("x.txt"), "x"));
        std::filesystem::create_directory(a.File("sub"));
        ASSERT_TRUE(WriteText(a.File("sub/y.txt"), "y"));
        // A removal that followed links would empty the other directory through this one.
        std::filesystem::create_directory_symlink(outside.Path(), a.File("link"));
        // Copied because the object is destroyed at the end of the scope, and the check for its
        // directory comes after that.
        path = a.Path();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // The link went, not what it pointed to.
    EXPECT_TRUE(std::filesystem::exists(outside.File("z.txt")));
}
