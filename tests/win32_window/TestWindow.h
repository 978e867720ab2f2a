#pragma once
// Shared helpers of the window tests: a class whose procedure records every
// message, with its parameters, for the test to compare.
#include <functional>
#include <string>
#include <vector>
#include "win32/Windows.h"
#include "win32/Headless.h"

namespace wintest {

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages a test usually does not care about.
inline bool IsNoise(UINT m)
{
    return m == WM_SETCURSOR || m == WM_NCACTIVATE || m == WM_WINDOWPOSCHANGING || m == WM_WINDOWPOSCHANGED ||
           m == WM_GETMINMAXINFO || m == WM_MOUSEACTIVATE || m == WM_PAINT || m == WM_GETTEXT || m == WM_GETTEXTLENGTH;
}

struct Recorder {
    std::vector<Seen> all;
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)> hook;
    std::vector<Seen> Of(UINT msg) const
    {
        std::vector<Seen> out;
        for (auto& s : all)
            if (s.msg == msg) out.push_back(s);
        return out;
    }
    std::vector<UINT> Sequence(HWND hwnd = nullptr) const
    {
        std::vector<UINT> out;
        for (auto& s : all)
            if (!IsNoise(s.msg) && (!hwnd || s.hwnd == hwnd)) out.push_back(s.msg);
        return out;
    }
    void Clear() { all.clear(); }
};

Recorder& Rec();
LRESULT CALLBACK_RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Registers the recording class once (name L"BvTestRec", with CS_DBLCLKS).
const wchar_t* RecordingClass();
HWND MakeWindow(RECT r, DWORD style = WS_POPUP | WS_VISIBLE, DWORD exStyle = 0, HWND parent = nullptr,
                const wchar_t* title = L"test");
// Drains the calling thread's queue.
inline void Pump() { bv::headless::Pump(); }

}  // namespace wintest
