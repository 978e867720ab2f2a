/*
 * Turns input in client coordinates into calls of the headless back end and runs the messages that
 * follow before returning, so a test can check the effect on its next line. The mouse helpers
 * convert their points through Screen, and all input ends in Pump, which drains the application's
 * loop and the back end's queue in turn. The pixel readers have the window paint first.
 */
#include "headless/HeadlessUiTest.h"

#include <cairo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "core/SApplication.h"
#include "win32/Window.h"

namespace headlesstest {

void HeadlessUiTest::Pump()
{
    SOUI::SApplication* app = SOUI::SApplication::getSingletonPtr();
    // Timers come due only when something looks at the queue; the headless pump does.
    for (int round = 0; round < 50; ++round) {
        // Without an application only the back end's queue is drained. The limit of 50 rounds ends
        // the call even when handlers keep posting new messages.
        int n = app ? app->GetMsgLoop()->DispatchPending() : 0;
        n += bv::headless::Pump();
        if (n == 0) break;
    }
}

POINT HeadlessUiTest::Screen(HWND hwnd, POINT client)
{
    ClientToScreen(hwnd, &client);
    return client;
}

void HeadlessUiTest::Click(HWND hwnd, POINT client)
{
    bv::headless::MouseMove(Screen(hwnd, client));
    Pump();
    // The point is converted again because handling the hover may have moved the window.
    bv::headless::Click(bv::headless::Button::Left, Screen(hwnd, client));
    Pump();
}

void HeadlessUiTest::MouseDown(HWND hwnd, POINT client)
{
    bv::headless::MouseDown(bv::headless::Button::Left, Screen(hwnd, client));
    Pump();
}

void HeadlessUiTest::MouseUp(HWND hwnd, POINT client)
{
    bv::headless::MouseUp(bv::headless::Button::Left, Screen(hwnd, client));
    Pump();
}

void HeadlessUiTest::MouseMove(HWND hwnd, POINT client)
{
    bv::headless::MouseMove(Screen(hwnd, client));
    Pump();
}

void HeadlessUiTest::Key(UINT vk, wchar_t ch)
{
    bv::headless::KeyDown(vk, ch);
    bv::headless::KeyUp(vk);
    Pump();
}

void HeadlessUiTest::Advance(unsigned ms)
{
    // The time is rounded up to whole steps: 25 ms runs at t = 0, 10 and 20 and moves the clock by
    // 30.
    for (unsigned t = 0; t < ms; t += 10) {
        bv::headless::AdvanceClock(10);
        Pump();
    }
}

uint32_t HeadlessUiTest::Pixel(HWND hwnd, int x, int y)
{
    UpdateWindow(hwnd);
    cairo_surface_t* s = GetWindowSurface(hwnd);
    if (!s) return 0;
    cairo_surface_flush(s);
    // Rows are stride bytes apart, which may be more than width * 4. The point must lie inside the
    // surface.
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t v = 0;
    std::memcpy(&v, row + x * 4, 4);
    return v;
}

std::string HeadlessUiTest::SavePng(HWND hwnd, const std::string& name)
{
    const char* dir = std::getenv("BV_UI_PNG_DIR");
    std::string folder = dir && *dir ? dir : "ui_png";
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name + ".png";
    // Paint what is pending first.
    UpdateWindow(hwnd);
    Pump();
    return bv::headless::SavePng(hwnd, path) ? path : std::string();
}

}  // namespace headlesstest
