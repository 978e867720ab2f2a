// The product module's stand-in: settings with safe defaults.
#include "maker/ProductModule.h"

#include <cwctype>
#include "win32/Profile.h"

namespace maker {

namespace {

std::wstring Read(const std::wstring& file, const wchar_t* key)
{
    wchar_t buffer[2048];
    // A missing file, section or key gives the empty default, so callers see unset and empty
    // values alike.
    GetPrivateProfileStringW(L"product", key, L"", buffer, 2048, file.c_str());
    return buffer;
}

// True for an empty text, so a caller that needs at least one character has to test for that
// itself.
bool AllOf(const std::wstring& text, bool (*accept)(wchar_t))
{
    for (wchar_t c : text)
        if (!accept(c)) return false;
    return true;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsIdChar(wchar_t c) { return IsDigit(c) || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'-' || c == L'_'; }

std::wstring Url(const std::wstring& file, const wchar_t* key)
{
    std::wstring value = Read(file, key);
    return ProductModule::IsWebUrl(value) ? value : std::wstring();
}

// Only the exact text "1" switches a flag on; "true", "01" or an unset value all give "0".
std::wstring Flag(const std::wstring& file, const wchar_t* key) { return Read(file, key) == L"1" ? L"1" : L"0"; }

std::wstring Id(const std::wstring& file, const wchar_t* key)
{
    std::wstring value = Read(file, key);
    // A text of 65 characters is dropped whole, not cut to 64.
    return value.size() <= 64 && AllOf(value, IsIdChar) ? value : std::wstring();
}

// Versions are digit strings compared as text by the callers: a longer one is newer
// only when it also sorts after, so only the same length counts.
bool IsNewerOrSame(const std::wstring& candidate, const std::wstring& current)
{
    // Between digit strings of equal length, text order is number order: with current "120", "121"
    // passes, while "99" and "1000" fail on length.
    return !candidate.empty() && candidate.size() == current.size() && AllOf(candidate, IsDigit) &&
           candidate >= current;
}

}  // namespace

ProductModule::ProductModule(const std::wstring& folder, const std::wstring& currentVersion)
    : m_current(currentVersion), m_latest(currentVersion)
{
    m_versionInfo = L"Brevindo " + m_current;
    // The default constructor ends here, with ads off and usage reports "0" from the member
    // initializers; back() below needs a folder that is not empty.
    if (folder.empty()) return;
    std::wstring file = folder;
    if (file.back() != L'/') file.push_back(L'/');
    file += L"product.ini";
    std::wstring latest = Read(file, L"LatestVersion");
    if (IsNewerOrSame(latest, m_current)) m_latest = latest;
    std::wstring force = Read(file, L"ForceUpdate");
    // Nine digits at most keep the number within a 32-bit int; the text is stored as written,
    // leading zeros included.
    if (!force.empty() && force.size() <= 9 && AllOf(force, IsDigit)) m_forceUpdate = force;
    m_jcUrl = Url(file, L"jcurl");
    m_sqUrl = Url(file, L"squrl");
    m_productPage = Url(file, L"ProductPage");
    m_appServer = Url(file, L"AppServer");
    m_adPage = Url(file, L"AdPage");
    m_usageServer = Url(file, L"UsageServer");
    m_logServer = Url(file, L"LogServer");
    m_ads = Flag(file, L"Ads") == L"1";
    m_usageReport = Flag(file, L"UsageReport");
    m_userId = Id(file, L"UserId");
    m_machineCode = Id(file, L"MachineCode");
}

std::wstring ProductModule::ConfigValue(const std::wstring& key) const
{
    if (key == L"ForceUpdate") return m_forceUpdate;
    if (key == L"jcurl") return m_jcUrl;
    if (key == L"squrl") return m_sqUrl;
    return std::wstring();
}

bool ProductModule::IsWebUrl(const std::wstring& text)
{
    std::wstring lower;
    for (wchar_t c : text.substr(0, 8)) lower.push_back(wchar_t(std::towlower(c)));
    // host is the index just past the scheme, 0 when neither matches.
    std::size_t host = lower.rfind(L"https://", 0) == 0 ? 8 : lower.rfind(L"http://", 0) == 0 ? 7 : 0;
    if (host == 0 || text.size() <= host || text[host] == L'/') return false;
    for (wchar_t c : text)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace maker
