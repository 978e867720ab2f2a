// Scroll bars and panels: ranges, pages and positions, every OnScroll code, the
// wheel and the line size, and the scroll view moving its children and fitting its
// content's height.
#include "soui/SouiTestEnv.h"
#include "controls/SPanel.h"

using namespace SOUI;
using souitest::SouiTest;

namespace {

// Records every scroll code that reaches the virtual operation.
class RecordingPanel : public SScrollView {
    SOUI_CLASS_NAME(RecordingPanel, SScrollView, L"recpanel")
public:
    std::vector<std::pair<BOOL, UINT>> codes;
    int lineSize = 10;
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override
    {
        codes.emplace_back(bVertical, uCode);
        return SScrollView::OnScroll(bVertical, uCode, nPos);
    }
    int GetScrollLineSize(BOOL) override { return lineSize; }
};

CRect RectOf(SHostWnd* host, const wchar_t* name)
{
    SWindow* w = host->FindChildByName(name);
    return w ? w->GetWindowRect() : CRect(-1, -1, -1, -1);
}

}  // namespace

TEST_F(SouiTest, PanelScrollCodesMoveWithinTheRange)
{
    ASSERT_TRUE(app->RegisterWindowClass<RecordingPanel>());
    auto host = MakeHost("<SOUI width=\"220\" height=\"120\"><root>"
                         "<recpanel name=\"p\" pos=\"0,0,200,100\" viewSize=\"400,500\" sbWidth=\"10\" updateInterval=\"50\">"
                         "<window name=\"child\" pos=\"100,200,@20,@20\"/></recpanel></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* p = host->FindChildByName2<RecordingPanel>(L"p");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->HasScrollBar(TRUE));
    EXPECT_TRUE(p->HasScrollBar(FALSE));
    EXPECT_EQ(p->GetClientRect(), CRect(0, 0, 190, 90));
    const SCROLLINFO& v = p->GetScrollInfo(TRUE);
    EXPECT_EQ(v.nMin, 0);
    EXPECT_EQ(v.nMax, 499);
    EXPECT_EQ(v.nPage, 90u);
    const struct { UINT code; int pos; int want; } kCases[] = {
        {SB_LINEDOWN, 0, 10}, {SB_LINEDOWN, 0, 20}, {SB_LINEUP, 0, 10}, {SB_PAGEDOWN, 0, 100}, {SB_PAGEUP, 0, 10},
        {SB_THUMBTRACK, 250, 250}, {SB_THUMBPOSITION, 300, 300}, {SB_BOTTOM, 0, 410}, {SB_LINEDOWN, 0, 410},
        {SB_TOP, 0, 0}, {SB_LINEUP, 0, 0}, {SB_THUMBPOSITION, 9999, 410}, {SB_THUMBPOSITION, -5, 0},
    };
    for (const auto& c : kCases) {
        p->OnScroll(TRUE, c.code, c.pos);
        EXPECT_EQ(p->GetScrollPos(TRUE), c.want) << "code " << c.code;
    }
    // The children move with the view.
    p->OnScroll(TRUE, SB_THUMBPOSITION, 150);
    p->OnScroll(FALSE, SB_THUMBPOSITION, 40);
    host->UpdateLayout();
    EXPECT_EQ(host->FindChildByName(L"child")->GetWindowRect(), CRect(60, 50, 80, 70));

    // The wheel scrolls three lines per notch; the line size is the virtual's.
    p->OnScroll(TRUE, SB_TOP, 0);
    p->lineSize = 7;
    bv::headless::MouseMove(Screen(host->m_hWnd, CPoint(50, 50)));
    Click(host->m_hWnd, CPoint(50, 50));  // give it the pointer
    bv::headless::Wheel(-WHEEL_DELTA, Screen(host->m_hWnd, CPoint(50, 50)));
    Pump();
    EXPECT_EQ(p->GetScrollPos(TRUE), 21);

    // The bar's arrows are off by default; a click on the rail below the thumb pages
    // down and keeps paging while held.
    p->codes.clear();
    const CRect thumb = p->GetSbPartRect(TRUE, SBP_THUMB);
    const CPoint onRail(thumb.CenterPoint().x, 85);
    MouseDown(host->m_hWnd, onRail);
    EXPECT_EQ(p->GetScrollPos(TRUE), 111);
    bv::headless::AdvanceClock(50);
    Pump();
    EXPECT_EQ(p->GetScrollPos(TRUE), 201);
    MouseUp(host->m_hWnd, onRail);
    ASSERT_GE(p->codes.size(), 3u);
    EXPECT_EQ(p->codes.front().second, static_cast<UINT>(SB_PAGEDOWN));
    EXPECT_EQ(p->codes.back().second, static_cast<UINT>(SB_ENDSCROLL));
    // Dragging the thumb tracks and ends with a position.
    p->codes.clear();
    const CRect t2 = p->GetSbPartRect(TRUE, SBP_THUMB);
    MouseDown(host->m_hWnd, t2.CenterPoint());
    MouseMove(host->m_hWnd, CPoint(t2.CenterPoint().x, t2.CenterPoint().y + 10));
    MouseUp(host->m_hWnd, CPoint(t2.CenterPoint().x, t2.CenterPoint().y + 10));
    ASSERT_GE(p->codes.size(), 3u);
    EXPECT_EQ(p->codes[0].second, static_cast<UINT>(SB_THUMBTRACK));
    EXPECT_EQ(p->codes[p->codes.size() - 2].second, static_cast<UINT>(SB_THUMBPOSITION));
    EXPECT_GT(p->GetScrollPos(TRUE), 201);
}

TEST_F(SouiTest, ScrollBarsShowOnlyWhenThereIsMoreThanAPage)
{
    auto host = MakeHost("<SOUI width=\"220\" height=\"120\"><root>"
                         "<scrollview name=\"s\" pos=\"0,0,200,100\" viewSize=\"100,80\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* s = host->FindChildByName2<SScrollView>(L"s");
    EXPECT_FALSE(s->HasScrollBar(TRUE));
    EXPECT_FALSE(s->HasScrollBar(FALSE));
    s->SetViewSize(CSize(100, 300));
    EXPECT_TRUE(s->HasScrollBar(TRUE));
    EXPECT_FALSE(s->HasScrollBar(FALSE));
    s->EnableScrollBar(SB_VERT, FALSE);
    s->SetViewSize(CSize(100, 301));
    EXPECT_FALSE(s->HasScrollBar(TRUE));
}

// A column of rows in a scroll view that fits its content's height: no bar while the
// rows fit, a bar as soon as a row shown makes them too tall, the wheel over a row
// that takes no wheel brings the last row into sight, and hiding the row again takes
// the bar away. The weighted panel fills the room left and counts its rows when
// measured.
TEST_F(SouiTest, AScrollViewFittingItsContentScrollsOnlyWhenItsRowsDoNotFit)
{
    auto host = MakeHost("<SOUI width=\"220\" height=\"220\"><root>"
                         "<scrollview name=\"s\" pos=\"0,0,200,200\" layout=\"vbox\" sbEnable=\"2\" sbWidth=\"10\""
                         " fitContentHeight=\"1\">"
                         "<window size=\"-2,50\"/>"
                         "<window name=\"panel\" size=\"-2,0\" weight=\"1\" layout=\"vbox\" padding=\"0,10,0,5\">"
                         "<window name=\"r1\" size=\"-2,60\"/>"
                         "<window name=\"extra\" size=\"-2,60\" visible=\"0\" display=\"0\"/>"
                         "<window name=\"last\" size=\"-2,60\"/>"
                         "</window></scrollview></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* s = host->FindChildByName2<SScrollView>(L"s");
    ASSERT_NE(s, nullptr);
    // 50 + 10 + 60 + 60 + 5 = 185: it fits, and the panel takes the 15 px left.
    EXPECT_FALSE(s->HasScrollBar(TRUE));
    EXPECT_EQ(RectOf(host.get(), L"panel"), CRect(0, 50, 200, 200));
    const struct {
        const char* step;
        BOOL showExtra;
        bool bar;
        int viewHeight;
    } kSteps[] = {{"shown", TRUE, true, 245}, {"hidden", FALSE, false, 200}, {"shown again", TRUE, true, 245}};
    for (const auto& step : kSteps) {
        host->FindChildByName(L"extra")->SetVisible(step.showExtra, TRUE);
        Pump();
        EXPECT_EQ(s->HasScrollBar(TRUE) != FALSE, step.bar) << step.step;
        EXPECT_EQ(s->GetViewSize().cy, step.viewHeight) << step.step;
        EXPECT_EQ(RectOf(host.get(), L"panel").Width(), step.bar ? 190 : 200) << step.step;
    }
    // The wheel over a row goes up to the view, which scrolls to its end.
    EXPECT_EQ(RectOf(host.get(), L"last").bottom, 240);
    bv::headless::Wheel(-3 * WHEEL_DELTA, Screen(host->m_hWnd, Center(host->FindChildByName(L"r1"))));
    Pump();
    EXPECT_EQ(s->GetScrollPos(TRUE), 45);
    EXPECT_EQ(RectOf(host.get(), L"last"), CRect(0, 135, 190, 195));
    // Hidden again: all of it fits, the view is back at its top.
    host->FindChildByName(L"extra")->SetVisible(FALSE, TRUE);
    Pump();
    EXPECT_FALSE(s->HasScrollBar(TRUE));
    EXPECT_EQ(s->GetScrollPos(TRUE), 0);
    EXPECT_EQ(RectOf(host.get(), L"last"), CRect(0, 120, 200, 180));
}
