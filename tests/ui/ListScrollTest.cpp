// Scrolling a multi-column list view to a row (a helper beside the picture helpers).
#include "DlgBase.h"
#include "NameTables.h"
#include "PictureHelpers.h"
#include "ui/TaskListFixture.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;
using namespace SOUI;

class ListScroll : public UiTest {};

TEST_F(ListScroll, RowsComeIntoViewAlignedAsAsked)
{
    SDlgBaseWnd host(ResourceNameTable.LAYOUT.dlg_tip_initialize);
    ASSERT_TRUE(host.CreateEx(nullptr, 0, 0, 0, 0, 0, 0));
    // The task-list list view of the fixture, placed by hand: header 68, rows 44 + 1.
    const std::string doc = uictl::TaskListMarkup("float=\"1\"");
    const size_t from = doc.find("<mclistviewex"), to = doc.find("</mclistviewex>") + 15;
    const std::string markup = doc.substr(from, to - from);
    auto* lv = static_cast<SMCListViewEx*>(
        host.GetRoot()->CreateChildrenFromXml(std::wstring(markup.begin(), markup.end()).c_str()));
    ASSERT_NE(lv, nullptr);
    lv->Move(0, 0, 400, 68 + 5 * 45);
    CAutoRefPtr<uictl::TaskRows> rows;
    rows.Attach(new uictl::TaskRows(50));
    ASSERT_TRUE(lv->SetAdapter(rows));
    Pump();
    const struct {
        int index;
        bool top;
        int answer, scroll;
    } kCases[] = {
        {2, true, 1, 0},                       // already in view: nothing moves
        {10, true, 1, 450},                    // to the top
        {12, true, 1, 450},                    // in view now
        {30, false, 1, 30 * 45 + 44 + 1 - 225},  // to the bottom
        {0, false, 1, 0},                      // bottom alignment never goes below 0
        {-1, true, 0, 0},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(EnsureListItemVisible(lv, c.index, 1, c.top), c.answer) << c.index;
        if (c.answer) { EXPECT_EQ(lv->GetScrollPos(TRUE), c.scroll) << c.index; }
    }
    EXPECT_EQ(EnsureListItemVisible(nullptr, 3, 1, true), 0);
    host.DestroyWindow();
}

}  // namespace
