// The voice's line: the learned voice presence may lower the vocals where the lead
// pitch track is no continuous voiced line, never a singer's held, vibrato vowels.

#include "PresenceFixture.h"

#include "Baselines.h"
#include "BssEval.h"
#include "Leak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

using namespace bvtest;
using namespace septest;
using QAE::sep::ModelParams;

namespace {

// The song's accompaniment under a singer holding one vowel per note, with vibrato,
// no syllables and no consonants: the sampled choir voices of the soundfonts sing so.
Mix HeldVowelSong(int channels, double seconds, double vibratoCents = 45)
{
    Mix mix = RepeatingSong(seconds, channels);
    mix.sources.pop_back();   // the articulated sung line
    VoiceSpec v;
    v.articulate = false;
    v.vowels = "a";
    v.vibratoHz = 5.2;
    v.vibratoCents = vibratoCents;
    v.breathiness = 0.01;
    v.consonants = 0;
    // Notes held for a second and a half or more, gliding from one to the next.
    v.contour = {{0, 262}, {1.6, 262}, {1.8, 294}, {3.4, 294}, {3.6, 330}, {5.6, 330}, {5.8, 294},
                 {7.4, 294}, {7.6, 262}, {9.6, 262}, {9.8, 392}, {11.4, 392}, {11.6, 330}, {14, 330}};
    mix.sources.insert(mix.sources.begin(), Voice(v).LevelDb(-10).At(0.5).For(seconds - 1.0).Panned(0).InGroup(0));
    return mix;
}

// The song of HeldVowelSong in stereo with the voice's right channel scaled by `right`
// (below zero: out of phase, as a chorus effect spreads a sampled voice), the mix with it.
Stems SpreadVoiceSong(double right)
{
    Stems song = RenderStems(HeldVowelSong(2, 14.0));
    auto& voiceRight = song.sources[0].channels[1];
    auto& mixRight = song.mix.channels[1];
    for (size_t i = 0; i < voiceRight.size(); ++i) {
        mixRight[i] += float(right - 1.0) * voiceRight[i];
        voiceRight[i] *= float(right);
    }
    return song;
}

// How much of the voice an estimate holds: its projection on the voice alone, in dB of
// the voice (what else it holds, uncorrelated with the voice, does not count).
double VoiceGainDb(const sepbench::Audio& voice, const sepbench::Audio& est)
{
    double cross = 0, energy = 0;
    for (int c = 0; c < voice.Channels(); ++c)
        for (size_t i = 0; i < std::min(voice.Frames(), est.Frames()); ++i) {
            cross += double(voice.ch[size_t(c)][i]) * est.ch[size_t(c)][i];
            energy += double(voice.ch[size_t(c)][i]) * voice.ch[size_t(c)][i];
        }
    return 20.0 * std::log10(std::max(cross, 1e-12) / std::max(energy, 1e-12));
}

// How much of the song's voice (its first stem) the vocals separated with `p` hold, in
// dB (VoiceGainDb); NaN, which fails every comparison, where the separation fails.
double VoiceHeldDb(const ModelParams& p, const Stems& song)
{
    sepbench::Audio v;
    std::string err;
    if (!sepbench::SeparateVocals(p, ToAudio(song.mix), v, err)) {
        ADD_FAILURE() << err;
        return std::nan("");
    }
    return VoiceGainDb(ToAudio(song.sources[0]), v);
}

// Settings where only the line lifts the gate: a network of the test's own that says
// `prob` in every frame, under thresholds `low`..`high` that keep the gate at a floor of
// 0.02 unless the probability reaches them, the line's floor 1 from half of the section
// on, asking the network for 0.4, lifting whole frames.
::testing::AssertionResult LineAlone(const TempFolder& folder, double prob, float low, float high, ModelParams& p)
{
    folder.Write("line.txt", ConstantNet(std::log(prob / (1.0 - prob))));
    auto loaded = WithPresence(folder, "line.txt", p);
    if (!loaded)
        return loaded;
    p.presenceNetFloor = 0.02f;
    p.presenceNetLow = p.presenceNetMonoLow = low;
    p.presenceNetHigh = p.presenceNetMonoHigh = high;
    p.presenceNetLineFloor = 1.0f;
    p.presenceNetLineLow = 0.5f;
    p.presenceNetLineHigh = 0.9f;
    p.presenceNetLineVoice = 0.4f;
    p.presenceNetLineComb = 0.0f;
    p.presenceNetListen = 0.0f;   // the network's from the first frame
    return ::testing::AssertionSuccess();
}

// Short chord stabs and noise hits that never hold a pitch for long: no line.
Mix Stabs(int channels, double seconds)
{
    Mix mix;
    mix.channels = channels;
    mix.duration = seconds;
    const double roots[4] = {262, 220, 175, 196};
    for (int k = 0; k * 0.25 < seconds - 0.25; ++k) {
        const double t = k * 0.25;
        mix.Add(Noise(NoiseColour::Pink).LevelDb(-16).At(t).For(0.06).Fade(0.003).Panned(0).Seeded(3 + k));
        if (k % 2 == 0)
            for (double ratio : {1.0, 1.26, 1.5})
                mix.Add(Sine(roots[(k / 4) % 4] * ratio).LevelDb(-18).At(t + 0.02).For(0.1).Fade(0.01).Panned(0));
    }
    return mix;
}

} // namespace

// The line's settings are read like the others: in range they load, out of range or
// misordered the model is refused with the key's name.
TEST(VoiceLine, TheLineSettingsAreCheckedLikeTheOthers)
{
    std::string conf;
    {
        std::istringstream lines(ShippedConf());
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("learned_presence_line", 0) != 0 && line.rfind("learned_presence_wide", 0) != 0)
                conf += line + "\n";
    }
    ModelParams p;
    std::string err;
    ASSERT_TRUE(QAE::sep::ParseModel(conf + "learned_presence_line_floor = 0.6\nlearned_presence_line_low = 0.3\n"
                                            "learned_presence_line_high = 0.7\nlearned_presence_line_voice = 0.4\n"
                                            "learned_presence_line_comb = 80\nlearned_presence_line_whole = 0.9\n"
                                            "learned_presence_wide_low = -0.2\nlearned_presence_wide_high = 0.6\n",
                                     p, err))
        << err;
    EXPECT_EQ(p.presenceNetLineFloor, 0.6f);
    EXPECT_EQ(p.presenceNetLineLow, 0.3f);
    EXPECT_EQ(p.presenceNetLineHigh, 0.7f);
    EXPECT_EQ(p.presenceNetLineVoice, 0.4f);
    EXPECT_EQ(p.presenceNetLineComb, 80.0f);
    EXPECT_EQ(p.presenceNetLineWhole, 0.9f);
    EXPECT_EQ(p.presenceNetWideLow, -0.2f);
    EXPECT_EQ(p.presenceNetWideHigh, 0.6f);
    ASSERT_TRUE(QAE::sep::ParseModel(conf, p, err)) << err;
    EXPECT_EQ(p.presenceNetLineVoice, 0.0f) << "without the key the line alone decides";
    EXPECT_EQ(p.presenceNetLineComb, 0.0f) << "without the key the line lifts whole frames";
    EXPECT_EQ(p.presenceNetLineWhole, 1.0f) << "without the key the comb alone";
    EXPECT_LE(p.presenceNetWideHigh, p.presenceNetWideLow) << "without the keys the stereo network alone";
    const struct { const char* line; const char* want; } kCases[] = {
        {"learned_presence_line_floor = 1.5", "learned_presence_line_floor"},
        {"learned_presence_line_floor = nan", "learned_presence_line_floor"},
        {"learned_presence_line_low = -0.1", "learned_presence_line_low"},
        {"learned_presence_line_high = 2", "learned_presence_line_high"},
        {"learned_presence_line_low = 0.8\nlearned_presence_line_high = 0.8", "learned_presence_line_high"},
        {"learned_presence_line_floor = 0.5\nlearned_presence_line_floor = 0.6", "learned_presence_line_floor"},
        {"learned_presence_line_voice = 1.2", "learned_presence_line_voice"},
        {"learned_presence_line_voice = -0.5", "learned_presence_line_voice"},
        {"learned_presence_line_voice = half", "learned_presence_line_voice"},
        {"learned_presence_line_comb = 700", "learned_presence_line_comb"},
        {"learned_presence_line_comb = -1", "learned_presence_line_comb"},
        {"learned_presence_line_whole = 1.5", "learned_presence_line_whole"},
        {"learned_presence_line_whole = -0.2", "learned_presence_line_whole"},
        {"learned_presence_wide_low = -1.5", "learned_presence_wide_low"},
        {"learned_presence_wide_high = 1.2", "learned_presence_wide_high"},
        {"learned_presence_wide_high = wide", "learned_presence_wide_high"},
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(QAE::sep::ParseModel(conf + c.line + "\n", p, err)) << c.line;
        EXPECT_NE(err.find(c.want), std::string::npos) << c.line << ": " << err;
    }
}

// Where the network finds no voice at all, the gate keeps the line's floor of the vocals
// while the lead track holds a voiced line through the section: a singer holding
// vibrato vowels over the song's chords keeps them at about that share (the floor of
// 0.5 is 6 dB), where without the line's floor the network's floor (a fiftieth) is all
// that is left. Chord stabs and noise hold no such line and stays at the network's
// floor; and where the network finds a voice the line's floor changes nothing.
TEST(VoiceLine, TheLinesFloorKeepsAHeldSungVowelTheNetworkFindsNoVoiceIn)
{
    TempFolder folder("voice_line");
    folder.Write("none.txt", ConstantNet(-20.0));
    folder.Write("voice.txt", ConstantNet(20.0));
    ModelParams silent, sure, off;
    ASSERT_TRUE(WithPresence(folder, "none.txt", silent));
    ASSERT_TRUE(WithPresence(folder, "voice.txt", sure));
    off = WithoutPresence(silent);
    for (ModelParams* p : {&silent, &sure}) {
        p->presenceNetFloor = 0.02f;
        p->presenceNetLineLow = 0.5f;
        p->presenceNetLineHigh = 0.9f;
        p->presenceNetLineVoice = 0.0f;   // the line alone
        p->presenceNetLineComb = 0.0f;    // lifting whole frames
        p->presenceNetListen = 0.0f;  // the network's from the first frame
    }
    std::string err;
    auto keptDb = [&](const ModelParams& p, const sepbench::Audio& mix, float lineFloor, sepbench::Audio* out = nullptr) {
        ModelParams q = p;
        q.presenceNetLineFloor = lineFloor;
        sepbench::Audio v0, v;
        EXPECT_TRUE(sepbench::SeparateVocals(off, mix, v0, err)) << err;
        EXPECT_TRUE(sepbench::SeparateVocals(q, mix, v, err)) << err;
        if (out)
            *out = v;
        return sepbench::LeakDb(v0, v);
    };
    for (int channels : {2, 1}) {
        const sepbench::Audio song = ToAudio(Render(HeldVowelSong(channels, 14.0)));
        const double guarded = keptDb(silent, song, 0.5f), bare = keptDb(silent, song, 0.0f);
        const sepbench::Audio music = ToAudio(Render(Stabs(channels, 14.0)));
        const double instrumental = keptDb(silent, music, 0.5f);
        std::printf("channels %d: held vowels keep %.1f dB with the line's floor, %.1f dB without; "
                    "chord stabs %.1f dB\n", channels, guarded, bare, instrumental);
        EXPECT_GT(guarded, -8.0) << channels << " channels";
        EXPECT_LT(bare, -25.0) << channels << " channels";
        EXPECT_LT(instrumental, -25.0) << channels << " channels";
        sepbench::Audio a, b;
        keptDb(sure, song, 0.5f, &a);
        keptDb(sure, song, 0.0f, &b);
        EXPECT_EQ(a.ch, b.ch) << channels << " channels: the floor only ever raises the gate";
    }
}

// With `learned_presence_line_voice` the line's floor applies in full only where the
// network's probability reaches that value in some frame around the frame, and in
// proportion below it. A network that gives every frame 0.4 (below the gate's own
// threshold, so the gate alone keeps its floor): held vowels keep their whole vocals
// when 0.4 is enough, about half of them (-6 dB) when 0.8 is asked, and only the gate's
// floor when the network finds no voice at all; chord stabs hold no line through half
// of the section and are not raised whatever the network says.
TEST(VoiceLine, TheLinesFloorNeedsTheNetworkToFindAVoiceAroundIt)
{
    TempFolder folder("voice_line_voice");
    ModelParams doubt, none, off;
    ASSERT_TRUE(LineAlone(folder, 0.4, 0.5f, 0.9f, doubt));
    ASSERT_TRUE(LineAlone(folder, 1.0 / (1.0 + std::exp(20.0)), 0.5f, 0.9f, none));
    off = WithoutPresence(doubt);
    std::string err;
    auto keptDb = [&](ModelParams p, const sepbench::Audio& mix, float voice) {
        p.presenceNetLineVoice = voice;
        sepbench::Audio v0, v;
        EXPECT_TRUE(sepbench::SeparateVocals(off, mix, v0, err)) << err;
        EXPECT_TRUE(sepbench::SeparateVocals(p, mix, v, err)) << err;
        return sepbench::LeakDb(v0, v);
    };
    for (int channels : {2, 1}) {
        const sepbench::Audio song = ToAudio(Render(HeldVowelSong(channels, 14.0)));
        const double enough = keptDb(doubt, song, 0.4f), half = keptDb(doubt, song, 0.8f), absent = keptDb(none, song, 0.8f);
        const sepbench::Audio music = ToAudio(Render(Stabs(channels, 14.0)));
        const double stabs = keptDb(doubt, music, 0.4f);
        std::printf("channels %d: held vowels keep %.1f dB (voice 0.4 asked), %.1f dB (0.8), %.1f dB (no voice found); "
                    "chord stabs %.1f dB\n", channels, enough, half, absent, stabs);
        EXPECT_GT(enough, -1.0) << channels << " channels";
        EXPECT_GT(half, -8.0) << channels << " channels";
        EXPECT_LT(half, -4.0) << channels << " channels";
        EXPECT_LT(absent, -25.0) << channels << " channels";
        EXPECT_LT(stabs, -25.0) << channels << " channels";
    }
}

// With `learned_presence_line_comb` the line lifts only the lead's partials: a network
// that finds a voice nowhere near its threshold (0.4 everywhere, the line's voice asked
// 0.4) leaves the gate at its floor and the line alone lifts it. A singer holding
// vowels over drums, bass and chords keeps her voice as well as when the line lifts
// whole frames, and less of what sounds with her (below her pitch and between her
// partials) passes with her: the vocals come closer to the voice alone.
TEST(VoiceLine, TheLineLiftsOnlyTheLeadsPartials)
{
    TempFolder folder("voice_line_comb");
    ModelParams whole;
    ASSERT_TRUE(LineAlone(folder, 0.4, 0.5f, 0.9f, whole));
    ModelParams comb = whole;
    comb.presenceNetLineComb = 50.0f;
    comb.presenceNetLineWhole = 1.0f;
    std::string err;
    for (int channels : {2, 1}) {
        const Stems song = RenderStems(HeldVowelSong(channels, 14.0));
        const sepbench::Audio mix = ToAudio(song.mix), voice = ToAudio(song.sources[0]);
        sepbench::Audio vWhole, vComb;
        ASSERT_TRUE(sepbench::SeparateVocals(whole, mix, vWhole, err)) << err;
        ASSERT_TRUE(sepbench::SeparateVocals(comb, mix, vComb, err)) << err;
        const double sdrWhole = sepbench::SiSdr(voice, vWhole), sdrComb = sepbench::SiSdr(voice, vComb);
        const double kept = VoiceGainDb(voice, vComb) - VoiceGainDb(voice, vWhole);
        std::printf("channels %d: held vowels SI-SDR %.2f dB with the comb, %.2f dB lifting whole frames "
                    "(the comb keeps %.2f dB of the voice they keep)\n", channels, sdrComb, sdrWhole, kept);
        EXPECT_GT(sdrComb, sdrWhole + 0.5) << channels << " channels";
        EXPECT_GT(kept, -1.0) << channels << " channels";
    }
}

// With `learned_presence_line_whole` a line the network is all but sure of a voice
// around lifts whole frames after all: a network at 0.99 everywhere, under thresholds
// that keep the gate itself at its floor, with the comb and that probability asked
// from 0.5 (so 0.98 of whole frames), separates held vowels as lifting whole frames
// does; asking it from 1 leaves the comb alone, which is another separation.
TEST(VoiceLine, ALineTheNetworkIsAllButSureOfLiftsWholeFrames)
{
    TempFolder folder("voice_line_whole");
    ModelParams whole;
    ASSERT_TRUE(LineAlone(folder, 0.99, 0.995f, 0.999f, whole));
    ModelParams sure = whole, combOnly = whole;
    sure.presenceNetLineComb = combOnly.presenceNetLineComb = 50.0f;
    sure.presenceNetLineWhole = 0.5f;
    combOnly.presenceNetLineWhole = 1.0f;
    std::string err;
    for (int channels : {2, 1}) {
        const Stems song = RenderStems(HeldVowelSong(channels, 14.0));
        const sepbench::Audio mix = ToAudio(song.mix), voice = ToAudio(song.sources[0]);
        sepbench::Audio vWhole, vSure, vComb;
        ASSERT_TRUE(sepbench::SeparateVocals(whole, mix, vWhole, err)) << err;
        ASSERT_TRUE(sepbench::SeparateVocals(sure, mix, vSure, err)) << err;
        ASSERT_TRUE(sepbench::SeparateVocals(combOnly, mix, vComb, err)) << err;
        const double sdrWhole = sepbench::SiSdr(voice, vWhole), sdrSure = sepbench::SiSdr(voice, vSure),
                     sdrComb = sepbench::SiSdr(voice, vComb);
        std::printf("channels %d: held vowels SI-SDR %.2f dB lifting whole frames, %.2f dB with the comb and a sure "
                    "network, %.2f dB with the comb alone\n", channels, sdrWhole, sdrSure, sdrComb);
        EXPECT_NEAR(sdrSure, sdrWhole, 0.3) << channels << " channels";
        EXPECT_GT(sdrComb, sdrWhole + 0.5) << channels << " channels";
    }
}

// The shipped gate keeps a sung voice first: a singer holding vowels over the song's
// chords, with vibrato or without, keeps her voice in the vocals within a decibel of
// the separator without the voice presence, in both layouts (a
// sampled choir's held vowels used to be taken for an instrument and lose most of
// their vocals).
TEST(VoiceLine, TheShippedGateKeepsHeldSungVowels)
{
    ModelParams on, off;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), on, err)) << err;
    ASSERT_TRUE(on.presenceWeights) << "the shipped model has a voice presence network";
    off = WithoutPresence(on);
    for (double vibrato : {45.0, 0.0})
        for (int channels : {2, 1}) {
            const Stems song = RenderStems(HeldVowelSong(channels, 14.0, vibrato));
            const double kept = VoiceHeldDb(on, song) - VoiceHeldDb(off, song);
            std::printf("channels %d, vibrato %.0f cents: the gate keeps %.2f dB of the held vowels the separator "
                        "without it keeps\n", channels, vibrato, kept);
            EXPECT_GT(kept, -1.0) << channels << " channels, vibrato " << vibrato;
        }
}

// With `learned_presence_wide_low`/`_high`, in stereo, where the vocal estimate lies out
// of phase between the channels the one-channel network may find the voice the stereo
// network does not. Networks of the test's own: the stereo one finds no voice anywhere,
// the one-channel one a voice everywhere; no line. A voice out of phase keeps its
// vocals with the keys and falls to the gate's floor without them; the same voice in
// the centre stays at the floor either way.
TEST(VoiceLine, AVoiceOutOfPhaseIsAskedOfTheOneChannelNetwork)
{
    TempFolder folder("voice_wide");
    const std::string none = ConstantNet(-20.0), voice = ConstantNet(20.0);
    folder.Write("split.txt", none.substr(0, none.rfind("mono.output")) + voice.substr(voice.rfind("mono.output")));
    ModelParams wide;
    ASSERT_TRUE(WithPresence(folder, "split.txt", wide));
    wide.presenceNetFloor = 0.02f;
    wide.presenceNetLineFloor = 0.0f;
    wide.presenceNetWideLow = 0.0f;
    wide.presenceNetWideHigh = 0.5f;
    ModelParams narrow = wide;
    narrow.presenceNetWideLow = narrow.presenceNetWideHigh = -1.0f;
    const ModelParams off = WithoutPresence(wide);
    const Stems spread = SpreadVoiceSong(-1.0), centred = SpreadVoiceSong(1.0);
    const double spreadOff = VoiceHeldDb(off, spread), centredOff = VoiceHeldDb(off, centred);
    const double spreadWide = VoiceHeldDb(wide, spread) - spreadOff, spreadNarrow = VoiceHeldDb(narrow, spread) - spreadOff;
    const double centredWide = VoiceHeldDb(wide, centred) - centredOff;
    const double centredNarrow = VoiceHeldDb(narrow, centred) - centredOff;
    std::printf("out of phase: %.1f dB with the keys, %.1f dB without; centred: %.1f and %.1f dB\n", spreadWide,
                spreadNarrow, centredWide, centredNarrow);
    EXPECT_GT(spreadWide, -1.0);
    EXPECT_LT(spreadNarrow, -20.0);
    EXPECT_LT(centredWide, -20.0);
    EXPECT_NEAR(centredWide, centredNarrow, 0.5);
}

// A sampled voice spread by a chorus effect sits out of phase between the channels: no
// singer is recorded so, nor is any instrument, so its place says nothing of whether it
// is a voice, and the gate keeps it within a decibel of the separator without the
// voice presence, as it keeps the same voice in the centre (the stereo network alone
// took such a voice for an instrument and lowered it most of the song).
TEST(VoiceLine, TheShippedGateKeepsAVoiceSpreadOutOfPhase)
{
    ModelParams on, off;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), on, err)) << err;
    off = WithoutPresence(on);
    for (double right : {-1.0, -0.5}) {
        const Stems song = SpreadVoiceSong(right);
        const double kept = VoiceHeldDb(on, song) - VoiceHeldDb(off, song);
        std::printf("right channel x %.1f: the gate keeps %.2f dB of the voice the separator without it keeps\n", right,
                    kept);
        EXPECT_GT(kept, -1.0) << "right channel x " << right;
    }
}

// In one channel the network is less sure of a voice than in stereo (no place between
// the channels to go by): a sampled voice under louder music gets 0.2 to 0.5 from it for
// seconds on end. The shipped one-channel gate rises from its floor at once and keeps
// the voice whole from 0.5 on: at 0.45 the vocals hold the voice within a decibel of the
// separator without the voice presence, at 0.25 within six (a gate rising from 0.3 to
// 0.85 kept -3.3 and -8.5 dB); where the network is sure there is none, the gate still
// keeps only its floor. The network is the test's own, one probability throughout.
TEST(VoiceLine, TheShippedOneChannelGateKeepsAVoiceTheNetworkDoubts)
{
    TempFolder folder("voice_doubt");
    const Stems song = RenderStems(HeldVowelSong(1, 14.0));
    ModelParams shipped;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), shipped, err)) << err;
    const double offDb = VoiceHeldDb(WithoutPresence(shipped), song);
    const struct { double prob; double above, below; } cases[] = {
        {0.45, -1.0, 0.1}, {0.25, -6.0, 0.1}, {1.0 / (1.0 + std::exp(20.0)), -20.0, -10.0}};
    for (const auto& c : cases) {
        ModelParams p;
        folder.Write("net.txt", ConstantNet(std::log(c.prob / (1.0 - c.prob))));
        ASSERT_TRUE(WithPresence(folder, "net.txt", p));
        const double kept = VoiceHeldDb(p, song) - offDb;
        std::printf("one channel, the network at %.2f: the gate keeps %.2f dB of the voice\n", c.prob, kept);
        EXPECT_GT(kept, c.above) << "the network at " << c.prob;
        EXPECT_LT(kept, c.below) << "the network at " << c.prob;
    }
}
