/*
 * Windows made here share one class, whose procedure appends each message to a single process-wide
 * recorder before a test's hook or DefWindowProcW acts on it. The messages sent while
 * CreateWindowExW is still running are therefore in the log too, and stay there until a test
 * clears it.
 */
#include "TestWindow.h"

namespace wintest {

Recorder& Rec()
{
    static Recorder r;
    return r;
}

LRESULT CALLBACK_RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Rec().all.push_back(Seen{hwnd, msg, wp, lp});
    if (Rec().hook) {
        bool handled = false;
        LRESULT r = Rec().hook(hwnd, msg, wp, lp, &handled);
        // The hook's result counts only when it sets handled; otherwise the message still gets its
        // default processing.
        if (handled) return r;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

const wchar_t* RecordingClass()
{
    static bool once = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = CALLBACK_RecordingProc;
        wc.lpszClassName = L"BvTestRec";
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        return RegisterClassExW(&wc) != 0;
    }();
    (void)once;
    return L"BvTestRec";
}

HWND MakeWindow(RECT r, DWORD style, DWORD exStyle, HWND parent, const wchar_t* title)
{
    return CreateWindowExW(exStyle, RecordingClass(), title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           parent, nullptr, nullptr, nullptr);
}

}  // namespace wintest
