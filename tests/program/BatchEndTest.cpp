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
    // Another dialog over the main window dims it as the summary does: the close
    // question, answered with "取消", shows how the ended batch's start button looks
    // dimmed.
    bool DimmedStartButton(unsigned long main, XPixels& px)
    {
        if (!m_client.RequestClose(main)) return false;
        const unsigned long ask = WaitDialog(main, "提示", 60000);
        if (!ask) return false;
        const bool steady = WaitSteady(main, kStartButton, px);
        Answer(ask, "Escape");
        return steady && Gone(ask, 60000);
    }
    // Starts the batch and waits for its summary; the window as it was when the summary
    // had just come goes to px.
    unsigned long StartAndWaitSummary(unsigned long main, XPixels& px, int timeoutMs)
    {
        Click(main, kStartButtonX, kRowY);
        MoveTo(main, kWindowWidth / 2, 20);  // no hover on the start button
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            for (unsigned long w : Dialogs(main))
                if (m_client.Title(w) == "提示" && m_client.Capture(main, px)) return w;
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

    XPixels atSummary;
    const unsigned long summary = StartAndWaitSummary(main, atSummary, 180000);
    ASSERT_NE(summary, 0u) << "no summary after the batch";
    Shot(main, "xvfb_batch_summary");
    Answer(summary, "Escape");
    ASSERT_TRUE(Gone(summary, 60000));
    ASSERT_TRUE(WaitNoDialog(main, 60000));
    // The summary's capture may come before or after the dimming under the dialog is
    // painted (on a busy machine the dialog can map first): either way the start button
    // must already show the batch's end.
    XPixels ended, endedDimmed;
    ASSERT_TRUE(WaitSteady(main, kStartButton, ended));
    ASSERT_TRUE(DimmedStartButton(main, endedDimmed));
    EXPECT_LT(std::min(atSummary.Changed(ended, kStartButton), atSummary.Changed(endedDimmed, kStartButton)), 0.01)
        << "the start button did not show the batch's end when the summary came";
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
