#pragma once
// The layout parameters that every window carries, whichever layout its parent uses:
//   "pos" (see SPosItem) and "offset" for the absolute layout; "size", "width",
//   "height" for both; "weight", "layout_gravity", "extend" for the linear one.
// The layouts that read them live in layout/; a window only stores and parses them.
#include "core/SGeometry.h"
#include "core/SLayoutSize.h"
#include "win32/Com.h"

namespace SOUI {

enum Orientation { Horz = 0, Vert = 1 };
enum Gravity { G_Undefined = -1, G_Left = 0, G_Top = 0, G_Center = 1, G_Right = 2, G_Bottom = 2 };

// One coordinate of "pos".
struct SPosItem {
    enum Type {
        Near,      // "N": from the parent's left/top
        Far,       // "-N": from the parent's right/bottom ("-0" is the far edge)
        Center,    // "|N": from the parent's centre
        Percent,   // "N%": that share of the parent, from its left/top
        PrevNear,  // "{N": from the previous sibling's left/top
        PrevFar,   // "[N": from the previous sibling's right/bottom
        Size,      // "@N": (third and fourth items) a size from the first two
    };
    Type type = Near;
    SLayoutSize value;
    float percent = 0.f;
    [[nodiscard]] bool Parse(const SStringW& text);
};

class SLayoutParam {
public:
    // Takes the layout attributes of a child: pos, offset, size, width, height, weight,
    // layout_gravity, extend, extend_left/top/right/bottom. E_FAIL for other names.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value);

    bool IsMatchParent(Orientation o) const { return Size(o).isMatchParent(); }
    bool IsWrapContent(Orientation o) const { return Size(o).isWrapContent() || !Size(o).isValid(); }
    bool IsSpecifiedSize(Orientation o) const { return Size(o).isSpecifiedSize(); }
    const SLayoutSize& Size(Orientation o) const { return o == Horz ? width : height; }
    void SetSize(Orientation o, const SLayoutSize& s) { (o == Horz ? width : height) = s; }

    // Absolute layout.
    int nPosCount = 0;  // 0, 2 or 4
    SPosItem pos[4];
    float offsetX = 0.f, offsetY = 0.f;
    // Sizes (both layouts; -3 unset means wrap content).
    SLayoutSize width{SLayoutSize::SIZE_UNDEF}, height{SLayoutSize::SIZE_UNDEF};
    // Linear layout.
    float weight = 0.f;
    int gravity = G_Undefined;
    SLayoutRect extend;
};

}  // namespace SOUI
