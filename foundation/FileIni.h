#pragma once
// Typed values in one section of one INI file, through the profile functions. Every value
// is stored as text: ints as "%d", 64-bit ints as "%lld", bools and bytes as "%d" of the
// low byte, doubles and floats as "%f", lists joined by ",". Numbers are written and read
// in the "C" locale. A file that does not exist is created as UTF-16LE (just its BOM) by
// SetFile, so that non-ASCII texts survive.
//
// The file is read once, on the first read or write after SetFile, and held in memory;
// it is read again only when another writer has changed it since. Each write outside an
// update writes the whole file once, through a temporary file and a rename; between
// BeginUpdate and EndUpdate the writes change only the held values, and EndUpdate writes
// the file once. So a settings file of any size loads and saves in linear time.
//
// Reads never fail: a missing or unreadable file, section or key, and an empty value, all
// give the default. Values come back whole, whatever their length. Writes return false
// for a value that holds a line break (it would read back as other keys), a key the file
// cannot hold, and a file that cannot be read or written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win32 {
class ProfileDocument;
}

class CFileIni {
public:
    CFileIni();
    virtual ~CFileIni();

    // Stores the path; when nothing exists there, creates the file holding only the
    // UTF-16LE byte-order mark. A failed creation is not reported.
    void SetFile(const std::wstring& path);
    void SetSection(const std::wstring& section) { m_section = section; }
    // Until the matching EndUpdate, writes change only the values held in memory (and
    // answer whether the value was taken). Updates nest; the outermost one writes.
    void BeginUpdate();
    // Writes the file once when a value changed since BeginUpdate; false when that
    // write failed (the file then stays as it was).
    bool EndUpdate();
    const std::wstring& GetFile() const { return m_file; }
    const std::wstring& GetSection() const { return m_section; }
    void SetSpareText(const std::wstring& text) { m_spare = text; }
    const std::wstring& GetSpareText() const { return m_spare; }

    // The text up to a NUL character that another tool may have put into the line.
    std::wstring GetString(const std::wstring& key, const std::wstring& defaultValue) const;
    // Numbers convert as the run time's _wtoi does: the leading decimal number, 0 for a
    // text without one, saturated at the type's limits ("4294967297" gives INT_MAX).
    int GetInt(const std::wstring& key, int defaultValue) const;
    std::int64_t GetInt64(const std::wstring& key, std::int64_t defaultValue) const;
    double GetDouble(const std::wstring& key, double defaultValue) const;
    float GetFloat(const std::wstring& key, float defaultValue) const;
    // A stored number above 0 is true; any other stored text is false.
    bool GetBool(const std::wstring& key, bool defaultValue) const;
    int GetProfileInt(const std::wstring& key, int defaultValue) const;
    // SplitString of the stored text; an empty list when nothing is stored.
    std::vector<std::wstring> GetStringList(const std::wstring& key, const std::wstring& delimiter) const;

    bool SetString(const std::wstring& key, const std::wstring& text);
    bool SetString(const std::wstring& key, const wchar_t* text);
    bool SetInt(const std::wstring& key, int value);
    bool SetInt64(const std::wstring& key, std::int64_t value);
    bool SetBool(const std::wstring& key, bool value);
    bool SetByte(const std::wstring& key, std::uint8_t value);
    // "%f": six decimals.
    bool SetDouble(const std::wstring& key, double value);
    bool SetFloat(const std::wstring& key, float value);
    // Leading empty texts leave no trace; later ones keep their commas ("a,,b").
    bool SetStringList(const std::wstring& key, const std::vector<std::wstring>& texts);

private:
    std::wstring m_file;
    std::wstring m_section;
    std::wstring m_spare;
    // The file as last read or written; null until then or after a failed reading.
    win32::ProfileDocument* Document() const;
    bool Write(const wchar_t* key, const wchar_t* text);

    mutable std::unique_ptr<win32::ProfileDocument> m_document;
    int m_updates = 0;
    bool m_changed = false;  // held values not yet written
};

// Splits at any character of delimiter; every piece is trimmed with TrimWhitespace, and
// the last piece is kept even when empty ("a,,b," gives a, "", b, ""). With a delimiter of
// several characters a search start beyond the end ends the split.
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& delimiter);
// TrimWhitespace under the store's name.
std::wstring TrimSpaces(const std::wstring& text);
