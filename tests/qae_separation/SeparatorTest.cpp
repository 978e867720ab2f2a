// The streaming separator on mixes that the fixture library makes: a voiced line in
// the centre over repeating instruments panned around, in stereo and folded to mono.

#include "SeparationFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace bvtest;
using QAE::sep::ModelParams;
using QAE::sep::Separator;

using namespace septest;

// ------------------------------------------------------------------ the model folder

TEST(SeparationModel, ShippedModelLoads)
{
    ModelParams p;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), p, err)) << err;
    // The other tests lean on these values. Stem 0 must be the vocals and stem 1 the
    // accompaniment, since SetStem takes bare indices, and a hop of 1024 is a quarter of the
    // 4096-sample frame, so four frames overlap at each sample away from the ends.
    EXPECT_EQ(p.formatVersion, 1);
    EXPECT_EQ(p.fftSize, 4096);
    EXPECT_EQ(p.hopSize, 1024);
    EXPECT_EQ(p.stems[0], "vocals");
    EXPECT_EQ(p.stems[1], "accompaniment");
}

TEST(SeparationModel, MissingFolderOrFileFailsWithMessage)
{
    // The process id in the folder name keeps test processes running at the same time from
    // deleting each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("bv_sep_model_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Separator s;
    EXPECT_FALSE(s.Open((dir / "nowhere").string()));
    EXPECT_NE(s.Error().find("folder not found"), std::string::npos) << s.Error();
    EXPECT_NE(s.Error().find("nowhere"), std::string::npos) << s.Error();
    // The same separator fails a second time, so the message must now tell of this failure and not
    // of the first.
    EXPECT_FALSE(s.Open(dir.string()));   // a folder without the model file
    EXPECT_NE(s.Error().find("separation.conf"), std::string::npos) << s.Error();
    EXPECT_FALSE(s.Prepare(2, 44100)) << "a separator without a model must not run";
    std::filesystem::remove_all(dir);
}

// Each case spoils one thing in the shipped text, so the tests follow the shipped file as its
// values change. The parser has to refuse the text and name the culprit in its message.
TEST(SeparationModel, MalformedFilesAreRefusedWithTheLine)
{
    std::string good = ShippedConf();
    // ShippedConf gives an empty string when the file cannot be opened. Stopping here keeps that
    // from showing up as a failure in each replacement below.
    ASSERT_FALSE(good.empty());
    // The shipped file with the line of one key replaced by `to`.
    auto replace = [&](const std::string& key, const std::string& to) {
        std::string t = good;
        // The newline before and the space after make this match a whole key at the start of a
        // line, not a longer key that contains it. A key on the very first line of the file would
        // not be found.
        size_t at = t.find("\n" + key + " ");
        // This is EXPECT and not ASSERT because the lambda returns a string, and ASSERT only works
        // in functions returning void. The text then goes back unchanged, so its case also fails
        // where the parser is expected to refuse it.
        EXPECT_NE(at, std::string::npos) << key;
        if (at == std::string::npos)
            return t;
        size_t end = t.find('\n', at + 1);
        // Only the text between the two newlines is swapped. For "fft_size = 4096" that is 15
        // characters, end - at - 1. An empty `to` leaves a blank line, which makes the key
        // missing. If the key is on a last line without a newline, end is npos and replace stops
        // at the end of the string.
        return t.replace(at + 1, end - at - 1, to);
    };
    // The second column is a part of the message that must appear. A hop of 4096 equals the
    // shipped frame size, so the hop has to be smaller than the frame. The low_cut_hz case puts
    // two lines in place of one. The misspelt "iteratoins" is deliberate; it also removes the real
    // key, so the unknown key must be reported ahead of the missing one.
    const struct { std::string text; const char* want; } kCases[] = {
        {replace("format_version", "format_version = 2"), "format_version"},
        {replace("fft_size", "fft_size = 4000"), "fft_size"},
        {replace("fft_size", "fft_size = big"), "fft_size"},
        {replace("hop_size", "hop_size = 4096"), "hop_size"},
        {replace("mask_exponent", "mask_exponent = nan"), "mask_exponent"},
        {replace("mask_exponent", "mask_exponent = 2 3"), "mask_exponent"},
        {replace("algorithm", "algorithm = neural"), "algorithm"},
        {replace("window", "window = boxcar"), "window"},
        {replace("stems", "stems = drums, bass"), "stems"},
        {replace("low_cut_hz", "low_cut_hz = 100\nlow_cut_hz = 120"), "twice"},
        {replace("iterations", "iterations"), "key = value"},
        {replace("iterations", "iteratoins = 1"), "unknown key"},
        {replace("look_back_seconds", "look_back_seconds = -3"), "look_back_seconds"},
        {replace("presence_cents", "presence_cents = 150"), "presence_cents"},
        {replace("presence_floor", "presence_floor = -0.1"), "presence_floor"},
        {replace("fft_size", ""), "missing key 'fft_size'"},
        {"", "missing key"},
    };
    for (const auto& c : kCases) {
        ModelParams p;
        std::string err;
        EXPECT_FALSE(QAE::sep::ParseModel(c.text, p, err)) << c.want;
        EXPECT_NE(err.find(c.want), std::string::npos) << "message: " << err;
    }
    // The control case: the unchanged text parses, so the refusals above come from the replaced
    // lines and not from the shipped file itself.
    ModelParams p;
    std::string err;
    EXPECT_TRUE(QAE::sep::ParseModel(good, p, err)) << err;
}

// Open also takes a ModelParams built in code, which never passes through ParseModel, so the
// ranges must be checked on that path as well. The messages use the key names of the file, not the
// C++ field names.
TEST(SeparationModel, SettingsGivenDirectlyAreCheckedToo)
{
    // The lambdas capture nothing, so they convert to plain function pointers. The NAN cases
    // matter because each ordered comparison with NaN is false: a check written as "below the
    // minimum or above the maximum" would let NaN through.
    const struct { void (*change)(ModelParams&); const char* what; } kCases[] = {
        {[](ModelParams& p) { p.maxSimilarFrames = 1000; }, "max_similar_frames"},
        {[](ModelParams& p) { p.fftSize = 3000; }, "fft_size"},
        {[](ModelParams& p) { p.hopSize = p.fftSize; }, "hop_size"},
        {[](ModelParams& p) { p.maskExponent = NAN; }, "mask_exponent"},
        {[](ModelParams& p) { p.algorithm = "magic"; }, "algorithm"},
        {[](ModelParams& p) { p.presenceFloor = 2.0f; }, "presence_floor"},
        {[](ModelParams& p) { p.presenceNetMonoHoldSeconds = NAN; }, "learned_presence_mono_hold_seconds"},
        {[](ModelParams& p) { p.presenceNetMonoHoldSeconds = 11.0f; }, "learned_presence_mono_hold_seconds"},
        {[](ModelParams& p) { p.presenceNetMonoLow = NAN; }, "learned_presence_mono_low"},
        {[](ModelParams& p) { p.presenceNetMonoHigh = NAN; }, "learned_presence_mono_high"},
        {[](ModelParams& p) { p.presenceNetMonoHigh = 1.5f; }, "learned_presence_mono_high"},
    };
    for (const auto& c : kCases) {
        // Fresh defaults for each case, so exactly one setting is out of range when Open is
        // called.
        ModelParams p;
        c.change(p);
        Separator s;
        EXPECT_FALSE(s.Open(p)) << c.what;
        EXPECT_NE(s.Error().find(c.what), std::string::npos) << s.Error();
        // A refused Open must leave the separator without a usable model, so Prepare has to fail
        // too.
        EXPECT_FALSE(s.Prepare(2, 44100));
    }
    // The control case: the defaults are valid as they stand, so each refusal above is due to the
    // one changed field.
    Separator s;
    EXPECT_TRUE(s.Open(ModelParams{})) << s.Error();
}

TEST(SeparationModel, PrepareRefusesUnsupportedStreams)
{
    Separator s;
    ASSERT_TRUE(s.Open(ShippedModelFolder())) << s.Error();
    // One separator goes through all the refusals, and the valid Prepare after the loop must still
    // succeed. A failed Prepare may therefore not undo the Open.
    const struct { int channels, rate; const char* want; } kCases[] = {
        {0, 44100, "channel"}, {9, 44100, "channel"}, {2, 4000, "rate"}, {2, 1000000, "rate"}};
    for (const auto& c : kCases) {
        EXPECT_FALSE(s.Prepare(c.channels, c.rate));
        EXPECT_NE(s.Error().find(c.want), std::string::npos) << s.Error();
    }
    EXPECT_TRUE(s.Prepare(2, 44100)) << s.Error();
}

// ------------------------------------------------------------------ framing

TEST(SeparationFraming, UnityMaskPassesASineUnchanged)
{
    // Blocks of 1000 and 77 do not divide the 1024-sample hop, so pushes end in the middle of a
    // hop. The last case repeats the first with the other stem.
    const struct { int channels, rate, stem, block; } kCases[] = {
        {2, 44100, 0, 1000}, {1, 48000, 0, 4096}, {2, 22050, 0, 77}, {2, 44100, 1, 1000}};
    for (const auto& c : kCases) {
        Mix mix;
        mix.sampleRate = c.rate;
        mix.channels = c.channels;
        // Without a fade the sine starts and stops abruptly, so samples lost or scaled at either
        // end show up in the difference. At 44100 Hz, 3.3 seconds are 145530 samples, about 142.1
        // hops, so the end does not fall on a hop boundary.
        mix.Add(Sine(997).LevelDb(-3).For(3.3).Fade(0).Panned(0.3));
        AudioBuffer in = Render(mix);
        Separator s;
        ASSERT_TRUE(s.Open(ShippedModelFolder())) << s.Error();
        ASSERT_TRUE(s.Prepare(c.channels, c.rate)) << s.Error();
        s.SetStem(c.stem);
        // With the mask held at one, the separation itself drops out, and what remains is cutting
        // into frames and adding them up again. The result must equal the input to within
        // rounding, whichever stem is chosen.
        s.ForceUnityMask(true);
        AudioBuffer out = Separate(s, in, c.block);
        // The length is asserted first because MaxAbsDiff takes its frame count from its first
        // argument and indexes the second without a check. Equal lengths also show that Drain gave
        // back the samples held for look-ahead.
        ASSERT_EQ(out.Frames(), in.Frames()) << c.rate;
        EXPECT_LT(MaxAbsDiff(out, in), 2e-6) << "rate " << c.rate << " stem " << c.stem;
    }
}

// Every rate the conversion engine may hand the effect, from phone recordings up:
// the whole chain (pitch tracks, learned stages) must stay inside its buffers (run it
// under AddressSanitizer), give every frame back finite and keep the stems summing
// to the input.
TEST(SeparationFraming, EverySampleRateSeparatesWithinItsBuffers)
{
    for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000}) {
        for (int channels : {2, 1}) {
            AudioBuffer in = Render(SongMix(channels, 4.0, rate));
            AudioBuffer vocals = SeparateWithModel(in, 0, 1000);
            AudioBuffer backing = SeparateWithModel(in, 1, 1000);
            ASSERT_EQ(vocals.Frames(), in.Frames()) << rate;
            ASSERT_EQ(backing.Frames(), in.Frames()) << rate;
            // Finiteness needs its own check: MaxAbsDiff uses std::max(m, difference), which keeps
            // m when the difference is NaN. The flag collects over all samples, so a bad case
            // reports once and not once per sample.
            bool finite = true;
            double vocalEnergy = 0;
            for (const auto& ch : vocals.channels)
                for (float v : ch) {
                    finite = finite && std::isfinite(v);
                    vocalEnergy += double(v) * v;
                }
            EXPECT_TRUE(finite) << "rate " << rate << " channels " << channels;
            // An all-zero vocal stem would be finite and could still sum to the input with the
            // backing, so some energy is required.
            EXPECT_GT(vocalEnergy, 0.0) << "rate " << rate << " channels " << channels;
            // The stems come from two separate runs, so they add up to the input only if both runs
            // reach the same split at each point.
            EXPECT_LT(MaxAbsDiff(SumOf({vocals, backing}, 0, 2), in), 1e-5) << "rate " << rate << " channels " << channels;
        }
    }
}

// The difference must be exactly zero, not just small. Work therefore has to be cut at positions
// counted from the start of the stream; anything decided by where a push ends would change the
// output. Block 1 and block 100000, which is far longer than a frame, are the two extremes.
TEST(SeparationFraming, OutputDoesNotDependOnBlockSizes)
{
    AudioBuffer in = Render(SongMix(2, 7.0));
    AudioBuffer ref = SeparateWithModel(in, 0, 4096);
    ASSERT_EQ(ref.Frames(), in.Frames());
    for (int block : {1, 333, 1024, 100000}) {
        AudioBuffer out = SeparateWithModel(in, 0, block);
        ASSERT_EQ(out.Frames(), in.Frames()) << block;
        EXPECT_EQ(MaxAbsDiff(out, ref), 0.0) << "block " << block;
    }
}

TEST(SeparationFraming, LatencyIsWhatIsHeldBack)
{
    AudioBuffer in = Render(SongMix(2, 12.0));
    Separator s;
    ASSERT_TRUE(s.Open(ShippedModelFolder())) << s.Error();
    ASSERT_TRUE(s.Prepare(2, 44100)) << s.Error();
    const int L = s.LatencySamples();
    EXPECT_GT(L, 44100);        // it looks seconds ahead...
    EXPECT_LT(L, 8 * 44100);    // ...but not the whole song
    std::vector<const float*> ip(2);
    size_t pushed = 0;
    // Nothing is pulled here, so Available counts all finished output. The pushes add up to 500,
    // 70500, 73500, 223500 and 223501 samples.
    for (int block : {500, 70000, 3000, 150000, 1}) {
        ip[0] = in.channels[0].data() + pushed;
        ip[1] = in.channels[1].data() + pushed;
        s.Push(ip.data(), block);
        pushed += block;
        EXPECT_LE(s.Available(), int(pushed));
        // At most L samples may be held back. The casts to int matter: early on pushed - L is
        // negative, which makes the bound trivially true, while in size_t it would wrap to a huge
        // number.
        EXPECT_GE(s.Available(), int(pushed) - L) << "pushed " << pushed;
    }
    s.Drain();
    EXPECT_EQ(s.Available(), int(pushed));
}

TEST(SeparationFraming, BuffersDoNotGrowWithLength)
{
    Mix mix;
    mix.Add(Noise(NoiseColour::Pink).LevelDb(-10).For(5).Panned(-0.3));
    AudioBuffer in = Render(mix);
    Separator s;
    ASSERT_TRUE(s.Open(ShippedModelFolder())) << s.Error();
    ASSERT_TRUE(s.Prepare(2, 44100)) << s.Error();
    std::vector<float> o0(4096), o1(4096);
    float* op[2] = {o0.data(), o1.data()};
    const float* ip[2];
    size_t afterWarmUp = 0;
    // The same five seconds go in 24 times as one stream, without Drain or Reset in between, so
    // history kept for the whole stream would add up.
    for (int round = 0; round < 24; ++round) {   // two minutes of audio
        for (size_t pos = 0; pos < in.Frames(); pos += 4096) {
            int n = int(std::min<size_t>(4096, in.Frames() - pos));
            ip[0] = in.channels[0].data() + pos;
            ip[1] = in.channels[1].data() + pos;
            s.Push(ip, n);
            // Output is emptied after each push; otherwise finished samples waiting to be pulled
            // would count as growth.
            while (s.Pull(op, 4096) > 0) {
            }
        }
        // The baseline is taken after the fourth pass, 20 seconds in, when the buffers should have
        // reached their working size. The remaining 100 seconds may add at most 64 KiB, and the
        // total must stay under 120 MiB.
        if (round == 3)
            afterWarmUp = s.BufferBytes();
    }
    EXPECT_GT(afterWarmUp, 0u);
    EXPECT_LE(s.BufferBytes(), afterWarmUp + 64 * 1024);
    EXPECT_LT(s.BufferBytes(), size_t(120) << 20);
}

TEST(SeparationFraming, ShortStreamsComeOutWhole)
{
    // Shorter than one frame, exactly one hop, and nothing at all.
    for (double seconds : {0.003, 1024.0 / 44100, 0.0}) {
        Mix mix;
        mix.duration = seconds;
        mix.Add(Sine(440).LevelDb(-6).For(seconds).Fade(0));
        // For zero seconds an empty stereo buffer stands in for a rendered mix. Separate then
        // pushes nothing and goes straight to Drain, which must cope with a stream that never
        // began.
        AudioBuffer in = seconds > 0 ? Render(mix) : AudioBuffer::Silent(2, 0, 44100);
        for (int stem : {0, 1}) {
            AudioBuffer out = SeparateWithModel(in, stem, 512);
            EXPECT_EQ(out.Frames(), in.Frames()) << seconds;
        }
    }
}

// Drain ends the stream. Later samples must be dropped until Reset, which opens a new stream with
// the same model, format and stem, with no need for Open or Prepare again.
TEST(SeparationFraming, PushAfterDrainIsIgnoredUntilReset)
{
    AudioBuffer in = Render(SongMix(2, 2.0));
    Separator s;
    ASSERT_TRUE(s.Open(ShippedModelFolder())) << s.Error();
    ASSERT_TRUE(s.Prepare(2, 44100)) << s.Error();
    AudioBuffer first = Separate(s, in, 4096);
    const float* ip[2] = {in.channels[0].data(), in.channels[1].data()};
    s.Push(ip, 1000);
    // Separate has already pulled everything, so any sample available here would come from the
    // late push.
    EXPECT_EQ(s.Available(), 0);
    s.Reset();
    AudioBuffer again = Separate(s, in, 4096);
    EXPECT_EQ(again.Frames(), in.Frames());
    EXPECT_EQ(MaxAbsDiff(first, again), 0.0);
}

TEST(SeparationFraming, NonFiniteInputGivesFiniteOutput)
{
    AudioBuffer in = Render(SongMix(2, 4.0));
    // The step of 9973 is 757 modulo 1024, so the bad samples fall at different places within the
    // hops. The right channel gets its infinity one sample after the left one's NaN, so no frame
    // is bad in both channels; the i + 1 bound keeps that write inside the buffer.
    for (size_t i = 1000; i + 1 < in.Frames(); i += 9973) {
        in.channels[0][i] = NAN;
        in.channels[1][i + 1] = INFINITY;
    }
    for (int stem : {0, 1}) {
        AudioBuffer out = SeparateWithModel(in, stem);
        ASSERT_EQ(out.Frames(), in.Frames());
        for (const auto& ch : out.channels)
            for (float v : ch)
                ASSERT_TRUE(std::isfinite(v)) << "stem " << stem;
    }
}

// Unlike a repeat of the same input, the noise in between leaves foreign material in the look-back
// and other running state. Anything Reset fails to clear would make the second run of the song
// differ from the first.
TEST(SeparationFraming, ResetStartsAFreshStream)
{
    AudioBuffer a = Render(SongMix(2, 5.0));
    Mix other;
    other.Add(Noise().LevelDb(-6).For(3));
    AudioBuffer b = Render(other);
    Separator s;
    ASSERT_TRUE(s.Open(ShippedModelFolder())) << s.Error();
    ASSERT_TRUE(s.Prepare(2, 44100)) << s.Error();
    AudioBuffer first = Separate(s, a, 2048);
    s.Reset();
    Separate(s, b, 2048);
    s.Reset();
    AudioBuffer again = Separate(s, a, 2048);
    ASSERT_EQ(again.Frames(), first.Frames());
    EXPECT_EQ(MaxAbsDiff(first, again), 0.0);
}

// Each thread has its own separator, so the results can only differ if instances share changing
// state. The block sizes also differ from the serial runs, which is allowed because output does
// not depend on them.
TEST(SeparationFraming, InstancesOnTwoThreadsMatchOneByOne)
{
    AudioBuffer in = Render(SongMix(2, 6.0));
    AudioBuffer serial0 = SeparateWithModel(in, 0);
    AudioBuffer serial1 = SeparateWithModel(in, 1);
    AudioBuffer par0, par1;
    std::thread t0([&] { par0 = SeparateWithModel(in, 0, 512); });
    std::thread t1([&] { par1 = SeparateWithModel(in, 1, 3000); });
    // Both joins must come before the comparison, since the threads write par0 and par1 by
    // reference.
    t0.join();
    t1.join();
    EXPECT_EQ(MaxAbsDiff(par0, serial0), 0.0);
    EXPECT_EQ(MaxAbsDiff(par1, serial1), 0.0);
}

// ------------------------------------------------------------------ the separation

class SeparationQuality : public ::testing::TestWithParam<int> {};

TEST_P(SeparationQuality, VocalsUpAccompanimentDownStemsSumToInput)
{
    const int channels = GetParam();
    Stems st = RenderStems(SongMix(channels, 16.0));
    // SongMix moves the sung line to the front, so source 0 is the voice and sources 1 onwards
    // together are the accompaniment.
    AudioBuffer voice = st.sources[0];
    AudioBuffer acc = SumOf(st.sources, 1, st.sources.size());
    // The mix's own ratio is the baseline, because the bounds below are about improvement and not
    // absolute level. With an input at -3 dB, the vocals would have to exceed +3 dB and the
    // backing stay below -9 dB.
    double inputDb = VoiceToAccompanimentDb(st.mix, voice, acc);

    AudioBuffer vocals = SeparateWithModel(st.mix, 0);
    AudioBuffer backing = SeparateWithModel(st.mix, 1);
    ASSERT_EQ(vocals.Frames(), st.mix.Frames());
    ASSERT_EQ(backing.Frames(), st.mix.Frames());

    double vocalsDb = VoiceToAccompanimentDb(vocals, voice, acc);
    double backingDb = VoiceToAccompanimentDb(backing, voice, acc);
    std::printf("voice-to-accompaniment: input %.1f dB, vocals %.1f dB, accompaniment %.1f dB\n", inputDb,
                vocalsDb, backingDb);
    EXPECT_GT(vocalsDb, inputDb + 6.0) << "input " << inputDb << " dB";
    EXPECT_LT(backingDb, inputDb - 6.0) << "input " << inputDb << " dB";

    AudioBuffer sum = SumOf({vocals, backing}, 0, 2);
    EXPECT_LT(MaxAbsDiff(sum, st.mix), 1e-5);
}

// The lambda supplies the last part of the test name. Any value other than 2 is called "Mono", so
// another channel count needs its own name here, as the names within a suite must be unique.
INSTANTIATE_TEST_SUITE_P(StereoAndMono, SeparationQuality, ::testing::Values(2, 1),
                         [](const auto& info) { return info.param == 2 ? "Stereo" : "Mono"; });

TEST(SeparationQualityByAlgorithm, EveryAlgorithmOfTheModelFormatSeparates)
{
    // The model file may name any of the three algorithms; each must raise the voice
    // in the vocal stem and keep the stems summing to the input.
    Stems st = RenderStems(SongMix(2, 10.0));
    AudioBuffer voice = st.sources[0];
    AudioBuffer acc = SumOf(st.sources, 1, st.sources.size());
    double inputDb = VoiceToAccompanimentDb(st.mix, voice, acc);
    ModelParams shipped;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), shipped, err)) << err;
    for (const char* algorithm : {"repet-sim", "repet-sim-centre", "repet-sim-mwf"}) {
        // A fresh copy of the shipped settings with only the algorithm changed, so differences
        // between the runs come from the algorithm alone.
        ModelParams p = shipped;
        p.algorithm = algorithm;
        AudioBuffer stems[2];
        for (int stem : {0, 1}) {
            Separator s;
            ASSERT_TRUE(s.Open(p)) << s.Error();
            ASSERT_TRUE(s.Prepare(2, st.mix.sampleRate)) << s.Error();
            s.SetStem(stem);
            stems[stem] = Separate(s, st.mix, 2048);
            ASSERT_EQ(stems[stem].Frames(), st.mix.Frames()) << algorithm;
        }
        double vocalsDb = VoiceToAccompanimentDb(stems[0], voice, acc);
        double backingDb = VoiceToAccompanimentDb(stems[1], voice, acc);
        std::printf("%s: input %.1f dB, vocals %.1f dB, accompaniment %.1f dB\n", algorithm, inputDb, vocalsDb,
                    backingDb);
        // The bound is 3 dB, against 6 dB for the shipped settings, since it has to hold for each
        // of the algorithms.
        EXPECT_GT(vocalsDb, inputDb + 3.0) << algorithm;
        EXPECT_LT(backingDb, inputDb - 3.0) << algorithm;
        EXPECT_LT(MaxAbsDiff(SumOf({stems[0], stems[1]}, 0, 2), st.mix), 1e-5) << algorithm;
    }
}

TEST(SeparationQualityByAlgorithm, PitchTracksKeepFramingSumsAndSeparation)
{
    // With one or two pitch tracks (and the look-around for unvoiced frames) the
    // output is as long as the input, does not depend on the block sizes, sums with
    // the other stem to the input, and still raises the voice.
    Stems st = RenderStems(SongMix(2, 10.0));
    AudioBuffer voice = st.sources[0];
    AudioBuffer acc = SumOf(st.sources, 1, st.sources.size());
    double inputDb = VoiceToAccompanimentDb(st.mix, voice, acc);
    ModelParams shipped;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), shipped, err)) << err;
    // The cases cover one and two tracks, with and without the gap look-around, under both voicing
    // cues.
    const struct { int tracks; float gap; const char* cue; } kCases[] = {
        {1, 0.0f, "salience"}, {2, 0.0f, "salience"}, {2, 0.3f, "salience"}, {1, 0.0f, "level"}, {2, 0.2f, "level"}};
    for (const auto& c : kCases) {
        ModelParams p = shipped;
        p.pitchTracks = c.tracks;
        p.voiceGapSeconds = c.gap;
        p.voicingCue = c.cue;
        p.offCombVoice = 1.0f;
        p.unvoicedVoice = 0.0f;
        p.voicingLevelDb = 2.0f;
        // The two cues get switch costs ten times apart, 6 for the level cue and 0.6 for salience.
        // The cue is a const char*, so it is wrapped in std::string to compare the text and not
        // the pointers.
        p.voicingSwitchCost = std::string(c.cue) == "level" ? 6.0f : 0.6f;
        AudioBuffer stems[2];
        for (int stem : {0, 1}) {
            Separator s;
            ASSERT_TRUE(s.Open(p)) << s.Error();
            ASSERT_TRUE(s.Prepare(2, st.mix.sampleRate)) << s.Error();
            s.SetStem(stem);
            // The two stems use different block sizes on purpose, so the sum check below also
            // covers stems made with unlike pushes.
            stems[stem] = Separate(s, st.mix, stem == 0 ? 2048 : 777);
            ASSERT_EQ(stems[stem].Frames(), st.mix.Frames()) << c.tracks;
            s.Reset();
            // After Reset the same separator repeats the run in a few large pushes, so one exact
            // comparison tests both Reset and block independence with these settings.
            AudioBuffer again = Separate(s, st.mix, 100000);
            EXPECT_EQ(MaxAbsDiff(again, stems[stem]), 0.0) << c.tracks << " tracks, stem " << stem;
        }
        double vocalsDb = VoiceToAccompanimentDb(stems[0], voice, acc);
        double backingDb = VoiceToAccompanimentDb(stems[1], voice, acc);
        std::printf("%d tracks, %s cue: input %.1f dB, vocals %.1f dB, accompaniment %.1f dB\n", c.tracks, c.cue,
                    inputDb, vocalsDb, backingDb);
        EXPECT_GT(vocalsDb, inputDb + 3.0) << c.tracks;
        EXPECT_LT(backingDb, inputDb - 3.0) << c.tracks;
        EXPECT_LT(MaxAbsDiff(SumOf({stems[0], stems[1]}, 0, 2), st.mix), 1e-5) << c.tracks;
    }
}

TEST(SeparationHooks, ForcedRestsSilenceTheVocalsAndTheObserverSeesEveryFrame)
{
    // The evaluation forces the lead track to the true pitch; forced to rest
    // everywhere, with no voice kept in unvoiced frames, the vocals are silent and the
    // accompaniment is the input. The observer sees every frame once, in order.
    Stems st = RenderStems(SongMix(2, 6.0));
    ModelParams p;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), p, err)) << err;
    p.pitchTracks = 1;
    p.unvoicedVoice = 0.0f;
    p.voiceGapSeconds = 0.0f;
    p.learnedMask = "none";   // the hand-made mask: silent where every frame rests
    // The weights are dropped along with the name, as WithoutPresence does for the presence stage,
    // so no learned stage is left half switched on.
    p.maskWeights.reset();
    p.learnedRefine = "none";
    p.refineWeights.reset();
    Separator s;
    ASSERT_TRUE(s.Open(p)) << s.Error();
    ASSERT_TRUE(s.Prepare(2, st.mix.sampleRate)) << s.Error();
    s.ForceLeadPitch(std::vector<float>(10, 0.0f));   // frames past the end rest too
    // The observer checks each call against the expected frame number, so a skipped, repeated or
    // reordered frame clears inOrder. It also requires a lead pitch of 0, the value that stands
    // for a rest.
    int64_t next = 0;
    bool inOrder = true;
    s.SetPitchObserver([&](int64_t frame, float lead, float) {
        inOrder = inOrder && frame == next && lead == 0.0f;
        ++next;
    });
    AudioBuffer vocals = Separate(s, st.mix, 1500);
    ASSERT_EQ(vocals.Frames(), st.mix.Frames());
    EXPECT_TRUE(inOrder);
    // This is (fftSize - hopSize + frames) / hopSize rounded up: one frame per hop, counting a
    // lead-in of fftSize - hopSize samples. With 4096, 1024 and 264600 input samples (6 seconds at
    // 44100 Hz) it is 268695 / 1024, which gives 262 frames.
    EXPECT_EQ(next, (int64_t(p.fftSize - p.hopSize) + int64_t(st.mix.Frames()) + p.hopSize - 1) / p.hopSize);
    EXPECT_GE(s.FrameCentre(next - 1), int64_t(st.mix.Frames()) - p.hopSize) << "the last frame covers the end";
    double peak = 0;
    for (const auto& c : vocals.channels)
        for (float v : c)
            peak = std::max(peak, double(std::fabs(v)));
    // A peak of 1e-6 is 120 dB below full scale, which leaves room for rounding but not for any
    // audible voice.
    EXPECT_LT(peak, 1e-6);
}
