/*
 * Checks the record of options for one conversion job: its defaults, and who owns the argument
 * sets of its audio effects. Each effect holds a pointer to a set, so copying or assigning a job
 * must duplicate the sets; otherwise two jobs would change and free the same one. Releasing a set
 * clears the pointer, which makes a repeated release harmless.
 */
#include <gtest/gtest.h>

#include "JobOptions.h"

namespace {
// Creates a set through NewAEArg, stores one float in it and hands the pointer to the returned
// EffectArg; the set is not released here.
EffectArg MakeEffect(QAE::AEEffectType type, const char* name, float value)
{
    IAEArg* arg = nullptr;
    NewAEArg(arg);
    EXPECT_NE(arg, nullptr);
    arg->SetFloat(name, value);
    return EffectArg(type, arg);
}
} // namespace

TEST(JobOptions, Defaults)
{
    JobOptions o;
    EXPECT_TRUE(o.muxerName.empty());
    EXPECT_EQ(o.useHardwareEncoders, 1);
    EXPECT_EQ(o.keepVideo, 1);
    EXPECT_EQ(o.keepAudio, 1);
    EXPECT_EQ(o.keepSubtitles, 1);
    EXPECT_EQ(o.allowStreamCopy, 1);
    EXPECT_EQ(o.quality, 2);
    EXPECT_EQ(o.width, -1);
    EXPECT_EQ(o.height, -1);
    EXPECT_EQ(o.flacCompressionLevel, -1);
    EXPECT_EQ(o.audioBitRate, -1.0);
    EXPECT_EQ(o.sampleRate, -1);
    EXPECT_EQ(o.channels, -1);
    EXPECT_EQ(o.progressInterval, 1);
    EXPECT_EQ(o.frameRateNum, 0);
    EXPECT_EQ(o.frameRateDen, 1);
    for (int id : o.codecIds)
        EXPECT_EQ(id, 0);
    // INT64_MAX stands for a mix without a set end, and -1 below for a crop that is not set.
    EXPECT_EQ(o.edits.mixEnd, INT64_MAX);
    EXPECT_EQ(o.edits.cropLeft, -1);
    EXPECT_EQ(o.edits.keepAspect, 1);
    EXPECT_EQ(o.edits.paletteSelection, 1);
    EXPECT_TRUE(o.edits.effects.empty());
}

TEST(JobOptions, MixLengthWithDefaultEnd)
{
    StreamEditOptions e;
    e.mixStart = 1000;
    // The length is the end less the start, with no special case for the open end.
    EXPECT_EQ(e.MixLength(), INT64_MAX - 1000);
}

TEST(JobOptions, CopiesNeverShareArgumentSets)
{
    auto first = std::make_unique<JobOptions>();
    first->edits.effects.push_back(MakeEffect(QAE::AE_EFFECT_VOLUME, "volume_ratio", 2.0f));
    first->edits.effects.push_back(MakeEffect(QAE::AE_EFFECT_SEPARATION, "spleeter_type", 1.0f));
    first->tags.SetTitle(L"t");

    // Both jobs are on the heap so that the copy can be destroyed while the first is still in use.
    auto copy = std::make_unique<JobOptions>(*first);
    ASSERT_EQ(copy->edits.effects.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(copy->edits.effects[i].type, first->edits.effects[i].type);
        EXPECT_NE(copy->edits.effects[i].arg, nullptr);
        EXPECT_NE(copy->edits.effects[i].arg, first->edits.effects[i].arg);
    }
    float v = 0;
    // The value was stored under the literal "volume_ratio", so this read also proves that the
    // constant names the same key.
    EXPECT_TRUE(copy->edits.effects[0].arg->GetFloat(QAE::kArgVolumeRatio, &v));
    EXPECT_FLOAT_EQ(v, 2.0f);
    // If the sets were shared, this write would show up in the first job, and the reset after it
    // would free the set that job still reads.
    copy->edits.effects[0].arg->SetFloat(QAE::kArgVolumeRatio, 5.0f);
    copy.reset();
    // The first record is still usable and unchanged.
    EXPECT_TRUE(first->edits.effects[0].arg->GetFloat(QAE::kArgVolumeRatio, &v));
    EXPECT_FLOAT_EQ(v, 2.0f);
    EXPECT_EQ(first->tags.GetTitle(L""), L"t");

    JobOptions assigned;
    // Assignment to an existing job is separate code from copy construction, so it needs its own
    // check.
    assigned = *first;
    EXPECT_NE(assigned.edits.effects[1].arg, first->edits.effects[1].arg);
    EXPECT_TRUE(assigned.edits.effects[1].arg->GetFloat(QAE::kArgSeparationType, &v));
    EXPECT_FLOAT_EQ(v, 1.0f);
}

TEST(JobOptions, ReleasedElementsStayReleased)
{
    EffectArg e = MakeEffect(QAE::AE_EFFECT_VOLUME, "volume_ratio", 1.0f);
    ReleaseEffectArg(e);
    EXPECT_EQ(e.arg, nullptr);
    ReleaseEffectArg(e);  // a second release does nothing
    EffectArg copy = e;   // copying an element without a set gives none
    EXPECT_EQ(copy.arg, nullptr);
    IAEArg* holder = nullptr;
    ReleaseAEArg(holder);
    EXPECT_EQ(holder, nullptr);
}
