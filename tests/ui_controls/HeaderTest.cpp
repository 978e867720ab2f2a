// The list view's header: widths shared over the whole width in match-parent mode,
// the columns read from XML, dividers and the cursor.
#include "UiControlsTest.h"
#include "controls/SHeaderCtrlEx.h"
#include "core/SSkin.h"

using namespace SOUI;
using uictl::UiControlsTest;

namespace {

std::string HeaderMarkup(int width, const std::string& attrs, const std::string& items)
{
    return "<SOUI width=\"" + std::to_string(width) + "\" height=\"80\"><root>"
           "<header2 name=\"h\" pos=\"0,0,-0,40\" " + attrs + "><items>" + items + "</items></header2></root></SOUI>";
}

const char kTaskColumns[] =
    "<item width=\"250\">文件名称</item><item width=\"100\">大小</item><item width=\"100\">时长</item>"
    "<item width=\"180\">处理进度</item><item width=\"160\">操作</item>";

std::vector<int> Widths(SHeaderCtrl* h)
{
    std::vector<int> w;
    for (int i = 0; i < h->GetItemCount(); ++i) w.push_back(h->GetItemWidth(i));
    return w;
}

}  // namespace

TEST_F(UiControlsTest, HeaderSharesTheWidthInMatchParentMode)
{
    const struct {
        int width;
        const char* items;
        std::vector<int> want;
    } kCases[] = {
        // The task list's five columns at the main window's width.
        {1000, kTaskColumns, {319, 126, 126, 227, 202}},
        {790, kTaskColumns, {250, 100, 100, 180, 160}},
        // All widths 0: the first column takes everything, the others keep theirs.
        {300, "<item width=\"0\">a</item><item width=\"0\">b</item>", {300, 0}},
        // An item without a width weighs 50.
        {200, "<item>a</item><item width=\"150\">b</item>", {50, 150}},
        // Narrower than the number of columns: no width becomes negative.
        {3, kTaskColumns, {3, 0, 0, 0, 0}},
    };
    for (const auto& c : kCases) {
        auto host = MakeHost(HeaderMarkup(c.width, "matchParent=\"1\" itemSwapEnable=\"0\"", c.items));
        ASSERT_NE(host, nullptr);
        auto* h = host->FindChildByName2<SHeaderCtrlEx>(L"h");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Widths(h), c.want) << c.width << " " << c.items;
        EXPECT_TRUE(h->IsFixWidth());
        host->DestroyWindow();
    }
}

TEST_F(UiControlsTest, HeaderFollowsResizesAndReadsItems)
{
    auto host = MakeHost(HeaderMarkup(1000, "matchParent=\"0x1\"", kTaskColumns));
    auto* h = host->FindChildByName2<SHeaderCtrlEx>(L"h");
    ASSERT_NE(h, nullptr);
    SHDITEM item;
    ASSERT_TRUE(h->GetItem(0, &item));
    EXPECT_EQ(item.strText, L"文件名称");
    EXPECT_EQ(h->GetWeights(), (std::vector<int>{250, 100, 100, 180, 160}));
    const CRect two(0, 0, 500, 40);
    h->Move(&two);
    EXPECT_EQ(h->GetTotalWidth(), 500);
    EXPECT_EQ(h->GetItemWidth(1), 63);  // 500 x 100 / 790
    // Without match-parent mode the widths stay as declared and can be dragged.
    auto plain = MakeHost(HeaderMarkup(1000, "", kTaskColumns));
    auto* p = plain->FindChildByName2<SHeaderCtrlEx>(L"h");
    EXPECT_EQ(Widths(p), (std::vector<int>{250, 100, 100, 180, 160}));
    EXPECT_FALSE(p->IsFixWidth());
    EXPECT_TRUE(p->GetWeights().empty());
    // No "items" child: the children are not created.
    EXPECT_FALSE(p->CreateChildren(pugi::xml_node()));
}

TEST_F(UiControlsTest, HeaderAttributes)
{
    auto host = MakeHost(HeaderMarkup(400, "", "<item>a</item>"));
    auto* h = host->FindChildByName2<SHeaderCtrlEx>(L"h");
    const struct {
        const wchar_t* value;
        HRESULT want;
    } kBools[] = {{L"False", S_OK}, {L"0", S_OK}, {L"yes", S_OK}, {L"", S_OK}};
    for (const auto& c : kBools) EXPECT_EQ(h->SetAttribute(L"dividerRight", c.value), c.want);
    EXPECT_EQ(h->SetAttribute(L"matchParent", L"1"), S_FALSE);  // no repaint
    EXPECT_TRUE(h->IsMatchParent());
    EXPECT_EQ(h->SetAttribute(L"MATCHPARENT", L"zz"), E_INVALIDARG);
}

TEST_F(UiControlsTest, HeaderNeverShowsTheResizeCursor)
{
    auto host = MakeHost(HeaderMarkup(400, "cursor=\"hand\"", "<item width=\"100\">a</item><item width=\"100\">b</item>"));
    auto* h = host->FindChildByName2<SHeaderCtrlEx>(L"h");
    ASSERT_NE(h, nullptr);
    // Over the edge between the columns.
    MouseMove(host->m_hWnd, POINT{100, 20});
    EXPECT_EQ(bv::headless::CursorShape(host->m_hWnd), 32649);  // the hand, not the resize arrows
}

TEST_F(UiControlsTest, HeaderDrawsDividersBetweenColumns)
{
    // A red divider skin, and items in a colour of their own.
    CAutoRefPtr<ISkinObj> divider;
    divider.Attach(app->CreateSkinByName(L"colorrect"));
    ASSERT_NE(divider, nullptr);
    divider->SetAttribute(L"normal", L"#FF0000", TRUE);
    SSkinPoolMgr::Global().GetUserSkinPool()->AddSkin(L"test_header_divider", divider);
    const struct {
        const char* dividerRight;
        bool lastEdge;
    } kCases[] = {{"0", false}, {"1", true}, {"False", false}};
    for (const auto& c : kCases) {
        auto host = MakeHost(HeaderMarkup(300, std::string("dividerSkin=\"test_header_divider\" dividerRight=\"") + c.dividerRight + "\"",
                                          "<item width=\"100\">a</item><item width=\"100\">b</item><item width=\"100\">c</item>"));
        ASSERT_NE(host, nullptr);
        UpdateWindow(host->m_hWnd);
        EXPECT_NE(Pixel(host->m_hWnd, 0, 20), 0xFFFF0000u) << "no divider before the first column";
        EXPECT_EQ(Pixel(host->m_hWnd, 100, 20), 0xFFFF0000u);
        EXPECT_EQ(Pixel(host->m_hWnd, 200, 20), 0xFFFF0000u);
        EXPECT_NE(Pixel(host->m_hWnd, 101, 20), 0xFFFF0000u);
        EXPECT_EQ(Pixel(host->m_hWnd, 299, 20) == 0xFFFF0000u, c.lastEdge) << c.dividerRight;
        host->DestroyWindow();
    }
}
