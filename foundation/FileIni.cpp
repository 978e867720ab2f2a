// The typed INI store over the profile functions.
#include "FileIni.h"

#include <cstdio>
#include <cwchar>
#include <optional>

#include "TextUtil.h"
#include "win32/File.h"
#include "win32/Profile.h"
#include "win32/ProfileDocument.h"

// Keeps one INI file in memory as a profile document and gives typed access to one section of it.
// Call SetFile and SetSection first. Typed getters go through GetString and typed setters through
// SetString to Write; both paths obtain the document from Document, which loads it on demand.
// Write saves at once, or only marks the change while an update is open, and EndUpdate then saves
// once.
CFileIni::CFileIni() = default;
CFileIni::~CFileIni() = default;

// Drops the held document together with the changed mark: EndUpdate uses m_document unchecked
// whenever m_changed is set, so the two must be cleared as a pair.
void CFileIni::SetFile(const std::wstring& path)
{
    m_file = path;
    m_document.reset();
    m_changed = false;
    // The existence test must come first, because opening with "w" would empty a file that is
    // already there.
    if (path.empty() || PathFileExistsW(path.c_str())) return;
    FILE* file = nullptr;
    if (_wfopen_s(&file, path.c_str(), L"w, ccs=UTF-16LE") == 0 && file) std::fclose(file);
}

// The pointer stays owned by this object and is good only until the next reload, failed save or
// SetFile. Null means no path is set or the load failed.
win32::ProfileDocument* CFileIni::Document() const
{
    if (m_file.empty()) return nullptr;
    // Values held for an update are kept even when the file changed meanwhile: the
    // update's writing replaces it.
    if (m_document && (m_changed || !m_document->ChangedOnDisk())) return m_document.get();
    // Loads into a fresh object, so the held one is replaced only by a complete load. After a
    // failure it is dropped too, and reads give defaults instead of stale values.
    auto document = std::make_unique<win32::ProfileDocument>();
    if (!document->Load(m_file.c_str())) {
        m_document.reset();
        return nullptr;
    }
    m_document = std::move(document);
    return m_document.get();
}

void CFileIni::BeginUpdate() { ++m_updates; }

bool CFileIni::EndUpdate()
{
    // Testing for zero first keeps an unmatched call from driving the count negative. With two
    // nested updates the inner call takes 2 to 1 and returns true without saving.
    if (m_updates == 0 || --m_updates > 0 || !m_changed) return true;
    m_changed = false;
    if (m_document->Save(m_file.c_str())) return true;
    // The file was not written: what it holds is read again on the next read.
    m_document.reset();
    return false;
}

bool CFileIni::Write(const wchar_t* key, const wchar_t* text)
{
    win32::ProfileDocument* document = Document();
    if (!document) return false;
    // A value that changes nothing succeeds here without a save, so the file is not rewritten.
    switch (document->Set(m_section.c_str(), key, text)) {
    case win32::ProfileDocument::Change::Refused: return false;
    case win32::ProfileDocument::Change::None: return true;
    case win32::ProfileDocument::Change::Made: break;
    }
    if (m_updates > 0) {
        m_changed = true;
        return true;
    }
    if (document->Save(m_file.c_str())) return true;
    // The held document now contains a value the file lacks; dropping it makes the next access
    // load from disk.
    m_document.reset();
    return false;
}

std::wstring CFileIni::GetString(const std::wstring& key, const std::wstring& defaultValue) const
{
    const win32::ProfileDocument* document = Document();
    std::optional<std::wstring> value = document ? document->Get(m_section, key) : std::nullopt;
    if (!value) return defaultValue;
    // A reader of the text sees it up to a NUL character another tool may have left.
    value->resize(std::wcslen(value->c_str()));
    return value->empty() ? defaultValue : *value;
}

int CFileIni::GetInt(const std::wstring& key, int defaultValue) const
{
    // The empty default makes a missing key and an empty value look alike, so both give
    // defaultValue.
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
    // Works from the path, not from m_document, so values held by an open update are not seen
    // here.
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
    return Write(key.c_str(), text.c_str());
}

// A null pointer is stored as empty text, which GetString later answers with the caller's default.
bool CFileIni::SetString(const std::wstring& key, const wchar_t* text) { return Write(key.c_str(), text ? text : L""); }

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
    const std::wstring text = FormatWString(L"%f", value);
    // Empty text would read back as the default, so it counts as a failure and is not stored.
    return !text.empty() && SetString(key, text);
}

bool CFileIni::SetFloat(const std::wstring& key, float value) { return SetDouble(key, static_cast<double>(value)); }

bool CFileIni::SetStringList(const std::wstring& key, const std::vector<std::wstring>& texts)
{
    std::wstring joined;
    for (const auto& text : texts) {
        // Testing joined rather than the position drops leading empty texts: "", "a", "", "b"
        // gives "a,,b".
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
        // Skips the delimiter's full length after a match on one of its characters: "a, b" with ",
        // " matches at 1 and goes on at 3.
        start = found + delimiter.size();
        // A start equal to the size is fine: "a," reaches 2 and the final substr adds an empty
        // piece. Beyond the size, substr would throw.
        if (start > text.size()) return out;  // a long delimiter matched near the end
        found = text.find_first_of(delimiter, start);
    }
    out.push_back(TrimWhitespace(text.substr(start)));
    return out;
}

std::wstring TrimSpaces(const std::wstring& text) { return TrimWhitespace(text); }
