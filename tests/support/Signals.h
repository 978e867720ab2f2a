#pragma once
// Synthetic test signals, their mix, and a few measurements for checking results.
//
// Usage:
//   #include "Signals.h"
//   using namespace bvtest;
//   Mix mix;                                        // 44.1 kHz stereo, seed 1
//   mix.Add(Voice().LevelDb(-6).For(4).Panned(0));  // a sung line in the middle
//   mix.Add(Sine(110).LevelDb(-18).For(4).Panned(-0.7));
//   mix.Add(Noise(NoiseColour::Pink).LevelDb(-30).For(4).Panned(0.7));
//   Stems stems = RenderStems(mix);                 // the mix and each source's stereo image
//   EXPECT_GT(Rms(stems.sources[0].channels[0]), 0.05);
//   // Many notes: put the voice in group 0, the notes in group 1, and
//   // RenderGroups(mix).sources holds {true vocals, true accompaniment}.
//
// Levels: every source is scaled so that its peak equals its level (a sine of
// -6 dBFS peaks at 0.501; noise and voice are normalised by their own peak).
// Pan runs from -1 (left) through 0 (centre) to +1 (right) with the
// constant-power law: left = cos((pan + 1) * pi / 4), right = sin(...); a mono
// mix ignores pan. Sources are added as they are, so levels add like samples.
// Everything is deterministic: random generators are seeded from the source's
// seed, or from the mix seed and the source's index when the source has none.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bvtest {

// ---------------------------------------------------------------------------
// Audio in memory
// ---------------------------------------------------------------------------

// Float samples, one vector per channel (planar), all the same length.
struct AudioBuffer {
    int sampleRate = 44100;
    std::vector<std::vector<float>> channels;

    int Channels() const { return static_cast<int>(channels.size()); }
    size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
    double Duration() const { return sampleRate > 0 ? double(Frames()) / sampleRate : 0.0; }
    // L R L R ... order, as interleaved sample formats and most APIs want it.
    std::vector<float> Interleaved() const;
    static AudioBuffer FromInterleaved(std::span<const float> samples, int channelCount, int sampleRate);
    // An all-zero buffer of the given shape.
    static AudioBuffer Silent(int channelCount, size_t frames, int sampleRate);
};

// ---------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------

enum class SignalKind { Sine, Chirp, WhiteNoise, PinkNoise, Voiced, Silence };
enum class NoiseColour { White, Pink };

// One point of a pitch contour: `time` in seconds from the source's start.
struct PitchPoint {
    double time = 0;
    double hz = 0;
};

// A voiced, speech- or song-like signal: a glottal-pulse source whose pitch
// follows a contour (glides between points, vibrato on top), filtered by three
// formant resonators that move between vowels and two fixed higher ones, shaped into syllables (some
// opening with a hiss-like consonant) with short pauses between phrases.
struct VoiceSpec {
    double f0 = 180;                  // pitch when the contour is empty
    std::vector<PitchPoint> contour;  // pitch glides linearly in log-frequency between points,
                                      // and holds the first/last value outside them
    double vibratoHz = 5.5;           // vibrato rate
    double vibratoCents = 30;         // peak vibrato deviation; 0 for a steady pitch
    std::string vowels = "aeiou";     // one vowel per syllable, cycled; letters a e i o u
    bool articulate = true;           // false: one sustained vowel (vowels[0]), no syllables or pauses
    double syllableRate = 4;          // syllables per second
    int syllablesPerPhrase = 6;       // a pause follows every phrase...
    double pause = 0.2;               // ...of this many seconds
    double breathiness = 0.03;        // aspiration noise, relative to the voiced part
    double consonants = 0.5;          // share of syllables that open with a hiss ("s"-like, 4-9 kHz)
};

// The formant frequencies (Hz) the voice uses for a vowel letter (a e i o u);
// returns false for another letter. Tests use them to look for the energy.
bool VowelFormants(char vowel, double& f1, double& f2, double& f3);

struct Source {
    SignalKind kind = SignalKind::Sine;
    double freq = 440;       // sine: frequency; chirp: start frequency
    double freqEnd = 440;    // chirp: end frequency
    bool logSweep = false;   // chirp: exponential (log) sweep instead of linear
    VoiceSpec voice;         // voiced only
    double gain = 0.5;       // peak level, linear (1.0 = 0 dBFS)
    double start = 0;        // seconds into the mix
    double duration = 1;     // seconds
    double pan = 0;          // -1 left, 0 centre, +1 right
    double fade = 0.005;     // raised-cosine fade in and out, seconds (0: hard edges)
    uint32_t seed = 0;       // 0: derived from the mix seed and the source's index
    int group = 0;           // RenderGroups: the image this source adds to (< 0: none)

    Source& LevelDb(double dbfs);
    Source& Gain(double linear) { gain = linear; return *this; }
    Source& At(double seconds) { start = seconds; return *this; }
    Source& For(double seconds) { duration = seconds; return *this; }
    Source& Panned(double p) { pan = p; return *this; }
    Source& Seeded(uint32_t s) { seed = s; return *this; }
    Source& Fade(double seconds) { fade = seconds; return *this; }
    Source& InGroup(int g) { group = g; return *this; }
};

Source Sine(double hz);
Source Chirp(double fromHz, double toHz, bool logSweep = false);
Source Noise(NoiseColour colour = NoiseColour::White);
Source Voice(const VoiceSpec& params = {});
Source Silence();

// ---------------------------------------------------------------------------
// Mixing and rendering
// ---------------------------------------------------------------------------

struct Mix {
    int sampleRate = 44100;
    int channels = 2;        // 1 or 2
    double duration = 0;     // seconds; 0: until the last source ends
    uint32_t seed = 1;
    std::vector<Source> sources;

    Mix& Add(const Source& s) { sources.push_back(s); return *this; }
};

// The mix and images in the mix's channel layout (already panned and scaled):
// from RenderStems one per source in the order of mix.sources, whose sum is the
// mix sample for sample; from RenderGroups one per group.
struct Stems {
    AudioBuffer mix;
    std::vector<AudioBuffer> sources;
};

// Only the mix: cheap even for hundreds of short sources.
AudioBuffer Render(const Mix& mix);
// The mix and one full-length image per source (memory grows with the source count).
Stems RenderStems(const Mix& mix);
// The mix and one image per group, 0 up to the largest group used, each the sum
// of its sources: e.g. the voice in group 0 and every instrument in group 1 give
// the true vocals and accompaniment of a song, however many notes it has.
Stems RenderGroups(const Mix& mix);
// One source alone, mono, `source.duration` long, without its start offset or pan.
std::vector<float> RenderMono(const Source& source, int sampleRate, uint32_t mixSeed = 1, size_t index = 0);

// Constant-power pan gains for a pan position in [-1, 1] (clamped).
void PanGains(double pan, double& left, double& right);

// ---------------------------------------------------------------------------
// Measurements
// ---------------------------------------------------------------------------

double DbToGain(double db);
double GainToDb(double gain);           // -inf for 0
double Rms(std::span<const float> x);
double Peak(std::span<const float> x);  // largest magnitude
// The part of `x` from `begin` to `end` seconds (clamped to the buffer).
std::span<const float> Slice(const std::vector<float>& x, int sampleRate, double begin, double end);
// Amplitude of a sinusoid at `hz` in x (Hann-windowed single-bin DFT, scaled
// so that a sine of peak A reads about A when x holds many periods).
double ToneAmplitude(std::span<const float> x, int sampleRate, double hz);
// Energy (sum of |X|^2 of a Hann-windowed FFT) between loHz and hiHz.
double BandEnergy(std::span<const float> x, int sampleRate, double loHz, double hiHz);
// Fundamental frequency by normalised autocorrelation between minHz and maxHz;
// 0 when no clear period is found.
double EstimatePitch(std::span<const float> x, int sampleRate, double minHz = 60, double maxHz = 1000);

}  // namespace bvtest
