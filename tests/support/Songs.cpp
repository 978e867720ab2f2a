/*
 * Builds two synthetic test mixes and measures how much voice and accompaniment a signal holds.
 * Each builder sets format and length on the mix, then adds its sources, tagging the voice group 0
 * and the rest group 1. Rendered by group, they give the two references that the measuring
 * function fits a separator's output against. No state is shared between calls.
 */
#include "Songs.h"

#include <algorithm>
#include <cmath>

namespace bvtest {

Mix VoiceOverTones(double seconds, int channels, int sampleRate)
{
    Mix mix;
    mix.sampleRate = sampleRate;
    mix.channels = channels;
    mix.duration = seconds;
    mix.Add(Voice().LevelDb(-8).For(seconds).InGroup(0));
    mix.Add(Sine(110).LevelDb(-16).For(seconds).Panned(-0.6).InGroup(1));
    mix.Add(Sine(165).LevelDb(-18).For(seconds).Panned(0.6).InGroup(1));
    mix.Add(Noise(NoiseColour::Pink).LevelDb(-30).For(seconds).Panned(0.3).InGroup(1));
    return mix;
}

Mix RepeatingSong(double seconds, int channels, int sampleRate)
{
    Mix mix;
    mix.sampleRate = sampleRate;
    mix.channels = channels;
    mix.duration = seconds;
    const double tones[8] = {262, 330, 392, 330, 294, 349, 440, 349};
    const double bass[4] = {65.4, 87.3, 98.0, 73.4};
    for (double bar = 0; bar < seconds; bar += 4.0) {
        // The second test cuts the pattern at the song's end: for 10 seconds the third bar starts
        // at 8 and gets notes at 8, 8.5, 9 and 9.5.
        for (int i = 0; i < 8 && bar + i * 0.5 < seconds; ++i) {
            const double t = bar + i * 0.5;
            mix.Add(Sine(tones[i]).LevelDb(-16).At(t).For(0.45).Fade(0.02).Panned(-0.7).InGroup(1));
            mix.Add(Sine(tones[i] * 1.5).LevelDb(-22).At(t + 0.25).For(0.2).Fade(0.01).Panned(0.6).InGroup(1));
            mix.Add(Noise(NoiseColour::White).LevelDb(-30).At(t).For(0.05).Fade(0.003).Panned(0.8).Seeded(7).InGroup(1));
        }
        for (int i = 0; i < 4 && bar + i < seconds; ++i)
            mix.Add(Sine(bass[i]).LevelDb(-14).At(bar + i).For(0.9).Fade(0.03).Panned(-0.2).InGroup(1));
    }
    VoiceSpec v;
    v.contour = {{0, 220}, {2, 247}, {3.5, 196}, {5, 262}, {7, 220}, {9, 294}, {11, 247}, {13, 330}, {15, 262}};
    v.syllableRate = 3;
    // Leaves half a second free at both ends, so 10 seconds give 9 of voice; a short song still
    // gets 0.5.
    mix.Add(Voice(v).LevelDb(-10).At(0.5).For(std::max(0.5, seconds - 1.0)).Panned(0).InGroup(0));
    return mix;
}

double VoiceToAccompanimentDb(const AudioBuffer& y, const AudioBuffer& voice, const AudioBuffer& accompaniment)
{
    double ev = 0, ea = 0;
    const int channels = std::min({y.Channels(), voice.Channels(), accompaniment.Channels()});
    for (int c = 0; c < channels; ++c) {
        const auto& v = voice.channels[c];
        const auto& a = accompaniment.channels[c];
        const auto& x = y.channels[c];
        const size_t n = std::min({x.size(), v.size(), a.size()});
        double vv = 0, aa = 0, va = 0, xv = 0, xa = 0;
        for (size_t i = 0; i < n; ++i) {
            vv += double(v[i]) * v[i];
            aa += double(a[i]) * a[i];
            va += double(v[i]) * a[i];
            xv += double(x[i]) * v[i];
            xa += double(x[i]) * a[i];
        }
        // Zero when one reference is silent or both are proportional: the fit then has no single
        // answer, and the channel is left out.
        const double det = vv * aa - va * va;
        if (det <= 0) continue;
        const double cv = (xv * aa - xa * va) / det;
        const double ca = (xa * vv - xv * va) / det;
        ev += cv * cv * vv;
        ea += ca * ca * aa;
    }
    // With uncorrelated references of equal energy, y = voice + 0.1 * accompaniment gives a ratio
    // of 100, so 20 dB.
    return ea > 0 ? 10 * std::log10(ev / ea) : 0;
}

}  // namespace bvtest
