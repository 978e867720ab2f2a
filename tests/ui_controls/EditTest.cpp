// The edit's editing phase: its start and end events, the end by a click outside
// (in its own window or another one), by its accelerator, and its disabled colours.
#include "UiControlsTest.h"
#include "controls/SCtrlEditEx.h"
#include "win32/Input.h"

using namespace SOUI;
using uictl::UiControlsTest;

namespace {
const char kEdit[] =
    "<SOUI width=\"300\" height=\"100\"><root>"
    "<edit2 name=\"e\" pos=\"10,10,150,40\" colorText=\"#FFFFFF\" colorTextDisable=\"#606060\" cueText=\"vol\" "
    "cueColor=\"#FF0000\" number=\"1\" maxBuf=\"3\"/>"
    "<edit name=\"other\" pos=\"10,50,150,80\"/></root></SOUI>";
}

TEST_F(UiControlsTest, EditReportsStartAndEndOfEditing)
{
    auto host = MakeHost(kEdit);
    auto* e = host->FindChildByName2<SCtrlEditEx>(L"e");
    ASSERT_NE(e, nullptr);
    std::vector<std::pair<bool, bool>> seen;  // bEditing, the edit's flag inside the handler
    e->SubscribeEvent(EVT_EDIT_STATE_CHANGED, [&](EventArgs* a) {
        seen.push_back({static_cast<SEvtEditStateChanged*>(a)->bEditing, e->IsEditing()});
        return true;
    });
    Click(host->m_hWnd, CPoint(50, 25));
    ASSERT_TRUE(e->IsEditing());
    EXPECT_TRUE(e->IsChecked());
    Click(host->m_hWnd, CPoint(60, 25));  // inside: editing goes on
    EXPECT_TRUE(e->IsEditing());
    Click(host->m_hWnd, CPoint(250, 90));  // outside
    EXPECT_FALSE(e->IsEditing());
    EXPECT_FALSE(e->IsChecked());
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
}

TEST_F(UiControlsTest, EditEndsOnAClickInAnotherWindow)
{
    auto host = MakeHost(kEdit);
    auto* e = host->FindChildByName2<SCtrlEditEx>(L"e");
    // Another window whose client point (50, 25) would be inside the edit's rectangle.
    auto popup = MakeHost("<SOUI width=\"200\" height=\"100\"><root/></SOUI>", 600, 600);
    Click(host->m_hWnd, CPoint(50, 25));
    ASSERT_TRUE(e->IsEditing());
    Click(popup->m_hWnd, CPoint(50, 25));
    EXPECT_FALSE(e->IsEditing());
}

TEST_F(UiControlsTest, EditAcceleratorEndsEditing)
{
    auto host = MakeHost(kEdit);
    auto* e = host->FindChildByName2<SCtrlEditEx>(L"e");
    EXPECT_EQ(e->SetAttribute(L"accel", L"enter"), S_FALSE);
    Click(host->m_hWnd, CPoint(50, 25));
    ASSERT_TRUE(e->IsEditing());
    // Changed while editing: the new key works at once, the old one no more.
    e->SetAttribute(L"accel", L"esc");
    Key(VK_RETURN);
    EXPECT_TRUE(e->IsEditing());
    Key(VK_ESCAPE);
    EXPECT_FALSE(e->IsEditing());
    e->SetAttribute(L"accel", L"nosuchkey");
    EXPECT_EQ(e->GetAccel(), 0u);
}

TEST_F(UiControlsTest, EditDisabledColours)
{
    auto host = MakeHost(kEdit);
    auto* e = host->FindChildByName2<SCtrlEditEx>(L"e");
    e->SetWindowText(L"12");
    e->EnableWindow(FALSE);
    EXPECT_EQ(e->GetDefaultTextColor(), RGBA(0x60, 0x60, 0x60, 255));
    e->EnableWindow(TRUE);
    EXPECT_EQ(e->GetDefaultTextColor(), RGBA(0xFF, 0xFF, 0xFF, 255));
    // The cue text of a disabled edit is drawn at 70 % of its alpha, then restored.
    e->SetWindowText(L"");
    e->EnableWindow(FALSE);
    UpdateWindow(host->m_hWnd);
    EXPECT_EQ(e->GetCueColor(), RGBA(0xFF, 0, 0, 255));
}
