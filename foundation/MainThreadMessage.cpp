#include "MainThreadMessage.h"

#include "MainThreadDispatch.h"
#include "win32/MessageBox.h"
#include "win32/Window.h"

void ShowMessageOnMainThread(const std::wstring& text, const std::wstring& caption)
{
    CMainThreadDispatcher& dispatcher = CMainThreadDispatcher::Instance();
    if (GetCurrentThreadId() == dispatcher.MainThreadId()) {
        MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
        return;
    }
    // The owner of the posted boxes lives as long as the process: one still pending at
    // exit is dropped rather than shown while the program ends.
    static CMgrMainThreadTask* const owner = new CMgrMainThreadTask;
    owner->PostFunction(
        [text, caption](std::uint32_t, std::uint64_t, std::int64_t) {
            MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
            return 0;
        },
        0, 0, 0);
}
