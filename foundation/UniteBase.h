#pragma once
// The common base of the foundation's utility classes that report failure through
// a kept text instead of exceptions, and the regular-expression helper built on it.
//
//   UniteTextBuffer   one growable wide text on the C heap
//   CUniteBase        error text and information text, read through virtual getters
//   CRegEx<...>       capture groups of Boost.Regex matches; CRegExW and CRegExA
#include <boost/regex.hpp>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "TextUtil.h"

// One NUL-terminated wide text on the C heap. The recorded capacity follows the last
// text stored, so a text of the same length or shorter reuses the buffer.
class UniteTextBuffer {
public:
    UniteTextBuffer();
    ~UniteTextBuffer();
    UniteTextBuffer(const UniteTextBuffer&) = delete;
    UniteTextBuffer& operator=(const UniteTextBuffer&) = delete;

    // Stores a copy of text (null counts as the empty text).
    void assign(const wchar_t* text);
    void assign(const std::wstring& text) { assign(text.c_str()); }
    // Formats fmt with its arguments (wide texts or integers; "%s" is wide text) and
    // stores the result; a bad format stores the empty text.
    template <typename... Args>
    void format(const wchar_t* fmt, Args... args) { assign(FormatWString(fmt, args...)); }

    const wchar_t* c_str() const { return m_text; }
    std::uint32_t capacity() const { return m_capacity; }
    void clear() { m_text[0] = L'\0'; }
    bool empty() const { return m_text[0] == L'\0'; }

private:
    wchar_t* m_text;
    std::uint32_t m_capacity;
};

class CUniteBase {
public:
    CUniteBase() = default;
    virtual ~CUniteBase() = default;

    virtual void reset() {}
    virtual const wchar_t* getErrorText() { return m_error.c_str(); }
    virtual void clearErrorText() { m_error.clear(); }
    virtual const wchar_t* getInfoText() { return m_info.c_str(); }
    virtual void clearInfoText() { m_info.clear(); }
    // These reach the four above through the virtual table, so overrides apply.
    virtual const wchar_t* lastErrorText() { return getErrorText(); }
    virtual void clearLastErrorText() { clearErrorText(); }
    virtual const wchar_t* lastInfoText() { return getInfoText(); }
    virtual void clearLastInfoText() { clearInfoText(); }

protected:
    UniteTextBuffer m_error;
    UniteTextBuffer m_info;
};

// Capture groups of regular-expression matches. Compile and search errors of the
// library become the error text; no exception leaves these operations.
template <typename String, typename Regex, typename Results>
class CRegEx : public CUniteBase {
public:
    using Char = typename String::value_type;

    // Every match from the start of text: each entry holds sub-expressions 0..n.
    bool fetchAll(std::vector<std::vector<String>>& out, String pattern, String text);
    // The first match only: out holds sub-expressions 0..n.
    bool fetch(std::vector<String>& out, String pattern, String text);
    // Capture group 1 of the first match, or the empty text.
    String fetchGroup(String pattern, String text);

    void setDefaultText(const String& s) { m_defaultText = s; }
    void setDefaultPattern(const String& s) { m_defaultPattern = s; }

private:
    bool prepare(String& pattern, String& text) const;
    void reportException(const wchar_t* op);

    String m_defaultText;
    String m_defaultPattern;
};

using CRegExW = CRegEx<std::wstring, boost::wregex, boost::match_results<std::wstring::const_iterator>>;
using CRegExA = CRegEx<std::string, boost::regex, boost::match_results<std::string::const_iterator>>;

extern template class CRegEx<std::wstring, boost::wregex, boost::match_results<std::wstring::const_iterator>>;
extern template class CRegEx<std::string, boost::regex, boost::match_results<std::string::const_iterator>>;
