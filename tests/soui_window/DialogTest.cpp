// Dialogs: command IDs 1, 2 and 8 end them with that code, WM_CLOSE with 8, the
// owner is disabled while they run, and nested runs end in and out of order.
#include <functional>

#include "soui/SouiTestEnv.h"

using namespace SOUI;
using souitest::SouiTest;

namespace {

const char kDialog[] =
    "<SOUI width=\"200\" height=\"100\" title=\"@string/t\"><root>"
    "<button name=\"ok\" id=\"1\" pos=\"0,0,50,30\"/><button name=\"cancel\" id=\"2\" pos=\"60,0,110,30\"/>"
    "<button name=\"close\" id=\"8\" pos=\"120,0,170,30\"/><button name=\"other\" id=\"9\" pos=\"0,40,50,70\"/>"
    "</root></SOUI>";

// Runs a step from inside the dialog's loop once it has started.
class ScriptedDialog : public SHostDialog {
public:
    using SHostDialog::SHostDialog;
    std::function<void(ScriptedDialog*)> onInit;
    int initCalls = 0;

protected:
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override
    {
        if (uMsg == WM_INITDIALOG) {
            ++initCalls;
            // The script runs from the loop, as a user's click would.
            ::PostMessageW(hWnd, WM_USER + 100, 0, 0);
        }
        if (uMsg == WM_USER + 100 && onInit) {
            auto step = onInit;
            step(this);
            return TRUE;
        }
        return SHostDialog::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }
};

}  // namespace

TEST_F(SouiTest, CommandIdsEndTheDialogWithThatCode)
{
    AddLayout(L"dlg", kDialog);
    const struct { const wchar_t* button; INT_PTR want; } kCases[] = {
        {L"ok", 1}, {L"cancel", 2}, {L"close", 8},
    };
    for (const auto& c : kCases) {
        ScriptedDialog dlg(L"LAYOUT:dlg");
        dlg.onInit = [&](ScriptedDialog* d) {
            d->FindChildByName(L"other")->FireCommand();  // any other ID leaves it open
            EXPECT_TRUE(d->IsWindowVisible());
            Click(d->m_hWnd, Center(d->FindChildByName(c.button)));
        };
        EXPECT_EQ(dlg.DoModal(nullptr), c.want) << S_CW2A(c.button);
        EXPECT_EQ(dlg.initCalls, 1);
        EXPECT_FALSE(dlg.IsWindow());
    }
    ScriptedDialog closed(L"LAYOUT:dlg");
    closed.onInit = [](ScriptedDialog* d) { d->PostMessage(WM_CLOSE); };
    EXPECT_EQ(closed.DoModal(nullptr), 8);
}

TEST_F(SouiTest, OwnerIsDisabledWhileTheDialogRuns)
{
    AddLayout(L"dlg", kDialog);
    auto owner = MakeHost("<SOUI width=\"300\" height=\"200\"><root/></SOUI>");
    ASSERT_NE(owner, nullptr);
    ScriptedDialog dlg(L"LAYOUT:dlg");
    bool ownerEnabledInside = true;
    CRect dlgRect;
    dlg.onInit = [&](ScriptedDialog* d) {
        ownerEnabledInside = ::IsWindowEnabled(owner->m_hWnd);
        dlgRect = d->GetWindowRect();
        d->EndDialog(5);
    };
    EXPECT_EQ(dlg.DoModal(owner->m_hWnd), 5);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(::IsWindowEnabled(owner->m_hWnd));
    // Centred over the owner (100,100 300 x 200).
    EXPECT_EQ(dlgRect.left, 150);
    EXPECT_EQ(dlgRect.top, 150);
}

TEST_F(SouiTest, NestedDialogsEndInAndOutOfOrder)
{
    AddLayout(L"dlg", kDialog);
    std::vector<std::string> order;
    // Inner ends first: the usual case.
    {
        ScriptedDialog outer(L"LAYOUT:dlg"), inner(L"LAYOUT:dlg");
        inner.onInit = [&](ScriptedDialog* d) { d->EndDialog(21); };
        outer.onInit = [&](ScriptedDialog* d) {
            order.push_back("inner=" + std::to_string(inner.DoModal(d->m_hWnd)));
            d->EndDialog(11);
        };
        order.push_back("outer=" + std::to_string(outer.DoModal(nullptr)));
    }
    // The outer one is ended while the inner one runs: the inner loop goes on until
    // it ends, then the outer DoModal returns at once.
    {
        ScriptedDialog outer(L"LAYOUT:dlg"), inner(L"LAYOUT:dlg");
        bool outerStillRunning = false;
        inner.onInit = [&](ScriptedDialog* d) {
            outer.EndDialog(12);
            Pump();
            outerStillRunning = outer.IsModalRunning() && d->IsWindowVisible();
            d->EndDialog(22);
        };
        outer.onInit = [&](ScriptedDialog* d) {
            order.push_back("inner=" + std::to_string(inner.DoModal(d->m_hWnd)));
        };
        order.push_back("outer=" + std::to_string(outer.DoModal(nullptr)));
        EXPECT_TRUE(outerStillRunning);
    }
    const std::vector<std::string> want = {"inner=21", "outer=11", "inner=22", "outer=12"};
    EXPECT_EQ(order, want);
}

TEST_F(SouiTest, RootAttributesOfTheHost)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<string><t value=\"标题\"/></string>"));
    SNamedString::Global().Init(doc.first_child());
    auto host = MakeHost("<SOUI title=\"@string/t\" width=\"300\" height=\"120\" minsize=\"200,100\" resize=\"1\" "
                         "margin=\"4\" translucent=\"1\" wndType=\"appMain\" sendWheel2Hover=\"1\"><root/></SOUI>");
    ASSERT_NE(host, nullptr);
    wchar_t title[32] = {};
    GetWindowTextW(host->m_hWnd, title, 32);
    EXPECT_STREQ(title, L"标题");
    const SHostWndAttr& attr = host->GetHostAttr();
    EXPECT_TRUE(attr.resizable);
    EXPECT_TRUE(attr.translucent);
    EXPECT_TRUE(attr.appMain);
    EXPECT_TRUE(attr.sendWheel2Hover);
    EXPECT_TRUE(GetWindowLongW(host->m_hWnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(host->GetClientRect().Width(), 300);
    // The resize border answers the edges.
    RECT wr{};
    GetWindowRect(host->m_hWnd, &wr);
    EXPECT_EQ(::SendMessageW(host->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 50)), HTLEFT);
    EXPECT_EQ(::SendMessageW(host->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(wr.right - 1, wr.bottom - 1)), HTBOTTOMRIGHT);
    EXPECT_EQ(::SendMessageW(host->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 50, wr.top + 50)), HTCLIENT);
    MINMAXINFO mmi{};
    ::SendMessageW(host->m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMinTrackSize.x, 200);
    // The main window ends the loop when it goes.
    host->DestroyWindow();
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}
