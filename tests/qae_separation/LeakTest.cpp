// Recordings with no voice at all: how much of them the vocals stem keeps, as the
// evaluation tool's leak measure (bv_sepeval --leak) reports it on a folder of files.

#include "PresenceFixture.h"

#include "Baselines.h"
#include "Leak.h"
#include "WavIo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace bvtest;
using namespace septest;

namespace {

// Leak allowed for the centred lead instrument, dB of the mix.
constexpr double kLeadLeakDb = -15.0;

} // namespace

TEST(SeparationLeak, LeakIsTheVocalsEnergyOverTheMix)
{
    sepbench::Audio mix = ToAudio(Render(SongMix(2, 2.0)));
    sepbench::Audio half = mix;
    for (auto& ch : half.ch)
        for (float& v : ch)
            v *= 0.5f;
    EXPECT_NEAR(sepbench::LeakDb(mix, half), -6.0206, 1e-3);
    EXPECT_NEAR(sepbench::LeakDb(mix, mix), 0.0, 1e-9);
    sepbench::Audio silent = mix;
    for (auto& ch : silent.ch)
        std::fill(ch.begin(), ch.end(), 0.0f);
    EXPECT_EQ(sepbench::LeakDb(mix, silent), sepbench::kLeakFloorDb);
    EXPECT_EQ(sepbench::LeakDb(silent, silent), sepbench::kLeakFloorDb);
}

TEST(SeparationLeak, SummaryGivesTheMeanTheEnergyMeanAndTheLargest)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        std::vector<double> db;
        double mean, energyMean, largest;
    };
    const Case cases[] = {
        {{-10.0, -20.0}, -15.0, -12.5964, -10.0},              // the louder leak weighs most
        {{-10.0, nan, -20.0}, -15.0, -12.5964, -10.0},         // n/a cells are skipped
        {{-6.0}, -6.0, -6.0, -6.0},                            // one file: all three alike
        {{0.0, -120.0, -120.0, -120.0}, -90.0, -6.0206, 0.0},  // one full leak among silent ones
    };
    for (const auto& c : cases) {
        const sepbench::LeakSummary s = sepbench::SummariseLeak(c.db);
        EXPECT_NEAR(s.meanDb, c.mean, 1e-3) << c.db.size() << " cells";
        EXPECT_NEAR(s.energyMeanDb, c.energyMean, 1e-3) << c.db.size() << " cells";
        EXPECT_NEAR(s.largestDb, c.largest, 1e-9) << c.db.size() << " cells";
    }
    const sepbench::LeakSummary none = sepbench::SummariseLeak({nan, nan});
    EXPECT_TRUE(std::isnan(none.meanDb) && std::isnan(none.energyMeanDb) && std::isnan(none.largestDb));
    EXPECT_TRUE(std::isnan(sepbench::SummariseLeak({}).energyMeanDb));
}

TEST(SeparationLeak, FolderOfRecordingsIsMeasuredPerFileAndLayout)
{
    TempFolder dir("leak");
    std::string err;
    // A stereo and a one-channel instrumental, named so that the order is known.
    ASSERT_TRUE(sepbench::WriteWav((dir.dir / "b_stereo.wav").string(), ToAudio(Render(LeadInstrumentMix(2, 6.0))), err))
        << err;
    ASSERT_TRUE(sepbench::WriteWav((dir.dir / "a_mono.wav").string(), ToAudio(Render(LeadInstrumentMix(1, 6.0))), err))
        << err;
    dir.Write("notes.txt", "not a recording");

    sepbench::LeakOptions o;
    o.methods = {"mix", "karaoke", "ours"};
    std::string modelError;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), o.ours, modelError)) << modelError;
    o.seconds = 5.0;
    sepbench::LeakResult r;
    ASSERT_TRUE(sepbench::MeasureLeak(dir.dir.string(), o, r, err)) << err;
    ASSERT_EQ(r.files, (std::vector<std::string>{"a_mono.wav", "b_stereo.wav"}));
    for (const char* layout : {"stereo", "mono"})
        for (const auto& m : o.methods)
            ASSERT_EQ(r.db[layout][m].size(), 2u) << layout << " " << m;
    // A one-channel file has no stereo layout; the mix itself is all of the mix.
    EXPECT_TRUE(std::isnan(r.db["stereo"]["ours"][0]));
    EXPECT_NEAR(r.db["stereo"]["mix"][1], 0.0, 1e-6);
    EXPECT_NEAR(r.db["mono"]["mix"][0], 0.0, 1e-6);
    EXPECT_NEAR(r.db["mono"]["mix"][1], 0.0, 1e-6);
    // The mid/side trick keeps the centre and the instruments panned near it.
    EXPECT_LT(r.db["stereo"]["karaoke"][1], -0.1);
    EXPECT_GT(r.db["stereo"]["karaoke"][1], -6.0);
    for (const char* layout : {"stereo", "mono"})
        for (size_t f = 0; f < 2; ++f) {
            const double x = r.db[layout]["ours"][f];
            if (!std::isnan(x)) {
                EXPECT_LT(x, -1.0) << layout << " " << r.files[f];
            }
        }

    o.methods = {"irm"};
    EXPECT_FALSE(sepbench::MeasureLeak(dir.dir.string(), o, r, err));
    EXPECT_NE(err.find("irm"), std::string::npos) << err;
    TempFolder empty("leak_empty");
    o.methods = {"mix"};
    EXPECT_FALSE(sepbench::MeasureLeak(empty.dir.string(), o, r, err));
    EXPECT_NE(err.find("no .wav"), std::string::npos) << err;
}

// The hard case of an instrumental: a lead instrument in the centre playing the
// melody where a voice would sing. Its steady harmonic notes are not a voice, so the
// vocals stem keeps little of the mix, far less than the repetition model alone.
TEST(SeparationLeak, CentredLeadInstrumentStaysOutOfTheVocals)
{
    for (int channels : {2, 1}) {
        sepbench::Audio mix = ToAudio(Render(LeadInstrumentMix(channels, 16.0)));
        QAE::sep::ModelParams ours;
        std::string err;
        ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), ours, err)) << err;
        sepbench::Audio vOurs, vRepet;
        ASSERT_TRUE(sepbench::SeparateVocals(ours, mix, vOurs, err)) << err;
        ASSERT_TRUE(sepbench::SeparateVocals(sepbench::RepetSimParams(ours, false), mix, vRepet, err)) << err;
        const double leak = sepbench::LeakDb(mix, vOurs), repet = sepbench::LeakDb(mix, vRepet);
        std::printf("channels %d: vocals stem %.1f dB of the mix (REPET-SIM %.1f dB)\n", channels, leak, repet);
        EXPECT_LT(leak, kLeadLeakDb) << channels << " channels";
        EXPECT_LT(leak, repet - 6.0) << channels << " channels";
    }
}

// The voice presence decision (a model setting the shipped model leaves off): the lead
// instrument's held notes take the final mask down to its floor, while a sung line
// (vibrato, glides) keeps its vocals.
TEST(SeparationLeak, VoicePresenceLowersTheLeadInstrumentAndKeepsTheVoice)
{
    QAE::sep::ModelParams off;
    std::string err;
    ASSERT_TRUE(QAE::sep::LoadModel(ShippedModelFolder(), off, err)) << err;
    off.presenceCents = 0.0f;
    QAE::sep::ModelParams on = off;
    on.presenceCents = 2.5f;
    on.presenceFloor = 0.05f;
    for (int channels : {2, 1}) {
        sepbench::Audio lead = ToAudio(Render(LeadInstrumentMix(channels, 16.0)));
        sepbench::Audio vOn, vOff;
        ASSERT_TRUE(sepbench::SeparateVocals(on, lead, vOn, err)) << err;
        ASSERT_TRUE(sepbench::SeparateVocals(off, lead, vOff, err)) << err;
        const double leakOn = sepbench::LeakDb(lead, vOn), leakOff = sepbench::LeakDb(lead, vOff);
        std::printf("channels %d: lead instrument in the vocals %.1f dB, without the presence decision %.1f dB\n",
                    channels, leakOn, leakOff);
        EXPECT_LT(leakOn, leakOff - 6.0) << channels << " channels";

        Stems st = RenderStems(SongMix(channels, 16.0));
        sepbench::Audio song = ToAudio(st.mix);
        ASSERT_TRUE(sepbench::SeparateVocals(on, song, vOn, err)) << err;
        ASSERT_TRUE(sepbench::SeparateVocals(off, song, vOff, err)) << err;
        const double kept = sepbench::LeakDb(vOff, vOn);
        std::printf("channels %d: the sung song's vocals keep %.2f dB of their energy\n", channels, kept);
        EXPECT_GT(kept, -1.0) << channels << " channels";
    }
}
