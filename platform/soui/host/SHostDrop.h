#pragma once
// The host's drop dispatcher (private to the host's sources).
#include <map>

#include "host/SHostWnd.h"
#include "win32/Drop.h"

namespace SOUI {

// ---- drops --------------------------------------------------------------------------------------
// One drop target for the native window; it serves the registered window under the
// pointer (or its nearest registered ancestor) and no other.
struct SHostWnd::DropDispatcher : IDropTarget {
    SHostWnd* host;
    std::map<SWND, IDropTarget*> targets;
    SWND current = 0;
    IDataObject* data = nullptr;
    ULONG refs = 1;

    explicit DropDispatcher(SHostWnd* h) : host(h) {}
    ~DropDispatcher()
    {
        for (auto& t : targets) t.second->Release();
        if (data) data->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IDropTarget) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The host owns the dispatcher; the count only keeps the native registration honest.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    SWND TargetAt(POINTL screen)
    {
        POINT pt{screen.x, screen.y};
        ScreenToClient(host->m_hWnd, &pt);
        host->UpdateLayout();
        for (SWindow* w = host->m_root->SwndFromPoint(CPoint(pt)); w; w = w->GetParent())
            if (targets.count(w->GetSwnd())) return w->GetSwnd();
        return 0;
    }
    void Switch(SWND next, DWORD keys, POINTL pt, DWORD* effect)
    {
        if (next == current) return;
        if (auto it = targets.find(current); it != targets.end()) it->second->DragLeave();
        current = next;
        if (auto it = targets.find(current); it != targets.end() && data) it->second->DragEnter(data, keys, pt, effect);
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* d, DWORD keys, POINTL pt, DWORD* effect) override
    {
        if (data) data->Release();
        data = d;
        if (data) data->AddRef();
        current = 0;
        *effect = DROPEFFECT_NONE;
        Switch(TargetAt(pt), keys, pt, effect);
        if (!current) *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override
    {
        const SWND next = TargetAt(pt);
        *effect = DROPEFFECT_NONE;
        if (next != current) Switch(next, keys, pt, effect);
        if (auto it = targets.find(current); it != targets.end()) return it->second->DragOver(keys, pt, effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        if (auto it = targets.find(current); it != targets.end()) it->second->DragLeave();
        current = 0;
        if (data) data->Release();
        data = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* d, DWORD keys, POINTL pt, DWORD* effect) override
    {
        // The effect comes in as the one the last answer chose; a target that leaves it
        // alone takes the drop with it, and the source learns that the files were taken.
        const SWND under = TargetAt(pt);
        if (under != current) Switch(under, keys, pt, effect);
        HRESULT hr = S_OK;
        if (auto it = targets.find(current); it != targets.end()) hr = it->second->Drop(d, keys, pt, effect);
        else *effect = DROPEFFECT_NONE;
        current = 0;
        if (data) data->Release();
        data = nullptr;
        return hr;
    }
};

}  // namespace SOUI
