// Scripted input on the headless back end: message numbers, parameter packing,
// capture, focus, activation, hover and leave, disabled windows, cursors.
#include <gtest/gtest.h>
#include "TestWindow.h"

using namespace wintest;
namespace hl = bv::headless;

namespace {

// Each test scripts pointer, keys and clock through hl, lets Pump deliver what was queued, then
// reads from Rec() what the windows received. Recorder, clock and pointer carry over from one test
// to the next, so SetUp puts them into a known state and TearDown destroys the windows.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rec().Clear();
        Rec().hook = nullptr;
        hl::AdvanceClock(5000);  // no double click with an earlier test's click
        // This corner lies outside every window the tests make, so a new window doesn't start out
        // under the pointer.
        hl::MouseMove({1900, 1070});
        Pump();
    }
    void TearDown() override
    {
        // Capture goes first, while the window that may hold it still exists, and so can't reach
        // into the next test.
        ReleaseCapture();
        // Handles go in creation order, parents before children. In Win32 a parent takes its
        // children with it, so a child's own call may find the handle gone; the result is ignored
        // for that reason.
        for (HWND h : made) DestroyWindow(h);
        hl::MouseMove({1900, 1070});
        Pump();
    }
    // The rectangle gives edges, not sizes: screen coordinates for a popup, the parent's client
    // coordinates for a child. A plain popup has no frame, so its client origin is its top left
    // corner, which the expected points below rely on.
    HWND Make(RECT r, DWORD style = WS_POPUP | WS_VISIBLE, DWORD ex = 0, HWND parent = nullptr)
    {
        HWND h = MakeWindow(r, style, ex, parent);
        made.push_back(h);
        return h;
    }
    std::vector<HWND> made;
};

TEST_F(InputTest, MouseMessagesCarryClientPointsAndKeyState)
{
    HWND h = Make({100, 100, 300, 200});
    Pump();
    // Creating and showing the window produces messages of its own; dropping them here leaves the
    // scripted input alone to be compared.
    Rec().Clear();
    hl::MouseMove({150, 130});
    hl::MouseDown(hl::Button::Left, {150, 130});
    hl::MouseMove({160, 140});
    hl::MouseUp(hl::Button::Left, {160, 140});
    hl::MouseDown(hl::Button::Right, {10, 10});  // outside: nothing for us
    hl::MouseUp(hl::Button::Right, {10, 10});
    Pump();
    // Points are screen minus the window's corner: (160, 140) - (100, 100) = (60, 40). The key
    // state is the one after the event, so the button's bit is set on the press and gone on the
    // release. The release adds no move of its own.
    const struct { UINT msg; WPARAM wp; int x, y; } want[] = {
        {WM_MOUSEMOVE, 0, 50, 30},
        {WM_MOUSEMOVE, 0, 50, 30},  // MouseDown moves there first
        {WM_LBUTTONDOWN, MK_LBUTTON, 50, 30},
        {WM_MOUSEMOVE, MK_LBUTTON, 60, 40},
        {WM_LBUTTONUP, 0, 60, 40},
    };
    std::vector<Seen> got;
    for (auto& s : Rec().all)
        if (s.msg >= WM_MOUSEFIRST && s.msg <= WM_MOUSELAST) got.push_back(s);
    // Must stop the test on a mismatch, as the loop indexes want by the size of got.
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].msg, want[i].msg) << i;
        EXPECT_EQ(got[i].wParam, want[i].wp) << i;
        EXPECT_EQ(GET_X_LPARAM(got[i].lParam), want[i].x) << i;
        EXPECT_EQ(GET_Y_LPARAM(got[i].lParam), want[i].y) << i;
        EXPECT_EQ(got[i].hwnd, h);
    }
    // The cursor question is asked before mouse messages, with the hit code and message.
    auto sc = Rec().Of(WM_SETCURSOR);
    ASSERT_FALSE(sc.empty());
    EXPECT_EQ(LOWORD(sc[0].lParam), HTCLIENT);
    EXPECT_EQ(HIWORD(sc[0].lParam), WM_MOUSEMOVE);
    // The class cursor was set by DefWindowProcW.
    EXPECT_EQ(hl::CursorShape(h), 32512);
}

TEST_F(InputTest, DoubleClickNeedsTheClassStyleTimeAndPlace)
{
    HWND h = Make({100, 100, 300, 200});
    Pump();
    Rec().Clear();
    // Each later click breaks at most one condition. The third is near and quick but follows a
    // double click, the fourth comes 600 ms later at the same place, and the fifth comes after 100
    // ms but 19 px away.
    hl::Click(hl::Button::Left, {120, 120});
    hl::AdvanceClock(200);
    hl::Click(hl::Button::Left, {121, 121});  // within 500 ms and 2 px: double click
    hl::AdvanceClock(200);
    hl::Click(hl::Button::Left, {121, 121});  // a third click starts over
    hl::AdvanceClock(600);
    hl::Click(hl::Button::Left, {121, 121});  // too late
    hl::AdvanceClock(100);
    hl::Click(hl::Button::Left, {140, 140});  // too far
    Pump();
    std::vector<UINT> downs;
    for (auto& s : Rec().all)
        if (s.msg == WM_LBUTTONDOWN || s.msg == WM_LBUTTONDBLCLK) downs.push_back(s.msg);
    std::vector<UINT> want{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN};
    EXPECT_EQ(downs, want);
    (void)h;
}

TEST_F(InputTest, WheelCarriesDeltaAndScreenPoint)
{
    HWND h = Make({100, 100, 300, 200});
    Pump();
    Rec().Clear();
    // Two notches backwards arrive as one message with a signed delta. The client point would be
    // (50, 50), so 150 shows that screen coordinates were packed.
    hl::Wheel(-240, {150, 150});
    Pump();
    auto w = Rec().Of(WM_MOUSEWHEEL);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].hwnd, h);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(w[0].wParam), -240);
    EXPECT_EQ(GET_X_LPARAM(w[0].lParam), 150);  // screen coordinates, as Windows gives them
    EXPECT_EQ(GET_Y_LPARAM(w[0].lParam), 150);
}

TEST_F(InputTest, CaptureKeepsTheMouseAndReleaseTellsTheWindow)
{
    HWND a = Make({100, 100, 200, 200});
    HWND b = Make({300, 100, 400, 200});
    Pump();
    Rec().Clear();
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(GetCapture(), a);
    hl::MouseMove({350, 150});  // over b, but a holds the capture
    Pump();
    auto moves = Rec().Of(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, a);
    // 350 - 100 = 250, past a's width of 100: with capture, client points may lie outside the
    // window. Sent to b, the same point would read 50.
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 250);
    EXPECT_EQ(SetCapture(b), a);
    // Read without a Pump: the old holder is told during SetCapture itself, and lParam names the
    // new one.
    auto changed = Rec().Of(WM_CAPTURECHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].hwnd, a);
    EXPECT_EQ(reinterpret_cast<HWND>(changed[0].lParam), b);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    // The recorder still holds the first notice, so the one for b is at index 1. Its lParam is
    // zero because no window takes over.
    changed = Rec().Of(WM_CAPTURECHANGED);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1].hwnd, b);
    EXPECT_EQ(changed[1].lParam, 0);
    Rec().Clear();
    hl::MouseMove({150, 150});
    Pump();
    moves = Rec().Of(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, a);
}

TEST_F(InputTest, DisabledWindowGetsNoInputAndLosesFocus)
{
    HWND h = Make({100, 100, 300, 200});
    // Child coordinates are relative to h, so on screen this covers (110, 110) to (150, 150), and
    // the click at (120, 120) lands on it.
    HWND child = Make({10, 10, 50, 50}, WS_CHILD | WS_VISIBLE, 0, h);
    SetFocus(child);
    EXPECT_EQ(GetFocus(), child);
    Pump();
    Rec().Clear();
    // The return value tells whether the window was disabled before, not whether the call worked.
    // Disabling the parent also takes the focus from its child, and both messages arrive before
    // any Pump.
    EXPECT_FALSE(EnableWindow(h, FALSE));  // it was enabled
    EXPECT_FALSE(IsWindowEnabled(h));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(Rec().Of(WM_KILLFOCUS).size(), 1u);
    EXPECT_EQ(Rec().Of(WM_ENABLE).size(), 1u);
    Rec().Clear();
    hl::Click(hl::Button::Left, {120, 120});  // on the child of a disabled window
    hl::Click(hl::Button::Left, {250, 150});
    hl::Wheel(120, {250, 150});
    hl::KeyDown('A', L'a');
    hl::KeyUp('A');
    Pump();
    for (auto& s : Rec().all) {
        EXPECT_FALSE(s.msg >= WM_MOUSEFIRST && s.msg <= WM_MOUSELAST) << std::hex << s.msg;
        EXPECT_FALSE(s.msg >= WM_KEYFIRST && s.msg <= WM_KEYLAST) << std::hex << s.msg;
    }
    // Null alone proves little, since nothing had the focus before and a successful call would
    // return null too; the GetFocus check settles it.
    EXPECT_EQ(SetFocus(child), nullptr);  // cannot take the focus either
    EXPECT_NE(GetFocus(), child);
    EXPECT_TRUE(EnableWindow(h, TRUE));  // it was disabled
    Rec().Clear();
    // The same click now arrives, so the silence above came from the disabled state and not from
    // the script.
    hl::Click(hl::Button::Left, {250, 150});
    Pump();
    EXPECT_EQ(Rec().Of(WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(InputTest, FocusMovesWithKillAndSetAndKeysFollowIt)
{
    HWND h = Make({100, 100, 300, 200});
    HWND c1 = Make({0, 0, 50, 50}, WS_CHILD | WS_VISIBLE, 0, h);
    HWND c2 = Make({60, 0, 110, 50}, WS_CHILD | WS_VISIBLE, 0, h);
    SetFocus(c1);
    Rec().Clear();
    EXPECT_EQ(SetFocus(c2), c1);
    // Exactly two messages, sent within SetFocus: the loser hears first, and each wParam names the
    // other window.
    ASSERT_EQ(Rec().all.size(), 2u);
    EXPECT_EQ(Rec().all[0].msg, static_cast<UINT>(WM_KILLFOCUS));
    EXPECT_EQ(Rec().all[0].hwnd, c1);
    EXPECT_EQ(reinterpret_cast<HWND>(Rec().all[0].wParam), c2);
    EXPECT_EQ(Rec().all[1].msg, static_cast<UINT>(WM_SETFOCUS));
    EXPECT_EQ(Rec().all[1].hwnd, c2);
    EXPECT_EQ(reinterpret_cast<HWND>(Rec().all[1].wParam), c1);
    Rec().Clear();
    // Shift is given no character and so yields no WM_CHAR; the other keys yield one right after
    // their key-down.
    hl::KeyDown(VK_SHIFT);
    hl::KeyDown('B', L'B');
    hl::KeyUp('B');
    hl::KeyUp(VK_SHIFT);
    hl::KeyDown(VK_RETURN, L'\r');
    Pump();
    std::vector<Seen> keys;
    for (auto& s : Rec().all)
        if (s.msg >= WM_KEYFIRST && s.msg <= WM_KEYLAST) keys.push_back(s);
    const struct { UINT msg; WPARAM wp; } want[] = {
        {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'B'}, {WM_CHAR, L'B'}, {WM_KEYUP, 'B'}, {WM_KEYUP, VK_SHIFT},
        {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, L'\r'},
    };
    ASSERT_EQ(keys.size(), std::size(want));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].msg, want[i].msg) << i;
        EXPECT_EQ(keys[i].wParam, want[i].wp) << i;
        EXPECT_EQ(keys[i].hwnd, c2) << i;
    }
    // lParam: repeat count 1; key-up has the previous-state and transition bits.
    EXPECT_EQ(keys[1].lParam & 0xFFFF, 1);
    // The shift leaves bits 30 and 31: 0 for a first press, binary 11 = 3 for the release of B at
    // index 3.
    EXPECT_EQ(static_cast<DWORD>(keys[1].lParam) >> 30, 0u);
    EXPECT_EQ(static_cast<DWORD>(keys[3].lParam) >> 30, 3u);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
    // Return was still held; releasing it keeps the key state from leaking into later tests.
    hl::KeyUp(VK_RETURN);
    Pump();
}

TEST_F(InputTest, InputMethodTextArrivesAsCharacters)
{
    HWND h = Make({100, 100, 300, 200});
    SetFocus(h);
    Rec().Clear();
    hl::TypeText(L"你好");
    Pump();
    auto chars = Rec().Of(WM_CHAR);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(L'你'));
    EXPECT_EQ(chars[1].wParam, static_cast<WPARAM>(L'好'));
    // The caret places the candidate window, in the top-level window's client coordinates.
    HWND child = Make({20, 30, 120, 60}, WS_CHILD | WS_VISIBLE, 0, h);
    // The caret is set in the child's coordinates but read back in h's: 20 + 5 = 25 and 30 + 2 =
    // 32. The height is the caret's own 18.
    ASSERT_TRUE(CreateCaret(child, nullptr, 1, 18));
    ASSERT_TRUE(SetCaretPos(5, 2));
    RECT r = hl::ImeRect(h);
    EXPECT_EQ(r.left, 25);
    EXPECT_EQ(r.top, 32);
    EXPECT_EQ(r.bottom - r.top, 18);
    HIMC imc = ImmGetContext(child);
    // A point set explicitly wins over the caret, and is shifted the same way: 20 + 40 = 60.
    COMPOSITIONFORM cf{CFS_POINT, {40, 4}, {}};
    ASSERT_TRUE(ImmSetCompositionWindow(imc, &cf));
    ImmReleaseContext(child, imc);
    EXPECT_EQ(hl::ImeRect(h).left, 60);
    DestroyCaret();
}

TEST_F(InputTest, ClickActivatesUnlessTheWindowRefusesActivation)
{
    HWND a = Make({100, 100, 200, 200});
    HWND b = Make({300, 100, 400, 200}, WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE);
    SetForegroundWindow(a);
    Pump();
    EXPECT_EQ(GetForegroundWindow(), a);
    hl::Click(hl::Button::Left, {350, 150});
    Pump();
    EXPECT_EQ(GetForegroundWindow(), a);  // the no-activate window took the click only
    EXPECT_EQ(Rec().Of(WM_LBUTTONDOWN).back().hwnd, b);
    HWND c = Make({500, 100, 600, 200}, WS_POPUP);
    // Created hidden and shown without activation, so a stays in the foreground until the click,
    // which alone must bring c forward.
    ShowWindow(c, SW_SHOWNOACTIVATE);
    EXPECT_EQ(GetForegroundWindow(), a);
    Rec().Clear();
    hl::Click(hl::Button::Left, {550, 150});
    Pump();
    EXPECT_EQ(GetForegroundWindow(), c);
    // The window losing activation is told first; the one gaining it gets the other's handle in
    // lParam. The focus follows without a SetFocus call here.
    auto act = Rec().Of(WM_ACTIVATE);
    ASSERT_EQ(act.size(), 2u);
    EXPECT_EQ(act[0].hwnd, a);
    EXPECT_EQ(LOWORD(act[0].wParam), WA_INACTIVE);
    EXPECT_EQ(act[1].hwnd, c);
    EXPECT_EQ(reinterpret_cast<HWND>(act[1].lParam), a);
    EXPECT_EQ(GetFocus(), c);
}

TEST_F(InputTest, LeaveAndHoverTracking)
{
    HWND a = Make({100, 100, 200, 200});
    HWND b = Make({200, 100, 300, 200});
    hl::MouseMove({150, 150});
    Pump();
    Rec().Clear();
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE | TME_HOVER, a, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    // The default hover time is 400 ms here, so 399 must give nothing and one more millisecond
    // must fire it.
    hl::AdvanceClock(399);
    Pump();
    EXPECT_TRUE(Rec().Of(WM_MOUSEHOVER).empty());
    hl::AdvanceClock(1);
    Pump();
    auto hover = Rec().Of(WM_MOUSEHOVER);
    ASSERT_EQ(hover.size(), 1u);
    EXPECT_EQ(hover[0].hwnd, a);
    EXPECT_EQ(GET_X_LPARAM(hover[0].lParam), 50);
    hl::AdvanceClock(1000);  // hover fires once per request
    Pump();
    EXPECT_EQ(Rec().Of(WM_MOUSEHOVER).size(), 1u);
    // The hover has used up only its own half of the request; the leave half is still armed.
    hl::MouseMove({250, 150});
    Pump();
    auto leave = Rec().Of(WM_MOUSELEAVE);
    ASSERT_EQ(leave.size(), 1u);
    EXPECT_EQ(leave[0].hwnd, a);
    // The leave ended the tracking, so going in and out again without a new request leaves the
    // count at 1.
    hl::MouseMove({150, 150});
    hl::MouseMove({250, 150});
    Pump();
    EXPECT_EQ(Rec().Of(WM_MOUSELEAVE).size(), 1u);  // not tracked any more
    // Asking while the pointer is elsewhere gives the leave at once.
    TRACKMOUSEEVENT late{sizeof late, TME_LEAVE, a, 0};
    // The pointer rests at (250, 150), over b, so this request is answered with a second leave
    // without any move.
    TrackMouseEvent(&late);
    Pump();
    EXPECT_EQ(Rec().Of(WM_MOUSELEAVE).size(), 2u);
    (void)b;
}

TEST_F(InputTest, CursorShapesAndMetrics)
{
    HWND h = Make({100, 100, 200, 200});
    hl::MouseMove({150, 150});
    Pump();
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    ASSERT_NE(hand, nullptr);
    // The pointer is already over h and its messages are pumped, so no pending WM_SETCURSOR can
    // put the class cursor back before the shape is read.
    SetCursor(hand);
    EXPECT_EQ(hl::CursorShape(h), 32649);
    EXPECT_EQ(GetCursor(), hand);
    // An identifier that names no system cursor gives null, not a default shape.
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    POINT p;
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 150);
}

}  // namespace
