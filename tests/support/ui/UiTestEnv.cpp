#include "ui/UiTestEnv.h"

#include <cairo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "core/SLayoutSize.h"
#include "win32/Window.h"

namespace uitest {

namespace {

// A message-only helper window that runs queued functions.
constexpr UINT kRunMsg = WM_APP + 0x3A1;

LRESULT RunnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kRunMsg) {
        std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lParam));
        (*fn)();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND Runner()
{
    static HWND hwnd = nullptr;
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

void UiTest::Pump()
{
    for (int i = 0; i < 50; ++i) {
        int n = SOUI::SApplication::getSingletonPtr() ? SOUI::SApplication::getSingleton().GetMsgLoop()->DispatchPending()
                                                      : bv::headless::Pump();
        if (n == 0) break;
    }
}

void UiTest::RunLater(std::function<void()> fn)
{
    PostMessageW(Runner(), kRunMsg, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(fn))));
}

POINT UiTest::Screen(HWND hwnd, POINT client)
{
    ClientToScreen(hwnd, &client);
    return client;
}

void UiTest::Click(HWND hwnd, POINT client)
{
    bv::headless::MouseMove(Screen(hwnd, client));
    Pump();
    bv::headless::Click(bv::headless::Button::Left, Screen(hwnd, client));
    Pump();
}

void UiTest::MouseMove(HWND hwnd, POINT client)
{
    bv::headless::MouseMove(Screen(hwnd, client));
    Pump();
}

void UiTest::Key(UINT vk, wchar_t ch)
{
    bv::headless::KeyDown(vk, ch);
    bv::headless::KeyUp(vk);
    Pump();
}

void UiTest::Advance(unsigned ms)
{
    for (unsigned t = 0; t < ms; t += 10) {
        bv::headless::AdvanceClock(10);
        Pump();
    }
}

std::string UiTest::SavePng(HWND hwnd, const std::string& name)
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

uint32_t UiTest::Pixel(HWND hwnd, int x, int y)
{
    cairo_surface_t* s = GetWindowSurface(hwnd);
    if (!s) return 0;
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t v = 0;
    std::memcpy(&v, row + x * 4, 4);
    return v;
}

}  // namespace uitest
