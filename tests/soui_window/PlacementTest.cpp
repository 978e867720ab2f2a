// Where a host lands and what it paints around its content: the first placement fits a
// window larger than the work area of its monitor into it, and a translucent host
// paints opaque pixels where no compositor would show its clear ones.
#include "soui/SouiTestEnv.h"
#include "win32/Display.h"

using namespace SOUI;
using souitest::SouiTest;

namespace {

class Placement : public SouiTest {
protected:
    void TearDown() override
    {
        SouiTest::TearDown();
        bv::headless::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true}});
        bv::headless::SetCompositing(true);
    }
};

std::string Sized(int w, int h)
{
    return "<SOUI width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" minsize=\"" +
           std::to_string(w) + "," + std::to_string(h) + "\"><root/></SOUI>";
}

}  // namespace

TEST_F(Placement, FirstShowFitsTheWindowIntoTheWorkAreaOfItsMonitor)
{
    // A small monitor beside the primary one, with a panel along its top.
    bv::headless::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true},
                               {{1920, 0, 3200, 720}, {1920, 30, 3200, 720}, 96, false}});
    const struct {
        const char* what;
        int x, y, w, h;
        CRect want;
    } kCases[] = {
        {"larger than the work area", 1930, 10, 1294, 814, CRect(1920, 30, 3200, 720)},
        {"too tall only", 2100, 200, 600, 800, CRect(2100, 30, 2700, 720)},
        {"too wide only, sticking out", 2500, 500, 1500, 100, CRect(1920, 500, 3200, 600)},
        {"fitting, though sticking out (its program's choice)", 2500, 400, 800, 500, CRect(2500, 400, 3300, 900)},
        {"inside", 2000, 100, 400, 300, CRect(2000, 100, 2400, 400)},
        {"on the primary monitor", 100, 100, 1294, 814, CRect(100, 100, 1394, 914)},
    };
    for (const auto& c : kCases) {
        auto host = MakeHost(Sized(c.w, c.h), c.x, c.y);
        ASSERT_NE(host, nullptr) << c.what;
        const CRect got = host->GetWindowRect();
        EXPECT_EQ(got, c.want) << c.what << ": got " << got.left << "," << got.top << "," << got.right << ","
                               << got.bottom;
        // The layout follows the fitted size.
        EXPECT_EQ(host->GetRoot()->GetWindowRect(), CRect(0, 0, c.want.Width(), c.want.Height())) << c.what;
    }
}

TEST_F(Placement, OnlyTheFirstShowPlacesAndPopupsPlaceThemselves)
{
    bv::headless::SetMonitors({{{0, 0, 1280, 720}, {0, 0, 1280, 680}, 96, true}});
    auto host = MakeHost(Sized(1400, 500), 300, 500);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetWindowRect(), CRect(0, 180, 1280, 680));
    // Made larger again by its program afterwards, it stays so, shown again or not.
    host->SetWindowPos(nullptr, 100, 600, 1400, 500, SWP_NOZORDER);
    host->ShowWindow(SW_HIDE);
    host->ShowWindow(SW_SHOWNORMAL);
    EXPECT_EQ(host->GetWindowRect(), CRect(100, 600, 1500, 1100));

    // A popup that takes no activation keeps the place and size its owner computed.
    AddLayout(L"popup", Sized(1300, 200));
    SHostWnd popup(L"LAYOUT:popup");
    ASSERT_NE(popup.CreateEx(host->m_hWnd, WS_POPUP, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, 100, 600, 1300, 200), nullptr);
    popup.ShowWindow(SW_SHOWNOACTIVATE);
    Pump();
    EXPECT_EQ(popup.GetWindowRect(), CRect(100, 600, 1400, 800));
}

TEST_F(Placement, TranslucentHostPaintsEveryPixelWithoutACompositor)
{
    // Opaque content inside a frame of 7 px that only the shadow would cover.
    const std::string markup =
        "<SOUI width=\"100\" height=\"80\" translucent=\"1\" shadowSkin=\"no_such_skin\">"
        "<root padding=\"7\"><window pos=\"0,0,-0,-0\" colorBkgnd=\"#336699\"/></root></SOUI>";
    const struct {
        bool compositing;
        uint32_t frameAlpha;
    } kCases[] = {{true, 0x00}, {false, 0xFF}};
    for (const auto& c : kCases) {
        bv::headless::SetCompositing(c.compositing);
        auto host = MakeHost(markup);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(IsWindowTranslucent(host->m_hWnd) != FALSE, c.compositing);
        for (POINT frame : {POINT{2, 2}, POINT{97, 40}, POINT{50, 78}})
            EXPECT_EQ(Pixel(host->m_hWnd, frame.x, frame.y) >> 24, c.frameAlpha)
                << "compositing " << c.compositing << " at " << frame.x << "," << frame.y;
        EXPECT_EQ(Pixel(host->m_hWnd, 50, 40), 0xFF336699u) << "compositing " << c.compositing;
    }
}
