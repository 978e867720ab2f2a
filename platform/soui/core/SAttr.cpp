/*
 * Reads attribute texts into booleans, numbers, colours and small geometry values. Int and Split
 * are the base of the others: lists are cut into trimmed parts and each part is then read as an
 * integer. The parsers that can fail work on local copies and write the output only once the whole
 * text has been accepted, so a caller can preset a default and keep it on failure. Colour and
 * string references are looked up in the global named tables at the time of the call.
 */
#include "core/SAttr.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>

#include "core/SNamedValue.h"
#include "soui/render/RenderApi.h"

namespace SOUI {
namespace AttrParse {

// Empty text counts as true, as does any word other than "0" and "false".
bool Bool(const SStringW& text)
{
    SStringW t(text);
    t.Trim();
    return !(t == L"0" || t.CompareNoCase(L"false") == 0);
}

bool Int(const SStringW& text, int& out)
{
    SStringW t(text);
    t.Trim();
    if (t.IsEmpty()) return false;
    const wchar_t* s = t.c_str();
    bool neg = false;
    // The sign is taken off before the base is chosen, so "-0x10" is read as -16.
    if (*s == L'-' || *s == L'+') neg = (*s++ == L'-');
    int base = 10;
    if (s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) { base = 16; s += 2; }
    if (!*s) return false;
    wchar_t* end = nullptr;
    unsigned long long v = std::wcstoull(s, &end, base);
    // The whole text must be a number: "12px" is refused rather than read as 12.
    if (end == s || *end) return false;
    // Hexadecimal values may use all 32 bits (colours, flags).
    long long sv = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
    // The 32 bits are reinterpreted as signed, so "0xFFFFFFFF" gives -1, while the same value in
    // decimal, 4294967295, is out of range and refused.
    if (base == 16 && v <= 0xFFFFFFFFull) sv = neg ? -static_cast<long long>(static_cast<int>(v)) : static_cast<int>(v);
    else if (sv < INT32_MIN || sv > INT32_MAX) return false;
    out = static_cast<int>(sv);
    return true;
}

bool Float(const SStringW& text, float& out)
{
    SStringW t(text);
    t.Trim();
    if (t.IsEmpty()) return false;
    // Our own decimal reader: the user's locale must not change the decimal point.
    const wchar_t* s = t.c_str();
    double sign = 1;
    if (*s == L'-' || *s == L'+') sign = (*s++ == L'-') ? -1 : 1;
    // A scale of 0 means that no point has been seen yet. "1.25" goes 1, then 1 + 2 x 0.1, then
    // 1.2 + 5 x 0.01. A second point or an exponent is refused.
    double v = 0, scale = 0;
    bool digits = false;
    for (; *s; ++s) {
        if (*s >= L'0' && *s <= L'9') {
            digits = true;
            if (scale == 0) v = v * 10 + (*s - L'0');
            else { v += (*s - L'0') * scale; scale /= 10; }
        } else if (*s == L'.' && scale == 0) {
            scale = 0.1;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    out = static_cast<float>(sign * v);
    return true;
}

namespace {

int Hex(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// The count must match exactly, and each component must lie in 0 to 255; nothing is clamped.
bool Components(const SStringW& inner, int* v, int n)
{
    SStringW parts[4];
    if (Split(inner, L',', parts, 4) != n) return false;
    for (int i = 0; i < n; ++i)
        if (!Int(parts[i], v[i]) || v[i] < 0 || v[i] > 255) return false;
    return true;
}

}  // namespace

bool Color(const SStringW& text, COLORREF& out)
{
    SStringW t(text);
    t.Trim();
    if (t.Left(7).CompareNoCase(L"@color/") == 0) return SNamedColor::Global().Get(t.Mid(7), out);
    if (!t.IsEmpty() && t[0] == L'#') {
        const int n = t.GetLength() - 1;
        int d[8];
        // Stops after eight digits to stay inside d; a longer text then fails the length checks
        // below.
        for (int i = 0; i < n && i < 8; ++i)
            if ((d[i] = Hex(t[static_cast<size_t>(i + 1)])) < 0) return false;
        // Multiplying by 17 doubles the digit: A is 10, and 10 x 17 = 170 = 0xAA.
        if (n == 3) { out = RGBA(BYTE(d[0] * 17), BYTE(d[1] * 17), BYTE(d[2] * 17), 255); return true; }
        if (n == 6 || n == 8) {
            BYTE a = n == 8 ? BYTE(d[6] * 16 + d[7]) : 255;
            out = RGBA(BYTE(d[0] * 16 + d[1]), BYTE(d[2] * 16 + d[3]), BYTE(d[4] * 16 + d[5]), a);
            return true;
        }
        return false;
    }
    SStringW lower(t);
    lower.MakeLower();
    int v[4];
    // The 6 covers "rgba(" and the closing bracket; the "rgb(" case below takes off 5 in the same
    // way.
    if (lower.Left(5) == L"rgba(" && lower.Right(1) == L")" && Components(lower.Mid(5, lower.GetLength() - 6), v, 4)) {
        out = RGBA(BYTE(v[0]), BYTE(v[1]), BYTE(v[2]), BYTE(v[3]));
        return true;
    }
    if (lower.Left(4) == L"rgb(" && lower.Right(1) == L")" && Components(lower.Mid(4, lower.GetLength() - 5), v, 3)) {
        out = RGBA(BYTE(v[0]), BYTE(v[1]), BYTE(v[2]), 255);
        return true;
    }
    return false;
}

// Empty parts are kept: an empty text gives one empty part and "a," gives two.
int Split(const SStringW& text, wchar_t sep, SStringW* parts, int maxParts)
{
    int n = 0;
    size_t start = 0;
    for (;;) {
        size_t p = text.find(sep, start);
        SStringW part = text.substr(start, p == SStringW::npos ? SStringW::npos : p - start);
        part.Trim();
        // The array is full by now, so the first maxParts parts are valid although the count is
        // one higher. Callers that compare the count see the surplus as a mismatch.
        if (n >= maxParts) return maxParts + 1;  // more parts than asked for
        parts[n++] = part;
        if (p == SStringW::npos) break;
        start = p + 1;
    }
    return n;
}

bool Rect(const SStringW& text, RECT& out)
{
    SStringW p[4];
    int v[4];
    int n = Split(text, L',', p, 4);
    if (n != 1 && n != 2 && n != 4) return false;
    for (int i = 0; i < n; ++i)
        if (!Int(p[i], v[i])) return false;
    // "5" gives 5 on all four sides; "4,2" gives 4 left and right, 2 top and bottom.
    if (n == 1) out = {v[0], v[0], v[0], v[0]};
    else if (n == 2) out = {v[0], v[1], v[0], v[1]};
    else out = {v[0], v[1], v[2], v[3]};
    return true;
}

bool Point(const SStringW& text, POINT& out)
{
    SStringW p[2];
    int v[2];
    if (Split(text, L',', p, 2) != 2 || !Int(p[0], v[0]) || !Int(p[1], v[1])) return false;
    out = {v[0], v[1]};
    return true;
}

bool Size(const SStringW& text, SIZE& out)
{
    POINT pt{};
    if (!Point(text, pt)) return false;
    out = {pt.x, pt.y};
    return true;
}

SStringW String(const SStringW& text)
{
    if (text.Left(8).CompareNoCase(L"@string/") == 0) {
        SStringW v;
        // An unknown name falls through, so the reference text itself is returned.
        if (SNamedString::Global().Get(text.Mid(8), v)) return v;
    }
    return text;
}

}  // namespace AttrParse
}  // namespace SOUI
