#pragma once
// Clipboard text. CF_UNICODETEXT data is global memory holding a NUL-terminated
// wide text; CF_TEXT holds UTF-8. The clipboard is the desktop's (GTK back end) or
// a process-wide one (headless back end).
#include "win32/Drop.h"

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE GetClipboardData(UINT format);               // owned by the clipboard; valid until CloseClipboard
HANDLE SetClipboardData(UINT format, HANDLE data);  // takes ownership of data
BOOL IsClipboardFormatAvailable(UINT format);
