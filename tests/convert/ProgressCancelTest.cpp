// Progress reports and cancellation of MediaConverter.
#include "ConvertTestUtil.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace bvtest;
using namespace convtest;

namespace {

class Progress : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }

    std::string Tone(const char* name, double seconds)
    {
        const Mix mix = ToneMix(seconds);
        std::string err;
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteMedia(path, mix, {}, &err)) << err;
        return path;
    }

    TempDir dir;
};

TEST_F(Progress, ReportsNeverGoBackAndASmallerFractionIsDropped)
{
    ProgressLog log;
    MediaConverter c;
    c.m_listener = &log;
    const struct { int64_t done, total; bool passed; } kSteps[] = {
        {30, 100, true}, {20, 100, false}, {20, 100, false}, {30, 100, true}, {500, 1000, true},
        {7, 0, false},        // an unknown duration has no fraction
        {-5, -1, false},
        {2000, 1000, true},   // more than the total is reported as the total
    };
    for (const auto& s : kSteps)
        EXPECT_EQ(c.ReportProgress(L"n", s.done, s.total), s.passed) << s.done << "/" << s.total;
    ASSERT_EQ(log.steps.size(), 4u);
    EXPECT_EQ(log.steps[2].done, 500);
    EXPECT_EQ(log.steps[3].done, 1000);
    EXPECT_EQ(log.steps[3].total, 1000);
    // A display name replaces the name the hook passes.
    c.m_displayName = L"shown";
    EXPECT_TRUE(c.ReportProgress(L"n", 1000, 1000));
    EXPECT_EQ(log.names.back(), L"shown");
    // A cleared run flag silences progress.
    c.m_runFlag.exchange(0);
    EXPECT_FALSE(c.ReportProgress(L"n", 1000, 1000));
}

TEST_F(Progress, AConversionReportsInOrderAndEndsWithOneHundredPercent)
{
    const std::string src = Tone("p.wav", 6.0);
    ProgressLog log;
    JobOptions job;
    job.allowStreamCopy = 0;
    job.progressInterval = 3;
    const ConvertResult r = RunConvert(src, dir.File("p.mp3"), job, &log);
    ASSERT_EQ(r.code, 0) << r.printed;
    ASSERT_GT(log.steps.size(), 5u);
    ExpectMonotonic(log.steps);
    ExpectMonotonic(log.reads);
    EXPECT_EQ(log.steps.back().done, 100);
    EXPECT_EQ(log.steps.back().total, 100);
    // Before the final report, the written time approached the input's duration.
    const auto& before = log.steps[log.steps.size() - 2];
    EXPECT_GT(double(before.done) / before.total, 0.9);
    EXPECT_EQ(log.names.front(), std::wstring(src.begin(), src.end()));
}

// A conversion measures its input as the probe does: an SWF's duration is
// MediaInfo's, in whole seconds (2 s for a 2.6 s file), not FFmpeg's estimate.
TEST_F(Progress, SwfDurationComesFromMediaInfoAsInTheProbe)
{
    Mix mix;
    mix.Add(Sine(440).LevelDb(-12).For(2.6));
    std::string err;
    const std::string src = dir.File("a.swf");
    ASSERT_TRUE(WriteMedia(src, mix, SwfOptions(), &err)) << err;
    ProgressLog log;
    JobOptions job;
    job.allowStreamCopy = 0;
    job.progressInterval = 1;
    job.keepVideo = 0;
    const ConvertResult r = RunConvert(src, dir.File("a.mp3"), job, &log);
    ASSERT_EQ(r.code, 0) << r.printed;
    ASSERT_FALSE(log.reads.empty());
    for (const ProgressStep& read : log.reads)
        EXPECT_EQ(read.total, 2000000);
}

TEST_F(Progress, ClearingTheRunFlagFromAnotherThreadStopsTheRunWithCodeZero)
{
    const std::string src = Tone("long.wav", 120.0);
    MediaConverter c;
    struct Listener : ProgressLog {
        std::atomic<int> seen{0};
        bool OnProgress(const std::wstring& n, int64_t d, int64_t t) override
        {
            ProgressLog::OnProgress(n, d, t);
            seen.fetch_add(1);
            return true;
        }
    } log;
    c.m_listener = &log;
    JobOptions job;
    job.allowStreamCopy = 0;
    int code = -1;
    testing::internal::CaptureStdout();
    std::thread worker([&] { code = c.Convert(src, dir.File("long.mp3"), job); });
    while (log.seen.load() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    c.m_runFlag.exchange(0);
    worker.join();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(printed, "");
    ASSERT_FALSE(log.steps.empty());
    EXPECT_NE(log.steps.back().total, 100);  // no final 100/100 after a stop
    EXPECT_LT(double(log.steps.back().done) / log.steps.back().total, 0.9);
}

// Each Convert runs its own job, with or without Release in between: the
// second call neither repeats the first one's answer nor skips its own output.
TEST_F(Progress, EachConvertWithoutReleaseRunsItsOwnJob)
{
    const std::string src = Tone("twice.wav", 1.0);
    MediaConverter c;
    testing::internal::CaptureStdout();
    const int first = c.Convert(dir.File("none.wav"), dir.File("x.mp3"), JobOptions());
    const int second = c.Convert(src, dir.File("y.mp3"), JobOptions());
    const int third = c.Convert(src, dir.File("z.wav"), JobOptions());
    testing::internal::GetCapturedStdout();
    EXPECT_LT(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(c.GetError().code, 0);
    for (const char* name : {"y.mp3", "z.wav"}) {
        ProbeInfo info;
        std::string err;
        ASSERT_TRUE(Probe(dir.File(name), info, &err)) << name << ": " << err;
        ASSERT_EQ(info.Count(StreamKind::Audio), 1) << name;
        EXPECT_NEAR(info.duration, 1.0, 0.1) << name;
    }
}

}  // namespace
