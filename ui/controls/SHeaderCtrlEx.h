#pragma once
// Column headers of the program's list view.
//   SHeaderCtrlEx ("header2")    the toolkit's header with a match-parent mode (the
//       columns always share the whole width in proportion to their declared widths
//       and cannot be resized), a divider skin between columns (and after the last
//       one with dividerRight) and a cursor that never turns into the resize cursor.
//   SCtrlHeaderCtrl ("ctrlheader") the older variant: per-column minimum widths and
//       weights, distributed in unscaled units. No factory registers it.
#include <vector>

#include "controls/SHeaderCtrl.h"

namespace SOUI {

class SHeaderCtrlEx : public SHeaderCtrl {
    SOUI_CLASS_NAME(SHeaderCtrlEx, SHeaderCtrl, L"header2")
public:
    SHeaderCtrlEx() = default;
    ~SHeaderCtrlEx() override = default;

    BOOL CreateChildren(pugi::xml_node node) override;
    BOOL OnSetCursor(const CPoint& pt) override;
    void DrawItem(IRenderTarget* rt, const CRect& rc, const SHDITEM* item) override;
    // The divider skin follows the window's scale.
    void OnScaleChanged(int scale) override;
    // Shares the width of the header among the weighted columns (match-parent mode).
    void DistributeWidths(int width);
    const std::vector<int>& GetWeights() const { return m_weights; }
    BOOL IsMatchParent() const { return m_nMatchParent == 1; }

    SOUI_ATTRS_BEGIN()
        ATTR_INT(L"matchParent", m_nMatchParent, FALSE)
        ATTR_CUSTOM(L"dividerSkin", OnAttrDividerSkin)
        ATTR_BOOL(L"dividerRight", m_bDividerRight, TRUE)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_SIZE(OnSize)
    SOUI_MSG_MAP_END()
    void OnSize(UINT type, CSize size);
    HRESULT OnAttrDividerSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pSkinDivider, m_strSkinDivider); }

    std::vector<int> m_weights;  // declared widths of the columns made from XML
    int m_nMatchParent = 0;
    BOOL m_bDividerRight = FALSE;
    CAutoRefPtr<ISkinObj> m_pSkinDivider;
    SStringW m_strSkinDivider;
};

class SCtrlHeaderCtrl : public SHeaderCtrl {
    SOUI_CLASS_NAME(SCtrlHeaderCtrl, SHeaderCtrl, L"ctrlheader")
public:
    SCtrlHeaderCtrl() = default;
    ~SCtrlHeaderCtrl() override = default;

    BOOL CreateChildren(pugi::xml_node node) override;
    BOOL OnSetCursor(const CPoint& pt) override;
    void DrawItem(IRenderTarget* rt, const CRect& rc, const SHDITEM* item) override;
    void OnScaleChanged(int scale) override;
    void DistributeWidths(int width);

    SOUI_ATTRS_BEGIN()
        ATTR_INT(L"matchParent", m_nMatchParent, FALSE)
        ATTR_CUSTOM(L"dividerSkin", OnAttrDividerSkin)
        ATTR_BOOL(L"dividerRight", m_bDividerRight, TRUE)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_SIZE(OnSize)
    SOUI_MSG_MAP_END()
    void OnSize(UINT type, CSize size);
    HRESULT OnAttrDividerSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pSkinDivider, m_strSkinDivider); }

    std::vector<int> m_minWidths;
    std::vector<int> m_weights;
    int m_nMatchParent = 0;
    BOOL m_bDividerRight = FALSE;
    CAutoRefPtr<ISkinObj> m_pSkinDivider;
    SStringW m_strSkinDivider;
};

// The divider drawing both headers share: answers the item rectangle left for the
// column itself.
CRect DrawHeaderDividers(IRenderTarget* rt, const CRect& rc, const SHDITEM* item, ISkinObj* divider,
                         BOOL dividerRight, int itemCount);

}  // namespace SOUI
