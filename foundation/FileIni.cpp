// The typed INI store over the profile functions.
#include "FileIni.h"

#include <cstdio>

#include "TextUtil.h"
#include "win32/File.h"
#include "win32/Profile.h"
#include "win32/String.h"

namespace {
constexpr unsigned kValueChars = 260;
}

void CFileIni::SetFile(const std::wstring& path)
{
    m_file = path;
    m_held.reset();
    if (path.empty() || PathFileExistsW(path.c_str())) return;
    FILE* file = nullptr;
    if (_wfopen_s(&file, path.c_str(), L"w, ccs=UTF-16LE") == 0 && file) std::fclose(file);
}

namespace {

// The NUL-separated texts of a profile listing: a section's "key=value" lines, or its
// keys; nothing when it cannot be had whole.
std::optional<std::vector<std::wstring>> ReadListing(const std::wstring& file, const std::wstring& section, bool keys)
{
    // Settings files are small: the first buffer nearly always holds it all.
    for (DWORD size = 4096; size <= (1u << 20); size *= 4) {
        std::vector<wchar_t> buffer(size);
        const DWORD n = keys ? GetPrivateProfileStringW(section.c_str(), nullptr, L"", buffer.data(), size, file.c_str())
                             : GetPrivateProfileSectionW(section.c_str(), buffer.data(), size, file.c_str());
        if (n >= size - 2) continue;
        std::vector<std::wstring> items;
        for (DWORD at = 0; at < n;) {
            std::wstring item(buffer.data() + at);
            at += static_cast<DWORD>(item.size()) + 1;
            items.push_back(std::move(item));
        }
        return items;
    }
    return std::nullopt;
}

}  // namespace

void CFileIni::ReadSectionAtOnce()
{
    m_held.reset();
    if (m_file.empty() || m_section.empty()) return;
    // The section as "key=value" lines, and its keys: a line holding a NUL character
    // splits into more lines than keys (or into a piece without "=") and is not copied.
    const auto lines = ReadListing(m_file, m_section, false);
    const auto keys = lines ? ReadListing(m_file, m_section, true) : std::nullopt;
    if (!keys || keys->size() != lines->size()) return;
    std::vector<std::pair<std::wstring, std::wstring>> held;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        const std::wstring& line = (*lines)[i];
        const std::size_t eq = line.find(L'=');
        if (eq == std::wstring::npos || line.compare(0, eq, (*keys)[i]) != 0) return;
        // Values come back cut as a read through GetString cuts them.
        held.emplace_back((*keys)[i], line.substr(eq + 1, kValueChars - 1));
    }
    m_held = std::move(held);
}

std::wstring CFileIni::GetString(const std::wstring& key, const std::wstring& defaultValue) const
{
    if (m_held) {
        for (const auto& [name, value] : *m_held)
            if (_wcsicmp(name.c_str(), key.c_str()) == 0) return value.empty() ? defaultValue : value;
        return defaultValue;
    }
    wchar_t buffer[kValueChars] = {};
    DWORD n = GetPrivateProfileStringW(m_section.c_str(), key.c_str(), L"", buffer, kValueChars, m_file.c_str());
    return n > 0 ? std::wstring(buffer) : defaultValue;
}

int CFileIni::GetInt(const std::wstring& key, int defaultValue) const
{
    std::wstring text = GetString(key, L"");
    return text.empty() ? defaultValue : WideToInt(text);
}

std::int64_t CFileIni::GetInt64(const std::wstring& key, std::int64_t defaultValue) const
{
    std::wstring text = GetString(key, L"");
    return text.empty() ? defaultValue : WideToInt64(text);
}

double CFileIni::GetDouble(const std::wstring& key, double defaultValue) const
{
    std::wstring text = GetString(key, L"");
    return text.empty() ? defaultValue : WideToDouble(text);
}

float CFileIni::GetFloat(const std::wstring& key, float defaultValue) const
{
    std::wstring text = GetString(key, L"");
    return text.empty() ? defaultValue : static_cast<float>(WideToDouble(text));
}

bool CFileIni::GetBool(const std::wstring& key, bool defaultValue) const
{
    std::wstring text = GetString(key, L"");
    return text.empty() ? defaultValue : WideToInt(text) > 0;
}

int CFileIni::GetProfileInt(const std::wstring& key, int defaultValue) const
{
    return static_cast<int>(GetPrivateProfileIntW(m_section.c_str(), key.c_str(), defaultValue, m_file.c_str()));
}

std::vector<std::wstring> CFileIni::GetStringList(const std::wstring& key, const std::wstring& delimiter) const
{
    std::wstring text = GetString(key, L"");
    if (text.empty()) return {};
    return SplitString(text, delimiter);
}

bool CFileIni::SetString(const std::wstring& key, const std::wstring& text)
{
    m_held.reset();
    return WritePrivateProfileStringW(m_section.c_str(), key.c_str(), text.c_str(), m_file.c_str()) == 1;
}

bool CFileIni::SetString(const std::wstring& key, const wchar_t* text)
{
    m_held.reset();
    return WritePrivateProfileStringW(m_section.c_str(), key.c_str(), text ? text : L"", m_file.c_str()) == 1;
}

bool CFileIni::SetInt(const std::wstring& key, int value) { return SetString(key, FormatWString(L"%d", value)); }

bool CFileIni::SetInt64(const std::wstring& key, std::int64_t value)
{
    return SetString(key, FormatWString(L"%I64i", static_cast<long long>(value)));
}

bool CFileIni::SetBool(const std::wstring& key, bool value) { return SetByte(key, value ? 1 : 0); }

bool CFileIni::SetByte(const std::wstring& key, std::uint8_t value)
{
    return SetString(key, FormatWString(L"%d", static_cast<int>(value)));
}

bool CFileIni::SetDouble(const std::wstring& key, double value)
{
    std::wstring text = FormatWString(L"%f", value);
    // The store's values are at most 259 characters; a longer text could not be read back.
    if (text.empty() || text.size() >= kValueChars) return false;
    return SetString(key, text);
}

bool CFileIni::SetFloat(const std::wstring& key, float value) { return SetDouble(key, static_cast<double>(value)); }

bool CFileIni::SetStringList(const std::wstring& key, const std::vector<std::wstring>& texts)
{
    std::wstring joined;
    for (const auto& text : texts) {
        if (joined.empty()) joined = text;
        else joined += L"," + text;
    }
    return SetString(key, joined);
}

std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& delimiter)
{
    std::vector<std::wstring> out;
    if (delimiter.empty()) {
        out.push_back(TrimWhitespace(text));
        return out;
    }
    std::size_t start = 0;
    std::size_t found = text.find_first_of(delimiter, start);
    while (found != std::wstring::npos) {
        out.push_back(TrimWhitespace(text.substr(start, found - start)));
        start = found + delimiter.size();
        if (start > text.size()) return out;  // a long delimiter matched near the end
        found = text.find_first_of(delimiter, start);
    }
    out.push_back(TrimWhitespace(text.substr(start)));
    return out;
}

std::wstring TrimSpaces(const std::wstring& text) { return TrimWhitespace(text); }
