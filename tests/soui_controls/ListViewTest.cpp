// List views over adapters: row panels recycled while scrolling 1,000 rows, events of
// the row's children reaching subscribers, one command per click inside rows, row
// clicks (10007) and selection (15100, 15101), and the row locators.
#include "soui/SouiTestEnv.h"
#include "controls/SButton.h"
#include "controls/SListView.h"

using namespace SOUI;
using souitest::SouiTest;

namespace {

// 1,000 rows of a label and a button; counts the panels it was asked to fill.
class Rows : public TObjRefImpl<LvAdatperImpl<ILvAdapter>> {
public:
    int count = 1000;
    int views = 0;
    int getCount() override { return count; }
    void GetView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) override
    {
        ++views;
        if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
        pItem->FindChildByName(L"label")->SetWindowText((L"row " + std::to_wstring(position)).c_str());
        pItem->FindChildByName(L"go")->SetUserData(static_cast<ULONG_PTR>(position));
    }
};

const char kList[] =
    "<SOUI width=\"300\" height=\"220\"><root>"
    "<listview name=\"lv\" pos=\"0,0,-0,200\">"
    "<template itemHeight=\"20\" colorHover=\"#2A2C3C\" colorSelected=\"#7C5CFF\">"
    "<text name=\"label\" pos=\"4,0,200,-0\"/><button name=\"go\" pos=\"-60,2,-4,-2\" text=\"go\"/>"
    "</template></listview></root></SOUI>";

}  // namespace

TEST_F(SouiTest, ListViewRecyclesRowPanelsWhileScrolling)
{
    auto host = MakeHost(kList);
    ASSERT_NE(host, nullptr);
    auto* lv = host->FindChildByName2<SListView>(L"lv");
    ASSERT_NE(lv, nullptr);
    CAutoRefPtr<Rows> rows;
    rows.Attach(new Rows);
    ASSERT_TRUE(lv->SetAdapter(rows));
    EXPECT_EQ(rows->ObserverCount(), 1);
    EXPECT_EQ(lv->GetVisibleCount(), 10);  // 200 pixels of 20-pixel rows
    const SCROLLINFO& si = lv->GetScrollInfo(TRUE);
    EXPECT_EQ(si.nMax, 19999);
    // Scroll through every row: the panels in use and in the bins stay a screenful.
    int most = 0;
    for (int i = 0; i < 1000; i += 7) {
        lv->OnScroll(TRUE, SB_THUMBPOSITION, i * 20);
        most = std::max(most, lv->GetVisibleCount() + lv->GetRecycledCount());
    }
    EXPECT_LE(most, 12);
    lv->OnScroll(TRUE, SB_BOTTOM, 0);
    EXPECT_EQ(lv->GetItemPanel(999)->FindChildByName(L"label")->GetWindowText(), L"row 999");
    EXPECT_EQ(lv->GetItemPanel(0), nullptr);
    // A change of the data rebuilds the rows.
    rows->count = 5;
    rows->notifyDataSetChanged();
    EXPECT_EQ(lv->GetVisibleCount(), 5);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 0);
    lv->SetAdapter(nullptr);
    EXPECT_EQ(rows->ObserverCount(), 0);
}

TEST_F(SouiTest, EventsInsideRowsReachTheList)
{
    auto host = MakeHost(kList);
    ASSERT_NE(host, nullptr);
    auto* lv = host->FindChildByName2<SListView>(L"lv");
    CAutoRefPtr<Rows> rows;
    rows.Attach(new Rows);
    lv->SetAdapter(rows);
    std::vector<int> commands, clicks, selections;
    lv->SubscribeEvent(EVT_CMD, [&](EventArgs* e) {
        commands.push_back(static_cast<int>(e->sender->GetUserData()));
        return true;
    });
    lv->SubscribeEvent(EVT_ITEMPANEL_CLICK, [&](EventArgs* e) {
        clicks.push_back(static_cast<int>(static_cast<SItemPanel*>(e->sender)->GetItemIndex()));
        return true;
    });
    lv->SubscribeEvent(EVT_LV_SELCHANGED, [&](EventArgs* e) {
        selections.push_back(static_cast<EventLVSelChanged*>(e)->iNewSel);
        return true;
    });
    // The button of row 3: one command, no row click.
    const CPoint button(270, 3 * 20 + 10);
    Click(host->m_hWnd, button);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], 3);
    EXPECT_TRUE(clicks.empty());
    // A release over the button after a press on the row's label fires nothing.
    MouseDown(host->m_hWnd, CPoint(20, 3 * 20 + 10));
    MouseMove(host->m_hWnd, button);
    MouseUp(host->m_hWnd, button);
    EXPECT_EQ(commands.size(), 1u);
    // A click on the row itself selects it.
    Click(host->m_hWnd, CPoint(20, 5 * 20 + 10));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], 5);
    EXPECT_EQ(lv->GetSel(), 5);
    ASSERT_FALSE(selections.empty());
    EXPECT_EQ(selections.back(), 5);
    EXPECT_TRUE(lv->GetItemPanel(5)->GetState() & WndState_Check);
    // A handler can refuse a change of selection.
    lv->SubscribeEvent(EVT_LV_SELCHANGING, [](EventArgs* e) {
        static_cast<EventLVSelChanging*>(e)->bCancel = TRUE;
        return true;
    });
    Key(VK_DOWN);
    EXPECT_EQ(lv->GetSel(), 5);
    // Hit testing gives the row's own coordinates.
    CPoint pt(30, 2 * 20 + 7);
    SItemPanel* hit = lv->HitTest(pt);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetItemIndex(), 2);
    EXPECT_EQ(pt, CPoint(30, 7));
}

TEST(ItemLocators, FixedAndFlexibleRowPositions)
{
    CAutoRefPtr<Rows> rows;
    rows.Attach(new Rows);
    rows->count = 4;
    CAutoRefPtr<SListViewItemLocatorFix> fix;
    fix.Attach(new SListViewItemLocatorFix(SLayoutSize(20.f), SLayoutSize(2.f)));
    fix->SetAdapter(rows);
    EXPECT_EQ(fix->GetTotalHeight(), 4 * 22 - 2);
    EXPECT_EQ(fix->Item2Position(3), 66);
    EXPECT_EQ(fix->Position2Item(65), 2);
    EXPECT_EQ(fix->Position2Item(66), 3);
    EXPECT_EQ(fix->Position2Item(1000), -1);
    fix->SetScale(150);
    EXPECT_EQ(fix->GetItemHeight(0), 20);  // pixels stay pixels

    CAutoRefPtr<SListViewItemLocatorFlex> flex;
    flex.Attach(new SListViewItemLocatorFlex(SLayoutSize(10.f, SLayoutSize::dp), SLayoutSize(1.f)));
    flex->SetAdapter(rows);
    flex->SetItemHeight(1, 30);
    EXPECT_EQ(flex->GetTotalHeight(), 10 + 30 + 10 + 10 + 3);
    EXPECT_EQ(flex->Item2Position(2), 42);
    EXPECT_EQ(flex->Position2Item(41), 1);
    EXPECT_EQ(flex->Position2Item(42), 2);
    flex->SetScale(200);
    EXPECT_EQ(flex->GetItemHeight(0), 20);
    EXPECT_EQ(flex->GetItemHeight(1), 30);
}

TEST_F(SouiTest, TheSelectedRowKeepsItsFocusedChild)
{
    auto host = MakeHost("<SOUI width=\"300\" height=\"240\"><root>"
                         "<listview name=\"lv\" pos=\"0,0,-0,200\"><template itemHeight=\"20\">"
                         "<text name=\"label\" pos=\"4,0,200,-0\"/><button name=\"go\" pos=\"-60,2,-4,-2\" text=\"go\"/>"
                         "</template></listview><button name=\"other\" pos=\"0,210,80,235\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* lv = host->FindChildByName2<SListView>(L"lv");
    CAutoRefPtr<Rows> rows;
    rows.Attach(new Rows);
    lv->SetAdapter(rows);
    lv->SetSel(2);
    SItemPanel* row = lv->GetItemPanel(2);
    SWindow* go = row->FindChildByName(L"go");
    Click(host->m_hWnd, CPoint(270, 2 * 20 + 10));
    EXPECT_TRUE(lv->IsFocused());
    EXPECT_EQ(row->GetFocus(), go->GetSwnd());
    // Another window takes the focus: the row's button loses it, and gets it back
    // when the list is focused again.
    Click(host->m_hWnd, CPoint(40, 220));
    EXPECT_EQ(row->GetFocus(), 0u);
    lv->SetFocus();
    EXPECT_EQ(row->GetFocus(), go->GetSwnd());
}
