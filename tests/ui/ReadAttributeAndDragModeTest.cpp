// Two rules the controls keep for what they are given: the list view reads an integer
// attribute it cannot parse as 0, and a caption in a drag mode other than 0 and 1
// swallows the left button and the mouse moves.
#include "DlgBase.h"
#include "NameTables.h"
#include "PartWindow.h"
#include "controls/SMCListViewEx.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;
using namespace SOUI;

class ControlInput : public UiTest {
protected:
    SWindow* NewChild(const wchar_t* markup)
    {
        host = std::make_unique<SDlgBaseWnd>(ResourceNameTable.LAYOUT.dlg_tip_initialize);
        EXPECT_TRUE(host->CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
        return host->GetRoot()->CreateChildrenFromXml(markup);
    }
    std::unique_ptr<SDlgBaseWnd> host;
};

TEST_F(ControlInput, AnUnreadableIntegerCountsAsZero)
{
    // wantTab decides which keys the list takes: all of them, or arrows and system keys.
    const struct {
        const wchar_t* value;
        UINT dlgCode;
    } kCases[] = {
        {L"1", SC_WANTALLKEYS}, {L"0x10", SC_WANTALLKEYS}, {L"0", 0x80000001u},
        {L"yes", 0x80000001u},  {L"", 0x80000001u},        {L"0xZZ", 0x80000001u},
    };
    auto* lv = static_cast<SMCListViewEx*>(NewChild(L"<mclistviewex name=\"lv\" size=\"200,100\" wantTab=\"1\"/>"));
    ASSERT_NE(lv, nullptr);
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        lv->SetAttribute(L"wantTab", L"1", FALSE);
        lv->SetAttribute(L"wantTab", kCases[i].value, FALSE);
        EXPECT_EQ(lv->OnGetDlgCode(), kCases[i].dlgCode) << "case " << i;
    }
    host->DestroyWindow();
}

TEST_F(ControlInput, DragModesOtherThanZeroAndOneSwallowTheLeftButtonAndMoves)
{
    const struct {
        int mode;
        bool moveSwallowed;   // else it goes on to the toolkit caption and window
        bool doubleClickMaximises;
        bool dragsItself;
    } kCases[] = {
        {0, true, false, true},
        {1, false, true, false},
        {2, true, false, false},
        {-1, true, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        auto* cap = static_cast<SCaptionEx*>(NewChild(L"<captionex name=\"cap\" float=\"1\"/>"));
        ASSERT_NE(cap, nullptr);
        cap->SetDragMode(c.mode);
        cap->Move(20, 60, 100, 40);
        ShowWindow(host->m_hWnd, SW_SHOWNORMAL);
        Pump();
        const CRect before = cap->GetWindowRect();
        ASSERT_EQ(before.Width(), 100);
        const POINT at{before.left + 20, before.top + 10};
        BOOL handled = FALSE;
        cap->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y), &handled);
        EXPECT_EQ(handled != FALSE, c.moveSwallowed);

        // A press, a move and a release with real input.
        MouseDown(host->m_hWnd, at);
        MouseMove(host->m_hWnd, POINT{at.x + 10, at.y + 5});
        MouseUp(host->m_hWnd, POINT{at.x + 10, at.y + 5});
        const CRect after = cap->GetWindowRect();
        EXPECT_EQ(after.left - before.left, c.dragsItself ? 10 : 0);
        EXPECT_EQ(after.top - before.top, c.dragsItself ? 5 : 0);

        handled = FALSE;
        cap->SendSwndMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(at.x, at.y), &handled);
        EXPECT_TRUE(handled);
        EXPECT_EQ(::IsZoomed(host->m_hWnd) != FALSE, c.doubleClickMaximises);
        host->DestroyWindow();
    }
}

}  // namespace
