// The real program on a screen smaller than its main window's layout (1294 x 814 at
// 100 %), on an X server without a compositor (Xvfb runs none): the main window fits
// the screen with its bottom bar on it, and neither it nor a dialog paints a black
// frame where a compositor would show their shadows.
#include <gtest/gtest.h>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

class SmallScreen : public RealProgram {
protected:
    int ScreenWidth() const override { return 1024; }
    int ScreenHeight() const override { return 700; }
};

// Pixels near the edges of a window: where the shadow would be.
std::vector<std::pair<int, int>> EdgePoints(const XPixels& px)
{
    return {{2, px.height / 2}, {px.width - 3, px.height / 2}, {px.width / 2, 2}, {px.width / 2, px.height - 3}, {2, 2}};
}

TEST_F(SmallScreen, MainWindowFitsTheScreenAndNoWindowHasABlackFrame)
{
    int first = 0;
    const unsigned long main = StartAndWaitMain(&first);
    ASSERT_NE(main, 0u) << "the main window did not show";
    XPixels shown;
    ASSERT_TRUE(WaitPainted(main, shown));
    Shot(main, "xvfb_small_screen");
    XRect r;
    ASSERT_TRUE(m_client.Geometry(main, r));
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.width, ScreenWidth()) << "the window sticks out at the right";
    EXPECT_LE(r.y + r.height, ScreenHeight()) << "the bottom bar is off the screen";
    // Painted to its edges: a clear pixel shows black on a window without a compositor.
    ASSERT_EQ(shown.width, r.width);
    for (auto [x, y] : EdgePoints(shown)) EXPECT_NE(shown.At(x, y), 0x000000u) << "black at " << x << "," << y;
    // The bottom bar (40 px inside the 7 px frame) is drawn on the screen: not one colour.
    bool varied = false;
    const int barY = r.height - 7 - 20;
    for (int x = 7; x < r.width - 7 && !varied; ++x) varied = shown.At(x, barY) != shown.At(7, barY);
    EXPECT_TRUE(varied) << "the bottom bar is not drawn";

    // The question before closing is a dialog with a shadow of its own.
    ASSERT_TRUE(m_client.RequestClose(main)) << "the main window does not take WM_DELETE_WINDOW";
    const unsigned long ask = WaitDialog(main, "提示", 60000);
    ASSERT_NE(ask, 0u) << "closing did not ask first";
    XPixels asked;
    ASSERT_TRUE(WaitPainted(ask, asked));
    Shot(ask, "xvfb_small_screen_question");
    for (auto [x, y] : EdgePoints(asked)) EXPECT_NE(asked.At(x, y), 0x000000u) << "dialog black at " << x << "," << y;
    Answer(ask, "Return");
    EXPECT_EQ(m_run->WaitExit(first, 60000), 0);
}

}  // namespace
