// The learned mask: its weights file (damaged files are refused with the line), how
// the model file selects it, the cues a training tool receives, and the separation it
// makes on a generated song.

#include "SeparationFixture.h"
#include "ModelConf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>
#include <unistd.h>

using namespace bvtest;
using namespace septest;
using QAE::sep::MaskWeights;
using QAE::sep::ModelParams;
using QAE::sep::Separator;

namespace {

// A valid file: two cues, one hidden unit.
const char kGood[] =
    "# a small network\n"           // 1
    "format_version = 1\n"          // 2
    "features = residual, centre\n" // 3
    "hidden = 1\n"                  // 4
    "stereo.unit1 = 1 2 3\n"        // 5
    "stereo.output = 4 5\n"         // 6
    "mono.unit1 = 1 0 -1\n"         // 7
    "mono.output = 2 -1\n";         // 8

// kGood with line `line` (1-based) replaced by `to` (which may hold several lines or none).
std::string WithLine(int line, const std::string& to)
{
    std::string t = kGood;
    size_t at = 0;
    for (int i = 1; i < line; ++i)
        at = t.find('\n', at) + 1;
    size_t end = t.find('\n', at);
    return t.replace(at, end - at, to);
}

// The shipped model file with learned_mask set to `value` (or left out for "") and
// without the refining stage.
std::string ConfWithLearnedMask(const std::string& value)
{
    std::string out = ConfWithout(ShippedConf(), {"learned_mask", "learned_refine", "learned_presence"});
    if (!value.empty())
        out += "learned_mask = " + value + "\n";
    return out;
}

// 10 log10 of the energy of `b` over that of a - b.
double AgreementDb(const AudioBuffer& a, const AudioBuffer& b)
{
    double e = 0, d = 0;
    for (size_t c = 0; c < b.channels.size(); ++c)
        for (size_t i = 0; i < b.Frames(); ++i) {
            e += double(b.channels[c][i]) * b.channels[c][i];
            d += std::pow(double(a.channels[c][i]) - b.channels[c][i], 2.0);
        }
    return 10.0 * std::log10(e / std::max(d, 1e-30));
}

// The weights w without the features at `drop` (positions in w.features), or with
// their weights set to zero (zero = true), in both networks.
MaskWeights WithoutFeatures(const MaskWeights& w, const std::vector<size_t>& drop, bool zero)
{
    MaskWeights out = w;
    const size_t inputs = w.features.size();
    const auto dropped = [&](size_t i) { return std::find(drop.begin(), drop.end(), i) != drop.end(); };
    for (auto* net : {&out.stereo, &out.mono}) {
        const auto& from = net == &out.stereo ? w.stereo : w.mono;
        std::vector<float> layer;
        for (int j = 0; j < net->hidden; ++j)
            for (size_t i = 0; i <= inputs; ++i) {
                const float v = from.layer1[size_t(j) * (inputs + 1) + i];
                if (!dropped(i))
                    layer.push_back(v);
                else if (zero)
                    layer.push_back(0.0f);
            }
        net->layer1 = layer;
    }
    if (!zero) {
        out.features.clear();
        for (size_t i = 0; i < inputs; ++i)
            if (!dropped(i))
                out.features.push_back(w.features[i]);
    }
    return out;
}

} // namespace

TEST(LearnedMaskWeights, AValidFileIsRead)
{
    MaskWeights w;
    std::string err;
    ASSERT_TRUE(QAE::sep::ParseMaskWeights(kGood, w, err)) << err;
    ASSERT_EQ(w.features.size(), 2u);
    EXPECT_EQ(QAE::sep::LearnedFeatureNames()[size_t(w.features[0])], "residual");
    EXPECT_EQ(QAE::sep::LearnedFeatureNames()[size_t(w.features[1])], "centre");
    EXPECT_EQ(w.stereo.hidden, 1);
    EXPECT_EQ(w.stereo.layer1, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(w.mono.output, (std::vector<float>{2, -1}));
    EXPECT_FALSE(w.needsPitch);
}

TEST(LearnedMaskWeights, DamagedFilesAreRefusedWithTheLine)
{
    const struct { std::string text; const char* want; } kCases[] = {
        {WithLine(2, "format_version = 2"), "line 2: unsupported format_version"},
        {WithLine(3, "features = residual, loudness"), "line 3: unknown feature 'loudness'"},
        {WithLine(3, "features = residual, residual"), "line 3: feature 'residual' named twice"},
        {WithLine(3, "features ="), "line 3: no features"},
        {WithLine(4, "hidden = -1"), "line 4: bad value '-1' for hidden"},
        {WithLine(4, "hidden = 1.5"), "line 4: bad value"},
        {WithLine(4, "hidden = 65"), "line 4: bad value"},
        {WithLine(5, "stereo.unit1 = 1 2"), "line 5: 'stereo.unit1' needs 3 numbers"},
        {WithLine(5, "stereo.unit1 = 1 2 3 4"), "line 5: 'stereo.unit1' needs 3 numbers"},
        {WithLine(5, "stereo.unit1 = 1 nan 3"), "line 5: bad number"},
        {WithLine(5, "stereo.unit1 = 1 1e9 3"), "line 5: bad number"},
        {WithLine(5, "stereo.unit1 = 1 2,5 3"), "line 5: bad number"},
        {WithLine(6, "stereo.output = 4"), "line 6: 'stereo.output' needs 2 numbers"},
        {WithLine(8, ""), "line 9: missing key 'mono.output'"},
        {WithLine(7, "mono.unit1 = 1 0 -1\nmono.unit2 = 1 0 -1"), "line 8: unknown key 'mono.unit2'"},
        {WithLine(6, "stereo.output = 4 5\nstereo.output = 4 5"), "line 7: key 'stereo.output' given twice"},
        {WithLine(6, "stereo.output 4 5"), "line 6: expected 'key = value'"},
        {WithLine(6, "bias = 1"), "line 6: unknown key 'bias'"},
        {WithLine(3, ""), "missing key 'features'"},
        {WithLine(2, ""), "missing key 'format_version'"},
        {"", "line 1: missing key"},
    };
    for (const auto& c : kCases) {
        MaskWeights w;
        std::string err;
        EXPECT_FALSE(QAE::sep::ParseMaskWeights(c.text, w, err)) << c.want;
        EXPECT_NE(err.find(c.want), std::string::npos) << "want: " << c.want << "\nmessage: " << err;
    }
}

TEST(LearnedMaskWeights, TheModelFolderSelectsThemAndADamagedFileStopsTheSeparation)
{
    TempFolder folder("learned");
    const std::string dir = folder.dir.string();
    // A damaged weights file: the message names the file and the line.
    folder.Write("separation.conf", ConfWithLearnedMask("net.txt"));
    folder.Write("net.txt", WithLine(5, "stereo.unit1 = 1 x 3"));
    Separator s;
    EXPECT_FALSE(s.Open(dir));
    EXPECT_NE(s.Error().find("net.txt"), std::string::npos) << s.Error();
    EXPECT_NE(s.Error().find("line 5"), std::string::npos) << s.Error();
    EXPECT_FALSE(s.Prepare(2, 44100)) << "a separator with a damaged model must not run";
    // A missing one.
    std::filesystem::remove(folder.dir / "net.txt");
    EXPECT_FALSE(s.Open(dir));
    EXPECT_NE(s.Error().find("net.txt"), std::string::npos) << s.Error();
    // Only plain names inside the folder.
    for (const char* bad : {"../net.txt", "/etc/passwd", ".hidden", "a b"}) {
        ModelParams p;
        std::string err;
        EXPECT_FALSE(QAE::sep::ParseModel(ConfWithLearnedMask(bad), p, err)) << bad;
        EXPECT_NE(err.find("learned_mask"), std::string::npos) << err;
    }
    for (const char* key : {"learned_share", "mono_share"})
        for (const char* bad : {"-0.1", "1.5", "nan"}) {
            ModelParams p;
            std::string err;
            EXPECT_FALSE(QAE::sep::ParseModel(ConfWithLearnedMask("") + key + " = " + bad + "\n", p, err)) << bad;
            EXPECT_NE(err.find(key), std::string::npos) << err;
        }
    // Cues of the pitch tracks need a track.
    folder.Write("net.txt", std::string(kGood).replace(std::string(kGood).find("centre"), 6, "comb"));
    folder.Write("separation.conf", ConfWithLearnedMask("net.txt") + "pitch_tracks = 0\n");
    EXPECT_FALSE(s.Open(dir));
    EXPECT_NE(s.Error().find("pitch_tracks"), std::string::npos) << s.Error();
    // A good file loads.
    folder.Write("net.txt", kGood);
    folder.Write("separation.conf", ConfWithLearnedMask("net.txt"));
    EXPECT_TRUE(s.Open(dir)) << s.Error();
    EXPECT_TRUE(s.Prepare(2, 44100)) << s.Error();
    // Settings that name a weights file without its weights are refused.
    ModelParams p = s.Params();
    p.maskWeights.reset();
    Separator t;
    EXPECT_FALSE(t.Open(p));
    EXPECT_NE(t.Error().find("learned mask"), std::string::npos) << t.Error();
}

TEST(LearnedMaskCues, TheSinkReceivesEveryFrameInOrderAndChangesNothing)
{
    for (int channels : {2, 1}) {
        Stems st = RenderStems(SongMix(channels, 6.0));
        ModelParams p;
        std::string err;
        ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), p, err)) << err;
        Separator plain;
        ASSERT_TRUE(plain.Open(p) && plain.Prepare(channels, st.mix.sampleRate)) << plain.Error();
        AudioBuffer expected = Separate(plain, st.mix, 1024);

        Separator s;
        ASSERT_TRUE(s.Open(p) && s.Prepare(channels, st.mix.sampleRate)) << s.Error();
        const auto& names = QAE::sep::LearnedFeatureNames();
        auto index = [&](const char* n) { return size_t(std::find(names.begin(), names.end(), n) - names.begin()); };
        int64_t frames = 0;
        bool inRange = true;
        double centreSum = 0;
        int bins = 0;
        s.SetFeatureSink([&](int64_t t, const float* x, int count, int k) {
            EXPECT_EQ(t, frames);
            ASSERT_EQ(size_t(count), names.size());
            bins = k;
            ++frames;
            for (int i = 0; i < count * k; ++i)
                inRange = inRange && std::isfinite(x[i]);
            for (const char* share : {"residual", "hand_mask", "peak", "onset"}) {
                const float* r = x + index(share) * size_t(k);
                for (int b = 0; b < k; ++b)
                    if (!(r[b] >= 0 && r[b] <= 1)) {
                        ADD_FAILURE() << share << " out of range at frame " << t << " bin " << b << ": " << r[b];
                        inRange = false;
                        return;
                    }
            }
            const float* ce = x + index("centre") * size_t(k);
            for (int b = 0; b < k; ++b)
                centreSum += ce[b];
        });
        AudioBuffer out = Separate(s, st.mix, 1024);
        ASSERT_EQ(bins, 2049);
        // Frame t covers samples [t*H - (N-H), t*H + H): enough frames to cover the input.
        EXPECT_EQ(frames, (int64_t(4096 - 1024) + int64_t(st.mix.Frames()) + 1023) / 1024);
        EXPECT_TRUE(inRange);
        if (channels == 1)
            EXPECT_DOUBLE_EQ(centreSum, double(frames) * bins) << "mono reads as centred";
        else
            EXPECT_LT(centreSum, 0.99 * double(frames) * bins) << "the sines are panned";
        EXPECT_EQ(MaxAbsDiff(out, expected), 0.0) << "the sink must not change the separation";
    }
}

TEST(LearnedMaskSeparation, BeatsTheHandMadeMaskAndKeepsTheStemsSummingToTheInput)
{
    // The shipped settings with the shipped weights (and the pitch track their comb
    // cue needs), against the same settings with the hand-made mask. In stereo the
    // panned instruments of the fixture leave both masks almost perfect (the voice
    // stands some 30 dB further above the accompaniment in the vocals than in the
    // accompaniment stem, the hand-made mask with the shipped voicing a little less; a
    // few dB either way there cannot be heard), so there the
    // stereo network and the shipped blend with the one-channel network (which reads
    // every bin as centred and so cannot use how the instruments are panned) must only
    // stay almost perfect; in mono only the repetition separates, and the learned mask
    // must do better.
    ModelParams learned;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), learned, err)) << err;
    learned.learnedMask = "learned_mask.txt";
    learned.pitchTracks = std::max(learned.pitchTracks, 1);
    ASSERT_TRUE(QAE::sep::LoadLearnedMask(ShippedModelFolder(), learned, err)) << err;
    ModelParams handMade = learned;
    handMade.learnedMask = "none";
    handMade.maskWeights.reset();
    ModelParams stereoNet = learned;
    stereoNet.monoShare = 0.0f;
    const ModelParams* settings[3] = {&handMade, &learned, &stereoNet};
    for (int channels : {2, 1}) {
        Stems st = RenderStems(SongMix(channels, 12.0));
        AudioBuffer voice = st.sources[0];
        AudioBuffer acc = SumOf(st.sources, 1, st.sources.size());
        double score[3] = {};
        for (int which = 0; which < (channels == 2 ? 3 : 2); ++which) {
            AudioBuffer stems[2];
            for (int stem : {0, 1}) {
                Separator s;
                ASSERT_TRUE(s.Open(*settings[which])) << s.Error();
                ASSERT_TRUE(s.Prepare(channels, st.mix.sampleRate)) << s.Error();
                s.SetStem(stem);
                stems[stem] = Separate(s, st.mix, stem == 0 ? 1024 : 999);
                ASSERT_EQ(stems[stem].Frames(), st.mix.Frames());
            }
            EXPECT_LT(MaxAbsDiff(SumOf({stems[0], stems[1]}, 0, 2), st.mix), 1e-5);
            // Voice-to-accompaniment in the vocals minus that in the accompaniment.
            score[which] = VoiceToAccompanimentDb(stems[0], voice, acc) - VoiceToAccompanimentDb(stems[1], voice, acc);
        }
        std::printf("%d channels: hand-made mask %.1f dB, learned %.1f dB apart\n", channels, score[0], score[1]);
        if (channels == 1) {
            EXPECT_GT(score[1], score[0] + 3.0);
        } else {
            std::printf("  the stereo network alone %.1f dB apart\n", score[2]);
            EXPECT_GT(score[0], 25.0);
            EXPECT_GT(score[2], 30.0);
            EXPECT_GT(score[1], 30.0);
        }
    }
}

TEST(LearnedMaskSeparation, StereoTakesItsShareOfTheOneChannelNetworkReadingEveryBinAsCentred)
{
    // The shipped weights without the refining stage and the voice presence, so that
    // the vocals are linear in the first stage's mask.
    ModelParams p;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), p, err)) << err;
    ASSERT_TRUE(p.maskWeights) << "the shipped model has a learned mask";
    p.learnedRefine = "none";
    p.refineWeights.reset();
    p = WithoutPresence(p);
    auto vocals = [&](const AudioBuffer& in, float monoShare) {
        ModelParams q = p;
        q.monoShare = monoShare;
        Separator s;
        EXPECT_TRUE(s.Open(q)) << s.Error();
        EXPECT_TRUE(s.Prepare(in.Channels(), in.sampleRate)) << s.Error();
        return Separate(s, in, 1024);
    };

    // A song panned to the left (the right channel is the left at 0.3), all of the
    // one-channel network: it reads every bin as centred, and the other cues see the
    // channels' mean magnitude, so the mask is that of the one-channel separation of
    // the song at that level (0.65 of the left channel).
    const AudioBuffer song1 = RenderStems(SongMix(1, 6.0)).mix;
    AudioBuffer panned = song1, level = song1;
    panned.channels.push_back(song1.channels[0]);
    for (float& x : panned.channels[1])
        x *= 0.3f;
    for (float& x : level.channels[0])
        x *= 0.65f;
    const AudioBuffer expected = vocals(level, 0.0f);
    const AudioBuffer both = vocals(panned, 1.0f);
    ASSERT_EQ(both.Channels(), 2);
    for (int c = 0; c < 2; ++c) {
        AudioBuffer one = expected;
        for (size_t i = 0; i < one.Frames(); ++i)
            one.channels[0][i] = both.channels[size_t(c)][i] * 0.65f / (c == 0 ? 1.0f : 0.3f);
        // The same but for rounding, which may flip a close decision of the pitch
        // tracker somewhere (with the centred hand-made mask it is some 20 dB).
        EXPECT_GT(AgreementDb(one, expected), 40.0) << "channel " << c;
    }
    EXPECT_GT(MaxAbsDiff(vocals(panned, 0.0f), both), 1e-2) << "the stereo network alone differs";

    // A panned song: a half share lies halfway between the two networks' vocals.
    const AudioBuffer song = RenderStems(SongMix(2, 6.0)).mix;
    const AudioBuffer stereoNet = vocals(song, 0.0f), monoNet = vocals(song, 1.0f), half = vocals(song, 0.5f);
    EXPECT_GT(MaxAbsDiff(stereoNet, monoNet), 1e-3);
    AudioBuffer mid = stereoNet;
    for (size_t c = 0; c < mid.channels.size(); ++c)
        for (size_t i = 0; i < mid.Frames(); ++i)
            mid.channels[c][i] = 0.5f * (stereoNet.channels[c][i] + monoNet.channels[c][i]);
    EXPECT_LT(MaxAbsDiff(half, mid), 1e-5);
}

TEST(LearnedMaskSeparation, AFeatureWhoseWeightsAreAllZeroSeparatesAsIfTheFileDidNotNameIt)
{
    // The separator leaves such features out of the networks' sums (the shipped
    // one-channel network has zeros for the centre cues, which it reads as constants
    // in two channels); the sums must still pair every weight with its own cue. Two
    // features of the shipped weights zeroed in both networks must separate exactly as
    // those weights without the two features.
    ModelParams p;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), p, err)) << err;
    ASSERT_TRUE(p.maskWeights) << "the shipped model has a learned mask";
    ASSERT_GE(p.maskWeights->features.size(), 8u);
    ASSERT_GT(p.maskWeights->stereo.hidden, 0);
    const std::vector<size_t> drop = {1, 7};
    ModelParams zeroed = p, without = p;
    zeroed.maskWeights = std::make_shared<MaskWeights>(WithoutFeatures(*p.maskWeights, drop, true));
    without.maskWeights = std::make_shared<MaskWeights>(WithoutFeatures(*p.maskWeights, drop, false));
    for (int channels : {2, 1}) {
        const AudioBuffer song = RenderStems(SongMix(channels, 8.0)).mix;
        AudioBuffer out[3];
        const ModelParams* settings[3] = {&zeroed, &without, &p};
        for (int which = 0; which < 3; ++which) {
            Separator s;
            ASSERT_TRUE(s.Open(*settings[which])) << s.Error();
            ASSERT_TRUE(s.Prepare(channels, song.sampleRate)) << s.Error();
            out[which] = Separate(s, song, 1024);
        }
        EXPECT_EQ(MaxAbsDiff(out[0], out[1]), 0.0) << channels << " channels";
        EXPECT_GT(MaxAbsDiff(out[0], out[2]), 1e-4) << channels << " channels: the two features count";
    }
}
