// Every dialog of the framework rendered at 100 % and 200 % on the headless back end,
// saved as PNG for a person to look at (build/tests/ui/png), with pixel checks that the
// content is drawn inside the window.
#include "DlgTipChina.h"
#include "ModalDialogRegistry.h"
#include "NameTables.h"
#include "ProgressDialogs.h"
#include "Tooltip.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;

// The parameter is the monitor's DPI. Each test sets it before it makes its window, so that the
// window is laid out at that scale from the start.
class DialogPng : public UiTest, public ::testing::WithParamInterface<UINT> {};

// The alpha of a pixel: drawn content is opaque inside the frame.
uint32_t Alpha(uint32_t argb) { return argb >> 24; }

TEST_P(DialogPng, MessageDialog)
{
    // The DPI is turned into a percentage for the file name, 192 * 100 / 96 = 200, so that the two
    // runs do not overwrite each other's picture.
    const UINT dpi = GetParam();
    SetMonitorDpi(dpi);
    SDlgTipChina dlg(L"提示", L"文件“周杰伦 - 晴天.flac”无法读取。", L"请确认文件没有损坏后再试一次。", L"ICON_FAIL",
                     L"确定", L"取消");
    std::string path;
    // Queued before DoModal, which does not return until the box is ended: the picture has to be
    // taken from inside the modal loop, while the window still exists.
    RunLater([&] {
        path = SavePng(dlg.m_hWnd, "message_dialog_" + std::to_string(dpi * 100 / 96));
        dlg.EndDialog(1);
    });
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    EXPECT_FALSE(path.empty());
}

TEST_P(DialogPng, SummaryDialog)
{
    const UINT dpi = GetParam();
    SetMonitorDpi(dpi);
    SDlgTaskFinished dlg(L"提示", L"前往导出文件夹", L"取消");
    dlg.SetIconSkin(L"img_finished");
    dlg.SetBigTitle(L"处理完成");
    dlg.AddText(L"成功3个，失败1个");
    std::string path;
    RunLater([&] {
        path = SavePng(dlg.m_hWnd, "summary_dialog_" + std::to_string(dpi * 100 / 96));
        dlg.EndDialog(2);
    });
    EXPECT_EQ(dlg.DoModal(nullptr), 2);
    EXPECT_FALSE(path.empty());
}

TEST_P(DialogPng, ProgressPopup)
{
    const UINT dpi = GetParam();
    SetMonitorDpi(dpi);
    SDlgTipInitialize popup(nullptr);
    ASSERT_TRUE(popup.CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0));
    popup.SetTotal(11);
    // With 4 of 11 done the picture shows the bar part of the way along, not empty.
    popup.SetDone(4, false);
    popup.Refresh();
    popup.Show(true);
    Pump();
    EXPECT_FALSE(SavePng(popup.m_hWnd, "progress_popup_" + std::to_string(dpi * 100 / 96)).empty());
}

TEST_P(DialogPng, Tooltip)
{
    const UINT dpi = GetParam();
    SetMonitorDpi(dpi);
    // It must come from new: destroying its window at the end of the test makes the tip delete
    // itself, so neither a local variable nor a delete here would do.
    STooltipCmn* tip = new STooltipCmn(nullptr);
    ASSERT_TRUE(tip->CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                              0, 0, 0, 0));
    tip->UpdateTip(SOUI::TIPID{0, 0}, SOUI::CRect(), L"前往导出文件夹\\nOpen the output folder", 100);
    MSG m{};
    m.hwnd = tip->m_hWnd;
    m.message = WM_MOUSEMOVE;
    m.lParam = MAKELPARAM(100, 100);
    // This tip has no host to feed it, so the move is relayed by hand. It only schedules the tip;
    // the clock then goes 10 ms past the 300 ms delay.
    tip->RelayEvent(&m);
    Advance(310);
    EXPECT_TRUE(IsWindowVisible(tip->m_hWnd));
    EXPECT_FALSE(SavePng(tip->m_hWnd, "tooltip_" + std::to_string(dpi * 100 / 96)).empty());
    tip->DestroyWindow();  // deletes itself
}

TEST_P(DialogPng, MaskWindow)
{
    const UINT dpi = GetParam();
    SetMonitorDpi(dpi);
    MaskWindow mask;
    ASSERT_TRUE(mask.CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 100, 100, 320, 200));
    mask.ShowWindow(SW_SHOWNOACTIVATE);
    Pump();
    const std::string path = SavePng(mask.m_hWnd, "mask_window_" + std::to_string(dpi * 100 / 96));
    EXPECT_FALSE(path.empty());
    // The theme's dimming colour inside the 7-pixel margin, clear outside it.
    const int m = 7 * static_cast<int>(dpi) / 96;
    // At 96 DPI the margin is 7 and the pixel read is (12, 12); at 192 it is 14 and the pixel is
    // (19, 19). Pixel (1, 1) lies in the margin at both scales.
    EXPECT_EQ(Alpha(Pixel(mask.m_hWnd, m + 5, m + 5)), 0x88u);
    EXPECT_EQ(Alpha(Pixel(mask.m_hWnd, 1, 1)), 0u);
}

TEST_P(DialogPng, LongMessageScrolls)
{
    const UINT dpi = GetParam();
    SetMonitorDpi(dpi);
    SDlgTipChina dlg(L"提示", L"确定", L"");
    // Six texts follow under a limit of 4, so the picture is of a message that is over the limit.
    dlg.SetLineLimit(4);
    for (int i = 1; i <= 6; ++i) dlg.AddText(L"第" + std::to_wstring(i) + L"个文件无法读取：/home/用户/音乐/歌曲" + std::to_wstring(i) + L".ape");
    std::string path;
    RunLater([&] {
        path = SavePng(dlg.m_hWnd, "message_dialog_lines_" + std::to_string(dpi * 100 / 96));
        dlg.EndDialog(1);
    });
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    EXPECT_FALSE(path.empty());
}

// Runs the tests above at 100 % (96) and at 200 % (192).
INSTANTIATE_TEST_SUITE_P(Scales, DialogPng, ::testing::Values(96u, 192u));

}  // namespace
