// Layouts: "pos" with anchors and far edges, linear layouts with weights, gravity,
// extends and padding, display="0", wrap content, and relayout at other scales.
#include "soui/SouiTestEnv.h"

using namespace SOUI;
using souitest::SouiTest;

namespace {

// A name that is not found gives (-1,-1,-1,-1), which no case in this file expects, so a window
// the markup failed to make shows up as a failed comparison and not as a null dereference.
CRect RectOf(SHostWnd* host, const wchar_t* name)
{
    SWindow* w = host->FindChildByName(name);
    return w ? w->GetWindowRect() : CRect(-1, -1, -1, -1);
}

}  // namespace

TEST_F(SouiTest, AbsolutePositionsWithAnchors)
{
    // The parent is 400 x 300. A negative part counts back from the far edge (inset: 400 - 30 =
    // 370), "|" counts from the middle (200 - 50 = 150), "%" is a share of the side, and "@" in
    // the third or fourth part is a size (5 + 100 = 105).
    auto host = MakeHost(
        "<SOUI width=\"400\" height=\"300\"><root>"
        "<window name=\"fill\" pos=\"0,0,-0,-0\"/>"
        "<window name=\"inset\" pos=\"10,20,-30,-40\"/>"
        "<window name=\"centre\" pos=\"|-50,|-25,|50,|25\"/>"
        "<window name=\"pct\" pos=\"25%,50%,75%,100%\"/>"
        "<window name=\"sized\" pos=\"5,6,@100,@50\"/>"
        "<window name=\"next\" pos=\"[10,{0,@20,@20\"/>"
        "<window name=\"xy\" pos=\"-60,-60\" width=\"40\" height=\"30\"/>"
        "<window name=\"off\" pos=\"|0,|0\" width=\"100\" height=\"40\" offset=\"-0.5,-0.5\"/>"
        "</root></SOUI>");
    ASSERT_NE(host, nullptr);
    // "next" depends on following "sized" in the markup: "[10" starts 10 after that sibling's
    // right edge (105 + 10 = 115) and "{0" at its top (6). "off" starts at the middle (200,150)
    // and is moved by -0.5 of its own size: 200 - 50 = 150 and 150 - 20 = 130.
    const struct { const wchar_t* name; CRect want; } kCases[] = {
        {L"fill", CRect(0, 0, 400, 300)},     {L"inset", CRect(10, 20, 370, 260)},
        {L"centre", CRect(150, 125, 250, 175)}, {L"pct", CRect(100, 150, 300, 300)},
        {L"sized", CRect(5, 6, 105, 56)},     {L"next", CRect(115, 6, 135, 26)},
        {L"xy", CRect(340, 240, 380, 270)},   {L"off", CRect(150, 130, 250, 170)},
    };
    for (const auto& c : kCases) {
        const CRect got = RectOf(host.get(), c.name);
        EXPECT_EQ(got, c.want) << S_CW2A(c.name) << " got " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
}

TEST_F(SouiTest, LinearLayoutWeightsGravityExtendAndPadding)
{
    // "hidden" and "kept" are both invisible, but only display="0" gives up the room, so "kept"
    // still takes its 10 pixels between w2 and "right".
    auto host = MakeHost(
        "<SOUI width=\"300\" height=\"200\"><root layout=\"vbox\" padding=\"10\">"
        "<window name=\"top\" size=\"-2,30\"/>"
        "<window name=\"w1\" size=\"-2,0\" weight=\"1\"/>"
        "<window name=\"w2\" size=\"-2,0\" weight=\"2\"/>"
        "<window name=\"hidden\" size=\"-2,40\" visible=\"0\" display=\"0\"/>"
        "<window name=\"kept\" size=\"100,10\" visible=\"0\"/>"
        "<window name=\"right\" size=\"50,20\" layout_gravity=\"right\" extend=\"0,5,5,0\"/>"
        "<window name=\"row\" size=\"-2,20\" layout=\"hbox\" gravity=\"center\" interval=\"4\">"
        "  <window name=\"r1\" size=\"40,10\"/><window name=\"r2\" size=\"0,-2\" weight=\"1\"/><window name=\"r3\" size=\"30,-1\"/>"
        "</window>"
        "</root></SOUI>");
    ASSERT_NE(host, nullptr);
    // Room: 180 tall inside the padding; fixed 30 + 10 (kept) + 25 (right with its extend) + 20 = 85; 95 left.
    const struct { const wchar_t* name; CRect want; } kCases[] = {
        {L"top", CRect(10, 10, 290, 40)},   {L"w1", CRect(10, 40, 290, 72)},  {L"w2", CRect(10, 72, 290, 135)},
        {L"kept", CRect(10, 135, 110, 145)}, {L"right", CRect(235, 150, 285, 170)}, {L"row", CRect(10, 170, 290, 190)},
        {L"r1", CRect(10, 175, 50, 185)},  {L"r2", CRect(54, 170, 256, 190)}, {L"r3", CRect(260, 180, 290, 180)},
    };
    for (const auto& c : kCases) {
        const CRect got = RectOf(host.get(), c.name);
        EXPECT_EQ(got, c.want) << S_CW2A(c.name) << " got " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
    // A window hidden with display="0" frees its room; shown again it takes it back.
    host->FindChildByName(L"hidden")->SetVisible(TRUE);
    // The rectangles are read straight after, so the layout has to be brought up to date first.
    host->UpdateLayout();
    // 95 - 40 = 55 now remain for the two weighted windows, so "hidden" starts at 40 + 55 = 95.
    EXPECT_EQ(RectOf(host.get(), L"w1").Height() + RectOf(host.get(), L"w2").Height(), 55);
    EXPECT_EQ(RectOf(host.get(), L"hidden"), CRect(10, 95, 290, 135));
}

TEST_F(SouiTest, HostSizedToItsContent)
{
    auto host = MakeHost(
        "<SOUI width=\"-1\" height=\"-1\" minsize=\"50,20\"><root layout=\"hbox\" padding=\"5\">"
        "<window size=\"60,30\"/><window size=\"40,70\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    const CRect rc = host->GetClientRect();
    // The widths add up along the hbox, 5 + 60 + 40 + 5 = 110, while the height comes from the
    // tallest child, 5 + 70 + 5 = 80. Both exceed minsize, which therefore does not show here.
    EXPECT_EQ(rc.Width(), 110);
    EXPECT_EQ(rc.Height(), 80);
}

TEST_F(SouiTest, ScaleChangeRelaysOutInLayoutUnits)
{
    // Set before the markup is loaded, so that its bare numbers are dp and scale like the "10dp"
    // written beside them.
    SLayoutSize::setDefUnit(SLayoutSize::dp);
    auto host = MakeHost(
        "<SOUI width=\"300\" height=\"200\"><root layout=\"vbox\">"
        "<window name=\"a\" size=\"100,20\"/><window name=\"b\" size=\"50,10dp\" extend=\"4,2,0,0\"/>"
        "</root></SOUI>");
    ASSERT_NE(host, nullptr);
    // At 150, b starts at 4 * 1.5 = 6 and at 30 + 2 * 1.5 = 33, and measures 75 x 15. The last row
    // goes back to 100 and expects the first row's rectangles again: sizes must come from the
    // layout units, not from the pixels of the scale before.
    const struct { int scale; CRect a, b; } kCases[] = {
        {100, CRect(0, 0, 100, 20), CRect(4, 22, 54, 32)},
        {150, CRect(0, 0, 150, 30), CRect(6, 33, 81, 48)},
        {200, CRect(0, 0, 200, 40), CRect(8, 44, 108, 64)},
        {100, CRect(0, 0, 100, 20), CRect(4, 22, 54, 32)},
    };
    for (const auto& c : kCases) {
        ::SendMessageW(host->m_hWnd, UM_SETSCALE, static_cast<WPARAM>(c.scale), 0);
        host->UpdateLayout();
        EXPECT_EQ(host->GetScale(), c.scale);
        EXPECT_EQ(RectOf(host.get(), L"a"), c.a) << c.scale;
        EXPECT_EQ(RectOf(host.get(), L"b"), c.b) << c.scale;
        // The host's scale has to reach its children too, not just their rectangles.
        EXPECT_EQ(host->FindChildByName(L"b")->GetScale(), c.scale);
    }
}

// A row shown or hidden in a column moves the rows below it with the next paint, on
// the window's pixels and on the screen alike, without any resize: what the layout
// moves is painted and handed over in that same paint.
TEST_F(SouiTest, ShowingOrHidingARowMovesTheRowsBelowOnTheScreen)
{
    auto host = MakeHost(
        "<SOUI width=\"200\" height=\"200\"><root layout=\"vbox\" colorBkgnd=\"#000000\">"
        "<window name=\"a\" size=\"-2,40\" colorBkgnd=\"#FF0000\"/>"
        "<window name=\"b\" size=\"-2,40\" colorBkgnd=\"#00FF00\" visible=\"0\" display=\"0\"/>"
        "<window name=\"c\" size=\"-2,40\" colorBkgnd=\"#0000FF\"/>"
        "</root></SOUI>");
    ASSERT_NE(host, nullptr);
    const HWND hwnd = host->m_hWnd;
    // These are ARGB pixels with red in the high colour byte, unlike the COLORREF values that
    // attributes parse to.
    constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;
    // Rows are 40 tall, so y = 60 lies in the second place and y = 100 in the third. With b
    // hidden, c moves up to 40..80 and y = 100 shows the root's black background.
    const struct {
        const char* step;
        BOOL showB;
        CRect c;
        uint32_t at60, at100;  // colours at y = 60 and y = 100
    } kSteps[] = {
        {"shown", TRUE, CRect(0, 80, 200, 120), kGreen, kBlue},
        {"hidden", FALSE, CRect(0, 40, 200, 80), kBlue, kBlack},
        {"shown again", TRUE, CRect(0, 80, 200, 120), kGreen, kBlue},
    };
    // The starting state, before any step: b is hidden from the markup on, so c already fills the
    // second place.
    EXPECT_EQ(bv::headless::ShownPixel(hwnd, 10, 60), kBlue);
    for (const auto& s : kSteps) {
        host->FindChildByName(L"b")->SetVisible(s.showB, TRUE);
        // There is no UpdateLayout call here, unlike in the tests above: pumping the messages
        // alone must lay out and paint.
        Pump();
        EXPECT_EQ(RectOf(host.get(), L"c"), s.c) << s.step;
        EXPECT_EQ(Pixel(hwnd, 10, 20), kRed) << s.step;
        EXPECT_EQ(Pixel(hwnd, 10, 60), s.at60) << s.step;
        EXPECT_EQ(Pixel(hwnd, 10, 100), s.at100) << s.step;
        // Checked apart from Pixel, because a row could be painted in the window's pixels without
        // that area being handed to the screen.
        EXPECT_EQ(bv::headless::ShownPixel(hwnd, 10, 60), s.at60) << s.step << " on the screen";
        EXPECT_EQ(bv::headless::ShownPixel(hwnd, 10, 100), s.at100) << s.step << " on the screen";
    }
}
