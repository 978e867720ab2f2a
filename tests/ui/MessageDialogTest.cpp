// The message dialog: its content, its size rules and the ways it ends.
#include <functional>

#include "DlgTipChina.h"
#include "ModalDialogRegistry.h"
#include "NameTables.h"
#include "controls/SPanel.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;
using namespace SOUI;

// Runs real message dialogs and checks their lines, sizes, buttons and end codes. Run queues a
// callback and then enters the modal loop, so the callback works on a live dialog, copies out what
// the test wants to compare and has to end the dialog, or DoModal would not return. Checks on the
// copied values follow after the loop. Buttons are pressed through mouse clicks at their centre
// and keys through simulated key input, so the dialog's own handling decides the result.
class MessageDialog : public UiTest {
protected:
    // Runs the dialog; `inside` runs in its loop once it is up and must end it.
    INT_PTR Run(SDlgTipChina& dlg, std::function<void()> inside)
    {
        // Queued before DoModal, because DoModal returns only after the dialog has ended.
        RunLater(std::move(inside));
        return dlg.DoModal(nullptr);
    }
    static SWindow* Named(SDlgTipChina& dlg, LPCWSTR name) { return dlg.FindChildByName(name); }
    void ClickNamed(SDlgTipChina& dlg, LPCWSTR name)
    {
        SWindow* w = Named(dlg, name);
        ASSERT_NE(w, nullptr);
        const CPoint c = w->GetWindowRect().CenterPoint();
        Click(dlg.m_hWnd, POINT{c.x, c.y});
    }
};

TEST_F(MessageDialog, OneLineWithOkOnly)
{
    SDlgTipChina dlg(L"提示", L"确定", L"");
    dlg.AddText(L"当前正在处理中！ ").AddText(L"");
    // The starting values are all wrong answers, so a callback that did not run cannot make the
    // checks pass.
    int lines = -1;
    bool noVisible = true, okVisible = false;
    const INT_PTR code = Run(dlg, [&] {
        lines = Named(dlg, ControlNames.wnd_tip)->GetChildrenCount();
        noVisible = Named(dlg, ControlNames.btn_no)->IsVisible() != FALSE;
        okVisible = Named(dlg, ControlNames.btn_ok)->IsVisible() != FALSE;
        EXPECT_TRUE(dlg.IsInitialised());
        ClickNamed(dlg, ControlNames.btn_ok);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(lines, 1) << "the empty line makes no window";
    EXPECT_FALSE(noVisible);
    EXPECT_TRUE(okVisible);
}

TEST_F(MessageDialog, WithoutTextALineOfSpacesKeepsTheWidth)
{
    SDlgTipChina dlg(L"提示", L"", L"", L"", L"确定", L"");
    SStringW text;
    int lines = 0;
    Run(dlg, [&] {
        SWindow* tip = Named(dlg, ControlNames.wnd_tip);
        lines = tip->GetChildrenCount();
        // The guard matters when no line was made: there would be no first child to ask for its
        // text, and the count check below reports the failure instead.
        if (lines) text = tip->GetWindow(SWindow::GSW_FIRSTCHILD)->GetWindowText();
        dlg.EndDialog(1);
    });
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(std::wstring(text.c_str()), std::wstring(28, L' '));
}

TEST_F(MessageDialog, WideLinesGetTheMaximumTextWidth)
{
    const struct {
        std::wstring line;
        bool limited;
    } kCases[] = {
        {std::wstring(120, L'宽'), true},
        {L"一行不太长的文字", false},
    };
    for (const auto& c : kCases) {
        SDlgTipChina dlg(L"提示", L"确定", L"");
        dlg.AddText(c.line);
        float width = 0.f;
        Run(dlg, [&] {
            width = Named(dlg, ControlNames.wnd_tip)->GetLayoutParam()->width.fSize;
            dlg.EndDialog(1);
        });
        if (c.limited) EXPECT_EQ(width, 800.f);
        else EXPECT_EQ(width, -1.f) << "keeps its layout size";
    }
}

TEST_F(MessageDialog, SmallDialogsGrowToTheScaledMinimumAndAreCentred)
{
    for (UINT dpi : {96u, 144u, 192u}) {
        // The DPI is set before the dialog exists, so that it is created and sized for that scale.
        SetMonitorDpi(dpi);
        const int scale = static_cast<int>(dpi * 100 / 96);
        SDlgTipChina dlg(L"提示", L"短", L"", L"", L"确定", L"");
        CRect rc;
        Run(dlg, [&] {
            rc = dlg.GetWindowRect();
            dlg.EndDialog(1);
        });
        // Integer division rounds down. At 144 DPI the scale is 150, the pad is 1050 / 100 = 10,
        // and the dialog must be at least 480 + 20 = 500 wide and 306 + 20 = 326 high.
        const int pad = 7 * scale / 100;
        EXPECT_GE(rc.Width(), 320 * scale / 100 + 2 * pad) << dpi;
        EXPECT_GE(rc.Height(), 204 * scale / 100 + 2 * pad) << dpi;
        EXPECT_NEAR((rc.left + rc.right) / 2, 960, 1) << "centred on the work area without a parent";
    }
}

TEST_F(MessageDialog, OkCallbackCanKeepTheDialogOpenButNotTheCloseButton)
{
    SDlgTipChina dlg(L"提示", L"确定", L"取消");
    dlg.AddText(L"联系客服？");
    int asked = 0;
    // Returning false from the callback vetoes the end that the OK button asks for. The close
    // button does not consult it, so the count stays at 1 and the dialog ends with 8.
    dlg.SetOkCallback([&] {
        ++asked;
        return false;
    });
    bool openAfterOk = false;
    const INT_PTR code = Run(dlg, [&] {
        ClickNamed(dlg, ControlNames.btn_ok);
        openAfterOk = dlg.IsWindowVisible() != FALSE;
        ClickNamed(dlg, ControlNames.btn_close);
    });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(code, 8);
}

TEST_F(MessageDialog, KeysEndTheDialog)
{
    // Escape gives the same code as the close button and Enter the same as OK, while N has the
    // code 2 of its own.
    const struct {
        UINT vk;
        wchar_t ch;
        INT_PTR want;
    } kCases[] = {{VK_ESCAPE, 0, 8}, {VK_RETURN, L'\r', 1}, {'N', L'n', 2}};
    for (const auto& c : kCases) {
        SDlgTipChina dlg(L"提示", L"确定", L"取消");
        dlg.AddText(L"按键");
        const INT_PTR code = Run(dlg, [&] {
            Key(c.vk, c.ch);
            // If the key did not end the dialog, this does so with a code that no row expects. The
            // test then fails on the comparison instead of hanging in the modal loop.
            if (dlg.IsModalRunning() && dlg.IsWindowVisible()) dlg.EndDialog(-5);
        });
        EXPECT_EQ(code, c.want) << c.vk;
    }
}

TEST_F(MessageDialog, LineLimitScrollsTheText)
{
    SDlgTipChina dlg(L"提示", L"确定", L"");
    // The limit bounds the height and not the content: all six lines become windows, but the text
    // area is only four line heights tall.
    dlg.SetLineLimit(4);
    for (int i = 0; i < 6; ++i) dlg.AddText(L"第" + std::to_wstring(i + 1) + L"个文件无法读取");
    float height = 0.f;
    int lines = 0, lineHeight = 0;
    Run(dlg, [&] {
        SWindow* tip = Named(dlg, ControlNames.wnd_tip);
        height = tip->GetLayoutParam()->height.fSize;
        lines = tip->GetChildrenCount();
        // The line height is measured on a real line, so the check holds for whatever font is in
        // use.
        lineHeight = tip->GetWindow(SWindow::GSW_FIRSTCHILD)->GetWindowRect().Height();
        dlg.EndDialog(1);
    });
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(height, 4.f * lineHeight);
}

}  // namespace
