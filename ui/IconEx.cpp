/*
 * Loads an icon at a pixel size derived from its edge length at scale 100. The attribute handler
 * takes that length from the text or works it out from the loaded icon. Each later scale change
 * loads the stored name again.
 */
#include "IconEx.h"

#include "SystemUtil.h"
#include "core/SApplication.h"
#include "win32/Icon.h"

using namespace SOUI;

void SCtrlIConEx::LoadAt(int pixels)
{
    SApplication* app = SApplication::getSingletonPtr();
    SetIcon(app ? app->LoadIcon(m_iconName, pixels, pixels) : nullptr);
}

HRESULT SCtrlIConEx::OnAttrSrc2(const SStringW& value, BOOL bLoading)
{
    SetIcon(nullptr);  // destroys the old icon
    const int colon = value.Find(L':');
    const int scale = GetContainer() ? GetContainer()->GetScale() : 100;
    if (colon >= 0) {
        m_iconName = value.Left(colon);
        m_baseSize = _wtoi(value.Mid(colon + 1).c_str());
        LoadAt(ScaleByPercent(m_baseSize, scale));
    } else {
        m_iconName = value;
        LoadAt(0);
        ICONINFO info{};
        if (GetIcon() && GetIconInfo(GetIcon(), &info)) {
            // An icon's hotspot is its centre, so twice the x value is its width: 16 gives 32.
            const int desiredWidth = 2 * static_cast<int>(info.xHotspot);
            m_baseSize = static_cast<int>(desiredWidth * 100 / scale * 0.5);
        }
    }
    return AfterAttribute(L"src2", value, bLoading, S_OK);
}

void SCtrlIConEx::OnScaleChanged(int scale)
{
    if (!m_iconName.IsEmpty() && scale > 0) {
        SetIcon(nullptr);
        LoadAt(ScaleByPercent(m_baseSize, scale));
    }
    SIconWnd::OnScaleChanged(scale);
}
