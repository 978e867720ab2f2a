#pragma once
// Typed values in one section of one INI file, through the profile functions. Every value
// is stored as text: ints as "%d", 64-bit ints as "%lld", bools and bytes as "%d" of the
// low byte, doubles and floats as "%f", lists joined by ",". Numbers are written and read
// in the "C" locale. A file that does not exist is created as UTF-16LE (just its BOM) by
// SetFile, so that non-ASCII texts survive.
//
// Reads never fail: a missing file, section or key, and an empty value, all give the
// default. Writes return false when the profile function fails, including a value that
// holds a line break (it would read back as other keys) and a file that cannot be written.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CFileIni {
public:
    CFileIni() = default;
    virtual ~CFileIni() = default;

    // Stores the path; when nothing exists there, creates the file holding only the
    // UTF-16LE byte-order mark. A failed creation is not reported.
    void SetFile(const std::wstring& path);
    void SetSection(const std::wstring& section)
    {
        m_section = section;
        m_held.reset();
    }
    // Reads the current section's values from the file once and answers GetString (and
    // the getters over it) from that reading, with the same results, until SetSection or
    // SetFile is called or a value is written: many reads then cost one reading of
    // the file instead of one each. When the section cannot be copied exactly (a listing
    // too long, or a line holding a NUL character), every read goes to the file as before.
    void ReadSectionAtOnce();
    const std::wstring& GetFile() const { return m_file; }
    const std::wstring& GetSection() const { return m_section; }
    void SetSpareText(const std::wstring& text) { m_spare = text; }
    const std::wstring& GetSpareText() const { return m_spare; }

    // Values longer than 259 characters come back cut to 259.
    std::wstring GetString(const std::wstring& key, const std::wstring& defaultValue) const;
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
    // "%f": six decimals. A value whose text would not fit 259 characters is refused.
    bool SetDouble(const std::wstring& key, double value);
    bool SetFloat(const std::wstring& key, float value);
    // Leading empty texts leave no trace; later ones keep their commas ("a,,b").
    bool SetStringList(const std::wstring& key, const std::vector<std::wstring>& texts);

private:
    std::wstring m_file;
    std::wstring m_section;
    std::wstring m_spare;
    // The current section's keys and values as ReadSectionAtOnce found them, in file order.
    std::optional<std::vector<std::pair<std::wstring, std::wstring>>> m_held;
};

// Splits at any character of delimiter; every piece is trimmed with TrimWhitespace, and
// the last piece is kept even when empty ("a,,b," gives a, "", b, ""). With a delimiter of
// several characters a search start beyond the end ends the split.
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& delimiter);
// TrimWhitespace under the store's name.
std::wstring TrimSpaces(const std::wstring& text);
