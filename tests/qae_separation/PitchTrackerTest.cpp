// The pitch tracker on synthetic voices whose F0 is known sample by sample: a sung
// line with glides and vibrato, rests filled with noise, and a louder or quieter
// accompanying partial that must not capture the track.

#include "separation/PitchTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fftw3.h>
#include <memory>
#include <random>
#include <vector>

using QAE::sep::PitchSettings;
using QAE::sep::PitchTracker;

namespace {

constexpr int kRate = 44100;
constexpr int kFrame = 4096;
constexpr int kHop = 1024;

struct Fftw
{
    void operator()(void* p) const noexcept { fftw_free(p); }
};
struct Plan
{
    void operator()(fftw_plan p) const noexcept { fftw_destroy_plan(p); }
};

// True F0 (0 in the rests) at time t: notes of 0.8 s with glides between them, a
// 5.5 Hz vibrato of a third of a semitone, a rest of 0.4 s after every third note.
double TrueF0(double t)
{
    const double notes[] = {196, 220, 262, 247, 330, 294, 392, 349, 440, 165, 131, 523};
    const int n = int(t / 0.8);
    const double in = t - n * 0.8;
    if (n % 3 == 2 && in > 0.4)
        return 0;
    const double f = notes[n % 12], prev = notes[(n + 11) % 12];
    const double glide = std::min(1.0, in / 0.05);
    const double base = prev * std::pow(f / prev, glide);
    return base * std::pow(2.0, 0.33 / 12 * std::sin(2 * M_PI * 5.5 * t));
}

// The voice (harmonics with a formant-like tilt), plus white noise, plus an optional
// steady partial at `toneHz`.
std::vector<double> Signal(double seconds, double noiseLevel, double toneHz, double toneLevel)
{
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> x(size_t(seconds * kRate));
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate, f0 = TrueF0(t);
        double v = 0;
        if (f0 > 0) {
            phase += 2 * M_PI * f0 / kRate;
            for (int h = 1; h * f0 < 8000; ++h)
                v += std::sin(h * phase) / h * (1.0 + 2.0 * std::exp(-std::pow((h * f0 - 700) / 300, 2)));
        }
        x[i] = 0.1 * v + noiseLevel * noise(rng) + toneLevel * std::sin(2 * M_PI * toneHz * t);
    }
    return x;
}

// Frame by frame magnitudes through the tracker; returns one F0 per frame. With
// `mix`, the tracker also hears that signal's frames as the mix (the level cue).
std::vector<float> Track(const std::vector<double>& x, PitchTracker& tracker, const std::vector<double>* mix = nullptr)
{
    std::unique_ptr<double[], Fftw> buf(fftw_alloc_real(kFrame));
    std::unique_ptr<fftw_complex[], Fftw> spec(fftw_alloc_complex(kFrame / 2 + 1));
    std::unique_ptr<std::remove_pointer_t<fftw_plan>, Plan> plan(
        fftw_plan_dft_r2c_1d(kFrame, buf.get(), spec.get(), FFTW_ESTIMATE));
    std::vector<float> mag(kFrame / 2 + 1), out;
    float f0 = 0;
    for (size_t start = 0; start + kFrame <= x.size(); start += kHop) {
        for (int i = 0; i < kFrame; ++i)
            buf[size_t(i)] = x[start + size_t(i)] * std::sqrt(0.5 - 0.5 * std::cos(2 * M_PI * i / kFrame));
        if (mix) {
            for (int i = 0; i < kFrame; ++i)
                buf[size_t(i)] = (*mix)[start + size_t(i)] * std::sqrt(0.5 - 0.5 * std::cos(2 * M_PI * i / kFrame));
            fftw_execute(plan.get());
            for (size_t b = 0; b < mag.size(); ++b)
                mag[b] = float(std::hypot(spec[b][0], spec[b][1]));
            tracker.NoteMix(mag.data());
            for (int i = 0; i < kFrame; ++i)
                buf[size_t(i)] = x[start + size_t(i)] * std::sqrt(0.5 - 0.5 * std::cos(2 * M_PI * i / kFrame));
        }
        fftw_execute(plan.get());
        for (size_t b = 0; b < mag.size(); ++b)
            mag[b] = float(std::hypot(spec[b][0], spec[b][1]));
        tracker.Push(mag.data());
        while (tracker.Pop(f0))
            out.push_back(f0);
    }
    tracker.Flush();
    while (tracker.Pop(f0))
        out.push_back(f0);
    return out;
}

struct Score
{
    double pitchRight = 0;      // voiced frames tracked within half a semitone
    double voicedFound = 0;     // voiced frames called voiced
    double unvoicedFound = 0;   // rests called unvoiced
};

Score Judge(const std::vector<float>& track)
{
    int voiced = 0, right = 0, found = 0, rests = 0, restsFound = 0;
    for (size_t k = 0; k < track.size(); ++k) {
        // The frame's centre; frames that straddle a note change or a rest's edge are
        // left out (their truth is ambiguous).
        const double t = (double(k) * kHop + kFrame / 2) / kRate;
        const double a = TrueF0(t - 0.05), b = TrueF0(t), c = TrueF0(t + 0.05);
        if ((a > 0) != (c > 0))
            continue;
        if (b > 0) {
            ++voiced;
            if (track[k] > 0) {
                ++found;
                if (std::fabs(12 * std::log2(track[k] / b)) < 0.5)
                    ++right;
            }
        } else {
            ++rests;
            restsFound += track[k] == 0;
        }
    }
    return {double(right) / voiced, double(found) / voiced, double(restsFound) / rests};
}

} // namespace

TEST(PitchTracker, FollowsASungLineAndItsRests)
{
    // A steady partial is a pitch of its own, so in the rests the track may follow
    // it; what it must not do is pull the track off the voice.
    const struct { const char* what; double noise, toneHz, toneLevel; bool rests; } kCases[] = {
        {"clean", 0.0005, 0, 0, true},
        {"in noise", 0.01, 0, 0, true},
        {"over a steady partial", 0.002, 110, 0.05, false},
    };
    for (const auto& c : kCases) {
        PitchTracker tracker;
        ASSERT_TRUE(tracker.Prepare(PitchSettings{}, kFrame, kRate));
        const auto x = Signal(12.0, c.noise, c.toneHz, c.toneLevel);
        const auto track = Track(x, tracker);
        ASSERT_EQ(track.size(), (x.size() - kFrame) / kHop + 1) << c.what << ": one decision per frame";
        const Score s = Judge(track);
        EXPECT_GT(s.voicedFound, 0.9) << c.what;
        EXPECT_GT(s.pitchRight, 0.9) << c.what;
        if (c.rests) {
            EXPECT_GT(s.unvoicedFound, 0.8) << c.what;
        }
    }
}

TEST(PitchTracker, LevelCueFindsTheVoiceAndItsRestsUnderLoudMusic)
{
    // What the separator feeds it: the residual (the voice plus what the repeating
    // background missed: weak noise and a leftover partial) and the mix (the voice
    // plus loud music: broadband noise and chords of steady partials). The residual's
    // own salience is high in the rests too (the leftover partial is peaky); its level
    // against the mix's is what tells the rests.
    const double kSeconds = 12.0;
    const auto voice = Signal(kSeconds, 0.0, 0, 0);
    std::mt19937 rng(9);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> residual(voice.size()), mix(voice.size());
    for (size_t i = 0; i < voice.size(); ++i) {
        const double t = double(i) / kRate;
        double music = 0.05 * noise(rng);
        for (double hz : {110.0, 165.0, 220.0, 277.0, 330.0, 440.0})
            music += 0.06 * std::sin(2 * M_PI * hz * t);
        const double leftover = 0.004 * noise(rng) + 0.01 * std::sin(2 * M_PI * 523.0 * t);
        residual[i] = voice[i] + leftover;
        mix[i] = voice[i] + music;
    }
    PitchSettings set;
    set.levelVoicing = true;
    // This voice's lowest notes have most of their energy in the fundamental, below
    // the voice band, so they stand out less there than a sung vowel would: a wider
    // margin than the shipped one.
    set.levelDb = 6.0f;
    set.switchCost = 6.0f;
    PitchTracker tracker;
    ASSERT_TRUE(tracker.Prepare(set, kFrame, kRate, kHop));
    const auto tr = Track(residual, tracker, &mix);
    const Score level = Judge(tr);
    EXPECT_GT(level.voicedFound, 0.9);
    EXPECT_GT(level.unvoicedFound, 0.9);
    EXPECT_GT(level.pitchRight, 0.85);
    // The salience alone calls the rests voiced (on the leftover partial), which is why
    // the level cue exists.
    PitchTracker plain;
    ASSERT_TRUE(plain.Prepare(PitchSettings{}, kFrame, kRate, kHop));
    const Score salience = Judge(Track(residual, plain));
    std::printf("rests found: level cue %.2f, salience %.2f\n", level.unvoicedFound, salience.unvoicedFound);
    EXPECT_LT(salience.unvoicedFound, level.unvoicedFound);
}

TEST(PitchTracker, LevelCueCallsSilenceUnvoiced)
{
    PitchSettings set;
    set.levelVoicing = true;
    set.lagFrames = 2;
    PitchTracker tracker;
    ASSERT_TRUE(tracker.Prepare(set, kFrame, kRate, kHop));
    std::vector<float> zero(kFrame / 2 + 1, 0.0f);
    float f0 = 1;
    for (int k = 0; k < 10; ++k) {
        tracker.NoteMix(zero.data());
        tracker.Push(zero.data());
    }
    tracker.Flush();
    int frames = 0;
    while (tracker.Pop(f0)) {
        ++frames;
        EXPECT_EQ(f0, 0.0f);
    }
    EXPECT_EQ(frames, 10);
}

TEST(PitchTracker, LevelCueReportsTheMarginItDecidesOn)
{
    // The mix holds a steady level in the voice band; a residual as loud stands
    // levelDb above the voicing level, one ten times weaker 20 dB lower. Without the
    // level cue there is no margin.
    const std::vector<float> mix(kFrame / 2 + 1, 1.0f), weak(kFrame / 2 + 1, 0.1f);
    for (bool level : {true, false}) {
        PitchSettings set;
        set.levelVoicing = level;
        set.levelDb = 3.0f;
        PitchTracker tracker;
        ASSERT_TRUE(tracker.Prepare(set, kFrame, kRate, kHop));
        for (int k = 0; k < 20; ++k)
            tracker.NoteMix(mix.data());
        tracker.Push(mix.data());
        const float loud = tracker.LastLevelMarginDb();
        tracker.Push(weak.data());
        const float quiet = tracker.LastLevelMarginDb();
        if (level) {
            // The running median is kept in half-decibel steps.
            EXPECT_NEAR(loud, 3.0f, 0.5f);
            EXPECT_NEAR(quiet, -17.0f, 0.5f);
        } else {
            EXPECT_EQ(loud, 0.0f);
            EXPECT_EQ(quiet, 0.0f);
        }
    }
}

TEST(PitchTracker, DecisionsComeLagFramesLate)
{
    PitchSettings set;
    set.lagFrames = 7;
    PitchTracker tracker;
    ASSERT_TRUE(tracker.Prepare(set, kFrame, kRate));
    std::vector<float> mag(kFrame / 2 + 1, 1.0f);
    float f0 = 0;
    for (int k = 0; k < 7; ++k) {
        tracker.Push(mag.data());
        EXPECT_FALSE(tracker.Pop(f0)) << "frame " << k;
    }
    tracker.Push(mag.data());
    EXPECT_TRUE(tracker.Pop(f0));
    EXPECT_EQ(f0, 0.0f) << "a flat spectrum is unvoiced";
    tracker.Flush();
    int rest = 0;
    while (tracker.Pop(f0))
        ++rest;
    EXPECT_EQ(rest, 7);
}

TEST(PitchTracker, RefusesGridsItCannotMake)
{
    const struct { float minHz, maxHz; int rate; } kCases[] = {
        {300, 200, 44100}, {0, 500, 44100}, {100, 6000, 8000}};
    for (const auto& c : kCases) {
        PitchSettings set;
        set.minHz = c.minHz;
        set.maxHz = c.maxHz;
        PitchTracker tracker;
        EXPECT_FALSE(tracker.Prepare(set, kFrame, c.rate)) << c.minHz << ".." << c.maxHz;
    }
}
