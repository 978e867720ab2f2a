// The bottom bar hosts the advertisement view for the bridge. Without the web-view
// runtime, without the advertisement module, or with a page that cannot be reached, the
// view stays hidden and the window works as always.
#include "MainViewEnv.h"

#include "MainWindow.h"
#include "PartCaption.h"
#include "ProductInfoProvider.h"
#include "SWkeWebkit.h"
#include "TextUtil.h"
#include "WebKitRuntime.h"
#include "jobs/FileInfo.h"

using namespace mvtest;

class AdView : public MainViewTest {};

TEST_F(AdView, UnreachablePageLeavesTheViewHiddenAndTheWindowWorking)
{
    auto* view = Ctl().MainWindow()->FindChildByName2<SOUI::SWkeWebkit>(L"ui_ad");
    ASSERT_NE(view, nullptr);
    SPartBottom* bottom = Ctl().MainWindow()->BottomHandler();
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->AdView(), view);
    ASSERT_TRUE(ProductInfoProvider::Instance().AdsAllowed());
    // The page was asked for, with the theme's name in its parameters.
    const std::wstring url = view->GetUrl().c_str();
    EXPECT_EQ(url.rfind(L"http://127.0.0.1:9/Index/Ad/newClientAd?", 0), 0u) << WideToUtf8(url);
    EXPECT_NE(url.find(L"default"), std::wstring::npos);
    // Whatever the runtime does with the page (no runtime: nothing; a runtime: a failed
    // load), the view never shows.
    for (int i = 0; i < 100 && !view->IsVisible(FALSE); ++i) Advance(20);
    EXPECT_FALSE(view->IsVisible(FALSE)) << (WebKitApi() ? "runtime loaded" : "no runtime");
    RecordProperty("webViewRuntime", WebKitApi() ? "loaded" : "none");
    AddRow("song.mp3", FileItemNew, 0);
    Refresh();
    EXPECT_TRUE(Named(L"task_wnd")->IsVisible(TRUE));
    EXPECT_EQ(std::wstring(Named(L"task_num")->GetWindowText().c_str()), L"1");
}
