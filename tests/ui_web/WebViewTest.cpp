// The web view control on the headless back end: the runtime's view is created with the
// window, fed its size and scripts, paints the page's pixels (scaled on a scaled
// screen), raises its notices and posts the load result; without a runtime the window
// stays hidden and inert.
#include <gtest/gtest.h>

#include <cairo.h>

#include <vector>

#include "SWkeWebkit.h"
#include "soui/SouiTestEnv.h"
#include "WebKitRuntime.h"
#include "MediaFixture.h"
#include "WkeTestRuntime.h"
#include "win32/Headless.h"
#include "win32/MessageBox.h"

namespace {

using SOUI::SWkeWebkit;

// The notices a control raised, in order.
struct NoticeLog {
    std::vector<int> codes;
    bool OnNotice(SOUI::EventArgs* e)
    {
        codes.push_back(static_cast<SOUI::EventWkeNotify*>(e)->nCode);
        return false;
    }
    void Watch(SWkeWebkit* view) { view->SubscribeEvent(SOUI::EVT_WKE_NOTIFY, &NoticeLog::OnNotice, this); }
};

// The load results posted to a host, as wParam values.
std::vector<WPARAM> TakeLoadResults(HWND host, LPARAM* control = nullptr)
{
    std::vector<WPARAM> results;
    MSG msg;
    while (PeekMessageW(&msg, host, SOUI::WebLoadResultMessage, SOUI::WebLoadResultMessage, PM_REMOVE)) {
        results.push_back(msg.wParam);
        if (control) *control = msg.lParam;
    }
    return results;
}

class WebView : public souitest::SouiTest {
protected:
    void SetUp() override
    {
        // Whatever the view keeps goes to a test folder, not the user's.
        static bvtest::TempDir data("bv-ui-web");
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
        souitest::SouiTest::SetUp();
        ASSERT_TRUE(InitWebKit());
        ASSERT_TRUE(hooks.Load());
        SetScreenScalePercent(100);
        app->GetFactoryMgr().TplRegisterFactory<SWkeWebkit>(false);
    }
    void TearDown() override
    {
        SetScreenScalePercent(100);
        souitest::SouiTest::TearDown();
    }
    std::unique_ptr<SOUI::SHostWnd> Host(const std::string& attrs)
    {
        return MakeHost("<SOUI width=\"200\" height=\"120\"><root colorBkgnd=\"#000000\">"
                        "<wkeWebkit name=\"web\" pos=\"20,20,-20,-20\" " + attrs + "/></root></SOUI>");
    }
    static SWkeWebkit* Web(SOUI::SHostWnd* host) { return host->FindChildByName2<SWkeWebkit>(L"web"); }

    bvtest::WkeTestRuntime hooks;  // the runtime's test hooks (already initialised above)
};

TEST_F(WebView, CreatesItsViewWithTheWindowAndFreesIt)
{
    auto host = Host("");
    SWkeWebkit* web = Web(host.get());
    ASSERT_NE(web, nullptr);
    ASSERT_NE(web->GetWebView(), nullptr);
    EXPECT_STREQ(hooks.backendName(web->GetWebView()), "headless");
    EXPECT_TRUE(web->IsVisible());
    EXPECT_TRUE(web->IsFocusable());
    EXPECT_EQ(web->OnGetDlgCode(), SOUI::SC_WANTALLKEYS);
    EXPECT_TRUE(web->IsClass(L"window"));
    // Sized with the window: 160 x 80 view pixels.
    cairo_surface_t* page = WebKitApi()->wkeGetViewDC(web->GetWebView());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(page), 160);
    EXPECT_EQ(cairo_image_surface_get_height(page), 80);
    web->DestroyWindow();
}

TEST_F(WebView, AFailedLoadPostsTheResultThenRaisesItsNotice)
{
    auto host = Host("");
    SWkeWebkit* web = Web(host.get());
    NoticeLog log;
    log.Watch(web);
    TakeLoadResults(host->m_hWnd);
    web->SetAttribute(L"url", L"https://ads.example/page", FALSE);
    // The headless runtime lets the request begin, then reports the failure.
    EXPECT_EQ(log.codes, (std::vector<int>{SOUI::kWkeLoadUrlBegin, SOUI::kWkeLoadUrlFail}));
    LPARAM control = 0;
    EXPECT_EQ(TakeLoadResults(host->m_hWnd, &control), (std::vector<WPARAM>{SOUI::kWebLoadFailed}));
    EXPECT_EQ(control, reinterpret_cast<LPARAM>(web));
    // A scheme other than http(s) never begins.
    log.codes.clear();
    web->SetAttribute(L"url", L"file:///etc/passwd", FALSE);
    EXPECT_EQ(log.codes, (std::vector<int>{SOUI::kWkeLoadUrlFail}));
}

// A host that keeps the load results it receives.
class RecordingHost : public SOUI::SHostWnd {
public:
    using SOUI::SHostWnd::SHostWnd;
    std::vector<std::pair<WPARAM, LPARAM>> results;
    BEGIN_MSG_MAP_EX(RecordingHost)
        if (uMsg == SOUI::WebLoadResultMessage) results.emplace_back(wParam, lParam);
        CHAIN_MSG_MAP(SOUI::SHostWnd)
    END_MSG_MAP()
};

TEST_F(WebView, ALayoutUrlIsLoadedWhenTheViewExists)
{
    AddLayout(L"layout_url", "<SOUI width=\"200\" height=\"120\"><root>"
                             "<wkeWebkit name=\"web\" pos=\"0,0,-0,-0\" url=\"https://ads.example/a\"/></root></SOUI>");
    RecordingHost host(L"LAYOUT:layout_url");
    ASSERT_TRUE(host.Create(nullptr, 100, 100, 0, 0));
    Pump();
    SWkeWebkit* web = Web(&host);
    EXPECT_EQ(web->GetUrl(), L"https://ads.example/a");
    // Loaded (and failed, headless) while the layout was built.
    ASSERT_EQ(host.results.size(), 1u);
    EXPECT_EQ(host.results[0].first, SOUI::kWebLoadFailed);
    EXPECT_EQ(host.results[0].second, reinterpret_cast<LPARAM>(web));
    host.DestroyWindow();
    Pump();
}

TEST_F(WebView, SettingTheSameUrlReloadsUnlessChangeLoadIsOn)
{
    const struct {
        const char* attrs;
        size_t loads;
    } kCases[] = {{"", 2u}, {"url_changeLoad=\"0\"", 2u}, {"url_changeLoad=\"1\"", 1u}};
    for (const auto& c : kCases) {
        auto host = Host(c.attrs);
        SWkeWebkit* web = Web(host.get());
        TakeLoadResults(host->m_hWnd);
        web->SetAttribute(L"url", L"https://ads.example/same", FALSE);
        web->SetAttribute(L"url", L"https://ads.example/same", FALSE);
        EXPECT_EQ(TakeLoadResults(host->m_hWnd).size(), c.loads) << c.attrs;
    }
}

TEST_F(WebView, PaintsThePageWithinTheRoundedClip)
{
    // A half-transparent background: the window's own fill covers the whole rectangle,
    // the page (the same colour as its background) adds to it only inside the clip.
    auto host = Host("colorBkgnd=\"#FF000080\" corner=\"12\"");
    UpdateWindow(host->m_hWnd);
    Pump();
    const auto red = [&](int x, int y) { return (Pixel(host->m_hWnd, x, y) >> 16) & 0xFF; };
    const unsigned inside = red(100, 60), edge = red(35, 60), corner = red(20, 20), farCorner = red(179, 99);
    EXPECT_EQ(Pixel(host->m_hWnd, 10, 60), 0xFF000000u);
    EXPECT_GT(inside, corner + 0x20);
    EXPECT_EQ(inside, edge);
    EXPECT_EQ(corner, farCorner);
    EXPECT_GT(corner, 0x60u);  // the window's fill is there
}

TEST_F(WebView, TheViewIsScaledByTheScreenOverTheWindowScale)
{
    // The control is 160 x 80 window pixels. The view gets screen scale / window scale of
    // that, and the page is drawn onto the whole control and nothing beyond it.
    const struct {
        int screen, window;
        int viewWidth, viewHeight;
    } kCases[] = {
        {100, 100, 160, 80},
        {150, 100, 240, 120},
        {150, 150, 160, 80},  // the window is scaled like the screen: no stretching
        {200, 150, 213, 106},
        {100, 200, 80, 40},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.screen << "% screen, " << c.window << "% window");
        SetScreenScalePercent(c.screen);
        auto host = Host("colorBkgnd=\"#00FF00\"");
        ::SendMessageW(host->m_hWnd, SOUI::UM_SETSCALE, c.window, 0);
        SWkeWebkit* web = Web(host.get());
        ASSERT_EQ(web->GetScale(), c.window);
        cairo_surface_t* page = WebKitApi()->wkeGetViewDC(web->GetWebView());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(cairo_image_surface_get_width(page), c.viewWidth);
        EXPECT_EQ(cairo_image_surface_get_height(page), c.viewHeight);
        UpdateWindow(host->m_hWnd);
        Pump();
        EXPECT_EQ(Pixel(host->m_hWnd, 21, 21), 0xFF00FF00u);
        EXPECT_EQ(Pixel(host->m_hWnd, 178, 98), 0xFF00FF00u);
        EXPECT_EQ(Pixel(host->m_hWnd, 181, 101), 0xFF000000u);
    }
}

TEST_F(WebView, ScriptsReachTheView)
{
    auto host = Host("");
    SWkeWebkit* web = Web(host.get());
    EXPECT_TRUE(web->RunScript(L"adStatus('ready')"));
    ASSERT_EQ(hooks.scriptCount(web->GetWebView()), 1);
    EXPECT_STREQ(hooks.script(web->GetWebView(), 0), L"adStatus('ready')");
}

TEST_F(WebView, TheInputMethodIsPlacedAtTheCaretInTheHost)
{
    auto host = Host("");
    SWkeWebkit* web = Web(host.get());
    web->SendSwndMessage(WM_IME_STARTCOMPOSITION);
    // The headless page's caret is empty at (0, 0): below it, at the window's corner.
    const RECT ime = bv::headless::ImeRect(host->m_hWnd);
    EXPECT_EQ(ime.left, 20);
    EXPECT_EQ(ime.top, 20);
}

TEST_F(WebView, InputThePageDoesNotTakeFallsToTheToolkit)
{
    auto host = Host("");
    SWkeWebkit* web = Web(host.get());
    // A click focuses the view; the headless page consumes nothing.
    Click(host->m_hWnd, {100, 60});
    Pump();
    EXPECT_TRUE(web->IsFocused());
    BOOL handled = TRUE;
    web->SendSwndMessage(WM_KEYDOWN, 'A', 0, &handled);
    EXPECT_FALSE(handled);
    // The page's cursor kind (an arrow here) becomes the host's cursor.
    MouseMove(host->m_hWnd, {100, 60});
    Pump();
    EXPECT_EQ(bv::headless::CursorShape(host->m_hWnd), 32512);
}

// The toolkit for a test that runs in a process of its own.
struct ProcessEnv : souitest::SouiTest {
    void TestBody() override {}
    using souitest::SouiTest::MakeHost;
    using souitest::SouiTest::SetUp;
    using souitest::SouiTest::TearDown;
    using souitest::SouiTest::app;
};

// Without a runtime (missing or incomplete) the window exists but stays hidden and
// inert; the incomplete runtime is reported, one box per missing function. Each case
// runs in a fresh process, as the runtime is loaded once per process.
TEST(WebViewWithoutRuntime, StaysHiddenAndTheProgramRuns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const wchar_t* library;
        bool reportsMissing;
    } kCases[] = {{L"no-such-runtime.dll", false}, {L"wke-partial.dll", true}};
    for (const auto& c : kCases) {
        EXPECT_EXIT(
            {
                int boxes = 0;
                bool named = true;
                bv::headless::SetMessageBoxScript([&](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
                    ++boxes;
                    named = named && text == L"wke api not found" &&
                            (caption.rfind(L"wke", 0) == 0 || caption.rfind(L"js", 0) == 0);
                    return IDOK;
                });
                const bool ready = InitWebKit(c.library);
                bv::headless::SetMessageBoxScript(nullptr);
                ProcessEnv env;
                env.SetUp();
                env.app->GetFactoryMgr().TplRegisterFactory<SWkeWebkit>(false);
                auto host = env.MakeHost("<SOUI width=\"100\" height=\"60\"><root>"
                                         "<wkeWebkit name=\"web\" pos=\"0,0,-0,-0\" url=\"https://ads.example/\"/></root></SOUI>");
                SWkeWebkit* web = host ? host->FindChildByName2<SWkeWebkit>(L"web") : nullptr;
                const bool inert = web && !web->IsVisible() && !web->GetWebView() && !web->RunScript(L"x()");
                const bool reported = c.reportsMissing ? (boxes > 0 && named) : boxes == 0;
                host.reset();
                env.TearDown();
                std::exit(!ready && inert && reported ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "runtime " << (c.reportsMissing ? "incomplete" : "missing");
    }
}

// At start-up the runtime is loaded after the main window's first frame: a view built
// meanwhile waits without being hidden, keeps its URL and gets its view when the runtime
// comes; a view destroyed before that, and a cancelled wait, are never called.
TEST(WebViewDeferredRuntime, ViewsAreMadeWhenTheRuntimeComes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DeferWebKit();
            const bool early = InitWebKit();
            const bool pending = WebKitPending() && !WebKitApi();
            ProcessEnv env;
            env.SetUp();
            env.app->GetFactoryMgr().TplRegisterFactory<SWkeWebkit>(false);
            auto host = env.MakeHost("<SOUI width=\"200\" height=\"60\"><root>"
                                     "<wkeWebkit name=\"web\" pos=\"0,0,100,-0\" url=\"https://ads.example/\"/>"
                                     "<wkeWebkit name=\"gone\" pos=\"100,0,-0,-0\"/></root></SOUI>");
            SWkeWebkit* web = host ? host->FindChildByName2<SWkeWebkit>(L"web") : nullptr;
            SWkeWebkit* gone = host ? host->FindChildByName2<SWkeWebkit>(L"gone") : nullptr;
            const bool waiting = web && gone && web->IsVisible() && !web->GetWebView() && !web->RunScript(L"x()");
            if (gone) gone->DestroyWindow();
            int calls = 0;
            const int kept = WhenWebKitReady([&] { ++calls; });
            CancelWhenWebKitReady(WhenWebKitReady([&] { calls += 100; }));
            const bool loaded = LoadDeferredWebKit();
            const bool made = web && web->GetWebView() && web->GetUrl() == L"https://ads.example/" && web->RunScript(L"x()");
            const bool after = WebKitApi() && !WebKitPending() && WhenWebKitReady([] {}) == 0;
            host.reset();
            env.TearDown();
            std::exit(!early && pending && waiting && kept != 0 && loaded && made && calls == 1 && after ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
