// The editing operations of MediaConverter on generated inputs, checked by
// probing and decoding their outputs.
#include "AvHandles.h"
#include "ConvertTestUtil.h"
#include "MediaStages.h"
#include "UpEndHook.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace bvtest;
using namespace convtest;

namespace {

// Googletest builds a new fixture for each test, so every test has its own TempDir and names such
// as main.mp4 can recur without clashing. Inputs are pure tones: the frequency found at a given
// time in an output tells which part of which input landed there.
class EditOperations : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }

    // 6 s: 300 Hz for 2 s, 600 Hz for 2 s, 900 Hz for 2 s; with a picture when asked.
    std::string ThreeTones(const char* name, bool video)
    {
        // Each two-second slot holds its own frequency, so a cut, a reordering or a dropped part
        // shows up as the wrong pitch rather than only as a wrong length.
        Mix mix;
        mix.Add(Sine(300).LevelDb(-12).For(2).Fade(0)).Add(Sine(600).LevelDb(-12).At(2).For(2).Fade(0));
        mix.Add(Sine(900).LevelDb(-12).At(4).For(2).Fade(0));
        return Write(name, mix, video);
    }

    // 2 s of one tone; with a picture when asked.
    std::string TwoSeconds(const char* name, double hz, bool video)
    {
        Mix mix;
        mix.Add(Sine(hz).LevelDb(-12).For(2).Fade(0));
        return Write(name, mix, video);
    }

    // Writes `mix` with a 96 x 64 picture when asked.
    std::string Write(const char* name, const Mix& mix, bool video)
    {
        WriteOptions o;
        o.withVideo = video;
        o.video.width = 96;
        o.video.height = 64;
        std::string err;
        const std::string path = dir.File(name);
        // EXPECT rather than ASSERT, because ASSERT leaves the function with a plain return and so
        // cannot be used where a string is returned. After a failed write the path still goes back
        // and the test runs on.
        EXPECT_TRUE(WriteMedia(path, mix, o, &err)) << err;
        return path;
    }

    // Ranges are in microseconds: {500000, 1500000} means 0.5 s to 1.5 s. The converter is local,
    // so no error state carries over between calls, and the result code is left for the caller to
    // check.
    static int Cut(const std::string& in, const std::string& out, const std::vector<TimeRange>& ranges)
    {
        MediaConverter c;
        JobOptions job;
        job.timeRanges = ranges;
        // Googletest allows one capture of standard output at a time, so the capture must be ended
        // by GetCapturedStdout before another can begin. Callers therefore must not hold a capture
        // of their own around this helper.
        testing::internal::CaptureStdout();
        const int ret = c.Cut(in, out, job);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // Cut reports silently
        return ret;
    }

    TempDir dir;
};

// Amplitude of one frequency between two times in seconds, measured on the first channel only. The
// sources are made at -12 dB, a factor of about 0.25, so 0.15 passes for a tone that is present
// and 0.02 for one that is not.
double Tone(const AudioBuffer& a, double from, double to, double hz)
{
    return ToneAmplitude(Slice(a.channels[0], a.sampleRate, from, to), a.sampleRate, hz);
}

TEST_F(EditOperations, CutJoinsTheListedRangesInOrder)
{
    const std::string src = ThreeTones("tones.mp4", true);
    // The first range lies inside the 300 Hz part and the second inside the 900 Hz part, so 600 Hz
    // must vanish. One second from each gives the 2.0 s expected below, with the join at 1.0 s.
    ASSERT_EQ(Cut(src, dir.File("cut.mp4"), {{500000, 1500000}, {4500000, 5500000}}), 0);
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("cut.mp4"), info));
    EXPECT_NEAR(info.duration, 2.0, 0.15);
    AudioBuffer a;
    ASSERT_TRUE(DecodeAudio(dir.File("cut.mp4"), a));
    // The windows stay 0.2 s away from the join and from both ends, so codec smearing and small
    // timing shifts there do not disturb the measurement.
    EXPECT_GT(Tone(a, 0.2, 0.8, 300), 0.15);
    EXPECT_LT(Tone(a, 0.2, 0.8, 900), 0.02);
    EXPECT_GT(Tone(a, 1.2, 1.8, 900), 0.15);
    EXPECT_LT(Tone(a, 1.2, 1.8, 600), 0.02);
    std::vector<uint8_t> rgb;
    std::string err;
    // A picture at 1.8 s can only come from the second range, which shows that the video was
    // carried across the join along with the sound.
    EXPECT_TRUE(DecodeVideoFrame(dir.File("cut.mp4"), 1.8, rgb, &err)) << err;
}

TEST_F(EditOperations, CutWithoutRangesKeepsEverythingAndARangePastTheEndStopsThere)
{
    const std::string src = ThreeTones("tones.wav", false);
    // An empty list means the whole input, not an empty output.
    ASSERT_EQ(Cut(src, dir.File("all.mp3"), {}), 0);
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("all.mp3"), info));
    EXPECT_NEAR(info.duration, 6.0, 0.15);
    // The first range asks for 5 s to 60 s of a 6 s input and so yields 1 s; the second adds 1 s
    // more. The list is also out of time order: the output must follow the list, with 900 Hz
    // before 300 Hz.
    ASSERT_EQ(Cut(src, dir.File("tail.wav"), {{5000000, 60000000}, {0, 1000000}}), 0);
    AudioBuffer a;
    ASSERT_TRUE(DecodeAudio(dir.File("tail.wav"), a));
    EXPECT_NEAR(a.Duration(), 2.0, 0.1);
    EXPECT_GT(Tone(a, 0.2, 0.8, 900), 0.15);
    EXPECT_GT(Tone(a, 1.2, 1.8, 300), 0.15);
}

TEST_F(EditOperations, CutRefusesRangesThatCutNothing)
{
    const std::string src = ThreeTones("bad.wav", false);
    // An end before its start, an empty range and a negative start. Each is refused as an invalid
    // argument instead of being swapped, skipped or clamped, unlike an end past the input, which
    // is clamped.
    const std::vector<TimeRange> kBad[] = {{{2000000, 1000000}}, {{1000000, 1000000}}, {{-5, 1000}}};
    for (const auto& ranges : kBad) {
        // A new converter per case, so that GetError can only hold the error of this very call.
        MediaConverter c;
        JobOptions job;
        job.timeRanges = ranges;
        EXPECT_EQ(c.Cut(src, dir.File("bad.mp3"), job), AVERROR(EINVAL));
        EXPECT_EQ(c.GetError().where, "MediaConverter::Cut");
    }
}

TEST_F(EditOperations, MergeWritesTheInputsInOrderWithAGapBetween)
{
    const std::string a = TwoSeconds("a.mp4", 300, true), b = TwoSeconds("b.mp4", 900, true);
    MediaConverter c;
    ProgressLog log;
    // The listener has to be in place before Merge starts, because the checks at the end count the
    // steps it collected over both inputs.
    c.m_listener = &log;
    testing::internal::CaptureStdout();
    const int ret = c.Merge({a, b}, dir.File("ab.mp4"), JobOptions());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(ret, 0) << c.GetError().message << c.GetError().where;
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("ab.mp4"), info));
    // 2 s, a gap of 0.1 s and another 2 s.
    EXPECT_NEAR(info.duration, 4.1, 0.2);
    AudioBuffer audio;
    ASSERT_TRUE(DecodeAudio(dir.File("ab.mp4"), audio));
    EXPECT_GT(Tone(audio, 0.5, 1.5, 300), 0.15);
    EXPECT_LT(Tone(audio, 0.5, 1.5, 900), 0.02);
    EXPECT_GT(Tone(audio, 2.6, 3.6, 900), 0.15);  // the second input starts 2.1 s in
    EXPECT_LT(Tone(audio, 2.6, 3.6, 300), 0.02);
    std::vector<uint8_t> rgb;
    std::string err;
    // 3.5 s in the output is 1.4 s into the second input, so the picture of that input must have
    // been written too.
    EXPECT_TRUE(DecodeVideoFrame(dir.File("ab.mp4"), 3.5, rgb, &err)) << err;
    // Progress runs per input: each input reports up to its own 100 %.
    int completions = 0;
    // A step with done equal to total marks a finished input. The count is checked as at least
    // two, since an input may report its full state more than once.
    for (const auto& st : log.steps)
        completions += st.done == st.total;
    EXPECT_GE(completions, 2);
    EXPECT_EQ(log.steps.back().done, 100);
}

TEST_F(EditOperations, MergeChecksItsArgumentsAndPutsStandardOutputBack)
{
    const std::string a = TwoSeconds("a.wav", 300, false);
    MediaConverter none;
    // An empty list counts as success, and no output file is created for it.
    EXPECT_EQ(none.Merge({}, dir.File("none.mp3"), JobOptions()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.mp3")));
    // A start index outside the list, and a failing input with a log file.
    MediaConverter bad;
    const std::string log = dir.File("merge.log");
    // Index 3 lies past a list of one. The failure is also written to the log as "input: message
    // (where)", and the exact comparison below shows that the log holds this one line and nothing
    // else.
    EXPECT_EQ(bad.Merge({a}, dir.File("bad.mp3"), JobOptions(), 3, log), AVERROR(EINVAL));
    const std::vector<uint8_t> logged = ReadBytes(log);
    EXPECT_EQ(std::string(logged.begin(), logged.end()), a + ": " + bad.GetError().message + " (MediaConverter::Merge)\n");
    MediaConverter missing;
    // The first input is fine and the second does not exist, so the failure comes up in the middle
    // of the merge. The error names the demuxer stage, which shows that a stage's own error
    // reaches the converter unchanged.
    EXPECT_LT(missing.Merge({a, dir.File("gone.wav")}, dir.File("m.mp3"), JobOptions(), 0, log), 0);
    EXPECT_EQ(missing.GetError().where, "MCDeMuxerBase::InitDeMuxer");
    // Standard output still works.
    testing::internal::CaptureStdout();
    std::printf("still here");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still here");
}

TEST_F(EditOperations, PadAudioGivesASilentVideoASilentTrackOfItsLength)
{
    WriteOptions v;
    v.video.width = 96;
    v.video.height = 64;
    std::string err;
    ASSERT_TRUE(WriteVideoOnly(dir.File("mute.mp4"), 3.0, v, &err)) << err;
    MediaConverter c;
    JobOptions job;
    // With stream copy off the streams are encoded again, so the AAC codec checked below is the
    // encoder's choice.
    job.allowStreamCopy = 0;
    // Unlike Cut and Merge, this operation is not required to be silent: the printed text is kept
    // only to explain a failure.
    testing::internal::CaptureStdout();
    const int ret = c.PadAudio(dir.File("mute.mp4"), dir.File("padded.mp4"), job);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ret, 0) << printed;
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("padded.mp4"), info));
    // ASSERT, because the next line dereferences the stream.
    ASSERT_NE(info.First(StreamKind::Audio), nullptr);
    EXPECT_EQ(info.First(StreamKind::Audio)->codec, "aac");
    EXPECT_NE(info.First(StreamKind::Video), nullptr);
    AudioBuffer audio;
    ASSERT_TRUE(DecodeAudio(dir.File("padded.mp4"), audio, &err)) << err;
    EXPECT_NEAR(audio.Duration(), 3.0, 0.15);
    // Near zero rather than exactly zero, because AAC is lossy and digital silence need not decode
    // to exact zeros.
    EXPECT_LT(Peak(audio.channels[0]), 1e-3);
    // A file with sound is converted as it is: one audio track, its own.
    const std::string voiced = TwoSeconds("voiced.mp4", 440, true);
    MediaConverter d;
    testing::internal::CaptureStdout();
    ASSERT_EQ(d.PadAudio(voiced, dir.File("same.mkv"), job), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(Probe(dir.File("same.mkv"), info));
    // The count shows that no silent track was added beside the existing one, and the 440 Hz check
    // shows that the track kept is the real sound rather than a silent replacement.
    EXPECT_EQ(info.Count(StreamKind::Audio), 1);
    ASSERT_TRUE(DecodeAudio(dir.File("same.mkv"), audio, &err)) << err;
    EXPECT_GT(Tone(audio, 0.5, 1.5, 440), 0.15);
}

TEST_F(EditOperations, SegmentWritesOneFilePerRangeBesideTheInput)
{
    const std::string src = ThreeTones("song.wav", false);
    MediaConverter c;
    JobOptions job;
    // INT64_MAX is an open end, which Segment replaces with the input's duration before it builds
    // the name.
    job.timeRanges = {{0, 2000000}, {4000000, INT64_MAX}};
    SegmentNaming naming{"_part"};
    ASSERT_EQ(c.Segment(src, naming, "wav", nullptr, nullptr, job), 0) << c.GetError().message << c.GetError().where;
    // The name is the input's stem, the suffix, then start and end in microseconds: song + _part +
    // _0_2000000 + .wav, in the folder of the input.
    const std::string first = dir.File("song_part_0_2000000.wav");
    ASSERT_TRUE(std::filesystem::exists(first));
    AudioBuffer a;
    ASSERT_TRUE(DecodeAudio(first, a));
    EXPECT_NEAR(a.Duration(), 2.0, 0.1);
    EXPECT_GT(Tone(a, 0.5, 1.5, 300), 0.15);
    // The open end became the input's duration, and the name says so.
    const std::string second = dir.File("song_part_4000000_6000000.wav");
    ASSERT_TRUE(std::filesystem::exists(second));
    ASSERT_TRUE(DecodeAudio(second, a));
    EXPECT_NEAR(a.Duration(), 2.0, 0.1);
    EXPECT_GT(Tone(a, 0.5, 1.5, 900), 0.15);
    EXPECT_LT(Tone(a, 0.5, 1.5, 300), 0.02);
    // Running it again would overwrite the parts: it stops instead.
    MediaConverter again;
    // The files from the first run are still there, and the part names depend only on the input,
    // suffix, ranges and extension, so the same job gives the same names again.
    EXPECT_EQ(again.Segment(src, naming, "wav", nullptr, nullptr, job), AVERROR(EEXIST));
    // Without ranges there is nothing to name.
    MediaConverter none;
    // Cut takes an empty list as the whole input; Segment refuses it.
    EXPECT_EQ(none.Segment(src, naming, "wav", nullptr, nullptr, JobOptions()), AVERROR(EINVAL));
}

TEST_F(EditOperations, DefaultPartNamesNeverCollide)
{
    // Only the dot after the last slash starts an extension: the one in the folder a.b stays, and
    // .flac is replaced.
    EXPECT_EQ(DefaultSegmentName(nullptr, "/music/a.b/song.flac", "", 1, 230000, "mp4"), "/music/a.b/song_1_230000.mp4");
    // Without the separator between the two times both names would read 1230000: 1 followed by
    // 230000, and 12 followed by 30000.
    EXPECT_NE(DefaultSegmentName(nullptr, "/m/x.wav", "", 1, 230000, "wav"),
              DefaultSegmentName(nullptr, "/m/x.wav", "", 12, 30000, "wav"));
    // With neither folder nor extension the whole name is the stem, and no folder is put in front.
    EXPECT_EQ(DefaultSegmentName(nullptr, "plain", "-cut", 0, 5, "wav"), "plain-cut_0_5.wav");
}

// Mean difference per byte, from 0 to 255. Buffers of different sizes, or empty ones, give 1e9,
// which lies above any real result, so a check that the difference is below a limit fails instead
// of reading out of bounds.
double MeanAbsDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

TEST_F(EditOperations, ReverseWritesSoundAndPictureBackwards)
{
    Mix mix;
    // A rising sweep sounds different backwards, whereas a steady tone would hide a reversal that
    // never happened.
    mix.Add(Chirp(200, 2000).LevelDb(-12).For(4).Fade(0));
    WriteOptions o;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("up.wav"), mix, o, &err)) << err;
    JobOptions job;
    job.edits.reverse = 1;
    ConvertResult r = RunConvert(dir.File("up.wav"), dir.File("down.wav"), job);
    ASSERT_EQ(r.code, 0) << r.printed;
    AudioBuffer in, out;
    ASSERT_TRUE(DecodeAudio(dir.File("up.wav"), in));
    ASSERT_TRUE(DecodeAudio(dir.File("down.wav"), out));
    EXPECT_NEAR(out.Duration(), in.Duration(), 0.02);
    // The sweep goes down now: high at the start, low at the end.
    auto highShare = [](const AudioBuffer& a, double from, double to) {
        const auto x = Slice(a.channels[0], a.sampleRate, from, to);
        return BandEnergy(x, a.sampleRate, 1200, 2200) / (BandEnergy(x, a.sampleRate, 100, 2200) + 1e-12);
    };
    // 0.1 s to 0.6 s of the output mirrors 3.4 s to 3.9 s of the four-second input, where the
    // sweep is near its top.
    EXPECT_GT(highShare(out, 0.1, 0.6), 0.9);
    EXPECT_LT(highShare(out, 3.4, 3.9), 0.1);
    // The mirror image of the input, within a sample's step at each window's seam.
    const size_t n = std::min(in.Frames(), out.Frames());
    double worst = 0;
    // Output sample i is compared with input sample N - 1 - i: with N = 176400, sample 1000 pairs
    // with 175399. A thousand samples are left out at each end. Writing i + 1000 < n avoids n -
    // 1000, which would wrap round for a short unsigned n.
    for (size_t i = 1000; i + 1000 < n; i += 97)
        worst = std::max(worst, double(std::fabs(out.channels[0][i] - in.channels[0][in.Frames() - 1 - i])));
    EXPECT_LT(worst, 0.1);

    // A clip: its pictures come out last first.
    WriteOptions v;
    v.withVideo = true;
    v.video.width = 96;
    v.video.height = 64;
    // The picture must change over time, or a forward and a reversed clip would look alike.
    v.video.pattern = VideoPattern::MovingSquare;
    ASSERT_TRUE(WriteMedia(dir.File("clip.mp4"), mix, v, &err)) << err;
    r = RunConvert(dir.File("clip.mp4"), dir.File("back.mp4"), job);
    ASSERT_EQ(r.code, 0) << r.printed;
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("back.mp4"), info));
    EXPECT_NEAR(info.duration, 4.0, 0.2);
    std::vector<uint8_t> early, lateSrc, late, earlySrc;
    ASSERT_TRUE(DecodeVideoFrame(dir.File("back.mp4"), 0.5, early, &err)) << err;
    // The last picture starts one frame before the end. At 25 pictures a second that is 0.04 s, so
    // the mirror of 0.5 s is 4 - 0.5 - 0.04 = 3.46 s.
    ASSERT_TRUE(DecodeVideoFrame(dir.File("clip.mp4"), 3.46, lateSrc, &err)) << err;
    ASSERT_TRUE(DecodeVideoFrame(dir.File("back.mp4"), 3.46, late, &err)) << err;
    ASSERT_TRUE(DecodeVideoFrame(dir.File("clip.mp4"), 0.5, earlySrc, &err)) << err;
    // Encoding changes the pixels, so no exact match is possible. It is enough that each output
    // picture is closer to its mirrored source than to the source picture at the same time.
    EXPECT_LT(MeanAbsDiff(early, lateSrc), MeanAbsDiff(early, earlySrc));
    EXPECT_LT(MeanAbsDiff(late, earlySrc), MeanAbsDiff(late, lateSrc));
}

TEST(ReverseSamples, WholeSamplesOfTheRealLengthAreSwapped)
{
    // One interleaved and one planar format: S16 keeps both channels in data[0], FLTP has one
    // plane per channel, so the two need different swapping.
    for (const AVSampleFormat fmt : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP}) {
        AVFrame* f = av_frame_alloc();
        f->format = fmt;
        f->nb_samples = 5;  // shorter than the buffer's aligned size
        av_channel_layout_default(&f->ch_layout, 2);
        // Format, sample count and channel layout must be set first, because av_frame_get_buffer
        // sizes the buffer from them.
        ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < 2; ++c) {
                // The value encodes its own place: 31 is sample 3 of channel 1.
                if (fmt == AV_SAMPLE_FMT_S16)
                    reinterpret_cast<int16_t*>(f->data[0])[i * 2 + c] = int16_t(i * 10 + c);
                else
                    reinterpret_cast<float*>(f->extended_data[c])[i] = float(i * 10 + c);
            }
        ReverseSamples(f);
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < 2; ++c) {
                const double v = fmt == AV_SAMPLE_FMT_S16 ? reinterpret_cast<int16_t*>(f->data[0])[i * 2 + c]
                                                          : reinterpret_cast<float*>(f->extended_data[c])[i];
                // At i = 0 channel 1 must hold 41. Reversing single values instead of whole
                // samples would put 41 into channel 0 of the interleaved format, and reversing the
                // padded length would bring padding into the first samples.
                EXPECT_EQ(v, (4 - i) * 10 + c) << av_get_sample_fmt_name(fmt);
            }
        FreeHandle<AVFramePtr>(f);
    }
}

TEST_F(EditOperations, TitlePagePutsAStillPictureBeforeTheMainInput)
{
    const std::string main = TwoSeconds("main.mp4", 440, true);
    // The ffmpeg program must be on the path. It writes a single red picture of the same 96 x 64
    // size as the main input.
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=96x64 -frames:v 1 '" +
                            dir.File("title.png") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    MediaConverter c;
    JobOptions job;
    job.titlePage.titleFile = dir.File("title.png");
    // 1.5 s in microseconds; with the 2 s main input this makes the 3.5 s expected below.
    job.titlePage.titleDuration = 1500000;
    testing::internal::CaptureStdout();
    const int ret = c.TitlePage(main, dir.File("titled.mp4"), job);
    testing::internal::GetCapturedStdout();  // the frame times the operation prints
    ASSERT_EQ(ret, 0) << c.GetError().message << c.GetError().where;
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("titled.mp4"), info));
    EXPECT_NEAR(info.duration, 3.5, 0.2);
    std::vector<uint8_t> rgb;
    std::string err;
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeVideoFrame(dir.File("titled.mp4"), 0.0, rgb, &err, &w, &h)) << err;
    // Byte offset of the centre pixel, three bytes per pixel in row order: for 96 x 64 it is (32 *
    // 96 + 48) * 3 = 9360. The limits on red and green are wide because the colour passes through
    // lossy coding.
    const size_t mid = (size_t(h / 2) * size_t(w) + size_t(w / 2)) * 3;
    EXPECT_GT(rgb[mid], 200);      // red
    EXPECT_LT(rgb[mid + 1], 60);
    AudioBuffer audio;
    ASSERT_TRUE(DecodeAudio(dir.File("titled.mp4"), audio));
    EXPECT_LT(Peak(Slice(audio.channels[0], audio.sampleRate, 0.1, 1.3)), 0.01);  // silence under the title
    EXPECT_GT(Tone(audio, 2.0, 3.0, 440), 0.15);                               // then the main sound
    // A title file that cannot be read fails the operation.
    MediaConverter bad;
    // Only the title changes, so the failure can come from nothing else in the job.
    job.titlePage.titleFile = dir.File("missing.png");
    EXPECT_LT(bad.TitlePage(main, dir.File("bad.mp4"), job), 0);
    EXPECT_EQ(bad.GetError().where, "MCDeMuxerBase::InitDeMuxer");
}

// Presentation times (seconds) of the video packets of a file, in file order.
std::vector<double> VideoPacketTimes(const std::string& path)
{
    // Failure to open or to read the stream information gives an empty list, which the caller
    // catches by checking the size.
    std::vector<double> times;
    AVFormatContext* ic = nullptr;
    // When opening fails, FFmpeg leaves no context to close, so an early return is enough here.
    // Later paths must reach the close at the end.
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) != 0)
        return times;
    if (avformat_find_stream_info(ic, nullptr) >= 0) {
        // Negative when the file has no video stream; the loop condition tests this before the
        // index is used.
        const int v = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* pkt = av_packet_alloc();
        while (v >= 0 && pkt && av_read_frame(ic, pkt) >= 0) {
            // File order is decoding order. With B-frames the presentation times can go back and
            // forth, so a caller that wants them in order must sort.
            if (pkt->stream_index == v && pkt->pts != AV_NOPTS_VALUE)
                times.push_back(double(pkt->pts) * av_q2d(ic->streams[v]->time_base));
            // Done for packets of every stream, since each successful read hands over a reference
            // that would otherwise leak.
            av_packet_unref(pkt);
        }
        FreeHandle<AVPacketPtr>(pkt);
    }
    FreeHandle<AVInputFormatContextPtr>(ic);
    return times;
}

// A title whose file carries a display matrix is shown turned by it, once: the
// left-red, right-blue title turned a quarter becomes red and blue above each
// other, while the main input keeps its own (unturned) picture. The output's
// pictures start at 0 and their times stay in order.
TEST_F(EditOperations, TitlePageTurnsTheTitleByItsOwnDisplayMatrixOnce)
{
    const std::string main = TwoSeconds("main.mp4", 440, true);
    // Red on the left 48 columns and blue on the right 48: a picture of one colour would look the
    // same whether turned or not.
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i "
                            "'color=c=red:s=96x64:d=1,drawbox=x=48:y=0:w=48:h=64:color=blue:t=fill' "
                            "-c:v libx264 -pix_fmt yuv420p '" + dir.File("plain.mp4") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string err;
    ASSERT_EQ(WriteRotatedCopy(dir.File("plain.mp4"), dir.File("turned.mp4"), 90, &err), 1) << err;

    const auto isRed = [](const uint8_t* p) { return p[0] > 150 && p[2] < 100; };
    const auto isBlue = [](const uint8_t* p) { return p[2] > 150 && p[0] < 100; };
    ASSERT_EQ(WriteRotatedCopy(main, dir.File("main-turned.mp4"), 90, &err), 2) << err;
    const struct { const char* title; const char* main; bool titleTurned, mainTurned; } kCases[] = {
        {"plain.mp4", "main.mp4", false, false},
        {"turned.mp4", "main.mp4", true, false},
        {"plain.mp4", "main-turned.mp4", false, true},  // the main input's turn is not the title's
    };
    for (const auto& k : kCases) {
        const std::string title = std::string(k.title) + " before " + k.main;
        MediaConverter c;
        JobOptions job;
        job.titlePage.titleFile = dir.File(k.title);
        job.titlePage.titleDuration = 1000000;
        job.titlePage.keepAspect = 0;
        // The name joins both inputs of the case, so no round reads the output of another.
        const std::string out = dir.File(std::string("titled-") + k.title + "-" + k.main);
        testing::internal::CaptureStdout();
        const int ret = c.TitlePage(dir.File(k.main), out, job);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(ret, 0) << c.GetError().message << c.GetError().where;

        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        ASSERT_TRUE(DecodeVideoFrame(out, 0.0, rgb, &err, &w, &h)) << err;
        // A turned main input swaps the output to 64 x 96, while a turned title must not. ASSERT,
        // because the pixel lookup below computes its offsets from w.
        ASSERT_EQ(w, k.mainTurned ? 64 : 96) << title;
        ASSERT_EQ(h, k.mainTurned ? 96 : 64) << title;
        const auto at = [&](int x, int y) { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; };
        if (k.titleTurned) {
            // Turned clockwise, the left (red) half lies on top.
            EXPECT_TRUE(isRed(at(w / 2, h / 4))) << title;
            EXPECT_TRUE(isBlue(at(w / 2, 3 * h / 4))) << title;
        } else {
            // A quarter and three quarters across are the middles of the halves, x = 24 and 72 for
            // a width of 96, far from the blurred border between the colours.
            EXPECT_TRUE(isRed(at(w / 4, h / 2))) << title;
            EXPECT_TRUE(isBlue(at(3 * w / 4, h / 2))) << title;
        }
        if (!k.mainTurned) {
            // The main input after the title is not turned by the title's matrix.
            std::vector<uint8_t> mainFrame, srcFrame;
            // The title lasts 1 s, so 1.5 s in the output is 0.5 s into the main input.
            ASSERT_TRUE(DecodeVideoFrame(out, 1.5, mainFrame, &err)) << err;
            ASSERT_TRUE(DecodeVideoFrame(main, 0.5, srcFrame, &err)) << err;
            ASSERT_EQ(mainFrame.size(), srcFrame.size());
            EXPECT_LT(MeanAbsDiff(mainFrame, srcFrame), 20.0) << title;
        }

        const std::vector<double> times = VideoPacketTimes(out);
        // This also guards the calls below, which dereference the smallest and the last element.
        ASSERT_GT(times.size(), 10u);
        EXPECT_NEAR(*std::min_element(times.begin(), times.end()), 0.0, 1e-6) << title;
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        // Once sorted, equal times are neighbours. A repeat would show that the main input's times
        // run into those of the title.
        EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "repeated time in " << title;
        EXPECT_NEAR(sorted.back(), 3.0, 0.2) << title;
    }
}

}  // namespace
