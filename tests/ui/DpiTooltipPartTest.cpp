// DPI detection and rescaling, tooltips on their timers, and part windows.
#include <cstring>

#include "DlgBase.h"
#include "DpiHandler.h"
#include "NameTables.h"
#include "PartWindow.h"
#include "Tooltip.h"
#include "core/SApplication.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;
using namespace SOUI;

TEST(Dpi, ScalesAreRoundedDownToTheToolkitSteps)
{
    // Two steps are checked. The percentage is cut to a whole number, 110 * 100 / 96 = 114, and
    // then lowered to the nearest step that is not above it, here 100. The steps grow wider at the
    // top: 350 falls to 300.
    const struct {
        int dpi, percent, normalised;
    } kCases[] = {{96, 100, 100}, {120, 125, 125}, {110, 114, 100}, {144, 150, 150},
                  {168, 175, 175}, {192, 200, 200}, {336, 350, 300}, {200, 208, 200}};
    for (const auto& c : kCases) {
        EXPECT_EQ(c.dpi * 100 / 96, c.percent);
        EXPECT_EQ(NormalizeDpiScale(c.dpi * 100 / 96), c.normalised) << c.dpi;
    }
    // The first three numbers are the version at hand, the last three the least one wanted. The
    // earlier numbers decide first: 6.1 is below 6.2 although its build, 7601, is greater than 0.
    EXPECT_TRUE(IsVersionAtLeast(10, 0, 19045, 10, 0, 14955));
    EXPECT_FALSE(IsVersionAtLeast(6, 1, 7601, 6, 2, 0));
}

TEST(Dpi, CentredTargetKeepsTheCentre)
{
    const RECT rc{200, 200, 800, 600};  // 600 x 400 centred at (500, 400)
    // At 150 % the 600 x 400 become 900 x 600. Around the centre (500, 400) this puts the left
    // edge at 500 - 450 = 50 and the top at 400 - 300 = 100.
    const RECT t = DpiDetail::CentredTarget(rc, 150);
    EXPECT_EQ(t.left, 50);
    EXPECT_EQ(t.top, 100);
    EXPECT_EQ(t.right - t.left, 900);
    EXPECT_EQ(t.bottom - t.top, 600);
}

class DpiWindows : public UiTest {};

TEST_F(DpiWindows, WindowsScaleToTheirMonitorAtInitAndOnDpiChange)
{
    for (UINT dpi : {96u, 144u, 192u}) {
        // Set before CreateEx, because the window takes its scale from its monitor while it is
        // being initialised.
        SetMonitorDpi(dpi);
        SDlgBaseWnd wnd(ResourceNameTable.LAYOUT.dlg_tip_initialize);
        ASSERT_TRUE(wnd.CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
        const int scale = static_cast<int>(dpi * 100 / 96);
        EXPECT_EQ(GetWindowDpiScale(wnd.m_hWnd), scale);
        EXPECT_EQ(wnd.GetRoot()->GetScale(), scale);
        EXPECT_EQ(wnd.FindChildByName(ControlNames.pgrs_process)->GetScale(), scale) << "every control gets 2024";
        // CreateEx was given no size, so the window has the layout's 450 x 332, scaled. At 144 DPI
        // the scale is 150 and the size 675 x 498.
        EXPECT_EQ(wnd.GetWindowRect().Width(), 450 * scale / 100);
        EXPECT_EQ(wnd.GetWindowRect().Height(), 332 * scale / 100);
        wnd.DestroyWindow();
    }
}

TEST_F(DpiWindows, MovingToAnotherMonitorRescalesThroughDpiChanged)
{
    bv::win32::MonitorDesc left{}, right{};
    left.rect = RECT{0, 0, 1920, 1080};
    left.work = RECT{0, 0, 1920, 1040};
    left.dpi = 96;
    left.primary = true;
    right.rect = RECT{1920, 0, 3840, 1080};
    right.work = RECT{1920, 0, 3840, 1040};
    right.dpi = 192;
    // The monitors lie side by side and meet at x = 1920, the right one at twice the scale of the
    // left, so a window's x position alone decides which scale it gets.
    bv::headless::SetMonitors({left, right});
    SDlgBaseWnd wnd(ResourceNameTable.LAYOUT.dlg_tip_initialize);
    ASSERT_TRUE(wnd.CreateEx(nullptr, 0, 0, 100, 100, 0, 0));
    ASSERT_EQ(wnd.GetRoot()->GetScale(), 100);
    // x = 2400 is on the right monitor. SWP_NOSIZE keeps this call from touching the size, so the
    // new width can only come from the rescaling that the move sets off.
    SetWindowPos(wnd.m_hWnd, nullptr, 2400, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    EXPECT_EQ(wnd.GetRoot()->GetScale(), 200);
    EXPECT_EQ(wnd.GetWindowRect().Width(), 900);
    // Even at its width of 900 the window now ends at x = 1200, wholly on the left monitor. It
    // must get back exactly 450: scaling up and down again leaves no rounding behind.
    SetWindowPos(wnd.m_hWnd, nullptr, 300, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    EXPECT_EQ(wnd.GetRoot()->GetScale(), 100);
    EXPECT_EQ(wnd.GetWindowRect().Width(), 450);
    wnd.DestroyWindow();
}

TEST_F(DpiWindows, RescaleKeepsTheMinimumSize)
{
    SDlgBaseWnd wnd(ResourceNameTable.LAYOUT.dlg_tip_initialize);
    ASSERT_TRUE(wnd.CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
    // A target with a position but no size. The position is taken over, while the width is held at
    // the layout's own, 450 * 150 / 100 = 675.
    const RECT target{10, 20, 0, 0};
    EXPECT_EQ(wnd.Rescale(100, &target), 100) << "the same scale changes nothing";
    EXPECT_EQ(wnd.Rescale(150, &target), 150);
    EXPECT_EQ(wnd.GetWindowRect().left, 10);
    EXPECT_EQ(wnd.GetWindowRect().top, 20);
    EXPECT_EQ(wnd.GetWindowRect().Width(), 675);
    wnd.DestroyWindow();
}

// ---- tooltips -------------------------------------------------------------------------------------
class Tooltips : public UiTest {
protected:
    // The base class is set up first and torn down last, so that the host window lives wholly
    // within the test environment. btn and mgr point into the host and are not to be used once it
    // is reset.
    void SetUp() override
    {
        UiTest::SetUp();
        host = std::make_unique<SDlgBaseWnd>(ResourceNameTable.LAYOUT.dlg_tip_initialize);
        ASSERT_TRUE(host->CreateEx(nullptr, 0, 0, 200, 100, 0, 0));
        host->ShowWindow(SW_SHOWNORMAL);
        btn = host->FindChildByName(ControlNames.btn_no);
        // The text holds a backslash and an n as two characters; the tip turns them into a line
        // break, which a later test reads back through GetTipText.
        btn->SetToolTipText(L"取消导入\\n并关闭窗口");
        // The cast gives null if the host has another kind of tip control.
        mgr = dynamic_cast<SMgrTooltip*>(host->m_pTipCtrl);
        Pump();
    }
    void TearDown() override
    {
        host.reset();
        UiTest::TearDown();
    }
    // In client coordinates of the host, as MouseMove takes them; a comparison with the tip's own
    // rectangle needs them passed through Screen first.
    POINT BtnCentre() const
    {
        const CPoint c = btn->GetWindowRect().CenterPoint();
        return POINT{c.x, c.y};
    }
    std::unique_ptr<SDlgBaseWnd> host;
    SWindow* btn = nullptr;
    SMgrTooltip* mgr = nullptr;
};

TEST_F(Tooltips, EveryHostUsesTheSystemTooltip)
{
    ASSERT_NE(mgr, nullptr);
    ASSERT_NE(mgr->Common(), nullptr);
    EXPECT_FALSE(IsWindowVisible(mgr->Common()->m_hWnd));
    // The tip's window comes with the first tip (the host's own start makes none), and
    // a tip without text makes none either.
    EXPECT_FALSE(mgr->Common()->IsWindow());
    mgr->Common()->UpdateTip(TIPID{1, 0}, CRect(0, 0, 50, 50), L"", 100);
    EXPECT_FALSE(mgr->Common()->IsWindow());
    mgr->Common()->UpdateTip(TIPID{1, 0}, CRect(0, 0, 50, 50), L"提示", 100);
    ASSERT_TRUE(mgr->Common()->IsWindow());
    EXPECT_FALSE(IsWindowVisible(mgr->Common()->m_hWnd)) << "made hidden";
}

TEST_F(Tooltips, ShowsAfterTheDelayBelowThePointerAndHidesAfterFiveSeconds)
{
    ASSERT_NE(mgr, nullptr);
    // The first move over the control hands its tip over (which makes the tip's
    // window); the next schedules it.
    MouseMove(host->m_hWnd, POINT{BtnCentre().x - 1, BtnCentre().y});
    // The handle can be read only after the first move, since the tip had no window before it.
    HWND tip = mgr->Common()->m_hWnd;
    ASSERT_NE(tip, nullptr);
    // One pixel further on, this move starts the delay. After 200 ms the tip is still hidden; 120
    // more make 320, which is past the 300.
    MouseMove(host->m_hWnd, BtnCentre());
    Advance(200);
    EXPECT_FALSE(IsWindowVisible(tip)) << "nothing before 300 ms";
    Advance(120);
    ASSERT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(mgr->Common()->GetTipText(), L"取消导入\n并关闭窗口");
    // The tip's rectangle is in screen coordinates, so the pointer is converted too: the tip's
    // left edge is at the pointer's x and its top 24 pixels below it.
    const POINT screen = Screen(host->m_hWnd, BtnCentre());
    RECT rc{};
    GetWindowRect(tip, &rc);
    EXPECT_EQ(rc.left, screen.x);
    EXPECT_EQ(rc.top, screen.y + 24);
    EXPECT_GT(rc.bottom - rc.top, 30) << "two lines";
    MouseMove(host->m_hWnd, POINT{BtnCentre().x + 2, BtnCentre().y + 1});
    RECT still{};
    GetWindowRect(tip, &still);
    EXPECT_EQ(still.left, rc.left) << "moving inside the control leaves the tip where it is";
    // The tip came up about 20 ms before the last step ended, so it has now been showing for some
    // 4920 ms, just short of its five seconds. The 200 ms after that take it past them.
    Advance(4900);
    EXPECT_TRUE(IsWindowVisible(tip));
    Advance(200);
    EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(Tooltips, ClicksHideTheTipButDoubleClicksDoNot)
{
    ASSERT_NE(mgr, nullptr);
    STooltipCmn* tip = mgr->Common();
    const struct {
        UINT msg;
        bool hides;
    } kCases[] = {{WM_LBUTTONDOWN, true}, {WM_RBUTTONUP, true}, {WM_MBUTTONDOWN, true}, {WM_LBUTTONDBLCLK, false}};
    for (const auto& c : kCases) {
        tip->UpdateTip(TIPID{1, 0}, CRect(0, 0, 50, 50), L"提示", 100);
        MSG m{};
        m.hwnd = host->m_hWnd;
        // The point (10, 10) lies inside the tip's 50 x 50 rectangle, so the move schedules it.
        m.message = WM_MOUSEMOVE;
        m.lParam = MAKELPARAM(10, 10);
        tip->RelayEvent(&m);
        Advance(310);
        ASSERT_TRUE(IsWindowVisible(tip->m_hWnd));
        m.message = c.msg;
        // The tip must be gone as soon as the click is relayed; the clock is not moved on before
        // the check.
        tip->RelayEvent(&m);
        EXPECT_EQ(!IsWindowVisible(tip->m_hWnd), c.hides) << c.msg;
        // Clears what is left of this round, so that a tip which stayed up cannot pass for the one
        // of the next row.
        tip->ClearTip();
    }
}

TEST_F(Tooltips, TipsNearTheRightOrBottomEdgeStayOnTheMonitor)
{
    STooltipCmn* tip = mgr->Common();
    const struct {
        POINT at;
        bool shiftX, shiftY;
    } kCases[] = {{{1915, 500}, true, false}, {{500, 1075}, false, true}, {{0, 0}, false, false}};
    for (const auto& c : kCases) {
        // Puts the host at the screen's origin, so that the points of the table, sent as client
        // coordinates, are screen positions as well.
        MoveWindow(host->m_hWnd, 0, 0, 10, 10, FALSE);
        // With an empty rectangle a move at any point schedules the tip, even one far outside the
        // host's 10 x 10 pixels.
        tip->UpdateTip(TIPID{1, 0}, CRect(), L"一段比较长的提示文字", 100);
        MSG m{};
        m.hwnd = host->m_hWnd;
        m.message = WM_MOUSEMOVE;
        m.lParam = MAKELPARAM(c.at.x, c.at.y);
        tip->RelayEvent(&m);
        Advance(310);
        RECT rc{};
        GetWindowRect(tip->m_hWnd, &rc);
        // A tip that would cross an edge is moved back to end exactly on it. At x = 1915 only 5
        // pixels are left of 1920, and 1075 + 24 = 1099 is already below 1080. The other direction
        // keeps its usual place.
        if (c.shiftX) EXPECT_EQ(rc.right, 1920);
        else EXPECT_EQ(rc.left, c.at.x);
        if (c.shiftY) EXPECT_EQ(rc.bottom, 1080);
        else EXPECT_EQ(rc.top, c.at.y + 24);
        tip->ClearTip();
    }
}

TEST_F(Tooltips, AnEmptyTextNeverShows)
{
    STooltipCmn* tip = mgr->Common();
    tip->UpdateTip(TIPID{1, 0}, CRect(0, 0, 50, 50), L"", 100);
    MSG m{};
    m.hwnd = host->m_hWnd;
    m.message = WM_MOUSEMOVE;
    m.lParam = MAKELPARAM(10, 10);
    tip->RelayEvent(&m);
    // 100 ms more than the delay, so a tip with a text would be showing by now.
    Advance(400);
    EXPECT_FALSE(IsWindowVisible(tip->m_hWnd));
}

// ---- part windows ---------------------------------------------------------------------------------
struct RecordingHandler : ISCtrlPartHandler {
    using ISCtrlPartHandler::ISCtrlPartHandler;
    // Kept as a list so that an init that comes twice is noticed, not just one that is missing.
    void OnInit(UINT msg, WPARAM, LPARAM) override { inits.push_back(msg); }
    void OnCommand(WORD code, WORD id, LPARAM lParam) override
    {
        lastCode = code;
        lastId = id;
        lastLParam = lParam;
        // The handler reports through its part that it took the command. Without this the host
        // offers the command to the next receiver.
        if (handle) m_partWnd->SetMsgHandled(TRUE);
    }
    // 77 is returned for this one message only, so a sender that gets it knows that the message
    // reached this handler and that the result came back.
    LRESULT OnUserMessage(UINT msg, WPARAM, LPARAM) override { return msg == 1500 ? 77 : 0; }
    void OnCopyData(WPARAM, LPARAM) override { ++copies; }
    std::vector<UINT> inits;
    // -1 means that no command has come yet: code and id arrive as WORDs, so a real one is never
    // negative.
    int lastCode = -1, lastId = -1, copies = 0;
    LPARAM lastLParam = 0;
    bool handle = false;
};

class PartWindows : public UiTest {
protected:
    // Each call makes a new host, and assigning it destroys the one before together with its
    // windows, so a part from an earlier call must not be used any more. src goes into the markup
    // as it stands and may hold no quotes or other markup characters.
    SCtrlPart* NewPart(const std::wstring& src)
    {
        wnd = std::make_unique<SDlgBaseWnd>(ResourceNameTable.LAYOUT.dlg_tip_initialize);
        EXPECT_TRUE(wnd->CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
        const std::wstring markup = L"<part name=\"part_test\" size=\"100,40\" src=\"" + src + L"\"/>";
        return static_cast<SCtrlPart*>(wnd->GetRoot()->CreateChildrenFromXml(markup.c_str()));
    }
    std::unique_ptr<SDlgBaseWnd> wnd;
};

TEST_F(PartWindows, SrcNamesALayoutWithOrWithoutItsType)
{
    // A layout resource holding an "include" element (the test's own, in memory).
    struct Mem : TObjRefImpl<IResProvider> {
        BOOL Init(WPARAM, LPARAM) override { return TRUE; }
        BOOL HasResource(LPCWSTR type, LPCWSTR name) override { return Find(type, name) != nullptr; }
        size_t GetRawBufferSize(LPCWSTR type, LPCWSTR name) override
        {
            const char* s = Find(type, name);
            return s ? std::strlen(s) : 0;
        }
        // Copies the text without its closing zero, in step with GetRawBufferSize. An unknown name
        // or too small a buffer gives FALSE and leaves the buffer untouched.
        BOOL GetRawBuffer(LPCWSTR type, LPCWSTR name, LPVOID buf, size_t size) override
        {
            const char* s = Find(type, name);
            if (!s || size < std::strlen(s)) return FALSE;
            std::memcpy(buf, s, std::strlen(s));
            return TRUE;
        }
        IBitmap* LoadImage(LPCWSTR, LPCWSTR) override { return nullptr; }
        // Type and name are joined with a bar, not a colon, because one of the names holds a colon
        // itself. The comparison is exact, so a wrongly split src finds nothing.
        const char* Find(LPCWSTR type, LPCWSTR name) const
        {
            const std::wstring key = std::wstring(type) + L"|" + name;
            if (key == L"LAYOUT|part_test") return "<include><text name='inside'/></include>";
            if (key == L"LAYOUT|part_test:two") return "<include><text name='two_colons'/></include>";
            if (key == L"LAYOUT|part_empty") return "<other><text name='never'/></other>";
            return nullptr;
        }
    };
    CAutoRefPtr<IResProvider> mem;
    // Attach takes the new object over without adding a reference, so it is not kept alive by one
    // that nobody releases.
    mem.Attach(new Mem);
    app->AddResProvider(mem, nullptr);
    // Only the first colon parts type from name: the third row asks for type LAYOUT and name
    // part_test:two. Without a colon the type is LAYOUT. A null child means that the part must
    // stay empty, because the root element is not an include or the resource does not exist.
    const struct {
        std::wstring src;
        const wchar_t* child;
    } kCases[] = {{L"LAYOUT:part_test", L"inside"},
                  {L"part_test", L"inside"},
                  {L"LAYOUT:part_test:two", L"two_colons"},
                  {L"LAYOUT:part_empty", nullptr},
                  {L"LAYOUT:missing", nullptr}};
    for (const auto& c : kCases) {
        SCtrlPart* part = NewPart(c.src);
        ASSERT_NE(part, nullptr);
        if (c.child) EXPECT_NE(part->FindChildByName(c.child), nullptr);
        else EXPECT_EQ(part->GetChildrenCount(), 0);
        wnd->DestroyWindow();
    }
    // Takes the test's layouts out of the application again, so that later lookups do not find
    // them.
    app->RemoveResProvider(mem);
}

TEST_F(PartWindows, HostMessagesReachTheHandler)
{
    SCtrlPart* part = NewPart(L"");
    ASSERT_NE(part, nullptr);
    RecordingHandler handler(wnd.get(), part);
    part->SendSwndMessage(WM_COMMAND, MAKEWPARAM(101, 2), 0);  // no handler yet: ignored
    EXPECT_EQ(handler.lastId, -1);
    // Setting the handler calls its OnInit at once, although the window was initialised earlier,
    // so a handler that comes late still gets its start.
    part->SetHandler(&handler);
    EXPECT_EQ(handler.inits, (std::vector<UINT>{WM_INITDIALOG}));
    // From here on the host passes its commands to the part; the one above was sent to the part
    // directly.
    wnd->AddMessageReceiver(part);
    // MAKEWPARAM puts 101, the id, into the low word and 2, the code, into the high one.
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(101, 2), 0x1234);
    EXPECT_EQ(handler.lastCode, 2);
    EXPECT_EQ(handler.lastId, 101);
    EXPECT_EQ(handler.lastLParam, 0x1234);
    BOOL handled = FALSE;
    EXPECT_EQ(part->SendSwndMessage(1500, 0, 0, &handled), 77);
    // The handler is a local while wnd belongs to the fixture and outlives it, so the window is
    // destroyed here, with the handler still there to be called.
    wnd->DestroyWindow();
}

TEST_F(PartWindows, OnlyTheFirstReceiverThatHandlesACommandSeesIt)
{
    SCtrlPart* first = NewPart(L"");
    SCtrlPart* second =
        static_cast<SCtrlPart*>(wnd->GetRoot()->CreateChildrenFromXml(L"<part name=\"part_two\" size=\"10,10\"/>"));
    RecordingHandler h1(wnd.get(), first), h2(wnd.get(), second);
    h1.handle = true;
    h2.handle = true;
    first->SetHandler(&h1);
    second->SetHandler(&h2);
    // Receivers are asked in the order in which they were added, which is what makes h1 the first.
    wnd->AddMessageReceiver(first);
    wnd->AddMessageReceiver(second);
    // A plain 5 is id 5 with code 0.
    wnd->SendMessage(WM_COMMAND, 5, 0);
    EXPECT_EQ(h1.lastId, 5);
    EXPECT_EQ(h2.lastId, -1);
    h1.handle = false;  // now it passes the command on
    wnd->SendMessage(WM_COMMAND, 6, 0);
    EXPECT_EQ(h2.lastId, 6);
    wnd->DestroyWindow();
}

TEST_F(PartWindows, MainThreadMessagesToAnotherWindowAreSwallowed)
{
    SDlgBaseWnd other(ResourceNameTable.LAYOUT.dlg_tip_initialize);
    ASSERT_TRUE(other.CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(other.SendMessage(MainThreadTaskMessage, 0, 0), 0);
    other.DestroyWindow();
}

}  // namespace
