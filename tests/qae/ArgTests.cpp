// Argument sets: named values, kinds, copies that never share storage, release.
#include <gtest/gtest.h>
#include <qae/QAE.h>

#include <string>

namespace {

// Checks the library's argument sets through its public calls, then the effect factory and the
// sample format mapping. Each argument test fills a set by name, reads it back through typed
// getters that report success and write to an out-parameter, and compares value, kind and count.
// The holder creates a set on construction and releases it on destruction, so a failed assertion
// that leaves a test early still frees it. Release takes the pointer's address and nulls it, which
// lets a test release a held set early.
struct ArgHolder {
    QAE::IAEArg* p = QAE::__gnrArg();
    ~ArgHolder() { QAE::__releaseArg(&p); }
};

TEST(QaeArg, StoresEachKindUnderItsName)
{
    ArgHolder a;
    ASSERT_NE(a.p, nullptr);
    EXPECT_EQ(a.p->SetString("mix_file_name", "/tmp/\xE4\xB8\xAD.wav"), 0);
    EXPECT_EQ(a.p->SetBool("mix_repeat", true), 0);
    EXPECT_EQ(a.p->SetFloat("volume_ratio", 1.5f), 0);
    // This value needs 63 bits. A detour through double, with its 53-bit mantissa, would round it
    // to 2^63 and the comparison below would fail.
    EXPECT_EQ(a.p->SetInt64("mix_nmb", 9223372036854775807LL - 5), 0);
    EXPECT_EQ(a.p->SetInt("spleeter_type", 1), 0);

    const char* s = nullptr;
    ASSERT_TRUE(a.p->GetString("mix_file_name", &s));
    EXPECT_STREQ(s, "/tmp/\xE4\xB8\xAD.wav");
    bool b = false;
    ASSERT_TRUE(a.p->GetBool("mix_repeat", &b));
    EXPECT_TRUE(b);
    float f = 0;
    ASSERT_TRUE(a.p->GetFloat("volume_ratio", &f));
    EXPECT_EQ(f, 1.5f);
    int64_t big = 0;
    ASSERT_TRUE(a.p->GetInt64("mix_nmb", &big));
    EXPECT_EQ(big, 9223372036854775807LL - 5);
    // Starts at a value other than the stored 1, so a getter that reports success without writing
    // is caught.
    int32_t i = -1;
    ASSERT_TRUE(a.p->GetInt("spleeter_type", &i));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(a.p->Count(), 5);
    EXPECT_EQ(a.p->GetKind("mix_nmb"), QAE::AE_ARG_INT64);
    EXPECT_EQ(a.p->GetKind("absent"), QAE::AE_ARG_NONE);
}

TEST(QaeArg, KindsConvertOnlyWhereMeaningful)
{
    ArgHolder a;
    a.p->SetString("text", "1.5");
    a.p->SetInt("small", 7);
    // Above the 32-bit maximum of 2147483647; cut to its low 32 bits it would read as 705032704.
    a.p->SetInt64("wide", 5000000000LL);
    float f = -1;
    EXPECT_FALSE(a.p->GetFloat("text", &f)) << "text is never read as a number";
    // A refused read leaves the caller's variable as it was.
    EXPECT_EQ(f, -1);
    ASSERT_TRUE(a.p->GetFloat("small", &f));
    EXPECT_EQ(f, 7.0f);
    int32_t i = 0;
    EXPECT_FALSE(a.p->GetInt("wide", &i)) << "a 64-bit value beyond 32 bits is not truncated";
    const char* s = nullptr;
    EXPECT_FALSE(a.p->GetString("small", &s));
    EXPECT_FALSE(a.p->GetBool("absent", nullptr));
}

TEST(QaeArg, SettingANameAgainReplacesValueAndKind)
{
    ArgHolder a;
    a.p->SetFloat("x", 2.0f);
    a.p->SetString("x", "now text");
    EXPECT_EQ(a.p->Count(), 1);
    EXPECT_EQ(a.p->GetKind("x"), QAE::AE_ARG_STRING);
    EXPECT_EQ(a.p->SetInt(nullptr, 1), -1);
}

TEST(QaeArg, CopiesAreDeepAndIndependent)
{
    ArgHolder src, dst;
    src.p->SetString("spleeter_model_path", "/opt/models/2stems");
    src.p->SetInt("spleeter_type", 0);
    // Present only in the destination, so a copy that merged would leave it behind.
    dst.p->SetFloat("stale", 3.0f);
    ASSERT_EQ(dst.p->CopyFrom(src.p), 0);
    EXPECT_EQ(dst.p->GetKind("stale"), QAE::AE_ARG_NONE) << "CopyFrom replaces, it does not merge";

    // Changing or releasing the source leaves the copy intact.
    src.p->SetString("spleeter_model_path", "changed");
    // Nulls src.p, so the holder's destructor later releases a null pointer, which does nothing.
    QAE::__releaseArg(&src.p);
    EXPECT_EQ(src.p, nullptr);
    const char* s = nullptr;
    ASSERT_TRUE(dst.p->GetString("spleeter_model_path", &s));
    EXPECT_STREQ(s, "/opt/models/2stems");
    int32_t t = -1;
    ASSERT_TRUE(dst.p->GetInt("spleeter_type", &t));
    EXPECT_EQ(t, 0);

    // Copying from null succeeds and empties the set.
    ASSERT_EQ(dst.p->CopyFrom(nullptr), 0);
    EXPECT_EQ(dst.p->Count(), 0);
}

TEST(QaeArg, ReleaseNullsThePointerAndAcceptsNull)
{
    QAE::IAEArg* p = QAE::__gnrArg();
    QAE::__releaseArg(&p);
    EXPECT_EQ(p, nullptr);
    QAE::__releaseArg(&p);      // already null: nothing happens
    QAE::__releaseArg(nullptr);
}

TEST(QaeEffect, UnknownTypesGiveNullKnownTypesTheirType)
{
    for (int t : {0, 1, 2, 3, 4, 7, 11, 12, -1, 1000}) EXPECT_EQ(QAE::__gnrEffect(QAE::AEEffectType(t)), nullptr) << t;
    for (int t : {5, 6, 8, 9, 10}) {
        QAE::IAEEffect* e = QAE::__gnrEffect(QAE::AEEffectType(t));
        ASSERT_NE(e, nullptr) << t;
        EXPECT_EQ(int(e->GetType()), t);
        ASSERT_NE(e->GetArgSink(), nullptr);
        QAE::__releaseEffect(&e);
        EXPECT_EQ(e, nullptr);
    }
}

TEST(QaeFormat, FfmpegFormatsMapBothWays)
{
    // Covers every format, packed and planar; the round trip also proves that no two share one
    // library value.
    for (int f = AV_SAMPLE_FMT_U8; f < AV_SAMPLE_FMT_NB; ++f) {
        QAE::AESmplFmt ae = QAE::__FffmtToAefmt(f);
        ASSERT_NE(ae, QAE::AE_SMPL_NONE) << av_get_sample_fmt_name(AVSampleFormat(f));
        EXPECT_EQ(QAE::__AefmtToFffmt(ae), f);
    }
    EXPECT_EQ(QAE::__FffmtToAefmt(AV_SAMPLE_FMT_NONE), QAE::AE_SMPL_NONE);
    // AV_SAMPLE_FMT_NB is one past the last real format, so it must be refused like NONE.
    EXPECT_EQ(QAE::__FffmtToAefmt(AV_SAMPLE_FMT_NB), QAE::AE_SMPL_NONE);
    EXPECT_EQ(QAE::__AefmtToFffmt(QAE::AE_SMPL_NONE), -1);
}

}  // namespace
