// Sections: bridges by token; life cycle; statuses to the page; clicks from the page;
// script strings.
#include "AdvertiseUI.h"

#include <map>
#include <mutex>

#include "MainThreadDispatch.h"
#include "SWkeWebkit.h"
#include "WebKitRuntime.h"

namespace {

// ---- bridges by token ------------------------------------------------------------------------
// The runtime keeps the bound function's context for the whole process, so it holds a
// token; the token finds the bridge only while the bridge lives.
std::mutex g_bridgesLock;
std::map<std::uintptr_t, CBLLAdvertiseUI*> g_bridges;
std::uintptr_t g_nextToken = 1;
// The token the runtime's "adClick" is bound to (0: not bound yet). The binding is global,
// so the newest bridge that binds takes it over.
std::uintptr_t g_boundToken = 0;

CBLLAdvertiseUI* FindBridge(std::uintptr_t token)
{
    std::lock_guard<std::mutex> hold(g_bridgesLock);
    auto it = g_bridges.find(token);
    return it == g_bridges.end() ? nullptr : it->second;
}

}  // namespace

// ---- life cycle ------------------------------------------------------------------------------
CBLLAdvertiseUI::CBLLAdvertiseUI(const wchar_t* module)
    : m_loader(module), m_dispatch(std::make_unique<CMgrMainThreadTask>())
{
    {
        std::lock_guard<std::mutex> hold(g_bridgesLock);
        m_token = g_nextToken++;
        g_bridges[m_token] = this;
    }
    Attach();
}

CBLLAdvertiseUI::CBLLAdvertiseUI(SOUI::SWkeWebkit* webView, const wchar_t* module) : CBLLAdvertiseUI(module)
{
    SetWebView(webView);
}

CBLLAdvertiseUI::~CBLLAdvertiseUI()
{
    if (m_waitingRuntime) CancelWhenWebKitReady(m_waitingRuntime);
    {
        std::lock_guard<std::mutex> hold(g_bridgesLock);
        g_bridges.erase(m_token);
    }
    m_target.store(nullptr);
    // The module stops calling this sink before SetStatusSink returns; statuses already
    // posted are dropped (m_closing) when the dispatch owner runs them on destruction.
    if (m_manager) m_manager->SetStatusSink(nullptr);
    m_closing = true;
    m_dispatch.reset();
}

void CBLLAdvertiseUI::Attach()
{
    m_webView = 0;
    m_target.store(nullptr);
    m_manager = m_loader.GetManager(this);
    if (m_manager) m_manager->SetStatusSink(this);
    m_host = nullptr;
}

void CBLLAdvertiseUI::SetWebView(SOUI::SWkeWebkit* webView) { m_webView = webView ? webView->GetSwnd() : 0; }

// ---- statuses to the page --------------------------------------------------------------------
void CBLLAdvertiseUI::SetAdStatus(const wchar_t* status)
{
    if (!m_target.load()) return;
    // The script is owned by the posted item; nothing here waits for the UI thread.
    m_dispatch->PostFunction(
        [this, script = StatusScript(status)](std::uint32_t, std::uint64_t, std::int64_t) {
            RunStatusScript(script);
            return 0;
        },
        0, 0, 0);
}

void CBLLAdvertiseUI::RunStatusScript(const std::wstring& script)
{
    if (m_closing || !m_target.load()) return;
    auto* view = static_cast<SOUI::SWkeWebkit*>(SOUI::SWindow::GetWindowFromSwnd(m_webView));
    if (view && view->IsClass(SOUI::SWkeWebkit::GetClassName())) view->RunScript(script.c_str());
}

// ---- clicks from the page --------------------------------------------------------------------
bool CBLLAdvertiseUI::BindScriptFunctions()
{
    const wke::Api* api = WebKitApi();
    if (!api && !m_waitingRuntime && WebKitPending()) {
        // Bound once the runtime comes, after the main window's first frame, as the view
        // it serves is made only then.
        m_waitingRuntime = WhenWebKitReady([this] {
            m_waitingRuntime = 0;
            (void)BindScriptFunctions();
        });
    }
    if (!api) return false;
    api->wkeJsBindFunction("adClick", &CBLLAdvertiseUI::AdClickThunk, nullptr, 1);
    std::lock_guard<std::mutex> hold(g_bridgesLock);
    g_boundToken = m_token;
    return true;
}

jsValue CBLLAdvertiseUI::AdClickThunk(jsExecState es, void*)
{
    std::uintptr_t token;
    {
        std::lock_guard<std::mutex> hold(g_bridgesLock);
        token = g_boundToken;
    }
    if (CBLLAdvertiseUI* bridge = FindBridge(token)) bridge->OnAdClick(es);
    const wke::Api* api = WebKitApi();
    return api ? api->jsUndefined() : 0;
}

void CBLLAdvertiseUI::OnAdClick(jsExecState es)
{
    if (m_host) m_host->SyncUserId(this);
    const wke::Api* api = WebKitApi();
    if (!api) return;
    std::wstring args[3];
    for (int i = 0; i < 3; ++i) {
        const wchar_t* text = api->jsToStringW(es, api->jsArg(es, i));
        args[i] = text ? text : L"";
    }
    if (!args[0].empty() && m_manager) m_manager->OnClick(args[0].c_str(), args[1].c_str(), args[2].c_str());
}

// ---- script strings ---------------------------------------------------------------------------
std::wstring CBLLAdvertiseUI::StatusScript(const wchar_t* status)
{
    std::wstring script = L"adStatus('";
    for (const wchar_t* p = status ? status : L""; *p; ++p) {
        const wchar_t c = *p;
        switch (c) {
        case L'\\': script += L"\\\\"; break;
        case L'\'': script += L"\\'"; break;
        case L'"': script += L"\\\""; break;
        case L'\n': script += L"\\n"; break;
        case L'\r': script += L"\\r"; break;
        case L'\t': script += L"\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) {
                wchar_t code[8];
                swprintf(code, 8, L"\\u%04X", static_cast<unsigned>(c));
                script += code;
            } else {
                script += c;
            }
        }
    }
    script += L"')";
    return script;
}
