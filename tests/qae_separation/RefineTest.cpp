// The refining stage: its weights file and how the model folder names it (damaged
// files refused with the file and line, old folders unchanged), that it keeps the
// output independent of the block sizes, and that it fills a hole in a voice whose
// neighbours along the harmonic series are voice.

#include "SeparationFixture.h"
#include "ModelConf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

using namespace bvtest;
using namespace septest;
using QAE::sep::MaskWeights;
using QAE::sep::ModelParams;
using QAE::sep::Separator;

namespace {

// The shipped model file without its refining stage, plus `extra` lines.
std::string ShippedConfWith(const std::string& extra)
{
    return ConfWithout(ShippedConf(), {"learned_refine", "learned_presence"}) + extra;
}

// A refining network over every input, two hidden units, with weights that mix them
// all (so that an input taken from the wrong frame or bin changes the output).
std::string EveryInputNet()
{
    const auto& names = QAE::sep::RefineFeatureNames();
    std::ostringstream t;
    t << "format_version = 1\nfeatures = ";
    for (size_t i = 0; i < names.size(); ++i)
        t << (i ? ", " : "") << names[i];
    t << "\nhidden = 2\n";
    for (const char* net : {"stereo", "mono"}) {
        for (int j = 1; j <= 2; ++j) {
            t << net << ".unit" << j << " =";
            for (size_t i = 0; i < names.size(); ++i)
                t << " " << (j == 1 ? 1.0 + 0.1 * double(i % 5) : (i % 2 ? -0.7 : 0.9));
            t << " -0.5\n";
        }
        t << net << ".output = 3 -2 -1\n";
    }
    return t.str();
}

// Amplitude of the `hz` sine in x over [from, to) seconds (least squares on sine and
// cosine; the other partials and the noise are all but orthogonal over a second).
double SineAmplitude(const std::vector<float>& x, int rate, double hz, double from, double to)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t i = size_t(from * rate); i < size_t(to * rate) && i < x.size(); ++i) {
        const double ph = 2 * M_PI * hz * double(i) / rate;
        const double s = std::sin(ph), c = std::cos(ph);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    return std::hypot(a, b);
}

// The shipped settings with a first stage over the level cue alone (output weight and
// bias `weights`), written to `folder`, and the refining stage `refine` of that folder.
::testing::AssertionResult LevelModel(const TempFolder& folder, const std::string& weights,
                                      const std::string& refine, ModelParams& p)
{
    folder.Write("level.txt", "format_version = 1\nfeatures = level\nhidden = 0\nstereo.output = " + weights +
                                  "\nmono.output = " + weights + "\n");
    std::string err;
    if (!QAE::sep::LoadModel(ShippedModelFolder(), p, err))
        return ::testing::AssertionFailure() << err;
    p.learnedMask = "level.txt";
    p.learnedRefine = refine;
    p.learnedPresence = "none";   // the refining stage's output as it is
    if (!QAE::sep::LoadLearnedMask(folder.dir.string(), p, err))
        return ::testing::AssertionFailure() << err;
    return ::testing::AssertionSuccess();
}

// One channel at 44.1 kHz of `seconds`: signal(t) over a noise floor of about 0.01
// rms from a linear congruential generator started at `seed`.
template <typename Signal>
AudioBuffer OverNoise(double seconds, uint32_t seed, Signal signal)
{
    const int rate = 44100;
    AudioBuffer mix = AudioBuffer::Silent(1, size_t(seconds * rate), rate);
    for (size_t i = 0; i < mix.Frames(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.035;
        mix.channels[0][i] = float(signal(double(i) / rate) + noise);
    }
    return mix;
}

} // namespace

TEST(RefineWeights, ReadWithTheirOwnInputNames)
{
    const std::string good = "format_version = 1\n"
                             "features = mask, mask_half, voiced\n"
                             "hidden = 0\n"
                             "stereo.output = 1 2 3 4\n"
                             "mono.output = 1 2 3 4\n";
    MaskWeights w;
    std::string err;
    ASSERT_TRUE(QAE::sep::ParseMaskWeights(good, w, err, QAE::sep::RefineFeatureNames())) << err;
    ASSERT_EQ(w.features.size(), 3u);
    EXPECT_EQ(QAE::sep::RefineFeatureNames()[size_t(w.features[1])], "mask_half");
    EXPECT_TRUE(w.needsPitch) << "'voiced' reads the pitch tracks";
    // The first stage's cue names are not the refining stage's inputs, nor the other way.
    EXPECT_FALSE(QAE::sep::ParseMaskWeights(good, w, err)) << "mask_half is no first-stage cue";
    EXPECT_NE(err.find("line 2: unknown feature 'mask'"), std::string::npos) << err;
    std::string bad = good;
    bad.replace(bad.find("voiced"), 6, "comb");
    EXPECT_FALSE(QAE::sep::ParseMaskWeights(bad, w, err, QAE::sep::RefineFeatureNames()));
    EXPECT_NE(err.find("line 2: unknown feature 'comb'"), std::string::npos) << err;
}

TEST(RefineWeights, TheModelFolderNamesThemAndADamagedFileStopsTheSeparation)
{
    TempFolder folder("conf");
    const std::string dir = folder.dir.string();
    std::ifstream mask(ShippedModelFolder() + "/learned_mask.txt");
    folder.Write("learned_mask.txt", std::string((std::istreambuf_iterator<char>(mask)), {}));
    // An old folder, without the key: no refining stage, and no added latency.
    folder.Write("separation.conf", ShippedConfWith(""));
    Separator plain;
    ASSERT_TRUE(plain.Open(dir)) << plain.Error();
    EXPECT_EQ(plain.Params().learnedRefine, "none");
    EXPECT_FALSE(plain.Params().refineWeights);
    ASSERT_TRUE(plain.Prepare(2, 44100));
    // A good file loads and makes the output two hops later.
    folder.Write("separation.conf", ShippedConfWith("learned_refine = refine.txt\n"));
    folder.Write("refine.txt", EveryInputNet());
    Separator s;
    ASSERT_TRUE(s.Open(dir)) << s.Error();
    ASSERT_TRUE(s.Params().refineWeights);
    ASSERT_TRUE(s.Prepare(2, 44100));
    EXPECT_EQ(s.LatencySamples(), plain.LatencySamples() + 2 * 1024);
    // Damaged, missing, or needing a pitch track the settings lack: refused, with the
    // file (and the line where there is one).
    std::string damaged = EveryInputNet();
    damaged.replace(damaged.find("mono.output = 3 -2 -1"), 21, "mono.output = 3 -2");
    folder.Write("refine.txt", damaged);
    EXPECT_FALSE(s.Open(dir));
    EXPECT_NE(s.Error().find("refine.txt"), std::string::npos) << s.Error();
    EXPECT_NE(s.Error().find("line 9"), std::string::npos) << s.Error();
    EXPECT_FALSE(s.Prepare(2, 44100)) << "a separator with a damaged model must not run";
    std::filesystem::remove(folder.dir / "refine.txt");
    EXPECT_FALSE(s.Open(dir));
    EXPECT_NE(s.Error().find("refine.txt"), std::string::npos) << s.Error();
    folder.Write("refine.txt", EveryInputNet());
    folder.Write("separation.conf", ShippedConfWith("learned_refine = refine.txt\n") + "pitch_tracks = 0\n");
    ModelParams p;
    std::string err;
    ASSERT_TRUE(QAE::sep::ParseModel(ShippedConfWith("learned_refine = refine.txt\n"), p, err)) << err;
    p.pitchTracks = 0;
    p.learnedMask = "none";
    EXPECT_FALSE(QAE::sep::LoadLearnedMask(dir, p, err));
    EXPECT_NE(err.find("refine.txt"), std::string::npos) << err;
    EXPECT_NE(err.find("pitch_tracks"), std::string::npos) << err;
    for (const char* name : {"../refine.txt", "/etc/passwd", ".hidden", "a b"}) {
        EXPECT_FALSE(QAE::sep::ParseModel(ShippedConfWith(std::string("learned_refine = ") + name + "\n"), p, err))
            << name;
        EXPECT_NE(err.find("learned_refine"), std::string::npos) << err;
    }
    // Settings that name the file without its weights are refused.
    ASSERT_TRUE(QAE::sep::ParseModel(ShippedConfWith("learned_refine = refine.txt\n"), p, err)) << err;
    p.learnedMask = "none";
    Separator t;
    EXPECT_FALSE(t.Open(p));
    EXPECT_NE(t.Error().find("refining stage"), std::string::npos) << t.Error();
}

TEST(RefineSeparation, OutputDoesNotDependOnBlockSizesAndStemsSumToTheInput)
{
    TempFolder folder("blocks");
    for (const char* shipped : {"learned_mask.txt", "presence.txt"}) {
        std::ifstream in(ShippedModelFolder() + "/" + shipped);
        folder.Write(shipped, std::string((std::istreambuf_iterator<char>(in)), {}));
    }
    folder.Write("refine.txt", EveryInputNet());
    ModelParams p, first;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), first, err)) << err;
    p = first;
    p.learnedRefine = "refine.txt";
    ASSERT_TRUE(QAE::sep::LoadLearnedMask(folder.dir.string(), p, err)) << err;
    first.learnedRefine = "none";
    ASSERT_TRUE(QAE::sep::LoadLearnedMask(folder.dir.string(), first, err)) << err;
    for (int channels : {2, 1}) {
        Stems st = RenderStems(SongMix(channels, 6.0));
        AudioBuffer ref, unrefined;
        for (int block : {1024, 1, 333, 100000}) {
            Separator s;
            ASSERT_TRUE(s.Open(p) && s.Prepare(channels, st.mix.sampleRate)) << s.Error();
            AudioBuffer out = Separate(s, st.mix, block);
            ASSERT_EQ(out.Frames(), st.mix.Frames()) << block;
            if (block == 1024)
                ref = out;
            else
                EXPECT_EQ(MaxAbsDiff(out, ref), 0.0) << channels << " channels, block " << block;
        }
        Separator s;
        ASSERT_TRUE(s.Open(first) && s.Prepare(channels, st.mix.sampleRate)) << s.Error();
        unrefined = Separate(s, st.mix, 1024);
        EXPECT_GT(MaxAbsDiff(ref, unrefined), 1e-3) << "the refining stage changes the vocals";
        Separator a;
        ASSERT_TRUE(a.Open(p) && a.Prepare(channels, st.mix.sampleRate)) << a.Error();
        a.SetStem(1);
        AudioBuffer acc = Separate(a, st.mix, 777);
        EXPECT_LT(MaxAbsDiff(SumOf({ref, acc}, 0, 2), st.mix), 1e-5);
    }
}

TEST(RefineSeparation, AHoleInTheHarmonicSeriesOfAVoiceIsFilled)
{
    // A first stage that takes every bin well above the frame's mean level for voice
    // (a network over the level cue alone), and a refining stage that also takes a
    // bin whose octave below and above are voice. The mix: a voice of 300 Hz whose
    // fourth harmonic is missing, sounding from 3 s to 7 s, over a faint steady 1200 Hz
    // tone and a noise floor. The faint tone in the hole of the voice becomes voice;
    // before and after the voice it stays accompaniment, and without the refining
    // stage it is accompaniment throughout.
    TempFolder folder("hole");
    folder.Write("octaves.txt", "format_version = 1\nfeatures = mask, mask_half, mask_double\nhidden = 0\n"
                                "stereo.output = 20 10 10 -15\nmono.output = 20 10 10 -15\n");
    ModelParams refined;
    ASSERT_TRUE(LevelModel(folder, "30 -18", "octaves.txt", refined));
    ModelParams single = refined;
    single.learnedRefine = "none";
    single.refineWeights.reset();

    const AudioBuffer mix = OverNoise(10.0, 12345, [](double t) {
        double v = 0.001 * std::sin(2 * M_PI * 1200 * t);
        if (t >= 3 && t < 7)
            for (int h : {1, 2, 3, 5, 6, 7, 8})
                v += 0.1 * std::sin(2 * M_PI * 300 * h * t + h);
        return v;
    });
    const int rate = mix.sampleRate;
    const size_t n = mix.Frames();
    double inHole[2] = {}, outside[2] = {};
    for (int which : {0, 1}) {
        Separator s;
        ASSERT_TRUE(s.Open(which == 0 ? single : refined) && s.Prepare(1, rate)) << s.Error();
        AudioBuffer vocals = Separate(s, mix, 4096);
        ASSERT_EQ(vocals.Frames(), n);
        inHole[which] = SineAmplitude(vocals.channels[0], rate, 1200, 4.5, 5.5);
        outside[which] = SineAmplitude(vocals.channels[0], rate, 1200, 8.0, 9.0);
    }
    std::printf("1200 Hz in the vocals: first stage %.5f in the voice, %.5f after it; refined %.5f, %.5f\n",
                inHole[0], outside[0], inHole[1], outside[1]);
    EXPECT_LT(inHole[0], 0.0002) << "the first stage leaves the hole";
    EXPECT_GT(inHole[1], 0.0005) << "the refining stage fills it";
    EXPECT_LT(outside[1], 0.0002) << "where no voice is around, the tone stays accompaniment";
    EXPECT_LT(outside[0], 0.0002);
}

TEST(RefineSeparation, TheMaskSinkSeesTheFirstStageAsTheRefiningStageReadsIt)
{
    // A first stage over the level cue alone, so its mask can be worked out from the
    // cue sink: the mask sink must receive, frame after frame, that network's output
    // where the network runs, nothing below the low cut, and leave the output alone.
    TempFolder folder("masksink");
    folder.Write("refine.txt", EveryInputNet());
    ModelParams p;
    ASSERT_TRUE(LevelModel(folder, "3 -1", "refine.txt", p));
    const auto& names = QAE::sep::LearnedFeatureNames();
    const size_t levelRow = size_t(std::find(names.begin(), names.end(), "level") - names.begin());
    Stems st = RenderStems(SongMix(1, 4.0));

    Separator plain;
    ASSERT_TRUE(plain.Open(p) && plain.Prepare(1, st.mix.sampleRate)) << plain.Error();
    const AudioBuffer expected = Separate(plain, st.mix, 1024);

    Separator s;
    ASSERT_TRUE(s.Open(p) && s.Prepare(1, st.mix.sampleRate)) << s.Error();
    std::vector<std::vector<float>> levels, masks;
    s.SetFeatureSink([&](int64_t t, const float* x, int, int k) {
        EXPECT_EQ(t, int64_t(levels.size()));
        levels.emplace_back(x + levelRow * size_t(k), x + (levelRow + 1) * size_t(k));
    });
    s.SetMaskSink([&](int64_t t, const float* m, int k) {
        EXPECT_EQ(t, int64_t(masks.size()));
        masks.emplace_back(m, m + k);
    });
    const AudioBuffer out = Separate(s, st.mix, 1024);
    EXPECT_EQ(MaxAbsDiff(out, expected), 0.0) << "the sinks must not change the separation";
    ASSERT_EQ(masks.size(), levels.size());
    ASSERT_GT(masks.size(), size_t(150));
    const int K = int(masks[0].size());
    const int lowBin = int(std::ceil(p.lowCutHz * p.fftSize / 44100.0));
    const int netTop = int(std::ceil(12000.0 * p.fftSize / 44100.0)) + 1;
    double worst = 0, spread = 0;
    for (size_t t = 0; t < masks.size(); ++t)
        for (int b = 0; b < K; ++b) {
            const float m = masks[t][size_t(b)];
            if (b < lowBin) {
                ASSERT_EQ(m, 0.0f) << "frame " << t << " bin " << b;
            } else if (b < netTop) {
                const double want = 1 / (1 + std::exp(-(3.0 * levels[t][size_t(b)] - 1)));
                worst = std::max(worst, std::abs(m - want));
                spread = std::max(spread, std::abs(want - 0.5));
            }
        }
    EXPECT_LT(worst, 1e-3);
    EXPECT_GT(spread, 0.2) << "the level cue must move the mask for the comparison to mean something";
}

TEST(RefineSeparation, AVoiceStaysVoiceForAsLongAsTheRefiningStageRemembersIt)
{
    // A first stage that takes every bin well above the frame's mean level for voice,
    // and refining stages that each read one average of the mask over the frames so
    // far and call a bin voice while it is above a half. The mix: a loud 600 Hz note
    // from 2 s to 8 s that goes on faintly to the end, over a noise floor. The first
    // stage drops the faint part; each average, and the long hold, keeps it for as long
    // as its memory (about 1 and 4 seconds) holds it above a half, and lets it go after.
    struct Case
    {
        const char* input;
        double keptFrom, keptTo, goneFrom, goneTo;   // seconds
    };
    const Case cases[] = {
        {"mask_trail_long", 8.15, 8.45, 9.5, 10.5},    // below a half 30 frames (0.7 s) after the note
        {"mask_trail_vlong", 8.3, 9.3, 11.5, 12.5},    // about 0.78 after 6 s of voice, a half 1.8 s later
        {"mask_hold_long", 8.15, 8.45, 9.5, 10.5},     // the peak, 1, below a half 30 frames later
    };
    TempFolder folder("memory");
    const AudioBuffer mix = OverNoise(13.0, 777, [](double t) {
        const double level = t < 2 ? 0.0 : t < 8 ? 0.1 : 0.001;
        return level * std::sin(2 * M_PI * 600 * t);
    });
    const int rate = mix.sampleRate;
    const size_t n = mix.Frames();
    // The vocals of a refining stage over `input` alone.
    auto vocalsWith = [&](const std::string& input, AudioBuffer& vocals) {
        folder.Write("memory.txt", "format_version = 1\nfeatures = " + input +
                                       "\nhidden = 0\nstereo.output = 20 -10\nmono.output = 20 -10\n");
        ModelParams p;
        ASSERT_TRUE(LevelModel(folder, "30 -18", "memory.txt", p));
        Separator s;
        ASSERT_TRUE(s.Open(p) && s.Prepare(1, rate)) << s.Error();
        vocals = Separate(s, mix, 4096);
        ASSERT_EQ(vocals.Frames(), n);
    };
    AudioBuffer plain;
    ASSERT_NO_FATAL_FAILURE(vocalsWith("mask", plain));
    for (const Case& c : cases) {
        AudioBuffer remembering;
        ASSERT_NO_FATAL_FAILURE(vocalsWith(c.input, remembering));
        for (const auto& [input, vocals] : {std::pair<std::string, const AudioBuffer&>{"mask", plain},
                                            std::pair<std::string, const AudioBuffer&>{c.input, remembering}}) {
            const double kept = SineAmplitude(vocals.channels[0], rate, 600, c.keptFrom, c.keptTo);
            const double gone = SineAmplitude(vocals.channels[0], rate, 600, c.goneFrom, c.goneTo);
            std::printf("%s: 600 Hz in the vocals %.5f while remembered, %.5f after\n", input.c_str(), kept, gone);
            EXPECT_LT(gone, 0.0002) << input;
            if (input == "mask")
                EXPECT_LT(kept, 0.0002) << "the first stage drops the faint note";
            else
                EXPECT_GT(kept, 0.0007) << input << " keeps the faint note (0.001) while it remembers it";
        }
    }
}
