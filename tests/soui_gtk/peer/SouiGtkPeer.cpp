// The toolkit on the GTK back end, for the Xvfb test: a host built from an XML layout
// at (40, 40); it prints "ready X Y" with the button's centre in screen coordinates,
// and "command ID" when the button's command reaches the host's event map.
#include <cstdio>

#include "core/SApplication.h"
#include "core/SResProvider.h"
#include "host/SHostWnd.h"
#include "win32/Windows.h"

using namespace SOUI;

namespace {

class SmokeHost : public SHostWnd {
public:
    SmokeHost() : SHostWnd(L"LAYOUT:smoke") {}
    void OnGo()
    {
        std::printf("command %d\n", FindChildByName(L"btn_go")->GetID());
        std::fflush(stdout);
        DestroyWindow();
    }

protected:
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"btn_go", OnGo)
    EVENT_MAP_END()
};

}  // namespace

int main()
{
    CAutoRefPtr<IRenderFactory> factory;
    if (!CreateRenderFactory_Cairo(&factory)) return 2;
    SApplication app(factory, nullptr, L"SouiGtkSmoke");
    CAutoRefPtr<SResProviderPE> res;
    res.Attach(new SResProviderPE(factory));
    res->Init(0, 0);
    app.AddResProvider(res, nullptr);
    SmokeHost host;
    if (!host.Create(nullptr, 40, 40, 0, 0)) return 3;
    host.ShowWindow(SW_SHOWNORMAL);
    UpdateWindow(host.m_hWnd);
    POINT pt = host.FindChildByName(L"btn_go")->GetWindowRect().CenterPoint();
    ClientToScreen(host.m_hWnd, &pt);
    std::printf("ready %d %d\n", static_cast<int>(pt.x), static_cast<int>(pt.y));
    std::fflush(stdout);
    // The loop runs until the click has destroyed the window.
    MSG msg;
    while (::IsWindow(host.m_hWnd) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
