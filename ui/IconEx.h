#pragma once
// "iconex": an icon window whose "src2" names an icon resource and its edge length at
// scale 100 ("ICON_LOGO:29"); the icon is loaded again at every scale change, so the
// caption logo stays sharp at 150 % and 200 %.
#include "controls/SStatic.h"

class SCtrlIConEx : public SOUI::SIconWnd {
    SOUI_CLASS_NAME(SCtrlIConEx, SOUI::SIconWnd, L"iconex")
public:
    int GetBaseSize() const { return m_baseSize; }
    const SOUI::SStringW& GetIconName() const { return m_iconName; }
    void OnScaleChanged(int scale) override;

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"src2", OnAttrSrc2)
    SOUI_ATTRS_END()

protected:
    HRESULT OnAttrSrc2(const SOUI::SStringW& value, BOOL bLoading);
    void LoadAt(int pixels);

    int m_baseSize = 0;
    SOUI::SStringW m_iconName;
};
