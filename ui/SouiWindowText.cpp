/*
 * Measures and shortens text in a window's own font, and offers small helpers for edits and list
 * boxes. The shortening functions build a temporary render target, wrap it as a measuring callback
 * and leave the choice of characters to the shared algorithms. If no target can be made, they
 * return the text unchanged.
 */
#include "SouiWindowText.h"

#include "SystemUtil.h"
#include "core/SApplication.h"
#include "controls/SEdit.h"
#include "controls/SListBox.h"
#include "window/SWindow.h"

using namespace SOUI;

namespace {

// A render target with the window's font selected, or null.
CAutoRefPtr<IRenderTarget> MeasuringTarget(SWindow* wnd)
{
    // One pixel is enough, because the target only measures and is not drawn on.
    CAutoRefPtr<IRenderTarget> rt;
    SApplication* app = SApplication::getSingletonPtr();
    if (!wnd || !app || !app->GetRenderFactory() || !app->GetRenderFactory()->CreateRenderTarget(&rt, 1, 1)) return nullptr;
    rt->SelectObject(wnd->GetFont());
    return rt;
}

// The callback holds a plain pointer, so it must not outlive the caller's reference to the target.
TextMeasure MeasureWith(IRenderTarget* rt)
{
    return [rt](const std::wstring& t) {
        SIZE sz{0, 0};
        rt->MeasureText(t.c_str(), static_cast<int>(t.size()), &sz);
        return static_cast<int>(sz.cx);
    };
}

// The cast relies on this handler being subscribed to EVT_CTXMENU only.
bool CancelContextMenu(EventArgs* evt)
{
    static_cast<EventCtxMenu*>(evt)->bCancel = TRUE;
    return true;
}

void SubscribeIfEdit(SWindow* wnd)
{
    if (wnd->IsClass(L"edit")) wnd->SubscribeEvent(EVT_CTXMENU, Subscriber(&CancelContextMenu));
}

}  // namespace

CSize MeasureWindowText(SWindow* wnd, const std::wstring& text)
{
    if (text.empty()) return CSize();
    CAutoRefPtr<IRenderTarget> rt = MeasuringTarget(wnd);
    if (!rt) return CSize();
    SIZE sz{0, 0};
    rt->MeasureText(text.c_str(), static_cast<int>(text.size()), &sz);
    return CSize(sz);
}

std::wstring EllipsizeText(SWindow* wnd, const std::wstring& text)
{
    CAutoRefPtr<IRenderTarget> rt = MeasuringTarget(wnd);
    if (!rt) return text;
    return EllipsizeTextWith(text, wnd->GetClientRect().Width(), MeasureWith(rt));
}

std::wstring CompactPathText(SWindow* wnd, const std::wstring& path)
{
    CAutoRefPtr<IRenderTarget> rt = MeasuringTarget(wnd);
    if (!rt) return path;
    return CompactPathTextWith(path, wnd->GetClientRect().Width(), MeasureWith(rt));
}

void DisableEditContextMenus(SWindow* wnd)
{
    if (!wnd) return;
    for (SWindow* c = wnd->GetWindow(SWindow::GSW_FIRSTCHILD); c; c = c->GetWindow(SWindow::GSW_NEXTSIBLING)) {
        // The recursive call subscribes a container itself at its end, so only leaves are handled
        // here and no window is subscribed twice in one pass.
        if (c->GetChildrenCount() > 0) DisableEditContextMenus(c);
        else SubscribeIfEdit(c);
    }
    SubscribeIfEdit(wnd);
}

void SetEditTextKeepSelection(SWindow* edit, const std::wstring& text)
{
    if (!edit) return;
    CHARRANGE sel{0, 0};
    edit->SendSwndMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    edit->SetWindowText(text.c_str());
    edit->SetToolTipText(text.c_str());
    if (!edit->IsFocused()) return;
    // A selection of 0..0 counts as none and becomes the whole text: "abc" gets 0..3. Any other
    // range is restored as it was.
    if (sel.cpMin == 0 && sel.cpMax == 0) sel.cpMax = static_cast<LONG>(text.size());
    edit->SendSwndMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
}

bool RemoveListItemByText(SWindow* list, const std::wstring& text)
{
    // The cast also turns a null list or a window of another class into a plain false.
    auto* lb = dynamic_cast<SListBox*>(list);
    if (!lb) return false;
    const int index = lb->FindString(-1, text.c_str());
    return index >= 0 && lb->DeleteString(index);
}
