#pragma once
// The program's user interface on the headless back end, for tests: the cairo render
// factory, the application object with the own controls registered and the program's
// embedded resources installed (the test program embeds resources/), layouts in dp.
// It queues work that runs inside a modal loop; the input, pump, clock, pixel and PNG
// helpers come from HeadlessUiTest.
#include <functional>
#include <memory>
#include <string>

#include "ControlRegistration.h"
#include "ThemeLoader.h"
#include "core/SApplication.h"
#include "headless/HeadlessUiTest.h"

namespace uitest {

class UiTest : public headlesstest::HeadlessUiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // One 1920 x 1080 monitor at that DPI (96 is 100 %).
    static void SetMonitorDpi(UINT dpi);
    // Runs fn on the UI thread from the message loop (inside whatever modal loop runs).
    static void RunLater(std::function<void()> fn);

    SOUI::CAutoRefPtr<SOUI::IRenderFactory> factory;
    std::unique_ptr<SOUI::SApplication> app;
    RegistrationReport registration;
    std::unique_ptr<UiResources> resources;
};

}  // namespace uitest
