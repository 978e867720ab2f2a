// MessageBoxW and the taskbar-list object.
#include "window/Internal.h"
#include "win32/MessageBox.h"
#include "win32/Taskbar.h"

using namespace bv::win32;

// Shows message boxes and manages taskbar entries, leaving the visible work to the back end. A box
// keeps its owner disabled until the back end's call returns, and a stale owner handle counts as
// none. CoCreateInstance builds the one class known here, whose methods check the window handle
// before acting on it.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    if (owner && !IsWindow(owner)) owner = nullptr;
    // Like a modal dialog, the box keeps its owner from taking input.
    bool disabled = owner && !EnableWindow(owner, FALSE);
    int r = GetBackend().MessageBox(owner, text ? text : L"", caption ? caption : L"Error", type);
    // Only an owner that this call disabled is enabled again; one that was disabled beforehand
    // stays so.
    if (disabled) EnableWindow(owner, TRUE);
    return r;
}

const CLSID CLSID_TaskbarList = {0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
const IID IID_ITaskbarList = {0x56FDF342, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};

namespace {

class TaskbarList final : public ComObject<ITaskbarList, IID_ITaskbarList> {
public:
    HRESULT HrInit() override { return S_OK; }
    HRESULT AddTab(HWND hwnd) override { return Set(hwnd, true); }
    HRESULT DeleteTab(HWND hwnd) override { return Set(hwnd, false); }
    HRESULT ActivateTab(HWND hwnd) override { return SetForegroundWindow(hwnd) ? S_OK : E_INVALIDARG; }
    HRESULT SetActiveAlt(HWND hwnd) override { return IsWindow(hwnd) ? S_OK : E_INVALIDARG; }

private:
    ~TaskbarList() override = default;
    static HRESULT Set(HWND hwnd, bool shown)
    {
        auto w = FindWnd(hwnd);
        // Only top-level windows of this program have a taskbar entry to change.
        if (!w || w->foreign || w->child) return E_INVALIDARG;
        GetBackend().SetTaskbarEntry(RootOf(hwnd), shown);
        return S_OK;
    }
};

}  // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_TaskbarList) return REGDB_E_CLASSNOTREG;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* t = new TaskbarList;
    HRESULT hr = t->QueryInterface(iid, object);
    // Drops the creation reference, leaving the caller's from QueryInterface as the only one.
    t->Release();
    return hr;
}
