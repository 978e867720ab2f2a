/*
 * Loads a menu from XML into a flat item list and runs it as a modal popup. SMenuEx holds the
 * items, the picked id and the exit flag; SMenuExRoot, both window and message filter, reads them
 * through a back pointer and keeps the highlighted index itself. TrackPopupMenu owns the window
 * for one call, installs the filter and runs a nested loop on m_bExit. A pick, Escape or an
 * outside click leads to EndMenu, which stores the id and raises the flag; TrackPopupMenu then
 * removes the window and delivers the id.
 */
#include "controls/SMenuEx.h"

#include <algorithm>

#include "core/SApplication.h"
#include "host/SHostWnd.h"
#include "win32/Display.h"
#include "win32/Input.h"
#include "win32/Paint.h"

namespace SOUI {

namespace {
constexpr int kDefItemHeight = 28, kDefWidth = 160, kSepHeight = 9, kPadding = 4;
}  // namespace

// The menu's popup: a top-most host that takes no activation and draws the items.
class SMenuExRoot : public SHostWnd, public IMessageFilter {
public:
    SMenuExRoot(SMenuEx* menu, int scale) : SHostWnd(nullptr), m_menu(menu), m_scale(scale) {}
    ~SMenuExRoot() override { GetMsgLoop()->RemoveMessageFilter(this); }

    // Separators keep kSepHeight whatever itemHeight says. The division drops the fraction row by
    // row: at scale 150 an item of 28 gives 42 and a separator of 9 gives 13.
    int ItemHeight(const SMenuEx::Item& it) const
    {
        int h = kDefItemHeight;
        if (auto a = m_menu->m_style.first_child().attribute("itemHeight")) h = a.as_int(kDefItemHeight);
        return (it.separator ? kSepHeight : h) * m_scale / 100;
    }
    // Adds up the rounded rows instead of scaling a total, so the window ends where the painted
    // rows end. Two default items and a separator at scale 150 need 12 + 42 + 42 + 13 = 109
    // pixels.
    CSize MenuSize() const
    {
        int w = kDefWidth;
        if (auto a = m_menu->m_style.first_child().attribute("width")) w = a.as_int(kDefWidth);
        int h = 2 * kPadding * m_scale / 100;
        for (const auto& it : m_menu->m_items) h += ItemHeight(it);
        return CSize(w * m_scale / 100, h);
    }
    // The item at a client point, -1 for none (separators and disabled items included).
    int ItemAt(CPoint pt) const
    {
        // Only y counts. Rows are half open, so at scale 100 with the default height y = 31 is
        // still the first item and y = 32 the second.
        int y = kPadding * m_scale / 100;
        for (size_t i = 0; i < m_menu->m_items.size(); ++i) {
            const int h = ItemHeight(m_menu->m_items[i]);
            if (pt.y >= y && pt.y < y + h) {
                const auto& it = m_menu->m_items[i];
                return (it.separator || it.disabled) ? -1 : static_cast<int>(i);
            }
            y += h;
        }
        return -1;
    }
    void Pick(int index)
    {
        if (index < 0) return;
        m_menu->EndMenu(m_menu->m_items[static_cast<size_t>(index)].id);
    }
    void MoveHot(int step)
    {
        const int n = static_cast<int>(m_menu->m_items.size());
        for (int k = 1; k <= n; ++k) {
            // With nothing highlighted the search starts outside the list. For n = 3, Down gives
            // (-1 + 1 + 6) % 3 = 0 and Up gives (3 - 1 + 6) % 3 = 2. Adding n * 2 keeps the left
            // side of % from going negative, and k stops at n, so the search ends even when no
            // item can be chosen.
            const int i = ((m_hot < 0 ? (step > 0 ? -1 : n) : m_hot) + step * k + n * 2) % n;
            const auto& it = m_menu->m_items[static_cast<size_t>(i)];
            if (!it.separator && !it.disabled) {
                m_hot = i;
                ::InvalidateRect(m_hWnd, nullptr, FALSE);
                return;
            }
        }
    }
    // The popup takes no activation, so key messages are addressed to another window and have to
    // be caught here before they are dispatched.
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        switch (pMsg->message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (pMsg->hwnd != m_hWnd) {
                m_menu->EndMenu(0);  // a click outside closes the menu and is used up
                return TRUE;
            }
            return FALSE;
        case WM_KEYDOWN:
            if (pMsg->wParam == VK_ESCAPE) m_menu->EndMenu(0);
            else if (pMsg->wParam == VK_DOWN) MoveHot(1);
            else if (pMsg->wParam == VK_UP) MoveHot(-1);
            else if (pMsg->wParam == VK_RETURN) Pick(m_hot);
            return TRUE;  // the menu has the keyboard while it is open
        default: return FALSE;
        }
    }
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override
    {
        if (uMsg == WM_MOUSEMOVE) {
            // Mouse and keys share m_hot: a move onto a separator or disabled row clears it, and
            // Return then picks nothing.
            const int hot = ItemAt(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            if (hot != m_hot) {
                m_hot = hot;
                ::InvalidateRect(hWnd, nullptr, FALSE);
            }
            return TRUE;
        }
        if (uMsg == WM_LBUTTONUP) {
            Pick(ItemAt(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))));
            return TRUE;
        }
        if (uMsg == WM_PAINT) {
            PaintMenu();
            return TRUE;
        }
        return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }
    void PaintMenu()
    {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even without a surface to draw on, since they validate the
        // window; left invalid, it would get WM_PAINT again and again.
        BeginPaint(m_hWnd, &ps);
        SApplication* app = SApplication::getSingletonPtr();
        CAutoRefPtr<IRenderTarget> rt;
        if (app && GetWindowSurface(m_hWnd) && app->GetRenderFactory()->CreateRenderTargetOnSurface(&rt, GetWindowSurface(m_hWnd))) {
            const CRect all = GetClientRect();
            rt->BeginDraw();
            rt->FillSolidRect(&all, RGBA(0x1F, 0x21, 0x30, 255));
            CAutoRefPtr<IPen> pen;
            app->GetRenderFactory()->CreatePen(&pen, PS_SOLID, RGBA(0x3A, 0x3C, 0x50, 255), 1);
            rt->SelectObject(pen);
            rt->DrawRectangle(&all);
            rt->SelectObject(app->GetFont(L"", m_scale));
            // Has to walk the rows just as ItemAt does, or the highlight would drift from the row
            // under the pointer.
            int y = kPadding * m_scale / 100;
            for (size_t i = 0; i < m_menu->m_items.size(); ++i) {
                const auto& it = m_menu->m_items[i];
                const int h = ItemHeight(it);
                CRect rc(all.left + kPadding, y, all.right - kPadding, y + h);
                if (it.separator) {
                    const CRect line(rc.left + 4, rc.CenterPoint().y, rc.right - 4, rc.CenterPoint().y + 1);
                    rt->FillSolidRect(&line, RGBA(0x3A, 0x3C, 0x50, 255));
                } else {
                    if (static_cast<int>(i) == m_hot) rt->FillSolidRoundRect(&rc, POINT{4, 4}, RGBA(0x7C, 0x5C, 0xFF, 255));
                    rt->SetTextColor(it.disabled ? RGBA(0x70, 0x72, 0x80, 255) : RGBA(0xE6, 0xE7, 0xEE, 255));
                    CRect text = rc;
                    text.left += 24 * m_scale / 100;
                    if (it.checked) {
                        CRect mark(rc.left + 6, rc.CenterPoint().y - 3, rc.left + 12, rc.CenterPoint().y + 3);
                        rt->FillSolidEllipse(&mark, RGBA(0xE6, 0xE7, 0xEE, 255));
                    }
                    rt->DrawText(it.text.c_str(), it.text.GetLength(), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
                }
                y += h;
            }
            rt->EndDraw();
        }
        EndPaint(m_hWnd, &ps);
    }

    int m_hot = -1;

private:
    SMenuEx* m_menu;
    int m_scale;
};

SMenuEx::SMenuEx() = default;

SMenuEx::~SMenuEx()
{
    EndMenu(0);
}

BOOL SMenuEx::LoadMenu(const SStringW& resId)
{
    SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_document doc;
    SStringW type, name;
    SplitResId(resId, type, name, L"SMENUEX");
    if (!app || !app->LoadXmlDocment(doc, type, name)) return FALSE;
    return LoadMenu(doc.first_child());
}

BOOL SMenuEx::LoadMenu(pugi::xml_node menuNode)
{
    // A null node leaves the menu loaded before untouched.
    if (!menuNode) return FALSE;
    m_items.clear();
    m_style.reset();
    // Copies the element's name and attributes without its children, as the caller's document may
    // be gone by the time ItemHeight and MenuSize read them.
    pugi::xml_node style = m_style.append_child(menuNode.name());
    for (pugi::xml_attribute a = menuNode.first_attribute(); a; a = a.next_attribute()) style.append_copy(a);
    SApplication* app = SApplication::getSingletonPtr();
    for (pugi::xml_node n = menuNode.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        Item it;
        const SStringW tag = XmlName(n);
        if (tag.CompareNoCase(L"sep") == 0) {
            it.separator = true;
        } else if (tag.CompareNoCase(L"item") == 0) {
            // An item without an id gets 0, which the caller of TrackPopupMenu can't tell from
            // nothing picked.
            it.id = static_cast<UINT>(n.attribute("id").as_uint());
            SStringW text = n.attribute("text") ? S_CA2W(n.attribute("text").value()) : S_CA2W(n.text().get());
            text.Trim();
            text = AttrParse::String(text);
            it.text = app ? app->tr(text, L"menu") : text;
            it.disabled = n.attribute("disable") && AttrParse::Bool(S_CA2W(n.attribute("disable").value()));
            it.checked = n.attribute("check") && AttrParse::Bool(S_CA2W(n.attribute("check").value()));
        } else {
            continue;
        }
        m_items.push_back(it);
    }
    return TRUE;
}

HWND SMenuEx::GetPopupHwnd() const { return m_popup ? m_popup->m_hWnd : nullptr; }

void SMenuEx::EndMenu(UINT id)
{
    // The first call wins: once m_bExit is set, later calls can't change the result. With no popup
    // open nothing happens.
    if (!m_popup || m_bExit) return;
    m_result = id;
    m_bExit = true;
    // Just hidden here, as this can run inside the window's own message handler; TrackPopupMenu
    // destroys it. WM_NULL gives a loop that waits for input a message, and so a chance to see
    // m_bExit.
    if (m_popup->m_hWnd) {
        ::ShowWindow(m_popup->m_hWnd, SW_HIDE);
        ::PostMessageW(m_popup->m_hWnd, WM_NULL, 0, 0);
    }
}

UINT SMenuEx::TrackPopupMenu(UINT flags, int x, int y, HWND hOwner, int scale)
{
    // One popup per SMenuEx at a time; a second call meanwhile, or an empty menu, answers 0 like a
    // cancelled one.
    if (m_popup || m_items.empty()) return 0;
    if (scale <= 0) scale = 100;
    auto popup = std::make_unique<SMenuExRoot>(this, scale);
    const CSize size = popup->MenuSize();
    // On the screen of the point: flipped to the other side when it would leave it.
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST), &mi);
    const CRect work(mi.rcWork);
    int left = (flags & TPM_RIGHTALIGN) ? x - size.cx : x;
    int top = (flags & TPM_BOTTOMALIGN) ? y - size.cy : y;
    // With a work area ending at 1920, a menu 160 wide asked for at x = 1900 would reach 2060 and
    // so opens at 1740. The clamps come last and favour the left and top edges, so a menu too tall
    // for the screen still shows its first items.
    if (left + size.cx > work.right) left = x - size.cx;
    if (top + size.cy > work.bottom) top = y - size.cy;
    left = std::max<int>(work.left, left);
    top = std::max<int>(work.top, top);
    if (!popup->CreateEx(hOwner, WS_POPUP, WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, left, top, size.cx, size.cy))
        return 0;
    // Set before the loop runs: EndMenu ignores calls while m_popup is null, and the flag and id
    // of an earlier run must not end or answer this one.
    m_popup = popup.get();
    m_bExit = false;
    m_result = 0;
    popup->GetMsgLoop()->AddMessageFilter(popup.get());
    ::ShowWindow(popup->m_hWnd, SW_SHOWNOACTIVATE);
    popup->GetMsgLoop()->Run(&m_bExit);
    popup->GetMsgLoop()->RemoveMessageFilter(popup.get());
    popup->DestroyWindow();
    m_popup = nullptr;
    const UINT id = m_result;
    if (flags & TPM_RETURNCMD) return id;
    // Posted, so the owner handles it after this call has returned. WM_COMMAND carries 16 bits of
    // id; larger ids come through whole with TPM_RETURNCMD.
    if (id && hOwner && !(flags & TPM_NONOTIFY)) ::PostMessageW(hOwner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return 0;
}

}  // namespace SOUI
