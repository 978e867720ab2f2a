#pragma once
// A length in layout units. Units: px, dp, dip and sp; a number without unit takes the
// process-wide default unit (px unless start-up sets another). Special values: -1 wrap
// content ("wrap" / "wrap_content"), -2 match parent ("full" / "match_parent"), -3
// unset. Conversion to pixels at a scale (percent of 96 DPI): px is truncated, every
// other unit gives floor(scale x v / 100 + 0.5).
#include "core/SString.h"

namespace SOUI {

class SLayoutSize {
public:
    enum Unit { px = 0, dp = 1, dip = 2, sp = 3 };
    static constexpr float SIZE_WRAP_CONTENT = -1.f;
    static constexpr float SIZE_MATCH_PARENT = -2.f;
    static constexpr float SIZE_UNDEF = -3.f;

    SLayoutSize() = default;
    explicit SLayoutSize(float v, Unit u = px) : fSize(v), unit(u) {}

    static void setDefUnit(Unit u);
    static Unit defUnit();

    // Reads "12", "12dp", "1.5sp", "-1", "wrap", "full"...; false leaves the value alone.
    [[nodiscard]] bool Parse(const SStringW& text);
    SStringW toString() const;
    int toPixelSize(int scale) const;

    bool isWrapContent() const { return fSize == SIZE_WRAP_CONTENT; }
    bool isMatchParent() const { return fSize == SIZE_MATCH_PARENT; }
    bool isSpecifiedSize() const { return fSize >= 0.f; }
    bool isValid() const { return fSize != SIZE_UNDEF; }
    bool isZero() const { return fSize == 0.f; }
    void setWrapContent() { fSize = SIZE_WRAP_CONTENT; unit = px; }
    void setMatchParent() { fSize = SIZE_MATCH_PARENT; unit = px; }
    void setInvalid() { fSize = SIZE_UNDEF; unit = px; }
    void setSize(float v, Unit u) { fSize = v; unit = u; }
    bool operator==(const SLayoutSize& o) const { return fSize == o.fSize && unit == o.unit; }

    float fSize = 0.f;
    Unit unit = px;
};

// Four sizes of a rectangle: margins, paddings, insets.
struct SLayoutRect {
    SLayoutSize left, top, right, bottom;
    // "4", "4,2" or "l,t,r,b"; each part with its own unit.
    [[nodiscard]] bool Parse(const SStringW& text);
    RECT toPixelRect(int scale) const;
};

}  // namespace SOUI
