// The task list's rows as the list view shows them: the control button, the percentage
// and the result icon follow the item's state, also when the state of a row already on
// screen changes; the row buttons carry their rows; the adapter's selection rules.
#include "MainViewEnv.h"

#include "MainWindow.h"
#include "TaskList.h"
#include "TextUtil.h"
#include "controls/SItemPanel.h"
#include "controls/SMCListViewEx.h"
#include "controls/SStatic.h"
#include "jobs/FileInfo.h"

using namespace mvtest;
using namespace SOUI;

namespace {

// The look expected of a row in one state. In kLooks the percentage and the result icon exclude
// each other: a row shows one or the other.
struct RowLook {
    int32_t state;
    const wchar_t* buttonSkin;
    bool buttonEnabled;
    const wchar_t* tip;
    bool percentShown;
    const wchar_t* statusSkin;  // null: the result icon is hidden
};

// The order matters: the tests use the position in this table as the row number, and the first
// entry must be the state of a newly added file. A stopping row keeps the stop button but disables
// it, so it cannot be pressed twice.
const RowLook kLooks[] = {
    {FileItemNew, L"btn_task_start", true, L"启动", true, nullptr},
    {FileItemQueued, L"mds_btn_close_task", true, L"停止", true, nullptr},
    {FileItemRunning, L"mds_btn_close_task", true, L"停止", true, nullptr},
    {FileItemStopping, L"mds_btn_close_task", false, L"停止", true, nullptr},
    {FileItemFailed, L"mds_btn_restart_task", true, L"重新启动", false, L"img_task_failed"},
    {FileItemDone, L"mds_btn_restart_task", true, L"重新启动", false, L"img_task_success"},
};

// The picture of an image window ("img").
ISkinObj* Picture(SWindow* w)
{
    // Null for a missing window as well as for one that is not an image, so a comparison with a
    // real skin fails instead of crashing.
    auto* img = dynamic_cast<SImageWnd*>(w);
    return img ? img->GetSkin() : nullptr;
}

}  // namespace

class RowView : public MainViewTest {
protected:
    SMCListViewEx* List() { return Ctl().MainWindow()->TaskListView(); }
    SWindow* InRow(int row, const wchar_t* name)
    {
        // A row without a panel gives null, so callers that read a control of a row have to
        // refresh first.
        SItemPanel* panel = List()->GetItemPanel(row);
        return panel ? panel->FindChildByName(name) : nullptr;
    }
    void ExpectLook(int row, const RowLook& look)
    {
        SCOPED_TRACE("state " + std::to_string(look.state));
        SWindow* control = InRow(row, L"btn_task_control");
        SWindow* percent = InRow(row, L"taskprogressVal");
        SWindow* status = InRow(row, L"taskstatus");
        // Fatal only for this helper: it returns here, and the calling test goes on with its next
        // row or state.
        ASSERT_TRUE(control && percent && status);
        // Skins are compared by pointer, so the expected one has to be fetched at the control's
        // own scale.
        EXPECT_EQ(control->GetBkgndSkin(), GETSKIN(look.buttonSkin, control->GetScale()));
        EXPECT_EQ(!control->IsDisabled(TRUE), look.buttonEnabled);
        EXPECT_EQ(std::wstring(control->GetToolTipText().c_str()), look.tip);
        // FALSE asks for the control's own visibility without its parents, since the row's code
        // shows and hides these two controls themselves. The enabled check above does include the
        // parents.
        EXPECT_EQ(percent->IsVisible(FALSE) != FALSE, look.percentShown);
        EXPECT_EQ(status->IsVisible(FALSE) != FALSE, look.statusSkin != nullptr);
        if (look.statusSkin) { EXPECT_EQ(Picture(status), GETSKIN(look.statusSkin, status->GetScale())); }
    }
};

TEST_F(RowView, TheListIsTheProgramsListViewWithItsColumns)
{
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetAdapter(), &Ctl().Adapter());
    EXPECT_EQ(List()->GetColumnCount(), 5);
    EXPECT_EQ(Ctl().Adapter().ColumnCount(), 5);
    EXPECT_EQ(std::wstring(Ctl().Adapter().GetColumnName(0).c_str()), L"filenameWnd");
    EXPECT_EQ(std::wstring(Ctl().Adapter().GetColumnName(4).c_str()), L"operationWnd");
}

TEST_F(RowView, EachStateShowsItsButtonPercentageAndResult)
{
    // Rows are added in table order, so row i has to show kLooks[i]. The state number in the name
    // keeps the paths distinct.
    for (const RowLook& look : kLooks) AddRow("state" + std::to_string(look.state) + ".mp3", look.state, 40);
    Refresh();
    for (int row = 0; row < static_cast<int>(std::size(kLooks)); ++row) ExpectLook(row, kLooks[row]);
}

TEST_F(RowView, ARowOnScreenFollowsItsItemThroughABatch)
{
    auto item = AddRow("song.mp3", FileItemNew, 0);
    Refresh();
    ExpectLook(0, kLooks[0]);
    // The controller and the workers change the item; the 400 ms refresh redraws the row
    // panel that is already on screen.
    for (const RowLook& look : kLooks) {
        item->state = look.state;
        // Each state gets a percentage of its own, so a text left over from the state before would
        // be noticed.
        item->percent->store(look.state * 20);
        ::SendMessageW(MainHwnd(), WM_TIMER, TaskListRefreshTimer, 0);
        Pump();
        ExpectLook(0, look);
        if (look.percentShown) {
            EXPECT_EQ(std::wstring(InRow(0, L"taskprogressVal")->GetWindowText().c_str()),
                      std::to_wstring(look.state * 20) + L"%");
        }
    }
}

TEST_F(RowView, RowsAlternateColoursAndButtonsCarryTheirRows)
{
    for (int i = 0; i < 4; ++i) AddRow("f" + std::to_string(i) + ".mp3", FileItemNew, 0);
    Refresh();
    UpdateWindow(MainHwnd());
    Pump();
    const CRect list = List()->GetWindowRect();
    for (int row = 0; row < 4; ++row) {
        // The buttons keep their row's index as user data, which has to match the row they are
        // shown in.
        for (const wchar_t* name : {L"btn_task_control", L"btn_open_input_folder", L"btn_task_delete"})
            EXPECT_EQ(InRow(row, name)->GetUserData(), static_cast<ULONG_PTR>(row)) << row;
        // A blank spot of the row, left of its icon: "#1F2130" from the first row on, then
        // "#222435", alternating.
        const CRect rc = List()->GetItemRect(row);
        const uint32_t p = Pixel(MainHwnd(), list.left + 8, rc.top + rc.Height() / 2);
        // Drops the top byte of the pixel and keeps 0xRRGGBB for the comparison. Even rows,
        // counted from 0, have the darker colour.
        const uint32_t rgb = ((p >> 16) & 0xFF) << 16 | ((p >> 8) & 0xFF) << 8 | (p & 0xFF);
        EXPECT_EQ(rgb, row % 2 ? 0x222435u : 0x1F2130u) << row;
    }
    // A video file shows the video icon.
    AddRow("clip.mp4", FileItemNew, 0);
    Refresh();
    // The clip is the fifth row, index 4; the first row is checked again to show that its icon was
    // not changed by the new one.
    EXPECT_EQ(Picture(InRow(4, L"icon_file")), GETSKIN(L"mds_img_list_video", 100));
    EXPECT_EQ(Picture(InRow(0, L"icon_file")), GETSKIN(L"mds_img_list_audio", 100));
}

TEST_F(RowView, ShiftClickAndFramesSelectNoRowsAndDragsKeepTheOrder)
{
    for (int i = 0; i < 3; ++i) AddRow("f" + std::to_string(i) + ".mp3", FileItemNew, 0);
    CAdtrFileList& list = Ctl().Adapter();
    list.SelectOnly(0);
    // A range from 0 to 2 would select three rows, but the adapter leaves the selection at row 0.
    // ExtendSelection from an anchor behaves the same, and only ToggleSelection adds a row, giving
    // {0, 2} without row 1.
    list.SelectRange(2);
    EXPECT_EQ(list.GetSelection(), std::vector<int>{0});
    list.SetAnchor(0);
    list.ExtendSelection(2);
    EXPECT_EQ(list.GetSelection(), std::vector<int>{0});
    list.ToggleSelection(2);
    EXPECT_EQ(list.GetSelection(), (std::vector<int>{0, 2}));
    // CanMove only answers whether the move is allowed, so the files must still be in their old
    // order afterwards.
    EXPECT_TRUE(list.CanMove(1, list.GetSelection()));
    EXPECT_EQ(WideToUtf8(list.Files().ItemAt(0)->fileName), "f0.mp3");
    EXPECT_EQ(WideToUtf8(list.Files().ItemAt(2)->fileName), "f2.mp3");
}

TEST_F(RowView, DeletingARowMovesTheRowsBelowUpWithTheirButtons)
{
    for (int i = 0; i < 5; ++i) AddRow("f" + std::to_string(i) + ".mp3", FileItemNew, 0);
    Refresh();
    // The delete button of the second row, clicked where it shows on screen.
    const CRect row = List()->GetItemRect(1);
    const CRect button = InRow(1, L"btn_task_delete")->GetWindowRect();
    // The button's rectangle is relative to its row panel, so the row's own position is added to
    // get a point in the window. With a row top of 60 and a button centre at 20, the click goes to
    // y = 80.
    Click(MainHwnd(), POINT{row.left + button.CenterPoint().x, row.top + button.CenterPoint().y});
    // Binds the remaining rows to their panels again before the checks read them.
    Refresh();
    ASSERT_EQ(Ctl().Adapter().getCount(), 4);
    EXPECT_FALSE(Ctl().Files().ContainsPath(Utf8ToWide(dir.File("f1.mp3"))));
    EXPECT_EQ(WideToUtf8(Ctl().Files().ItemAt(1)->fileName), "f2.mp3");
    EXPECT_EQ(std::wstring(Named(L"task_num")->GetWindowText().c_str()), L"4");
    // The rows below the deleted one must be renumbered: f2.mp3 moves from row 2 to row 1, and its
    // button has to carry 1, or the next delete would hit the wrong file.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(InRow(r, L"btn_task_delete")->GetUserData(), static_cast<ULONG_PTR>(r));
}
