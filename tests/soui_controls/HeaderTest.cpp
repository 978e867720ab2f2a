// The header: items with widths, order, sort flags and user data; click (18000),
// resize (18001, 18002) and swap (18003) from the mouse; held updates.
#include "soui/SouiTestEnv.h"
#include "controls/SHeaderCtrl.h"

using namespace SOUI;
using souitest::SouiTest;

TEST_F(SouiTest, HeaderItemsAndTheirGestures)
{
    auto host = MakeHost("<SOUI width=\"400\" height=\"60\"><root>"
                         "<header name=\"h\" pos=\"0,0,-0,30\" sortHeader=\"1\" itemSwapEnable=\"1\">"
                         "<items><item width=\"100\" userData=\"7\">名称</item><item width=\"80\" sortFlag=\"2\">size</item>"
                         "<item>third</item></items></header></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* h = host->FindChildByName2<SHeaderCtrl>(L"h");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->GetItemCount(), 3);
    SHDITEM item;
    ASSERT_TRUE(h->GetItem(0, &item));
    EXPECT_EQ(item.strText, L"名称");
    EXPECT_EQ(item.lParam, 7);
    EXPECT_EQ(h->GetItemWidth(2), 50);  // the default width
    // 100 + 80 from the markup plus the default 50 of the third item.
    EXPECT_EQ(h->GetTotalWidth(), 230);
    EXPECT_EQ(h->GetItemRect(1), CRect(100, 0, 180, 30));
    std::vector<std::string> events;
    // One handler serves four event ids and appends to one list, so the order across kinds of
    // event can be checked too. The id decides the cast, so a new case needs the event struct that
    // belongs to its id.
    auto record = [&](EventArgs* e) {
        switch (e->GetID()) {
        case EVT_HEADER_CLICK: events.push_back("click " + std::to_string(static_cast<EventHeaderClick*>(e)->iItem)); break;
        case EVT_HEADER_ITEMCHANGING:
            events.push_back("changing " + std::to_string(static_cast<EventHeaderItemChanging*>(e)->nWidth));
            break;
        case EVT_HEADER_ITEMCHANGED: events.push_back("changed " + std::to_string(static_cast<EventHeaderItemChanged*>(e)->nWidth)); break;
        case EVT_HEADER_ITEMSWAP: {
            auto* s = static_cast<EventHeaderItemSwap*>(e);
            events.push_back("swap " + std::to_string(s->iOldIndex) + ">" + std::to_string(s->iNewIndex));
            break;
        }
        }
        return true;
    };
    for (int id : {EVT_HEADER_CLICK, EVT_HEADER_ITEMCHANGING, EVT_HEADER_ITEMCHANGED, EVT_HEADER_ITEMSWAP}) h->SubscribeEvent(id, record);
    // A click sorts up, a second click down.
    Click(host->m_hWnd, CPoint(40, 15));
    Click(host->m_hWnd, CPoint(41, 15));
    ASSERT_TRUE(h->GetItem(0, &item));
    EXPECT_EQ(item.sortFlag, static_cast<UINT>(ST_DOWN));
    // Dragging the first item's right edge.
    MouseDown(host->m_hWnd, CPoint(100, 15));
    // The pointer travels 30 pixels from the edge at 100, so the width grows from 100 to 130.
    MouseMove(host->m_hWnd, CPoint(130, 15));
    MouseUp(host->m_hWnd, CPoint(130, 15));
    EXPECT_EQ(h->GetItemWidth(0), 130);
    // Dragging the third item onto the first: it moves to display position 0.
    MouseDown(host->m_hWnd, CPoint(235, 15));
    // After the resize the items span 0-130, 130-210 and 210-260, so the press at 235 hits the
    // third and 60 lies within the first.
    MouseMove(host->m_hWnd, CPoint(60, 15));
    MouseUp(host->m_hWnd, CPoint(60, 15));
    // Index 2 still names the third item after the swap; only its iOrder changes, from 2 to 0.
    ASSERT_TRUE(h->GetItem(2, &item));
    EXPECT_EQ(item.iOrder, 0);
    EXPECT_EQ(h->GetIndexByOrder(1), 0);
    EXPECT_EQ(h->GetItemRect(2), CRect(0, 0, 50, 30));
    // The whole list is compared, so a stray click raised by either drag would fail here.
    const std::vector<std::string> want = {"click 0", "click 0", "changing 130", "changed 130", "swap 2>0"};
    EXPECT_EQ(events, want);
    // A fixed header cannot be resized; hidden items take no room.
    h->SetAttribute(L"fixWidth", L"1");
    // In display order the items now span 0-50, 50-180 and 180-260, so 180 is the right edge of
    // item 0. A working resize would make it 170 wide.
    MouseDown(host->m_hWnd, CPoint(180, 15));
    MouseMove(host->m_hWnd, CPoint(220, 15));
    MouseUp(host->m_hWnd, CPoint(220, 15));
    EXPECT_EQ(h->GetItemWidth(0), 130);
    h->SetItemVisible(0, FALSE);
    // 50 + 80 remain once the 130 of item 0 is gone.
    EXPECT_EQ(h->GetTotalWidth(), 130);
    EXPECT_TRUE(h->GetItemRect(0).IsRectEmpty());
    // Held updates repaint once when released.
    h->HoldUpdates();
    h->DeleteItem(1);
    RECT dirty{};
    // Empties the update region, so the next query sees only what InsertItem invalidates.
    ValidateRect(host->m_hWnd, nullptr);
    h->InsertItem(-1, L"late", 40);
    EXPECT_FALSE(GetUpdateRect(host->m_hWnd, &dirty, FALSE));
    h->ReleaseUpdates();
    EXPECT_TRUE(GetUpdateRect(host->m_hWnd, &dirty, FALSE));
    // Three less the deleted one plus the new one; the hidden item still counts.
    EXPECT_EQ(h->GetItemCount(), 3);
}
