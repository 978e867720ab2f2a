// The learned voice presence: a network over cues of whole frames that scales the
// vocal mask down where no voice is there at all.

#include "PresenceFixture.h"
#include "ModelConf.h"

#include "Baselines.h"
#include "Leak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

using namespace bvtest;
using namespace septest;
using QAE::sep::ModelParams;
using QAE::sep::Separator;

namespace {

// Writes gate.txt into folder: a network whose probability swings with the vocal share
// (its first input) around the median share of mix's frames, `gain` per unit of share,
// for either layout; p gets the shipped settings with it. shares receives every frame's
// share, as a constant network saw them first.
::testing::AssertionResult SwingingNet(const TempFolder& folder, const AudioBuffer& mix, double gain, ModelParams& p,
                                       std::vector<float>& shares)
{
    folder.Write("gate.txt", ConstantNet(0.0));
    ::testing::AssertionResult loaded = WithPresence(folder, "gate.txt", p);
    if (!loaded) return loaded;
    {
        Separator s;
        if (!s.Open(p) || !s.Prepare(mix.Channels(), mix.sampleRate))
            return ::testing::AssertionFailure() << s.Error();
        s.SetPresenceSink([&](int64_t, const float* x, int, float) { shares.push_back(x[0]); });
        Separate(s, mix, 1024);
    }
    if (shares.empty()) return ::testing::AssertionFailure() << "no frame reached the network";
    std::vector<float> sorted = shares;
    std::sort(sorted.begin(), sorted.end());
    std::string net = ConstantNet(-gain * sorted[sorted.size() / 2]);
    const std::string weight = std::to_string(gain) + " ";
    net.replace(net.find("stereo.output = 0 "), 18, "stereo.output = " + weight);
    net.replace(net.find("mono.output = 0 "), 16, "mono.output = " + weight);
    folder.Write("gate.txt", net);
    return WithPresence(folder, "gate.txt", p);
}

// The means of the network's inputs at cols over the frames away from the song's ends
// (about 1.4 s to 7 s), separated with p; frames counts those frames (0 when the
// separator does not open).
std::vector<double> MeanInputs(const ModelParams& p, const AudioBuffer& audio, const std::vector<size_t>& cols,
                               int& frames)
{
    std::vector<double> sum(cols.size(), 0.0);
    frames = 0;
    Separator s;
    if (!s.Open(p) || !s.Prepare(audio.Channels(), audio.sampleRate)) return sum;
    s.SetPresenceSink([&](int64_t t, const float* x, int, float) {
        if (t < 60 || t > 300)
            return;
        for (size_t i = 0; i < cols.size(); ++i)
            sum[i] += x[cols[i]];
        ++frames;
    });
    Separate(s, audio, 1024);
    for (double& m : sum)
        m /= std::max(frames, 1);
    return sum;
}

// p with the gate mapped one to one to the network's probability: no floor, no line,
// no hold, no section.
ModelParams NetworksOwnGate(const ModelParams& p)
{
    ModelParams bare = p;
    bare.presenceNetFloor = 0.0f;
    bare.presenceNetLineFloor = 0.0f;
    bare.presenceNetLow = 0.0f;
    bare.presenceNetHigh = 1.0f;
    bare.presenceNetMonoLow = 0.0f;
    bare.presenceNetMonoHigh = 1.0f;
    bare.presenceNetHoldSeconds = 0.0f;
    bare.presenceNetSectionBack = 0.0f;
    bare.presenceNetListen = 0.0f;
    return bare;
}

} // namespace

TEST(PresenceWeights, InputsAreEveryFrameCueAsMeanThenSpreadThenLongMean)
{
    const auto& cues = QAE::sep::PresenceFrameCueNames();
    const auto& inputs = QAE::sep::PresenceFeatureNames();
    ASSERT_EQ(inputs.size(), 3 * cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        EXPECT_EQ(inputs[i], cues[i] + "_mean");
        EXPECT_EQ(inputs[cues.size() + i], cues[i] + "_dev");
        EXPECT_EQ(inputs[2 * cues.size() + i], cues[i] + "_long");
    }
    EXPECT_TRUE(QAE::sep::FeatureNeedsPitch("voiced_long"));
    EXPECT_FALSE(QAE::sep::FeatureNeedsPitch("share_long"));
    EXPECT_TRUE(QAE::sep::FeatureNeedsPitch("move_mean"));
    EXPECT_TRUE(QAE::sep::FeatureNeedsPitch("voiced_dev"));
    EXPECT_TRUE(QAE::sep::FeatureNeedsPitch("vibrato_mean"));
    EXPECT_FALSE(QAE::sep::FeatureNeedsPitch("syllable_dev"));
    EXPECT_FALSE(QAE::sep::FeatureNeedsPitch("formant_mod_mean"));
    EXPECT_FALSE(QAE::sep::FeatureNeedsPitch("share_mean"));
    EXPECT_FALSE(QAE::sep::FeatureNeedsPitch("ceps2_dev"));
}

TEST(PresenceWeights, TheModelFolderNamesThemAndBadSettingsAreRefused)
{
    TempFolder folder("presence_conf");
    const std::string dir = folder.dir.string();
    for (const char* f : {"learned_mask.txt", "refine.txt"}) {
        std::ifstream in(ShippedModelFolder() + "/" + f);
        folder.Write(f, std::string((std::istreambuf_iterator<char>(in)), {}));
    }
    std::string conf = ShippedConf();
    // The shipped file's own presence lines give way to the test's.
    const std::string plainConf = ConfWithout(conf, {"learned_presence"});
    folder.Write("separation.conf", plainConf);
    Separator plain;
    ASSERT_TRUE(plain.Open(dir)) << plain.Error();
    EXPECT_EQ(plain.Params().learnedPresence, "none");
    ASSERT_TRUE(plain.Prepare(2, 44100));
    // A good file loads; the output comes half a second (22 hops at 44.1 kHz) later.
    folder.Write("presence.txt", ConstantNet(0.0));
    folder.Write("separation.conf", plainConf + "learned_presence = presence.txt\n");
    Separator s;
    ASSERT_TRUE(s.Open(dir)) << s.Error();
    ASSERT_TRUE(s.Params().presenceWeights);
    ASSERT_TRUE(s.Prepare(2, 44100));
    const int smoothing = s.Params().smoothFrames;
    EXPECT_EQ(s.LatencySamples(), plain.LatencySamples() + (22 - smoothing) * 1024);
    // Damaged or missing: refused with the file's name (and the line).
    std::string damaged = ConstantNet(0.0);
    damaged.replace(damaged.find("hidden = 0"), 10, "hidden = 0\nshare_mean = 1");
    folder.Write("presence.txt", damaged);
    EXPECT_FALSE(s.Open(dir));
    EXPECT_NE(s.Error().find("presence.txt"), std::string::npos) << s.Error();
    EXPECT_NE(s.Error().find("line 4"), std::string::npos) << s.Error();
    EXPECT_FALSE(s.Prepare(2, 44100)) << "a separator with a damaged model must not run";
    std::filesystem::remove(folder.dir / "presence.txt");
    EXPECT_FALSE(s.Open(dir));
    EXPECT_NE(s.Error().find("presence.txt"), std::string::npos) << s.Error();
    // A network over the pitch track needs one.
    folder.Write("presence.txt", ConstantNet(0.0));
    ModelParams p;
    std::string err;
    ASSERT_TRUE(QAE::sep::ParseModel(plainConf + "learned_presence = presence.txt\n", p, err)) << err;
    p.pitchTracks = 0;
    p.learnedMask = p.learnedRefine = "none";
    EXPECT_FALSE(QAE::sep::LoadLearnedMask(dir, p, err));
    EXPECT_NE(err.find("presence.txt"), std::string::npos) << err;
    EXPECT_NE(err.find("pitch_tracks"), std::string::npos) << err;
    // Settings out of range, or naming a path out of the folder.
    const struct { std::string line; const char* want; } kCases[] = {
        {"learned_presence = ../presence.txt", "learned_presence"},
        {"learned_presence = /etc/passwd", "learned_presence"},
        {"learned_presence_floor = 1.5", "learned_presence_floor"},
        {"learned_presence_low = -0.1", "learned_presence_low"},
        {"learned_presence_low = 0.7\nlearned_presence_high = 0.6", "learned_presence_high"},
        {"learned_presence_high = 0.5\nlearned_presence_low = 0.5", "learned_presence_high"},
        {"learned_presence_mono_low = -0.1", "learned_presence_mono_low"},
        {"learned_presence_mono_low = nan", "learned_presence_mono_low"},
        {"learned_presence_mono_high = 1.5", "learned_presence_mono_high"},
        {"learned_presence_mono_low = 0.5\nlearned_presence_mono_high = 0.4", "learned_presence_mono_high"},
        // Below the shared low setting (0.2 unless set), which a one-channel input then uses.
        {"learned_presence_mono_high = 0.1", "learned_presence_mono_high"},
        {"learned_presence_mono_low = 0.7", "learned_presence_mono_high"},
        {"learned_presence_section_back_seconds = -1", "learned_presence_section_back_seconds"},
        {"learned_presence_section_ahead_seconds = 11", "learned_presence_section_ahead_seconds"},
        {"learned_presence_section_low = nan", "learned_presence_section_low"},
        {"learned_presence_section_high = 1.5", "learned_presence_section_high"},
        {"learned_presence_section_low = 0.4\nlearned_presence_section_high = 0.4", "learned_presence_section_high"},
        {"learned_presence_section_floor = -0.5", "learned_presence_section_floor"},
        {"learned_presence_mono_veto = -0.1", "learned_presence_mono_veto"},
        {"learned_presence_mono_veto = 1.5", "learned_presence_mono_veto"},
        {"learned_presence_mono_veto = nan", "learned_presence_mono_veto"},
        {"learned_presence_listen_seconds = -1", "learned_presence_listen_seconds"},
        {"learned_presence_listen_seconds = 11", "learned_presence_listen_seconds"},
        {"learned_presence_listen_seconds = nan", "learned_presence_listen_seconds"},
        {"learned_presence_mono_hold_seconds = -1", "learned_presence_mono_hold_seconds"},
        {"learned_presence_mono_hold_seconds = 11", "learned_presence_mono_hold_seconds"},
        {"learned_presence_mono_hold_seconds = nan", "learned_presence_mono_hold_seconds"},
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(QAE::sep::ParseModel(plainConf + c.line + "\n", p, err)) << c.line;
        EXPECT_NE(err.find(c.want), std::string::npos) << c.line << ": " << err;
    }
    // A one-channel input has thresholds of its own when the model sets them.
    ASSERT_TRUE(QAE::sep::ParseModel(plainConf + "learned_presence_low = 0.05\nlearned_presence_high = 0.3\n", p, err))
        << err;
    EXPECT_EQ(QAE::sep::MonoPresenceLow(p), 0.05f);
    EXPECT_EQ(QAE::sep::MonoPresenceHigh(p), 0.3f);
    ASSERT_TRUE(QAE::sep::ParseModel(plainConf + "learned_presence_low = 0.05\nlearned_presence_high = 0.3\n"
                                                 "learned_presence_mono_low = 0.2\nlearned_presence_mono_high = 0.7\n",
                                     p, err))
        << err;
    EXPECT_EQ(QAE::sep::MonoPresenceLow(p), 0.2f);
    EXPECT_EQ(QAE::sep::MonoPresenceHigh(p), 0.7f);
    EXPECT_EQ(p.presenceNetLow, 0.05f);
    EXPECT_EQ(p.presenceNetHigh, 0.3f);
    EXPECT_EQ(p.presenceNetMonoVeto, 0.0f) << "without the key no veto";
    // And a hold of its own: without the key the shared one.
    ASSERT_TRUE(QAE::sep::ParseModel(plainConf + "learned_presence_hold_seconds = 1\n", p, err)) << err;
    EXPECT_EQ(QAE::sep::MonoPresenceHold(p), 1.0f);
    ASSERT_TRUE(QAE::sep::ParseModel(plainConf + "learned_presence_hold_seconds = 1\nlearned_presence_mono_hold_seconds = 2\n",
                                     p, err))
        << err;
    EXPECT_EQ(QAE::sep::MonoPresenceHold(p), 2.0f);
    EXPECT_EQ(p.presenceNetHoldSeconds, 1.0f);
    ASSERT_TRUE(QAE::sep::ParseModel(plainConf + "learned_presence_mono_veto = 0.25\n", p, err)) << err;
    EXPECT_EQ(p.presenceNetMonoVeto, 0.25f);
    EXPECT_EQ(p.presenceNetListen, 0.0f) << "without the key the gate decides from the first frame";
    ASSERT_TRUE(QAE::sep::ParseModel(plainConf + "learned_presence_listen_seconds = 2.5\n", p, err)) << err;
    EXPECT_EQ(p.presenceNetListen, 2.5f);
    // Settings that name the file without its weights are refused.
    ASSERT_TRUE(QAE::sep::ParseModel(plainConf + "learned_presence = presence.txt\n", p, err)) << err;
    p.learnedMask = p.learnedRefine = "none";
    Separator t;
    EXPECT_FALSE(t.Open(p));
    EXPECT_NE(t.Error().find("voice presence"), std::string::npos) << t.Error();
}

// The gate maps the network's probability linearly from the low setting (the floor)
// to the high one (the whole mask): a network sure of a voice leaves the vocals as
// they are, one sure of none leaves the floor's share of them, sample for sample. A
// one-channel input follows its own thresholds where the model sets them.
TEST(PresenceSeparation, TheGateScalesTheVocalsBetweenTheFloorAndOne)
{
    TempFolder folder("presence_gate");
    ModelParams none;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), none, err)) << err;
    none = WithoutPresence(none);
    const struct { double bias; float floor, low, high, monoLow, monoHigh; double want, wantMono; } kCases[] = {
        {20.0, 0.1f, 0.2f, 0.6f, -1, -1, 1.0, 1.0},     // voice: the whole mask
        {-20.0, 0.1f, 0.2f, 0.6f, -1, -1, 0.1, 0.1},    // no voice: the floor
        {0.0, 0.1f, 0.3f, 0.7f, -1, -1, 0.55, 0.55},    // p = 0.5, half-way from the floor to one
        {0.0, 0.0f, 0.5f, 0.9f, -1, -1, 0.0, 0.0},      // at the low setting: the floor (here silence)
        {0.0, 0.1f, 0.3f, 0.7f, 0.5f, 0.9f, 0.55, 0.1}, // one channel: at its own low setting
        {0.0, 0.0f, 0.6f, 0.9f, 0.1f, 0.9f, 0.0, 0.5},  // one channel: half-way between its own
    };
    for (int channels : {2, 1}) {
        AudioBuffer mix = Render(SongMix(channels, 5.0));
        Separator ref;
        ASSERT_TRUE(ref.Open(none) && ref.Prepare(channels, mix.sampleRate)) << ref.Error();
        AudioBuffer v0 = Separate(ref, mix, 1024);
        for (const auto& c : kCases) {
            folder.Write("gate.txt", ConstantNet(c.bias));
            ModelParams p;
            ASSERT_TRUE(WithPresence(folder, "gate.txt", p));
            p.presenceNetFloor = c.floor;
            p.presenceNetLineFloor = 0.0f;   // the network's own gate, no line
            p.presenceNetListen = 0.0f;      // the network's from the first frame
            p.presenceNetLow = c.low;
            p.presenceNetHigh = c.high;
            p.presenceNetMonoLow = c.monoLow;
            p.presenceNetMonoHigh = c.monoHigh;
            const double want = channels == 2 ? c.want : c.wantMono;
            for (int block : {1024, 777}) {
                Separator s;
                ASSERT_TRUE(s.Open(p) && s.Prepare(channels, mix.sampleRate)) << s.Error();
                AudioBuffer v = Separate(s, mix, block);
                ASSERT_EQ(v.Frames(), mix.Frames());
                double worst = 0;
                for (int ch = 0; ch < channels; ++ch)
                    for (size_t i = 0; i < v.Frames(); ++i)
                        worst = std::max(worst, std::abs(double(v.channels[ch][i]) - want * v0.channels[ch][i]));
                EXPECT_LT(worst, 2e-5) << channels << " channels, bias " << c.bias << ", block " << block;
                Separator a;
                ASSERT_TRUE(a.Open(p) && a.Prepare(channels, mix.sampleRate)) << a.Error();
                a.SetStem(1);
                AudioBuffer acc = Separate(a, mix, block);
                EXPECT_LT(MaxAbsDiff(SumOf({v, acc}, 0, 2), mix), 1e-5) << "the stems sum to the input";
            }
        }
    }
}

// The sink sees every frame's inputs, as many as the names, finite; a frame whose
// mask keeps nothing has the lowest share; the long inputs are the means of the cues'
// means over the three seconds up to the frame (fewer frames at the stream's start).
TEST(PresenceSeparation, TheSinkSeesEveryFramesInputs)
{
    TempFolder folder("presence_sink");
    folder.Write("gate.txt", ConstantNet(0.0));
    ModelParams p;
    ASSERT_TRUE(WithPresence(folder, "gate.txt", p));
    AudioBuffer mix = Render(SongMix(2, 4.0));
    Separator s;
    ASSERT_TRUE(s.Open(p) && s.Prepare(2, mix.sampleRate)) << s.Error();
    int64_t frames = 0, next = 0;
    bool finite = true, ordered = true;
    float shareLow = 1e9f, shareHigh = -1e9f;
    const size_t cues = QAE::sep::PresenceFrameCueNames().size();
    const int64_t context = std::lround(3.0 * mix.sampleRate / 1024.0);
    std::vector<std::vector<float>> means;
    double longError = 0;
    s.SetPresenceSink([&](int64_t t, const float* x, int count, float) {
        ordered = ordered && t == next++;
        ASSERT_EQ(count, int(QAE::sep::PresenceFeatureNames().size()));
        for (int i = 0; i < count; ++i)
            finite = finite && std::isfinite(x[i]);
        means.emplace_back(x, x + cues);
        const int64_t from = std::max<int64_t>(0, t - context);
        for (size_t i = 0; i < cues; ++i) {
            double sum = 0;
            for (int64_t j = from; j <= t; ++j)
                sum += means[size_t(j)][i];
            longError = std::max(longError, std::abs(sum / double(t - from + 1) - x[2 * cues + i]));
        }
        shareLow = std::min(shareLow, x[0]);
        shareHigh = std::max(shareHigh, x[0]);
        ++frames;
    });
    AudioBuffer v = Separate(s, mix, 1024);
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(finite);
    EXPECT_LT(longError, 1e-4);
    ASSERT_GT(frames, context + 10) << "the song outlasts the context";
    // Frame t covers samples up to t * hop + hop; the stream ends within the last frame.
    EXPECT_EQ(frames, int64_t((3072 + mix.Frames() + 1023) / 1024));
    EXPECT_GE(shareLow, -8.0f);
    EXPECT_LE(shareHigh, 0.0f);
    EXPECT_GT(shareHigh, shareLow + 0.1f) << "the vocal share differs between the song's frames";
}

// The shipped network tells a generated voice from a generated lead instrument: over
// the instrumental with a centred lead its probability stays low in most frames, over
// the sung song it is high in nearly all of them. With the shipped settings the lead
// instrument's vocals go down and the song keeps its vocals.
TEST(PresenceSeparation, TheShippedNetworkTellsAVoiceFromALeadInstrument)
{
    ModelParams on, off;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), on, err)) << err;
    ASSERT_TRUE(on.presenceWeights) << "the shipped model has a voice presence network";
    off = WithoutPresence(on);
    const ModelParams bare = NetworksOwnGate(on);
    auto quantile = [&](const AudioBuffer& mix, double q) {
        Separator s;
        EXPECT_TRUE(s.Open(bare) && s.Prepare(mix.Channels(), mix.sampleRate)) << s.Error();
        std::vector<float> g;
        s.SetPresenceSink([&](int64_t, const float*, int, float gate) { g.push_back(gate); });
        Separate(s, mix, 1024);
        std::sort(g.begin(), g.end());
        return g.empty() ? -1.0f : g[size_t(q * double(g.size() - 1))];
    };
    for (int channels : {2, 1}) {
        const AudioBuffer leadMix = Render(LeadInstrumentMix(channels, 16.0));
        const Stems st = RenderStems(SongMix(channels, 16.0));
        const float leadMedian = quantile(leadMix, 0.5), songLow = quantile(st.mix, 0.1);
        std::printf("channels %d: probability of a voice, lead instrument median %.3f, sung song 10%% %.3f\n",
                    channels, leadMedian, songLow);
        EXPECT_LT(leadMedian, 0.1f) << channels << " channels";
        EXPECT_GT(songLow, 0.5f) << channels << " channels";

        const sepbench::Audio lead = ToAudio(leadMix);
        sepbench::Audio vOn, vOff;
        ASSERT_TRUE(sepbench::SeparateVocals(on, lead, vOn, err)) << err;
        ASSERT_TRUE(sepbench::SeparateVocals(off, lead, vOff, err)) << err;
        const double leakOn = sepbench::LeakDb(lead, vOn), leakOff = sepbench::LeakDb(lead, vOff);
        std::printf("channels %d: lead instrument in the vocals %.1f dB, without the presence network %.1f dB\n",
                    channels, leakOn, leakOff);
        // Past its first seconds the gate keeps only its floor of the mask here; a fifth
        // would leave the instrument no more than 14 dB under the separation without it.
        EXPECT_LT(leakOn, leakOff - 15.0) << channels << " channels";

        const sepbench::Audio song = ToAudio(st.mix);
        ASSERT_TRUE(sepbench::SeparateVocals(on, song, vOn, err)) << err;
        ASSERT_TRUE(sepbench::SeparateVocals(off, song, vOff, err)) << err;
        const double kept = sepbench::LeakDb(vOff, vOn);
        std::printf("channels %d: the sung song's vocals keep %.2f dB of their energy\n", channels, kept);
        EXPECT_GT(kept, -0.2) << channels << " channels";
    }
}

// A lead instrument keeps its manner for a passage; in stereo too the network reads
// every cue's mean over the three seconds before the frame. The same separation with
// those inputs' weights taken out of the stereo network gives other probabilities.
TEST(PresenceSeparation, TheShippedStereoNetworkReadsTheThreeSecondMeans)
{
    ModelParams on;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), on, err)) << err;
    ASSERT_TRUE(on.presenceWeights);
    ModelParams bare = NetworksOwnGate(on);
    bare.presenceNetWideHigh = bare.presenceNetWideLow;   // the stereo network alone
    auto deaf = std::make_shared<QAE::sep::MaskWeights>(*on.presenceWeights);
    const auto& names = QAE::sep::PresenceFeatureNames();
    const size_t inputs = deaf->features.size();
    int longInputs = 0;
    for (size_t i = 0; i < inputs; ++i) {
        const std::string& name = names[size_t(deaf->features[i])];
        if (name.size() < 5 || name.compare(name.size() - 5, 5, "_long") != 0)
            continue;
        ++longInputs;
        for (int j = 0; j < deaf->stereo.hidden; ++j)
            deaf->stereo.layer1[size_t(j) * (inputs + 1) + i] = 0.0f;
    }
    ASSERT_GT(longInputs, 0) << "the shipped network's inputs name the three-second means";
    ModelParams without = bare;
    without.presenceWeights = deaf;

    auto gates = [](const ModelParams& p, const AudioBuffer& mix) {
        Separator s;
        EXPECT_TRUE(s.Open(p) && s.Prepare(mix.Channels(), mix.sampleRate)) << s.Error();
        std::vector<float> g;
        s.SetPresenceSink([&](int64_t, const float*, int, float gate) { g.push_back(gate); });
        Separate(s, mix, 1024);
        return g;
    };
    const AudioBuffer mix = Render(SongMix(2, 12.0));
    const std::vector<float> with = gates(bare, mix), deafened = gates(without, mix);
    ASSERT_EQ(with.size(), deafened.size());
    ASSERT_FALSE(with.empty());
    double moved = 0;
    for (size_t t = 0; t < with.size(); ++t)
        moved = std::max(moved, double(std::fabs(with[t] - deafened[t])));
    std::printf("stereo, a sung song: the three-second means move the probability by up to %.3f\n", moved);
    EXPECT_GT(moved, 0.05);
}

// In stereo, once the three-second context is full, a one-channel network sure there is
// no voice caps the probability at its own over the veto setting; one that only doubts,
// and the first three seconds, leave it to the stereo network. One channel has no veto.
TEST(PresenceSeparation, TheOneChannelNetworkVetoesOnlyWhereItIsSureOfNoVoice)
{
    TempFolder folder("presence_veto");
    const double sure = 5.0;   // the stereo network's logit: 0.993
    const struct { double monoLogit; float veto; } kCases[] = {{-5.0, 0.2f}, {-1.0, 0.2f}, {-5.0, 0.0f}};
    const AudioBuffer stereo = Render(SongMix(2, 6.0)), mono = Render(SongMix(1, 6.0));
    const int64_t context = std::lround(3.0 * stereo.sampleRate / 1024.0);
    const auto logistic = [](double z) { return float(1.0 / (1.0 + std::exp(-z))); };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "one-channel logit " << c.monoLogit << ", veto " << c.veto);
        folder.Write("veto.txt", ConstantNet(sure, c.monoLogit));
        ModelParams p;
        ASSERT_TRUE(WithPresence(folder, "veto.txt", p));
        p = NetworksOwnGate(p);
        p.presenceNetMonoVeto = c.veto;
        const float stereoProb = logistic(sure), monoProb = logistic(c.monoLogit);
        const float capped = c.veto > 0 ? std::min(stereoProb, monoProb / c.veto) : stereoProb;
        for (const AudioBuffer* mix : {&stereo, &mono}) {
            Separator s;
            ASSERT_TRUE(s.Open(p) && s.Prepare(mix->Channels(), mix->sampleRate)) << s.Error();
            int64_t frames = 0, off = 0;
            s.SetPresenceSink([&](int64_t t, const float*, int, float gate) {
                ++frames;
                const float want = mix->Channels() == 1 ? monoProb : t < context ? stereoProb : capped;
                if (std::fabs(gate - want) > 1e-4f && off++ < 3)
                    ADD_FAILURE() << mix->Channels() << " channels, frame " << t << ": gate " << gate << ", want " << want;
            });
            Separate(s, *mix, 1024);
            EXPECT_GT(frames, context + 50) << "the song outlasts the context";
            EXPECT_EQ(off, 0) << mix->Channels() << " channels";
        }
    }
}

// The gate passes the stream's first seconds whole, however sure the network is of no
// voice; from then on it is the network's. A setting of 0 leaves every frame to it.
TEST(PresenceSeparation, TheGatePassesTheFirstSecondsWhole)
{
    TempFolder folder("presence_listen");
    folder.Write("none.txt", ConstantNet(-5.0));
    ModelParams p;
    ASSERT_TRUE(WithPresence(folder, "none.txt", p));
    p = NetworksOwnGate(p);
    const float prob = float(1.0 / (1.0 + std::exp(5.0)));
    for (const float listen : {2.0f, 0.0f})
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, listening " << listen << " s");
            p.presenceNetListen = listen;
            const AudioBuffer mix = Render(SongMix(channels, 5.0));
            const int64_t whole = std::lround(listen * mix.sampleRate / 1024.0);
            Separator s;
            ASSERT_TRUE(s.Open(p) && s.Prepare(mix.Channels(), mix.sampleRate)) << s.Error();
            int64_t frames = 0, off = 0;
            s.SetPresenceSink([&](int64_t t, const float*, int, float gate) {
                ++frames;
                const float want = t < whole ? 1.0f : prob;
                if (std::fabs(gate - want) > 1e-4f && off++ < 3)
                    ADD_FAILURE() << "frame " << t << ": gate " << gate << ", want " << want;
            });
            Separate(s, mix, 1024);
            EXPECT_GT(frames, whole + 50) << "the song outlasts the first seconds";
            EXPECT_EQ(off, 0);
        }
}

// Before three seconds are heard, the networks took a voice for none and a clip of a few
// seconds lost its vocals (in one channel most). The gate passes the stream's first
// seconds whole: a short clip keeps its voice as the separation without the gate gives it.
TEST(PresenceSeparation, AClipOfAFewSecondsKeepsItsVoice)
{
    ModelParams on;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), on, err)) << err;
    const ModelParams off = WithoutPresence(on);
    for (int channels : {1, 2})
        for (double seconds : {2.0, 3.0, 4.0, 6.0}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << seconds << " s");
            const sepbench::Audio clip = ToAudio(Render(VoiceOverTones(seconds, channels)));
            sepbench::Audio vOn, vOff;
            ASSERT_TRUE(sepbench::SeparateVocals(on, clip, vOn, err)) << err;
            ASSERT_TRUE(sepbench::SeparateVocals(off, clip, vOff, err)) << err;
            ASSERT_GT(sepbench::LeakDb(clip, vOff), -30.0) << "without the gate the vocals hold the voice";
            EXPECT_GT(sepbench::LeakDb(vOff, vOn), -1.0) << "the vocals keep their energy";
        }
}

// With the gate mapped one to one (floor 0, low 0, high 1) it is the network's
// probability; the hold makes every frame's gate the largest of its own and the
// frames' within the hold before it.
TEST(PresenceSeparation, TheHoldKeepsTheLargestProbabilityOfTheFramesBefore)
{
    TempFolder folder("presence_hold");
    AudioBuffer mix = Render(SongMix(1, 8.0));
    // The network's middle at the median vocal share of the song's frames, so that its
    // probability changes along the song.
    ModelParams p;
    std::vector<float> shares;
    ASSERT_TRUE(SwingingNet(folder, mix, 40.0, p, shares));
    ASSERT_GT(shares.size(), 100u);
    p.presenceNetFloor = 0.0f;
    p.presenceNetLineFloor = 0.0f;   // the network's own gate, no line
    p.presenceNetListen = 0.0f;   // the network's from the first frame
    p.presenceNetLow = 0.0f;
    p.presenceNetHigh = 1.0f;
    p.presenceNetMonoLow = 0.0f;
    p.presenceNetMonoHigh = 1.0f;
    p.presenceNetSectionBack = 0.0f;
    auto gates = [&](float holdSeconds, float monoHoldSeconds = -1.0f, const AudioBuffer* audio = nullptr) {
        p.presenceNetHoldSeconds = holdSeconds;
        p.presenceNetMonoHoldSeconds = monoHoldSeconds;
        const AudioBuffer& in = audio ? *audio : mix;
        std::vector<float> g;
        Separator s;
        EXPECT_TRUE(s.Open(p) && s.Prepare(in.Channels(), in.sampleRate)) << s.Error();
        s.SetPresenceSink([&](int64_t, const float*, int, float gate) { g.push_back(gate); });
        Separate(s, in, 1024);
        return g;
    };
    const std::vector<float> plain = gates(0.0f), held = gates(0.5f);
    ASSERT_EQ(plain.size(), shares.size());
    ASSERT_EQ(held.size(), plain.size());
    int low = 0, high = 0, raised = 0;
    const int hold = int(std::lround(0.5 * 44100 / 1024));   // 22 frames
    for (size_t t = 0; t < plain.size(); ++t) {
        low += plain[t] < 0.1f;
        high += plain[t] > 0.9f;
        float want = 0;
        for (size_t j = t >= size_t(hold) ? t - size_t(hold) : 0; j <= t; ++j)
            want = std::max(want, plain[j]);
        EXPECT_FLOAT_EQ(held[t], want) << "frame " << t;
        raised += held[t] > plain[t] + 0.1f;
    }
    EXPECT_GT(low, 10) << "the network finds no voice in some frames";
    EXPECT_GT(high, 10) << "and a voice in others";
    EXPECT_GT(raised, 0) << "the hold keeps some doubtful frames open";
    // A one-channel input takes the hold of its own when the model sets one; two
    // channels keep the shared one.
    EXPECT_EQ(gates(0.0f, 0.5f), held);
    EXPECT_EQ(gates(0.5f, 0.0f), plain);
    AudioBuffer both = mix;
    both.channels.push_back(mix.channels[0]);
    const std::vector<float> stereoHeld = gates(0.5f, -1.0f, &both);
    ASSERT_EQ(stereoHeld.size(), plain.size());
    EXPECT_EQ(gates(0.5f, 0.0f, &both), stereoHeld);
    EXPECT_NE(gates(0.0f, 0.5f, &both), stereoHeld);
}

// The section: with the gate mapped one to one and no hold, every frame's gate is its
// own probability times how much of the section around it holds a voice — the mean
// probability of the frames from `back` before it up to it, or from it up to `ahead`
// after it (those the stream has), whichever is larger, mapped from the section's low
// setting (its floor) to its high one (all). Looking ahead delays the output by as much;
// a stream after Reset gets the same gates as the first.
TEST(PresenceSeparation, TheSectionScalesTheGateByTheVoicesShareAroundTheFrame)
{
    TempFolder folder("presence_section");
    AudioBuffer mix = Render(SongMix(2, 10.0));
    // A network whose probability swings with the vocal share around its median.
    ModelParams p;
    std::vector<float> shares;
    ASSERT_TRUE(SwingingNet(folder, mix, 10.0, p, shares));
    ASSERT_GT(shares.size(), 200u);
    p.presenceNetFloor = 0.0f;
    p.presenceNetLineFloor = 0.0f;   // the network's own gate, no line
    p.presenceNetListen = 0.0f;   // the network's from the first frame
    p.presenceNetLow = 0.0f;
    p.presenceNetHigh = 1.0f;
    p.presenceNetHoldSeconds = 0.0f;
    struct Run {
        std::vector<float> gates;
        int latency = 0;
    };
    auto run = [&](float back, float ahead, float low, float high, float floor, int streams) {
        p.presenceNetSectionFloor = floor;
        p.presenceNetSectionBack = back;
        p.presenceNetSectionAhead = ahead;
        p.presenceNetSectionLow = low;
        p.presenceNetSectionHigh = high;
        Run r;
        Separator s;
        EXPECT_TRUE(s.Open(p) && s.Prepare(2, mix.sampleRate)) << s.Error();
        s.SetPresenceSink([&](int64_t, const float*, int, float gate) { r.gates.push_back(gate); });
        for (int i = 0; i < streams; ++i) {
            if (i > 0)
                s.Reset();
            Separate(s, mix, 777);
        }
        r.latency = s.LatencySamples();
        return r;
    };
    const Run plain = run(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1);
    ASSERT_EQ(plain.gates.size(), shares.size());
    const int frames = int(plain.gates.size());
    int low = 0, high = 0;
    for (float g : plain.gates) {
        low += g < 0.2f;
        high += g > 0.8f;
    }
    ASSERT_GT(low, 20) << "the network finds no voice in some frames";
    ASSERT_GT(high, 20) << "and a voice in others";
    const struct { float back, ahead, low, high, floor; } kCases[] = {
        {1.0f, 0.5f, 0.3f, 0.7f, 0.0f},
        {2.0f, 1.0f, 0.5f, 0.6f, 0.0f},
        {0.5f, 0.25f, 0.6f, 0.9f, 0.0f},
        {2.0f, 1.0f, 0.5f, 0.7f, 0.4f},
    };
    for (const auto& c : kCases) {
        const Run r = run(c.back, c.ahead, c.low, c.high, c.floor, 2);
        ASSERT_EQ(int(r.gates.size()), 2 * frames);
        const int back = int(std::lround(c.back * 44100 / 1024)), ahead = int(std::lround(c.ahead * 44100 / 1024));
        EXPECT_EQ(r.latency, plain.latency + ahead * 1024) << "back " << c.back << ", ahead " << c.ahead;
        int lowered = 0;
        for (int t = 0; t < frames; ++t) {
            double before = 0, after = 0;
            const int from = std::max(0, t - back), to = std::min(frames - 1, t + ahead);
            for (int j = from; j <= t; ++j)
                before += plain.gates[size_t(j)];
            for (int j = t; j <= to; ++j)
                after += plain.gates[size_t(j)];
            const double share = std::max(before / (t - from + 1), after / (to - t + 1));
            const double f = std::clamp((share - c.low) / (c.high - c.low), 0.0, 1.0);
            const double want = plain.gates[size_t(t)] * (c.floor + (1.0 - c.floor) * f);
            EXPECT_NEAR(r.gates[size_t(t)], want, 1e-4) << "frame " << t << ", back " << c.back;
            EXPECT_EQ(r.gates[size_t(t)], r.gates[size_t(frames + t)]) << "frame " << t << " after Reset";
            lowered += r.gates[size_t(t)] < plain.gates[size_t(t)] - 0.1f;
        }
        EXPECT_GT(lowered, 5) << "the section closes some frames the network alone leaves open, back " << c.back;
    }
}

// The cues of a voice's time course, in the test song with its sung line changed: a
// sustained vowel on a steady pitch swings little at syllable rate and not at all at
// a vibrato's; vibrato raises the vibrato cue (and not the syllable ones), syllables
// (changing vowels, swelling and pausing) the swing of the envelope's level and shape.
TEST(PresenceSeparation, TheTimeCourseCuesFollowSyllablesAndVibrato)
{
    TempFolder folder("presence_time_cues");
    folder.Write("gate.txt", ConstantNet(0.0));
    ModelParams p;
    ASSERT_TRUE(WithPresence(folder, "gate.txt", p));
    const auto& names = QAE::sep::PresenceFeatureNames();
    auto input = [&](const std::string& name) {
        return size_t(std::find(names.begin(), names.end(), name) - names.begin());
    };
    const size_t cols[3] = {input("syllable_mean"), input("formant_mod_mean"), input("vibrato_mean")};
    ASSERT_LT(cols[2], names.size());
    struct Case {
        const char* what;
        bool articulate;
        double vibratoCents;
    };
    const Case cases[] = {
        {"steady vowel", false, 0},
        {"vowel with vibrato", false, 60},
        {"syllables", true, 0},
    };
    std::vector<std::vector<double>> means;   // syllable level, syllable shape, vibrato
    for (const Case& c : cases) {
        Mix mix = RepeatingSong(8.0, 1);
        VoiceSpec& v = mix.sources.back().voice;
        v.articulate = c.articulate;
        v.vibratoCents = c.vibratoCents;
        const AudioBuffer audio = Render(mix);
        int n = 0;
        const std::vector<double> sum = MeanInputs(p, audio, {cols[0], cols[1], cols[2]}, n);
        ASSERT_GT(n, 100) << c.what;
        std::printf("%-20s syllable level %.4f shape %.4f vibrato %.4f\n", c.what, sum[0], sum[1], sum[2]);
        means.push_back(sum);
    }
    const auto& steady = means[0];
    const auto& vibrato = means[1];
    const auto& syllables = means[2];
    EXPECT_GT(vibrato[2], 4 * steady[2] + 0.05) << "vibrato";
    EXPECT_GT(vibrato[2], 4 * syllables[2] + 0.05) << "vibrato";
    EXPECT_LT(vibrato[0], 1.5 * steady[0]) << "vibrato is not syllables";
    EXPECT_GT(syllables[0], 2 * steady[0] + 0.05) << "syllable-rate level";
    EXPECT_GT(syllables[1], 1.4 * steady[1] + 0.02) << "syllable-rate shape";
}

// The cues of consonants, chords and the envelope's slower and faster swings, in the
// test song with its sung line changed: syllables that open with a hiss raise the
// hiss onsets and the flatness above 4 kHz against the same syllables without one; a
// chord of three held voices puts more of the estimate in peaks off the lead's
// harmonics than one held voice; syllables and their pauses swing the envelope's level
// both below and above the syllable rate, a held vowel hardly at all.
TEST(PresenceSeparation, TheConsonantAndChordCuesFollowHissAndSeveralPitches)
{
    TempFolder folder("presence_hiss_cues");
    folder.Write("gate.txt", ConstantNet(0.0));
    ModelParams p;
    ASSERT_TRUE(WithPresence(folder, "gate.txt", p));
    const auto& names = QAE::sep::PresenceFeatureNames();
    const char* cueNames[5] = {"hiss_onset_mean", "high_flat_mean", "off_peaks_mean", "slow_swing_mean",
                               "fast_swing_mean"};
    size_t cols[5];
    for (int i = 0; i < 5; ++i) {
        cols[i] = size_t(std::find(names.begin(), names.end(), cueNames[i]) - names.begin());
        ASSERT_LT(cols[i], names.size()) << cueNames[i];
    }
    struct Case {
        const char* what;
        bool articulate;
        double consonants;
        int voices;   // held voices a fifth and an octave apart (a chord) or one
    };
    const Case cases[] = {
        {"held vowel", false, 0.0, 1},
        {"held chord", false, 0.0, 3},
        {"syllables", true, 0.0, 1},
        {"hissed syllables", true, 1.0, 1},
    };
    std::vector<std::vector<double>> means;
    for (const Case& c : cases) {
        Mix mix = RepeatingSong(8.0, 1);
        VoiceSpec& v = mix.sources.back().voice;
        v.articulate = c.articulate;
        v.consonants = c.consonants;
        v.vibratoCents = 0;
        const Source lead = mix.sources.back();
        for (int k = 1; k < c.voices; ++k) {
            Source other = lead;
            for (PitchPoint& pt : other.voice.contour)
                pt.hz *= k == 1 ? 1.5 : 2.0;
            mix.Add(other.Seeded(uint32_t(40 + k)));
        }
        const AudioBuffer audio = Render(mix);
        int n = 0;
        const std::vector<double> sum = MeanInputs(p, audio, std::vector<size_t>(cols, cols + 5), n);
        ASSERT_GT(n, 100) << c.what;
        std::printf("%-18s hiss onset %.4f high flatness %.4f off peaks %.4f slow swing %.4f fast swing %.4f\n",
                    c.what, sum[0], sum[1], sum[2], sum[3], sum[4]);
        means.push_back(sum);
    }
    const auto& vowel = means[0];
    const auto& chord = means[1];
    const auto& plain = means[2];
    const auto& hissed = means[3];
    EXPECT_GT(hissed[0], 1.3 * plain[0]) << "hiss onsets";
    EXPECT_GT(hissed[1], plain[1] + 0.05) << "flatness above 4 kHz";
    EXPECT_GT(chord[2], 1.5 * vowel[2]) << "peaks off the lead's harmonics";
    EXPECT_GT(plain[3], 2 * vowel[3]) << "slow swing";
    EXPECT_GT(plain[4], 1.6 * vowel[4]) << "fast swing";
}
