/*
 * Keeps error and information texts in a C-heap buffer and runs Boost.Regex searches whose
 * failures are written to such a buffer. fetchAll and fetch pass their by-value arguments through
 * prepare, which fills empty ones from the defaults, then compile, search and copy the groups out.
 * Exceptions thrown on the way go to reportException, which sets m_error. fetchGroup is built on
 * fetch.
 */
#include "UniteBase.h"

#include <boost/exception/exception.hpp>
#include <boost/smart_ptr/bad_weak_ptr.hpp>

#include <cstdlib>
#include <cwchar>
#include <new>

namespace {

constexpr std::uint32_t kInitialCapacity = 260;

// chars counts the terminator too and must be at least 1, since the first element is written at
// once.
wchar_t* AllocText(std::uint32_t chars)
{
    auto* p = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * chars));
    if (!p) throw std::bad_alloc();
    p[0] = L'\0';
    return p;
}

template <typename String>
const wchar_t* InstanceName();
template <>
const wchar_t* InstanceName<std::wstring>() { return L"CRegEx<std::wstring,boost::wregex>"; }
template <>
const wchar_t* InstanceName<std::string>() { return L"CRegEx<std::string,boost::regex>"; }

} // namespace

// ---------------------------------------------------------------- UniteTextBuffer

UniteTextBuffer::UniteTextBuffer() : m_text(AllocText(kInitialCapacity)), m_capacity(kInitialCapacity) {}

UniteTextBuffer::~UniteTextBuffer() { std::free(m_text); }

void UniteTextBuffer::assign(const wchar_t* text)
{
    if (!text) text = L"";
    const std::size_t len = std::wcslen(text);
    // need includes the terminator: with a capacity of 260, a text of 258 characters needs 259 and
    // is moved in place, while one of 259 needs 260 and gets a new block. The recorded capacity
    // then becomes need, even when the block itself is larger.
    const auto need = static_cast<std::uint32_t>(len + 1);
    // The old text may point into this buffer; copy it out before replacing.
    if (need > m_capacity - 1u) {
        wchar_t* fresh = AllocText(need);
        std::wmemcpy(fresh, text, len + 1);
        std::free(m_text);
        m_text = fresh;
    } else {
        std::wmemmove(m_text, text, len + 1);
    }
    m_capacity = need;
}

// ---------------------------------------------------------------- CRegEx

template <typename String, typename Regex, typename Results>
bool CRegEx<String, Regex, Results>::prepare(String& pattern, String& text) const
{
    // An empty argument stands for the default, so a search in an empty text is refused here; the
    // caller then returns false with out and the error text untouched.
    if ((pattern.empty() && m_defaultPattern.empty()) || (text.empty() && m_defaultText.empty()))
        return false;
    if (pattern.empty()) pattern = m_defaultPattern;
    if (text.empty()) text = m_defaultText;
    return true;
}

template <typename String, typename Regex, typename Results>
void CRegEx<String, Regex, Results>::reportException(const wchar_t* op)
{
    try {
        // Rethrows the exception being handled so the handlers below can sort it by type; calling
        // this outside a catch block would end the program.
        throw;
    } catch (const boost::regex_error& e) {
        m_error.format(L"fetch boost::bad_expression %s", AnsiToWide(e.what()).c_str());
    } catch (const boost::bad_weak_ptr& e) {
        m_error.format(L"fetch boost::bad_weak_ptr %s", AnsiToWide(e.what()).c_str());
    } catch (...) {
        // Any other library failure (including running out of memory while matching)
        // is named by the operation that met it.
        std::wstring name = InstanceName<String>();
        name += op;
        m_error.format(L"boost::exception %s", name.c_str());
    }
}

template <typename String, typename Regex, typename Results>
bool CRegEx<String, Regex, Results>::fetchAll(std::vector<std::vector<String>>& out, String pattern, String text)
{
    if (!prepare(pattern, text)) return false;
    out.clear();
    try {
        const Regex re(pattern);
        auto start = text.cbegin();
        const auto end = text.cend();
        Results m;
        for (;;) {
            // Each search takes its start as the base, as the first search does.
            if (!boost::regex_search(start, end, m, re, boost::match_default, start)) break;
            std::vector<String> groups;
            // A group that took no part in the match is stored as empty text, so an index in the
            // entry stays the group number.
            for (std::size_t i = 0; i < m.size(); ++i) groups.push_back(m[i].matched ? m[i].str() : String());
            out.push_back(std::move(groups));
            auto next = m[0].second;
            // A zero-length match must not be searched again at the same position.
            if (next == start && m[0].first == m[0].second) {
                // "x*" on "abx" gives an empty match at 0 and at 1, then "x" at 2, and stops at
                // the end: three entries.
                if (next == end) break;
                ++next;
            }
            start = next;
            if (start == end) break;
        }
    } catch (...) {
        reportException(L"::fetchAll");
        return false;
    }
    return !out.empty();
}

template <typename String, typename Regex, typename Results>
bool CRegEx<String, Regex, Results>::fetch(std::vector<String>& out, String pattern, String text)
{
    if (!prepare(pattern, text)) return false;
    out.clear();
    try {
        const Regex re(pattern);
        Results m;
        // No match is not an error: out stays empty and m_error keeps whatever it held.
        if (!boost::regex_search(text.cbegin(), text.cend(), m, re, boost::match_default)) return false;
        for (std::size_t i = 0; i < m.size(); ++i) out.push_back(m[i].matched ? m[i].str() : String());
    } catch (...) {
        reportException(L"::fetch");
        return false;
    }
    return true;
}

template <typename String, typename Regex, typename Results>
String CRegEx<String, Regex, Results>::fetchGroup(String pattern, String text)
{
    std::vector<String> groups;
    // A single entry is the whole match, from a pattern without capture groups.
    if (!fetch(groups, std::move(pattern), std::move(text)) || groups.size() < 2) return String();
    return groups[1];
}

// The member bodies are visible only here, so a further String and Regex pair needs its own line
// here.
template class CRegEx<std::wstring, boost::wregex, boost::match_results<std::wstring::const_iterator>>;
template class CRegEx<std::string, boost::regex, boost::match_results<std::string::const_iterator>>;
