// The advertisement page in a real web view (WebKitGTK under a private X server): the
// page loads from a loopback server and the view shows; a status with quotes, a line
// break and a backslash reaches the page's adStatus whole and comes back through the
// page's adClick to the module; a link that asks for a new window, clicked through the
// control's mouse input, opens in the same view.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AdvertiseUI.h"
#include "AdvertiseView.h"
#include "LoopbackHttp.h"
#include "MediaFixture.h"
#include "MainThreadDispatch.h"
#include "SWkeWebkit.h"
#include "WebKitRuntime.h"
#include "XServer.h"
#include "soui/SouiTestEnv.h"
#include "win32/Module.h"
#include "win32/Window.h"

namespace {

using SOUI::SWkeWebkit;

const char kAdPage[] = R"(<!doctype html><html><body style="margin:0;background:#00ff00">
<script>
function adStatus(s) { adClick('echo', 'https://ads.example/echo?s=' + encodeURIComponent(s), s); }
</script></body></html>)";

const char kLinkPage[] = R"(<!doctype html><html><body style="margin:0;background:#0000ff">
<a href="/second" target="_blank" style="position:absolute;left:0;top:0;width:300px;height:60px;display:block">go</a>
</body></html>)";

const char kFormPage[] = R"(<!doctype html><html><body style="margin:0">
<input id="f" autofocus style="position:absolute;left:0;top:0;width:300px;height:60px">
<script>
function adStatus(s) {
  if (s == 'focus') adClick('focus', 'https://ads.example/focus?id=' + (document.activeElement ? document.activeElement.id : ''), s);
  else adClick('typed', 'https://ads.example/typed?v=' + encodeURIComponent(document.getElementById('f').value), s);
}
</script></body></html>)";

const char kSecond[] = R"(<!doctype html><html><body style="background:#ffff00">second</body></html>)";

std::vector<std::string> g_opened;
void RecordOpen(const char* url) { g_opened.push_back(url); }

struct HostStub : IBLLAdvertiseUI {
    int syncs = 0;
    void SyncUserId(CBLLAdvertiseUI* bridge) override { ++syncs; }
};

// The main window: runs posted UI-thread work and keeps the load results.
class MainHost : public SOUI::SHostWnd {
public:
    using SOUI::SHostWnd::SHostWnd;
    std::vector<WPARAM> results;
    BEGIN_MSG_MAP_EX(MainHost)
        if (uMsg == MainThreadTaskMessage) CMainThreadDispatcher::Instance().OnMessage(hWnd, uMsg, wParam, lParam);
        if (uMsg == SOUI::WebLoadResultMessage) results.push_back(wParam);
        CHAIN_MSG_MAP(SOUI::SHostWnd)
    END_MSG_MAP()
};

struct Notices {
    std::vector<int> codes;
    bool OnNotice(SOUI::EventArgs* e)
    {
        codes.push_back(static_cast<SOUI::EventWkeNotify*>(e)->nCode);
        return false;
    }
    bool Has(int code) const
    {
        for (int c : codes)
            if (c == code) return true;
        return false;
    }
};

class AdPage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new bvtest::Xvfb();
        if (!server->StartForThisProcess(1024, 768)) return;
        // Before the window layer starts: its GTK back end on the private display.
        setenv("BV_BACKEND", "gtk", 1);
        // Website data goes to a test folder, not the user's.
        data = new bvtest::TempDir("bv-ui-webkit");
        setenv("XDG_DATA_HOME", data->Path().c_str(), 1);
        ready = InitWebKit();
    }

    void SetUp() override
    {
        if (!ready) GTEST_SKIP() << "no X server (Xvfb) or web-view runtime";
        http.AddPage("/ad", kAdPage);
        http.AddPage("/links", kLinkPage);
        http.AddPage("/second", kSecond);
        http.AddPage("/form", kFormPage);
        ASSERT_TRUE(http.Start());
        ASSERT_TRUE(SOUI::CreateRenderFactory_Cairo(&factory));
        app = std::make_unique<SOUI::SApplication>(factory, nullptr, L"AdPageHost");
        res.Attach(new souitest::MemoryProvider(factory));
        res->Add(L"LAYOUT", L"bottom",
                 "<SOUI width=\"300\" height=\"60\"><root colorBkgnd=\"#000000\">"
                 "<wkeWebkit name=\"ui_ad\" pos=\"0,0\" size=\"-2,-2\" show=\"0\"/></root></SOUI>");
        app->AddResProvider(res, nullptr);
        app->GetFactoryMgr().TplRegisterFactory<SWkeWebkit>(false);
        host = std::make_unique<MainHost>(L"LAYOUT:bottom");
        ASSERT_TRUE(host->Create(nullptr, 50, 50, 0, 0));
        host->ShowWindow(SW_SHOWNORMAL);
        CMainThreadDispatcher::Instance().SetMainWindow(host->m_hWnd);
        view = host->FindChildByName2<SWkeWebkit>(L"ui_ad");
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetWebView(), nullptr);
        view->SubscribeEvent(SOUI::EVT_WKE_NOTIFY, &Notices::OnNotice, &notices);
    }
    void TearDown() override
    {
        CMainThreadDispatcher::Instance().SetMainWindow(nullptr);
        if (host) host->DestroyWindow();
        host.reset();
        app.reset();
        res = nullptr;
        factory = nullptr;
    }

    // Runs the window layer's messages and GTK's loop until done() holds or time is up.
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        return true;
    }

    static bvtest::Xvfb* server;
    static bvtest::TempDir* data;
    static bool ready;
    bvtest::LoopbackHttp http;
    SOUI::CAutoRefPtr<SOUI::IRenderFactory> factory;
    std::unique_ptr<SOUI::SApplication> app;
    SOUI::CAutoRefPtr<souitest::MemoryProvider> res;
    std::unique_ptr<MainHost> host;
    SWkeWebkit* view = nullptr;
    Notices notices;
    HostStub bottomBar;
};

bvtest::Xvfb* AdPage::server = nullptr;
bvtest::TempDir* AdPage::data = nullptr;
bool AdPage::ready = false;

TEST_F(AdPage, LoadsShowsAndCarriesAStatusThereAndBack)
{
    CBLLAdvertiseUI bridge;
    ASSERT_NE(bridge.Manager(), nullptr);
    auto setOpener = reinterpret_cast<void (*)(void (*)(const char*))>(
        GetProcAddress(bridge.Loader().Module(), "advSetOpenerForTesting"));
    ASSERT_NE(setOpener, nullptr);
    setOpener(RecordOpen);
    g_opened.clear();

    const std::string page = http.Url("/ad");
    ConnectAdView(bridge, view, host->m_hWnd, &bottomBar, true, std::wstring(page.begin(), page.end()));
    ASSERT_TRUE(PumpUntil([&] { return notices.Has(SOUI::kWkeLoadingFinish) && !host->results.empty(); }));
    EXPECT_EQ(host->results[0], 0u);  // loaded
    EXPECT_TRUE(view->IsVisible());
    EXPECT_FALSE(notices.Has(SOUI::kWkeLoadUrlFail));

    // A status that would end a badly quoted string, sent from another thread.
    const std::wstring status = L"it's \"ready\"\nline\\two');alert('x";
    std::thread([&] { bridge.SetAdStatus(status.c_str()); }).join();
    ASSERT_TRUE(PumpUntil([&] { return !g_opened.empty(); }));
    const std::string prefix = "https://ads.example/echo?s=";
    ASSERT_EQ(g_opened[0].rfind(prefix, 0), 0u) << g_opened[0];
    // The page's encodeURIComponent of what adStatus received: the text, whole.
    EXPECT_EQ(g_opened[0].substr(prefix.size()), "it's%20%22ready%22%0Aline%5Ctwo')%3Balert('x");
    EXPECT_EQ(bottomBar.syncs, 1);
    // Cookies and local storage went to their two places in the application data folder.
    EXPECT_TRUE(std::filesystem::is_directory(data->File("Brevindo/web/storage")));
    EXPECT_FALSE(std::filesystem::is_directory(data->File("Brevindo/web/cookies.sqlite")));
}

TEST_F(AdPage, ANewWindowLinkClickedThroughTheControlOpensInPlace)
{
    const std::string url = http.Url("/links");
    view->SetAttribute(L"url", std::wstring(url.begin(), url.end()).c_str(), FALSE);
    view->SetVisible(TRUE, TRUE);
    ASSERT_TRUE(PumpUntil([&] { return notices.Has(SOUI::kWkeLoadingFinish); }));
    notices.codes.clear();
    const SOUI::CPoint at = view->GetWindowRect().CenterPoint();
    const LPARAM pos = MAKELPARAM(at.x, at.y);
    view->SendSwndMessage(WM_MOUSEMOVE, 0, pos);
    view->SendSwndMessage(WM_LBUTTONDOWN, MK_LBUTTON, pos);
    view->SendSwndMessage(WM_LBUTTONUP, 0, pos);
    ASSERT_TRUE(PumpUntil([&] { return notices.Has(SOUI::kWkeCreateView) && notices.Has(SOUI::kWkeURLChanged); }));
    EXPECT_TRUE(view->IsFocused());
}

TEST_F(AdPage, KeysTypedIntoTheControlReachThePage)
{
    CBLLAdvertiseUI bridge;
    auto setOpener = reinterpret_cast<void (*)(void (*)(const char*))>(
        GetProcAddress(bridge.Loader().Module(), "advSetOpenerForTesting"));
    ASSERT_NE(setOpener, nullptr);
    setOpener(RecordOpen);
    g_opened.clear();
    const std::string page = http.Url("/form");
    ConnectAdView(bridge, view, host->m_hWnd, &bottomBar, true, std::wstring(page.begin(), page.end()));
    ASSERT_TRUE(PumpUntil([&] { return view->IsVisible(); }));
    // A click in the field focuses it, then the keys go through the control.
    const SOUI::CPoint at = view->GetWindowRect().CenterPoint();
    const LPARAM pos = MAKELPARAM(at.x, at.y);
    view->SendSwndMessage(WM_LBUTTONDOWN, MK_LBUTTON, pos);
    view->SendSwndMessage(WM_LBUTTONUP, 0, pos);
    // The page answers a status through the click path: asked until the answer is the
    // one wanted, since the click and the keys reach the page's process in its own time.
    auto askUntil = [&](const wchar_t* status, const std::string& want) {
        std::string seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (seen != want && std::chrono::steady_clock::now() < end) {
            g_opened.clear();
            bridge.SetAdStatus(status);
            if (PumpUntil([&] { return !g_opened.empty(); })) seen = g_opened[0];
            if (seen != want) PumpUntil([] { return false; }, 50);
        }
        return seen;
    };
    ASSERT_EQ(askUntil(L"focus", "https://ads.example/focus?id=f"), "https://ads.example/focus?id=f");
    for (wchar_t ch : std::wstring(L"Hi 7")) {
        const UINT vk = ch == L' ' ? 0x20 : static_cast<UINT>(towupper(ch));
        view->SendSwndMessage(WM_KEYDOWN, vk, 1);
        view->SendSwndMessage(WM_CHAR, ch, 1);
        view->SendSwndMessage(WM_KEYUP, vk, 0xC0000001);
    }
    // The keys travel to the page's process: its field is read until they have all arrived.
    EXPECT_EQ(askUntil(L"read", "https://ads.example/typed?v=Hi%207"), "https://ads.example/typed?v=Hi%207");
}

}  // namespace
