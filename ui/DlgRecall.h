#pragma once
// What can stand in the modal dialog registry: the dialog bases and the file dialogs.
#include "win32/Types.h"

struct IDlgRecall {
    // Ends the dialog as cancelled; the dialog bases end with 100 and answer 100.
    virtual INT_PTR Close() = 0;
    // The dialog's window, null when it has none (the file dialogs).
    virtual HWND GetHwnd() = 0;

protected:
    ~IDlgRecall() = default;
};

// End codes of the framework's dialogs.
inline constexpr int kDlgEndOk = 1;
inline constexpr int kDlgEndCancel = 2;
inline constexpr int kDlgEndClose = 8;
inline constexpr int kDlgEndRecalled = 100;
