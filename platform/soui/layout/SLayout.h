#pragma once
// Layouts place a window's children inside its client area (less padding).
//   absolute ("soui", the default): each child's "pos" (see SPosItem), or its size at
//            the top-left; "offset" moves the result by a fraction of its own size
//   linear   ("vbox", "hbox", or "linear" with orientation): children one after another
//            with "size"/"width"/"height", "weight" sharing what is left, "extend"
//            margins around each, "layout_gravity" across the flow (the container's
//            "gravity" is the default) and "interval" between children
// Children that are hidden with display="0" take no room. Every child carries one
// SLayoutParam, whichever layout its parent uses.
#include <memory>

#include "core/SGeometry.h"
#include "core/SLayoutSize.h"
#include "win32/Com.h"

namespace SOUI {

class SWindow;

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

struct ILayout {
    virtual ~ILayout() = default;
    virtual LPCWSTR GetName() const = 0;
    // Layout attributes of the container (orientation, gravity, interval...).
    virtual HRESULT SetAttribute(const SStringW& name, const SStringW& value) { return E_FAIL; }
    // Places every child of parent (calling their OnRelayout).
    virtual void LayoutChildren(SWindow* parent) = 0;
    // The size the children need (without the parent's padding and margin); nWidth and
    // nHeight are the room available, -1 when unknown.
    virtual CSize MeasureChildren(SWindow* parent, int nWidth, int nHeight) const = 0;
};

// Makes a layout by name: "soui"/"absolute"/"" absolute; "vbox", "hbox", "linear".
std::unique_ptr<ILayout> CreateLayoutByName(const SStringW& name);

class SouiLayout : public ILayout {
public:
    LPCWSTR GetName() const override { return L"soui"; }
    void LayoutChildren(SWindow* parent) override;
    CSize MeasureChildren(SWindow* parent, int nWidth, int nHeight) const override;
    // The rectangle of one child inside the parent's layout area, prev its previous
    // displayed sibling's rectangle (empty for the first).
    static CRect PlaceChild(SWindow* child, const CRect& area, const CRect& prev);
};

class SLinearLayout : public ILayout {
public:
    explicit SLinearLayout(Orientation o = Vert) : m_orientation(o) {}
    LPCWSTR GetName() const override { return m_orientation == Vert ? L"vbox" : L"hbox"; }
    HRESULT SetAttribute(const SStringW& name, const SStringW& value) override;
    void LayoutChildren(SWindow* parent) override;
    CSize MeasureChildren(SWindow* parent, int nWidth, int nHeight) const override;
    Orientation GetOrientation() const { return m_orientation; }

private:
    Orientation m_orientation;
    int m_gravity = G_Left;
    SLayoutSize m_interval;
};

}  // namespace SOUI
