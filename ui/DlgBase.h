#pragma once
// The two bases of every window of the system, both built from a layout name
// ("LAYOUT:XML_TIP"):
//   SDlgBase      modal dialogs (SHostDialog): registered in ModalDialogRegistry while
//                 they run; can dim their owner with a mask window
//   SDlgBaseWnd   non-modal windows (SHostWnd), the main window among them: runs the
//                 main-thread work items (MainThreadTaskMessage)
// Both load the layout's per-window theme styles ("themeStyle" with one "style" group
// per theme) into a style pool of their own, replace the toolkit's tooltip with
// SMgrTooltip, forward host messages (WM_COMMAND, WM_COPYDATA, WM_TIMER, WM_USER and
// up) to their registered receivers (the part windows), and rescale with the monitor's
// DPI through SDpiHandler. UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "DlgRecall.h"
#include "DpiHandler.h"
#include "MainThreadDispatch.h"
#include "core/SStylePool.h"
#include "host/SHostDialog.h"
#include "host/SHostWnd.h"

// The process-wide theme name, "default" for the whole run (nothing changes it). It
// lives to process exit; read and change it through the two functions below.
std::wstring& CurrentThemeName();
std::wstring GetThemeName();
void SetThemeName(const std::wstring& name);

// Loads the <style> group of themeStyle whose "theme" equals the current theme name
// (exactly) into pool, or into the global style pool when pool is null. Consumes the
// caller's reference on pool. Answers -1 when the element has no children, else 0.
int LoadThemeStyles(pugi::xml_node themeStyle, SOUI::SStylePool* pool);

inline constexpr UINT_PTR MaskFollowTimer = 2022072717;

class MaskWindow;

namespace DlgBaseDetail {
// The receivers of forwarded host messages, with the forwarding itself.
class MessageReceivers {
public:
    void Add(SOUI::SWindow* wnd) { m_list.push_back(wnd); }
    void Remove(SOUI::SWindow* wnd);
    void Clear() { m_list.clear(); }
    // Each receiver in order until one handles it; TRUE when one did (result 0).
    BOOL Forward(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) const;
    int Count() const { return static_cast<int>(m_list.size()); }

private:
    std::vector<SOUI::SWindow*> m_list;  // not owned
};
// The theme-style hook shared by both bases.
void LoadOwnThemeStyle(pugi::xml_node root, SOUI::CAutoRefPtr<SOUI::SStylePool>& pool);
void ReleaseOwnThemeStyle(SOUI::CAutoRefPtr<SOUI::SStylePool>& pool);
// The tooltip swap after creation and its release before destruction.
void SwapInOwnTooltip(SOUI::SHostWnd* host);
void ReleaseOwnTooltip(SOUI::SHostWnd* host);
// Reflected notifications; a control-colour reflection that yields 0 is not handled.
BOOL ReflectNotifications(SOUI::SHostWnd* host, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
}  // namespace DlgBaseDetail

class SDlgBase : public SOUI::SHostDialog, public IDlgRecall, public SDpiHandler<SDlgBase> {
public:
    explicit SDlgBase(LPCWSTR layoutName);
    ~SDlgBase() override;

    void AddMessageReceiver(SOUI::SWindow* wnd) { m_receivers.Add(wnd); }
    void RemoveMessageReceiver(SOUI::SWindow* wnd) { m_receivers.Remove(wnd); }
    void SetShowMask(bool show) { m_bShowMask = show; }

    // Runs the dialog modally under parent (registered in ModalDialogRegistry) and
    // answers its end code.
    INT_PTR DoModal(HWND hParent = nullptr) override;
    void EndDialog(INT_PTR code) override;

    // IDlgRecall: ends the dialog with 100.
    INT_PTR Close() override;
    HWND GetHwnd() override { return m_hWnd; }

    // The toolkit's hook that receives the layout's root element: LoadThemeStyle.
    BOOL InitFromXml(pugi::xml_node root) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    SOUI::SStylePool* GetOwnStylePool() const { return m_stylePool; }

protected:
    // Loads the current theme's group of the layout's "themeStyle" element into the own
    // style pool (emptied first when the window is built again), pushes the pool when it
    // holds classes, then lets the toolkit build the window from root.
    BOOL LoadThemeStyle(pugi::xml_node root);
    // The owner's rectangle that the mask covers: 7 pixels larger on every side unless
    // the owner is translucent.
    static RECT GetOwnerRect(HWND owner);
    void FollowOwner();

    DlgBaseDetail::MessageReceivers m_receivers;
    SOUI::CAutoRefPtr<SOUI::SStylePool> m_stylePool;
    std::shared_ptr<MaskWindow> m_mask;
    bool m_bUseOwnTooltip = true;
    bool m_bShowMask = false;
    HWND m_hOwner = nullptr;
};

class SDlgBaseWnd : public SOUI::SHostWnd, public SDpiHandler<SDlgBaseWnd> {
public:
    explicit SDlgBaseWnd(LPCWSTR layoutName);
    ~SDlgBaseWnd() override;

    void AddMessageReceiver(SOUI::SWindow* wnd) { m_receivers.Add(wnd); }
    void RemoveMessageReceiver(SOUI::SWindow* wnd) { m_receivers.Remove(wnd); }

    // The toolkit's hook that receives the layout's root element: LoadThemeStyle.
    BOOL InitFromXml(pugi::xml_node root) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    SOUI::SStylePool* GetOwnStylePool() const { return m_stylePool; }

protected:
    // As SDlgBase::LoadThemeStyle.
    BOOL LoadThemeStyle(pugi::xml_node root);
    DlgBaseDetail::MessageReceivers m_receivers;
    SOUI::CAutoRefPtr<SOUI::SStylePool> m_stylePool;
    bool m_bUseOwnTooltip = true;
};

// The translucent window that dims a dialog's owner during a modal run with a mask.
class MaskWindow : public SDlgBaseWnd {
public:
    MaskWindow();
};
