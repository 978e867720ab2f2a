#pragma once
// The process-wide stack of open modal dialogs and the owner windows (the main window)
// that stay disabled while any of them runs. Every modal dialog pushes itself when its
// run starts and pops itself when it ends. In mode 0 (the only one in use) popping a
// dialog also closes, through IDlgRecall::Close, every dialog stacked above it, so that
// their nested loops unwind in order. UI thread only; created on first use, never
// destroyed.
#include <vector>

#include "DlgRecall.h"

class ModalDialogRegistry {
public:
    static ModalDialogRegistry& Instance();

    // Appends the dialog (null appends nothing); then, if the stack is not empty,
    // disables every owner. Answers 101.
    int Push(IDlgRecall* dlg);
    // Takes the dialog out (mode 0: with everything above it, which is closed); when the
    // stack is empty afterwards every owner is enabled again. Answers 100; a dialog
    // that is not registered changes nothing.
    int Pop(IDlgRecall* dlg);
    // Registers an owner once; disabled at once while a dialog is open.
    void AddOwner(HWND owner);
    // Takes the last entry of the owner out and enables it; unknown handles change nothing.
    void RemoveOwner(HWND owner);
    // The parent for a new dialog: the topmost visible, not minimised dialog window,
    // else the last such owner, else the desktop window.
    HWND TopModalOwner() const;
    // A non-modal window that keeps the owners disabled while it is visible (the import
    // progress popup) holds them: the end of the last modal dialog then leaves them
    // disabled, and the release enables them once no dialog runs either.
    void HoldOwners();
    void ReleaseOwners();
    int HoldCount() const { return m_holds; }
    // Closes every dialog from the top down: 100 when none was open, else 101.
    int CloseAll();
    int Count() const { return static_cast<int>(m_dialogs.size()); }
    // The topmost open dialog, null when none is open.
    IDlgRecall* Top() const { return m_dialogs.empty() ? nullptr : m_dialogs.back(); }
    bool IsEmpty() const { return m_dialogs.empty(); }
    void SetMode(int mode) { m_mode = mode; }
    int Mode() const { return m_mode; }

private:
    ModalDialogRegistry() = default;
    void EnableOwners(BOOL enable) const;

    int m_mode = 0;
    int m_holds = 0;
    std::vector<IDlgRecall*> m_dialogs;  // bottom first; not owned
    std::vector<HWND> m_owners;          // registration order; not owned
};
