// Shared set-ups of the separation tests: the shipped model, a generated song with a
// known voice, running a separator over a buffer, and measures of the result.

#include "SeparationFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace bvtest;
using QAE::sep::Separator;

namespace septest {

// The model folder of the source tree under CTest; else the copy the build puts
// beside the executables.
std::string ShippedModelFolder()
{
    if (const char* src = std::getenv("BV_TEST_SOURCE_DIR"))
        return std::string(src) + "/models/2stems";
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/models/2stems";
}

// A four-second pattern of plucked tones, a bass line and noise "hi-hats", repeated
// through the song, with a sung line over it that does not repeat.
Mix SongMix(int channels, double seconds, int rate)
{
    Mix mix;
    mix.sampleRate = rate;
    mix.channels = channels;
    mix.duration = seconds;
    const double pattern[8] = {262, 330, 392, 330, 294, 349, 440, 349};
    const double bass[4] = {65.4, 87.3, 98.0, 73.4};
    for (double bar = 0; bar < seconds; bar += 4.0) {
        for (int i = 0; i < 8; ++i) {
            double t = bar + i * 0.5;
            if (t >= seconds)
                break;
            mix.Add(Sine(pattern[i]).LevelDb(-16).At(t).For(0.45).Fade(0.02).Panned(-0.7));
            mix.Add(Sine(pattern[i] * 1.5).LevelDb(-22).At(t + 0.25).For(0.2).Fade(0.01).Panned(0.6));
            mix.Add(Noise(NoiseColour::White).LevelDb(-30).At(t).For(0.05).Fade(0.003).Panned(0.8).Seeded(7));
        }
        for (int i = 0; i < 4; ++i)
            mix.Add(Sine(bass[i]).LevelDb(-14).At(bar + i).For(0.9).Fade(0.03).Panned(-0.2));
    }
    VoiceSpec v;
    v.contour = {{0, 220}, {2, 247}, {3.5, 196}, {5, 262}, {7, 220}, {9, 294}, {11, 247}, {13, 330}, {15, 262}};
    v.syllableRate = 3;
    mix.sources.insert(mix.sources.begin(), Voice(v).LevelDb(-10).At(0.5).For(seconds - 1.0).Panned(0));
    return mix;
}

// Runs a whole buffer through a separator, pushing `block` samples at a time and
// pulling after every push, as the effect does.
AudioBuffer Separate(Separator& s, const AudioBuffer& in, int block)
{
    AudioBuffer out = AudioBuffer::Silent(in.Channels(), 0, in.sampleRate);
    std::vector<const float*> ip(in.Channels());
    std::vector<std::vector<float>> tmp(in.Channels(), std::vector<float>(8192));
    std::vector<float*> op(in.Channels());
    for (int c = 0; c < in.Channels(); ++c)
        op[c] = tmp[c].data();
    auto pullAll = [&] {
        int n;
        while ((n = s.Pull(op.data(), 8192)) > 0)
            for (int c = 0; c < in.Channels(); ++c)
                out.channels[c].insert(out.channels[c].end(), tmp[c].begin(), tmp[c].begin() + n);
    };
    for (size_t pos = 0; pos < in.Frames(); pos += block) {
        int n = int(std::min<size_t>(block, in.Frames() - pos));
        for (int c = 0; c < in.Channels(); ++c)
            ip[c] = in.channels[c].data() + pos;
        s.Push(ip.data(), n);
        pullAll();
    }
    s.Drain();
    pullAll();
    return out;
}

AudioBuffer SeparateWithModel(const AudioBuffer& in, int stem, int block)
{
    Separator s;
    EXPECT_TRUE(s.Open(ShippedModelFolder())) << s.Error();
    EXPECT_TRUE(s.Prepare(in.Channels(), in.sampleRate)) << s.Error();
    s.SetStem(stem);
    return Separate(s, in, block);
}

// How much of `y` is voice and how much accompaniment: y is fitted, channel by
// channel, as a*voice + b*accompaniment (least squares); the result is the energy
// ratio of the two fitted parts in dB.
double VoiceToAccompanimentDb(const AudioBuffer& y, const AudioBuffer& voice, const AudioBuffer& acc)
{
    double ev = 0, ea = 0;
    for (int c = 0; c < y.Channels(); ++c) {
        const auto& v = voice.channels[c];
        const auto& a = acc.channels[c];
        const auto& x = y.channels[c];
        double vv = 0, aa = 0, va = 0, xv = 0, xa = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            vv += double(v[i]) * v[i];
            aa += double(a[i]) * a[i];
            va += double(v[i]) * a[i];
            xv += double(x[i]) * v[i];
            xa += double(x[i]) * a[i];
        }
        double det = vv * aa - va * va;
        double cv = (xv * aa - xa * va) / det;
        double ca = (xa * vv - xv * va) / det;
        ev += cv * cv * vv;
        ea += ca * ca * aa;
    }
    return 10 * std::log10(ev / ea);
}

AudioBuffer SumOf(const std::vector<AudioBuffer>& parts, size_t from, size_t to)
{
    AudioBuffer out = AudioBuffer::Silent(parts[0].Channels(), parts[0].Frames(), parts[0].sampleRate);
    for (size_t k = from; k < to; ++k)
        for (int c = 0; c < out.Channels(); ++c)
            for (size_t i = 0; i < out.Frames(); ++i)
                out.channels[c][i] += parts[k].channels[c][i];
    return out;
}

double MaxAbsDiff(const AudioBuffer& a, const AudioBuffer& b)
{
    double m = 0;
    for (int c = 0; c < a.Channels(); ++c)
        for (size_t i = 0; i < a.Frames(); ++i)
            m = std::max(m, double(std::fabs(a.channels[c][i] - b.channels[c][i])));
    return m;
}

} // namespace septest
