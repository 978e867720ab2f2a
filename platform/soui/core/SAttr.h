#pragma once
// Parsing of attribute texts, the rules every object's attributes share:
//   booleans   false only for "0" and "false" (any case); anything else is true
//   integers   decimal or 0x hexadecimal, with an optional sign
//   colours    "#RRGGBB", "#RRGGBBAA", "#RGB", "rgb(r,g,b)", "rgba(r,g,b,a)" or
//              "@color/name"; stored red in the low byte and alpha in the top byte
//   strings    "@string/name" resolves through the named strings; others stay
// A parser answers false (leaving the output alone) for a text it cannot read.
#include "core/SString.h"

namespace SOUI {

namespace AttrParse {
bool Bool(const SStringW& text);
[[nodiscard]] bool Int(const SStringW& text, int& out);
[[nodiscard]] bool Float(const SStringW& text, float& out);
[[nodiscard]] bool Color(const SStringW& text, COLORREF& out);
// "l,t,r,b" (a single number gives four equal sides, two give l=r and t=b).
[[nodiscard]] bool Rect(const SStringW& text, RECT& out);
[[nodiscard]] bool Point(const SStringW& text, POINT& out);
[[nodiscard]] bool Size(const SStringW& text, SIZE& out);
// "@string/name" through the named strings; any other text as it stands.
SStringW String(const SStringW& text);
// Splits at a separator, trimming blanks around each part.
int Split(const SStringW& text, wchar_t sep, SStringW* parts, int maxParts);
}  // namespace AttrParse

}  // namespace SOUI
