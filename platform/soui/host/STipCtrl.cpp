// The toolkit's default tooltip: a top-most popup that does not take activation,
// shown 500 ms after the pointer settles on a window with a tip and hidden after 5 s,
// on a click, or when the pointer moves to another tip. Its window is made with the
// first tip it is given: every host has a tooltip, few of them ever show one.
#include "core/SApplication.h"
#include "host/SToolTip.h"
#include "win32/Input.h"
#include "win32/Paint.h"

namespace SOUI {

namespace {

// Runs one popup per tooltip object on two window timers. UpdateTip stores the tip's id, text and
// scale and starts the show timer; when that fires, WndProc calls Show, which measures the text,
// places the window by the cursor and starts the hide timer. Paint draws from the same stored text
// and scale. Hide stops both timers, so a new tip, a cleared tip or a click also cancels one still
// waiting.
constexpr UINT_PTR kShowTimer = 1, kHideTimer = 2;
constexpr UINT kShowDelay = 500, kHideDelay = 5000;
const wchar_t kTipClass[] = L"SOUI_TIPCTRL";

class STipCtrl : public IToolTip {
public:
    explicit STipCtrl(HWND owner) : m_owner(owner) {}
    ~STipCtrl() override
    {
        // The popup is owned by m_owner, so Windows may already have destroyed it along with that
        // window; the handle is then stale.
        if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    }

    void UpdateTip(const TIPID& id, CRect rc, LPCWSTR text, int scale) override
    {
        const SStringW t(text ? text : L"");
        // A repeated call leaves the running timers alone; otherwise it would restart the 500 ms
        // wait. ClearTip resets both values, so after it the same tip can be shown again.
        if (id == m_id && t == m_text) return;
        Hide();
        m_id = id;
        m_text = t;
        m_scale = scale;
        if (!m_text.IsEmpty() && MakeWindow()) ::SetTimer(m_hWnd, kShowTimer, kShowDelay, nullptr);
    }
    void ClearTip() override
    {
        m_id = TIPID{0, 0};
        m_text.Empty();
        Hide();
    }
    void RelayEvent(const MSG* msg) override
    {
        if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_MOUSEWHEEL) {
            // A click hides the tip; it comes back only for another window or text.
            Hide();
        }
    }
    BOOL PreTranslateMessage(MSG*) override { return FALSE; }
    HWND Hwnd() const { return m_hWnd; }
    const SStringW& Text() const { return m_text; }

private:
    bool MakeWindow()
    {
        if (m_hWnd) return true;
        WNDCLASSEXW wc{};
        if (!GetClassInfoExW(nullptr, kTipClass, &wc)) {
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &STipCtrl::WndProc;
            wc.lpszClassName = kTipClass;
            RegisterClassExW(&wc);
        }
        m_hWnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kTipClass, L"", WS_POPUP, 0, 0, 1, 1,
                                 m_owner, nullptr, nullptr, this);
        return m_hWnd != nullptr;
    }
    void Hide()
    {
        // Without a window there is neither a timer nor a tip shown (and a null window
        // would name the thread's own timers).
        if (!m_hWnd) return;
        ::KillTimer(m_hWnd, kShowTimer);
        ::KillTimer(m_hWnd, kHideTimer);
        if (::IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_HIDE);
    }
    // SetTimer repeats until killed, so the show timer is stopped first. An early return leaves
    // the tip hidden until UpdateTip brings another id or text.
    void Show()
    {
        ::KillTimer(m_hWnd, kShowTimer);
        SApplication* app = SApplication::getSingletonPtr();
        if (!app || m_text.IsEmpty()) return;
        CAutoRefPtr<IRenderTarget> rt;
        // This 1 by 1 target serves only to measure: DT_CALCRECT below sizes rc to the text
        // without drawing.
        if (!app->GetRenderFactory()->CreateRenderTarget(&rt, 1, 1)) return;
        rt->SelectObject(app->GetFont(L"", m_scale));
        // The text wraps at 400 pixels at scale 100, and at 400 * 150 / 100 = 600 at scale 150.
        CRect rc(0, 0, 400 * m_scale / 100, 1000);
        rt->DrawText(m_text.c_str(), m_text.GetLength(), &rc, DT_WORDBREAK | DT_CALCRECT);
        // Paint must use the same padding: the window is the measured text plus pad on each side,
        // and Paint takes pad off again, so the lines break as measured. At scale 150 pad is 9.
        const int pad = 6 * m_scale / 100;
        POINT pt{};
        ::GetCursorPos(&pt);
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, pt.x + 12, pt.y + 20, rc.Width() + 2 * pad, rc.Height() + 2 * pad,
                       SWP_NOACTIVATE);
        ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        ::SetTimer(m_hWnd, kHideTimer, kHideDelay, nullptr);
    }
    void Paint()
    {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even when there is no surface to draw on, since they
        // validate the window; without them Windows would keep sending WM_PAINT.
        BeginPaint(m_hWnd, &ps);
        SApplication* app = SApplication::getSingletonPtr();
        CAutoRefPtr<IRenderTarget> rt;
        if (app && GetWindowSurface(m_hWnd) && app->GetRenderFactory()->CreateRenderTargetOnSurface(&rt, GetWindowSurface(m_hWnd))) {
            RECT client{};
            ::GetClientRect(m_hWnd, &client);
            CRect rc(client);
            rt->BeginDraw();
            rt->FillSolidRect(&rc, RGBA(0x2A, 0x2C, 0x3C, 255));
            CAutoRefPtr<IPen> pen;
            app->GetRenderFactory()->CreatePen(&pen, PS_SOLID, RGBA(0x7C, 0x5C, 0xFF, 255), 1);
            rt->SelectObject(pen);
            rt->DrawRectangle(&rc);
            rt->SelectObject(app->GetFont(L"", m_scale));
            rt->SetTextColor(RGBA(0xE6, 0xE7, 0xEE, 255));
            const int pad = 6 * m_scale / 100;
            rc.DeflateRect(pad, pad);
            rt->DrawText(m_text.c_str(), m_text.GetLength(), &rc, DT_WORDBREAK);
            rt->EndDraw();
        }
        EndPaint(m_hWnd, &ps);
    }
    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
            // The object comes from the last argument of CreateWindowExW. Messages sent before
            // WM_NCCREATE find a null pointer and go to DefWindowProcW.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        auto* self = reinterpret_cast<STipCtrl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            if (msg == WM_TIMER && wParam == kShowTimer) { self->Show(); return 0; }
            if (msg == WM_TIMER && wParam == kHideTimer) { self->Hide(); return 0; }
            if (msg == WM_PAINT) { self->Paint(); return 0; }
            if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
            // Detaches the object so that no later message reaches it through the window.
            if (msg == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    HWND m_owner;
    HWND m_hWnd = nullptr;
    TIPID m_id{0, 0};
    SStringW m_text;
    int m_scale = 100;
};

class SDefToolTipFactory : public IToolTipFactory {
public:
    IToolTip* CreateToolTip(HWND owner) override { return new STipCtrl(owner); }
    // Deleting through the interface works because IToolTip has a virtual destructor; the tip must
    // come from new, as in CreateToolTip.
    void DestroyToolTip(IToolTip* tip) override { delete tip; }
};

}  // namespace

IToolTipFactory* DefaultToolTipFactory()
{
    static SDefToolTipFactory factory;
    return &factory;
}

IToolTipFactory* SApplication::GetToolTipFactory() const { return m_tipFactory ? m_tipFactory : DefaultToolTipFactory(); }

}  // namespace SOUI
