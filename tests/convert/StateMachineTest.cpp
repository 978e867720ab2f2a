// The machine's run loop under hooks, and the convert hook's frame thinning.
#include "AvHandles.h"
#include "ConvertTestUtil.h"

#include <algorithm>
#include <functional>
#include <set>

using namespace bvtest;
using namespace convtest;

namespace {

// A hook driven by a function, counting its calls.
struct FnHook : IStateMachineHook {
    std::function<void(ConvertStateMachine&)> fn;
    int calls = 0;
    int StatePrepare(ConvertStateMachine& m) override
    {
        ++calls;
        if (fn)
            fn(m);
        return 0;
    }
};

class StateMachine : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }
    void SetUp() override
    {
        const Mix mix = ToneMix(1);
        std::string err;
        ASSERT_TRUE(WriteMedia(dir.File("in.wav"), mix, {}, &err)) << err;
    }
    TempDir dir;
};

TEST_F(StateMachine, AHookThatEndsTheRunAtOnceRunsNoState)
{
    ConvertStateMachine m(JobOptions(), dir.File("in.wav"), dir.File("out.mp3"));
    FnHook hook;
    hook.fn = [](ConvertStateMachine& mm) { mm.m_nextState = kStateEnd; };
    m.SetHook(&hook);
    EXPECT_EQ(m.Run(), 0);
    EXPECT_EQ(m.m_demuxer, nullptr);
    EXPECT_EQ(hook.calls, 1);
    // An ended machine returns at once; the hook is not called again.
    EXPECT_EQ(m.Run(), 0);
    EXPECT_EQ(hook.calls, 2);  // the hook sees the end state, then the loop leaves
}

TEST_F(StateMachine, AStopInTheFirstCallLetsExactlyTheInitialStateRun)
{
    ConvertStateMachine m(JobOptions(), dir.File("in.wav"), dir.File("out.mp3"));
    FnHook hook;
    hook.fn = [](ConvertStateMachine& mm) { mm.Stop(); };
    m.SetHook(&hook);
    EXPECT_EQ(m.Run(), 0);
    EXPECT_NE(m.m_demuxer, nullptr);
    EXPECT_EQ(m.m_lastState, kStateInit);
    EXPECT_EQ(m.m_nextState, kStateDeMux);
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(m.Run(), 0);  // stopped stays stopped
    EXPECT_EQ(hook.calls, 1);
}

TEST_F(StateMachine, AnUnknownStateEndsTheRunWithAnError)
{
    ConvertStateMachine m(JobOptions(), dir.File("in.wav"), dir.File("out.mp3"));
    FnHook hook;
    hook.fn = [](ConvertStateMachine& mm) { mm.m_nextState = 42; };
    m.SetHook(&hook);
    EXPECT_EQ(m.Run(), AVERROR_BUG);
    EXPECT_EQ(m.m_error.where, "ConvertStateMachine::Run");
}

TEST_F(StateMachine, ResetStartsAgainAtTheInitialStateWithoutHookOrStaleStreams)
{
    ConvertStateMachine m(JobOptions(), dir.File("in.wav"), dir.File("out.mp3"));
    ASSERT_EQ(m.Run(), 0);
    EXPECT_EQ(m.m_nextState, kStateEnd);
    EXPECT_NE(m.m_inputStreams[AVMEDIA_TYPE_AUDIO], nullptr);
    m.Reset();
    EXPECT_EQ(m.m_nextState, kStateInit);
    EXPECT_EQ(m.m_lastState, kStateError);
    EXPECT_EQ(m.m_hook, nullptr);
    for (int s = 0; s < kStreamSlots; ++s) {
        EXPECT_EQ(m.m_inputStreams[s], nullptr);
        EXPECT_EQ(m.m_outputStreams[s], nullptr);
    }
    EXPECT_EQ(m.Run(), 0);
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("out.mp3"), info));
    EXPECT_NEAR(info.duration, 1.0, 0.1);
}

TEST_F(StateMachine, AnAudioRunTakesTheDocumentedPathAndDrainsAtTheEnd)
{
    ConvertStateMachine m(JobOptions(), dir.File("in.wav"), dir.File("out.m4a"));
    FnHook hook;
    std::vector<int> order;
    hook.fn = [&](ConvertStateMachine& mm) { order.push_back(mm.m_nextState); };
    m.SetHook(&hook);
    m.m_options.allowStreamCopy = 0;
    ASSERT_EQ(m.Run(), 0);
    // Every transition is one the states define.
    const std::set<std::pair<int, int>> allowed = {
        {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 4}, {4, 3}, {3, 2}, {2, 1}, {1, 1}, {1, 6},
        {6, 2}, {2, 6}, {6, 3}, {3, 6}, {6, 4}, {4, 6}, {6, 7}};
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_TRUE(allowed.count({order[i - 1], order[i]})) << order[i - 1] << "->" << order[i];
    // The end drains decoder, converter and encoder before the trailer.
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order.back(), kStateEnd);
    const auto firstFlush = std::find(order.begin(), order.end(), kStateFlush) - order.begin();
    const std::vector<int> tail(order.begin() + firstFlush, order.end());
    const std::vector<int> drain = {kStateFlush, kStateDeCode, kStateFlush, kStateConvert};
    EXPECT_NE(std::search(tail.begin(), tail.end(), drain.begin(), drain.end()), tail.end());
}

TEST_F(StateMachine, AStaleRecordOfARecoveredErrorDoesNotStandForTheRealFailure)
{
    const Mix mix = ToneMix(20);
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("long.wav"), mix, {}, &err)) << err;
    JobOptions job;
    job.muxerName = "wav";
    job.allowStreamCopy = 0;
    ConvertStateMachine m(job, dir.File("long.wav"), "/dev/full");
    FnHook hook;
    // As if a read had failed once and the next read had gone on.
    hook.fn = [](ConvertStateMachine& mm) {
        if (mm.m_lastState == kStateInit && mm.m_demuxer)
            mm.m_demuxer->m_error.SetError(AVERROR(EIO), "MCDeMuxerBase::GetStreamPacket");
    };
    m.SetHook(&hook);
    EXPECT_EQ(m.Run(), AVERROR(ENOSPC));
    EXPECT_EQ(m.m_error.where, "StateMux::StateHandle");
}

TEST_F(StateMachine, AFailureWithoutAnyRecordStillFailsTheRun)
{
    ConvertStateMachine m(JobOptions(), dir.File("in.wav"), dir.File("out.mp3"));
    FnHook hook;
    // Straight to the error state, as a step that recorded nothing would go.
    hook.fn = [](ConvertStateMachine& mm) {
        if (mm.m_lastState == kStateError && mm.m_nextState == kStateInit)
            mm.m_nextState = kStateError;
    };
    m.SetHook(&hook);
    EXPECT_LT(m.Run(), 0);
    EXPECT_FALSE(m.m_error.message.empty());
    EXPECT_EQ(m.m_error.where, "StateError::StateHandle");
}

TEST_F(StateMachine, TextSubtitlesAreCarriedToTheLastCue)
{
    const Mix mix = ToneMix(3);
    const WriteOptions v = VideoOptions(96, 64);
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("clip.mkv"), mix, v, &err)) << err;
    ASSERT_TRUE(WriteText(dir.File("cues.srt"), "1\n00:00:00,200 --> 00:00:00,800\nOne\n\n"
                                               "2\n00:00:01,000 --> 00:00:01,500\nTwo\n\n"
                                               "3\n00:00:02,000 --> 00:00:02,600\nThree\n"));
    const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + dir.File("clip.mkv") + "' -i '" + dir.File("cues.srt") +
                            "' -map 0 -map 1 -c copy '" + dir.File("subs.mkv") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    JobOptions job;
    job.allowStreamCopy = 0;
    const ConvertResult r = RunConvert(dir.File("subs.mkv"), dir.File("out.mkv"), job);
    ASSERT_EQ(r.code, 0) << r.printed;
    AVFormatContext* ic = nullptr;
    ASSERT_EQ(avformat_open_input(&ic, dir.File("out.mkv").c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
    const int si = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    ASSERT_GE(si, 0);
    AVPacket* pkt = av_packet_alloc();
    std::vector<double> starts;
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == si)
            starts.push_back(pkt->pts * av_q2d(ic->streams[si]->time_base));
        av_packet_unref(pkt);
    }
    FreeHandle<AVPacketPtr>(pkt);
    FreeHandle<AVInputFormatContextPtr>(ic);
    ASSERT_EQ(starts.size(), 3u);  // the last cue, held by the decoder, is drained at the end
    EXPECT_NEAR(starts[2], 2.0, 0.05);
}

// Stands in front of the machine's open demuxer (which keeps its input, and
// which the input's I/O asks whether to give up): reads fail a given number of
// times in a row (all of them when the count is negative), the rest are the
// real ones.
class FlakyDeMuxer : public MCDeMuxerBase {
public:
    FlakyDeMuxer(std::unique_ptr<MCDeMuxerBase> inner, int failures) : m_inner(std::move(inner)), m_failures(failures)
    {
        m_fmtCtx = m_inner->m_fmtCtx;  // lent: the inner demuxer closes it
        m_videoIndex = m_inner->m_videoIndex;
        m_audioIndex = m_inner->m_audioIndex;
        m_subtitleIndex = m_inner->m_subtitleIndex;
    }
    ~FlakyDeMuxer() override { m_fmtCtx = nullptr; }
    int GetStreamPacket(AVPacket* packet) override
    {
        if (m_failures != 0 && ++m_reads > 5) {
            if (m_failures > 0)
                --m_failures;
            av_packet_unref(packet);
            m_error.SetError(AVERROR(EIO), "MCDeMuxerBase::GetStreamPacket");
            return AVERROR(EIO);
        }
        return m_inner->GetStreamPacket(packet);
    }
    std::unique_ptr<MCDeMuxerBase> m_inner;
    int m_failures;
    int m_reads = 0;
};

// Puts a flaky demuxer in front of the machine's input right after set-up.
void MakeFlaky(ConvertStateMachine& m, int failures)
{
    m.m_demuxer = std::make_unique<FlakyDeMuxer>(std::move(m.m_demuxer), failures);
}

TEST_F(StateMachine, ReadErrorsAreSkippedButAnInputThatKeepsFailingEndsTheRun)
{
    const struct { int failures; int code; } kCases[] = {{5, 0}, {-1, AVERROR(EIO)}};
    for (const auto& c : kCases) {
        ConvertStateMachine m(JobOptions(), dir.File("in.wav"), dir.File("out.mp3"));
        FnHook hook;
        hook.fn = [&](ConvertStateMachine& mm) {
            if (mm.m_lastState == kStateInit && mm.m_nextState == kStateDeMux)
                MakeFlaky(mm, c.failures);
        };
        m.SetHook(&hook);
        EXPECT_EQ(m.Run(), c.code) << c.failures;
        if (c.code != 0) {
            EXPECT_EQ(m.m_error.where, "MCDeMuxerBase::GetStreamPacket");
            EXPECT_LT(hook.calls, 200);  // a bounded number of reads, not a loop for ever
        } else {
            EXPECT_FALSE(m.m_demuxer->m_error.IsFilled());  // recovered: no stale record left
        }
    }
}

TEST_F(StateMachine, TheFrameGridThinsA50FpsInputToHalfWithFactorOneHalf)
{
    const Mix mix = ToneMix(2);
    const WriteOptions v = VideoOptions(96, 64, 50);
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("fifty.mp4"), mix, v, &err)) << err;
    auto countVideo = [](const std::string& path) {
        AVFormatContext* ic = nullptr;
        int frames = 0;
        if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) == 0 && avformat_find_stream_info(ic, nullptr) >= 0) {
            const int vi = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            AVPacket* pkt = av_packet_alloc();
            while (av_read_frame(ic, pkt) >= 0) {
                frames += pkt->stream_index == vi;
                av_packet_unref(pkt);
            }
            FreeHandle<AVPacketPtr>(pkt);
        }
        FreeHandle<AVInputFormatContextPtr>(ic);
        return frames;
    };
    JobOptions job;
    job.allowStreamCopy = 0;
    ASSERT_EQ(RunConvert(dir.File("fifty.mp4"), dir.File("all.mkv"), job).code, 0);
    // The hook keeps every second picture; the frame converter fills the
    // encoder's constant rate, so the output rate is halved along with it.
    job.frameRateFactor = 0.5;
    job.frameRateNum = 25;
    job.frameRateDen = 1;
    ASSERT_EQ(RunConvert(dir.File("fifty.mp4"), dir.File("half.mkv"), job).code, 0);
    EXPECT_NEAR(countVideo(dir.File("all.mkv")), 100, 2);
    EXPECT_NEAR(countVideo(dir.File("half.mkv")), 50, 2);
}

}  // namespace
