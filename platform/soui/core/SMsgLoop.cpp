/*
 * Fetches the thread's messages, offers each to the filters and dispatches those that no filter
 * consumed. Run waits for messages and DispatchPending only drains what is ready, but both go
 * through PreTranslateMessage. The filter list holds plain pointers, so a filter must be removed
 * before it is destroyed.
 */
#include "core/SMsgLoop.h"

#include <algorithm>

namespace SOUI {

BOOL SMessageLoop::AddMessageFilter(IMessageFilter* filter)
{
    if (!filter || std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end()) return FALSE;
    m_filters.push_back(filter);
    return TRUE;
}

BOOL SMessageLoop::RemoveMessageFilter(IMessageFilter* filter)
{
    auto it = std::find(m_filters.begin(), m_filters.end(), filter);
    if (it == m_filters.end()) return FALSE;
    m_filters.erase(it);
    return TRUE;
}

BOOL SMessageLoop::PreTranslateMessage(MSG* pMsg)
{
    // A filter may remove itself (or another) while it runs: walk a copy.
    std::vector<IMessageFilter*> filters(m_filters);
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
        // Skips a filter that an earlier one removed during this walk; it may be destroyed
        // already, so it must not be called.
        if (std::find(m_filters.begin(), m_filters.end(), *it) == m_filters.end()) continue;
        if ((*it)->PreTranslateMessage(pMsg)) return TRUE;
    }
    return FALSE;
}

int SMessageLoop::DispatchPending()
{
    int n = 0;
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // Peeking without removal first is what leaves WM_QUIT in the queue for Run.
        if (msg.message == WM_QUIT) break;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) break;
        if (!PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        ++n;
    }
    return n;
}

int SMessageLoop::Run(const volatile bool* stop)
{
    // Restores the depth on every return path.
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    } guard(m_depth);
    MSG msg{};
    while (!(stop && *stop)) {
        BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0) {
            // GetMessageW has taken WM_QUIT off the queue, so a nested or stoppable run puts it
            // back with the same code for the loop outside.
            if (m_depth > 1 || stop) PostQuitMessage(static_cast<int>(msg.wParam));
            return static_cast<int>(msg.wParam);
        }
        if (r < 0) return -1;
        if (!PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return 0;
}

}  // namespace SOUI
