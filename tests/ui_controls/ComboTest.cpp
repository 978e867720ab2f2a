// The combo boxes and their list: heights of the drop-down, the selection and its
// events, picks in the open list, the wheel, the rounded panel and the list's
// attributes.
#include "UiControlsTest.h"
#include "controls/SComboBoxEx.h"
#include "controls/SPanel.h"

using namespace SOUI;
using uictl::UiControlsTest;

namespace {

// The box is 214 wide and 36 high, from (20, 20) to (234, 56), and the tests' mouse points and
// popup positions rely on these numbers. Item i carries the data 100 + i. attrs is pasted into the
// tag as it is, so it must be well-formed attribute text.
std::string ComboMarkup(const std::string& tag, const std::string& attrs, int items)
{
    std::string list;
    for (int i = 0; i < items; ++i)
        list += "<item text=\"item " + std::to_string(i) + "\" data=\"" + std::to_string(100 + i) + "\"/>";
    return "<SOUI width=\"400\" height=\"300\"><root>"
           "<" + tag + " name=\"cb\" pos=\"20,20,234,56\" " + attrs + ">"
           "<liststyle itemHeight=\"34\" colorItemSelBkgnd=\"#3A2F6B\" colorItemBkgnd=\"#222435\" round=\"10,10\"/>"
           "<items>" + list + "</items></" + tag + "></root></SOUI>";
}

// Turns two events into one list of strings, so a test can check their order as well as their
// values. The handlers keep a pointer to this object: it must not be moved or destroyed while the
// box can still fire.
struct Recorder {
    std::vector<std::string> events;
    void Attach(SComboBoxEx* cb)
    {
        cb->SubscribeEvent(EVT_CB_SELCHANGE, [this](EventArgs* e) {
            events.push_back("change " + std::to_string(static_cast<EventCBSelChange*>(e)->nCurSel));
            return true;
        });
        cb->SubscribeEvent(EVT_CB_SELCHANGING_EX, [this](EventArgs* e) {
            auto* c = static_cast<EventCBSelChanging*>(e);
            events.push_back("changing " + std::to_string(c->nOldSel) + ">" + std::to_string(c->nNewSel));
            return true;
        });
    }
};

}  // namespace

TEST_F(UiControlsTest, ComboDropDownHeights)
{
    // The popup's height is the smaller of items x 34 and dropHeight: ten items would need 340, so
    // 216 wins, while three need only 102.
    const struct {
        std::string attrs;
        int items;
        int want;
    } kCases[] = {
        {"", 4, 4 * 34},                     // every item
        {"dropHeight=\"216\"", 10, 216},     // limited
        {"dropHeight=\"216\"", 3, 3 * 34},   // shorter than the limit
    };
    for (const auto& c : kCases) {
        auto host = MakeHost(ComboMarkup("comboboxEx", c.attrs, c.items));
        auto* cb = host->FindChildByName2<SComboBoxEx>(L"cb");
        ASSERT_NE(cb, nullptr);
        cb->DropDown();
        ASSERT_TRUE(cb->IsDropdown());
        EXPECT_EQ(cb->GetDropDownWnd()->GetClientRect().Height(), c.want) << c.attrs << " " << c.items;
        cb->CloseUp();
        Pump();
    }
}

TEST_F(UiControlsTest, ComboOpensOffsetBelowTheBox)
{
    auto host = MakeHost(ComboMarkup("comboboxEx", "dropDwonOffsetY=\"5\" dropDwonMinWidth=\"300\"", 3));
    auto* cb = host->FindChildByName2<SComboBoxEx>(L"cb");
    cb->DropDown();
    RECT popup{};
    ::GetWindowRect(cb->GetDropDownWnd()->m_hWnd, &popup);
    // The box's lower left corner in client coordinates, taken from its pos. The popup's rectangle
    // is in screen coordinates, so the point is converted before the two are compared.
    POINT boxBottom{20, 56};
    ::ClientToScreen(host->m_hWnd, &boxBottom);
    EXPECT_EQ(popup.top, boxBottom.y + 5);
    // The declared minimum decides here, because the box itself is only 214 wide.
    EXPECT_EQ(popup.right - popup.left, 300);
    cb->CloseUp();
}

// One box goes through all the steps, so each expectation builds on the selection left before it:
// 2 from code, 4 from a pick, 3 from the wheel, -1 after the reset.
TEST_F(UiControlsTest, ComboSelectionAndPicks)
{
    auto host = MakeHost(ComboMarkup("comboboxEx", "", 5));
    auto* cb = host->FindChildByName2<SComboBoxEx>(L"cb");
    Recorder rec;
    rec.Attach(cb);
    EXPECT_EQ(cb->GetCurSel(), -1);
    EXPECT_TRUE(cb->SetCurSel(2));
    EXPECT_FALSE(cb->SetCurSel(2));  // already selected: nothing
    EXPECT_FALSE(cb->SetCurSel(5));
    // Only the first call reports a change: the repeated index and 5, one past the last valid
    // index, are refused without an event. A selection set from code raises no changing event
    // either.
    EXPECT_EQ(rec.events, std::vector<std::string>{"change 2"});
    EXPECT_EQ(cb->GetItemData(3), 103);
    EXPECT_FALSE(cb->SetItemData(-1, 1));
    EXPECT_FALSE(cb->SetItemData(5, 1));
    // A pick in the open list: the change, then the pick's own event.
    rec.events.clear();
    cb->DropDown();
    SListBoxEx* list = cb->GetListBox();
    HWND popup = cb->GetDropDownWnd()->m_hWnd;
    Click(popup, list->GetItemRect(4).CenterPoint());
    EXPECT_FALSE(cb->IsDropdown());
    EXPECT_EQ(cb->GetCurSel(), 4);
    // The changing event follows the change event, so it reports the pick after the fact; it is
    // the one that still carries the old index 2.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"change 4", "changing 2>4"}));
    // Picking the item already selected changes nothing that depends on it.
    rec.events.clear();
    cb->DropDown();
    // The list pointer from the first opening is used again, so the list has to survive closing;
    // the popup's handle is asked for anew.
    Click(cb->GetDropDownWnd()->m_hWnd, list->GetItemRect(4).CenterPoint());
    EXPECT_FALSE(cb->IsDropdown());
    EXPECT_EQ(cb->GetCurSel(), 4);
    EXPECT_TRUE(rec.events.empty());
    // A release over the open list after a press elsewhere (the press that opened it)
    // picks nothing.
    cb->DropDown();
    bv::headless::MouseUp(bv::headless::Button::Left, Screen(cb->GetDropDownWnd()->m_hWnd, list->GetItemRect(1).CenterPoint()));
    Pump();
    EXPECT_TRUE(cb->IsDropdown());
    EXPECT_EQ(cb->GetCurSel(), 4);
    cb->CloseUp();
    Pump();
    EXPECT_TRUE(rec.events.empty());
    // The wheel over the closed box does nothing without canWheel.
    bv::headless::Wheel(-120, Screen(host->m_hWnd, CPoint(100, 38)));
    Pump();
    EXPECT_EQ(cb->GetCurSel(), 4);
    cb->SetAttribute(L"canWheel", L"1");
    // One notch up, 120, steps to the previous item, from 4 to 3. The point (100, 38) lies inside
    // the closed box.
    bv::headless::Wheel(120, Screen(host->m_hWnd, CPoint(100, 38)));
    Pump();
    EXPECT_EQ(cb->GetCurSel(), 3);
    cb->ResetContent();
    EXPECT_EQ(cb->GetCount(), 0);
    EXPECT_EQ(cb->GetCurSel(), -1);
}

// In a scrolling column the wheel over a closed box without canWheel goes on to the
// column, which scrolls; with canWheel the box steps its selection and the column stays.
TEST_F(UiControlsTest, TheWheelOverABoxWithoutCanWheelScrollsItsColumn)
{
    auto host = MakeHost("<SOUI width=\"300\" height=\"200\" sendWheel2Hover=\"1\"><root>"
                         "<scrollview name=\"col\" pos=\"0,0,-0,-0\" layout=\"vbox\" sbEnable=\"2\" viewSize=\"-1,600\">"
                         "<comboboxEx name=\"cb\" size=\"-2,36\" extend=\"0,20,0,0\">"
                         "<items><item text=\"a\"/><item text=\"b\"/><item text=\"c\"/></items>"
                         "</comboboxEx></scrollview></root></SOUI>");
    auto* col = host->FindChildByName2<SScrollView>(L"col");
    auto* cb = host->FindChildByName2<SComboBoxEx>(L"cb");
    ASSERT_NE(col, nullptr);
    ASSERT_NE(cb, nullptr);
    // Selected before the recorder is attached, so this change stays out of the events that must
    // be empty below.
    cb->SetCurSel(0);
    Recorder rec;
    rec.Attach(cb);
    bv::headless::Wheel(-120, Screen(host->m_hWnd, cb->GetWindowRect().CenterPoint()));
    Pump();
    EXPECT_EQ(cb->GetCurSel(), 0);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_GT(col->GetScrollPos(TRUE), 0) << "the column did not scroll";
    // Scrolled back, then with canWheel: the box takes the wheel.
    col->SetViewOrigin(CPoint(0, 0));
    Pump();
    cb->SetAttribute(L"canWheel", L"1");
    // The box's centre is read again because scrolling moves the box. One notch down, -120, now
    // steps from item 0 to item 1.
    bv::headless::Wheel(-120, Screen(host->m_hWnd, cb->GetWindowRect().CenterPoint()));
    Pump();
    EXPECT_EQ(cb->GetCurSel(), 1);
    EXPECT_EQ(col->GetScrollPos(TRUE), 0);
}

TEST_F(UiControlsTest, ComboPanelExistsOnlyWhileOpen)
{
    auto host = MakeHost(ComboMarkup("comboboxExSwadSb", "swadVisible=\"true\" swadRound=\"10\" swadColorBkgnd=\"#30313E\"", 3));
    auto* cb = host->FindChildByName2<SComboBoxExSwadSb>(L"cb");
    ASSERT_NE(cb, nullptr);
    EXPECT_TRUE(cb->IsClass(L"comboboxEx"));
    EXPECT_EQ(cb->GetPanel(), nullptr);
    cb->DropDown();
    // Valid only while the list is open: closing removes the panel, so this pointer must not be
    // used after CloseUp.
    SWindow* panel = cb->GetPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsVisible());
    EXPECT_EQ(panel->GetStyle().crBg, RGBA(0x30, 0x31, 0x3E, 255));
    EXPECT_EQ(panel->GetStyle().GetRoundPixels(100).x, 10);
    EXPECT_EQ(panel->GetWindow(SWindow::GSW_NEXTSIBLING), cb->GetListBox());  // the list lies over it
    cb->CloseUp();
    Pump();
    EXPECT_EQ(cb->GetPanel(), nullptr);
}

TEST_F(UiControlsTest, ListBoxAttributesAndEmptySpace)
{
    auto host = MakeHost("<SOUI width=\"300\" height=\"300\"><root>"
                         "<listboxEx name=\"lb\" pos=\"0,0,-0,-0\" itemHeight=\"30\"/></root></SOUI>");
    auto* lb = host->FindChildByName2<SListBoxEx>(L"lb");
    ASSERT_NE(lb, nullptr);
    // Image types are matched by exact case, so Check fails where check works. A padding needs all
    // four numbers; one or three are rejected. The rows run in order, and the last accepted type,
    // radio, is what the list holds afterwards.
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT want;
    } kAttrs[] = {
        {L"imageType", L"check", S_OK},   {L"imageType", L"Check", E_FAIL}, {L"imageType", L"radio", S_OK},
        {L"itemPadding", L"1,2,3,4", S_OK}, {L"itemPadding", L"1,2,3", E_INVALIDARG}, {L"itemPadding", L"4", E_INVALIDARG},
    };
    for (const auto& a : kAttrs) EXPECT_EQ(lb->SetAttribute(a.name, a.value), a.want) << a.name << "=" << a.value;
    EXPECT_EQ(lb->GetImageType(), SListBoxEx::kImageRadio);
    lb->AddString(L"one");
    lb->AddString(L"two");
    lb->SetCurSel(1);
    // Two rows of 30 end at y 60, so y 200 hits the list but no item, and the selection is kept,
    // not cleared.
    Click(host->m_hWnd, CPoint(100, 200));  // below the items
    EXPECT_EQ(lb->GetCurSel(), 1);
    EXPECT_EQ(lb->GetDesiredSize(-1, -1).cy, 60);
}

TEST_F(UiControlsTest, ListBoxPaintsPaddedRowsInsideItsRoundedCorners)
{
    auto host = MakeHost("<SOUI width=\"200\" height=\"200\"><root colorBkgnd=\"#000000\">"
                         "<listboxEx name=\"lb\" pos=\"0,0,-0,-0\" itemHeight=\"40\" round=\"40,40\" itemPadding=\"10,5,10,5\" "
                         "colorItemBkgnd=\"#0000FF\" colorItemSelBkgnd=\"#00FF00\"/></root></SOUI>");
    auto* lb = host->FindChildByName2<SListBoxEx>(L"lb");
    ASSERT_NE(lb, nullptr);
    // Five rows of 40 fill the 200 pixels exactly, which puts the last row against the bottom
    // corners. Empty texts keep glyphs off the sampled points.
    for (int i = 0; i < 5; ++i) lb->AddString(L"");
    lb->SetCurSel(4);
    UpdateWindow(host->m_hWnd);
    // Row 4 spans y 160 to 200, and its padding leaves x 10 to 190 and y 165 to 195, so (12, 192)
    // is inside it. The corner's circle has radius 40 and its centre at (40, 160); the point is 28
    // and 32 pixels away, about 42.5 in all, so it is cut and the black root shows. At x 50 the
    // bottom edge is already straight, and the row's green stays.
    const struct {
        int x, y;
        uint32_t want;
    } kPixels[] = {
        {100, 20, 0xFF0000FF},  // row 0
        {100, 60, 0xFF0000FF},  // row 1
        {100, 180, 0xFF00FF00}, // row 4, selected
        {5, 20, 0xFF000000},    // left padding
        {100, 2, 0xFF000000},   // top padding of row 0
        {100, 42, 0xFF000000},  // between the rows' paddings
        {12, 192, 0xFF000000},  // cut by the rounded corner (inside the row's rectangle)
        {50, 192, 0xFF00FF00},
    };
    for (const auto& p : kPixels) EXPECT_EQ(Pixel(host->m_hWnd, p.x, p.y), p.want) << p.x << "," << p.y;
}
