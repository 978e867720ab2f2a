/*
 * Turns size texts into a number with a unit, and those into pixels at a given scale. SLayoutRect
 * splits its text at commas and hands each part to SLayoutSize::Parse, so every edge follows the
 * same rules. The default unit is shared by the whole process and is read while parsing, so it has
 * to be set before the texts that rely on it are read.
 */
#include "core/SLayoutSize.h"

#include <cmath>

#include "core/SAttr.h"

namespace SOUI {

namespace {
SLayoutSize::Unit g_defUnit = SLayoutSize::px;
// In the order of the Unit enum: Parse casts the index to a Unit, and toString indexes by the
// unit.
const wchar_t* const kUnitNames[] = {L"px", L"dp", L"dip", L"sp"};
}  // namespace

void SLayoutSize::setDefUnit(Unit u) { g_defUnit = u; }
SLayoutSize::Unit SLayoutSize::defUnit() { return g_defUnit; }

bool SLayoutSize::Parse(const SStringW& text)
{
    SStringW t(text);
    t.Trim();
    if (t.CompareNoCase(L"wrap") == 0 || t.CompareNoCase(L"wrap_content") == 0) { setWrapContent(); return true; }
    if (t.CompareNoCase(L"full") == 0 || t.CompareNoCase(L"match_parent") == 0) { setMatchParent(); return true; }
    Unit u = g_defUnit;
    // The unit is the trailing run of letters.
    int i = t.GetLength();
    while (i > 0 && ((t[size_t(i - 1)] >= L'a' && t[size_t(i - 1)] <= L'z') || (t[size_t(i - 1)] >= L'A' && t[size_t(i - 1)] <= L'Z'))) --i;
    // "12dp" stops at i = 2, leaving "dp" as the unit and "12" as the number. An unknown unit
    // fails the whole text.
    if (i < t.GetLength()) {
        SStringW unitText = t.Mid(i);
        bool found = false;
        for (int k = 0; k < 4; ++k)
            if (unitText.CompareNoCase(kUnitNames[k]) == 0) { u = static_cast<Unit>(k); found = true; }
        if (!found) return false;
        t = t.Left(i);
    }
    float v = 0;
    if (!AttrParse::Float(t, v)) return false;
    if (v < 0) {
        // Negative numbers are the special sizes; they carry no unit.
        if (v != SIZE_WRAP_CONTENT && v != SIZE_MATCH_PARENT && v != SIZE_UNDEF) return false;
        // Matches what setWrapContent and setMatchParent store, so that operator== finds "-1" and
        // "wrap" equal whatever the default unit is.
        u = px;
    }
    fSize = v;
    unit = u;
    return true;
}

SStringW SLayoutSize::toString() const
{
    if (isWrapContent()) return L"-1";
    if (isMatchParent()) return L"-2";
    if (!isValid()) return L"-3";
    SStringW s = SStringW::Format(L"%g", static_cast<double>(fSize));
    // The unit is written out even when it is the default, so the text keeps its meaning if the
    // default changes.
    return s + kUnitNames[unit];
}

int SLayoutSize::toPixelSize(int scale) const
{
    // Special values pass through unscaled, so callers must test for them before using the result
    // as a length.
    if (fSize < 0) return static_cast<int>(fSize);
    if (unit == px) return static_cast<int>(fSize);
    // Halves round up: 5dp at scale 150 is 7.5, which gives 8.
    return static_cast<int>(std::floor(static_cast<float>(scale) * fSize / 100.f + 0.5f));
}

bool SLayoutRect::Parse(const SStringW& text)
{
    SStringW p[4];
    int n = AttrParse::Split(text, L',', p, 4);
    SLayoutSize v[4];
    if (n != 1 && n != 2 && n != 4) return false;
    for (int i = 0; i < n; ++i)
        if (!v[i].Parse(p[i])) return false;
    if (n == 1) left = top = right = bottom = v[0];
    else if (n == 2) { left = right = v[0]; top = bottom = v[1]; }
    else { left = v[0]; top = v[1]; right = v[2]; bottom = v[3]; }
    return true;
}

RECT SLayoutRect::toPixelRect(int scale) const
{
    // Special values count as 0 here, otherwise wrap content would become an edge of -1 pixel.
    auto px = [scale](const SLayoutSize& s) { return s.isSpecifiedSize() ? s.toPixelSize(scale) : 0; };
    return RECT{px(left), px(top), px(right), px(bottom)};
}

}  // namespace SOUI
