// The synthetic signals: levels, frequencies, noise colour, the voice's pitch and
// formants, pan, mixing and determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Signals.h"

using namespace bvtest;

namespace {

// Checks synthetic signals by measuring them instead of comparing stored samples. A source is set
// up through chained setters, rendered alone by Mono or together with others in a Mix, usually cut
// by Slice to a stretch clear of its edges, and then measured for peak, RMS, tone amplitude, band
// energy or pitch. Render takes no rate, yet its output is sliced and counted with kRate, so this
// value has to equal the rate a Mix has by default.
constexpr int kRate = 44100;

std::vector<float> Mono(const Source& s) { return RenderMono(s, kRate); }

// Turns off vibrato, syllables and breath noise, so the pitch and spectrum measured later depend
// on the vowel and f0 alone.
VoiceSpec SteadyVowel(char vowel, double f0)
{
    VoiceSpec v;
    v.f0 = f0;
    v.vibratoCents = 0;
    v.articulate = false;
    v.vowels = std::string(1, vowel);
    v.breathiness = 0;
    return v;
}

}  // namespace

TEST(Signals, EveryKindPeaksAtItsLevel)
{
    const struct {
        const char* name;
        Source source;
    } kCases[] = {
        {"sine", Sine(997)},
        {"linear chirp", Chirp(100, 5000)},
        {"log chirp", Chirp(50, 8000, true)},
        {"white", Noise(NoiseColour::White)},
        {"pink", Noise(NoiseColour::Pink)},
        {"voice", Voice()},
    };
    for (double db : {0.0, -6.0, -20.0}) {
        for (const auto& c : kCases) {
            // The setters change the source in place, so each level starts from a fresh copy of
            // the table entry.
            Source s = c.source;
            s.LevelDb(db).For(1.5);
            const auto x = Mono(s);
            ASSERT_EQ(x.size(), size_t(1.5 * kRate)) << c.name;
            // 0.05 dB is about 0.6 % in amplitude, tight enough to catch a level applied to RMS
            // instead of to the peak.
            EXPECT_NEAR(GainToDb(Peak(x)), db, 0.05) << c.name << " at " << db << " dB";
        }
    }
    const auto quiet = Mono(Silence().For(0.5));
    EXPECT_EQ(quiet.size(), size_t(kRate / 2));
    EXPECT_EQ(Peak(quiet), 0.0);
}

TEST(Signals, SineHasItsFrequencyAndAmplitude)
{
    for (double hz : {110.0, 440.0, 1000.0, 3150.0}) {
        const auto x = Mono(Sine(hz).Gain(0.3).For(1));
        EXPECT_NEAR(EstimatePitch(Slice(x, kRate, 0.2, 0.4), kRate, 50, 4000), hz, hz * 0.005) << hz;
        EXPECT_NEAR(ToneAmplitude(Slice(x, kRate, 0.2, 0.8), kRate, hz), 0.3, 0.005) << hz;
        // The 0.6 s slice holds whole cycles of both tones, for example 66 at 110 Hz and 99 at 165
        // Hz, so the sine should leave almost nothing at the second frequency.
        EXPECT_LT(ToneAmplitude(Slice(x, kRate, 0.2, 0.8), kRate, hz * 1.5), 0.003) << hz;
        EXPECT_NEAR(Rms(Slice(x, kRate, 0.2, 0.8)), 0.3 / std::sqrt(2.0), 0.002) << hz;
    }
}

TEST(Signals, ChirpsSweepLinearlyOrLogarithmically)
{
    // Instantaneous frequency: linear f0 + (f1 - f0) t / T; log f0 (f1 / f0)^(t / T).
    const auto lin = Mono(Chirp(200, 2200).For(2).Fade(0));
    const auto log = Mono(Chirp(100, 1600, true).For(2).Fade(0));
    for (double t : {0.25, 1.0, 1.5}) {
        // Halfway through, at t = 1, the linear sweep is at 200 + 1000 = 1200 Hz and the
        // logarithmic one at 100 * 4 = 400 Hz.
        const double wantLin = 200 + 2000 * t / 2;
        const double wantLog = 100 * std::pow(16.0, t / 2);
        EXPECT_NEAR(EstimatePitch(Slice(lin, kRate, t - 0.01, t + 0.01), kRate, 300, 3000), wantLin, wantLin * 0.03)
            << "linear at " << t;
        // The log sweep gets twice the window because it runs lower: at t = 0.25 it is near 141
        // Hz, where 40 ms holds only five to six periods.
        EXPECT_NEAR(EstimatePitch(Slice(log, kRate, t - 0.02, t + 0.02), kRate, 60, 3000), wantLog, wantLog * 0.03)
            << "log at " << t;
    }
}

TEST(Signals, NoiseColoursHaveTheirSlopes)
{
    // White noise has equal energy per hertz, pink equal energy per octave.
    const auto white = Mono(Noise(NoiseColour::White).For(2));
    const auto pink = Mono(Noise(NoiseColour::Pink).For(2));
    // The upper band is 4000 Hz wide and the lower 1000 Hz, hence a ratio of 4 for white; both
    // span one octave, hence 1 for pink.
    const double whiteRatio = BandEnergy(white, kRate, 4000, 8000) / BandEnergy(white, kRate, 1000, 2000);
    const double pinkRatio = BandEnergy(pink, kRate, 4000, 8000) / BandEnergy(pink, kRate, 1000, 2000);
    EXPECT_NEAR(whiteRatio, 4.0, 0.6);
    EXPECT_NEAR(pinkRatio, 1.0, 0.25);
}

TEST(Signals, SteadyVowelHasThePitchItWasGiven)
{
    for (double f0 : {98.0, 150.0, 220.0, 330.0}) {
        const auto x = Mono(Voice(SteadyVowel('a', f0)).For(1));
        EXPECT_NEAR(EstimatePitch(Slice(x, kRate, 0.3, 0.4), kRate, 60, 800), f0, f0 * 0.01) << f0;
    }
}

TEST(Signals, PitchFollowsTheContourWithGlidesAndVibrato)
{
    // The f0 of 0 is a placeholder, as the contour set next supplies the pitch.
    VoiceSpec v = SteadyVowel('o', 0);
    v.contour = {{0.2, 120}, {1.2, 240}};  // a one-octave glide, then held
    const auto x = Mono(Voice(v).For(2));
    const struct {
        // The first and last points lie outside the contour and expect its end values to be held.
        // At 0.7 s the glide is half done: half an octave up is about 170 Hz, while a glide linear
        // in hertz would give 180 and miss the 3 % tolerance.
        double t, hz;
    } kPoints[] = {{0.1, 120}, {0.7, 120 * std::sqrt(2.0)}, {1.6, 240}};
    for (const auto& p : kPoints)
        EXPECT_NEAR(EstimatePitch(Slice(x, kRate, p.t - 0.025, p.t + 0.025), kRate, 60, 800), p.hz, p.hz * 0.03)
            << "at " << p.t << " s";

    // 50 cents of vibrato at 5 Hz: the pitch swings about +-2.9 %.
    VoiceSpec vib = SteadyVowel('a', 200);
    vib.vibratoHz = 5;
    vib.vibratoCents = 50;
    const auto y = Mono(Voice(vib).For(1));
    double lo = 1e9, hi = 0;
    for (double t = 0.1; t < 0.9; t += 0.01) {
        const double p = EstimatePitch(Slice(y, kRate, t, t + 0.03), kRate, 150, 800);
        // EstimatePitch returns 0 when it finds no pitch, which would otherwise be taken as the
        // lowest value.
        ASSERT_GT(p, 0) << t;
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    // 50 cents is a factor of about 1.029, so the extremes should be near 205.9 and 194.3 Hz. Each
    // 30 ms window averages over part of the swing and flattens it slightly, which the tolerance
    // absorbs.
    EXPECT_NEAR(hi / 200, std::exp2(50 / 1200.0), 0.01);
    EXPECT_NEAR(lo / 200, std::exp2(-50 / 1200.0), 0.01);
}

TEST(Signals, VowelsPutTheirEnergyAtTheirFormants)
{
    // With a low pitch the harmonics sample the spectral envelope densely: near
    // each of the first two formants the strongest harmonic must be a peak of the
    // harmonic amplitudes (louder than both its neighbours).
    constexpr double kF0 = 100;
    for (char vowel : std::string("aeiou")) {
        double f[3];
        ASSERT_TRUE(VowelFormants(vowel, f[0], f[1], f[2]));
        const auto x = Mono(Voice(SteadyVowel(vowel, kF0)).For(1));
        const auto seg = Slice(x, kRate, 0.2, 0.8);
        // The index is the harmonic number, so amp[0] stays zero and serves as the lower neighbour
        // of the first harmonic.
        std::vector<double> amp(40, 0.0);
        for (size_t k = 1; k < amp.size(); ++k) amp[k] = ToneAmplitude(seg, kRate, kF0 * double(k));
        for (int j = 0; j < 2; ++j) {
            size_t best = 0;
            // The search stops one short of the end so that amp[best + 1] exists, and best == 0
            // means nothing found yet. A 300 Hz span holds at least three harmonics of 100 Hz. If
            // the spectrum merely slopes there, the winner sits at the edge of the span and loses
            // to its outer neighbour.
            for (size_t k = 1; k + 1 < amp.size(); ++k)
                if (std::fabs(kF0 * double(k) - f[j]) <= 150 && (best == 0 || amp[k] > amp[best])) best = k;
            ASSERT_GT(best, 0u);
            EXPECT_GT(amp[best], amp[best - 1]) << "formant " << j + 1 << " of /" << vowel << "/";
            EXPECT_GT(amp[best], amp[best + 1]) << "formant " << j + 1 << " of /" << vowel << "/";
        }
    }
    double f1, f2, f3;
    EXPECT_FALSE(VowelFormants('x', f1, f2, f3));
    // /a/ is open (high first formant), /i/ closed: compare their share of energy there.
    const auto a = Mono(Voice(SteadyVowel('a', 110)).For(1));
    const auto i = Mono(Voice(SteadyVowel('i', 110)).For(1));
    const auto sa = Slice(a, kRate, 0.2, 0.8), si = Slice(i, kRate, 0.2, 0.8);
    // Dividing by the energy of the wide band cancels any difference in loudness between the two
    // vowels.
    EXPECT_GT(BandEnergy(sa, kRate, 600, 900) / BandEnergy(sa, kRate, 0, 11000),
              5 * BandEnergy(si, kRate, 600, 900) / BandEnergy(si, kRate, 0, 11000));
}

TEST(Signals, ArticulatedVoiceHasSyllablesAndPauses)
{
    VoiceSpec v;
    v.f0 = 160;
    v.vowels = "ai";
    v.syllableRate = 4;
    v.syllablesPerPhrase = 4;
    v.pause = 0.3;  // phrase: 1.0 s of syllables, then 0.3 s of pause
    const auto x = Mono(Voice(v).For(2.6).Fade(0));
    // Both pause checks stay 20 ms inside the silence; the second phrase runs from 1.3 to 2.3 s
    // and its pause to 2.6 s.
    EXPECT_LT(Peak(Slice(x, kRate, 1.02, 1.28)), 1e-6);   // the pause
    EXPECT_LT(Peak(Slice(x, kRate, 2.32, 2.58)), 1e-6);   // the second pause
    const double mid = Rms(Slice(x, kRate, 0.09, 0.16));  // middle of the first syllable
    // Without this floor a nearly silent voice would make the relative dip check below
    // meaningless.
    EXPECT_GT(mid, 0.05);
    // Syllables dip between each other.
    EXPECT_LT(Rms(Slice(x, kRate, 0.245, 0.255)), 0.3 * mid);
    // The formants move: syllable 1 is /a/, syllable 2 is /i/.
    const auto s1 = Slice(x, kRate, 0.07, 0.18), s2 = Slice(x, kRate, 0.32, 0.43);
    // Band ratio within one syllable, so its loudness drops out: /i/ has its second formant high
    // and little energy at 500 to 900 Hz, where /a/ is strong.
    const double tilt1 = BandEnergy(s1, kRate, 2000, 2600) / BandEnergy(s1, kRate, 500, 900);
    const double tilt2 = BandEnergy(s2, kRate, 2000, 2600) / BandEnergy(s2, kRate, 500, 900);
    EXPECT_GT(tilt2, 10 * tilt1);
}

TEST(Signals, ConsonantsAddHissAtSyllableOnsets)
{
    VoiceSpec v;
    v.f0 = 160;
    v.vowels = "o";
    v.syllableRate = 4;
    v.pause = 0;
    // Captures v by reference and overwrites only its consonant share, so the renders differ in
    // nothing else. With no pause, syllables start at multiples of 0.25 s.
    auto hissShare = [&](double share, double begin, double end) {
        v.consonants = share;
        const auto x = Mono(Voice(v).For(2).Fade(0));
        const auto seg = Slice(x, kRate, begin, end);
        return BandEnergy(seg, kRate, 4000, 9000) / BandEnergy(seg, kRate, 0, 20000);
    };
    // The onset of the third syllable (0.5 s) with and without consonants, and
    // the middle of that syllable, where the vowel has taken over.
    const double with = hissShare(1.0, 0.5, 0.535), without = hissShare(0.0, 0.5, 0.535);
    const double vowel = hissShare(1.0, 0.58, 0.66);
    EXPECT_GT(with, 0.05);
    EXPECT_GT(with, 20 * without);
    EXPECT_GT(with, 20 * vowel);
}

TEST(Signals, PanFollowsTheConstantPowerLaw)
{
    for (double pan : {-1.0, -0.5, 0.0, 0.3, 1.0}) {
        Mix mix;
        mix.Add(Sine(500).Gain(0.8).For(1).Panned(pan));
        const AudioBuffer b = Render(mix);
        ASSERT_EQ(b.Channels(), 2);
        const double l = Peak(b.channels[0]), r = Peak(b.channels[1]);
        // Maps pan -1..1 to an angle of 0..pi/2: hard left gives cos 1 and sin 0, the centre about
        // 0.566 per side for a gain of 0.8. The squares then sum to 0.64 at every position.
        const double theta = (pan + 1) * std::numbers::pi / 4;
        EXPECT_NEAR(l, 0.8 * std::cos(theta), 1e-3) << pan;
        EXPECT_NEAR(r, 0.8 * std::sin(theta), 1e-3) << pan;
        EXPECT_NEAR(l * l + r * r, 0.64, 2e-3) << pan;
    }
    // A mono mix takes every source at its full level.
    Mix mono;
    mono.channels = 1;
    // Panned hard left on purpose: the full 0.8 must still come out, so pan has no effect in one
    // channel.
    mono.Add(Sine(500).Gain(0.8).For(1).Panned(-1));
    const AudioBuffer m = Render(mono);
    ASSERT_EQ(m.Channels(), 1);
    EXPECT_NEAR(Peak(m.channels[0]), 0.8, 1e-3);
}

TEST(Signals, MixingAddsSourcesAtTheirLevelsAndKeepsTheStems)
{
    Mix mix;
    mix.Add(Voice().LevelDb(-6).For(2).Panned(-0.2));
    mix.Add(Noise(NoiseColour::Pink).LevelDb(-20).At(0.5).For(1).Panned(0.6));
    mix.Add(Sine(220).LevelDb(-12).At(1).For(1.5));
    const Stems st = RenderStems(mix);
    ASSERT_EQ(st.sources.size(), 3u);
    // The source that ends last sets the length: the sine starts at 1 s and lasts 1.5 s.
    EXPECT_NEAR(st.mix.Duration(), 2.5, 1e-6);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < st.mix.Frames(); i += 7) {
            // Stems share the frame index of the mix, so each must be padded to its full length,
            // including the silence before a late start.
            const float sum = st.sources[0].channels[c][i] + st.sources[1].channels[c][i] + st.sources[2].channels[c][i];
            ASSERT_FLOAT_EQ(st.mix.channels[c][i], sum) << "channel " << c << " frame " << i;
        }
    // The noise sits where it was placed in time.
    EXPECT_EQ(Peak(Slice(st.sources[1].channels[1], kRate, 0, 0.499)), 0.0);
    EXPECT_GT(Peak(Slice(st.sources[1].channels[1], kRate, 0.6, 1.4)), 0.05);
    EXPECT_EQ(Peak(Slice(st.sources[1].channels[1], kRate, 1.501, 2.5)), 0.0);

    // Coherent sources add in amplitude: two -12 dB sines in phase peak at -6 dB;
    // independent noises add in power.
    Mix two;
    two.channels = 1;
    two.Add(Sine(300).LevelDb(-12).For(1)).Add(Sine(300).LevelDb(-12).For(1));
    // Doubling the amplitude adds 6.02 dB, giving about -5.98 dB.
    EXPECT_NEAR(GainToDb(Peak(Render(two).channels[0])), -12 + GainToDb(2), 0.05);
    Mix noises;
    noises.channels = 1;
    // Neither noise has a seed of its own, so the mix must give them different streams; identical
    // ones would double the RMS instead of raising it by the square root of 2.
    noises.Add(Noise().Gain(0.3).For(2)).Add(Noise().Gain(0.3).For(2));
    const AudioBuffer n = Render(noises);
    const double one = Rms(RenderMono(Noise().Gain(0.3).For(2), kRate));
    EXPECT_NEAR(Rms(n.channels[0]), one * std::sqrt(2.0), one * 0.05);

    // An explicit mix length cuts or pads.
    Mix shortMix = mix;
    shortMix.duration = 1.0;
    // The set duration overrides the 2.5 s that the sources reach.
    EXPECT_EQ(Render(shortMix).Frames(), size_t(kRate));
}

TEST(Signals, GroupsSumTheirSources)
{
    Mix mix;
    mix.Add(Voice().LevelDb(-8).For(3).InGroup(0));
    // The tones do not overlap, and the last ends at 2.95 s, inside the 3 s of the other sources.
    // They become stems 1 to 12, between the voice at 0 and the ungrouped noise at 13.
    for (int i = 0; i < 12; ++i)
        mix.Add(Sine(200.0 + 50 * i).LevelDb(-24).At(0.25 * i).For(0.2).Panned(i % 2 ? 0.5 : -0.5).InGroup(1));
    mix.Add(Noise().LevelDb(-30).For(3).InGroup(-1));  // in the mix only
    const Stems each = RenderStems(mix);
    const Stems groups = RenderGroups(mix);
    ASSERT_EQ(groups.sources.size(), 2u);
    EXPECT_EQ(groups.mix.channels, each.mix.channels);
    EXPECT_EQ(groups.sources[0].channels, each.sources[0].channels);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < groups.mix.Frames(); i += 5) {
            float notes = 0;
            for (size_t k = 1; k <= 12; ++k) notes += each.sources[k].channels[c][i];
            ASSERT_FLOAT_EQ(groups.sources[1].channels[c][i], notes) << i;
            // Summing the notes first changes the order of the float additions, so rounding may
            // differ from the mix; hence an absolute tolerance.
            ASSERT_NEAR(groups.mix.channels[c][i],
                        groups.sources[0].channels[c][i] + notes + each.sources[13].channels[c][i], 1e-6)
                << i;
        }
    // Rules out a silent group, for which the sums above would match trivially.
    EXPECT_GT(Rms(groups.sources[1].channels[0]), 0.005);
}

TEST(Signals, SameSeedSameSamples)
{
    Mix mix;
    mix.Add(Voice().LevelDb(-6).For(1)).Add(Noise().LevelDb(-20).For(1)).Add(Noise(NoiseColour::Pink).For(1));
    // Rendering twice must give identical samples, so no generator state may carry over from one
    // call to the next.
    const AudioBuffer a = Render(mix), b = Render(mix);
    EXPECT_EQ(a.channels, b.channels);
    Mix other = mix;
    other.seed = 2;
    EXPECT_NE(Render(other).channels, a.channels);
    // Two unseeded noises in one mix differ; an explicit seed pins a source.
    const Stems st = RenderStems(mix);
    EXPECT_NE(st.sources[1].channels[0], st.sources[2].channels[0]);
    // The last two arguments differ between the calls, yet the samples must match because the
    // source carries its own seed.
    EXPECT_EQ(RenderMono(Noise().Seeded(42).For(0.5), kRate, 1, 0), RenderMono(Noise().Seeded(42).For(0.5), kRate, 9, 5));
}

TEST(Signals, BufferLayoutsConvert)
{
    // The sign marks the channel and the magnitude the frame, so swapped channels or shifted
    // frames show up at once.
    const std::vector<float> inter = {1, -1, 2, -2, 3, -3};
    const AudioBuffer b = AudioBuffer::FromInterleaved(inter, 2, 8000);
    ASSERT_EQ(b.Frames(), 3u);
    EXPECT_EQ(b.channels[0], (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(b.channels[1], (std::vector<float>{-1, -2, -3}));
    EXPECT_EQ(b.Interleaved(), inter);
    EXPECT_DOUBLE_EQ(b.Duration(), 3.0 / 8000);
}

TEST(Signals, PitchEstimateRejectsNoise)
{
    const auto x = Mono(Noise().Gain(0.5).For(0.2));
    // Exactly 0 is the "no pitch" result, which the vibrato test above relies on.
    EXPECT_EQ(EstimatePitch(x, kRate, 60, 800), 0.0);
}
