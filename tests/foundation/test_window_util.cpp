// Window and display helpers, and the text fitting and geometry of the system helpers,
// on the headless back end.
#include <gtest/gtest.h>

#include <string>

#include <win32/Windows.h>

#include "SystemUtil.h"
#include "TimeUtil.h"
#include "WindowUtil.h"
#include "win32/Headless.h"

namespace {

// Exercises the helpers on small windows that the tests create themselves, and the text and
// geometry functions on tables of worked values. TestClass registers the window class on first
// use, and TopWindow creates a window of that class and destroys it at the end of its scope, so
// tests leave no windows for later searches or focus checks to find. Text is measured by TenEach
// instead of a font, which makes the expected cuts exact.
const wchar_t* TestClass()
{
    // A static initialiser runs once per process; registering the same class name a second time
    // would fail.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"BvF2UtilWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return L"BvF2UtilWindow";
}

// A top-level window that goes away with the test.
struct TopWindow {
    // Null when the creation failed.
    HWND hwnd;
    TopWindow(const std::wstring& title, int x, int y, int w, int h, DWORD style = WS_POPUP)
        : hwnd(CreateWindowExW(0, TestClass(), title.c_str(), style, x, y, w, h, nullptr, nullptr, nullptr, nullptr))
    {
    }
    // Destroying a window also destroys its children, so a child window made in a test needs no
    // cleanup of its own.
    ~TopWindow() { DestroyWindow(hwnd); }
};

// Ten pixels per character.
int TenEach(const std::wstring& s) { return static_cast<int>(s.size()) * 10; }

} // namespace

TEST(TextFitting, EllipsizeTable)
{
    // Text stays whole only if it is narrower than the width: nine characters measure 90 and stay,
    // ten measure 100 and are cut. The shortened text may fill the width exactly, as seven
    // characters and "..." make 100.
    const struct {
        std::wstring text;
        int width;
        std::wstring want;
    } kCases[] = {
        {L"", 100, L""},
        {L"short", 100, L"short"},
        {L"0123456789", 100, L"0123456..."},  // fitting with no pixel to spare is shortened
        {L"01234567890123456789", 100, L"0123456..."},
        {L"012345678", 100, L"012345678"},
        {L"abcdef", 20, L""},                 // not even "..." fits
        {L"abcdef", 30, L""},                 // "..." alone is never offered
        {L"abcdef", 40, L"a..."},
    };
    for (const auto& c : kCases) EXPECT_EQ(EllipsizeTextWith(c.text, c.width, TenEach), c.want) << c.width;
}

TEST(TextFitting, CompactPathKeepsTheFileName)
{
    EXPECT_EQ(CompactPathTextWith(L"/a/b.txt", 500, TenEach), L"/a/b.txt");
    // The path has 25 characters, or 250 pixels, and 15 characters fit. "/song.mp3" takes nine and
    // "..." three, which leaves at most three for the start of the path.
    const std::wstring out = CompactPathTextWith(L"/home/user/music/song.mp3", 150, TenEach);
    EXPECT_LE(TenEach(out), 150);
    EXPECT_NE(out.find(L"..."), std::wstring::npos);
    EXPECT_EQ(out.substr(out.size() - 9), L"/song.mp3");
    // The file name alone measures 250 pixels, so here the width limit wins over keeping the name
    // whole.
    EXPECT_LE(TenEach(CompactPathTextWith(L"/x/a_very_long_file_name.mp3", 100, TenEach)), 100);
}

TEST(Geometry, ScaleByPercentTable)
{
    // Halves round upwards, not away from zero: 2.5 becomes 3 but -2.5 becomes -2. The last case
    // is 8.75, which gives 9.
    const struct {
        int a, percent, want;
    } kCases[] = {{320, 150, 480}, {5, 50, 3}, {-5, 50, -2}, {0, 125, 0}, {99, 100, 99}, {7, 125, 9}};
    for (const auto& c : kCases) EXPECT_EQ(ScaleByPercent(c.a, c.percent), c.want) << c.a << " " << c.percent;
}

TEST(Geometry, FitRectInside)
{
    const RECT bounds{0, 0, 300, 200};
    // The rectangle is moved, never resized: 20 to the right brings the left edge to 0 and the
    // right edge from 80 to 100.
    RECT r{-20, 10, 80, 60};
    EXPECT_EQ(FitRectInside(&r, &bounds), 1);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 100);
    // Only the bottom sticks out, by 30, so the top goes from 180 to 150 and the left edge stays.
    RECT low{250, 180, 290, 230};
    EXPECT_EQ(FitRectInside(&low, &bounds), 1);
    EXPECT_EQ(low.top, 150);
    EXPECT_EQ(low.bottom, 200);
    EXPECT_EQ(low.left, 250);
    // At 400 wide it cannot fit into 300; the result is 0 and the rectangle keeps its width.
    RECT wide{0, 0, 400, 10};
    EXPECT_EQ(FitRectInside(&wide, &bounds), 0);
    EXPECT_EQ(wide.right, 400);
    EXPECT_EQ(FitRectInside(nullptr, &bounds), 0);
    EXPECT_EQ(FitRectInside(&r, nullptr), 0);
}

TEST(Geometry, FitPreviewSizeTable)
{
    // Larger sizes shrink to fit 395 by 295 with their proportions kept: 790 by 200 is halved to
    // 395 by 100. Smaller ones are not enlarged.
    const struct {
        double w, h, ww, wh;
    } kCases[] = {{300, 200, 300, 200}, {790, 200, 395, 100}, {200, 590, 100, 295}, {395, 295, 395, 295}};
    for (const auto& c : kCases) {
        // Copies, because FitPreviewSize changes its arguments in place.
        double w = c.w, h = c.h;
        FitPreviewSize(w, h);
        EXPECT_DOUBLE_EQ(w, c.ww) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(h, c.wh) << c.w << "x" << c.h;
    }
}

TEST(WindowUtil, TextsAndClassNames)
{
    EXPECT_EQ(GetWindowTextOf(nullptr), L"");
    EXPECT_EQ(GetClassNameOf(nullptr), L"");
    EXPECT_EQ(GetWindowTextTimeout(nullptr, 100), L"");
    TopWindow w(L"标题 title", 0, 0, 100, 100);
    ASSERT_TRUE(w.hwnd);
    EXPECT_EQ(GetWindowTextOf(w.hwnd), L"标题 title");
    // The narrow variant returns UTF-8, three bytes for each of the two Chinese characters.
    EXPECT_EQ(GetWindowTextOfA(w.hwnd), "\xE6\xA0\x87\xE9\xA2\x98 title");
    EXPECT_EQ(GetClassNameOf(w.hwnd), L"BvF2UtilWindow");
    EXPECT_EQ(GetClassNameOfA(w.hwnd), "BvF2UtilWindow");
    EXPECT_EQ(GetWindowTextTimeout(w.hwnd, 1000), L"标题 title");
    // Longer titles are cut to 259 characters, one less than MAX_PATH, so a caller cannot count on
    // getting the full text.
    SetWindowTextW(w.hwnd, std::wstring(400, L'x').c_str());
    EXPECT_EQ(GetWindowTextOf(w.hwnd), std::wstring(259, L'x'));
}

TEST(WindowUtil, FindWindowByClassOrTitle)
{
    // The random ending keeps a window of another program or test run from matching.
    const std::wstring title = L"f2-find-" + RandomAlnum(10);
    EXPECT_EQ(FindWindowWait(L"BvF2UtilWindow", title, 0), nullptr);
    TopWindow w(title, 0, 0, 50, 50);
    // An empty class name matches any class; when both are given, both have to match, as the wrong
    // class below shows.
    EXPECT_EQ(FindWindowWait(L"", title, 0), w.hwnd);
    EXPECT_EQ(FindWindowWait(L"BvF2UtilWindow", title, 0), w.hwnd);
    EXPECT_EQ(FindWindowWait(L"NoSuchClass", title, 0), nullptr);
    EXPECT_TRUE(FindAndActivateWindow(L"", title, 0));
    EXPECT_EQ(GetForegroundWindow(), w.hwnd);
    EXPECT_FALSE(FindAndActivateWindow(L"", title + L"-missing", 0));
}

TEST(WindowUtil, CenterOverReference)
{
    TopWindow ref(L"ref", 100, 100, 400, 200);
    TopWindow w(L"w", 0, 0, 200, 100);
    // The reference is centred on (300, 200). Half of 200 by 100 taken off gives the corner (200,
    // 150), and the size stays the same.
    EXPECT_TRUE(CenterWindowOver(w.hwnd, ref.hwnd));
    RECT r{};
    GetWindowRect(w.hwnd, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 150);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 100);
}

TEST(WindowUtil, BringToFrontRestoresAndLeavesNothingTopmost)
{
    EXPECT_EQ(BringWindowToFront(nullptr), 0);
    EXPECT_EQ(ShowWindowOnTop(nullptr), 0);
    TopWindow other(L"other", 0, 0, 50, 50);
    ShowWindow(other.hwnd, SW_SHOW);
    using Fn = int (*)(HWND);
    const Fn kFns[] = {&BringWindowToFront, &ShowWindowOnTop};
    for (Fn fn : kFns) {
        TopWindow w(L"front", 0, 0, 50, 50);
        // Starts from the hardest state, minimised and hidden with another window in front, so
        // each check below depends on the function under test.
        MinimizeAndHide(w.hwnd);
        EXPECT_FALSE(IsWindowVisible(w.hwnd));
        SetForegroundWindow(other.hwnd);
        EXPECT_EQ(fn(w.hwnd), 1);
        EXPECT_TRUE(IsWindowVisible(w.hwnd));
        EXPECT_FALSE(IsIconic(w.hwnd));
        EXPECT_EQ(GetForegroundWindow(), w.hwnd);
        // A window left topmost would stay above ordinary windows even after the user switched to
        // another one.
        EXPECT_EQ(GetWindowLongPtrW(w.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    }
}

TEST(WindowUtil, ActivateAndWait)
{
    TopWindow other(L"other", 0, 0, 50, 50);
    ShowWindow(other.hwnd, SW_SHOW);
    TopWindow w(L"target", 0, 0, 50, 50);
    // Puts the other window in front first; otherwise the activation would have nothing to change.
    SetForegroundWindow(other.hwnd);
    EXPECT_TRUE(ActivateWindowAndWait(w.hwnd, HWND_TOP, 0));
    SetForegroundWindow(other.hwnd);
    EXPECT_TRUE(ActivateWindowAndWait(w.hwnd, HWND_TOP, 500));
    ForceForegroundWindow(other.hwnd);
    EXPECT_EQ(GetForegroundWindow(), other.hwnd);
}

TEST(WindowUtil, TaskbarTabAndReparent)
{
    TopWindow w(L"tab", 0, 0, 50, 50);
    // The tool-window style keeps a window off the taskbar, so hiding the tab sets it and showing
    // the tab clears it.
    SetTaskbarTab(w.hwnd, false);
    EXPECT_NE(GetWindowLongPtrW(w.hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    SetTaskbarTab(w.hwnd, true);
    EXPECT_EQ(GetWindowLongPtrW(w.hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);

    TopWindow parent(L"parent", 0, 0, 300, 300);
    HWND child = CreateWindowExW(0, TestClass(), L"child", WS_CHILD, 0, 0, 10, 10, w.hwnd, nullptr, nullptr, nullptr);
    ASSERT_TRUE(child);
    ReparentWindow(child, parent.hwnd);
    EXPECT_EQ(GetParent(child), parent.hwnd);
    EXPECT_TRUE(IsWindowEnabled(child));
}

TEST(WindowUtil, DpiAndMonitors)
{
    // The expected scale comes from the screen's own DPI, since it need not be 96, the value that
    // means a factor of 1.
    HDC dc = GetDC(nullptr);
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    EXPECT_DOUBLE_EQ(GetDpiScale(DpiAxis::Horizontal), dpiX / 96.0);
    EXPECT_DOUBLE_EQ(GetDpiScale(DpiAxis::Vertical), dpiY / 96.0);
    if (bv::headless::IsHeadless()) {
        // The factors are measured once: a later change of the screen's DPI is not seen.
        bv::headless::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 144, true}});
        HDC again = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(again, LOGPIXELSX), 144);
        ReleaseDC(nullptr, again);
        EXPECT_DOUBLE_EQ(GetDpiScale(DpiAxis::Horizontal), dpiX / 96.0);
        EXPECT_DOUBLE_EQ(GetDpiScale(DpiAxis::Vertical), dpiY / 96.0);
        // Puts a 96 DPI monitor back, so that the checks below and later tests do not run on the
        // 144 DPI one.
        bv::headless::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 96, true}});
    }
    const auto infos = GetMonitorInfos();
    EXPECT_EQ(GetMonitorCount(), static_cast<int>(infos.size()));
    ASSERT_FALSE(infos.empty());
    for (const auto& m : infos) {
        EXPECT_GT(m.rcMonitor.right - m.rcMonitor.left, 0);
        EXPECT_GE(m.rcWork.left, m.rcMonitor.left);
        EXPECT_LE(m.rcWork.bottom, m.rcMonitor.bottom);
    }
}
