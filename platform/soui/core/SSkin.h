#pragma once
// Skins: how a window's background, a button or a thumb is drawn, by state.
//   imglist    a picture holding N state images in a row (or a column with
//              vertical="1"); drawn stretched, or tiled with tile="1"
//   imgframe   an imglist drawn as a nine-patch: margin="l,t,r,b" keeps the corners
//   colorrect  our own state skin with no picture: colours per state
//              (normal, hover, pushed, disabled), a border colour and corner radius
//   blank      draws nothing (a window that needs a skin but shows none)
// Skins are made at scale 100 from the skin pool and scaled copies are made on demand.
// A picture skin whose source has a 2x twin ("PNG:NAME@2x") draws from the twin at
// scales above 100 (a nine-patch from 200 up, with its margins doubled), so edges and
// glyphs stay sharp on high-DPI monitors. The "src" picture is decoded when the skin is
// first drawn or measured (SApplication::LoadImageOnUse).
// State index of a window state: see StateToIndex.
#include <map>
#include <memory>
#include <vector>

#include "core/SObject.h"
#include "soui/render/RenderApi.h"

namespace SOUI {

class SPendingImage;

// Window state bits.
inline constexpr DWORD WndState_Normal = 0;
inline constexpr DWORD WndState_Hover = 1;
inline constexpr DWORD WndState_PushDown = 2;
inline constexpr DWORD WndState_Check = 4;
inline constexpr DWORD WndState_Invisible = 8;
inline constexpr DWORD WndState_Disable = 16;
// The image index of a state in a skin of nStates images: normal 0, hover 1, pushed 2,
// disabled 3; checked states use 4 to 7 when the skin has 8 images, else pushed.
int StateToIndex(DWORD state, int nStates);

struct ISkinObj : SObject, IObjRef {
    static LPCWSTR GetClassName() { return L"skinObjBase"; }
    static int GetClassType() { return Skin; }
    static BOOL IsClassName(LPCWSTR name) { return name && _wcsicmp(name, L"skinObjBase") == 0; }
    LPCWSTR GetObjectClass() const override { return GetClassName(); }
    int GetObjectType() const override { return Skin; }
    BOOL IsClass(LPCWSTR name) const override { return IsClassName(name); }

    virtual void DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha = 0xFF) = 0;
    void DrawByState(IRenderTarget* rt, LPCRECT rc, DWORD state, BYTE alpha = 0xFF)
    {
        DrawByIndex(rt, rc, StateToIndex(state, GetStates()), alpha);
    }
    virtual SIZE GetSkinSize() const = 0;  // one state's size at the skin's scale
    virtual int GetStates() const = 0;
    virtual int GetScale() const = 0;
    // A copy for another scale (one reference to the caller), null when it cannot.
    virtual ISkinObj* Scale(int scale) const = 0;
};

class SSkinObjBase : public TObjRefImpl<ISkinObj> {
    SOUI_CLASS_NAME(SSkinObjBase, ISkinObj, L"skinObjBase")
public:
    int GetScale() const override { return m_nScale; }
    BYTE GetAlpha() const { return m_byAlpha; }
    SOUI_ATTRS_BEGIN()
        ATTR_INT(L"alpha", m_byAlphaInt, FALSE)
        ATTR_INT(L"scale", m_nScale, FALSE)
        ATTR_BOOL(L"enableColorize", m_bEnableColorize, FALSE)
    SOUI_ATTRS_END()
    void OnInitFinished(pugi::xml_node) override { m_byAlpha = static_cast<BYTE>(m_byAlphaInt); }

protected:
    void CopyBaseTo(SSkinObjBase* other, int scale) const;
    int m_byAlphaInt = 255;
    BYTE m_byAlpha = 255;
    int m_nScale = 100;
    bool m_bEnableColorize = true;
};

class SSkinImgList : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinImgList, SSkinObjBase, L"imglist")
public:
    void DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha = 0xFF) override;
    SIZE GetSkinSize() const override;
    int GetStates() const override { return m_nStates; }
    ISkinObj* Scale(int scale) const override;
    void SetImage(IBitmap* bmp)
    {
        m_pending.reset();
        m_pImg = bmp;
    }
    IBitmap* GetImage() const { return Image(); }
    void SetStates(int n) { m_nStates = n > 0 ? n : 1; }

    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"src", OnAttrSrc)
        ATTR_INT(L"states", m_nStates, FALSE)
        ATTR_BOOL(L"vertical", m_bVertical, FALSE)
        ATTR_BOOL(L"tile", m_bTile, FALSE)
        ATTR_INT(L"filterLevel", m_filterLevel, FALSE)
    SOUI_ATTRS_END()

protected:
    HRESULT OnAttrSrc(const SStringW& value, BOOL bLoading);
    RECT SourceRect(int index) const;
    void CopyTo(SSkinImgList* other, int scale) const;
    // Makes the copy draw from the 2x twin of the source when one exists.
    bool UseDoubleSource(SSkinImgList* copy) const;
    // The picture, decoded on the first call (waits for another thread decoding it).
    IBitmap* Image() const;
    mutable CAutoRefPtr<IBitmap> m_pImg;
    mutable std::shared_ptr<SPendingImage> m_pending;  // the "src" picture until it is taken
    SStringW m_strSrc;   // the "src" value, to find its 2x twin
    int m_srcScale = 100;  // the scale the picture is drawn for
    int m_nStates = 1;
    bool m_bVertical = false;
    bool m_bTile = false;
    int m_filterLevel = kHigh_FilterLevel;
};

class SSkinImgFrame : public SSkinImgList {
    SOUI_CLASS_NAME(SSkinImgFrame, SSkinImgList, L"imgframe")
public:
    void DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha = 0xFF) override;
    ISkinObj* Scale(int scale) const override;
    SOUI_ATTRS_BEGIN()
        ATTR_RECT(L"margin", m_rcMargin, FALSE)
        ATTR_INT(L"left", m_rcMargin.left, FALSE)
        ATTR_INT(L"top", m_rcMargin.top, FALSE)
        ATTR_INT(L"right", m_rcMargin.right, FALSE)
        ATTR_INT(L"bottom", m_rcMargin.bottom, FALSE)
    SOUI_ATTRS_END()

protected:
    RECT m_rcMargin{0, 0, 0, 0};  // in source pixels
};

class SSkinColorRect : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinColorRect, SSkinObjBase, L"colorrect")
public:
    void DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha = 0xFF) override;
    SIZE GetSkinSize() const override { return SIZE{0, 0}; }
    int GetStates() const override { return 4; }
    ISkinObj* Scale(int scale) const override;
    SOUI_ATTRS_BEGIN()
        ATTR_COLOR(L"normal", m_crStates[0], FALSE)
        ATTR_COLOR(L"hover", m_crStates[1], FALSE)
        ATTR_COLOR(L"pushdown", m_crStates[2], FALSE)
        ATTR_COLOR(L"pushed", m_crStates[2], FALSE)
        ATTR_COLOR(L"disable", m_crStates[3], FALSE)
        ATTR_COLOR(L"border", m_crBorder, FALSE)
        ATTR_INT(L"borderWidth", m_nBorder, FALSE)
        ATTR_INT(L"radius", m_nRadius, FALSE)
    SOUI_ATTRS_END()
    void SetColors(COLORREF normal, COLORREF hover, COLORREF pushed, COLORREF disabled)
    {
        m_crStates[0] = normal; m_crStates[1] = hover; m_crStates[2] = pushed; m_crStates[3] = disabled;
    }

protected:
    COLORREF m_crStates[4] = {CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID};
    COLORREF m_crBorder = CR_INVALID;
    int m_nBorder = 1;
    int m_nRadius = 0;  // at scale 100
};

class SSkinBlank : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinBlank, SSkinObjBase, L"blank")
public:
    void DrawByIndex(IRenderTarget*, LPCRECT, int, BYTE) override {}
    SIZE GetSkinSize() const override { return SIZE{0, 0}; }
    int GetStates() const override { return 1; }
    ISkinObj* Scale(int scale) const override;
};

// Named skins. A pool takes the children of a <skin> element; the manager looks a name
// up in the pools (last added first), making and keeping scaled copies.
class SSkinPool : public TObjRefImpl<IObjRef> {
public:
    // Creates every skin of the element through the application's factories; answers
    // how many were made.
    int LoadSkins(pugi::xml_node skinNode);
    void AddSkin(const SStringW& name, ISkinObj* skin);  // adds a reference; scale from the skin
    ISkinObj* GetSkin(const SStringW& name, int scale);  // no reference added; null when unknown
    int Count() const { return static_cast<int>(m_skins.size()); }
    void RemoveAll() { m_skins.clear(); }

private:
    std::map<std::pair<SStringW, int>, CAutoRefPtr<ISkinObj>> m_skins;
};

class SSkinPoolMgr {
public:
    static SSkinPoolMgr& Global();
    SSkinPool* GetBuiltinSkinPool() { return m_builtin; }  // the system skins
    SSkinPool* GetUserSkinPool() { return m_user; }        // the program's global skins
    void PushSkinPool(SSkinPool* pool);
    void PopSkinPool(SSkinPool* pool);
    // Searches the pushed pools (last first), the user pool, then the built-in pool.
    ISkinObj* GetSkin(const SStringW& name, int scale);
    void Clear();

private:
    SSkinPoolMgr();
    CAutoRefPtr<SSkinPool> m_builtin, m_user;
    std::vector<CAutoRefPtr<SSkinPool>> m_stack;
};

#define GETSKIN(name, scale) SOUI::SSkinPoolMgr::Global().GetSkin(name, scale)

}  // namespace SOUI
