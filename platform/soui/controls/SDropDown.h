#pragma once
// The drop-down popup: a top-most host that takes no activation, placed by its owner
// and filled by it (ISDropDownOwner::OnCreateDropDown puts the list into its root). While
// it is open it watches the loop: Escape, or a click anywhere outside it, closes it
// (a click on the owner itself is used up, so the owner does not open it again);
// the arrow keys move in its content quietly (its events muted) and Enter closes it
// with IDOK, so that the owner takes what the keys chose.
#include "core/SMsgLoop.h"
#include "host/SHostWnd.h"
#include "win32/MessageBox.h"

namespace SOUI {

class SDropDownWnd;

struct ISDropDownOwner {
    virtual SWindow* GetDropDownOwner() = 0;
    virtual void OnCreateDropDown(SDropDownWnd* dropDown) = 0;
    virtual void OnDestroyDropDown(SDropDownWnd* dropDown) = 0;
protected:
    ~ISDropDownOwner() = default;
};

class SDropDownWnd : public SHostWnd, public IMessageFilter {
public:
    explicit SDropDownWnd(ISDropDownOwner* owner);
    ~SDropDownWnd() override;
    // Creates the popup at rc (screen coordinates) and shows it without activation.
    BOOL Create(LPCRECT rc, pugi::xml_node dropdownStyle);
    // Closes it; code IDOK for a pick, IDCANCEL otherwise. Safe to call twice. The
    // window hides at once and is destroyed from the loop.
    void EndDropDown(UINT code = IDCANCEL);
    UINT GetExitCode() const { return m_exitCode; }
    ISDropDownOwner* GetOwner() const { return m_owner; }
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // A popup destroyed from outside (its owner window went) still hands its content back.
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    // The window that gets the keys of the popup (the owner's list).
    void SetKeyTarget(SWindow* target) { m_keyTarget = target; }
    // The popup owns itself: it is made with new and goes when its window does.
    void OnFinalMessage(HWND) override { delete this; }

private:
    ISDropDownOwner* m_owner;
    SWindow* m_keyTarget = nullptr;
    UINT m_exitCode = IDCANCEL;
    bool m_ending = false;
};

}  // namespace SOUI
