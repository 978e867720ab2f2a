#pragma once
// Layouts place a window's children inside its client area (less padding).
//   absolute ("soui", the default): each child's "pos" (see SPosItem), or its size at
//            the top-left; "offset" moves the result by a fraction of its own size
//   linear   ("vbox", "hbox", or "linear" with orientation): children one after another
//            with "size"/"width"/"height", "weight" sharing what is left, "extend"
//            margins around each, "layout_gravity" across the flow (the container's
//            "gravity" is the default) and "interval" between children
// Children that are hidden with display="0" take no room. Every child carries one
// SLayoutParam (core/SLayoutParam.h), whichever layout its parent uses. The built-in
// objects' register makes these by tag for the windows (see window/ILayout.h).
#include "window/ILayout.h"

namespace SOUI {

class SouiLayout : public ILayout {
    SOUI_CLASS_NAME_EX(SouiLayout, ILayout, L"soui", Layout)
public:
    LPCWSTR GetName() const override { return L"soui"; }
    void LayoutChildren(SWindow* parent) override;
    CSize MeasureChildren(SWindow* parent, int nWidth, int nHeight) const override;
    // The rectangle of one child inside the parent's layout area, prev its previous
    // displayed sibling's rectangle (empty for the first).
    static CRect PlaceChild(SWindow* child, const CRect& area, const CRect& prev);
};

// "linear": vertical unless its "orientation" says otherwise.
class SLinearLayout : public ILayout {
    SOUI_CLASS_NAME_EX(SLinearLayout, ILayout, L"linear", Layout)
public:
    explicit SLinearLayout(Orientation o = Vert) : m_orientation(o) {}
    LPCWSTR GetName() const override { return m_orientation == Vert ? L"vbox" : L"hbox"; }
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
    void LayoutChildren(SWindow* parent) override;
    CSize MeasureChildren(SWindow* parent, int nWidth, int nHeight) const override;
    Orientation GetOrientation() const { return m_orientation; }

private:
    Orientation m_orientation;
    int m_gravity = G_Left;
    SLayoutSize m_interval;
};

class SVBox : public SLinearLayout {
    SOUI_CLASS_NAME_EX(SVBox, SLinearLayout, L"vbox", Layout)
public:
    SVBox() : SLinearLayout(Vert) {}
};

class SHBox : public SLinearLayout {
    SOUI_CLASS_NAME_EX(SHBox, SLinearLayout, L"hbox", Layout)
public:
    SHBox() : SLinearLayout(Horz) {}
};

}  // namespace SOUI
