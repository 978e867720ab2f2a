#pragma once
// The advertisement bridge: connects the maker's advertisement module with the
// advertisement page in the bottom bar's web view.
//
//   page -> module   the page calls the global function "adClick"(id, url, extra); the
//                    bridge first has its host hand over the user id, then passes a click
//                    with a non-empty id to the module's manager.
//   module -> page   the module calls SetAdStatus(text) on any of its threads; the bridge
//                    formats "adStatus('text')" with the text escaped as a script string
//                    literal and posts the owned script to the UI thread (main-thread
//                    dispatch), where it runs in the ad view. Nothing is posted while no
//                    target window is set, and a post never waits for the UI thread, so
//                    releasing the module (which waits for its threads) cannot deadlock.
//
// The bound "adClick" is global to the runtime and cannot be unbound; it carries a
// token, not the bridge's address, and a call after the bridge is gone does nothing.
// Without the module (or one of its entry points) the bridge is inert and the program
// runs without advertisements. UI thread, except SetAdStatus.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "AdvertiseMgrLoader.h"
#include "maker/Advertise.h"
#include "win32/Types.h"
#include "wke/wke.h"

class CMgrMainThreadTask;
class CBLLAdvertiseUI;
namespace SOUI {
class SWkeWebkit;
}

// The bottom bar, as the bridge sees it.
class IBLLAdvertiseUI {
public:
    // Hands ProductInfoProvider::UserId() to the bridge's manager (SetUserId).
    virtual void SyncUserId(CBLLAdvertiseUI* bridge) = 0;
    virtual ~IBLLAdvertiseUI() = default;
};

class CBLLAdvertiseUI : public IBLLAdvertiseMgrInterface {
public:
    // Loads the module (module: its Windows-style name) and attaches to its manager.
    explicit CBLLAdvertiseUI(const wchar_t* module = L"./adv.dll");
    explicit CBLLAdvertiseUI(SOUI::SWkeWebkit* webView, const wchar_t* module = L"./adv.dll");
    // Stops the module's statuses, drops the ones not yet run, releases and unloads the
    // module.
    ~CBLLAdvertiseUI() override;
    CBLLAdvertiseUI(const CBLLAdvertiseUI&) = delete;
    CBLLAdvertiseUI& operator=(const CBLLAdvertiseUI&) = delete;

    // Called by the module, on any thread.
    void SetAdStatus(const wchar_t* status) override;
    // Binds "adClick" (one declared argument) in the web-view runtime; false without the
    // runtime.
    virtual bool BindScriptFunctions();

    void SetWebView(SOUI::SWkeWebkit* webView);
    void SetTargetWindow(HWND target) { m_target.store(target); }
    void SetHost(IBLLAdvertiseUI* host) { m_host = host; }
    // The module's manager; null without the module.
    AdvertiseManager* Manager() const { return m_manager; }
    const CBLLAdvertiseMgrLoader& Loader() const { return m_loader; }

    // "adStatus('<status>')" with status as a script string literal: backslash, quotes,
    // line and paragraph separators and control characters are escaped, so no text can
    // end the string or the statement.
    static std::wstring StatusScript(const wchar_t* status);

private:
    void Attach();
    void RunStatusScript(const std::wstring& script);
    void OnAdClick(jsExecState es);
    static jsValue AdClickThunk(jsExecState es, void* param);

    std::uint32_t m_webView = 0;  // the ad view's SWND (not owned): found again on use
    std::atomic<HWND> m_target{nullptr};
    IBLLAdvertiseUI* m_host = nullptr;
    AdvertiseManager* m_manager = nullptr;  // owned by the module
    CBLLAdvertiseMgrLoader m_loader;
    std::uintptr_t m_token = 0;  // this bridge's key for the bound function
    int m_waitingRuntime = 0;    // the runtime's callback id while its loading is deferred
    bool m_closing = false;
    // Declared last: destroyed first, while the fields above still exist.
    std::unique_ptr<CMgrMainThreadTask> m_dispatch;
};
