// The foundation's text helpers over toolkit windows: measuring, shortening to the
// client width, and the edit boxes' context-menu switch.
#include "soui/SouiTestEnv.h"
#include "SouiWindowText.h"

using namespace SOUI;
using souitest::SouiTest;

// Runs the helpers on live windows built from markup, so fonts and widths come from the layout.
// Measured sizes are checked by comparison and limits, since exact pixels depend on the font; the
// menu switch is checked by what FireCtxMenu returns before and after it.
TEST_F(SouiTest, WindowTextIsMeasuredAndShortenedToTheClientWidth)
{
    auto host = MakeHost("<SOUI width=\"300\" height=\"100\"><root>"
                         "<text name=\"t\" pos=\"0,0,80,20\" font=\"size:14\"/><text name=\"big\" pos=\"0,20,80,60\" font=\"size:28\"/>"
                         "<text name=\"p\" pos=\"0,60,200,80\" font=\"size:14\"/>"
                         "</root></SOUI>");
    ASSERT_NE(host, nullptr);
    SWindow* t = host->FindChildByName(L"t");
    SWindow* big = host->FindChildByName(L"big");
    const CSize small = MeasureWindowText(t, L"Hello");
    const CSize large = MeasureWindowText(big, L"Hello");
    EXPECT_GT(small.cx, 10);
    // Twice the font size should give about twice the width; asking for more than one and a half
    // times leaves room for rounding. A small width of 30 needs a large one above 45.
    EXPECT_GT(large.cx, small.cx * 3 / 2);  // the window's own font decides
    EXPECT_GT(large.cy, small.cy);
    EXPECT_EQ(MeasureWindowText(t, L""), CSize());
    // A null window measures as zero size, just like empty text.
    EXPECT_EQ(MeasureWindowText(nullptr, L"x"), CSize());

    EXPECT_EQ(EllipsizeText(t, L""), L"");
    EXPECT_EQ(EllipsizeText(t, L"ab"), L"ab");
    const std::wstring cut = EllipsizeText(t, L"a rather long file name that cannot fit.flac");
    // Makes sure a character is left before the dots, and keeps the substr below from starting
    // past the end.
    ASSERT_GE(cut.size(), 4u);
    EXPECT_EQ(cut.substr(cut.size() - 3), L"...");
    // 80 is the width that "t" has in the markup.
    EXPECT_LE(MeasureWindowText(t, cut).cx, 80);
    const std::wstring path = CompactPathText(host->FindChildByName(L"p"), L"/home/user/Music/albums/a long folder name/song.mp3");
    // Unlike the cut at the end above, the file name must survive whole.
    EXPECT_NE(path.find(L"song.mp3"), std::wstring::npos);
    EXPECT_NE(path.find(L"..."), std::wstring::npos);
}

TEST_F(SouiTest, EditContextMenusAreSwitchedOffAtAnyDepth)
{
    auto host = MakeHost("<SOUI width=\"300\" height=\"100\"><root>"
                         "<edit name=\"e1\" pos=\"0,0,50,20\"/>"
                         "<window pos=\"0,30,-0,-0\"><window pos=\"0,0,-0,-0\"><edit name=\"e2\" pos=\"0,0,50,20\"/></window></window>"
                         "<text name=\"t\" pos=\"100,0,150,20\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    SWindow* e2 = host->FindChildByName(L"e2");
    // The baseline: before the switch, nothing handles the event.
    EXPECT_FALSE(e2->FireCtxMenu(CPoint(1, 1)));
    DisableEditContextMenus(host->GetRoot());
    EXPECT_TRUE(host->FindChildByName(L"e1")->FireCtxMenu(CPoint(1, 1)));
    EXPECT_TRUE(e2->FireCtxMenu(CPoint(1, 1)));
    // The label lies under the same root but is left alone.
    EXPECT_FALSE(host->FindChildByName(L"t")->FireCtxMenu(CPoint(1, 1)));
    // A second pass subscribes nothing twice.
    DisableEditContextMenus(host->GetRoot());
    EXPECT_EQ(e2->GetEventSet()->subscriberCount(EVT_CTXMENU), 1);
}
