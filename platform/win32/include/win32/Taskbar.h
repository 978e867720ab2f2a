#pragma once
// The shell's taskbar-list object, as CoCreateInstance makes it: AddTab and
// DeleteTab show or hide a window's entry in the desktop's task bar.
#include "win32/Com.h"

extern const CLSID CLSID_TaskbarList;
extern const IID IID_ITaskbarList;

struct ITaskbarList : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE HrInit() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddTab(HWND hwnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteTab(HWND hwnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE ActivateTab(HWND hwnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND hwnd) = 0;
protected:
    ~ITaskbarList() = default;
};
