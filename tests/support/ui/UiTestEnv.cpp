/*
 * Brings up the program's user interface for each test and takes it down again, dropping
 * resources, application and factory in the reverse order of their making. RunLater passes a
 * heap-allocated function through the message queue to a helper window, whose procedure runs and
 * frees it.
 */
#include "ui/UiTestEnv.h"

#include "core/SLayoutSize.h"
#include "win32/Window.h"

namespace uitest {

namespace {

// A message-only helper window that runs queued functions.
constexpr UINT kRunMsg = WM_APP + 0x3A1;

LRESULT RunnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kRunMsg) {
        // The message owns the function; it stays alive while it runs, even through a nested loop,
        // and is freed afterwards.
        std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lParam));
        (*fn)();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND Runner()
{
    static HWND hwnd = nullptr;
    // The window is shared by all tests and made anew if it has been destroyed meanwhile.
    if (hwnd && IsWindow(hwnd)) return hwnd;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &RunnerProc;
    wc.lpszClassName = L"UiTestRunner";
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, L"UiTestRunner", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    return hwnd;
}

}  // namespace

void UiTest::SetUp()
{
    ASSERT_TRUE(bv::headless::IsHeadless());
    SetMonitorDpi(96);
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::dp);
    ASSERT_TRUE(SOUI::CreateRenderFactory_Cairo(&factory));
    SOUI::CAutoRefPtr<SOUI::IImgDecoderFactory> decoders;
    if (SOUI::CreateImgDecoderFactory_Pixbuf(&decoders)) factory->SetImgDecoderFactory(decoders);
    app = std::make_unique<SOUI::SApplication>(factory, nullptr, L"MainClsBREVINDO");
    registration = RegisterOwnControls(*app);
    resources = InstallUiResources(*app, nullptr);
}

void UiTest::TearDown()
{
    Pump();
    // The monitor set-up outlives the fixture, so a test's own DPI must not reach the next one.
    SetMonitorDpi(96);
    resources.reset();
    app.reset();
    factory = nullptr;
    SOUI::SLayoutSize::setDefUnit(SOUI::SLayoutSize::px);
}

void UiTest::SetMonitorDpi(UINT dpi)
{
    bv::win32::MonitorDesc m{};
    m.rect = RECT{0, 0, 1920, 1080};
    m.work = RECT{0, 0, 1920, 1040};
    m.dpi = dpi;
    m.primary = true;
    bv::headless::SetMonitors({m});
}

void UiTest::RunLater(std::function<void()> fn)
{
    // Posting returns before fn runs, so a test can queue it first and then enter a modal loop.
    // What fn refers to must live until then.
    PostMessageW(Runner(), kRunMsg, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(fn))));
}

}  // namespace uitest
