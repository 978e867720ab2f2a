// List box and combo box: items inserted, deleted and reset; selection by mouse, keys
// and wheel; hot tracking; the drop-down below or above the box, closed by a pick,
// Escape or a click outside; 19000 after a pick, nothing for the same item again.
#include "soui/SouiTestEnv.h"
#include "controls/SComboBase.h"
#include "controls/SListBox.h"
#include "win32/Input.h"

using namespace SOUI;
using souitest::SouiTest;

namespace {

const char kCombo[] =
    "<SOUI width=\"300\" height=\"200\"><root>"
    "<combobox name=\"cb\" pos=\"10,10,210,40\" dropHeight=\"100\" curSel=\"1\">"
    "<liststyle itemHeight=\"20\" colorItemSelBkgnd=\"#7C5CFF\"/>"
    "<items><item text=\"zero\" data=\"10\"/><item text=\"one\" data=\"11\"/><item text=\"two\" data=\"12\"/></items>"
    "</combobox><button name=\"b\" pos=\"220,150,290,190\"/></root></SOUI>";

}  // namespace

TEST_F(SouiTest, ListBoxItemsAndSelection)
{
    auto host = MakeHost("<SOUI width=\"200\" height=\"120\"><root>"
                         "<listbox name=\"lb\" pos=\"0,0,150,100\" itemHeight=\"20\" hotTrack=\"0\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* lb = host->FindChildByName2<SListBox>(L"lb");
    ASSERT_NE(lb, nullptr);
    for (int i = 0; i < 10; ++i) lb->AddString((L"item " + std::to_wstring(i)).c_str(), -1, 100 + i);
    EXPECT_EQ(lb->InsertString(0, L"first", -1, 7), 0);
    EXPECT_EQ(lb->GetCount(), 11);
    EXPECT_EQ(lb->GetText(1), L"item 0");
    EXPECT_EQ(lb->GetItemData(0), 7);
    EXPECT_EQ(lb->FindString(-1, L"item 3"), 4);
    EXPECT_TRUE(lb->HasScrollBar(TRUE));
    std::vector<std::pair<int, int>> changes;
    lb->SubscribeEvent(EVT_LB_SELCHANGED, [&](EventArgs* e) {
        auto* s = static_cast<EventLBSelChanged*>(e);
        changes.emplace_back(s->nOldSel, s->nNewSel);
        return true;
    });
    Click(host->m_hWnd, CPoint(50, 45));  // row 2
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(-1, 2));
    Key(VK_DOWN);
    Key(VK_END);
    EXPECT_EQ(lb->GetCurSel(), 10);
    EXPECT_EQ(changes.back(), std::make_pair(3, 10));
    EXPECT_GT(lb->GetScrollPos(TRUE), 0);  // scrolled to show the last item
    // The wheel scrolls the list by three lines, not the selection.
    const int pos = lb->GetScrollPos(TRUE);
    bv::headless::Wheel(WHEEL_DELTA, Screen(host->m_hWnd, CPoint(50, 50)));
    Pump();
    EXPECT_EQ(lb->GetScrollPos(TRUE), pos - 60);
    EXPECT_EQ(lb->GetCurSel(), 10);
    // Deleting before the selection moves it; deleting it clears it.
    EXPECT_TRUE(lb->DeleteString(0));
    EXPECT_EQ(lb->GetCurSel(), 9);
    EXPECT_TRUE(lb->DeleteString(9));
    EXPECT_EQ(lb->GetCurSel(), -1);
    EXPECT_FALSE(lb->DeleteString(50));
    lb->DeleteAll();
    EXPECT_EQ(lb->GetCount(), 0);
    EXPECT_FALSE(lb->HasScrollBar(TRUE));
}

TEST_F(SouiTest, ComboDropDownPicksAndCloses)
{
    auto host = MakeHost(kCombo);
    ASSERT_NE(host, nullptr);
    auto* cb = host->FindChildByName2<SComboBox>(L"cb");
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->GetCurSel(), 1);
    EXPECT_EQ(cb->GetWindowText(), L"one");
    std::vector<int> changes;
    cb->SubscribeEvent(EVT_CB_SELCHANGE, [&](EventArgs* e) {
        changes.push_back(static_cast<EventCBSelChange*>(e)->nCurSel);
        return true;
    });
    Click(host->m_hWnd, Center(cb));
    ASSERT_TRUE(cb->IsDropdown());
    const CRect pop = cb->GetDropDownWnd()->GetWindowRect();
    const CRect box = cb->GetWindowRect();
    POINT boxBottom{box.left, box.bottom};
    ClientToScreen(host->m_hWnd, &boxBottom);
    EXPECT_EQ(pop.top, boxBottom.y);  // below the box
    EXPECT_EQ(pop.Height(), 60);      // three rows of 20, under the drop height
    // A pick in the list (row "two") closes it and raises 19000.
    const HWND popHwnd = cb->GetDropDownWnd()->m_hWnd;
    bv::headless::MouseMove(POINT{pop.left + 20, pop.top + 50});
    bv::headless::Click(bv::headless::Button::Left, POINT{pop.left + 20, pop.top + 50});
    Pump();
    EXPECT_FALSE(cb->IsDropdown());
    EXPECT_FALSE(::IsWindow(popHwnd));
    EXPECT_EQ(cb->GetCurSel(), 2);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], 2);
    // Picking the selected item again raises nothing.
    Click(host->m_hWnd, Center(cb));
    const CRect pop2 = cb->GetDropDownWnd()->GetWindowRect();
    bv::headless::MouseMove(POINT{pop2.left + 20, pop2.top + 50});
    bv::headless::Click(bv::headless::Button::Left, POINT{pop2.left + 20, pop2.top + 50});
    Pump();
    EXPECT_FALSE(cb->IsDropdown());
    EXPECT_EQ(changes.size(), 1u);
    // Escape closes without a change; arrows then Enter pick.
    Click(host->m_hWnd, Center(cb));
    ASSERT_TRUE(cb->IsDropdown());
    Key(VK_UP);
    Key(VK_ESCAPE);
    EXPECT_FALSE(cb->IsDropdown());
    EXPECT_EQ(cb->GetCurSel(), 2);
    Click(host->m_hWnd, Center(cb));
    Key(VK_UP);
    Key(VK_RETURN);
    EXPECT_EQ(cb->GetCurSel(), 1);
    EXPECT_EQ(changes.back(), 1);
    // A click outside closes it; a click on the box itself closes it too and does not reopen.
    Click(host->m_hWnd, Center(cb));
    Click(host->m_hWnd, Center(host->FindChildByName(L"b")));
    EXPECT_FALSE(cb->IsDropdown());
    Click(host->m_hWnd, Center(cb));
    Click(host->m_hWnd, Center(cb));
    EXPECT_FALSE(cb->IsDropdown());
    EXPECT_EQ(changes.size(), 2u);
    // Code changes raise nothing until OnSelChanged; the same index is refused.
    EXPECT_FALSE(cb->SetCurSel(1));
    EXPECT_TRUE(cb->SetCurSel(0));
    EXPECT_EQ(changes.size(), 2u);
    // The wheel over a closed box steps the selection.
    bv::headless::Wheel(-WHEEL_DELTA, Screen(host->m_hWnd, Center(cb)));
    Pump();
    EXPECT_EQ(cb->GetCurSel(), 1);
}

TEST_F(SouiTest, ComboOpensAboveWithoutRoomAndNeverNegative)
{
    // The box sits near the bottom of the work area (1040 high).
    auto host = MakeHost(kCombo, 100, 960);
    ASSERT_NE(host, nullptr);
    auto* cb = host->FindChildByName2<SComboBox>(L"cb");
    Click(host->m_hWnd, Center(cb));
    ASSERT_TRUE(cb->IsDropdown());
    const CRect pop = cb->GetDropDownWnd()->GetWindowRect();
    POINT boxTop{0, cb->GetWindowRect().top};
    ClientToScreen(host->m_hWnd, &boxTop);
    EXPECT_EQ(pop.bottom, boxTop.y);
    EXPECT_EQ(pop.Height(), 60);
    Key(VK_ESCAPE);
    // An empty combo opens one row tall.
    cb->ResetContent();
    EXPECT_EQ(cb->GetCount(), 0);
    EXPECT_EQ(cb->GetCurSel(), -1);
    Click(host->m_hWnd, Center(cb));
    ASSERT_TRUE(cb->IsDropdown());
    EXPECT_GT(cb->GetDropDownWnd()->GetWindowRect().Height(), 0);
    Key(VK_ESCAPE);
}

TEST_F(SouiTest, HotTrackingListPicksOnReleaseAndShowsTheHotRow)
{
    auto host = MakeHost("<SOUI width=\"200\" height=\"120\"><root>"
                         "<listbox name=\"lb\" pos=\"0,0,150,100\" itemHeight=\"20\" hotTrack=\"1\" "
                         "colorItemBkgnd=\"#000000\" colorItemHotBkgnd=\"#00FF00\" colorItemSelBkgnd=\"#0000FF\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* lb = host->FindChildByName2<SListBox>(L"lb");
    for (int i = 0; i < 4; ++i) lb->AddString((L"item " + std::to_wstring(i)).c_str());
    std::vector<int> picks;
    lb->SubscribeEvent(EVT_LB_SELCHANGED, [&](EventArgs* e) {
        picks.push_back(static_cast<EventLBSelChanged*>(e)->nNewSel);
        return true;
    });
    MouseMove(host->m_hWnd, CPoint(140, 30));  // row 1, right of its text
    EXPECT_EQ(Pixel(host->m_hWnd, 145, 30) & 0x00FFFFFF, 0x00FF00u);
    MouseDown(host->m_hWnd, CPoint(140, 30));
    EXPECT_TRUE(picks.empty());  // a hot-tracking list picks on the release
    MouseUp(host->m_hWnd, CPoint(140, 30));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], 1);
    EXPECT_EQ(Pixel(host->m_hWnd, 145, 30) & 0x00FFFFFF, 0x0000FFu);
    // Moving off the rows leaves no hot row.
    MouseMove(host->m_hWnd, CPoint(140, 90));
    MouseMove(host->m_hWnd, CPoint(190, 110));
    EXPECT_EQ(Pixel(host->m_hWnd, 145, 10) & 0x00FFFFFF, 0x000000u);
}
