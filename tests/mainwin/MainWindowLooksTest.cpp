// Looks of the main window that its layouts give: the mode buttons' texts start 50
// pixels into the button, right of their pictures, and the clear button of the task
// list is an image button, which never takes the keyboard focus.
#include <algorithm>
#include <cstdlib>

#include "MainWindow.h"
#include "MainWindowEnv.h"
#include "TextUtil.h"

using namespace mwtest;

namespace {

int Grey(uint32_t p) { return std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}); }
bool IsGrey(uint32_t p)
{
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::abs(r - g) < 6 && std::abs(g - b) < 6;
}

}  // namespace

class MainLooks : public ProgramTest {};

TEST_F(MainLooks, ModeButtonTextsStartFiftyPixelsIn)
{
    StartProgram();
    UpdateWindow(MainHwnd());
    Pump();
    int checked = 0;
    for (const wchar_t* name : {L"btn_select_accomp", L"btn_select_vocals", L"btn_supress_vocals", L"btn_supress_accomp"}) {
        SOUI::SWindow* b = Ctl().MainWindow()->FindChildByName(name);
        ASSERT_NE(b, nullptr);
        // The selected mode's text is white and bold; the others are grey (#999999) on the
        // dark button, drawn right of the picture, which ends before 40 pixels.
        if (b->IsChecked()) {
            ++checked;
            continue;
        }
        const SOUI::CRect rc = b->GetWindowRect();
        int first = -1;
        for (int x = rc.left + 40; x < rc.right && first < 0; ++x)
            for (int y = rc.top; y < rc.bottom; ++y) {
                const uint32_t p = Pixel(MainHwnd(), x, y);
                if (IsGrey(p) && Grey(p) > 0x70) {
                    first = x;
                    break;
                }
            }
        EXPECT_GE(first - rc.left, 50) << WideToUtf8(name);
        EXPECT_LE(first - rc.left, 52) << WideToUtf8(name);
    }
    EXPECT_LE(checked, 1);
}

TEST_F(MainLooks, TheClearButtonIsAnImageButton)
{
    StartProgram();
    SOUI::SWindow* clear = Ctl().MainWindow()->FindChildByName(L"btn_task_clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->IsClass(L"imgbtn"));
    EXPECT_FALSE(clear->IsFocusable());
    EXPECT_EQ(std::wstring(clear->GetWindowText().c_str()), L"清空列表");
}
