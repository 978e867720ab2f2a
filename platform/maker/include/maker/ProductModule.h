#pragma once
// The maker's product module, as a stand-in: it answers from the settings file
// "product.ini" (section [product]) in the folder it is given, the application data
// folder, and every answer has a safe default when the file or a value is missing or
// not of its form: no newer version, no forced update, usage reports off, no
// advertisements, no endpoints (so that nothing reaches the network). The current
// version is the build's.
//
// Keys: LatestVersion (digits), ForceUpdate (decimal), jcurl, squrl, ProductPage,
// AppServer, AdPage, UsageServer, LogServer (http(s) addresses), Ads (0/1),
// UsageReport (0/1), UserId, MachineCode (letters, digits, "-" and "_", at most 64).
#include <string>

namespace maker {

class ProductModule {
public:
    // Reads folder + "product.ini" now ("/" is added when folder lacks it).
    ProductModule(const std::wstring& folder, const std::wstring& currentVersion);
    ProductModule() : ProductModule(std::wstring(), std::wstring()) {}

    const std::wstring& CurrentVersion() const { return m_current; }
    const std::wstring& LatestVersion() const { return m_latest; }  // at least the current one
    // What the updater and the crash report are told: "<product> <version>".
    const std::wstring& VersionInfo() const { return m_versionInfo; }
    // "ForceUpdate", "jcurl" or "squrl"; empty for anything else or when unset.
    std::wstring ConfigValue(const std::wstring& key) const;
    const std::wstring& ProductPageUrl() const { return m_productPage; }
    bool AdsAllowed() const { return m_ads; }
    const std::wstring& UsageReportSwitch() const { return m_usageReport; }  // "1" or "0"
    const std::wstring& UserId() const { return m_userId; }
    const std::wstring& MachineCode() const { return m_machineCode; }
    // Endpoints; empty when unset.
    const std::wstring& AppServerUrl() const { return m_appServer; }
    const std::wstring& AdPageUrl() const { return m_adPage; }
    const std::wstring& UsageServerUrl() const { return m_usageServer; }
    const std::wstring& LogServerUrl() const { return m_logServer; }

    // Whether text is an http(s) address with a host and no blank or control character.
    static bool IsWebUrl(const std::wstring& text);

private:
    std::wstring m_current, m_latest, m_versionInfo, m_forceUpdate, m_jcUrl, m_sqUrl, m_productPage;
    bool m_ads = false;
    std::wstring m_usageReport = L"0";
    std::wstring m_userId, m_machineCode, m_appServer, m_adPage, m_usageServer, m_logServer;
};

}  // namespace maker
