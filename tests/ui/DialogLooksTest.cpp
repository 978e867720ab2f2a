// The looks the dialog layouts give: the tooltip (a grey one-pixel frame around black
// text on white, 5 pixels in), and the message, summary and import dialogs (white, with
// black titles and grey text lines), read from their pixels.
#include <algorithm>
#include <functional>

#include "DlgTipChina.h"
#include "NameTables.h"
#include "ProgressDialogs.h"
#include "Tooltip.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;
using namespace SOUI;

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }
int Grey(uint32_t argb) { return std::max({(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF}); }

class Looks : public UiTest {
protected:
    // The darkest pixel of a rectangle of the window (text drawn on a light ground shows
    // its own colour where a stroke covers a pixel fully).
    static uint32_t Darkest(HWND hwnd, const CRect& rc)
    {
        uint32_t best = 0xFFFFFFFF;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) {
                const uint32_t p = Pixel(hwnd, x, y);
                if (Grey(p) < Grey(best)) best = p;
            }
        return Rgb(best);
    }
    // The first column of the rectangle that holds a pixel darker than the threshold.
    static int FirstDarkColumn(HWND hwnd, const CRect& rc, int threshold)
    {
        for (int x = rc.left; x < rc.right; ++x)
            for (int y = rc.top; y < rc.bottom; ++y)
                if (Grey(Pixel(hwnd, x, y)) < threshold) return x;
        return -1;
    }
    static void ExpectNear(uint32_t got, uint32_t want, int tolerance, const char* what)
    {
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), tolerance)
                << what << std::hex << " got " << got << " want " << want;
    }
    template <class Dialog>
    void Inside(Dialog& dlg, std::function<void()> check)
    {
        RunLater([&dlg, check] {
            UpdateWindow(dlg.m_hWnd);
            Pump();
            check();
            dlg.EndDialog(8);
        });
        dlg.DoModal(nullptr);
    }
    static CRect Rect(SHostWnd& host, LPCWSTR name)
    {
        SWindow* w = host.FindChildByName(name);
        EXPECT_NE(w, nullptr) << "a window of the layout is missing";
        return w ? w->GetWindowRect() : CRect();
    }
};

TEST_F(Looks, TheTooltipIsBlackOnWhiteInAGreyFrame)
{
    SDlgBaseWnd host(ResourceNameTable.LAYOUT.dlg_tip_initialize);
    ASSERT_TRUE(host.CreateEx(nullptr, 0, 0, 200, 100, 0, 0));
    host.ShowWindow(SW_SHOWNORMAL);
    auto* mgr = dynamic_cast<SMgrTooltip*>(host.m_pTipCtrl);
    ASSERT_NE(mgr, nullptr);
    STooltipCmn* tip = mgr->Common();
    tip->UpdateTip(TIPID{1, 0}, CRect(0, 0, 0, 0), L"TIP", 100);
    ASSERT_TRUE(tip->IsWindow());
    // A move anywhere (no hot rectangle) schedules it; it shows after the delay.
    MSG move{};
    move.hwnd = host.m_hWnd;
    move.message = WM_MOUSEMOVE;
    move.lParam = MAKELPARAM(10, 10);
    tip->RelayEvent(&move);
    Advance(400);
    ASSERT_TRUE(IsWindowVisible(tip->m_hWnd));
    UpdateWindow(tip->m_hWnd);
    Pump();
    RECT rc{};
    ::GetClientRect(tip->m_hWnd, &rc);
    ASSERT_GT(rc.right, 12);
    const HWND h = tip->m_hWnd;
    EXPECT_EQ(Rgb(Pixel(h, 0, 0)), 0x999999u);
    EXPECT_EQ(Rgb(Pixel(h, rc.right - 1, rc.bottom - 1)), 0x999999u);
    EXPECT_EQ(Rgb(Pixel(h, 1, 1)), 0xFFFFFFu);
    EXPECT_EQ(Rgb(Pixel(h, rc.right - 2, rc.bottom - 2)), 0xFFFFFFu);
    ExpectNear(Darkest(h, CRect(1, 1, rc.right - 1, rc.bottom - 1)), 0x000000, 0x20, "text");
    // The text starts 5 pixels inside the frame ("T" has no side bearing to speak of).
    const int first = FirstDarkColumn(h, CRect(1, 1, rc.right - 1, rc.bottom - 1), 0x80);
    EXPECT_GE(first, 6);
    EXPECT_LE(first, 7);
    host.DestroyWindow();
}

TEST_F(Looks, TheMessageDialogIsWhiteWithABlackTitleAndGreyLines)
{
    SDlgTipChina dlg(L"提示", L"确定", L"取消");
    dlg.AddText(L"当前正在处理中！");
    Inside(dlg, [&] {
        const HWND h = dlg.m_hWnd;
        const CRect content = Rect(dlg, ControlNames.wnd_content);
        EXPECT_EQ(Rgb(Pixel(h, content.left - 10, content.top)), 0xFFFFFFu);
        ExpectNear(Darkest(h, Rect(dlg, ControlNames.title_name)), 0x000000, 0x20, "title");
        ExpectNear(Darkest(h, Rect(dlg, ControlNames.wnd_tip)), 0x6E6E6E, 0x0C, "line");
        ExpectNear(Darkest(h, Rect(dlg, ControlNames.btn_no)), 0x000000, 0x30, "cancel text");
    });
}

TEST_F(Looks, TheSummaryIsWhiteWithABlackTitleAndGreyLines)
{
    SDlgTaskFinished dlg(L"提示", L"前往导出文件夹", L"取消");
    dlg.SetBigTitle(L"处理完成");
    dlg.AddText(L"成功3个，失败1个");
    Inside(dlg, [&] {
        const HWND h = dlg.m_hWnd;
        const CRect content = Rect(dlg, ControlNames.wnd_content);
        EXPECT_EQ(Rgb(Pixel(h, content.left - 10, content.top)), 0xFFFFFFu);
        ExpectNear(Darkest(h, Rect(dlg, ControlNames.title_name)), 0x000000, 0x20, "title");
        ExpectNear(Darkest(h, Rect(dlg, ControlNames.edit_big_title)), 0x000000, 0x20, "headline");
        SWindow* tip = dlg.FindChildByName(ControlNames.wnd_tip);
        ASSERT_NE(tip, nullptr);
        SWindow* line = tip->GetWindow(SWindow::GSW_LASTCHILD);
        ASSERT_NE(line, nullptr);
        ExpectNear(Darkest(h, line->GetWindowRect()), 0x6E6E6E, 0x0C, "line");
        ExpectNear(Darkest(h, Rect(dlg, ControlNames.btn_no)), 0x000000, 0x30, "cancel text");
    });
}

TEST_F(Looks, TheImportPopupIsWhiteWithADarkTitleAndGreyCounts)
{
    SDlgTipInitialize popup(nullptr);
    ASSERT_TRUE(popup.CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0));
    popup.SendMessage(WM_INITDIALOG);
    popup.ShowWindow(SW_SHOWNORMAL);
    UpdateWindow(popup.m_hWnd);
    Pump();
    const HWND h = popup.m_hWnd;
    const CRect count = Rect(popup, ControlNames.txt_nmb);
    EXPECT_EQ(Rgb(Pixel(h, count.right + 5, count.top)), 0xFFFFFFu);
    ExpectNear(Darkest(h, Rect(popup, ControlNames.title_name)), 0x1F2125, 0x0C, "title");
    ExpectNear(Darkest(h, count), 0x6E6E6E, 0x0C, "count");
    ExpectNear(Darkest(h, Rect(popup, ControlNames.btn_no)), 0x000000, 0x30, "cancel text");
    // The bar's empty track is light on the white ground (the popup starts at 0 of 100).
    const CRect bar = Rect(popup, ControlNames.pgrs_process);
    EXPECT_GT(Grey(Pixel(h, bar.CenterPoint().x, bar.CenterPoint().y)), 0xD0);
    popup.DestroyWindow();
}

}  // namespace
