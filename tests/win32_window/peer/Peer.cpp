// A second process for the cross-process window tests. It creates one top-level
// window of the class and title on its command line, reports "ready" on stdout and
// then one line per request that reaches it, until its window is closed.
//   bv_win32_peer <class> <title> [minimized] [paint] [timer] [post]
// timer: a 50 ms timer reports "tick" once; post: a worker thread posts a message
// after 100 ms, reported as "posted" (both show that the loop wakes for them).
// or, as the second instance that looks for the first one and brings it forward:
//   bv_win32_peer --activate <class> <title>
#include <cairo.h>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include "win32/Windows.h"

namespace {

bool g_paint = false;

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

LRESULT PeerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_SYSCOMMAND: Say("syscommand " + std::to_string(wp & 0xFFF0)); break;
    case WM_ACTIVATE: if (LOWORD(wp) != WA_INACTIVE) Say("activated"); break;
    case WM_SETFOCUS: Say("focus"); break;
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
        std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
        Say("copydata " + std::to_string(cds->dwData) + " " + text);
        return 77;
    }
    case WM_LBUTTONDOWN: Say("click " + std::to_string(GET_X_LPARAM(lp)) + " " + std::to_string(GET_Y_LPARAM(lp))); break;
    case WM_KEYDOWN: Say("key " + std::to_string(wp)); break;
    case WM_CHAR: Say("char " + std::to_string(wp)); break;
    case WM_PAINT:
        if (g_paint) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            cairo_t* cr = GetPaintCairo(dc);
            cairo_set_source_rgb(cr, 0.0, 0.8, 0.2);  // #00CC33
            cairo_paint(cr);
            EndPaint(hwnd, &ps);
            Say("painted");
            return 0;
        }
        break;
    case WM_TIMER:
        if (wp == 5) { KillTimer(hwnd, 5); Say("tick"); return 0; }
        break;
    case WM_USER + 7: Say("posted " + std::to_string(wp)); return 0;
    case WM_CLOSE: Say("close"); break;
    case WM_DESTROY: PostQuitMessage(0); break;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

std::wstring Widen(const char* s)
{
    std::wstring out;
    for (; *s; ++s) out += static_cast<wchar_t>(static_cast<unsigned char>(*s));
    return out;
}

}  // namespace

// Finds the window, restores and activates it, the way a second instance hands over.
int Activate(const std::wstring& cls, const std::wstring& title)
{
    HWND h = FindWindowW(cls.c_str(), title.c_str());
    if (!h) { Say("not found"); return 1; }
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    Say("found " + std::to_string(pid));
    ShowWindow(h, SW_SHOW);
    if (IsIconic(h)) SendMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    Say(SetForegroundWindow(h) ? "activate sent" : "activate failed");
    SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    wchar_t text[64] = {};
    GetWindowTextW(h, text, 64);
    std::string narrow;
    for (const wchar_t* p = text; *p; ++p) narrow += static_cast<char>(*p);
    Say("title " + narrow);
    char payload[] = "from second";
    COPYDATASTRUCT cds{7, sizeof payload - 1, payload};
    Say("copydata result " + std::to_string(SendMessageW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds))));
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "--activate")) return Activate(Widen(argv[2]), Widen(argv[3]));
    if (argc < 3) return 2;
    std::wstring cls = Widen(argv[1]), title = Widen(argv[2]);
    bool minimized = false, timer = false, post = false;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "minimized")) minimized = true;
        if (!std::strcmp(argv[i], "paint")) g_paint = true;
        if (!std::strcmp(argv[i], "timer")) timer = true;
        if (!std::strcmp(argv[i], "post")) post = true;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = cls.c_str();
    RegisterClassExW(&wc);
    HWND h = CreateWindowExW(0, cls.c_str(), title.c_str(), WS_POPUP, 40, 40, 200, 120, nullptr, nullptr, nullptr, nullptr);
    if (!h) return 3;
    ShowWindow(h, minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
    Say("ready " + std::to_string(GetCurrentProcessId()));
    if (timer) SetTimer(h, 5, 50, nullptr);
    std::thread poster;
    if (post)
        poster = std::thread([h] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            PostMessageW(h, WM_USER + 7, 42, 0);
        });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (poster.joinable()) poster.join();
    Say("bye");
    return 0;
}
