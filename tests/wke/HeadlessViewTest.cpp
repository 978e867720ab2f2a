// Views on the headless back end: they paint their background, report each load as
// failed through the callbacks, refuse every scheme but http(s), record scripts, and
// let tests call bound functions with the page's arguments.
#include <cairo.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "WkeTestRuntime.h"

namespace {

// What the callbacks installed in SetUp saw, in order of arrival. A test sets allowBegin
// beforehand to choose the begin callback's answer; paintedSurface is the surface of the latest
// paint.
struct Events {
    std::vector<std::string> log;  // "begin <url>", "fail <url>", "finish <url>", "paint x,y,w,h"
    bool allowBegin = true;
    wkeViewDC paintedSurface = nullptr;
};

// Gives each test its own runtime, view and event log. The callbacks are lambdas without captures,
// passed as plain function pointers, so they reach the log only through the &events parameter;
// events must stay alive as long as the view can report anything.
class HeadlessView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp at once and the test body is skipped, so tests may use
        // api and view without checking them.
        ASSERT_TRUE(rt.Load());
        api = rt.api;
        view = api->wkeCreateWebView();
        ASSERT_NE(view, nullptr);
        api->wkeOnLoadUrlBegin(view, [](wkeWebView, void* p, const char* url, wkeNetJob) {
            auto* e = static_cast<Events*>(p);
            e->log.push_back(std::string("begin ") + url);
            return e->allowBegin;
        }, &events);
        api->wkeOnLoadUrlFail(view, [](wkeWebView, void* p, const char* url, wkeNetJob) {
            static_cast<Events*>(p)->log.push_back(std::string("fail ") + url);
        }, &events);
        api->wkeOnLoadingFinish(view, [](wkeWebView v, void* p, wkeString url, wkeLoadingResult, wkeString) {
            static_cast<Events*>(p)->log.push_back("finish");
        }, &events);
        api->wkeOnPaintUpdated(view, [](wkeWebView, void* p, wkeViewDC dc, int x, int y, int cx, int cy) {
            auto* e = static_cast<Events*>(p);
            e->paintedSurface = dc;
            e->log.push_back("paint " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(cx) + "," +
                             std::to_string(cy));
        }, &events);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when api may still be null; view is null then
        // as well, so api is not touched. Tests that end the view themselves must null it, or it
        // would be destroyed twice.
        if (view) api->wkeDestroyWebView(view);
    }

    bvtest::WkeTestRuntime rt;
    const wke::Api* api = nullptr;
    wkeWebView view = nullptr;
    Events events;
};

// Returns the pixel as a native 32-bit word, 0xAARRGGBB with premultiplied colour. The caller must
// pass an ARGB32 image surface and coordinates inside it, as nothing is checked here.
uint32_t PixelAt(cairo_surface_t* s, int x, int y)
{
    cairo_surface_flush(s);
    // The stride counts bytes, so the row is found on the byte pointer and only then indexed by
    // pixel: x = 39 lies 156 bytes into its row.
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

TEST_F(HeadlessView, IsHeadlessWithoutADisplay)
{
    EXPECT_STREQ(rt.backendName(view), "headless");
}

TEST_F(HeadlessView, PaintsItsBackgroundPremultiplied)
{
    // In the first case alpha 0x80 scales red from 0xFF to 0xFF * 0x80 / 0xFF = 0x80. In the
    // second the alpha byte is ignored and red stays 0xFF.
    const struct {
        bool transparent;
        unsigned int argb;
        uint32_t want;
    } kCases[] = {
        {true, 0x80FF0000u, 0x80800000u},   // half-transparent red, premultiplied
        {false, 0x80FF0000u, 0xFFFF0000u},  // without transparency the alpha is full
        {true, 0x00000000u, 0x00000000u},
        {false, 0xFF1A1B26u, 0xFF1A1B26u},
    };
    api->wkeResize(view, 40, 30);
    // Fetched once and read in every case below: a change of colour or transparency has to repaint
    // this same surface, not replace it.
    cairo_surface_t* surface = api->wkeGetViewDC(view);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 40);
    EXPECT_EQ(cairo_image_surface_get_height(surface), 30);
    for (const auto& c : kCases) {
        api->wkeSetTransparent(view, c.transparent);
        wkeViewSettings settings{0, c.argb};
        api->wkeSetViewSettings(view, &settings);
        // Opposite corners, (0, 0) and (39, 29), show that the fill covers the full 40 x 30 area.
        EXPECT_EQ(PixelAt(surface, 0, 0), c.want) << std::hex << c.argb;
        EXPECT_EQ(PixelAt(surface, 39, 29), c.want) << std::hex << c.argb;
    }
    // Every change was announced for the whole view, on the view's own surface.
    EXPECT_EQ(events.paintedSurface, surface);
    EXPECT_EQ(events.log.back(), "paint 0,0,40,30");
    // A resize makes a new surface of the new size, painted too.
    api->wkeResize(view, 10, 5);
    // Fetched again because the resize replaced the surface. The pixel expected is the last case's
    // colour, so the settings must survive a resize.
    cairo_surface_t* resized = api->wkeGetViewDC(view);
    EXPECT_EQ(cairo_image_surface_get_width(resized), 10);
    EXPECT_EQ(PixelAt(resized, 9, 4), 0xFF1A1B26u);
}

TEST_F(HeadlessView, ReportsLoadsAsFailedAndRefusesOtherSchemes)
{
    // want is the complete log for a URL. The HTTPS case shows that the scheme matches in either
    // letter case and that the URL is reported as it was given.
    const struct {
        const wchar_t* url;
        std::vector<std::string> want;
    } kCases[] = {
        {L"http://127.0.0.1:9/page", {"begin http://127.0.0.1:9/page", "fail http://127.0.0.1:9/page"}},
        {L"HTTPS://example.invalid/x?a=1", {"begin HTTPS://example.invalid/x?a=1", "fail HTTPS://example.invalid/x?a=1"}},
        // Refused before the begin callback is asked.
        {L"file:///etc/passwd", {"fail file:///etc/passwd"}},
        {L"data:text/html,<b>x</b>", {"fail data:text/html,<b>x</b>"}},
        {L"javascript:alert(1)", {"fail javascript:alert(1)"}},
        {L"brevindo://open", {"fail brevindo://open"}},
        {L"http:/no-host", {"fail http:/no-host"}},
        {L"http://", {"fail http://"}},
        {L"about:blank", {"fail about:blank"}},
        // Nothing at all for empty text.
        {L"", {}},
    };
    for (const auto& c : kCases) {
        events.log.clear();
        api->wkeLoadURLW(view, c.url);
        // Compared right after the call with no message loop in between, so the callbacks have to
        // run before wkeLoadURLW returns.
        EXPECT_EQ(events.log, c.want) << std::string(c.url, c.url + wcslen(c.url));
    }
    // A begin callback that answers false stops the load: no failure is reported.
    events.log.clear();
    events.allowBegin = false;
    api->wkeLoadURLW(view, L"http://127.0.0.1:9/");
    EXPECT_EQ(events.log, std::vector<std::string>{"begin http://127.0.0.1:9/"});
}

TEST_F(HeadlessView, RecordsScriptsInOrder)
{
    EXPECT_EQ(rt.scriptCount(view), 0);
    EXPECT_EQ(api->wkeRunJSW(view, L"adStatus('1')"), api->jsUndefined());
    api->wkeRunJSW(view, L"adStatus('状态 \\' 2')");
    ASSERT_EQ(rt.scriptCount(view), 2);
    EXPECT_STREQ(rt.script(view, 0), L"adStatus('1')");
    // The C++ literal's \\' is \' in the script, and the record must keep that backslash: scripts
    // are stored as passed, not unescaped.
    EXPECT_STREQ(rt.script(view, 1), L"adStatus('状态 \\' 2')");
    // An index past either end gives a null pointer, which differs from an empty script.
    EXPECT_EQ(rt.script(view, 2), nullptr);
    EXPECT_EQ(rt.script(view, -1), nullptr);
}

// State for Record, which is a plain function and cannot see the fixture, so api travels with it.
// args holds the latest call only, while calls adds up over all of them.
struct Call {
    const wke::Api* api;
    std::vector<std::wstring> args;
    int calls = 0;
};

jsValue Record(jsExecState es, void* param)
{
    auto* call = static_cast<Call*>(param);
    ++call->calls;
    call->args.clear();
    // Reads four arguments however many were passed, so absent ones show up as empty text: a call
    // with three leaves args[3] empty.
    for (int i = 0; i < 4; ++i) call->args.push_back(call->api->jsToStringW(es, call->api->jsArg(es, i)));
    return call->api->jsUndefined();
}

TEST_F(HeadlessView, CallsBoundFunctionsWithTheirArguments)
{
    // The binding keeps this address, so the object has to outlive each call that can reach it.
    Call call{api, {}};
    // Bound with 1 as the last argument, yet all three values passed below must arrive.
    api->wkeJsBindFunction("adClick", Record, &call, 1);
    const wchar_t* args[] = {L"id-1", L"http://example.invalid/点击", L""};
    ASSERT_TRUE(rt.callFunction(view, "adClick", 3, args));
    EXPECT_EQ(call.calls, 1);
    // Arguments past the last are undefined, which reads as empty text.
    EXPECT_EQ(call.args, (std::vector<std::wstring>{L"id-1", L"http://example.invalid/点击", L"", L""}));

    // Unknown names and names that are no identifiers bind nothing.
    EXPECT_FALSE(rt.callFunction(view, "adclick", 0, nullptr));
    // Each name breaks the identifier rule its own way: empty, a space, punctuation, a leading
    // digit, a dot.
    for (const char* bad : {"", "a b", "x;alert(1)", "1st", "a.b"}) {
        api->wkeJsBindFunction(bad, Record, &call, 0);
        EXPECT_FALSE(rt.callFunction(view, bad, 0, nullptr)) << bad;
    }
    api->wkeJsBindFunction("nothing", nullptr, &call, 0);
    EXPECT_FALSE(rt.callFunction(view, "nothing", 0, nullptr));
    // The rejected bindings shared &call, so a count still at 1 proves that none of them reached
    // Record.
    EXPECT_EQ(call.calls, 1);

    // Binding the name again replaces the function.
    Call second{api, {}};
    api->wkeJsBindFunction("adClick", Record, &second, 1);
    ASSERT_TRUE(rt.callFunction(view, "adClick", 1, args));
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(second.calls, 1);
    // Values outside a call are empty.
    EXPECT_STREQ(api->jsToStringW(nullptr, 1), L"");
    EXPECT_EQ(api->jsArg(nullptr, 0), api->jsUndefined());
}

TEST_F(HeadlessView, AnswersForAViewWithNoPage)
{
    // No URL was loaded, so input events must come back as not handled and the contents measure 0
    // x 0.
    EXPECT_FALSE(api->wkeFireMouseEvent(view, WKE_MSG_LBUTTONDOWN, 1, 1, WKE_LBUTTON));
    EXPECT_FALSE(api->wkeFireMouseWheelEvent(view, 1, 1, 120, 0));
    EXPECT_FALSE(api->wkeFireKeyDownEvent(view, 0x41, 0, false));
    EXPECT_FALSE(api->wkeFireKeyPressEvent(view, 'a', 0, false));
    EXPECT_EQ(api->wkeContentsWidth(view), 0);
    EXPECT_EQ(api->wkeContentsHeight(view), 0);
    EXPECT_EQ(api->wkeGetCursorInfoType(view), WkeCursorInfoPointer);
    wkeRect caret = api->wkeGetCaret(view);
    EXPECT_EQ(caret.w, 0);
    EXPECT_STREQ(api->wkeToStringW(nullptr), L"");
}

TEST_F(HeadlessView, IgnoresADestroyedHandle)
{
    api->wkeDestroyWebView(view);
    // Keeps the dead handle for the calls below, while nulling view stops TearDown from destroying
    // it again.
    wkeWebView gone = view;
    view = nullptr;
    // Drops whatever was logged up to the destruction, so the final check covers only the calls
    // made with the dead handle.
    events.log.clear();
    api->wkeLoadURLW(gone, L"http://127.0.0.1:9/");
    api->wkeResize(gone, 10, 10);
    EXPECT_EQ(api->wkeGetViewDC(gone), nullptr);
    EXPECT_EQ(rt.scriptCount(gone), 0);
    EXPECT_TRUE(events.log.empty());
}

TEST_F(HeadlessView, ShutdownDestroysViewsAndForgetsBindings)
{
    Call call{api, {}};
    api->wkeJsBindFunction("report", Record, &call, 1);
    // Created after the binding, yet able to call it: wkeJsBindFunction takes no view, so bindings
    // apply to later views too.
    wkeWebView other = api->wkeCreateWebView();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(rt.callFunction(other, "report", 0, nullptr));
    api->wkeShutdown();
    EXPECT_FALSE(rt.callFunction(other, "report", 0, nullptr));
    EXPECT_STREQ(rt.backendName(view), "");
    view = nullptr;  // gone with the shutdown
    // The runtime starts again after a shutdown.
    api->wkeInitializeEx(nullptr);
    // Stored in view so that TearDown destroys it. The SetUp callbacks are not installed on this
    // one, so events records nothing from it.
    view = api->wkeCreateWebView();
    EXPECT_NE(view, nullptr);
}

}  // namespace
