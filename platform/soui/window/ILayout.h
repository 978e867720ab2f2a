#pragma once
// What a window asks of the layout that places its children. Layouts are objects of
// type Layout made by tag through the application's factories ("soui", "vbox", "hbox",
// "linear"; see layout/SLayout.h), so the window layer knows only this interface.
#include "core/SGeometry.h"
#include "core/SLayoutParam.h"
#include "core/SObject.h"

namespace SOUI {

class SWindow;

struct ILayout : public SObject {
    SOUI_CLASS_NAME_EX(ILayout, SObject, L"layout", Layout)

    // The container's layout attributes (orientation, gravity, interval...); E_FAIL for
    // any other name. The container's markup holds them, so a "name" or an "id" there
    // is the window's, never the layout's.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override { return E_FAIL; }
    virtual LPCWSTR GetName() const = 0;
    // Places every child of parent (calling their OnRelayout).
    virtual void LayoutChildren(SWindow* parent) = 0;
    // The size the children need (without the parent's padding and margin); nWidth and
    // nHeight are the room available, -1 when unknown.
    virtual CSize MeasureChildren(SWindow* parent, int nWidth, int nHeight) const = 0;
};

}  // namespace SOUI
