#pragma once
// The system's view of the maker's product module: one process-wide object, made on
// first use, that answers version and configuration questions, builds and opens the
// maker's pages and sends usage events. Called on the UI thread; answers are copies.
//
// The module reads its settings from the application data folder (see
// maker/ProductModule.h); by default there is no newer version, no forced update,
// usage reports are off, advertisements are off and no endpoint is set, so nothing
// reaches the network.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "maker/ProductModule.h"
#include "win32/Types.h"

// Limits of every report posted to the maker's servers (usage events, the crash report),
// in milliseconds: a server that does not answer holds nobody up for longer.
inline constexpr int kReportConnectTimeoutMs = 3000;
inline constexpr int kReportTotalTimeoutMs = 5000;

class ProductInfoProvider {
public:
    // Made on first use, which also sets the log-upload endpoint (CurlHttp.h) from the
    // settings.
    static ProductInfoProvider& Instance();

    // Starts the module for the main window: true when it is ready, and the caller then
    // asks for the silent update check (message 1154). It posts nothing itself.
    bool Start(HWND mainWindow);
    std::wstring LatestVersion() const { return m_module.LatestVersion(); }
    std::wstring CurrentVersion() const { return m_module.CurrentVersion(); }
    std::wstring VersionInfo() const { return m_module.VersionInfo(); }
    // "ForceUpdate", "jcurl", "squrl"; empty (the caller's built-in value) when unset.
    std::wstring GetConfigValue(const std::wstring& key) const { return m_module.ConfigValue(key); }
    std::wstring ProductPageUrl() const { return m_module.ProductPageUrl(); }
    bool AdsAllowed() const { return m_module.AdsAllowed(); }
    std::wstring UsageReportSwitch() const { return m_module.UsageReportSwitch(); }
    std::wstring UserId() const { return m_module.UserId(); }
    std::wstring MachineCode() const { return m_module.MachineCode(); }
    // The maker's endpoints (settings; empty when unset).
    std::wstring AppServerUrl() const { return m_module.AppServerUrl(); }
    std::wstring AdPageUrl() const { return m_module.AdPageUrl(); }

    // A maker page: base, page path (with its own "?"), "param=" and the percent-encoded
    // UTF-8 of the JSON parameters. Empty when base is no http(s) address or the path
    // holds more than a path and its query marks.
    std::wstring BuildPageUrl(const std::wstring& json, const std::wstring& page, const std::wstring& base) const;
    // The address OpenMakerPage opens: base with the product's title and the source tag
    // as query parameters; empty when base is no http(s) address.
    std::wstring MakerPageUrl(const std::wstring& title, const std::wstring& tag, const std::wstring& base) const;
    // Opens MakerPageUrl in the desktop's browser; nothing when it is empty.
    void OpenMakerPage(const std::wstring& title, const std::wstring& tag, int reserved, const std::wstring& base);
    // A usage event: posted in the background to the usage endpoint, only when usage
    // reports are on and the endpoint is set.
    void SendLog(const std::wstring& type, const std::wstring& json);
    // At shutdown: the events already given are sent (each within a few seconds), then
    // the sink stops; later events are dropped.
    void Release();
    // Tests only: the events given so far are sent, then the settings are read again from
    // the current application data folder and events may be given again.
    void ReloadForTests();

private:
    ProductInfoProvider();
    ~ProductInfoProvider();
    void SinkLoop();

    maker::ProductModule m_module;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::pair<std::string, std::string>> m_events;  // (type, JSON) in UTF-8
    bool m_released = false;
    std::thread m_sink;  // started by the first event
};
