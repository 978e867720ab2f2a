// The adapter base's selection: toggle, range, anchor and frame, drop, and which
// operations notify the list.
#include <gtest/gtest.h>

#include "controls/SMcAdapterBaseEx.h"

using namespace SOUI;

namespace {

// The view and column overrides do nothing, so what the tests see comes from the base's selection
// code and from the two records that CanMove keeps.
class Rows : public SMcAdapterBaseEx {
public:
    explicit Rows(int n) : count(n) {}
    int getCount() override { return count; }
    void GetView(int, SItemPanel*, pugi::xml_node) override {}
    SStringW GetColumnName(int) const override { return L""; }
    // Agrees to every move but records the question, so a test can tell whether the base asked at
    // all and with which selection. moves grows with each call, while movedSelection holds the
    // latest one only.
    bool CanMove(int position, const std::vector<int>& selection) override
    {
        moves.push_back(position);
        movedSelection = selection;
        return true;
    }
    int count;
    std::vector<int> moves;
    std::vector<int> movedSelection;
};

// Both kinds of data change share one counter, so a zero in changed rules out onChanged and
// OnItemChanged together.
class Counter : public TObjRefImpl<ILvDataSetObserver> {
public:
    void onChanged() override { ++changed; }
    void onInvalidated() override { ++invalidated; }
    void OnItemChanged(int) override { ++changed; }
    int changed = 0, invalidated = 0;
};

using Step = std::function<void(Rows&)>;

}  // namespace

TEST(AdapterBase, SelectionOperations)
{
    // Results are compared in order, which shows how the base walks. A range runs from the row
    // selected last to the target and replaces the rest: with 1 and then 7 selected, a range to 2
    // gives 7, 6, 5, 4, 3, 2, and row 1 drops out. A frame anchored at -1 starts at the last row,
    // so with 4 rows a frame to 1 gives 3, 2, 1. A target of 5 is kept as 5, not clamped.
    const struct {
        const char* name;
        int rows;
        std::vector<Step> steps;
        std::vector<int> want;
    } kCases[] = {
        {"toggle twice", 10, {[](Rows& r) { r.SelectOnly(3); }, [](Rows& r) { r.ToggleSelection(5); }, [](Rows& r) { r.ToggleSelection(5); }}, {3}},
        {"range down", 10, {[](Rows& r) { r.SelectOnly(5); }, [](Rows& r) { r.SelectRange(2); }}, {5, 4, 3, 2}},
        {"range from last", 10, {[](Rows& r) { r.SelectOnly(1); }, [](Rows& r) { r.ToggleSelection(7); }, [](Rows& r) { r.SelectRange(2); }}, {7, 6, 5, 4, 3, 2}},
        {"range up", 10, {[](Rows& r) { r.SelectOnly(2); }, [](Rows& r) { r.SelectRange(4); }}, {2, 3, 4}},
        {"range of nothing", 10, {[](Rows& r) { r.SelectRange(4); }}, {}},
        {"frame from below", 4, {[](Rows& r) { r.SetAnchor(-1); }, [](Rows& r) { r.ExtendSelection(1); }}, {3, 2, 1}},
        {"frame back to last", 4, {[](Rows& r) { r.SetAnchor(-1); }, [](Rows& r) { r.ExtendSelection(1); }, [](Rows& r) { r.ExtendSelection(3); }}, {3}},
        {"frame past the rows", 4, {[](Rows& r) { r.SetAnchor(-1); }, [](Rows& r) { r.ExtendSelection(5); }}, {5}},
        {"frame from anchor", 10, {[](Rows& r) { r.SetAnchor(2); }, [](Rows& r) { r.ExtendSelection(6); }, [](Rows& r) { r.ExtendSelection(0); }}, {2, 1, 0}},
        {"frame to nowhere", 10, {[](Rows& r) { r.SetAnchor(2); }, [](Rows& r) { r.ExtendSelection(-1); }}, {2}},
        {"clear", 10, {[](Rows& r) { r.SelectOnly(2); }, [](Rows& r) { r.ClearSelection(); }}, {}},
    };
    for (const auto& c : kCases) {
        Rows rows(c.rows);
        for (const Step& s : c.steps) s(rows);
        EXPECT_EQ(rows.GetSelection(), c.want) << c.name;
    }
}

TEST(AdapterBase, DropAsksTheAdapterOnlyForAnUnselectedPosition)
{
    Rows rows(10);
    rows.SelectOnly(2);
    rows.ToggleSelection(3);
    rows.DropSelection(2);   // onto a selected row
    rows.DropSelection(-1);  // outside every row
    EXPECT_TRUE(rows.moves.empty());
    rows.DropSelection(6);
    EXPECT_EQ(rows.moves, std::vector<int>{6});
    EXPECT_EQ(rows.movedSelection, (std::vector<int>{2, 3}));
}

TEST(AdapterBase, WhichOperationsNotify)
{
    Rows rows(10);
    CAutoRefPtr<Counter> obs;
    obs.Attach(new Counter);
    rows.registerDataSetObserver(obs);
    rows.registerDataSetObserver(obs);  // once only
    rows.ToggleSelection(1);
    rows.ClearSelection();
    rows.OnSelectionEnd();
    EXPECT_EQ(obs->invalidated, 0);
    rows.SelectOnly(4);
    rows.SetAnchor(2);
    rows.SelectRange(5);
    rows.ExtendSelection(7);
    // The four calls above notify once each; had the second registration counted, this would be 8.
    EXPECT_EQ(obs->invalidated, 4);
    EXPECT_EQ(obs->changed, 0);
    EXPECT_TRUE(rows.IsSelected(7));
    EXPECT_FALSE(rows.IsSelected(1));
    SHDSORTFLAG flags[2] = {ST_UP, ST_NULL};
    EXPECT_FALSE(rows.OnSort(0, flags, 2));
    rows.unregisterDataSetObserver(obs);
    // One unregister is enough after two registrations, since the second added no entry.
    EXPECT_EQ(rows.ObserverCount(), 0);
}
