// The multi-column list view: rows from the template under the header's columns,
// recycling, the list's own selected row, keys, ctrl/shift clicks, the drag of
// selected rows, the selection frame and its scroll timer, and one command per click
// on a row's button.
#include "ui/TaskListFixture.h"
#include "UiControlsTest.h"
#include "controls/SHeaderCtrlEx.h"
#include "win32/Input.h"

using namespace SOUI;
using uictl::TaskRows;
using uictl::UiControlsTest;

namespace {

class ListViewTest : public UiControlsTest {
protected:
    // The windows go before the application does.
    void TearDown() override
    {
        host.reset();
        adapter = nullptr;
        UiControlsTest::TearDown();
    }
    void Build(int rows, const std::string& attrs = "")
    {
        host = MakeHost(uictl::TaskListMarkup(attrs));
        ASSERT_NE(host, nullptr);
        lv = host->FindChildByName2<SMCListViewEx>(L"lv");
        ASSERT_NE(lv, nullptr);
        adapter.Attach(new TaskRows(rows));
        ASSERT_TRUE(lv->SetAdapter(adapter));
        lv->SubscribeEvent(EVT_LV_SELCHANGED, [this](EventArgs* e) {
            auto* c = static_cast<EventLVSelChanged*>(e);
            changes.push_back({c->iOldSel, c->iNewSel});
            return true;
        });
        Pump();
    }
    // A point inside a row at x (host client coordinates).
    CPoint RowPoint(int row, int x = 60, int dy = 22) { return CPoint(x, lv->GetItemRect(row).top + dy); }

    std::unique_ptr<SHostWnd> host;
    SMCListViewEx* lv = nullptr;
    CAutoRefPtr<TaskRows> adapter;
    std::vector<std::pair<int, int>> changes;
};

}  // namespace

TEST_F(ListViewTest, RowsFollowTheHeaderAndPanelsAreRecycled)
{
    Build(1000);
    auto* header = static_cast<SHeaderCtrlEx*>(lv->GetHeaderCtrl());
    ASSERT_NE(header, nullptr);
    const int width = header->GetTotalWidth();
    EXPECT_EQ(width, lv->GetClientRect().Width());  // the columns share the whole width
    EXPECT_TRUE(lv->HasScrollBar(TRUE));
    EXPECT_FALSE(lv->HasScrollBar(FALSE));
    EXPECT_EQ(lv->GetItemRect(0), CRect(0, 68, width, 112));
    EXPECT_EQ(lv->GetItemRect(2).top, 68 + 2 * 45);  // 44-pixel rows, 1 pixel apart
    EXPECT_EQ(lv->GetVisibleCount(), 12);            // (600 - 68) / 45, the last one cut
    // The column windows lie under their header items.
    SItemPanel* row = lv->GetItemPanel(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->FindChildByName(L"col_size")->GetWindowRect().left, header->GetItemWidth(0));
    EXPECT_EQ(row->FindChildByName(L"col_op")->GetWindowRect().Width(), header->GetItemWidth(4));
    EXPECT_EQ(row->FindChildByName(L"col_name")->GetWindowText(), L"song 1.mp3");
    // Scrolling through every row keeps about two screens of panels, each built once.
    int most = 0;
    for (int pos = 0; pos < 45000; pos += 333) {
        lv->OnScroll(TRUE, SB_THUMBPOSITION, pos);
        most = std::max(most, lv->GetVisibleCount() + lv->GetRecycledCount());
    }
    EXPECT_LE(most, 26);
    EXPECT_EQ(adapter->built, most);
    lv->OnScroll(TRUE, SB_BOTTOM, 0);
    ASSERT_NE(lv->GetItemPanel(999), nullptr);
    EXPECT_EQ(lv->GetItemPanel(0), nullptr);
    EXPECT_EQ(lv->GetItemPanel(1000), nullptr);
    // Removing the selected last row resets the selected row.
    lv->SetSel(999);
    adapter->count = 999;
    adapter->notifyDataSetChanged();
    EXPECT_EQ(lv->GetSel(), -1);
}

TEST_F(ListViewTest, ClickSelectsAndOneClickGivesOneCommand)
{
    Build(50);
    Click(host->m_hWnd, RowPoint(3));
    EXPECT_EQ(lv->GetSel(), 3);
    EXPECT_TRUE(adapter->IsSelected(3));
    EXPECT_TRUE(lv->GetItemPanel(3)->IsChecked());
    // Clicking another row first clears the selected row, then the row's click selects it.
    changes.clear();
    Click(host->m_hWnd, RowPoint(5));
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{3, -1}, {-1, 5}}));
    EXPECT_FALSE(lv->GetItemPanel(3)->IsChecked());

    // The row's button: one click, one command, however often the rows were rebuilt.
    SWindow* go = lv->GetItemPanel(2)->FindChildByName(L"btn_go");
    const CPoint button(lv->GetItemRect(2).left + go->GetWindowRect().CenterPoint().x, RowPoint(2).y);
    Click(host->m_hWnd, button);
    EXPECT_EQ(adapter->commands, std::vector<int>{2});
    for (int i = 0; i < 5; ++i) adapter->notifyDataSetChanged();
    EXPECT_EQ(go->GetEventSet()->subscriberCount(EVT_CMD), 1);
    Click(host->m_hWnd, button);
    EXPECT_EQ(adapter->commands, (std::vector<int>{2, 2}));
    // A release that follows a press elsewhere fires nothing.
    MouseMove(host->m_hWnd, RowPoint(4));
    MouseDown(host->m_hWnd, RowPoint(4));
    MouseMove(host->m_hWnd, button);
    MouseUp(host->m_hWnd, button);
    EXPECT_EQ(adapter->commands.size(), 2u);
    // A release delivered twice to the row fires nothing more.
    MouseMove(host->m_hWnd, button);
    MouseDown(host->m_hWnd, button);
    MouseUp(host->m_hWnd, button);
    SendMouse(lv, WM_LBUTTONUP, 0, button);
    EXPECT_EQ(adapter->commands.size(), 3u);
}

TEST_F(ListViewTest, KeysMoveTheSelectedRow)
{
    Build(30);
    lv->SetFocus();
    const struct {
        UINT vk;
        int want;
    } kSteps[] = {{VK_DOWN, 0}, {VK_UP, 0}, {VK_DOWN, 1}, {VK_END, 29}, {VK_DOWN, 29}, {VK_HOME, 0}, {VK_NEXT, -2}};
    for (const auto& s : kSteps) {
        Key(s.vk);
        if (s.want == -2) {
            EXPECT_EQ(lv->GetSel(), lv->GetFirstVisible() + lv->GetVisibleCount() - 1);
        } else {
            EXPECT_EQ(lv->GetSel(), s.want) << s.vk;
            ASSERT_NE(lv->GetItemPanel(s.want), nullptr) << "row brought into view";
        }
    }
}

TEST_F(ListViewTest, CancelledSelectionChangeLeavesBothSelections)
{
    Build(10);
    lv->SetSel(2);
    lv->SubscribeEvent(EVT_LV_SELCHANGING, [](EventArgs* e) {
        static_cast<EventLVSelChanging*>(e)->bCancel = TRUE;
        return true;
    });
    changes.clear();
    lv->SetSel(4);
    EXPECT_EQ(lv->GetSel(), 2);
    EXPECT_EQ(adapter->GetSelection(), std::vector<int>{2});
    EXPECT_TRUE(changes.empty());
}

TEST_F(ListViewTest, CtrlAndShiftClicks)
{
    Build(10);
    lv->SetSel(1);
    SendMouse(lv, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, RowPoint(4));
    EXPECT_EQ(adapter->GetSelection(), (std::vector<int>{1, 4}));
    EXPECT_TRUE(lv->GetItemPanel(4)->IsChecked());
    SendMouse(lv, WM_LBUTTONUP, MK_CONTROL, RowPoint(4));
    SendMouse(lv, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, RowPoint(1));
    EXPECT_EQ(adapter->GetSelection(), std::vector<int>{4});
    EXPECT_FALSE(lv->GetItemPanel(1)->IsChecked());
    EXPECT_EQ(lv->GetSel(), 1);  // the list's own row stays
    SendMouse(lv, WM_LBUTTONUP, MK_CONTROL, RowPoint(1));
    SendMouse(lv, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, RowPoint(7));
    EXPECT_EQ(adapter->GetSelection(), (std::vector<int>{4, 5, 6, 7}));
    SendMouse(lv, WM_LBUTTONUP, MK_SHIFT, RowPoint(7));
    // With an empty selection a shift-click selects nothing.
    adapter->ClearSelection();
    SendMouse(lv, WM_LBUTTONDOWN, MK_SHIFT, RowPoint(3));
    EXPECT_TRUE(adapter->GetSelection().empty());
}

TEST_F(ListViewTest, DraggingSelectedRowsDropsAboveOrBelow)
{
    Build(20);
    const struct {
        int row;
        int dy;     // inside the row
        int delay;  // ms between press and move
        std::vector<int> want;
    } kCases[] = {
        {6, 5, 150, {6}},     // upper half of row 6
        {6, 40, 150, {7}},    // lower half
        {6, 40, 50, {}},      // moved too soon: no drag
    };
    for (const auto& c : kCases) {
        adapter->drops.clear();
        lv->SetSel(3);
        SendMouse(lv, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(3));
        EXPECT_FALSE(lv->IsFrameSelecting());
        bv::headless::AdvanceClock(c.delay);
        SendMouse(lv, WM_MOUSEMOVE, MK_LBUTTON, RowPoint(c.row, 60, c.dy));
        SendMouse(lv, WM_LBUTTONUP, 0, RowPoint(c.row, 60, c.dy));
        EXPECT_EQ(adapter->drops, c.want) << c.dy << " after " << c.delay;
        EXPECT_FALSE(lv->IsDragging());
    }
    // Press and release on a selected row without moving is a click: no drop.
    adapter->drops.clear();
    SendMouse(lv, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(3));
    SendMouse(lv, WM_LBUTTONUP, 0, RowPoint(3));
    EXPECT_TRUE(adapter->drops.empty());
}

TEST_F(ListViewTest, FrameSelectionFromBelowTheRows)
{
    Build(3);
    const CPoint below(300, 500);
    SendMouse(lv, WM_LBUTTONDOWN, MK_LBUTTON, below);
    EXPECT_TRUE(lv->IsFrameSelecting());
    EXPECT_EQ(adapter->GetSelection(), std::vector<int>{-1});
    SendMouse(lv, WM_MOUSEMOVE, MK_LBUTTON, RowPoint(1, 320));
    EXPECT_EQ(adapter->GetSelection(), (std::vector<int>{2, 1}));
    EXPECT_TRUE(lv->IsTimerRunning());
    // The frame is drawn in its colour (alpha 255 keeps it unchanged).
    UpdateWindow(host->m_hWnd);
    EXPECT_EQ(Pixel(host->m_hWnd, 310, 400), 0xFF7C5CFFu);
    SendMouse(lv, WM_LBUTTONUP, 0, RowPoint(1, 320));
    EXPECT_FALSE(lv->IsFrameSelecting());
    EXPECT_FALSE(lv->IsTimerRunning());
}

TEST_F(ListViewTest, FrameBelowTheListScrollsEveryTenMilliseconds)
{
    Build(200);
    SendMouse(lv, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(2));
    const CPoint outside(300, 640);  // below the window
    bv::headless::MouseMove(Screen(host->m_hWnd, outside));
    SendMouse(lv, WM_MOUSEMOVE, MK_LBUTTON, outside);
    ASSERT_TRUE(lv->IsTimerRunning());
    const int before = lv->GetScrollPos(TRUE);
    for (int i = 0; i < 5; ++i) {
        bv::headless::AdvanceClock(10);
        Pump();
    }
    EXPECT_EQ(lv->GetScrollPos(TRUE) - before, 5 * 44);
    const int lastVisible = lv->GetFirstVisible() + lv->GetVisibleCount() - 1;
    EXPECT_EQ(adapter->GetSelection().front(), 2);
    EXPECT_EQ(adapter->GetSelection().back(), lastVisible);
    // Losing the focus ends the frame and its timer.
    lv->KillFocus();
    lv->SetFocus();
    lv->KillFocus();
    EXPECT_FALSE(lv->IsFrameSelecting());
    EXPECT_FALSE(lv->IsTimerRunning());
}

TEST_F(ListViewTest, HorizontalBarOnlyWhenAllowed)
{
    for (const char* show : {"1", "false"}) {
        host = MakeHost(std::string("<SOUI width=\"500\" height=\"300\"><root>"
                                    "<mclistviewex name=\"lv\" pos=\"0,0,-0,-0\" headerHeight=\"30\" hscrollshow=\"") + show + "\">"
                        "<header2 name=\"hd\"><items><item width=\"400\">a</item><item width=\"400\">b</item></items></header2>"
                        "<template itemHeight=\"30\"><text name=\"col_name\" pos=\"0,0,10,-0\"/></template></mclistviewex></root></SOUI>");
        lv = host->FindChildByName2<SMCListViewEx>(L"lv");
        ASSERT_NE(lv, nullptr);
        CAutoRefPtr<TaskRows> rows;
        rows.Attach(new TaskRows(3));
        lv->SetAdapter(rows);
        EXPECT_EQ(lv->HasScrollBar(FALSE) != FALSE, std::string(show) == "1") << show;
        lv->SetAdapter(nullptr);
        EXPECT_EQ(rows->ObserverCount(), 0);
    }
}

TEST_F(ListViewTest, DraggingOverThePartlyVisibleLastRowScrollsOneLine)
{
    Build(200);
    lv->SetSel(3);
    SendMouse(lv, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(3));
    bv::headless::AdvanceClock(150);
    const int last = lv->GetFirstVisible() + lv->GetVisibleCount() - 1;
    ASSERT_GT(lv->GetItemRect(last).bottom, lv->GetClientRect().bottom) << "the last row is cut";
    const CPoint overLast(60, lv->GetClientRect().bottom - 4);
    SendMouse(lv, WM_MOUSEMOVE, MK_LBUTTON, overLast);
    EXPECT_TRUE(lv->IsDragging());
    EXPECT_EQ(lv->GetScrollPos(TRUE), 44);
    SendMouse(lv, WM_MOUSEMOVE, MK_LBUTTON, overLast);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 88);
    // The drop line is drawn while dragging.
    UpdateWindow(host->m_hWnd);
    SendMouse(lv, WM_LBUTTONUP, 0, overLast);
    EXPECT_EQ(adapter->drops.size(), 1u);
}

TEST_F(ListViewTest, ThumbTrackingRepaintsAtMostEveryUpdateInterval)
{
    Build(200);
    Pump();
    const int before = bv::headless::PresentCount(host->m_hWnd);
    lv->OnScroll(TRUE, SB_THUMBTRACK, 100);
    const int first = bv::headless::PresentCount(host->m_hWnd);
    EXPECT_EQ(first, before + 1);  // at once
    lv->OnScroll(TRUE, SB_THUMBTRACK, 200);
    EXPECT_EQ(bv::headless::PresentCount(host->m_hWnd), first);  // within 40 ms: later
    bv::headless::AdvanceClock(40);
    lv->OnScroll(TRUE, SB_THUMBTRACK, 300);
    EXPECT_EQ(bv::headless::PresentCount(host->m_hWnd), first + 1);
}

namespace {
// Rows whose heights the adapter measures: 20, 30 and 40 pixels in turn.
class MeasuredRows : public TaskRows {
public:
    using TaskRows::TaskRows;
    SIZE getViewDesiredSize(int position, SItemPanel*, LPCRECT rc) override
    {
        return SIZE{rc->right - rc->left, 20 + (position % 3) * 10};
    }
};
}  // namespace

TEST_F(ListViewTest, RowsWithoutAFixedHeightAreMeasured)
{
    host = MakeHost("<SOUI width=\"400\" height=\"300\"><root>"
                    "<mclistviewex name=\"lv\" pos=\"0,0,-0,-0\" headerHeight=\"20\" dividerSize=\"2\">"
                    "<header2 name=\"hd\" matchParent=\"1\"><items><item width=\"1\">a</item></items></header2>"
                    "<template defHeight=\"30\"><text name=\"col_name\" pos=\"0,0,-0,-0\"/></template>"
                    "</mclistviewex></root></SOUI>");
    lv = host->FindChildByName2<SMCListViewEx>(L"lv");
    ASSERT_NE(lv, nullptr);
    ASSERT_NE(lv->GetItemLocator(), nullptr);
    EXPECT_FALSE(lv->GetItemLocator()->IsFixHeight());
    CAutoRefPtr<MeasuredRows> rows;
    rows.Attach(new MeasuredRows(50));
    lv->SetAdapter(rows);
    EXPECT_EQ(lv->GetItemRect(0).Height(), 20);
    EXPECT_EQ(lv->GetItemRect(1).Height(), 30);
    EXPECT_EQ(lv->GetItemRect(2).top, 20 + 20 + 2 + 30 + 2);
    EXPECT_EQ(lv->GetItemPanel(2)->GetWindowRect().Height(), 40);
    // Rows not yet seen count with the default height.
    EXPECT_EQ(lv->GetItemLocator()->GetItemHeight(49), 30);
}

namespace {

// Rows as the task list builds them: only the template's children go into a row, and
// one window fills the whole row, holding the columns (a disabled edit among them).
class WrappedRows : public TaskRows {
public:
    using TaskRows::TaskRows;
    void GetView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) override
    {
        if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
        if (SWindow* name = pItem->FindChildByName(L"col_name"))
            name->SetWindowText((L"song " + std::to_wstring(position)).c_str());
    }
};

std::string WrappedRowsMarkup()
{
    return "<SOUI width=\"1000\" height=\"600\"><root colorBkgnd=\"#1A1B26\">"
           "<mclistviewex name=\"lv\" pos=\"0,0,-0,-0\" headerHeight=\"68\" dividerSize=\"1\">"
           "<header2 name=\"hd\" matchParent=\"1\"><items><item width=\"250\">a</item><item width=\"100\">b</item>"
           "<item width=\"100\">c</item><item width=\"180\">d</item><item width=\"160\">e</item></items></header2>"
           "<template itemHeight=\"44\" colorNormal=\"#1F2130\" colorHover=\"#2A2C3C\" colorSelected=\"#3A2F6B\">"
           "<window name=\"whole\" pos=\"0,0,-0,-0\">"
           "<window name=\"col_name\" pos=\"0,0,@250,-0\"><edit name=\"ed\" pos=\"10,12,@120,@19\" enable=\"0\"/></window>"
           "<window name=\"col_size\" pos=\"250,0,@100,-0\"/><window name=\"col_time\" pos=\"350,0,@100,-0\"/>"
           "<window name=\"col_progress\" pos=\"450,0,@180,-0\"/><window name=\"col_op\" pos=\"630,0,@160,-0\"/>"
           "</window></template></mclistviewex></root></SOUI>";
}

}  // namespace

TEST_F(ListViewTest, ARowFilledByItsChildrenIsSelectedByAClickAndShowsTheTemplateColours)
{
    host = MakeHost(WrappedRowsMarkup());
    ASSERT_NE(host, nullptr);
    lv = host->FindChildByName2<SMCListViewEx>(L"lv");
    ASSERT_NE(lv, nullptr);
    adapter.Attach(new WrappedRows(6));
    ASSERT_TRUE(lv->SetAdapter(adapter));
    Pump();
    const CPoint away(900, 20);  // on the header: no row is hovered
    // A background point of a row, off its children's own pictures.
    auto colourOf = [this](int row) { return Pixel(host->m_hWnd, 300, lv->GetItemRect(row).top + 4) & 0xFFFFFF; };
    EXPECT_EQ(colourOf(2), 0x1F2130u);
    MouseMove(host->m_hWnd, RowPoint(2, 300));
    Pump();
    EXPECT_EQ(colourOf(2), 0x2A2C3Cu) << "the hovered row lacks the template's hover colour";

    // Anywhere on the row: the wrapping window, the disabled edit of the first column.
    for (const auto& [row, x] : {std::pair{2, 300}, std::pair{4, 60}}) {
        Click(host->m_hWnd, RowPoint(row, x));
        MouseMove(host->m_hWnd, away);
        Pump();
        EXPECT_EQ(lv->GetSel(), row) << "a click at x " << x;
        EXPECT_TRUE(adapter->IsSelected(row));
        EXPECT_EQ(colourOf(row), 0x3A2F6Bu) << "the selected row lacks the template's selection colour";
    }
    EXPECT_EQ(colourOf(2), 0x1F2130u) << "the row selected before keeps the selection colour";
    // Ctrl+click adds a row to the selection and shows it.
    SendMouse(lv, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, RowPoint(1, 300));
    SendMouse(lv, WM_LBUTTONUP, MK_CONTROL, RowPoint(1, 300));
    MouseMove(host->m_hWnd, away);
    Pump();
    EXPECT_TRUE(adapter->IsSelected(1));
    EXPECT_EQ(colourOf(1), 0x3A2F6Bu);
    EXPECT_EQ(lv->GetSel(), 4);
}
