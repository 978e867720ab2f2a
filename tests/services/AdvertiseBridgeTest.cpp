// The advertisement bridge on the headless runtime with the maker's stand-in module: the
// status script and its escaping, statuses from the module's threads posted to the UI
// thread, the page's clicks, the bound function outliving the bridge, the ad view's
// loading rules, and a missing module.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "AdvertiseUI.h"
#include "AdvertiseView.h"
#include "MainThreadDispatch.h"
#include "ProductSettings.h"
#include "SWkeWebkit.h"
#include "WebKitRuntime.h"
#include "WkeTestRuntime.h"
#include "soui/SouiTestEnv.h"
#include "win32/Headless.h"
#include "win32/MessageBox.h"
#include "win32/Module.h"
#include "win32/String.h"

namespace {

using SOUI::SWkeWebkit;

TEST(AdvertiseStatusScript, EscapesTheTextAsAStringLiteral)
{
    const std::wstring longText(300, L'x');
    const struct {
        const wchar_t* status;
        std::wstring script;
    } kCases[] = {
        {L"ready", L"adStatus('ready')"},
        {L"", L"adStatus('')"},
        {nullptr, L"adStatus('')"},
        {L"it's", L"adStatus('it\\'s')"},
        {L"');alert(1);('", L"adStatus('\\');alert(1);(\\'')"},
        {L"a\nb\rc", L"adStatus('a\\nb\\rc')"},
        {L"back\\slash \"q\"", L"adStatus('back\\\\slash \\\"q\\\"')"},
        {L"sep\u2028\u2029", L"adStatus('sep\\u2028\\u2029')"},
        {L"nul\x01", L"adStatus('nul\\u0001')"},
        {L"状态", L"adStatus('状态')"},
        {longText.c_str(), L"adStatus('" + longText + L"')"},  // whole, whatever its length
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CBLLAdvertiseUI::StatusScript(c.status), c.script) << (c.status ? c.status : L"(null)");
}

// The bottom bar's side of the bridge: counts the hand-overs of the user id.
struct HostStub : IBLLAdvertiseUI {
    int syncs = 0;
    void SyncUserId(CBLLAdvertiseUI* bridge) override
    {
        ++syncs;
        if (bridge->Manager()) bridge->Manager()->SetUserId(servicestest::Provider().UserId().c_str());
    }
};

// A main window that runs the UI-thread work posted to it.
class MainHost : public SOUI::SHostWnd {
public:
    using SOUI::SHostWnd::SHostWnd;
    BEGIN_MSG_MAP_EX(MainHost)
        if (uMsg == MainThreadTaskMessage) CMainThreadDispatcher::Instance().OnMessage(hWnd, uMsg, wParam, lParam);
        CHAIN_MSG_MAP(SOUI::SHostWnd)
    END_MSG_MAP()
};

std::vector<std::string> g_opened;
void RecordOpen(const char* url) { g_opened.push_back(url); }

class AdvertiseBridge : public souitest::SouiTest {
protected:
    void SetUp() override
    {
        servicestest::Provider();
        souitest::SouiTest::SetUp();
        ASSERT_TRUE(InitWebKit());
        ASSERT_TRUE(hooks.Load());
        app->GetFactoryMgr().TplRegisterFactory<SWkeWebkit>(false);
        AddLayout(L"bottom", "<SOUI width=\"300\" height=\"40\"><root>"
                             "<wkeWebkit name=\"ui_ad\" pos=\"0,0\" size=\"-2,-2\" show=\"0\"/></root></SOUI>");
        host = std::make_unique<MainHost>(L"LAYOUT:bottom");
        ASSERT_TRUE(host->Create(nullptr, 100, 100, 0, 0));
        CMainThreadDispatcher::Instance().SetMainWindow(host->m_hWnd);
        Pump();
        view = host->FindChildByName2<SWkeWebkit>(L"ui_ad");
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        CMainThreadDispatcher::Instance().SetMainWindow(nullptr);
        host->DestroyWindow();
        host.reset();
        souitest::SouiTest::TearDown();
    }
    int Scripts() const { return hooks.scriptCount(view->GetWebView()); }
    // Pumps until the view has run n scripts (or two seconds passed).
    bool WaitForScripts(int n)
    {
        for (int i = 0; i < 200 && Scripts() < n; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Scripts() >= n;
    }
    bool CallAdClick(std::vector<const wchar_t*> args)
    {
        return hooks.callFunction(view->GetWebView(), "adClick", static_cast<int>(args.size()), args.data());
    }
    static void SetOpener(const CBLLAdvertiseUI& bridge)
    {
        auto set = reinterpret_cast<void (*)(void (*)(const char*))>(
            GetProcAddress(bridge.Loader().Module(), "advSetOpenerForTesting"));
        ASSERT_NE(set, nullptr);
        set(RecordOpen);
        g_opened.clear();
    }

    bvtest::WkeTestRuntime hooks;
    std::unique_ptr<MainHost> host;
    SWkeWebkit* view = nullptr;
    HostStub bottomBar;
};

TEST_F(AdvertiseBridge, AStatusFromTheModulesThreadRunsInThePageOnTheUIThread)
{
    CBLLAdvertiseUI bridge;
    ASSERT_NE(bridge.Manager(), nullptr);
    ConnectAdView(bridge, view, host->m_hWnd, &bottomBar, false, L"");
    const int before = Scripts();
    // The module reports "ready" from a thread of its own once a sink is set.
    bridge.Manager()->SetStatusSink(&bridge);
    ASSERT_TRUE(WaitForScripts(before + 1));
    EXPECT_STREQ(hooks.script(view->GetWebView(), before), L"adStatus('ready')");
    // A status from any thread is posted, never run on that thread.
    std::thread([&] { bridge.SetAdStatus(L"line\nbreak's"); }).join();
    EXPECT_EQ(Scripts(), before + 1);
    ASSERT_TRUE(WaitForScripts(before + 2));
    EXPECT_STREQ(hooks.script(view->GetWebView(), before + 1), L"adStatus('line\\nbreak\\'s')");
}

TEST_F(AdvertiseBridge, NothingIsSentWithoutATargetWindow)
{
    CBLLAdvertiseUI bridge;
    bridge.SetWebView(view);
    const int before = Scripts();
    bridge.SetAdStatus(L"ready");
    Pump();
    EXPECT_EQ(Scripts(), before);
}

TEST_F(AdvertiseBridge, ReleasingTheModuleWhileItReportsNeitherWaitsNorRunsLateScripts)
{
    const int before = Scripts();
    {
        CBLLAdvertiseUI bridge;
        ConnectAdView(bridge, view, host->m_hWnd, &bottomBar, false, L"");
        // The module's thread reports while the UI thread releases the module, which
        // waits for that thread: a status sent (not posted) would never return.
        bridge.Manager()->SetStatusSink(&bridge);
    }
    Pump();
    EXPECT_EQ(Scripts(), before);
}

TEST_F(AdvertiseBridge, ThePagesClickReachesTheModule)
{
    CBLLAdvertiseUI bridge;
    ConnectAdView(bridge, view, host->m_hWnd, &bottomBar, false, L"");
    SetOpener(bridge);
    const struct {
        std::vector<const wchar_t*> args;
        std::vector<std::string> opened;
    } kCases[] = {
        {{L"ad-1", L"https://ads.example/go?a=1", L"x"}, {"https://ads.example/go?a=1"}},
        {{L"", L"https://ads.example/empty-id", L""}, {}},  // no id: no click
        {{L"ad-2", L"file:///etc/passwd", L""}, {}},         // only web links open
        {{L"ad-3"}, {}},                                     // missing arguments are empty
    };
    int syncs = 0;
    for (const auto& c : kCases) {
        g_opened.clear();
        EXPECT_TRUE(CallAdClick(c.args));
        EXPECT_EQ(g_opened, c.opened) << (c.args[0] ? c.args[0] : L"");
        // The user id is handed over before every click, even one without an id.
        EXPECT_EQ(bottomBar.syncs, ++syncs);
    }
}

TEST_F(AdvertiseBridge, TheBoundFunctionDoesNothingOnceTheBridgeIsGone)
{
    {
        CBLLAdvertiseUI bridge;
        ConnectAdView(bridge, view, host->m_hWnd, &bottomBar, false, L"");
    }
    // The runtime keeps "adClick" bound; the call finds no bridge and reaches no one.
    EXPECT_TRUE(CallAdClick({L"ad-1", L"https://ads.example/", L""}));
    EXPECT_EQ(bottomBar.syncs, 0);
}

TEST_F(AdvertiseBridge, TheAdViewLoadsOnlyWhenAllowedShowsOnLoadAndHidesOnFailure)
{
    CBLLAdvertiseUI bridge;
    const struct {
        bool allowed;
        const wchar_t* url;
    } kHidden[] = {{false, L"https://ads.example/page"}, {true, L""}};
    for (const auto& c : kHidden) {
        view->SetAttribute(L"url", L"", FALSE);
        view->SetVisible(TRUE, FALSE);
        ConnectAdView(bridge, view, host->m_hWnd, &bottomBar, c.allowed, c.url);
        EXPECT_FALSE(view->IsVisible()) << c.allowed;
        EXPECT_EQ(view->GetUrl(), L"") << c.allowed;
    }
    // Allowed: the page is loaded; the headless runtime fails it, which hides the view.
    view->SetVisible(TRUE, FALSE);
    ConnectAdView(bridge, view, host->m_hWnd, &bottomBar, true, L"https://ads.example/page");
    EXPECT_EQ(view->GetUrl(), L"https://ads.example/page");
    EXPECT_FALSE(view->IsVisible());
    // A finished load shows it.
    SOUI::EventWkeNotify loaded(view, SOUI::kWkeLoadingFinish);
    view->FireEvent(loaded);
    EXPECT_TRUE(view->IsVisible());
}

TEST_F(AdvertiseBridge, ThePageAddressComesFromTheProductSettings)
{
    // The settings name https://ads.example/ as the advertisement-page endpoint.
    const std::wstring url = AdvertisementPageUrl(L"default");
    EXPECT_EQ(url, L"https://ads.example/Index/Ad/newClientAd?param=%7B%22theme%22%3A%22default%22%2C%22dev%22%3A%22soui%22%7D");
}

TEST(AdvertiseModule, AMissingModuleOrEntryPointShowsItsMessageAndEndsTheProcessWithZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const wchar_t* module;
        const char* error;  // what the process writes to standard error
    } kCases[] = {
        {L"./no-such-adv.dll", "error:can't load adv,please reinstall"},
        {L"./wke-partial.dll", "error:can't get adv function,,please reinstall"},
    };
    for (const auto& c : kCases) {
        // The headless back end hands the box to the script, which says what it showed.
        EXPECT_EXIT(
            {
                bv::headless::SetMessageBoxScript(
                    [](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
                        std::fprintf(stderr, "box <%s>: %s\n", Utf8Encode(caption.c_str(), caption.size()).c_str(),
                                     Utf8Encode(text.c_str(), text.size()).c_str());
                        return IDOK;
                    });
                CBLLAdvertiseUI bridge(c.module);
            },
            ::testing::ExitedWithCode(0), std::string("box <提示>: ") + c.error)
            << c.module;
    }
}

}  // namespace
