// The effects: exact gain, tape speed, tempo and pitch, noise suppression,
// mixing another file in, argument checks at Start(true), and the separation
// framing (masks forced to one pass a sine unchanged).
#include "QaeTestUtil.h"

#include "MediaFixture.h"
#include "ModelConf.h"
#include "Signals.h"
#include "Songs.h"
#include "AELinker.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace qaetest;

namespace {

EffectSpec Float(int type, const char* name, float v)
{
    return {type, [name, v](QAE::IAEArg* a) { a->SetFloat(name, v); }};
}

EffectSpec Separation(int type, const std::string& model, bool unity = false)
{
    return {10, [=](QAE::IAEArg* a) {
        a->SetInt("spleeter_type", type);
        a->SetString("spleeter_model_path", model.c_str());
        if (unity) a->SetBool("qae_test_unity_mask", true);
    }};
}

// Writes 16-bit PCM WAV by hand, so the test knows every sample of the file.
void WriteWavS16(const std::string& path, const Planar& p, int rate)
{
    const int ch = int(p.size());
    const uint32_t n = uint32_t(p[0].size());
    const uint32_t dataBytes = n * uint32_t(ch) * 2;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4); u32(36 + dataBytes); f.write("WAVE", 4);
    f.write("fmt ", 4); u32(16); u16(1); u16(uint16_t(ch)); u32(uint32_t(rate)); u32(uint32_t(rate * ch * 2)); u16(uint16_t(ch * 2)); u16(16);
    f.write("data", 4); u32(dataBytes);
    for (uint32_t i = 0; i < n; ++i)
        for (int c = 0; c < ch; ++c) {
            int16_t v = int16_t(std::lround(Clamp(p[size_t(c)][i] * 32768.0, -32768, 32767)));
            f.write(reinterpret_cast<const char*>(&v), 2);
        }
}

// ---------------------------------------------------------------------------
// Volume
// ---------------------------------------------------------------------------

TEST(QaeVolume, GainIsExact)
{
    const struct { AVSampleFormat fmt; float gain; } kCases[] = {
        {AV_SAMPLE_FMT_S16, 0.5f}, {AV_SAMPLE_FMT_S16, 2.0f}, {AV_SAMPLE_FMT_FLTP, 0.25f}, {AV_SAMPLE_FMT_FLT, 1.5f},
        {AV_SAMPLE_FMT_S32P, 0.0f}};
    for (const auto& c : kCases) {
        Format f{c.fmt, 2, 44100};
        // Values on the 16-bit grid with an even numerator, so halving stays on it.
        Planar src(2, std::vector<float>(5000));
        for (size_t i = 0; i < 5000; ++i) {
            src[0][i] = float((int(i * 37 % 4000) - 2000) * 2) / 32768.0f;
            src[1][i] = float((int(i * 91 % 3000) - 1500) * 2) / 32768.0f;
        }
        LinkerPtr l = MakeChain({Float(6, "volume_ratio", c.gain)}, f, f);
        RunResult r = RunChain(l.get(), f, f, src, 1000, 1024);
        ASSERT_EQ(r.startResult, 0);
        ASSERT_EQ(r.length, 5000);
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 5000; ++i)
                ASSERT_EQ(r.out[size_t(ch)][i], src[size_t(ch)][i] * c.gain)
                    << av_get_sample_fmt_name(c.fmt) << " gain " << c.gain << " at " << i;
    }
}

// ---------------------------------------------------------------------------
// Speed, tempo, pitch
// ---------------------------------------------------------------------------

struct ToneResult { double freq; int64_t length; double rms; };

ToneResult Tone(const std::vector<EffectSpec>& fx, double seconds = 2.0, double freq = 440.0)
{
    Format f{AV_SAMPLE_FMT_FLTP, 1, 44100};
    Planar src = Sine(1, 44100, seconds, freq, 0.5);
    LinkerPtr l = MakeChain(fx, f, f);
    RunResult r = RunChain(l.get(), f, f, src, 1024, 1024);
    EXPECT_EQ(r.startResult, 0) << static_cast<QAE::IAELinker*>(l.get())->GetLastError();
    if (r.startResult != 0) return {0, 0, 0};
    size_t from = size_t(r.length / 5), to = size_t(r.length * 4 / 5);
    return {ZeroCrossFreq(r.out[0], 44100, from, to), r.length, Rms(r.out[0], from, to)};
}

TEST(QaeSpeed, DurationShrinksAndPitchRisesByTheRatio)
{
    for (float ratio : {0.5f, 0.8f, 1.25f, 2.0f}) {
        ToneResult t = Tone({Float(5, "sox_ratio", ratio)});
        EXPECT_EQ(t.length, int64_t(std::floor(88200.0 / double(ratio) + 0.5))) << ratio;
        EXPECT_NEAR(t.freq, 440.0 * ratio, 0.5) << ratio;
        EXPECT_NEAR(t.rms, 0.5 / std::sqrt(2.0), 0.01) << ratio;
    }
}

TEST(QaeTempoPitch, TempoKeepsThePitch)
{
    for (float tempo : {0.75f, 1.5f}) {
        ToneResult t = Tone({Float(8, "st_tempo", tempo)});
        EXPECT_EQ(t.length, int64_t(std::floor(88200.0 / double(tempo) + 0.5))) << tempo;
        EXPECT_NEAR(t.freq, 440.0, 4.0) << tempo;
        EXPECT_GT(t.rms, 0.25) << tempo;
    }
}

TEST(QaeTempoPitch, PitchKeepsTheDuration)
{
    for (float pitch : {0.8f, 1.5f}) {
        ToneResult t = Tone({Float(8, "st_pitch", pitch)});
        EXPECT_EQ(t.length, 88200) << pitch;
        EXPECT_NEAR(t.freq, 440.0 * pitch, 4.0) << pitch;
        EXPECT_GT(t.rms, 0.25) << pitch;
    }
}

TEST(QaeTempoPitch, TempoAndPitchTogetherInOneSet)
{
    EffectSpec both{8, [](QAE::IAEArg* a) { a->SetFloat("st_tempo", 2.0f); a->SetFloat("st_pitch", 0.5f); }};
    ToneResult t = Tone({both});
    EXPECT_EQ(t.length, 44100);
    EXPECT_NEAR(t.freq, 220.0, 3.0);
}

TEST(QaeTempoPitch, NeutralValuesPassTheSignalThroughUnchanged)
{
    Format f{AV_SAMPLE_FMT_FLTP, 2, 48000};
    Planar src = Sine(2, 48000, 0.5, 440.0);
    for (auto fx : {Float(8, "st_tempo", 1.0f), Float(5, "sox_ratio", 1.0f)}) {
        LinkerPtr l = MakeChain({fx}, f, f);
        RunResult r = RunChain(l.get(), f, f, src, 1000, 1024);
        ASSERT_EQ(r.startResult, 0);
        EXPECT_EQ(r.out, src);
    }
}

// ---------------------------------------------------------------------------
// Noise suppression
// ---------------------------------------------------------------------------

TEST(QaeNoiseSuppression, LowersStationaryNoiseAndKeepsTheVoice)
{
    for (int rate : {48000, 44100, 16000, 22050}) {
        bvtest::Mix voiceOnly, noiseOnly;
        voiceOnly.sampleRate = noiseOnly.sampleRate = rate;
        voiceOnly.channels = noiseOnly.channels = 1;
        voiceOnly.duration = noiseOnly.duration = 5.0;
        voiceOnly.Add(bvtest::Voice().LevelDb(-6).At(2.0).For(3.0));
        noiseOnly.Add(bvtest::Noise().LevelDb(-26).For(5.0));
        bvtest::AudioBuffer v = bvtest::Render(voiceOnly), n = bvtest::Render(noiseOnly);
        Planar src(1, v.channels[0]);
        for (size_t i = 0; i < src[0].size(); ++i) src[0][i] += n.channels[0][i];
        Format f{AV_SAMPLE_FMT_S16, 1, rate};
        LinkerPtr l = MakeChain({{9, [](QAE::IAEArg* a) { a->SetInt("webrtc_ns_level", 2); }}}, f, f);
        RunResult r = RunChain(l.get(), f, f, src, 1024, 1024);
        ASSERT_EQ(r.startResult, 0) << rate;
        ASSERT_EQ(r.length, int64_t(src[0].size()));
        // Noise alone, after the suppressor has learned it: at least 10 dB lower.
        size_t a = size_t(rate * 1.0), b = size_t(rate * 1.9);
        double noiseIn = Rms(src[0], a, b), noiseOut = Rms(r.out[0], a, b);
        EXPECT_LT(noiseOut, noiseIn * 0.316) << rate;
        // With the voice: the output follows the voice (correlation) and keeps its level.
        size_t c = size_t(rate * 2.2), d = size_t(rate * 4.8);
        double dot = 0, ev = 0, eo = 0;
        for (size_t i = c; i < d; ++i) {
            dot += double(v.channels[0][i]) * r.out[0][i];
            ev += double(v.channels[0][i]) * v.channels[0][i];
            eo += double(r.out[0][i]) * r.out[0][i];
        }
        EXPECT_GT(dot / std::sqrt(ev * eo), 0.9) << rate << " (the voice stays time-aligned)";
        EXPECT_GT(std::sqrt(eo / ev), 0.6) << rate;
    }
}

// ---------------------------------------------------------------------------
// Alignment: effects that hold samples back give them back in place, so the
// audio stays in sync with the picture.
// ---------------------------------------------------------------------------

int BestLag(const std::vector<float>& x, const std::vector<float>& y, int maxLag, size_t margin)
{
    double best = -1e300;
    int bestLag = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double acc = 0;
        for (size_t i = margin; i + margin < x.size() && i + size_t(std::max(lag, 0)) < y.size(); ++i)
            acc += double(x[i]) * y[size_t(int64_t(i) + lag)];
        if (acc > best) { best = acc; bestLag = lag; }
    }
    return bestLag;
}

TEST(QaeAlignment, OutputIsTimeAlignedWithTheInput)
{
    const struct { const char* what; EffectSpec fx; int rate; int tolerance; } kCases[] = {
        {"noise suppression 44.1k", {9, [](QAE::IAEArg* a) { a->SetInt("webrtc_ns_level", 0); }}, 44100, 1},
        {"noise suppression 22.05k", {9, [](QAE::IAEArg* a) { a->SetInt("webrtc_ns_level", 0); }}, 22050, 1},
        {"noise suppression 16k", {9, [](QAE::IAEArg* a) { a->SetInt("webrtc_ns_level", 0); }}, 16000, 1},
        {"tempo", Float(8, "st_tempo", 1.0001f), 44100, 2},
        {"separation", Separation(0, QAE_TEST_MODEL_DIR, true), 44100, 0},
    };
    for (const auto& c : kCases) {
        Format f{AV_SAMPLE_FMT_FLTP, 1, c.rate};
        Planar src(1, std::vector<float>(size_t(c.rate) * 3));
        for (size_t i = 0; i < src[0].size(); ++i) {
            double t = double(i) / c.rate;
            src[0][i] = float(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * (300 + 200 * t) * t) +
                              0.1 * std::sin(2 * M_PI * 1234 * t) * (std::sin(2 * M_PI * 3 * t) > 0));
        }
        LinkerPtr l = MakeChain({c.fx}, f, f);
        RunResult r = RunChain(l.get(), f, f, src, 1000, 1024);
        ASSERT_EQ(r.startResult, 0) << c.what;
        EXPECT_LE(std::abs(BestLag(src[0], r.out[0], c.rate / 50, size_t(c.rate / 2))), c.tolerance) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Mixing another file
// ---------------------------------------------------------------------------

class QaeMix : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 0.25 s file of a rising ramp pattern: easy to find again in the output.
        file = Planar(1, std::vector<float>(size_t(kRate / 4)));
        for (size_t i = 0; i < file[0].size(); ++i) file[0][i] = float(0.1 + 0.3 * double(i) / double(file[0].size()));
        path = dir.File("under.wav");
        WriteWavS16(path, file, kRate);
    }
    RunResult Mix(bool repeat, int64_t startUs, int64_t spanUs, Planar& main, float gain = 1.0f)
    {
        Format f{AV_SAMPLE_FMT_FLTP, 1, kRate};
        EffectSpec mix{6, [=, this](QAE::IAEArg* a) {
            if (gain != 1.0f) a->SetFloat("volume_ratio", gain);
            a->SetBool("mix_repeat", repeat);
            a->SetString("mix_file_name", path.c_str());
            a->SetInt64("mix_start", startUs);
            a->SetInt64("mix_nmb", spanUs);
        }};
        main = Sine(1, kRate, 2.0, 100.0, 0.2);
        LinkerPtr l = MakeChain({mix}, f, f);
        return RunChain(l.get(), f, f, main, 700, 1024);
    }
    // The file's sample expected at output position i for a given layout.
    float Expected(size_t i, size_t start, size_t end, bool repeat) const
    {
        if (i < start || i >= end) return 0.0f;
        size_t k = i - start;
        if (k >= file[0].size() && !repeat) return 0.0f;
        return float(std::lround(file[0][k % file[0].size()] * 32768.0) / 32768.0);
    }
    static constexpr int kRate = 8000;
    bvtest::TempDir dir;
    Planar file;
    std::string path;
};

TEST_F(QaeMix, AddsTheFileFromItsStartOnceOrRepeated)
{
    const struct { bool repeat; int64_t startUs, spanUs; float gain; } kCases[] = {
        {false, 500000, INT64_MAX - 500000, 1.0f},   // once, from 0.5 s, to the end
        {true, 500000, INT64_MAX - 500000, 1.0f},    // looping to the end
        {true, 0, 800000, 1.0f},                     // looping for 0.8 s only
        {false, 1000000, INT64_MAX - 1000000, 0.5f}, // the gain applies to the stream, not the file
    };
    for (const auto& c : kCases) {
        Planar main;
        RunResult r = Mix(c.repeat, c.startUs, c.spanUs, main, c.gain);
        ASSERT_EQ(r.startResult, 0);
        ASSERT_EQ(r.length, int64_t(main[0].size()));
        size_t start = size_t(c.startUs * kRate / 1000000);
        size_t end = c.spanUs > int64_t(1e12) ? SIZE_MAX : start + size_t(c.spanUs * kRate / 1000000);
        for (size_t i = 0; i < main[0].size(); ++i)
            ASSERT_NEAR(r.out[0][i], main[0][i] * c.gain + Expected(i, start, end, c.repeat), 1e-6)
                << "repeat " << c.repeat << " start " << c.startUs << " at " << i;
    }
}

TEST_F(QaeMix, AFileOfAnotherRateAndLayoutIsConvertedToTheChains)
{
    // A 44.1 kHz stereo file under a 22.05 kHz mono stream of silence.
    Planar tone = Sine(2, 44100, 0.3, 1000.0, 0.4);
    std::string other = dir.File("tone.wav");
    WriteWavS16(other, tone, 44100);
    Format f{AV_SAMPLE_FMT_S16, 1, 22050};
    EffectSpec mix{6, [&](QAE::IAEArg* a) {
        a->SetBool("mix_repeat", false);
        a->SetString("mix_file_name", other.c_str());
        a->SetInt64("mix_start", 500000);
        a->SetInt64("mix_nmb", INT64_MAX - 500000);
    }};
    Planar silence(1, std::vector<float>(22050 * 2, 0.0f));
    LinkerPtr l = MakeChain({mix}, f, f);
    RunResult r = RunChain(l.get(), f, f, silence, 1000, 1024);
    ASSERT_EQ(r.startResult, 0) << QAE::__lastError();
    ASSERT_EQ(r.length, 44100);
    const size_t on = 11025, off = 11025 + 6615;  // 0.5 s to 0.8 s
    EXPECT_LT(Rms(r.out[0], 0, on - 20), 1e-4) << "nothing before the start";
    EXPECT_LT(Rms(r.out[0], off + 20, 44100), 1e-4) << "played once";
    EXPECT_GT(Rms(r.out[0], on + 100, off - 100), 0.1);
    EXPECT_NEAR(ZeroCrossFreq(r.out[0], 22050, on + 100, off - 100), 1000.0, 2.0);
}

TEST_F(QaeMix, AFileWhoseLayoutAndRateChangeMidwayIsFollowed)
{
    bvtest::QuietFfmpegLog();
    // Two ADTS streams back to back: 0.5 s of stereo 44.1 kHz at 1 kHz, then 0.5 s
    // of mono 22.05 kHz at 500 Hz. The decoder's frames change channel count and
    // rate in the middle; the mix must follow them (and must not read a second
    // plane that the mono frames do not have).
    Planar first = Sine(2, 44100, 0.5, 1000.0, 0.4), second = Sine(1, 22050, 0.5, 500.0, 0.4);
    std::string a = dir.File("a.aac"), b = dir.File("b.aac"), ab = dir.File("ab.aac");
    bvtest::AudioBuffer fa, fb;
    fa.sampleRate = 44100;
    fa.channels = first;
    fb.sampleRate = 22050;
    fb.channels = second;
    std::string err;
    ASSERT_TRUE(bvtest::WriteMedia(a, fa, {}, &err)) << err;
    ASSERT_TRUE(bvtest::WriteMedia(b, fb, {}, &err)) << err;
    std::vector<uint8_t> bytes = bvtest::ReadBytes(a), tail = bvtest::ReadBytes(b);
    ASSERT_FALSE(bytes.empty());
    ASSERT_FALSE(tail.empty());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    ASSERT_TRUE(bvtest::WriteBytes(ab, bytes));

    const int rate = 22050;
    Format f{AV_SAMPLE_FMT_FLTP, 1, rate};
    EffectSpec mix{6, [&](QAE::IAEArg* arg) {
        arg->SetString("mix_file_name", ab.c_str());
        arg->SetInt64("mix_start", 0);
    }};
    Planar silence(1, std::vector<float>(size_t(rate) * 2, 0.0f));
    LinkerPtr l = MakeChain({mix}, f, f);
    RunResult r = RunChain(l.get(), f, f, silence, 1000, 1024);
    ASSERT_EQ(r.startResult, 0) << QAE::__lastError();
    ASSERT_EQ(r.length, int64_t(silence[0].size()));
    // Each part at its own pitch and in its own time (the AAC encoder adds about
    // 50 ms of priming and padding around each part).
    EXPECT_NEAR(ZeroCrossFreq(r.out[0], rate, size_t(rate * 0.15), size_t(rate * 0.45)), 1000.0, 3.0);
    EXPECT_NEAR(ZeroCrossFreq(r.out[0], rate, size_t(rate * 0.70), size_t(rate * 1.00)), 500.0, 3.0);
    EXPECT_GT(Rms(r.out[0], size_t(rate * 0.70), size_t(rate * 1.00)), 0.1);
    EXPECT_LT(Rms(r.out[0], size_t(rate * 1.20), size_t(rate * 2)), 1e-3) << "played once, at its own rate";
}

TEST_F(QaeMix, NonFiniteSamplesOfTheFileAreNotMixedIn)
{
    // A float file is outside input like the stream itself: its NaN and
    // infinite samples become silence instead of spreading into the output.
    bvtest::AudioBuffer under;
    under.sampleRate = kRate;
    under.channels = Planar(1, std::vector<float>(size_t(kRate), 0.25f));
    for (size_t i = 100; i < under.channels[0].size(); i += 997) under.channels[0][i] = (i / 997) % 2 ? NAN : -INFINITY;
    std::string bad = dir.File("bad.wav");
    bvtest::WriteOptions o;
    o.audioCodec = "pcm_f32le";
    std::string err;
    ASSERT_TRUE(bvtest::WriteMedia(bad, under, o, &err)) << err;
    Format f{AV_SAMPLE_FMT_FLTP, 1, kRate};
    EffectSpec mix{6, [&](QAE::IAEArg* a) { a->SetString("mix_file_name", bad.c_str()); }};
    Planar silence(1, std::vector<float>(size_t(kRate) * 2, 0.0f));
    LinkerPtr l = MakeChain({mix}, f, f);
    RunResult r = RunChain(l.get(), f, f, silence, 700, 1024);
    ASSERT_EQ(r.startResult, 0) << QAE::__lastError();
    ASSERT_EQ(r.length, int64_t(silence[0].size()));
    for (size_t i = 0; i < r.out[0].size(); ++i) {
        ASSERT_TRUE(std::isfinite(r.out[0][i])) << i;
        float want = i >= size_t(kRate) ? 0.0f : (i >= 100 && (i - 100) % 997 == 0) ? 0.0f : 0.25f;
        ASSERT_EQ(r.out[0][i], want) << i;
    }
}

TEST_F(QaeMix, AMissingMixFileIsRefusedAtStart)
{
    path = dir.File("absent.wav");
    Planar main;
    RunResult r = Mix(true, 0, 1000, main);
    EXPECT_NE(r.startResult, 0);
    EXPECT_NE(std::string(QAE::__lastError()).find("absent.wav"), std::string::npos) << QAE::__lastError();
}

// A valid 16-bit mono WAV of a constant level, as a data URL.
static std::string WavDataUrl(int samples)
{
    std::string bytes = "RIFF";
    auto put = [&bytes](uint32_t v, int n) { for (int i = 0; i < n; ++i) bytes.push_back(char((v >> (8 * i)) & 0xFF)); };
    put(36 + 2 * samples, 4);
    bytes += "WAVEfmt ";
    put(16, 4); put(1, 2); put(1, 2); put(8000, 4); put(16000, 4); put(2, 2); put(16, 2);
    bytes += "data";
    put(2 * samples, 4);
    for (int i = 0; i < samples; ++i) put(8000, 2);
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string url = "data:audio/wav;base64,";
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 2]));
        url += kDigits[(v >> 18) & 63];
        url += kDigits[(v >> 12) & 63];
        url += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        url += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return url;
}

TEST_F(QaeMix, AMixFileNamedByAUrlIsNotFetched)
{
    // Only local files are read. A data URL needs no network, so FFmpeg would open
    // this well-formed sound if the protocol were allowed.
    for (const std::string& url : {WavDataUrl(800), std::string("http://127.0.0.1:9/a.wav")}) {
        path = url;
        Planar main;
        RunResult r = Mix(true, 0, 1000, main);
        EXPECT_NE(r.startResult, 0) << url.substr(0, 40);
    }
}

// ---------------------------------------------------------------------------
// Argument checks at Start(true)
// ---------------------------------------------------------------------------

TEST(QaeArguments, OutOfRangeOrMistypedValuesAreRefusedWithTheirName)
{
    const struct { int type; const char* name; std::function<void(QAE::IAEArg*)> fill; } kCases[] = {
        {5, "sox_ratio", [](QAE::IAEArg* a) { a->SetFloat("sox_ratio", 0.0f); }},
        {5, "sox_ratio", [](QAE::IAEArg* a) { a->SetFloat("sox_ratio", -2.0f); }},
        {5, "sox_ratio", [](QAE::IAEArg* a) { a->SetFloat("sox_ratio", NAN); }},
        {5, "sox_ratio", [](QAE::IAEArg* a) { a->SetFloat("sox_ratio", 50.0f); }},
        {5, "sox_ratio", [](QAE::IAEArg* a) { a->SetString("sox_ratio", "fast"); }},
        {5, "sox_ratio", [](QAE::IAEArg*) {}},
        {6, "volume_ratio", [](QAE::IAEArg* a) { a->SetFloat("volume_ratio", -0.5f); }},
        {6, "volume_ratio", [](QAE::IAEArg* a) { a->SetFloat("volume_ratio", INFINITY); }},
        {6, "mix_start", [](QAE::IAEArg* a) { a->SetString("mix_file_name", "x.wav"); a->SetInt64("mix_start", -1); }},
        {6, "mix_nmb", [](QAE::IAEArg* a) { a->SetString("mix_file_name", "x.wav"); a->SetInt64("mix_nmb", -1); }},
        {6, "mix_file_name", [](QAE::IAEArg* a) { a->SetInt("mix_file_name", 3); }},
        {8, "st_tempo", [](QAE::IAEArg* a) { a->SetFloat("st_tempo", 0.0f); }},
        {8, "st_pitch", [](QAE::IAEArg* a) { a->SetFloat("st_pitch", 11.0f); }},
        {8, "st_tempo", [](QAE::IAEArg*) {}},
        {9, "webrtc_ns_level", [](QAE::IAEArg* a) { a->SetInt("webrtc_ns_level", 4); }},
        {9, "webrtc_ns_level", [](QAE::IAEArg* a) { a->SetInt("webrtc_ns_level", -1); }},
        {9, "webrtc_ns_level", [](QAE::IAEArg* a) { a->SetFloat("webrtc_ns_level", 1.5f); }},
        {9, "webrtc_ns_level", [](QAE::IAEArg*) {}},
        {10, "spleeter_type", [](QAE::IAEArg* a) { a->SetInt("spleeter_type", 2); a->SetString("spleeter_model_path", QAE_TEST_MODEL_DIR); }},
        {10, "spleeter_type", [](QAE::IAEArg* a) { a->SetString("spleeter_model_path", QAE_TEST_MODEL_DIR); }},
        {10, "spleeter_model_path", [](QAE::IAEArg* a) { a->SetInt("spleeter_type", 0); }},
        {10, "spleeter_model_path", [](QAE::IAEArg* a) { a->SetInt("spleeter_type", 0); a->SetString("spleeter_model_path", ""); }},
    };
    int idx = 0;
    for (const auto& c : kCases) {
        Format f{AV_SAMPLE_FMT_S16, 2, 44100};
        // A valid effect first: one bad effect refuses the whole chain.
        LinkerPtr l = MakeChain({Float(6, "volume_ratio", 1.0f), {c.type, c.fill}}, f, f);
        QAE::IAELinker* base = l.get();
        EXPECT_NE(base->Start(true), 0) << "case " << idx;
        std::string err = base->GetLastError();
        EXPECT_NE(err.find(c.name), std::string::npos) << "case " << idx << ": " << err;
        ++idx;
    }
}

// Runs 100 samples of level 0.5 through a chain of one ready-made effect
// (mono, 8 kHz) and gives the output level.
float LevelThrough(QAE::IAEEffect* fx)
{
    LinkerPtr l(QAE::__gnrLinkerFfmpeg());
    QAE::IAELinker* base = l.get();
    base->AddEffect(0, fx);
    base->Configure(0, QAE::AE_SMPL_FLTP, 1, 8000, QAE::AE_SMPL_FLTP, 1, 8000);
    Format f{AV_SAMPLE_FMT_FLTP, 1, 8000};
    Planar src(1, std::vector<float>(100, 0.5f));
    RunResult r = RunChain(l.get(), f, f, src, 100, 100);
    EXPECT_EQ(r.startResult, 0) << base->GetLastError();
    EXPECT_EQ(r.length, 100);
    return r.length == 100 ? r.out[0][50] : NAN;
}

TEST(QaeArguments, ValuesAreCopiedWhenHandedToTheEffect)
{
    // The engine releases the set right after handing it over, and may reuse it.
    QAE::IAEArg* a = QAE::__gnrArg();
    a->SetFloat("volume_ratio", 0.5f);
    QAE::IAEEffect* fx = QAE::__gnrEffect(QAE::AE_EFFECT_VOLUME);
    fx->GetArgSink()->SetArg(a);
    a->SetFloat("volume_ratio", 3.0f);
    QAE::__releaseArg(&a);
    EXPECT_EQ(LevelThrough(fx), 0.25f);
}

TEST(QaeArguments, LaterSetsAddToAndReplaceEarlierValues)
{
    // The sink merges: a second set with other names keeps the first set's
    // values, and a name given again takes its newest value.
    QAE::IAEEffect* fx = QAE::__gnrEffect(QAE::AE_EFFECT_VOLUME);
    ASSERT_NE(fx, nullptr);
    const struct { const char* name; float value; } kSets[] = {
        {"volume_ratio", 0.5f}, {"unrelated", 9.0f}, {"volume_ratio", 0.25f}, {"also_unrelated", 3.0f}};
    for (const auto& s : kSets) {
        QAE::IAEArg* a = QAE::__gnrArg();
        a->SetFloat(s.name, s.value);
        EXPECT_EQ(fx->GetArgSink()->SetArg(a), 0);
        QAE::__releaseArg(&a);
    }
    EXPECT_EQ(fx->GetArgSink()->SetArg(nullptr), 0);
    EXPECT_EQ(LevelThrough(fx), 0.125f);
}

// ---------------------------------------------------------------------------
// Separation
// ---------------------------------------------------------------------------

TEST(QaeSeparation, MasksForcedToOneLeaveASineUnchangedAcrossBlocks)
{
    for (int channels : {1, 2}) {
        Format f{AV_SAMPLE_FMT_FLTP, channels, 44100};
        Planar src = Sine(channels, 44100, 6.0, 441.0, 0.5);
        LinkerPtr l = MakeChain({Separation(0, QAE_TEST_MODEL_DIR, true)}, f, f);
        // Odd block sizes, so block edges fall everywhere relative to the STFT hops.
        RunResult r = RunChain(l.get(), f, f, src, 1001, 1152);
        ASSERT_EQ(r.startResult, 0) << static_cast<QAE::IAELinker*>(l.get())->GetLastError();
        ASSERT_EQ(r.length, int64_t(src[0].size()));
        double worst = 0;
        for (int c = 0; c < channels; ++c) worst = std::max(worst, MaxDiff(src[size_t(c)], r.out[size_t(c)]));
        EXPECT_LT(worst, 1e-4) << channels << " channels";
    }
}

// The two stems add up to the input: exactly at the model's rate; at another rate, to
// the input as the conversion to the model's rate and back leaves it (the chain with
// the mask forced to one).
TEST(QaeSeparation, KeptStemsOfBothTypesSumBackToTheInput)
{
    for (int rate : {44100, 22050}) {
        SCOPED_TRACE(rate);
        bvtest::Mix mix;
        mix.sampleRate = rate;
        mix.duration = 6.0;
        mix.Add(bvtest::Voice().LevelDb(-8).For(6.0).Panned(0));
        mix.Add(bvtest::Sine(110).LevelDb(-14).For(6.0).Panned(-0.6));
        mix.Add(bvtest::Noise(bvtest::NoiseColour::Pink).LevelDb(-30).For(6.0).Panned(0.6));
        bvtest::AudioBuffer m = bvtest::Render(mix);
        Planar src = m.channels;
        Format in{AV_SAMPLE_FMT_FLTP, 2, rate};
        const auto run = [&](int type, bool unity) {
            LinkerPtr l = MakeChain({Separation(type, QAE_TEST_MODEL_DIR, unity)}, in, in);
            RunResult r = RunChain(l.get(), in, in, src, 2048, 1024);
            EXPECT_EQ(r.startResult, 0) << static_cast<QAE::IAELinker*>(l.get())->GetLastError();
            EXPECT_EQ(r.length, int64_t(src[0].size()));
            return r.out;
        };
        const Planar stems[2] = {run(0, false), run(1, false)}, whole = run(0, true);
        for (const Planar* out : {&stems[0], &stems[1], &whole}) {
            ASSERT_EQ(out->size(), 2u);
            ASSERT_EQ((*out)[0].size(), src[0].size());
            ASSERT_EQ((*out)[1].size(), src[1].size());
        }
        if (rate == 44100) {
            EXPECT_LT(MaxDiff(whole[0], src[0]) + MaxDiff(whole[1], src[1]), 1e-4) << "no conversion at the model's rate";
        }
        double worst = 0;
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < src[0].size(); ++i)
                worst = std::max(worst, double(std::fabs(stems[0][size_t(c)][i] + stems[1][size_t(c)][i] - whole[size_t(c)][i])));
        EXPECT_LT(worst, 1e-4);
        EXPECT_GT(Rms(stems[0][0]), 1e-3) << "the vocal stem is not silent";
        EXPECT_GT(Rms(stems[1][0]), 1e-3) << "the accompaniment stem is not silent";
    }
}

// The separation runs at the model's rates whatever the source's: a voice keeps its
// vocals at every source rate as the separation without the voice presence gives them
// (at other rates the presence took it for none, and the vocals lost up to 14 dB of it).
// An 8 kHz source, with none of the hiss above 4 kHz that the presence reads, keeps its
// voice converted like the others.
TEST(QaeSeparation, AVoiceKeepsItsVocalsAtEverySourceRate)
{
    // The shipped model without its voice presence.
    bvtest::TempDir dir;
    const std::string bare = dir.File("2stems");
    ASSERT_TRUE(std::filesystem::create_directories(bare));
    for (const auto& entry : std::filesystem::directory_iterator(QAE_TEST_MODEL_DIR)) {
        if (entry.path().filename() == "separation.conf") {
            std::ifstream in(entry.path());
            std::ofstream(bare + "/separation.conf")
                << bvtest::ConfWithout(std::string(std::istreambuf_iterator<char>(in), {}), {"learned_presence"});
        } else {
            std::filesystem::copy(entry.path(), bare + "/" + entry.path().filename().string());
        }
    }
    // A voice speaking in syllables over two low tones and pink noise, or a sung line
    // over a repeating song of drums, bass and chords.
    const auto vocalsRms = [](const std::string& model, bool song, int rate, int channels, double seconds) {
        const bvtest::AudioBuffer m = bvtest::Render(song ? bvtest::RepeatingSong(seconds, channels, rate)
                                                          : bvtest::VoiceOverTones(seconds, channels, rate));
        Format f{AV_SAMPLE_FMT_FLTP, channels, rate};
        LinkerPtr l = MakeChain({Separation(0, model)}, f, f);
        RunResult r = RunChain(l.get(), f, f, m.channels, 2048, 1024);
        EXPECT_EQ(r.startResult, 0) << static_cast<QAE::IAELinker*>(l.get())->GetLastError();
        return r.out.empty() ? 0.0 : Rms(r.out[0]);
    };
    for (bool song : {false, true})
        for (int rate : {8000, 16000, 22050, 32000, 44100, 48000, 96000})
            for (int channels : {1, 2})
                for (double seconds : {3.0, 12.0}) {
                    SCOPED_TRACE(testing::Message() << (song ? "song, " : "voice, ") << rate << " Hz, " << channels
                                                    << " channels, " << seconds << " s");
                    const double gated = vocalsRms(QAE_TEST_MODEL_DIR, song, rate, channels, seconds);
                    const double ungated = vocalsRms(bare, song, rate, channels, seconds);
                    ASSERT_GT(ungated, 1e-3) << "the vocals hold the voice without the presence";
                    EXPECT_GT(20 * std::log10(gated / ungated), -1.0);
                }
}

TEST(QaeSeparation, ProcessingFormatKeepsStereoCuesAndTheModelsRate)
{
    // Without the separation the chain narrows to the output's channels and the lower
    // rate first (cheapest); with it, a stereo source stays stereo until after the effect,
    // and the rate is the model's: 44.1 or 48 kHz as the lower rate or the source is,
    // else 44.1 kHz.
    const struct { bool separate; int inCh, outCh, inRate, outRate; int wantCh, wantRate; } kCases[] = {
        {true, 2, 1, 44100, 22050, 2, 44100},  {false, 2, 1, 44100, 22050, 1, 22050},
        {true, 6, 2, 48000, 44100, 2, 44100},  {true, 1, 2, 22050, 44100, 1, 44100},
        {false, 2, 2, 16000, 48000, 2, 16000}, {true, 2, 2, 16000, 16000, 2, 44100},
        {true, 2, 2, 96000, 96000, 2, 44100},  {true, 1, 1, 8000, 44100, 1, 44100},
        {true, 2, 2, 48000, 48000, 2, 48000},  {true, 2, 1, 48000, 22050, 2, 48000},
    };
    for (const auto& c : kCases) {
        Format in{AV_SAMPLE_FMT_S16, c.inCh, c.inRate}, out{AV_SAMPLE_FMT_S16, c.outCh, c.outRate};
        std::vector<EffectSpec> fx{Float(6, "volume_ratio", 0.9f)};
        if (c.separate) fx.push_back(Separation(0, QAE_TEST_MODEL_DIR));
        LinkerPtr l = MakeChain(fx, in, out);
        ASSERT_EQ(static_cast<QAE::IAELinker*>(l.get())->Start(true), 0);
        auto* impl = dynamic_cast<QAE::AELinker*>(static_cast<QAE::IAELinker*>(l.get()));
        ASSERT_NE(impl, nullptr);
        EXPECT_EQ(impl->ProcessingChannels(), c.wantCh) << c.inCh << "->" << c.outCh << " separate " << c.separate;
        EXPECT_EQ(impl->ProcessingRate(), c.wantRate);
        // And the output is what was asked for, as long as the input.
        Planar src = Sine(c.inCh, c.inRate, 1.0, 300.0, 0.3);
        FramePtr f = MakeFrame(in, src, 0, c.inRate, 0);
        ASSERT_EQ(l->SendFrame(0, f.get()), 0);
        ASSERT_EQ(static_cast<QAE::IAELinker*>(l.get())->Start(false), 0);
        EXPECT_EQ(static_cast<QAE::IAELinker*>(l.get())->AvailableSamples(), c.outRate);
        FramePtr o(l->ReceiveFrame(1024, true));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->ch_layout.nb_channels, c.outCh);
    }
}

TEST(QaeSeparation, MissingOrMalformedModelFolderFailsStartWithAMessage)
{
    bvtest::TempDir dir;
    std::string bad = dir.File("2stems");
    ASSERT_TRUE(std::filesystem::create_directories(bad));
    std::ofstream(bad + "/separation.conf") << "format_version = banana\n";
    for (const std::string& model : {dir.File("nowhere"), bad}) {
        Format f{AV_SAMPLE_FMT_S16, 2, 44100};
        LinkerPtr l = MakeChain({Separation(1, model)}, f, f);
        QAE::IAELinker* base = l.get();
        EXPECT_NE(base->Start(true), 0) << model;
        std::string err = base->GetLastError();
        EXPECT_NE(err.find("separation"), std::string::npos) << err;
        EXPECT_NE(err.find(model.substr(dir.Path().size())), std::string::npos) << "names the folder: " << err;
        // The job fails visibly: no audio passes through a refused chain.
        Planar src = Sine(2, 44100, 0.1, 300.0);
        FramePtr fr = MakeFrame(f, src, 0, 1000, 0);
        EXPECT_LT(l->SendFrame(0, fr.get()), 0);
        EXPECT_EQ(base->AvailableSamples(), 0);
        EXPECT_EQ(base->GetLastError(), err) << "the reason of the refusal stays readable";
    }
}

TEST(QaeSeparation, TwoChainsOnTwoThreadsGiveTheSameResultAsAlone)
{
    auto work = [](int type, Planar* out) {
        Format in{AV_SAMPLE_FMT_S16, 2, 22050}, o{AV_SAMPLE_FMT_FLTP, 2, 22050};
        bvtest::Mix mix;
        mix.sampleRate = 22050;
        mix.duration = 4.0;
        mix.Add(bvtest::Voice().LevelDb(-8).For(4.0).Panned(0));
        mix.Add(bvtest::Sine(220).LevelDb(-14).For(4.0).Panned(0.7));
        Planar src = bvtest::Render(mix).channels;
        LinkerPtr l = MakeChain({Separation(type, QAE_TEST_MODEL_DIR)}, in, o);
        *out = RunChain(l.get(), in, o, src, 1500, 1024).out;
    };
    Planar alone0, alone1, par0, par1;
    work(0, &alone0);
    work(1, &alone1);
    std::thread t0(work, 0, &par0), t1(work, 1, &par1);
    t0.join();
    t1.join();
    ASSERT_FALSE(alone0.empty());
    EXPECT_GT(Rms(alone0[0]), 1e-3);
    EXPECT_EQ(alone0, par0);
    EXPECT_EQ(alone1, par1);
}

}  // namespace
