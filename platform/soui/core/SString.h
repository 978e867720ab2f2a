#pragma once
// The toolkit's string types. SStringW is wide text (UTF-32 here) and SStringA narrow
// text (UTF-8); both are std::basic_string with the few helpers the program's code
// calls by their toolkit names. Conversions go through the one UTF-8 codec of the
// window system (win32/String.h); the "OEM" forms are UTF-8 on Linux.
#include <cstdarg>
#include <string>

#include "win32/Types.h"

namespace SOUI {

template <class C>
class TStringT : public std::basic_string<C> {
public:
    using Base = std::basic_string<C>;
    using Base::Base;
    TStringT() = default;
    TStringT(const Base& s) : Base(s) {}
    TStringT(Base&& s) noexcept : Base(std::move(s)) {}
    TStringT(const C* s) : Base(s ? s : EmptyText()) {}

    int GetLength() const { return static_cast<int>(this->size()); }
    bool IsEmpty() const { return this->empty(); }
    void Empty() { this->clear(); }
    operator const C*() const { return this->c_str(); }
    C GetAt(int i) const { return (*this)[static_cast<size_t>(i)]; }
    TStringT Left(int n) const { return this->substr(0, Clamp(n)); }
    TStringT Right(int n) const { size_t k = Clamp(n); return this->substr(this->size() - k); }
    TStringT Mid(int first, int n = -1) const
    {
        if (first < 0) first = 0;
        if (static_cast<size_t>(first) >= this->size()) return TStringT();
        return this->substr(static_cast<size_t>(first), n < 0 ? Base::npos : static_cast<size_t>(n));
    }
    int Find(const C* what, int start = 0) const
    {
        size_t p = this->find(what, static_cast<size_t>(start < 0 ? 0 : start));
        return p == Base::npos ? -1 : static_cast<int>(p);
    }
    int Find(C ch, int start = 0) const
    {
        size_t p = this->find(ch, static_cast<size_t>(start < 0 ? 0 : start));
        return p == Base::npos ? -1 : static_cast<int>(p);
    }
    int ReverseFind(C ch) const { size_t p = this->rfind(ch); return p == Base::npos ? -1 : static_cast<int>(p); }
    // ASCII case folding, as the toolkit compares names and attribute values.
    int CompareNoCase(const C* other) const
    {
        const C* a = this->c_str();
        const C* b = other ? other : EmptyText();
        for (;; ++a, ++b) {
            C ca = Lower(*a), cb = Lower(*b);
            if (ca != cb) return ca < cb ? -1 : 1;
            if (!ca) return 0;
        }
    }
    TStringT& MakeLower() { for (auto& c : *this) c = Lower(c); return *this; }
    TStringT& MakeUpper() { for (auto& c : *this) if (c >= 'a' && c <= 'z') c = static_cast<C>(c - 'a' + 'A'); return *this; }
    TStringT& Trim()
    {
        size_t b = 0, e = this->size();
        while (b < e && IsBlank((*this)[b])) ++b;
        while (e > b && IsBlank((*this)[e - 1])) --e;
        *this = this->substr(b, e - b);
        return *this;
    }
    int Replace(const C* from, const C* to)
    {
        Base f(from), t(to);
        if (f.empty()) return 0;
        int n = 0;
        for (size_t p = this->find(f); p != Base::npos; p = this->find(f, p + t.size()), ++n) this->replace(p, f.size(), t);
        return n;
    }
    static C Lower(C c) { return (c >= 'A' && c <= 'Z') ? static_cast<C>(c - 'A' + 'a') : c; }

private:
    static bool IsBlank(C c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static const C* EmptyText() { static const C e[1] = {0}; return e; }
    size_t Clamp(int n) const { return n < 0 ? 0 : (static_cast<size_t>(n) > this->size() ? this->size() : static_cast<size_t>(n)); }
};

class SStringW : public TStringT<wchar_t> {
public:
    using TStringT<wchar_t>::TStringT;
    SStringW() = default;
    SStringW(const TStringT<wchar_t>& s) : TStringT<wchar_t>(s) {}
    // printf with the Windows forms ("%s" is wide text, "%I64d"...), "C" locale.
    static SStringW Format(const wchar_t* fmt, ...);
    static SStringW FormatV(const wchar_t* fmt, va_list args);
};

class SStringA : public TStringT<char> {
public:
    using TStringT<char>::TStringT;
    SStringA() = default;
    SStringA(const TStringT<char>& s) : TStringT<char>(s) {}
};

using SStringT = SStringW;

// UTF-8 <-> wide text; invalid sequences become U+FFFD.
SStringW S_CA2W(const char* utf8, int n = -1);
SStringA S_CW2A(const wchar_t* wide, int n = -1);
inline SStringW S_CA2W(const SStringA& s) { return S_CA2W(s.c_str(), s.GetLength()); }
inline SStringA S_CW2A(const SStringW& s) { return S_CW2A(s.c_str(), s.GetLength()); }
// The OEM code page is UTF-8 on every supported system (SStringToOem is the
// foundation's, TextUtil.h).
inline SStringW OemToSString(const SStringA& s) { return S_CA2W(s); }

}  // namespace SOUI
