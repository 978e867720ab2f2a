// How a batch ends in the real program: the summary comes once the window shows the
// batch's end (the start button's text back, the rows' last state), and a batch whose
// outputs cannot be created ends too, says so, and leaves the program ready for the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

class BatchEnd : public RealProgram {
protected:
    // Another dialog over the main window disables it as the summary does: the close
    // question, answered with "取消", shows how the ended batch's window looks then.
    bool EndedUnderADialog(unsigned long main, const XRect& area, XPixels& px)
    {
        if (!m_client.RequestClose(main)) return false;
        const unsigned long ask = WaitDialog(main, "提示", 60000);
        if (!ask) return false;
        const bool steady = WaitSteadyOwn(main, area, px);
        Answer(ask, "Escape");
        return steady && Gone(ask, 60000);
    }
    // Starts the batch and waits for its summary; what the main window itself showed
    // (not the mask over it) when the summary had just come goes to own, the screen's
    // view of the main window to px.
    unsigned long StartAndWaitSummary(unsigned long main, XPixels& px, int timeoutMs, XPixels* own = nullptr)
    {
        Click(main, kStartButtonX, kRowY);
        MoveTo(main, kWindowWidth / 2, 20);  // no hover on the start button
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            for (unsigned long w : Dialogs(main))
                if (m_client.Title(w) == "提示" && (!own || m_client.CaptureOwn(main, *own)) &&
                    m_client.Capture(main, px))
                    return w;
            Pause(20);
        }
        return 0;
    }
};

TEST_F(BatchEnd, TheSummaryComesAfterTheWindowShowsTheBatchsEnd)
{
    const std::string song = m_media.File("song.wav");
    std::string err;
    ASSERT_TRUE(WriteMedia(song, Mix().Add(Voice().LevelDb(-8).For(4)).Add(Sine(220).LevelDb(-20).For(4)), {}, &err))
        << err;
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "1"}}}}));
    const unsigned long main = StartAndWaitMain();
    ASSERT_NE(main, 0u) << "the main window did not show";
    DropAndWaitListed(main, {song});
    // The server keeps the main window's own pixels from here on, while nothing covers
    // it: the summary's mask will lie over the whole window.
    const XRect work{7, kWorkTop, kWindowWidth - 14, kWorkBottom - kWorkTop};
    XPixels listed;
    ASSERT_TRUE(WaitSteadyOwn(main, work, listed)) << "the window's own pixels cannot be read";

    XPixels atSummary, ownAtSummary;
    const unsigned long summary = StartAndWaitSummary(main, atSummary, 180000, &ownAtSummary);
    ASSERT_NE(summary, 0u) << "no summary after the batch";
    Shot(main, "xvfb_batch_summary");
    Answer(summary, "Escape");
    ASSERT_TRUE(Gone(summary, 60000));
    ASSERT_TRUE(WaitNoDialog(main, 60000));
    XPixels ended, endedUnder;
    ASSERT_TRUE(WaitSteadyOwn(main, work, ended));
    ASSERT_TRUE(EndedUnderADialog(main, work, endedUnder));
    EXPECT_GT(ended.Changed(listed, work), 0.0) << "the batch's end changed nothing in the list";
    // The start button and the rows, as the window itself drew them when the summary
    // came, are the batch's end (the window disabled under a dialog or not).
    for (const XRect& area : {kStartButton, work})
        EXPECT_LT(std::min(ownAtSummary.Changed(ended, area), ownAtSummary.Changed(endedUnder, area)), 0.01)
            << "the window did not show the batch's end when the summary came (area at y " << area.y << ")";
}

TEST_F(BatchEnd, ABatchWhoseOutputCannotBeCreatedEndsAndSaysSo)
{
    const std::string song = m_media.File("song.wav");
    std::string err;
    ASSERT_TRUE(WriteMedia(song, Mix().Add(Voice().LevelDb(-8).For(2)), {}, &err)) << err;
    // A folder below /proc can never be created.
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "1"}}},
                                                   {"Audio",
                                                    {{"output_original_dir", "0"},
                                                     {"output_dir_name", "/proc/no such folder/outputs/"}}}}));
    const unsigned long main = StartAndWaitMain();
    ASSERT_NE(main, 0u) << "the main window did not show";
    DropAndWaitListed(main, {song});
    XPixels ready;
    ASSERT_TRUE(WaitSteady(main, kStartButton, ready));

    // Twice: the first batch's end leaves the program ready for the next one.
    for (int batch = 1; batch <= 2; ++batch) {
        XPixels atSummary;
        const unsigned long summary = StartAndWaitSummary(main, atSummary, 60000);
        ASSERT_NE(summary, 0u) << "batch " << batch << " did not end with a summary";
        XPixels shown;
        EXPECT_TRUE(WaitPainted(summary, shown));
        Shot(main, "xvfb_batch_no_output_summary");
        Answer(summary, "Escape");
        ASSERT_TRUE(Gone(summary, 60000));
        ASSERT_TRUE(WaitNoDialog(main, 60000));
        // The pointer crosses the button once more: a hover left from the click ends.
        MoveTo(main, kStartButtonX, kRowY);
        MoveTo(main, kWindowWidth / 2, 20);
        XPixels after;
        ASSERT_TRUE(WaitSteady(main, kStartButton, after));
        EXPECT_LT(after.Changed(ready, kStartButton), 0.01) << "batch " << batch << ": the start button still says the batch runs";
    }
    EXPECT_FALSE(std::filesystem::exists("/proc/no such folder"));
}

}  // namespace
