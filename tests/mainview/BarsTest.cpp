// The caption and bottom bars as drawn: the logo is the program icon loaded at its size,
// and each bottom link shows its icon left of its text, brightening with it on hover.
#include "MainViewEnv.h"

#include "IconEx.h"
#include "TextUtil.h"

using namespace mvtest;
using namespace SOUI;

class Bars : public MainViewTest {};

TEST_F(Bars, CaptionLogoIsTheProgramIconAtItsSize)
{
    auto* logo = dynamic_cast<SCtrlIConEx*>(Named(L"part_caption")->GetWindow(SWindow::GSW_FIRSTCHILD)->GetWindow(SWindow::GSW_FIRSTCHILD));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(std::wstring(logo->GetIconName().c_str()), L"ICON_LOGO");
    EXPECT_EQ(logo->GetBaseSize(), 29);
    EXPECT_NE(logo->GetIcon(), nullptr);
    EXPECT_EQ(logo->GetWindowRect().Width(), 29);
}

TEST_F(Bars, BottomLinksShowTheirIconLeftOfTheText)
{
    for (const wchar_t* name : {L"btn_web", L"btn_customer"}) {
        SCOPED_TRACE(WideToUtf8(name));
        SWindow* link = Named(name);
        ASSERT_NE(link, nullptr);
        ASSERT_NE(link->GetBkgndSkin(), nullptr);
        const CRect rc = link->GetWindowRect();
        ASSERT_GT(rc.Width(), 27 + 40);  // the icon's 27 px, then the text
        // At rest icon and text are muted; hovered, both turn white: the icon in the
        // first 27 px, the text after them.
        MouseMove(MainHwnd(), POINT{rc.left + 1, 1});
        EXPECT_EQ(BrightPixels(link, rc.left, rc.right), 0);
        MouseMove(MainHwnd(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
        EXPECT_GT(BrightPixels(link, rc.left, rc.left + 24), 15);
        EXPECT_EQ(BrightPixels(link, rc.left + 24, rc.left + 27), 0);
        EXPECT_GT(BrightPixels(link, rc.left + 27, rc.right), 40);
    }
}

TEST_F(Bars, UpdateButtonHasItsIconAndTheVersionNone)
{
    SWindow* update = Named(L"btn_update");
    EXPECT_NE(update->GetBkgndSkin(), nullptr);
    // Shown (as with a newer version), it stands left of the version, its icon first.
    update->SetVisible(TRUE, TRUE);
    Refresh();
    const CRect rc = update->GetWindowRect();
    ASSERT_GT(rc.Width(), 27 + 40);
    EXPECT_LT(rc.right, Named(L"version")->GetWindowRect().left);
    MouseMove(MainHwnd(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    EXPECT_GT(BrightPixels(update, rc.left, rc.left + 24), 15);
    EXPECT_GT(BrightPixels(update, rc.left + 27, rc.right), 40);
    EXPECT_FALSE(SavePng(MainHwnd(), "bottom_update").empty());
    SWindow* version = Named(L"version");
    EXPECT_EQ(version->GetBkgndSkin(), nullptr);
    EXPECT_EQ(std::wstring(version->GetWindowText().c_str()), L"版本号：v3.0.6");
}
