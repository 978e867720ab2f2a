// The product module's system side: settings from the module, pages, usage events.
#include "ProductInfoProvider.h"

#include <map>

#include "AppFolders.h"
#include "CurlHttp.h"
#include "TextUtil.h"
#include "win32/Shell.h"
#include "win32/String.h"
#include "win32/Window.h"

namespace {

#ifndef BV_PRODUCT_VERSION
#error "the build defines the product version"
#endif

std::string Utf8(const std::wstring& text) { return Utf8Encode(text.c_str(), text.size()); }
std::wstring Wide(const std::string& text) { return Utf8Decode(text.c_str(), text.size()); }

// Accepts letters, digits and - _ . / ? & = only, so a space, "%", "#" or ":" rejects the page. An
// empty page passes.
bool IsPagePath(const std::wstring& page)
{
    for (wchar_t c : page) {
        bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                  c == L'-' || c == L'_' || c == L'.' || c == L'/' || c == L'?' || c == L'&' || c == L'=';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

ProductInfoProvider& ProductInfoProvider::Instance()
{
    static ProductInfoProvider provider;
    return provider;
}

ProductInfoProvider::ProductInfoProvider() : m_module(GetAppDataFolder(), BV_PRODUCT_VERSION)
{
    // The crash report's upload goes to the maker's log endpoint, a setting like the others.
    SetLogUploadEndpoint(Utf8(m_module.LogServerUrl()));
}

ProductInfoProvider::~ProductInfoProvider() { Release(); }

bool ProductInfoProvider::Start(HWND mainWindow)
{
    // The module needs nothing but a main window to be ready. The caller runs the silent
    // update check itself, so it is asked for exactly once.
    return mainWindow && ::IsWindow(mainWindow);
}

// "param=" is appended directly, so the page has to bring its own separator: "help?" gives
// "help?param=..." after the base. A base that is no web URL or a rejected page gives an empty
// string.
std::wstring ProductInfoProvider::BuildPageUrl(const std::wstring& json, const std::wstring& page,
                                               const std::wstring& base) const
{
    if (!maker::ProductModule::IsWebUrl(base) || !IsPagePath(page)) return std::wstring();
    std::wstring url = base;
    // Adds a slash only when neither side has one; if both do, both stay. An empty page gets none.
    if (url.back() != L'/' && !page.empty() && page.front() != L'/') url.push_back(L'/');
    return url + page + L"param=" + Wide(UrlEncode(Utf8(json), false));
}

std::wstring ProductInfoProvider::MakerPageUrl(const std::wstring& title, const std::wstring& tag,
                                               const std::wstring& base) const
{
    if (!maker::ProductModule::IsWebUrl(base)) return std::wstring();
    std::map<std::string, std::string> query{{"product", Utf8(title)}, {"source", Utf8(tag)},
                                             {"ver", Utf8(m_module.CurrentVersion())}};
    return Wide(AppendQueryString(Utf8(base), query, true));
}

void ProductInfoProvider::OpenMakerPage(const std::wstring& title, const std::wstring& tag, int,
                                        const std::wstring& base)
{
    std::wstring url = MakerPageUrl(title, tag, base);
    if (!url.empty()) ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Queues the event and returns without waiting for the network. Reports are sent only when the
// switch is exactly "1" and a server is set; after Release events are dropped.
void ProductInfoProvider::SendLog(const std::wstring& type, const std::wstring& json)
{
    if (m_module.UsageReportSwitch() != L"1" || m_module.UsageServerUrl().empty()) return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_released) return;
    m_events.emplace_back(Utf8(type), Utf8(json));
    // Started with the first event; the test runs under the lock, so two callers cannot start two
    // threads.
    if (!m_sink.joinable()) m_sink = std::thread([this] { SinkLoop(); });
    m_wake.notify_one();
}

// Events already queued are still tried before the join returns, each within the report time
// limits. A second call finds no thread to join.
void ProductInfoProvider::Release()
{
    {
        // The flag is set under the lock so that the sender cannot miss it between testing its
        // condition and going to sleep. The lock is given up before the join, because the sender
        // needs it to finish.
        std::lock_guard<std::mutex> guard(m_lock);
        m_released = true;
    }
    m_wake.notify_one();
    if (m_sink.joinable()) m_sink.join();
}

void ProductInfoProvider::ReloadForTests()
{
    // The sender reads m_module without the lock, so it must have ended before the module is
    // replaced. Clearing m_released below lets SendLog start a new one.
    Release();
    std::lock_guard<std::mutex> guard(m_lock);
    m_module = maker::ProductModule(GetAppDataFolder(), BV_PRODUCT_VERSION);
    SetLogUploadEndpoint(Utf8(m_module.LogServerUrl()));
    m_released = false;
}

void ProductInfoProvider::SinkLoop()
{
    // Read once per thread: a changed address takes effect only with the next sender.
    const std::string url = Utf8(m_module.UsageServerUrl());
    for (;;) {
        std::pair<std::string, std::string> event;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait(guard, [this] { return m_released || !m_events.empty(); });
            if (m_events.empty()) return;  // released and drained
            event = std::move(m_events.front());
            m_events.pop_front();
        }
        // Posted outside the lock, so a slow server does not block SendLog.
        CCurlHttpPost post{CCurlHttpPost::Empty{}};
        post.setUrl(url);
        post.setConnectTimeout(kReportConnectTimeoutMs);
        post.setTotalTimeout(kReportTotalTimeoutMs);
        post.setBody(BuildQueryString({{"type", event.first}, {"data", event.second}}, true));
        // A usage event that cannot be sent is dropped: nothing waits for it.
        (void)post.perform();
    }
}
