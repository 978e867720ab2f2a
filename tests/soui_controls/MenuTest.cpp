// Menus from XML: shown at a point and kept on the screen, the chosen item reaching
// the owner as WM_COMMAND, Escape and outside clicks closing them; the edit's menu.
#include <functional>

#include "soui/SouiTestEnv.h"
#include "controls/SEdit.h"
#include "controls/SMenuEx.h"
#include "win32/Input.h"

using namespace SOUI;
using souitest::SouiTest;

namespace {

const char kMenu[] = "<menu itemHeight=\"20\" width=\"120\"><item id=\"101\" text=\"Open\"/><sep/>"
                     "<item id=\"102\" disable=\"1\">Closed</item><item id=\"103\">Last</item></menu>";

// Records the commands that reach the owner, and runs a test's step from inside the
// menu's loop (posted as WM_USER + 100 before the menu starts).
class CommandHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    std::vector<int> commands;
    std::function<void()> step;
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override
    {
        if (uMsg == WM_COMMAND) commands.push_back(LOWORD(wParam));
        if (uMsg == WM_USER + 100 && step) {
            auto s = step;
            s();
            return TRUE;
        }
        return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }
};

}  // namespace

TEST_F(SouiTest, MenuFromXmlPicksClosesAndStaysOnScreen)
{
    res->Add(L"SMENUEX", L"menu", kMenu);
    AddLayout(L"owner", "<SOUI width=\"200\" height=\"100\"><root/></SOUI>");
    CommandHost owner(L"LAYOUT:owner");
    ASSERT_TRUE(owner.Create(nullptr, 100, 100, 0, 0));
    owner.ShowWindow(SW_SHOW);
    Pump();

    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu"));
    EXPECT_EQ(menu.GetItemCount(), 4);
    EXPECT_FALSE(menu.LoadMenu(L"SMENUEX:none"));
    // A click on the last item posts its id to the owner.
    RECT popupRect{};
    auto clickAt = [&](int x, int y) {
        bv::headless::MouseMove(POINT{popupRect.left + x, popupRect.top + y});
        bv::headless::Click(bv::headless::Button::Left, POINT{popupRect.left + x, popupRect.top + y});
    };
    auto runWith = [&](std::function<void(SMenuEx*)> script, UINT flags, int x, int y) {
        owner.step = [&menu, &popupRect, script] {
            GetWindowRect(menu.GetPopupHwnd(), &popupRect);
            script(&menu);
        };
        owner.PostMessage(WM_USER + 100);
        const UINT r = menu.TrackPopupMenu(flags, x, y, owner.m_hWnd);
        owner.step = nullptr;
        return r;
    };
    EXPECT_EQ(runWith([&](SMenuEx*) { clickAt(30, 4 + 20 + 9 + 20 + 10); }, 0, 300, 300), 0u);
    Pump();
    ASSERT_EQ(owner.commands.size(), 1u);
    EXPECT_EQ(owner.commands[0], 103);
    EXPECT_EQ(popupRect.left, 300);
    EXPECT_EQ(popupRect.top, 300);
    // TPM_RETURNCMD answers the id instead; a disabled item does nothing, and Escape closes.
    EXPECT_EQ(runWith([&](SMenuEx*) { clickAt(30, 14); }, TPM_RETURNCMD, 300, 300), 101u);
    EXPECT_EQ(runWith([&](SMenuEx*) {
        clickAt(30, 4 + 20 + 9 + 10);
        bv::headless::KeyDown(VK_ESCAPE);
    }, TPM_RETURNCMD, 300, 300), 0u);
    // A click outside closes it without a command.
    EXPECT_EQ(runWith([&](SMenuEx*) {
        bv::headless::Click(bv::headless::Button::Left, POINT{150, 150});
    }, TPM_RETURNCMD, 300, 300), 0u);
    // Near the screen's corner the menu opens to the left and above the point.
    runWith([](SMenuEx* m) { m->EndMenu(0); }, 0, 1900, 1030);
    EXPECT_EQ(popupRect.right, 1900);
    EXPECT_EQ(popupRect.bottom, 1030);
    Pump();
    EXPECT_EQ(owner.commands.size(), 1u);
}

TEST_F(SouiTest, EditMenuShowsWhenNotCancelledAndRunsItsCommand)
{
    // A system edit menu of two items: copy, select all.
    res->Add(L"XML", L"SYS_XML_EDITMENU", "<menu itemHeight=\"20\" width=\"120\"><item id=\"769\">copy</item><sep/>"
                                          "<item id=\"177\">select all</item></menu>");
    res->Add(L"XML", L"SYS_XML_SKIN", "<skin/>");
    res->Add(L"XML", L"SYS_XML_MSGBOX", "<SOUI/>");
    ASSERT_TRUE(app->LoadSystemNamedResource(res));
    AddLayout(L"ed", "<SOUI width=\"300\" height=\"100\"><root><edit name=\"e\" pos=\"10,10,210,40\" text=\"hello\"/></root></SOUI>");
    CommandHost host(L"LAYOUT:ed");
    ASSERT_TRUE(host.Create(nullptr, 100, 100, 0, 0));
    host.ShowWindow(SW_SHOW);
    Pump();
    auto* e = host.FindChildByName2<SEdit>(L"e");
    int asked = 0;
    e->SubscribeEvent(EVT_CTXMENU, [&](EventArgs*) {
        ++asked;
        host.PostMessage(WM_USER + 100);  // the step runs inside the menu's loop
        return false;                     // seen, not cancelled
    });
    // Inside the menu's loop: pick "select all" (the third row: 4 + 20 + 9 + 10).
    host.step = [] {
        HWND popup = nullptr;
        EnumWindows(
            [](HWND h, LPARAM out) {
                if (IsWindowVisible(h) && (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) {
                    *reinterpret_cast<HWND*>(out) = h;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&popup));
        if (!popup) {
            ADD_FAILURE() << "the edit menu did not open";
            bv::headless::KeyDown(VK_ESCAPE);  // ends a menu that opens late
            return;
        }
        RECT rc{};
        GetWindowRect(popup, &rc);
        bv::headless::MouseMove(POINT{rc.left + 30, rc.top + 43});
        bv::headless::Click(bv::headless::Button::Left, POINT{rc.left + 30, rc.top + 43});
    };
    bv::headless::Click(bv::headless::Button::Right, Screen(host.m_hWnd, Center(e)));
    Pump();
    EXPECT_EQ(asked, 1);
    int s = 0, t = 0;
    e->GetSel(&s, &t);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(t, 5);
}
