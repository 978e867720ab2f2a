/*
 * Keeps one process-wide runtime state and hands out the function table only between a successful
 * load and shutdown. InitWebKit loads at once, or after DeferWebKit merely records the request,
 * which LoadDeferredWebKit later completes by calling InitWebKit again and running the queued
 * callbacks. Nothing here locks the state, so all calls must come from one thread.
 */
#include "WebKitRuntime.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "win32/Display.h"
#include "win32/MessageBox.h"

namespace {

struct RuntimeState {
    wke::Runtime runtime;
    // Set before the first real load, so a failure is final too: later calls neither retry nor
    // repeat the message boxes.
    bool tried = false;
    bool ready = false;
    bool shutDown = false;
    int screenScale = 100;  // percent
    bool deferred = false;
    bool pending = false;  // InitWebKit came while deferred
    std::wstring library;
    std::vector<std::pair<int, std::function<void()>>> waiting;
    int lastId = 0;
};

RuntimeState& State()
{
    static RuntimeState state;
    return state;
}

}  // namespace

bool InitWebKit(const wchar_t* library)
{
    RuntimeState& s = State();
    if (s.tried) return s.ready;
    if (s.deferred) {
        // The first deferred request fixes the library; names passed by later ones are ignored.
        if (!s.pending) s.library = library ? library : L"";
        s.pending = true;
        return false;
    }
    s.tried = true;
    const int loaded = s.runtime.Load(library);
    if (loaded == wke::kNoLibrary) return false;
    if (loaded != wke::kLoaded) {
        // Each missing function is named once; a runtime with gaps is not called at all,
        // since any call through a missing entry would end the program.
        for (const std::string& name : s.runtime.Missing()) {
            const std::wstring caption(name.begin(), name.end());
            MessageBoxW(nullptr, L"wke api not found", caption.c_str(), MB_OK);
        }
        return false;
    }
    const wke::Api* api = s.runtime.Functions();
    api->wkeInitializeEx(nullptr);
    api->wkeEnableHighDPISupport();
    const UINT dpi = GetDpiForSystem();
    // Integer percent, truncated: 144 dpi gives 150, 96 dpi gives 100.
    s.screenScale = dpi > 0 ? static_cast<int>(dpi * 100 / 96) : 100;
    s.ready = true;
    return true;
}

void DeferWebKit() { State().deferred = true; }

bool WebKitPending() { return State().pending; }

bool LoadDeferredWebKit()
{
    RuntimeState& s = State();
    // Must be cleared before InitWebKit runs below, or that call would only record the request
    // again.
    s.deferred = false;
    if (!s.pending) return s.ready;
    s.pending = false;
    const bool ready = InitWebKit(s.library.c_str());
    // One at a time from the queue, so that a callback may cancel those after it.
    while (ready && !s.waiting.empty()) {
        // Moved out and erased before the call, because the callback may itself change the queue.
        std::function<void()> next = std::move(s.waiting.front().second);
        s.waiting.erase(s.waiting.begin());
        next();
    }
    s.waiting.clear();
    return ready;
}

int WhenWebKitReady(std::function<void()> fn)
{
    RuntimeState& s = State();
    if (!s.pending || !fn) return 0;
    // Ids start at 1, which leaves 0 to mean that nothing was queued.
    s.waiting.emplace_back(++s.lastId, std::move(fn));
    return s.lastId;
}

void CancelWhenWebKitReady(int id)
{
    auto& waiting = State().waiting;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [id](const auto& w) { return w.first == id; }),
                  waiting.end());
}

void ShutdownWebKit()
{
    RuntimeState& s = State();
    s.waiting.clear();
    if (!s.ready || s.shutDown) return;
    s.shutDown = true;
    s.runtime.Functions()->wkeShutdown();
}

const wke::Api* WebKitApi()
{
    RuntimeState& s = State();
    return s.ready && !s.shutDown ? s.runtime.Functions() : nullptr;
}

void SetScreenScalePercent(int percent)
{
    if (percent > 0) State().screenScale = percent;
}

double WebViewFactor(int windowScale)
{
    // Screen 150 and window 100 give 1.5; both at 150 give 1.0.
    return windowScale > 0 ? static_cast<double>(State().screenScale) / windowScale : 1.0;
}
