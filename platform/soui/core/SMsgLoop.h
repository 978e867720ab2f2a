#pragma once
// The UI thread's message loop with message filters. Runs nest: a modal dialog runs
// the loop again with its own stop flag, so a loop that is not the innermost can be
// ended: it returns as soon as the runs above it have returned.
#include <vector>

#include "win32/Window.h"

namespace SOUI {

struct IMessageFilter {
    // TRUE when the message was consumed and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
protected:
    ~IMessageFilter() = default;
};

class SMessageLoop {
public:
    BOOL AddMessageFilter(IMessageFilter* filter);
    BOOL RemoveMessageFilter(IMessageFilter* filter);
    int FilterCount() const { return static_cast<int>(m_filters.size()); }

    // Runs until WM_QUIT (answering its code) or until *stop becomes true (answering 0).
    // A nested run that sees WM_QUIT posts it again so the outer runs end too.
    int Run(const volatile bool* stop = nullptr);
    int Depth() const { return m_depth; }
    // Runs every message that is ready, through the filters, without waiting; a WM_QUIT
    // stays queued. Answers how many ran. (For tests and for work between frames.)
    int DispatchPending();
    // Filters from the last added to the first; TRUE when one consumed the message.
    BOOL PreTranslateMessage(MSG* pMsg);

private:
    std::vector<IMessageFilter*> m_filters;
    int m_depth = 0;
};

}  // namespace SOUI
