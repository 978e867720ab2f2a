// Views on WebKitGTK, under a private X server: pages from a loopback HTTP server load
// and paint, call bound functions and run the scripts the native side sends; failed
// loads, new-window requests and refused schemes report as they should.
#include <cairo.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "LoopbackHttp.h"
#include "MediaFixture.h"
#include "WkeTestRuntime.h"
#include "XServer.h"

namespace {

struct Events {
    std::vector<std::string> log;       // "begin U", "fail U", "finish U", "end U", "url U", "create U"
    std::vector<std::vector<std::wstring>> reports;  // calls of the bound function "report"
    int paints = 0;
    const wke::Api* api = nullptr;
    bool Has(const std::string& entry) const
    {
        for (const auto& e : log)
            if (e == entry) return true;
        return false;
    }
};

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text) out.push_back(char(*text));
    return out;
}

jsValue Report(jsExecState es, void* param)
{
    auto* events = static_cast<Events*>(param);
    std::vector<std::wstring> args;
    for (int i = 0; i < 3; ++i) args.push_back(events->api->jsToStringW(es, events->api->jsArg(es, i)));
    events->reports.push_back(args);
    return events->api->jsUndefined();
}

const char kPage[] = R"(<!doctype html><html><head><title>T1</title></head>
<body style="margin:0;background:#0000ff">
<a id="pop" href="/second" target="_blank" style="position:absolute;left:0;top:0;width:120px;height:60px;display:block;background:#00ff00">new</a>
<input id="field" style="position:absolute;left:0;top:100px;width:200px;height:30px">
<a id="local" href="file:///etc/passwd" style="position:absolute;left:0;top:160px;width:120px;height:40px;display:block;background:#ff0000">x</a>
<div style="height:900px"></div>
<script>report('hello', 42, document.title);</script>
</body></html>)";

const char kSecond[] = R"(<!doctype html><html><head><title>T2</title></head>
<body style="background:#ffff00"><script>report('second', location.pathname);</script></body></html>)";

const char kClear[] = R"html(<html><body style="margin:0;background:transparent">
<div style="width:50px;height:50px;background:rgba(255,0,0,0.5)"></div></body></html>)html";

class WebKitView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new bvtest::Xvfb();
        if (!server->StartForThisProcess(1024, 768)) return;
        haveDisplay = gtk_init_check(nullptr, nullptr);
    }
    static void TearDownTestSuite()
    {
        // The display stays open with GTK; the server goes when the process ends.
    }

    void SetUp() override
    {
        if (!haveDisplay) GTEST_SKIP() << "no X server (Xvfb) could be started";
        http.AddPage("/page", kPage);
        http.AddPage("/second", kSecond);
        http.AddPage("/clear", kClear);
        ASSERT_TRUE(http.Start());
        ASSERT_TRUE(rt.Load());
        api = rt.api;
        events.api = api;
        view = api->wkeCreateWebView();
        ASSERT_NE(view, nullptr);
        ASSERT_STREQ(rt.backendName(view), "webkitgtk");
        api->wkeSetTransparent(view, true);
        api->wkeSetNavigationToNewWindowEnable(view, false);
        api->wkeOnLoadUrlBegin(view, [](wkeWebView, void* p, const char* url, wkeNetJob) {
            static_cast<Events*>(p)->log.push_back(std::string("begin ") + url);
            return true;
        }, &events);
        api->wkeOnLoadUrlFail(view, [](wkeWebView, void* p, const char* url, wkeNetJob) {
            static_cast<Events*>(p)->log.push_back(std::string("fail ") + url);
        }, &events);
        api->wkeOnLoadingFinish(view, [](wkeWebView, void* p, wkeString url, wkeLoadingResult, wkeString) {
            auto* e = static_cast<Events*>(p);
            e->log.push_back("finish " + Narrow(e->api->wkeToStringW(url)));
        }, &events);
        api->wkeOnLoadUrlEnd(view, [](wkeWebView, void* p, const char* url, wkeNetJob, void*, int) {
            static_cast<Events*>(p)->log.push_back(std::string("end ") + url);
        }, &events);
        api->wkeOnURLChanged(view, [](wkeWebView, void* p, wkeString url) {
            auto* e = static_cast<Events*>(p);
            e->log.push_back("url " + Narrow(e->api->wkeToStringW(url)));
        }, &events);
        api->wkeOnCreateView(view, [](wkeWebView v, void* p, wkeNavigationType, wkeString url,
                                      const wkeWindowFeatures*) -> wkeWebView {
            auto* e = static_cast<Events*>(p);
            e->log.push_back("create " + Narrow(e->api->wkeToStringW(url)));
            return v;  // opens in place
        }, &events);
        api->wkeOnPaintUpdated(view, [](wkeWebView, void* p, wkeViewDC, int, int, int, int) {
            ++static_cast<Events*>(p)->paints;
        }, &events);
        api->wkeSetCookieJarFullPath(view, Wide(data.File("web/cookies/cookies.sqlite")).c_str());
        api->wkeSetLocalStorageFullPath(view, Wide(data.File("web/storage")).c_str());
        wkeViewSettings settings{0, 0xFFFFFFFFu};
        api->wkeSetViewSettings(view, &settings);
        api->wkeJsBindFunction("report", Report, &events, 3);
        api->wkeResize(view, 320, 240);
    }
    void TearDown() override
    {
        if (view) api->wkeDestroyWebView(view);
    }

    static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

    // Runs GTK's loop until done() holds or the time is up.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        return true;
    }

    // Asks the page for a script expression's value as text until it is want, or the
    // time is up: input events reach the page in its own time, so a test waits for
    // their effect rather than for a while. The answers are not kept in the reports.
    bool PageSays(const std::wstring& expression, const std::wstring& want, int timeoutMs = 30000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::wstring last;
        while (std::chrono::steady_clock::now() < end) {
            const size_t before = events.reports.size();
            api->wkeRunJSW(view, (L"report('says', String(" + expression + L"))").c_str());
            if (!PumpUntil([&] { return events.reports.size() > before; }, timeoutMs)) break;
            last = events.reports.back()[1];
            events.reports.pop_back();
            if (last == want) return true;
        }
        ADD_FAILURE() << "the page says " << Narrow(last.c_str()) << " for " << Narrow(expression.c_str()) << ", not "
                      << Narrow(want.c_str());
        return false;
    }

    // Counts pixels of the view's surface that are exactly argb.
    int CountPixels(uint32_t argb)
    {
        cairo_surface_t* s = api->wkeGetViewDC(view);
        cairo_surface_flush(s);
        int n = 0;
        for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
            auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
            for (int x = 0; x < cairo_image_surface_get_width(s); ++x) n += row[x] == argb;
        }
        return n;
    }

    static bvtest::Xvfb* server;
    static bool haveDisplay;
    bvtest::TempDir data{"bv-wke"};
    bvtest::LoopbackHttp http;
    bvtest::WkeTestRuntime rt;
    const wke::Api* api = nullptr;
    wkeWebView view = nullptr;
    Events events;
};

bvtest::Xvfb* WebKitView::server = nullptr;
bool WebKitView::haveDisplay = false;

TEST_F(WebKitView, LoadsPaintsAndTalksToThePage)
{
    std::string url = http.Url("/page");
    api->wkeLoadURLW(view, Wide(url).c_str());
    ASSERT_TRUE(PumpUntil([&] { return events.Has("finish " + url) && !events.reports.empty(); }));
    EXPECT_TRUE(events.Has("begin " + url));
    EXPECT_TRUE(events.Has("end " + url));
    EXPECT_TRUE(events.Has("url " + url));
    EXPECT_FALSE(events.Has("fail " + url));
    // The page called the bound function with its arguments as text.
    ASSERT_EQ(events.reports.size(), 1u);
    EXPECT_EQ(events.reports[0], (std::vector<std::wstring>{L"hello", L"42", L"T1"}));

    // The page is drawn into the surface: its blue body and green link, not the background.
    ASSERT_TRUE(PumpUntil([&] { return CountPixels(0xFF0000FFu) > 1000 && CountPixels(0xFF00FF00u) > 1000; }))
        << "blue " << CountPixels(0xFF0000FFu) << " green " << CountPixels(0xFF00FF00u);
    EXPECT_GT(events.paints, 0);
    ASSERT_TRUE(PumpUntil([&] { return api->wkeContentsHeight(view) >= 900; }));
    EXPECT_GE(api->wkeContentsWidth(view), 320);

    // A script from the native side runs in the page.
    api->wkeRunJSW(view, L"report('ran', location.pathname, document.title)");
    ASSERT_TRUE(PumpUntil([&] { return events.reports.size() == 2; }));
    EXPECT_EQ(events.reports[1], (std::vector<std::wstring>{L"ran", L"/page", L"T1"}));
    EXPECT_EQ(rt.scriptCount(view), 0);  // run, not recorded

    // Website data went to the two folders, made private.
    for (const char* folder : {"web", "web/cookies", "web/storage"}) {
        struct stat st {};
        ASSERT_EQ(stat(data.File(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(WebKitView, TakesMouseAndKeysAndOpensNewWindowsInPlace)
{
    std::string url = http.Url("/page");
    api->wkeLoadURLW(view, Wide(url).c_str());
    ASSERT_TRUE(PumpUntil([&] { return events.Has("finish " + url); }));

    // Typing into the field: click it, then key presses of characters.
    api->wkeSetFocus(view);
    api->wkeFireMouseEvent(view, WKE_MSG_MOUSEMOVE, 50, 115, 0);
    EXPECT_TRUE(api->wkeFireMouseEvent(view, WKE_MSG_LBUTTONDOWN, 50, 115, WKE_LBUTTON));
    EXPECT_TRUE(api->wkeFireMouseEvent(view, WKE_MSG_LBUTTONUP, 50, 115, 0));
    ASSERT_TRUE(PageSays(L"document.activeElement.id", L"field"));
    for (wchar_t c : std::wstring(L"ab")) EXPECT_TRUE(api->wkeFireKeyPressEvent(view, c, 0, false));
    EXPECT_TRUE(PageSays(L"document.getElementById('field').value", L"ab"));
    api->wkeRunJSW(view, L"report('field', document.getElementById('field').value, document.activeElement.id)");
    ASSERT_TRUE(PumpUntil([&] { return events.reports.size() == 2; }));
    EXPECT_EQ(events.reports[1], (std::vector<std::wstring>{L"field", L"ab", L"field"}));
    EXPECT_TRUE(PumpUntil([&] { return api->wkeGetCursorInfoType(view) == WkeCursorInfoIBeam; }));
    // A key that types nothing goes down and up as a key: Backspace deletes the "b".
    EXPECT_TRUE(api->wkeFireKeyDownEvent(view, 0x08, 0, false));
    api->wkeFireKeyUpEvent(view, 0x08, 0, false);
    EXPECT_TRUE(api->wkeFireKeyPressEvent(view, L'c', 0, false));
    EXPECT_TRUE(PageSays(L"document.getElementById('field').value", L"ac"));
    api->wkeRunJSW(view, L"report('edited', document.getElementById('field').value)");
    ASSERT_TRUE(PumpUntil([&] { return events.reports.size() == 3; }));
    EXPECT_EQ(events.reports[2][1], L"ac");
    // The caret stands in the field (x 0..200, y 100..130) after the two letters.
    // The page tells the caret's place when it has drawn it, a moment after the keys.
    EXPECT_TRUE(PumpUntil([&] { return api->wkeGetCaret(view).h > 0; }, 10000));
    wkeRect caret = api->wkeGetCaret(view);
    EXPECT_GT(caret.x, 2);
    EXPECT_LT(caret.x, 200);
    EXPECT_GE(caret.y, 100);
    EXPECT_LT(caret.y + caret.h, 131);
    EXPECT_GT(caret.h, 5);

    // A link to a file is refused: the page stays.
    events.log.clear();
    api->wkeFireMouseEvent(view, WKE_MSG_MOUSEMOVE, 30, 170, 0);
    api->wkeFireMouseEvent(view, WKE_MSG_LBUTTONDOWN, 30, 170, WKE_LBUTTON);
    api->wkeFireMouseEvent(view, WKE_MSG_LBUTTONUP, 30, 170, 0);
    EXPECT_TRUE(PumpUntil([&] { return api->wkeGetCursorInfoType(view) == WkeCursorInfoHand; }));
    // Nothing to wait for when nothing may happen: a while without the load suffices,
    // as a load that came later would still fail the checks below it.
    PumpUntil([] { return false; }, 500);
    EXPECT_FALSE(events.Has("begin file:///etc/passwd"));
    EXPECT_FALSE(events.Has("url file:///etc/passwd"));

    // A link that asks for a new window opens in this view.
    std::string second = http.Url("/second");
    api->wkeFireMouseEvent(view, WKE_MSG_MOUSEMOVE, 30, 30, 0);
    api->wkeFireMouseEvent(view, WKE_MSG_LBUTTONDOWN, 30, 30, WKE_LBUTTON);
    api->wkeFireMouseEvent(view, WKE_MSG_LBUTTONUP, 30, 30, 0);
    ASSERT_TRUE(PumpUntil([&] { return events.Has("finish " + second); }));
    EXPECT_TRUE(events.Has("create " + second));
    EXPECT_TRUE(events.Has("url " + second));
    ASSERT_FALSE(events.reports.empty());
    EXPECT_EQ(events.reports.back()[0], L"second");
    EXPECT_TRUE(PumpUntil([&] { return CountPixels(0xFFFFFF00u) > 1000; }));

    // The wheel scrolls the page.
    api->wkeLoadURLW(view, Wide(url).c_str());
    ASSERT_TRUE(PumpUntil([&] { return events.reports.size() >= 5; }));
    ASSERT_TRUE(PumpUntil([&] { return events.Has("finish " + url); }));
    EXPECT_TRUE(api->wkeFireMouseWheelEvent(view, 100, 100, -240, 0));
    EXPECT_TRUE(PageSays(L"window.scrollY > 0", L"true"));
}

TEST_F(WebKitView, ANewWindowOpensOnlyInALiveView)
{
    std::string url = http.Url("/page");
    api->wkeLoadURLW(view, Wide(url).c_str());
    ASSERT_TRUE(PumpUntil([&] { return events.Has("finish " + url); }));
    // The answer names a view that is gone: nothing opens, nothing breaks.
    static wkeWebView dead = nullptr;
    dead = api->wkeCreateWebView();
    api->wkeDestroyWebView(dead);
    api->wkeOnCreateView(view, [](wkeWebView, void* p, wkeNavigationType, wkeString url,
                                  const wkeWindowFeatures*) -> wkeWebView {
        auto* e = static_cast<Events*>(p);
        e->log.push_back("create " + Narrow(e->api->wkeToStringW(url)));
        return dead;
    }, &events);
    api->wkeFireMouseEvent(view, WKE_MSG_MOUSEMOVE, 30, 30, 0);
    api->wkeFireMouseEvent(view, WKE_MSG_LBUTTONDOWN, 30, 30, WKE_LBUTTON);
    api->wkeFireMouseEvent(view, WKE_MSG_LBUTTONUP, 30, 30, 0);
    std::string second = http.Url("/second");
    ASSERT_TRUE(PumpUntil([&] { return events.Has("create " + second); }));
    PumpUntil([] { return false; }, 500);
    EXPECT_FALSE(events.Has("begin " + second));
    EXPECT_FALSE(events.Has("finish " + second));

    // The view still works, and a resize after loading gives a surface of the new size
    // with the page drawn in it.
    api->wkeResize(view, 200, 100);
    cairo_surface_t* surface = api->wkeGetViewDC(view);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 200);
    EXPECT_EQ(cairo_image_surface_get_height(surface), 100);
    EXPECT_TRUE(PumpUntil([&] { return CountPixels(0xFF0000FFu) > 5000 && CountPixels(0xFF00FF00u) > 3000; }))
        << CountPixels(0xFF0000FFu) << " " << CountPixels(0xFF00FF00u);
}

TEST_F(WebKitView, KeepsTheAlphaOfATransparentPage)
{
    wkeViewSettings settings{0, 0x00000000u};
    api->wkeSetViewSettings(view, &settings);
    std::string url = http.Url("/clear");
    api->wkeLoadURLW(view, Wide(url).c_str());
    ASSERT_TRUE(PumpUntil([&] { return events.Has("finish " + url); }));
    // Half-transparent red, premultiplied, over nothing; the rest stays clear.
    ASSERT_TRUE(PumpUntil([&] { return CountPixels(0x80800000u) + CountPixels(0x7F7F0000u) == 2500; }))
        << CountPixels(0x80800000u) << " " << CountPixels(0x7F7F0000u);
    EXPECT_EQ(CountPixels(0x00000000u), 320 * 240 - 2500);
}

TEST_F(WebKitView, ReportsFailedLoadsAndRefusedSchemes)
{
    std::string dead = "http://127.0.0.1:" + std::to_string(bvtest::ClosedLoopbackPort()) + "/nothing";
    api->wkeLoadURLW(view, Wide(dead).c_str());
    ASSERT_TRUE(PumpUntil([&] { return events.Has("fail " + dead); }));
    PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(events.Has("finish " + dead));

    // Refused at once, before the begin callback is asked; nothing is requested.
    events.log.clear();
    api->wkeLoadURLW(view, L"file:///etc/hostname");
    EXPECT_EQ(events.log, std::vector<std::string>{"fail file:///etc/hostname"});
    events.log.clear();
    api->wkeLoadURLW(view, L"data:text/html,<script>report('x')</script>");
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(events.log, std::vector<std::string>{"fail data:text/html,<script>report('x')</script>"});
    EXPECT_TRUE(events.reports.empty());
}

// A page of the loaded origin holding a frame of another origin. The frame tries the
// bound function, the raw message channel and its parent's function; then it tells the
// parent, which reports that the frame is done.
const char kFramedHost[] = R"(<!doctype html><html><body>
<script>
window.addEventListener('message', function(e) { if (e.data === 'tried') report('host', 'frame-done', ''); });
</script>
<iframe src="FRAME"></iframe></body></html>)";

const char kForeignFrame[] = R"(<!doctype html><html><body><script>
for (var i = 0; i < 3; ++i) {
  try { report('frame', 'bound', i); } catch (e) {}
  try { window.webkit.messageHandlers.wke.postMessage(['report', 'frame', 'channel', String(i)]); } catch (e) {}
  try { parent.report('frame', 'parent', i); } catch (e) {}
}
parent.postMessage('tried', '*');
</script></body></html>)";

const char kForeignTop[] = R"(<!doctype html><html><body><script>
try { report('foreign', 'top', ''); } catch (e) {}
try { window.webkit.messageHandlers.wke.postMessage(['report', 'foreign', 'channel', '']); } catch (e) {}
</script></body></html>)";

const char kGoForeign[] = R"(<!doctype html><html><body><script>location.href = 'TOP';</script></body></html>)";

const char kHome[] = R"(<!doctype html><html><body><script>report('home', 'back', '');</script></body></html>)";

TEST_F(WebKitView, AnswersOnlyTheMainFrameOfTheLoadedOrigin)
{
    bvtest::LoopbackHttp other;  // another port: another origin
    other.AddPage("/frame", kForeignFrame);
    other.AddPage("/top", kForeignTop);
    ASSERT_TRUE(other.Start());
    bvtest::LoopbackHttp home;
    std::string host = kFramedHost;
    host.replace(host.find("FRAME"), 5, other.Url("/frame"));
    std::string go = kGoForeign;
    go.replace(go.find("TOP"), 3, other.Url("/top"));
    home.AddPage("/host", host);
    home.AddPage("/go", go);
    home.AddPage("/home", kHome);
    ASSERT_TRUE(home.Start());

    // A frame of another origin reaches the native side by no way at all.
    std::string url = home.Url("/host");
    api->wkeLoadURLW(view, Wide(url).c_str());
    ASSERT_TRUE(PumpUntil([&] { return !events.reports.empty(); }));
    EXPECT_EQ(events.reports, (std::vector<std::vector<std::wstring>>{{L"host", L"frame-done", L""}}));

    // The loaded page moves the main frame to another origin: that page is not answered
    // either. Loading the first origin again and hearing from it shows that whatever the
    // foreign page sent has arrived by then.
    events.reports.clear();
    const std::string top = other.Url("/top");
    api->wkeLoadURLW(view, Wide(home.Url("/go")).c_str());
    ASSERT_TRUE(PumpUntil([&] { return events.Has("finish " + top); }));
    api->wkeLoadURLW(view, Wide(home.Url("/home")).c_str());
    ASSERT_TRUE(PumpUntil([&] { return !events.reports.empty(); }));
    EXPECT_EQ(events.reports, (std::vector<std::vector<std::wstring>>{{L"home", L"back", L""}}));
}

}  // namespace
