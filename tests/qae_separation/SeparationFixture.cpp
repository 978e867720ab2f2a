// Shared set-ups of the separation tests: the shipped model, a generated song with a
// known voice, running a separator over a buffer, and measures of the result.

#include "SeparationFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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

std::string ShippedConf()
{
    std::ifstream in(ShippedModelFolder() + "/separation.conf");
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

QAE::sep::ModelParams WithoutPresence(QAE::sep::ModelParams p)
{
    p.learnedPresence = "none";
    p.presenceWeights.reset();
    return p;
}

// bvtest::RepeatingSong adds the sung line last; the tests take it as source 0.
Mix SongMix(int channels, double seconds, int rate)
{
    Mix mix = RepeatingSong(seconds, channels, rate);
    std::rotate(mix.sources.begin(), mix.sources.end() - 1, mix.sources.end());
    return mix;
}

Mix LeadInstrumentMix(int channels, double seconds, int rate)
{
    Mix mix = RepeatingSong(seconds, channels, rate);
    mix.sources.pop_back();   // the sung line
    // Thirteen notes against the accompaniment's eight per bar: the melody does not
    // come round with the bars.
    const double notes[13] = {392, 440, 494, 523, 587, 523, 494, 440, 392, 349, 330, 294, 330};
    int k = 0;
    for (double t = 0.5; t + 0.5 < seconds; t += 0.5, ++k)
        for (int h = 1; h <= 8; ++h)
            mix.Add(Sine(notes[k % 13] * h).LevelDb(-12 - 20 * std::log10(double(h))).At(t).For(0.48).Fade(0.015).Panned(0).InGroup(1));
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
