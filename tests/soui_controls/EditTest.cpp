// The single-line edit: typing, caret and selection by keys and mouse, the clipboard,
// read-only, digits only, maximum length, alignment, cue text, change notices and the
// context menu that a handler can cancel.
#include "soui/SouiTestEnv.h"
#include "SouiWindowText.h"
#include "controls/SEdit.h"
#include "controls/SListBox.h"
#include "win32/Input.h"

using namespace SOUI;
using souitest::SouiTest;

namespace {

const char kEdits[] =
    "<SOUI width=\"300\" height=\"140\"><root>"
    "<edit name=\"e\" pos=\"10,10,210,40\" notifyChange=\"1\" cueText=\"type here\" cueColor=\"#FF0000\"/>"
    "<edit name=\"num\" pos=\"10,50,110,80\" number=\"1\" maxBuf=\"3\" align=\"right\"/>"
    "<edit name=\"ro\" pos=\"10,90,210,120\" readOnly=\"1\" text=\"fixed\"/>"
    "<button name=\"b\" pos=\"220,10,290,40\"/></root></SOUI>";

// The key state is read when a message is handled, so each step is delivered at once.
void Chord(UINT modifier, UINT vk)
{
    bv::headless::KeyDown(modifier);
    bv::headless::KeyDown(vk);
    bv::headless::Pump();
    bv::headless::KeyUp(vk);
    bv::headless::KeyUp(modifier);
    bv::headless::Pump();
}

}  // namespace

TEST_F(SouiTest, EditTypingCaretSelectionAndNotices)
{
    auto host = MakeHost(kEdits);
    ASSERT_NE(host, nullptr);
    auto* e = host->FindChildByName2<SEdit>(L"e");
    ASSERT_NE(e, nullptr);
    std::vector<int> notices;
    e->SubscribeEvent(EVT_RE_NOTIFY, [&](EventArgs* a) {
        notices.push_back(static_cast<EventRENotify*>(a)->iNotify);
        return true;
    });
    Click(host->m_hWnd, Center(e));
    ASSERT_TRUE(e->IsFocused());
    bv::headless::TypeText(L"héllo 世界");
    Pump();
    EXPECT_EQ(e->GetWindowText(), L"héllo 世界");
    EXPECT_EQ(notices.size(), 8u);
    EXPECT_EQ(notices.back(), EN_CHANGE);
    // Caret and selection by keys.
    Key(VK_HOME);
    Key(VK_RIGHT);
    bv::headless::KeyDown(VK_SHIFT);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    bv::headless::KeyUp(VK_SHIFT);
    Pump();
    int s = 0, t = 0;
    e->GetSel(&s, &t);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(t, 3);
    CHARRANGE cr{};
    e->SendSwndMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    EXPECT_EQ(cr.cpMin, 1);
    EXPECT_EQ(cr.cpMax, 3);
    bv::headless::TypeText(L"E");
    Pump();
    EXPECT_EQ(e->GetWindowText(), L"hElo 世界");
    Key(VK_BACK);
    Key(VK_DELETE);
    EXPECT_EQ(e->GetWindowText(), L"ho 世界");
    // The clipboard: select all, copy, end, paste.
    Chord(VK_CONTROL, 'A');
    Chord(VK_CONTROL, 'C');
    Key(VK_END);
    Chord(VK_CONTROL, 'V');
    EXPECT_EQ(e->GetWindowText(), L"ho 世界ho 世界");
    Chord(VK_CONTROL, 'A');
    Chord(VK_CONTROL, 'X');
    EXPECT_EQ(e->GetWindowText(), L"");
    // Mouse selection: a drag across the text.
    e->SetWindowText(L"abcdefgh");
    const CRect rc = e->GetClientRect();
    MouseDown(host->m_hWnd, CPoint(rc.left + 1, rc.CenterPoint().y));
    MouseMove(host->m_hWnd, CPoint(rc.right - 2, rc.CenterPoint().y));
    MouseUp(host->m_hWnd, CPoint(rc.right - 2, rc.CenterPoint().y));
    e->GetSel(&s, &t);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(t, 8);
    // Code changes notify too (owners mute the edit when they set its text).
    const size_t before = notices.size();
    e->GetEventSet()->setMutedState(true);
    e->SetWindowText(L"quiet");
    e->GetEventSet()->setMutedState(false);
    EXPECT_EQ(notices.size(), before);
}

TEST_F(SouiTest, EditDigitsLengthReadOnlyAndCue)
{
    auto host = MakeHost(kEdits);
    ASSERT_NE(host, nullptr);
    auto* num = host->FindChildByName2<SEdit>(L"num");
    auto* ro = host->FindChildByName2<SEdit>(L"ro");
    auto* e = host->FindChildByName2<SEdit>(L"e");
    Click(host->m_hWnd, Center(num));
    bv::headless::TypeText(L"1a2b3c4");
    Pump();
    EXPECT_EQ(num->GetWindowText(), L"123");
    Click(host->m_hWnd, Center(ro));
    bv::headless::TypeText(L"xyz");
    Pump();
    Key(VK_BACK);
    EXPECT_EQ(ro->GetWindowText(), L"fixed");
    // The cue shows only while empty and unfocused: the cue colour is red.
    Click(host->m_hWnd, Center(host->FindChildByName(L"b")));
    const CRect rc = e->GetClientRect();
    bool red = false;
    for (int x = rc.left; x < rc.left + 60 && !red; ++x)
        for (int y = rc.top; y < rc.bottom && !red; ++y) red = (Pixel(host->m_hWnd, x, y) & 0x00FFFFFF) > 0x800000 &&
                                                              ((Pixel(host->m_hWnd, x, y) >> 8) & 0xFF) < 0x40;
    EXPECT_TRUE(red);
    // Right alignment: the digits sit at the right edge of "num".
    const CRect nrc = num->GetClientRect();
    int rightmostInk = -1;
    for (int x = nrc.left; x < nrc.right; ++x)
        for (int y = nrc.top; y < nrc.bottom; ++y)
            if (((Pixel(host->m_hWnd, x, y) >> 16) & 0xFF) > 0x90) rightmostInk = x;
    EXPECT_GT(rightmostInk, nrc.right - 12);
}

TEST_F(SouiTest, EditContextMenuCanBeCancelled)
{
    auto host = MakeHost(kEdits);
    ASSERT_NE(host, nullptr);
    auto* e = host->FindChildByName2<SEdit>(L"e");
    int asked = 0;
    e->SubscribeEvent(EVT_CTXMENU, [&](EventArgs* a) {
        ++asked;
        static_cast<EventCtxMenu*>(a)->bCancel = TRUE;
        return true;
    });
    bv::headless::Click(bv::headless::Button::Right, Screen(host->m_hWnd, Center(e)));
    Pump();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(e->IsFocused());
    // The foundation's switch cancels every edit's menu.
    DisableEditContextMenus(host->GetRoot());
    EXPECT_TRUE(host->FindChildByName(L"num")->FireCtxMenu(CPoint()));
}

TEST_F(SouiTest, FoundationHelpersKeepTheSelectionAndRemoveItemsByText)
{
    auto host = MakeHost("<SOUI width=\"300\" height=\"140\"><root>"
                         "<edit name=\"e\" pos=\"10,10,210,40\"/><listbox name=\"lb\" pos=\"10,50,210,130\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* e = host->FindChildByName2<SEdit>(L"e");
    // Unfocused: the text and tip change, the selection is not put back.
    SetEditTextKeepSelection(e, L"first value");
    EXPECT_EQ(e->GetWindowText(), L"first value");
    EXPECT_EQ(e->GetToolTipText(), L"first value");
    // Focused with a selection: it comes back.
    Click(host->m_hWnd, Center(e));
    e->SetSel(2, 5);
    SetEditTextKeepSelection(e, L"second value");
    int s = 0, t = 0;
    e->GetSel(&s, &t);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(t, 5);
    // Focused with 0..0: the whole new text is selected.
    e->SetSel(0, 0);
    SetEditTextKeepSelection(e, L"third");
    e->GetSel(&s, &t);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(t, 5);

    auto* lb = host->FindChildByName2<SListBox>(L"lb");
    lb->AddString(L"a.wav");
    lb->AddString(L"b.wav");
    lb->AddString(L"a.wav");
    EXPECT_TRUE(RemoveListItemByText(lb, L"a.wav"));
    EXPECT_EQ(lb->GetCount(), 2);
    EXPECT_EQ(lb->GetText(0), L"b.wav");
    EXPECT_FALSE(RemoveListItemByText(lb, L"A.wav"));
    EXPECT_FALSE(RemoveListItemByText(e, L"b.wav"));
}

TEST_F(SouiTest, MultiLineReadOnlyEditEndsInAnEllipsis)
{
    const std::wstring text = L"a long text line that wraps onto a second line and then runs out of room entirely";
    auto host = MakeHost("<SOUI width=\"300\" height=\"100\"><root>"
                         "<edit name=\"line\" pos=\"0,0,120,40\" multiLines=\"1\" dotted=\"1\" readOnly=\"1\" "
                         "text=\"" + std::string(S_CW2A(text.c_str())) + "\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* line = host->FindChildByName2<SEdit>(L"line");
    ASSERT_NE(line, nullptr);
    // Ink on two lines, none below the window, and the typed keys change nothing.
    auto inked = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 120; ++x) n += ((Pixel(host->m_hWnd, x, y) >> 16) & 0xFF) > 0x80;
        return n;
    };
    EXPECT_GT(inked(0, 20), 20);
    EXPECT_GT(inked(20, 40), 20);
    EXPECT_EQ(inked(40, 60), 0);
    Click(host->m_hWnd, CPoint(10, 10));
    bv::headless::TypeText(L"x");
    Pump();
    EXPECT_EQ(line->GetWindowText(), text);
}

// A text set into an edit that has no focus and no selection is measured whole for its
// place and its drawing, not once per caret position (a path of sixty letters was sixty
// measurements, each longer than the last). Keys and the mouse still find every position.
TEST_F(SouiTest, AnUnfocusedEditMeasuresItsTextWhole)
{
    auto host = MakeHost(kEdits);
    ASSERT_NE(host, nullptr);
    auto* e = host->FindChildByName2<SEdit>(L"e");
    ASSERT_NE(e, nullptr);
    const std::string path = "/home/user/Music/a folder with a rather long name/output";
    e->SetWindowText(std::wstring(path.begin(), path.end()).c_str());  // ASCII
    e->Invalidate();
    Pump();  // painted
    size_t whole = 0, starts = 0;
    for (const TextSample& t : factory->TakeTextRecord()) {
        if (t.text == path) ++whole;
        else if (!t.text.empty() && path.rfind(t.text, 0) == 0 && t.text.size() > 1) ++starts;
    }
    EXPECT_EQ(whole, 1u);
    EXPECT_EQ(starts, 0u) << "the edit measured the starts of its text";
    // The caret at its end, scrolled into view; Home and a click find positions again.
    Click(host->m_hWnd, Center(e));
    ASSERT_TRUE(e->IsFocused());
    Key(VK_HOME);
    bv::headless::KeyDown(VK_SHIFT);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    bv::headless::KeyUp(VK_SHIFT);
    Pump();
    int s = -1, t = -1;
    e->GetSel(&s, &t);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(t, 2);
}
