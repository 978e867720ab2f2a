// The main window's tips as a user first meets them: the pointer resting on a caption
// button shows the button's tip in a small window 24 pixels below the pointer, with its
// text drawn. The tip's window is made only then, so this is its first use.
#include <gtest/gtest.h>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

TEST_F(RealProgram, TheFirstTipShowsBelowThePointerWithItsText)
{
    int start = 0;
    const unsigned long main = StartAndWaitMain(&start);
    ASSERT_NE(main, 0u) << "the main window did not show";
    XRect frame;
    ASSERT_TRUE(m_client.Geometry(main, frame));
    EXPECT_TRUE(Dialogs(main).empty()) << "a window shows before the pointer came";

    // The maximise button ("最大化"): 28 px wide, left of the close button (28 px) and a
    // 4 px gap, inside the caption's 8 px right padding and the 7 px frame.
    const int x = kWindowWidth - 7 - 8 - 28 - 4 - 14, y = 7 + 20;
    // The first move over the button hands its tip over; the pointer resting there after
    // a further move shows it. Two moves in quick succession may reach the window as one
    // (motion events are compressed), so the pointer is nudged again while no tip shows.
    unsigned long tip = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (int nudge = 0; !tip && Clock::now() < deadline; ++nudge) {
        MoveTo(main, x - nudge % 2, y);
        const auto settled = Clock::now() + std::chrono::milliseconds(1500);
        while (!tip && Clock::now() < settled) {
            const std::vector<unsigned long> shown = Dialogs(main);
            if (!shown.empty()) tip = shown.front();
            else Pause(20);
        }
    }
    ASSERT_NE(tip, 0u) << "no tip showed";
    XRect r;
    ASSERT_TRUE(m_client.Geometry(tip, r));
    EXPECT_TRUE(r.x == frame.x + x || r.x == frame.x + x - 1) << r.x;
    EXPECT_EQ(r.y, frame.y + y + 24);
    EXPECT_LT(r.width, 200) << "a tip, not a dialog";
    EXPECT_LT(r.height, 60) << "a tip, not a dialog";
    XPixels px;
    ASSERT_TRUE(WaitPainted(tip, px, 4000)) << "the tip was not painted before it hid again";
    Shot(tip, "xvfb_main_first_tip");
    EXPECT_GT(BrightPixels(px, {0, 0, px.width, px.height}), 10) << "the tip's text is not drawn";
}

}  // namespace
