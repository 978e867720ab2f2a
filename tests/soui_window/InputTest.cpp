// Input: buttons fire one command per click, focus and Tab, capture, hover and leave,
// accelerators, per-window timers and the 10 ms timeline.
#include "soui/SouiTestEnv.h"
#include "controls/SButton.h"
#include "controls/SProgress.h"

using namespace SOUI;
using souitest::SouiTest;

namespace {

struct Counter {
    int calls = 0;
    bool OnEvent(EventArgs*) { ++calls; return true; }
};

const char kTwoButtons[] =
    "<SOUI width=\"300\" height=\"100\"><root>"
    "<button name=\"a\" pos=\"10,10,110,50\" text=\"A\" accel=\"ctrl+s\"/>"
    "<button name=\"b\" pos=\"150,10,250,50\" text=\"B\" accel=\"esc\"/>"
    "<text name=\"t\" pos=\"10,60,100,90\" text=\"label\"/>"
    "</root></SOUI>";

}  // namespace

TEST_F(SouiTest, ButtonsFireOneCommandPerClick)
{
    auto host = MakeHost(kTwoButtons);
    ASSERT_NE(host, nullptr);
    SWindow* a = host->FindChildByName(L"a");
    SWindow* b = host->FindChildByName(L"b");
    Counter ca, cb;
    a->SubscribeEvent(EVT_CMD, &Counter::OnEvent, &ca);
    b->SubscribeEvent(EVT_CMD, &Counter::OnEvent, &cb);
    const HWND h = host->m_hWnd;

    Click(h, Center(a));
    EXPECT_EQ(ca.calls, 1);
    // A release delivered twice fires once.
    MouseDown(h, Center(a));
    MouseUp(h, Center(a));
    ::SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(Center(a).x, Center(a).y));
    Pump();
    EXPECT_EQ(ca.calls, 2);
    // A press elsewhere and a release over the button fires nothing.
    MouseDown(h, Center(b));
    MouseMove(h, Center(a));
    MouseUp(h, Center(a));
    EXPECT_EQ(ca.calls, 2);
    EXPECT_EQ(cb.calls, 0);  // released outside b
    // A release of a press on the label over the button fires nothing either.
    MouseDown(h, CPoint(20, 70));
    ::SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(Center(a).x, Center(a).y));
    Pump();
    EXPECT_EQ(ca.calls, 2);
    // A disabled button takes no clicks.
    a->EnableWindow(FALSE);
    Click(h, Center(a));
    EXPECT_EQ(ca.calls, 2);
}

TEST_F(SouiTest, AcceleratorsAndTheirTextForm)
{
    const struct { const wchar_t* text; DWORD want; const wchar_t* back; } kCases[] = {
        {L"esc", MAKELONG(VK_ESCAPE, 0), L"Esc"},
        {L"Enter", MAKELONG(VK_RETURN, 0), L"Enter"},
        {L"ctrl+s", MAKELONG('S', kAccelCtrl), L"Ctrl+S"},
        {L"shift+ctrl+F5", MAKELONG(VK_F5, kAccelCtrl | kAccelShift), L"Ctrl+Shift+F5"},
        {L"alt+left", MAKELONG(VK_LEFT, kAccelAlt), L"Alt+Left"},
        {L"a", MAKELONG('A', 0), L"A"},
        {L"9", MAKELONG('9', 0), L"9"},
        {L"f12", MAKELONG(VK_F1 + 11, 0), L"F12"},
        {L"f13", 0, L""}, {L"ctrl+", 0, L""}, {L"ctrl+ctrl+a", 0, L""}, {L"a+b", 0, L""},
        {L"ctrl", 0, L""}, {L"", 0, L""}, {L"hyper+a", 0, L""}, {L"f0", 0, L""},
    };
    for (const auto& c : kCases) {
        const DWORD got = SAccelerator::TranslateAccelKey(c.text);
        EXPECT_EQ(got, c.want) << S_CW2A(c.text);
        EXPECT_EQ(SAccelerator::FormatAccelKey(got), c.back) << S_CW2A(c.text);
    }

    auto host = MakeHost(kTwoButtons);
    ASSERT_NE(host, nullptr);
    Counter ca, cb;
    host->FindChildByName(L"a")->SubscribeEvent(EVT_CMD, &Counter::OnEvent, &ca);
    host->FindChildByName(L"b")->SubscribeEvent(EVT_CMD, &Counter::OnEvent, &cb);
    SetFocus(host->m_hWnd);
    Key(VK_ESCAPE, 0x1B);
    EXPECT_EQ(cb.calls, 1);
    bv::headless::KeyDown(VK_CONTROL);
    Key('S', 's');
    bv::headless::KeyUp(VK_CONTROL);
    Pump();
    EXPECT_EQ(ca.calls, 1);
    Key('S', 's');  // without ctrl: nothing
    EXPECT_EQ(ca.calls, 1);
    // A hidden button does not take its key.
    host->FindChildByName(L"b")->SetVisible(FALSE);
    Key(VK_ESCAPE, 0x1B);
    EXPECT_EQ(cb.calls, 1);
}

TEST_F(SouiTest, FocusMovesWithClicksAndTab)
{
    auto host = MakeHost(
        "<SOUI width=\"300\" height=\"100\"><root>"
        "<button name=\"a\" pos=\"0,0,50,30\"/><text name=\"t\" pos=\"60,0,100,30\" text=\"x\"/>"
        "<button name=\"b\" pos=\"110,0,160,30\"/><button name=\"c\" pos=\"170,0,220,30\" enable=\"0\"/>"
        "<sliderbar name=\"s\" pos=\"0,40,200,60\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    SWindow* a = host->FindChildByName(L"a");
    SWindow* b = host->FindChildByName(L"b");
    SWindow* s = host->FindChildByName(L"s");
    Counter gotA, lostA;
    a->SubscribeEvent(EVT_SETFOCUS, &Counter::OnEvent, &gotA);
    a->SubscribeEvent(EVT_KILLFOCUS, &Counter::OnEvent, &lostA);
    Click(host->m_hWnd, Center(a));
    EXPECT_TRUE(a->IsFocused());
    EXPECT_EQ(gotA.calls, 1);
    Key(VK_TAB, L'\t');
    EXPECT_TRUE(b->IsFocused());
    EXPECT_EQ(lostA.calls, 1);
    Key(VK_TAB, L'\t');  // the disabled button and the label are skipped
    EXPECT_TRUE(s->IsFocused());
    Key(VK_TAB, L'\t');  // wraps around
    EXPECT_TRUE(a->IsFocused());
    bv::headless::KeyDown(VK_SHIFT);
    Key(VK_TAB, L'\t');
    bv::headless::KeyUp(VK_SHIFT);
    Pump();
    EXPECT_TRUE(s->IsFocused());
    // Clicking a label does not take the focus away.
    Click(host->m_hWnd, Center(host->FindChildByName(L"t")));
    EXPECT_TRUE(s->IsFocused());
    // Hiding the focused window drops the focus.
    s->SetVisible(FALSE);
    EXPECT_EQ(host->GetFocus(), 0u);
}

TEST_F(SouiTest, CaptureHoverAndLeave)
{
    auto host = MakeHost(kTwoButtons);
    ASSERT_NE(host, nullptr);
    SWindow* a = host->FindChildByName(L"a");
    SWindow* b = host->FindChildByName(L"b");
    Counter hoverA, leaveA, hoverB;
    a->SubscribeEvent(EVT_MOUSE_HOVER, &Counter::OnEvent, &hoverA);
    a->SubscribeEvent(EVT_MOUSE_LEAVE, &Counter::OnEvent, &leaveA);
    b->SubscribeEvent(EVT_MOUSE_HOVER, &Counter::OnEvent, &hoverB);
    const HWND h = host->m_hWnd;
    MouseMove(h, Center(a));
    EXPECT_EQ(hoverA.calls, 1);
    EXPECT_TRUE(a->GetState() & WndState_Hover);
    MouseMove(h, CPoint(Center(a).x + 1, Center(a).y));  // moving inside changes nothing
    EXPECT_EQ(hoverA.calls, 1);
    MouseMove(h, Center(b));
    EXPECT_EQ(leaveA.calls, 1);
    EXPECT_EQ(hoverB.calls, 1);
    EXPECT_FALSE(a->GetState() & WndState_Hover);
    // A press captures: moves go to the pressed button, which is hovered only while
    // the pointer is over it.
    MouseMove(h, Center(a));
    MouseDown(h, Center(a));
    EXPECT_EQ(host->OnGetSwndCapture(), a->GetSwnd());
    MouseMove(h, Center(b));
    EXPECT_EQ(hoverB.calls, 1);
    EXPECT_EQ(host->GetHover(), 0u);
    MouseUp(h, Center(b));
    EXPECT_EQ(host->OnGetSwndCapture(), 0u);
    MouseMove(h, CPoint(Center(b).x + 2, Center(b).y));
    EXPECT_EQ(hoverB.calls, 2);
    // Leaving the native window leaves the hover window too.
    ::SendMessageW(h, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(host->GetHover(), 0u);
    EXPECT_FALSE(b->GetState() & WndState_Hover);
}

TEST_F(SouiTest, TimersPerWindowAndTheTimeline)
{
    struct Ticker : SWindow {
        SOUI_CLASS_NAME(Ticker, SWindow, L"ticker")
    public:
        std::vector<int> ticks;
        int frames = 0;
        void OnTimer(char id) { ticks.push_back(id); }
        void OnNextFrame() override { ++frames; }
        SOUI_MSG_MAP_BEGIN()
            MSG_WM_TIMER_EX(OnTimer)
        SOUI_MSG_MAP_END()
    };
    auto host = MakeHost("<SOUI width=\"100\" height=\"100\"><root/></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* t1 = new Ticker;
    auto* t2 = new Ticker;
    host->GetRoot()->InsertChild(t1);
    host->GetRoot()->InsertChild(t2);
    ASSERT_TRUE(t1->SetTimer(1, 100));
    ASSERT_TRUE(t1->SetTimer(2, 250));
    ASSERT_TRUE(t2->SetTimer(1, 100));
    for (int i = 0; i < 6; ++i) {
        bv::headless::AdvanceClock(100);
        Pump();
    }
    // Each window gets its own ids; the 250 ms timer fires at 300 and 600 (timers run
    // again an interval after they fired).
    EXPECT_EQ(std::count(t1->ticks.begin(), t1->ticks.end(), 1), 6);
    EXPECT_EQ(std::count(t1->ticks.begin(), t1->ticks.end(), 2), 2);
    EXPECT_EQ(t2->ticks.size(), 6u);
    t1->KillTimer(1);
    t2->DestroyWindow();  // its timer dies with it
    bv::headless::AdvanceClock(100);
    Pump();
    EXPECT_EQ(std::count(t1->ticks.begin(), t1->ticks.end(), 1), 6);

    // The timeline calls its handlers every 10 ms while they are registered.
    ASSERT_TRUE(host->RegisterTimelineHandler(t1));
    EXPECT_FALSE(host->RegisterTimelineHandler(t1));
    for (int i = 0; i < 10; ++i) {
        bv::headless::AdvanceClock(10);
        Pump();
    }
    EXPECT_EQ(t1->frames, 10);
    ASSERT_TRUE(host->UnregisterTimelineHandler(t1));
    bv::headless::AdvanceClock(50);
    Pump();
    EXPECT_EQ(t1->frames, 10);
}

TEST_F(SouiTest, SliderFiresItsPositionOnlyForTheUser)
{
    auto host = MakeHost("<SOUI width=\"220\" height=\"40\"><root>"
                         "<sliderbar name=\"s\" pos=\"10,10,210,30\" min=\"0\" max=\"100\" value=\"20\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* s = host->FindChildByName2<SSliderBar>(L"s");
    ASSERT_NE(s, nullptr);
    std::vector<int> positions;
    s->SubscribeEvent(EVT_SLIDER_POS, [&](EventArgs* e) {
        positions.push_back(static_cast<EventSliderPos*>(e)->nPos);
        return true;
    });
    s->SetValue(50);  // code: no event
    EXPECT_TRUE(positions.empty());
    EXPECT_EQ(s->GetValue(), 50);
    // A click at the rail's far end, then a drag back to its start.
    const CRect rc = s->GetWindowRect();
    Click(host->m_hWnd, CPoint(rc.right - 1, rc.CenterPoint().y));
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions.back(), 100);
    const CPoint thumb = s->GetThumbRect().CenterPoint();
    MouseDown(host->m_hWnd, thumb);
    MouseMove(host->m_hWnd, CPoint(rc.left, thumb.y));
    MouseUp(host->m_hWnd, CPoint(rc.left, thumb.y));
    EXPECT_EQ(positions.back(), 0);
    EXPECT_EQ(s->GetValue(), 0);
    s->SetValue(500);
    EXPECT_EQ(s->GetValue(), 100);
}
