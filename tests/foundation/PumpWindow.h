/*
 * Messages travel from the pumping thread's queue through Proc to the optional callback and then
 * into a list guarded by a mutex. The window belongs to the thread that constructs it, so that
 * same thread has to pump.
 */
#pragma once
// A headless top-level window that records the messages a test waits for, and a pump
// that runs the calling thread's queue until a condition holds (or 10 s pass).
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "win32/Window.h"

struct RecordedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class PumpWindow {
public:
    // Messages at or above WM_USER (and 1956/1957) are recorded; onMessage, when set,
    // sees every message first.
    explicit PumpWindow(std::function<void(HWND, UINT, WPARAM, LPARAM)> onMessage = nullptr)
        : m_onMessage(std::move(onMessage))
    {
        // A class name can be registered only once, so all instances share this one registration.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &PumpWindow::Proc;
            wc.lpszClassName = L"BvFoundationTestWindow";
            return RegisterClassExW(&wc) != 0;
        }();
        (void)registered;
        m_hwnd = CreateWindowExW(0, L"BvFoundationTestWindow", L"test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, this);
        // Set only after creation, so messages sent while the window is being created find no
        // object and get default handling only.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~PumpWindow()
    {
        // A test may already have called Destroy.
        if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
    }
    HWND hwnd() const { return m_hwnd; }
    void Destroy() { DestroyWindow(m_hwnd); }

    // Returns a copy, so the caller can walk it while new messages are being recorded.
    std::vector<RecordedMessage> Messages() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_messages;
    }
    std::size_t Count(UINT message) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::size_t n = 0;
        for (const auto& m : m_messages) n += m.message == message ? 1 : 0;
        return n;
    }

    // Dispatches this thread's messages until done() is true; false after 10 s.
    static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // Checked after the queue is drained and before the deadline, so even a zero limit
            // dispatches what is waiting and can succeed.
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    static void PumpFor(std::chrono::milliseconds time)
    {
        // The condition never holds, so pumping lasts for the full time.
        PumpUntil([] { return false; }, time);
    }

private:
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<PumpWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            // Called without the lock, so the callback may use Count or Messages; the current
            // message is not in the list yet.
            if (self->m_onMessage) self->m_onMessage(hwnd, msg, wParam, lParam);
            // 0x400 is WM_USER, 1024 in decimal, so 1956 and 1957 need no test of their own.
            if (msg >= 0x400) {
                std::lock_guard<std::mutex> hold(self->m_lock);
                self->m_messages.push_back({msg, wParam, lParam});
            }
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    HWND m_hwnd = nullptr;
    std::function<void(HWND, UINT, WPARAM, LPARAM)> m_onMessage;
    mutable std::mutex m_lock;
    std::vector<RecordedMessage> m_messages;
};
