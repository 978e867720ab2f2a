#pragma once
// The program's user interface on the headless back end, for tests: the cairo render
// factory, the application object with the own controls registered and the program's
// embedded resources installed (the test program embeds resources/), layouts in dp.
// Helpers drive windows with scripted input in client coordinates, queue work that runs
// inside a modal loop, and save windows as PNG.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ControlRegistration.h"
#include "ThemeLoader.h"
#include "core/SApplication.h"
#include "win32/Headless.h"
#include "win32/Windows.h"

namespace uitest {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One 1920 x 1080 monitor at that DPI (96 is 100 %).
    static void SetMonitorDpi(UINT dpi);
    // Runs every ready message through the application's loop (and its filters).
    static void Pump();
    // Runs fn on the UI thread from the message loop (inside whatever modal loop runs).
    static void RunLater(std::function<void()> fn);
    static POINT Screen(HWND hwnd, POINT client);
    static void Click(HWND hwnd, POINT client);
    static void MouseMove(HWND hwnd, POINT client);
    static void Key(UINT vk, wchar_t ch = 0);
    // Moves the virtual clock in 10 ms steps, pumping after each.
    static void Advance(unsigned ms);
    // Saves the window's pixels to <png dir>/<name>.png; answers the path (empty on failure).
    static std::string SavePng(HWND hwnd, const std::string& name);
    static uint32_t Pixel(HWND hwnd, int x, int y);

    SOUI::CAutoRefPtr<SOUI::IRenderFactory> factory;
    std::unique_ptr<SOUI::SApplication> app;
    RegistrationReport registration;
    std::unique_ptr<UiResources> resources;
};

}  // namespace uitest
