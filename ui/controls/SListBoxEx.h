#pragma once
// "listboxEx": the list of the program's combo boxes. An image column shows item
// icons (imageType "icon", the base's iconSkin), check images ("check", checkSkin) or
// radio images ("radio", radioSkin); every row is inset by itemPadding; the list is
// clipped to the rounded rectangle of its "round" style; and it knows the size it
// wants as a drop-down (longest text, image column, margins, every row).
#include "controls/SListBox.h"

namespace SOUI {

class SListBoxEx : public SListBox {
    SOUI_CLASS_NAME(SListBoxEx, SListBox, L"listboxEx")
public:
    enum ImageType { kImageIcon = 0, kImageCheck = 1, kImageRadio = 2 };

    SListBoxEx() = default;
    ~SListBoxEx() override = default;

    CSize GetDesiredSize(int nParentWid, int nParentHei) override;
    void OnScaleChanged(int scale) override;
    void RedrawItem(int index) override;
    void DrawItem(IRenderTarget* rt, CRect& rc, int index) override;
    int GetImageType() const { return m_nImageType; }
    // The skin of the image column for the current type (may be null).
    ISkinObj* GetImageSkin() const;

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"imageType", OnAttrImageType)
        ATTR_CUSTOM(L"checkSkin", OnAttrCheckSkin)
        ATTR_CUSTOM(L"radioSkin", OnAttrRadioSkin)
        ATTR_CUSTOM(L"itemPadding", OnAttrItemPadding)
    SOUI_ATTRS_END()

protected:
    SOUI_MSG_MAP_BEGIN()
        MSG_WM_LBUTTONDOWN(OnLButtonDown)
        MSG_WM_LBUTTONUP(OnLButtonUp)
        MSG_WM_NCPAINT_EX(OnNcPaint)
        MSG_WM_PAINT_EX(OnPaint)
    SOUI_MSG_MAP_END()
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnNcPaint(IRenderTarget* rt);
    void OnPaint(IRenderTarget* rt);
    // Pushes the clip of the rounded client rectangle; answers whether it pushed.
    bool PushRoundClip(IRenderTarget* rt);
    HRESULT OnAttrImageType(const SStringW& v, BOOL bLoading);
    HRESULT OnAttrCheckSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pCheckSkin, m_strCheckSkin); }
    HRESULT OnAttrRadioSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pRadioSkin, m_strRadioSkin); }
    HRESULT OnAttrItemPadding(const SStringW& v, BOOL bLoading);

    int m_nImageType = kImageIcon;
    CAutoRefPtr<ISkinObj> m_pCheckSkin, m_pRadioSkin;
    SStringW m_strCheckSkin, m_strRadioSkin;
    SLayoutSize m_itemPadding[4];  // left, top, right, bottom
};

}  // namespace SOUI
