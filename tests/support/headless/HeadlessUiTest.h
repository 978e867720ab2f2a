#pragma once
// The base of every user-interface test fixture on the headless back end: scripted
// input in a window's client coordinates, the message pump, the virtual clock, and
// the window's pixels. The fixtures that build an application on top of it (the
// toolkit's and the program's) add only their own set-up.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "win32/Headless.h"
#include "win32/Windows.h"

namespace headlesstest {

class HeadlessUiTest : public ::testing::Test {
protected:
    // Runs the ready messages through the application's loop (its message filters too)
    // and the back end's queue, until both are empty.
    static void Pump();
    static POINT Screen(HWND hwnd, POINT client);
    // A left click: the pointer moves there first (its hover is handled), then clicks.
    static void Click(HWND hwnd, POINT client);
    static void MouseDown(HWND hwnd, POINT client);
    static void MouseUp(HWND hwnd, POINT client);
    static void MouseMove(HWND hwnd, POINT client);
    static void Key(UINT vk, wchar_t ch = 0);
    // Moves the virtual clock in 10 ms steps, pumping after each.
    static void Advance(unsigned ms);
    // The pixel of a window's surface (client coordinates) as 0xAARRGGBB, after the
    // window has painted what is pending; 0 without a surface.
    static uint32_t Pixel(HWND hwnd, int x, int y);
    // Saves the window's pixels to <png dir>/<name>.png ($BV_UI_PNG_DIR, else
    // "ui_png"); answers the path (empty on failure).
    static std::string SavePng(HWND hwnd, const std::string& name);
};

}  // namespace headlesstest
