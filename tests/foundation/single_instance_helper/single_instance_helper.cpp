// A process for the single-instance tests. Usage:
//   bv_single_instance_helper first  <mutex> <class> <title> [nowindow]
//       Takes the guard; prints "refused" and exits 3 when another instance holds it.
//       Otherwise creates a minimised top-level window of that class and title (unless
//       "nowindow"), prints "ready", and waits up to 20 s until the window is restored and
//       in the foreground: prints "activated" and exits 0, or "timeout" and exits 4.
//       Standard input at end of file ends it early (exit 5).
//   bv_single_instance_helper second <mutex> <class> <title> <wait ms>
//       Runs the guard's check with that wait; prints "first" (exit 0) or "refused"
//       (exit 1).
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SingleExe.h"
#include "TextUtil.h"
#include "win32/Window.h"

namespace {

LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool StdinClosed()
{
    struct pollfd p {0, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    return ::read(0, &c, 1) <= 0;
}

int RunFirst(const std::wstring& mutex, const std::wstring& cls, const std::wstring& title, bool window)
{
    CSingleExe guard(mutex.c_str(), cls.c_str(), title);
    guard.SetWaitTimeout(500);
    if (!guard.Check()) {
        std::puts("refused");
        return 3;
    }
    HWND hwnd = nullptr;
    if (window) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WindowProc;
        wc.lpszClassName = cls.c_str();
        RegisterClassExW(&wc);
        hwnd = CreateWindowExW(0, cls.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
        if (!hwnd) {
            std::puts("nowindow");
            return 6;
        }
        ShowWindow(hwnd, SW_SHOWMINIMIZED);
    }
    std::puts("ready");
    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (hwnd && !IsIconic(hwnd) && IsWindowVisible(hwnd) && GetForegroundWindow() == hwnd) {
            std::puts("activated");
            return 0;
        }
        if (StdinClosed()) return 5;
        ::usleep(10000);
    }
    std::puts("timeout");
    return 4;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) return 2;
    std::string mode = argv[1];
    std::wstring mutex = Utf8ToWide(argv[2]), cls = Utf8ToWide(argv[3]), title = Utf8ToWide(argv[4]);
    if (mode == "first") return RunFirst(mutex, cls, title, !(argc > 5 && std::string(argv[5]) == "nowindow"));
    if (mode == "second" && argc > 5) {
        CSingleExe guard(mutex.c_str(), cls.c_str(), title);
        guard.SetWaitTimeout(std::atoi(argv[5]));
        bool first = guard.Check();
        std::puts(first ? "first" : "refused");
        return first ? 0 : 1;
    }
    return 2;
}
