// Geometry and state, z-order, painting, monitors and DPI, drops, clipboard and
// the file chooser on the headless back end.
#include <cairo.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>
#include "DropFiles.h"
#include "TestWindow.h"

using namespace wintest;
namespace hl = bv::headless;

namespace {

// Checks the headless window system against Win32 behaviour by driving real windows and reading
// back the messages, geometry and pixels they produce. The message record and hook behind Rec()
// and the monitor layout outlive a single test, so SetUp puts them back to a known start: empty
// record, no hook, one 96 DPI monitor whose work area is 40 px shorter than its 1080. Windows made
// through Make are collected and destroyed in TearDown. A test usually clears the record just
// before the step it measures, so that messages from creating the window don't count.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rec().Clear();
        // The hooks capture a test's local variables by reference, so one left in place would
        // reach into a test body that has already returned.
        Rec().hook = nullptr;
        hl::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true}});
    }
    void TearDown() override
    {
        // A handle here may already be gone, because its parent came earlier in the list or the
        // test destroyed it itself; the result is ignored for that reason.
        for (HWND h : made) DestroyWindow(h);
        // Handles what the destroyed windows left in the queue, so that it doesn't turn up in the
        // next test's record.
        Pump();
        // Repeated here because tests outside this fixture don't run SetUp and would otherwise
        // inherit a two-monitor layout.
        hl::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true}});
    }
    // The rectangle holds edges, not a size: {100, 100, 500, 400} is 400 x 300. For a child it is
    // relative to the parent's client area. The default popup style has no caption or border, so
    // window and client size are equal, which the coordinate checks rely on.
    HWND Make(RECT r, DWORD style = WS_POPUP | WS_VISIBLE, DWORD ex = 0, HWND parent = nullptr)
    {
        HWND h = MakeWindow(r, style, ex, parent);
        made.push_back(h);
        return h;
    }
    std::vector<HWND> made;
};

// Starts from zeros, so a failed call yields an empty rectangle that the comparisons will reject
// instead of stray values.
RECT Rect(HWND h)
{
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}
bool Same(RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

TEST_F(DesktopTest, MinimiseMaximiseRestore)
{
    HWND h = Make({100, 100, 500, 400});
    Rec().Clear();
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(h));
    // Minimising keeps the visible state; only SW_HIDE takes it away, as the end of the test
    // shows.
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_NE(GetForegroundWindow(), h);
    ASSERT_FALSE(Rec().Of(WM_SIZE).empty());
    EXPECT_EQ(Rec().Of(WM_SIZE).back().wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    // SC_RESTORE through the default procedure, as the single-instance hand-over does.
    SendMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(h));
    EXPECT_TRUE(Same(Rect(h), {100, 100, 500, 400}));
    ShowWindow(h, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(h));
    EXPECT_TRUE(Same(Rect(h), {0, 0, 1920, 1040}));  // the work area
    EXPECT_EQ(Rec().Of(WM_SIZE).back().wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    ShowWindow(h, SW_MINIMIZE);
    // Restoring undoes one step at a time: the first restore returns from minimised to maximised,
    // the second to the normal rectangle, which must survive both states.
    ShowWindow(h, SW_RESTORE);  // back to maximised, as Windows does
    EXPECT_TRUE(IsZoomed(h));
    ShowWindow(h, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(h));
    EXPECT_TRUE(Same(Rect(h), {100, 100, 500, 400}));
    EXPECT_EQ(Rec().Of(WM_SIZE).back().wParam, static_cast<WPARAM>(SIZE_RESTORED));
    // ShowWindow answers whether the window was visible before the call, not whether the call
    // worked; hence true for the first hide and false for the second.
    EXPECT_TRUE(ShowWindow(h, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_FALSE(ShowWindow(h, SW_HIDE));
}

TEST_F(DesktopTest, MoveSizeAndClientRectangle)
{
    HWND h = Make({10, 20, 110, 70});
    Rec().Clear();
    ASSERT_TRUE(MoveWindow(h, 200, 150, 300, 120, TRUE));
    // MoveWindow takes a width and a height: 200 + 300 = 500 and 150 + 120 = 270.
    EXPECT_TRUE(Same(Rect(h), {200, 150, 500, 270}));
    RECT c;
    GetClientRect(h, &c);
    EXPECT_TRUE(Same(c, {0, 0, 300, 120}));
    auto mv = Rec().Of(WM_MOVE);
    ASSERT_EQ(mv.size(), 1u);
    // WM_MOVE carries the client area's origin, which equals the window's left edge only because
    // this window has no frame.
    EXPECT_EQ(LOWORD(mv[0].lParam), 200);
    auto sz = Rec().Of(WM_SIZE);
    ASSERT_EQ(sz.size(), 1u);
    EXPECT_EQ(LOWORD(sz[0].lParam), 300);
    EXPECT_EQ(HIWORD(sz[0].lParam), 120);
    Rec().Clear();
    // The flags keep position, size and z-order, so the zeros passed for them are ignored.
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(Rec().Of(WM_SIZE).empty());  // nothing changed, nothing said
    HWND child = Make({10, 10, 40, 30}, WS_CHILD | WS_VISIBLE, 0, h);
    // The child's rectangle is offset by the parent's new origin: 200 + 10 = 210 and 150 + 10 =
    // 160, with its 30 x 20 size kept.
    EXPECT_TRUE(Same(Rect(child), {210, 160, 240, 180}));
    POINT p{5, 5};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 215);
    // Goes through screen coordinates to get from child to parent: 210 + 5 = 215 on the screen,
    // then 215 - 200 = 15 in the parent.
    ScreenToClient(h, &p);
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(WindowFromPoint({215, 165}), child);
    // x = 260 lies right of the child's edge at 240 but still inside the parent, so the parent is
    // hit.
    EXPECT_EQ(WindowFromPoint({260, 165}), h);
    EXPECT_EQ(GetParent(child), h);
    EXPECT_TRUE(IsChild(h, child));
}

TEST_F(DesktopTest, TopMostStaysInFrontAndNoTopMostLeavesIt)
{
    HWND a = Make({100, 100, 300, 300});
    HWND b = Make({150, 150, 350, 350});
    // The point lies in the overlap of both windows, 150 to 300 each way, so the answer depends on
    // z-order alone.
    EXPECT_EQ(WindowFromPoint({200, 200}), b);  // the newer one is on top
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(WindowFromPoint({200, 200}), a);
    EXPECT_TRUE(GetWindowLongPtrW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    BringWindowToTop(b);  // a normal window cannot rise above a top-most one
    EXPECT_EQ(WindowFromPoint({200, 200}), a);
    // The lift-without-staying pattern: top-most, then not top-most.
    SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(b, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(GetWindowLongPtrW(b, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Losing the top-most state leaves b in front of the normal windows but still behind a, which
    // is top-most.
    EXPECT_EQ(WindowFromPoint({200, 200}), a);
    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Needed because a, on leaving the top-most group, still stands in front of b among the normal
    // windows.
    BringWindowToTop(b);
    EXPECT_EQ(WindowFromPoint({200, 200}), b);
    // Hit testing passes over hidden windows, so the point falls through to a.
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(WindowFromPoint({200, 200}), a);
}

TEST_F(DesktopTest, InvalidationCoalescesIntoOnePaint)
{
    HWND h = Make({0, 0, 40, 30});
    // Gets the paint caused by creation out of the way before the hook starts counting.
    Pump();
    std::vector<RECT> painted;
    // The hook takes over a message by setting *handled; for the others it returns early and
    // leaves the flag alone, so they go on to the normal handling.
    Rec().hook = [&](HWND hwnd, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        if (m != WM_PAINT) return 0;
        *handled = true;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        painted.push_back(ps.rcPaint);
        cairo_t* cr = GetPaintCairo(dc);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_paint(cr);
        EndPaint(hwnd, &ps);
        return 0;
    };
    // The expected box is the union of both: left min(2, 20) = 2, top min(3, 5) = 3, right max(10,
    // 30) = 30, bottom max(10, 25) = 25.
    RECT r1{2, 3, 10, 10}, r2{20, 5, 30, 25};
    InvalidateRect(h, &r1, FALSE);
    InvalidateRect(h, &r2, FALSE);
    // Repeats an area already invalid; it must neither widen the box nor cause another paint.
    InvalidateRect(h, &r1, FALSE);
    int before = hl::PresentCount(h);
    Pump();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_TRUE(Same(painted[0], {2, 3, 30, 25}));
    EXPECT_EQ(hl::PresentCount(h), before + 1);
    // BeginPaint has validated the area, so a further run of the loop must find nothing to paint.
    Pump();
    EXPECT_EQ(painted.size(), 1u);
    // Only the invalid box was painted: red inside, untouched outside.
    cairo_surface_t* s = GetWindowSurface(h);
    ASSERT_NE(s, nullptr);
    auto px = [&](int x, int y) {
        // The stride is in bytes, so the row offset is added to the byte pointer before the cast
        // to 32-bit pixels.
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        return row[x];
    };
    // (15, 15) lies in neither r1 nor r2, only in the box around them. Red here shows that the
    // clip is the bounding box and not the two separate rectangles.
    EXPECT_EQ(px(15, 15), 0xFFFF0000u);
    // Outside the box the clip held cairo_paint back, so the pixel keeps its initial zero.
    EXPECT_EQ(px(35, 28), 0x00000000u);
    char path[] = "/tmp/bv-w1-pngXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is wanted; SavePng opens the path itself.
    close(fd);
    ASSERT_TRUE(hl::SavePng(h, path));
    cairo_surface_t* back = cairo_image_surface_create_from_png(path);
    ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(back), 40);
    EXPECT_EQ(cairo_image_surface_get_height(back), 30);
    // Reads the same pixel, (15, 15), from the file, so both the size and the contents are shown
    // to survive the round trip.
    auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(back) + 15 * cairo_image_surface_get_stride(back));
    EXPECT_EQ(row[15], 0xFFFF0000u);
    cairo_surface_destroy(back);
    unlink(path);
    // UpdateWindow paints at once, without the loop.
    InvalidateRect(h, nullptr, FALSE);
    // No Pump follows: the second entry in painted can only come from this call. The null
    // rectangle above makes the whole client area invalid.
    UpdateWindow(h);
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_TRUE(Same(painted[1], {0, 0, 40, 30}));
}

TEST_F(DesktopTest, MonitorsAndDpiFollowTheWindow)
{
    hl::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true},
                     {{1920, 0, 3840, 1440}, {1920, 0, 3840, 1400}, 144, false}});
    HWND h = Make({100, 100, 500, 400});
    EXPECT_EQ(GetDpiForWindow(h), 96u);
    MoveWindow(h, 2000, 100, 400, 300, FALSE);
    EXPECT_EQ(GetDpiForWindow(h), 144u);
    // Mostly on the second monitor: that one counts.
    MoveWindow(h, 1800, 100, 400, 300, FALSE);
    // The window spans 1800 to 2200: 120 px on the first monitor and 280 on the second. The larger
    // share decides, although the left corner is on the first.
    EXPECT_EQ(GetDpiForWindow(h), 144u);
    // The structure's size must be filled in before the call, as GetMonitorInfoW uses it to tell
    // which layout it was given.
    MONITORINFO mi{sizeof mi, {}, {}, 0};
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi));
    EXPECT_EQ(mi.rcWork.bottom, 1400);
    // Zero means that the primary flag is not set: this is the second monitor.
    EXPECT_EQ(mi.dwFlags, 0u);
    // The same kind of outside point gives null or the closest monitor, depending on the flag; the
    // next lines ask for the closest.
    EXPECT_EQ(MonitorFromPoint({5000, 5000}, MONITOR_DEFAULTTONULL), nullptr);
    HMONITOR nearest = MonitorFromPoint({5000, 100}, MONITOR_DEFAULTTONEAREST);
    GetMonitorInfoW(nearest, &mi);
    EXPECT_EQ(mi.rcMonitor.left, 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    // SM_CXSCREEN covers the primary monitor only, SM_CXVIRTUALSCREEN the span of both: 1920 +
    // 1920 = 3840.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3840);
    int count = 0;
    // The callback must convert to a plain function pointer, so it can't capture; the counter
    // travels through the LPARAM instead. Returning TRUE keeps the enumeration going.
    EnumDisplayMonitors(nullptr, nullptr, [](HMONITOR, HDC, LPRECT, LPARAM n) -> BOOL { ++*reinterpret_cast<int*>(n); return TRUE; },
                        reinterpret_cast<LPARAM>(&count));
    EXPECT_EQ(count, 2);
    HDC dc = GetDC(h);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 144);
    ReleaseDC(h, dc);
    // Maximising uses the work area of the window's own monitor.
    ShowWindow(h, SW_MAXIMIZE);
    EXPECT_TRUE(Same(Rect(h), {1920, 0, 3840, 1400}));
}

TEST_F(DesktopTest, SystemLibraryVersionIsModernWindows)
{
    // Starts at a non-zero value so that the check for 0 below proves the call wrote to it.
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeW(L"ntdll.dll", &handle);
    // 52 bytes is the size of VS_FIXEDFILEINFO, thirteen 32-bit fields.
    ASSERT_GE(size, 52u + 8u);
    EXPECT_EQ(handle, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(L"ntdll.dll", 0, size, block.data()));
    VS_FIXEDFILEINFO* fi = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fi), &len));
    ASSERT_GE(len, 52u);
    // Each version field packs two 16-bit parts: major and minor in the MS field, the build in the
    // upper half of the LS field. Together they read 10.0.19045.
    EXPECT_EQ(HIWORD(fi->dwFileVersionMS), 10);
    EXPECT_EQ(LOWORD(fi->dwFileVersionMS), 0);
    EXPECT_EQ(HIWORD(fi->dwFileVersionLS), 19045);
    // Only the root block can be queried. The call is given fi again, so checks on the fixed
    // information must stay above it.
    EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo", reinterpret_cast<void**>(&fi), &len));
    EXPECT_EQ(GetFileVersionInfoSizeW(L"kernel32.dll", &handle), 0u);
    EXPECT_FALSE(GetFileVersionInfoW(L"ntdll.dll", 0, 8, block.data()));  // too small
}

// A drop target as the main window's: records the calls, accepts by a flag.
struct TestTarget final : IDropTarget {
    std::vector<std::string> calls;
    std::vector<std::wstring> dropped;
    bool accept = true;
    // One reference stands for the test itself; registering adds one, and revoking or destroying
    // the window gives it back.
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID riid, void** o) override
    {
        if (riid == IID_IUnknown || riid == IID_IDropTarget) { *o = this; AddRef(); return S_OK; }
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Never deletes: the targets are local variables of a test, which also reads the count after
    // the last release.
    ULONG Release() override { return --refs; }
    HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override
    {
        calls.push_back("enter");
        *effect = accept ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINTL, DWORD* effect) override
    {
        calls.push_back("over");
        *effect = accept ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT DragLeave() override { calls.push_back("leave"); return S_OK; }
    HRESULT Drop(IDataObject* data, DWORD, POINTL, DWORD*) override
    {
        calls.push_back("drop");
        // Leaves the effect untouched, so the copy effect the test sees for a drop was settled
        // before this call.
        return bvtest::DroppedFiles(data, dropped) ? S_OK : S_FALSE;
    }
};

TEST_F(DesktopTest, DropsReachTheTargetUnderThePointer)
{
    HWND main = Make({100, 100, 500, 400});
    HWND area = Make({10, 10, 110, 110}, WS_CHILD | WS_VISIBLE, 0, main);
    HWND list = Make({200, 10, 300, 110}, WS_CHILD | WS_VISIBLE, 0, main);
    // On the screen, area covers 110 to 210 each way, list 300 to 400 by 110 to 210, and inner 310
    // to 350 by 120 to 160.
    HWND inner = Make({10, 10, 50, 50}, WS_CHILD | WS_VISIBLE, 0, list);  // no target of its own
    TestTarget ta, tl;
    ASSERT_EQ(RegisterDragDrop(area, &ta), S_OK);
    ASSERT_EQ(RegisterDragDrop(list, &tl), S_OK);
    EXPECT_EQ(RegisterDragDrop(area, &ta), DRAGDROP_E_ALREADYREGISTERED);
    // Still 2 after the refused second registration, which must not take a reference.
    EXPECT_EQ(ta.refs, 2u);
    std::vector<std::wstring> files{L"/music/a song.mp3", L"/video/clip.mkv"};
    // The point is inside main but in neither child, and main has no target of its own.
    EXPECT_EQ(hl::DragEnter(files, {400, 350}), static_cast<DWORD>(DROPEFFECT_NONE));  // nobody there
    EXPECT_EQ(hl::DragOver({150, 150}), static_cast<DWORD>(DROPEFFECT_COPY));      // into the area
    EXPECT_EQ(hl::DragOver({155, 150}), static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(hl::DragOver({320, 130}), static_cast<DWORD>(DROPEFFECT_COPY));      // over inner: the list's target
    EXPECT_EQ(hl::Drop({320, 130}), static_cast<DWORD>(DROPEFFECT_COPY));
    // The first move into a window reports enter, not over; moving on to the list ends with leave.
    // The drop follows the list's enter directly because the pointer didn't move in between.
    std::vector<std::string> wantArea{"enter", "over", "leave"};
    std::vector<std::string> wantList{"enter", "drop"};
    EXPECT_EQ(ta.calls, wantArea);
    EXPECT_EQ(tl.calls, wantList);
    EXPECT_EQ(tl.dropped, files);
    EXPECT_TRUE(ta.dropped.empty());
    // A refused drag drops nothing; a disabled window takes no drop.
    tl.calls.clear();
    tl.accept = false;
    hl::DragEnter(files, {320, 130});
    EXPECT_EQ(hl::Drop({320, 130}), static_cast<DWORD>(DROPEFFECT_NONE));
    // These are still the two files of the earlier drop.
    EXPECT_EQ(tl.dropped.size(), 2u);
    ta.calls.clear();
    // Disables only the top-level window; the area's own state is unchanged, yet its target must
    // not even see an enter.
    EnableWindow(main, FALSE);
    hl::DragEnter(files, {150, 150});
    EXPECT_EQ(hl::Drop({150, 150}), static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_TRUE(ta.calls.empty());
    EnableWindow(main, TRUE);
    EXPECT_EQ(RevokeDragDrop(area), S_OK);
    EXPECT_EQ(ta.refs, 1u);
    EXPECT_EQ(RevokeDragDrop(area), DRAGDROP_E_NOTREGISTERED);
    // Both targets are locals, so their registrations must end before the test returns: the area's
    // by the revoke above, the list's by destroying its parent here. TearDown will meet this
    // handle again.
    DestroyWindow(main);
    EXPECT_EQ(tl.refs, 1u);  // destroying the window gave its reference back
    (void)inner;
}

TEST_F(DesktopTest, WindowsThatAcceptFilesWithoutATargetGetDropFiles)
{
    HWND main = Make({100, 100, 500, 400});
    HWND child = Make({10, 20, 110, 120}, WS_CHILD | WS_VISIBLE, 0, main);
    HWND plain = Make({600, 100, 700, 200});
    DragAcceptFiles(main, TRUE);
    std::vector<std::wstring> files{L"/music/one.mp3", L"/music/两.flac"};
    const struct { POINT at; HWND want; } kCases[] = {
        {{150, 170}, main},   // over the child: its accepting top-level window takes it
        {{450, 350}, main},
        {{650, 150}, nullptr},  // accepts nothing
        {{900, 900}, nullptr},  // over no window at all
    };
    for (const auto& c : kCases) {
        Rec().Clear();
        hl::DragEnter(files, c.at);
        const DWORD effect = hl::Drop(c.at);
        // The message arrives through the queue, so it shows up in the record only after the loop
        // has run.
        Pump();
        auto got = Rec().Of(WM_DROPFILES);
        if (!c.want) {
            EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << c.at.x;
            EXPECT_TRUE(got.empty()) << c.at.x;
            continue;
        }
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY)) << c.at.x;
        ASSERT_EQ(got.size(), 1u) << c.at.x;
        EXPECT_EQ(got[0].hwnd, c.want);
        auto drop = reinterpret_cast<HDROP>(got[0].wParam);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
        for (UINT i = 0; i < 2; ++i) {
            wchar_t name[260];
            ASSERT_EQ(DragQueryFileW(drop, i, name, 260), files[i].size());
            EXPECT_EQ(std::wstring(name), files[i]);
        }
        POINT pt{};
        EXPECT_TRUE(DragQueryPoint(drop, &pt));
        // For the first case 150 - 100 = 50 and 170 - 100 = 70: measured from main's origin, even
        // though the pointer was over the child, whose own origin is at (110, 120).
        EXPECT_EQ(pt.x, c.at.x - 100);  // in the receiver's client coordinates
        EXPECT_EQ(pt.y, c.at.y - 100);
        // The receiver owns the block and frees it, so every query has to come before this.
        DragFinish(drop);
    }
    // A disabled window takes no drop, the old way either.
    EnableWindow(main, FALSE);
    Rec().Clear();
    hl::DragEnter(files, {450, 350});
    EXPECT_EQ(hl::Drop({450, 350}), static_cast<DWORD>(DROPEFFECT_NONE));
    Pump();
    EXPECT_TRUE(Rec().Of(WM_DROPFILES).empty());
    EnableWindow(main, TRUE);
    (void)child;
    (void)plain;
}

TEST_F(DesktopTest, HDropBlockAnswersCountLengthsAndTruncates)
{
    const wchar_t* paths[] = {L"/a/b.wav", L"/c/顶.flac"};
    HGLOBAL mem = CreateHDrop(paths, 2, POINT{3, 4});
    auto drop = static_cast<HDROP>(mem);
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    // With no buffer the call returns the length in characters without the terminator; the
    // non-ASCII letter counts once, which makes nine.
    EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), 9u);
    wchar_t small[4];
    // Four places hold three characters and the terminator, and the result is the number copied,
    // not the full length.
    EXPECT_EQ(DragQueryFileW(drop, 0, small, 4), 3u);
    EXPECT_STREQ(small, L"/a/");
    // The valid indices are 0 and 1; one past the end answers 0.
    EXPECT_EQ(DragQueryFileW(drop, 2, small, 4), 0u);
    POINT pt;
    EXPECT_TRUE(DragQueryPoint(drop, &pt));
    EXPECT_EQ(pt.y, 4);
    DragFinish(drop);
}

TEST_F(DesktopTest, ClipboardTextRoundTrip)
{
    HWND h = Make({0, 0, 10, 10});
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(h));
    EXPECT_TRUE(EmptyClipboard());
    std::wstring text = L"人声 vocals";
    // One more character than the text, for the terminator that readers of CF_UNICODETEXT depend
    // on.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::wmemcpy(static_cast<wchar_t*>(GlobalLock(mem)), text.c_str(), text.size() + 1);
    GlobalUnlock(mem);
    // On success the clipboard owns the memory, which is why the test never frees it.
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT, mem), nullptr);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto* got = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::wstring(got), text);
    // Only the wide text was stored; the narrow form is converted from it on request.
    auto* narrow = static_cast<const char*>(GetClipboardData(CF_TEXT));
    EXPECT_STREQ(narrow, "人声 vocals");
    EXPECT_EQ(GetClipboardData(CF_HDROP), nullptr);
    CloseClipboard();
}

TEST_F(DesktopTest, FileChooserIsScriptedAndFiltersIgnoreCase)
{
    HWND owner = Make({0, 0, 100, 100});
    bool ownerEnabledDuring = true;
    FileDialogRequest seen;
    // The script stands in for the user: it fills the list and returns 1 to accept or 0 to cancel.
    // It notes the owner's state from inside the call, the only moment at which the owner should
    // be disabled.
    hl::SetFileDialogScript([&](const FileDialogRequest& r, std::vector<std::wstring>* out) {
        seen = r;
        ownerEnabledDuring = IsWindowEnabled(owner) != FALSE;
        if (r.pickFolders) { out->push_back(L"/home/u/Music/"); return 1; }
        out->assign({L"/x/1.mp3", L"/x/2.MP3", L"/x/3.wav"});
        return 1;
    });
    FileDialogRequest req;
    req.owner = owner;
    req.multiSelect = true;
    req.initialFolder = L"/x";
    req.filters = {{L"Audio", L"*.mp3;*.wav"}};
    std::vector<std::wstring> out;
    EXPECT_EQ(RunFileDialog(req, &out), 1);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_FALSE(ownerEnabledDuring);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(seen.initialFolder, L"/x");
    req.pickFolders = true;
    req.multiSelect = false;
    // The list still holds three names from the first run; the single result shows that it is
    // replaced, not appended to.
    EXPECT_EQ(RunFileDialog(req, &out), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], L"/home/u/Music");  // no trailing separator
    hl::SetFileDialogScript([](const FileDialogRequest&, std::vector<std::wstring>*) { return 0; });
    EXPECT_EQ(RunFileDialog(req, &out), 0);
    EXPECT_TRUE(out.empty());
    // The first script captured locals by reference and SetUp doesn't reset scripts, so none may
    // stay behind. Without one the dialog answers -1, distinct from the 0 of a cancel.
    hl::SetFileDialogScript(nullptr);
    EXPECT_EQ(RunFileDialog(req, &out), -1);

    const struct { const wchar_t* patterns; const wchar_t* name; bool want; } cases[] = {
        {L"*.mp3;*.wav", L"song.MP3", true},
        {L"*.mp3;*.wav", L"song.Wav", true},
        {L"*.mp3;*.wav", L"song.mp3.txt", false},
        {L"*.mp3; *.flac", L"a.FLAC", true},
        {L"*.*", L"anything", true},
        {L"track??.ape", L"track07.APE", true},
        {L"track??.ape", L"track7.ape", false},
        {L"", L"a.mp3", false},
        {L" ; *.ogg ;", L"x.OGG", true},   // blank and empty entries are skipped
        {L" ; ;", L"x.ogg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FileDialogFilterMatches(c.patterns, c.name), c.want) << c.patterns << " " << c.name;
}

}  // namespace

namespace {

TEST_F(DesktopTest, MovingToAMonitorOfAnotherDpiSendsDpiChanged)
{
    hl::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true},
                     {{1920, 0, 3840, 1440}, {1920, 0, 3840, 1400}, 144, false}});
    HWND h = Make({100, 100, 700, 500});
    RECT suggested{};
    Rec().hook = [&](HWND hwnd, UINT m, WPARAM, LPARAM lp, bool* handled) -> LRESULT {
        if (m != WM_DPICHANGED) return 0;
        *handled = true;
        // Copies the rectangle, since the pointer is meant for use during the message. The hook
        // only notes the suggestion and doesn't resize the window.
        suggested = *reinterpret_cast<RECT*>(lp);
        return 0;
    };
    Rec().Clear();
    MoveWindow(h, 100, 200, 600, 400, FALSE);  // same monitor: nothing
    EXPECT_TRUE(Rec().Of(WM_DPICHANGED).empty());
    MoveWindow(h, 2000, 100, 600, 400, FALSE);
    auto d = Rec().Of(WM_DPICHANGED);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(HIWORD(d[0].wParam), 144);
    EXPECT_EQ(LOWORD(d[0].wParam), 144);
    EXPECT_TRUE(Same(suggested, {2000, 100, 2900, 700}));  // 600 x 400 at 150 %
    // The way back scales by 96 / 144: 900 becomes 600 and 600 becomes 400, at the new position.
    // The record wasn't cleared, so this message is the second one.
    MoveWindow(h, 100, 100, 900, 600, FALSE);
    d = Rec().Of(WM_DPICHANGED);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(HIWORD(d[1].wParam), 96);
    EXPECT_TRUE(Same(suggested, {100, 100, 700, 500}));
}

TEST_F(DesktopTest, CaptionAndBorderHitsBecomeNonClientMessagesThatMoveAndSize)
{
    HWND h = Make({100, 100, 500, 400});
    // A frameless window that reports a 30 px caption and a 4 px right border.
    Rec().hook = [&](HWND, UINT m, WPARAM, LPARAM lp, bool* handled) -> LRESULT {
        if (m != WM_NCHITTEST) return 0;
        *handled = true;
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ScreenToClient(h, &p);
        // Checked before the caption, so the top right corner counts as border. The client area is
        // 400 px wide, which leaves x = 396 to 399 for it.
        if (p.x >= 396) return HTRIGHT;
        if (p.y < 30) return HTCAPTION;
        return HTCLIENT;
    };
    Pump();
    Rec().Clear();
    // The counter is compared with its value before the press, not with zero.
    int drags = hl::MoveDragCount(h);
    // (200, 110) is (100, 10) in the client area, within the 30 px caption.
    hl::MouseDown(hl::Button::Left, {200, 110});
    Pump();
    auto nc = Rec().Of(WM_NCLBUTTONDOWN);
    ASSERT_EQ(nc.size(), 1u);
    EXPECT_EQ(nc[0].wParam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(GET_X_LPARAM(nc[0].lParam), 200);  // screen coordinates
    EXPECT_TRUE(Rec().Of(WM_LBUTTONDOWN).empty());
    EXPECT_EQ(hl::MoveDragCount(h), drags + 1);
    EXPECT_EQ(Rec().Of(WM_SETCURSOR).back().lParam & 0xFFFF, HTCAPTION);
    hl::MouseUp(hl::Button::Left, {200, 110});
    // Moves the clock on between presses, so that they aren't taken for a double click.
    hl::AdvanceClock(1000);
    // Client x is 498 - 100 = 398, inside the right border.
    hl::MouseDown(hl::Button::Left, {498, 300});
    hl::MouseUp(hl::Button::Left, {498, 300});
    hl::AdvanceClock(1000);
    hl::Click(hl::Button::Left, {300, 300});
    Pump();
    EXPECT_EQ(hl::LastResizeEdge(h), HTRIGHT);
    auto client = Rec().Of(WM_LBUTTONDOWN);
    // Of the three presses only the last hit the client area; its x is in client coordinates, 300
    // - 100 = 200.
    ASSERT_EQ(client.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(client[0].lParam), 200);
    // SC_SIZE with an edge starts the same drag.
    SendMessageW(h, WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMLEFT, 0);
    // The WMSZ edge in the low bits of the command comes out as the matching hit-test code.
    EXPECT_EQ(hl::LastResizeEdge(h), HTBOTTOMLEFT);
}

}  // namespace

namespace {

TEST_F(DesktopTest, MessageBoxAnswersTheScriptOrTheDefaultButton)
{
    HWND owner = Make({0, 0, 100, 100});
    const struct { UINT type; int want; } defaults[] = {
        {MB_OK, IDOK}, {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL}, {MB_YESNO, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
    };
    // With no script set, the button named by MB_DEFBUTTONn answers, counted from the left: the
    // third of Yes, No, Cancel is Cancel. The icon flag has no influence.
    for (const auto& c : defaults) EXPECT_EQ(MessageBoxW(owner, L"x", L"y", c.type), c.want) << c.type;
    std::wstring seenText, seenCaption;
    bool ownerEnabled = true;
    hl::SetMessageBoxScript([&](HWND o, const std::wstring& text, const std::wstring& caption, UINT) {
        seenText = text;
        seenCaption = caption;
        ownerEnabled = IsWindowEnabled(o) != FALSE;
        // Differs from the default of MB_YESNO, which is Yes, so the answer can only have come
        // from the script.
        return IDNO;
    });
    EXPECT_EQ(MessageBoxW(owner, L"Error:主窗口无法注册拖拽", L"提示", MB_YESNO), IDNO);
    EXPECT_EQ(seenText, L"Error:主窗口无法注册拖拽");
    EXPECT_EQ(seenCaption, L"提示");
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The script refers to this test's locals and SetUp doesn't remove it, so it has to go before
    // the test returns.
    hl::SetMessageBoxScript(nullptr);
}

TEST_F(DesktopTest, TaskbarListAddsAndRemovesTheEntry)
{
    HWND h = Make({0, 0, 100, 100});
    ITaskbarList* list = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList, reinterpret_cast<void**>(&list)), S_OK);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->HrInit(), S_OK);
    EXPECT_TRUE(hl::TaskbarEntry(h));
    EXPECT_EQ(list->DeleteTab(h), S_OK);
    EXPECT_FALSE(hl::TaskbarEntry(h));
    EXPECT_EQ(list->AddTab(h), S_OK);
    EXPECT_TRUE(hl::TaskbarEntry(h));
    // A handle value that belongs to no window must be refused.
    EXPECT_EQ(list->AddTab(reinterpret_cast<HWND>(0x7FFFFFF0)), E_INVALIDARG);
    list->Release();
    // Starts non-null, so that the check below proves a failed creation clears the pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(IID_IDropTarget, nullptr, CLSCTX_ALL, IID_IUnknown, &other), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(other, nullptr);
}

}  // namespace

#include "win32/LibraryNames.h"

namespace {

// Runs without the fixture, so it sets the monitor layout and destroys its window itself.
TEST(LibraryNamesTest, TableRowsAndSystemExports)
{
    using bv::win32::LibraryKind;
    const struct { const wchar_t* name; bool found; LibraryKind kind; const char* file; } cases[] = {
        {L"render-skia.dll", true, LibraryKind::Component, "soui-render-cairo"},
        {L"IMGDECODER-GDIP", true, LibraryKind::Component, "soui-imgdecoder-gdkpixbuf"},
        {L"C:\\app\\MediaInfo.dll", true, LibraryKind::SharedLibrary, "libmediainfo.so.0"},
        {L"User32.dll", true, LibraryKind::System, nullptr},
        {L"node.dll", true, LibraryKind::Component, "wke-webkitgtk"},
        {L"nosuch.dll", false, LibraryKind::System, nullptr},
    };
    for (const auto& c : cases) {
        // The lookup ignores case, a leading path and a missing .dll ending. For a name without a
        // row the kind in the table isn't compared.
        auto* row = bv::win32::FindLibraryName(c.name);
        ASSERT_EQ(row != nullptr, c.found);
        if (!row) continue;
        EXPECT_EQ(row->kind, c.kind);
        if (c.file) {
            EXPECT_STREQ(row->file, c.file);
        }
    }
    // GetDpiForWindow through the table, as the DPI detection calls it.
    hl::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144, true}});
    HWND h = MakeWindow({10, 10, 100, 100}, WS_POPUP);
    using Fn = UINT (*)(HWND);
    auto fn = reinterpret_cast<Fn>(bv::win32::SystemLibraryExport(L"User32.dll", "GetDpiForWindow"));
    ASSERT_NE(fn, nullptr);
    // 144 comes from the monitor set above, which shows that the exported function is the working
    // one and not a mere placeholder address.
    EXPECT_EQ(fn(h), 144u);
    EXPECT_NE(bv::win32::SystemLibraryExport(L"shcore", "GetDpiForMonitor"), nullptr);
    // A known library doesn't make a name known: an export that isn't offered gives null, and a
    // caller has to check for it.
    EXPECT_EQ(bv::win32::SystemLibraryExport(L"kernel32", "IsWow64Process"), nullptr);
    EXPECT_EQ(bv::win32::SystemLibraryExport(L"user32", "NoSuchExport"), nullptr);
    DestroyWindow(h);
    hl::SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true}});
}

}  // namespace
