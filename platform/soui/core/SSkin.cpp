/*
 * Draws skins by state index and keeps them by name and scale. A picture skin starts with a
 * pending picture, swaps it for the bitmap at first use, and cuts one state's part out of it for
 * each draw. Scaling copies the settings to a new skin, which may switch to a picture twice the
 * size. Pools make such copies when a scale is first asked for and keep them, so the pointers they
 * return are borrowed. Skins and pools take no lock of their own.
 */
#include "core/SSkin.h"

#include "core/SApplication.h"

namespace SOUI {

// Disabled outranks pushed, which outranks hover. Checked with hover is 1 + 4 = 5 among 8 images
// and 2 among 4; checked and disabled among 4 stays 3.
int StateToIndex(DWORD state, int nStates)
{
    int idx = 0;
    if (state & WndState_Disable) idx = 3;
    else if (state & WndState_PushDown) idx = 2;
    else if (state & WndState_Hover) idx = 1;
    if (state & WndState_Check) {
        if (nStates >= 8) idx += 4;
        else if (!(state & WndState_Disable)) idx = 2;
    }
    if (idx >= nStates) {
        // Fewer images than states: disabled falls back to normal, the rest to the last.
        idx = (idx == 3 || idx >= 4) ? 0 : nStates - 1;
    }
    return idx < 0 ? 0 : idx;
}

void SSkinObjBase::CopyBaseTo(SSkinObjBase* other, int scale) const
{
    other->m_strName = m_strName;
    other->m_byAlphaInt = m_byAlphaInt;
    // Copied as well as m_byAlphaInt because it is otherwise set in OnInitFinished, which a copy
    // does not go through.
    other->m_byAlpha = m_byAlpha;
    other->m_nScale = scale;
    other->m_bEnableColorize = m_bEnableColorize;
}

// ---- imglist ------------------------------------------------------------------------------------
HRESULT SSkinImgList::OnAttrSrc(const SStringW& value, BOOL)
{
    SApplication* app = SApplication::getSingletonPtr();
    std::shared_ptr<SPendingImage> image = app ? app->LoadImageOnUse(value) : nullptr;
    // A source that cannot be had leaves the present picture and src as they were.
    if (!image) return E_INVALIDARG;
    m_pending = std::move(image);
    m_pImg = nullptr;
    m_strSrc = value;
    m_srcScale = 100;
    return S_OK;
}

IBitmap* SSkinImgList::Image() const
{
    if (m_pending) {
        // The bitmap is taken before the pending object is let go, since that object may hold the
        // only other reference. A picture that failed to decode leaves m_pImg null and is not
        // tried again.
        m_pImg = m_pending->Get();
        m_pending.reset();
    }
    return m_pImg;
}

// Only a skin still on its 1x picture looks for a twin, so a copy of a copy is not doubled again.
// The twin must be exactly twice the size both ways: 60x20 needs 120x40. On false the copy stays
// as it was.
bool SSkinImgList::UseDoubleSource(SSkinImgList* copy) const
{
    SApplication* app = SApplication::getSingletonPtr();
    if (!app || m_strSrc.IsEmpty() || m_srcScale != 100) return false;
    CAutoRefPtr<IBitmap> twin;
    twin.Attach(app->LoadImage(m_strSrc + L"@2x"));
    IBitmap* img = Image();
    if (!twin || !img || twin->Width() != 2 * img->Width() || twin->Height() != 2 * img->Height()) return false;
    copy->m_pending.reset();
    copy->m_pImg = twin;
    copy->m_srcScale = 200;
    return true;
}

RECT SSkinImgList::SourceRect(int index) const
{
    IBitmap* img = Image();
    if (!img) return RECT{0, 0, 0, 0};
    const int w = static_cast<int>(img->Width()), h = static_cast<int>(img->Height());
    // An index outside the states draws the first one. The divisions below drop the remainder: 90
    // pixels in 4 states gives 22 each, and the last 2 are unused.
    if (index < 0 || index >= m_nStates) index = 0;
    if (m_bVertical) {
        const int sh = h / m_nStates;
        return RECT{0, index * sh, w, (index + 1) * sh};
    }
    const int sw = w / m_nStates;
    return RECT{index * sw, 0, (index + 1) * sw, h};
}

SIZE SSkinImgList::GetSkinSize() const
{
    // A 20 pixel state at scale 150 gives 20 * 150 / 100 = 30, and its 40 pixel twin gives 40 *
    // 150 / 200 = 30, so the size does not depend on which picture is in use.
    RECT rc = SourceRect(0);
    // Pictures are drawn at 1x; a scaled skin reports the size it will draw at.
    return SIZE{(rc.right - rc.left) * m_nScale / m_srcScale, (rc.bottom - rc.top) * m_nScale / m_srcScale};
}

void SSkinImgList::DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha)
{
    IBitmap* img = Image();
    if (!img || !rt || !rc) return;
    RECT src = SourceRect(index);
    const UINT mode = MAKELONG(m_bTile ? EM_TILE : EM_STRETCH, m_filterLevel);
    rt->DrawBitmapEx(rc, img, &src, mode, static_cast<BYTE>(alpha * m_byAlpha / 255));
}

void SSkinImgList::CopyTo(SSkinImgList* other, int scale) const
{
    CopyBaseTo(other, scale);
    other->m_pImg = m_pImg;
    // The undecoded picture is shared, so whichever skin needs it first decodes it for both.
    other->m_pending = m_pending;
    other->m_strSrc = m_strSrc;
    other->m_srcScale = m_srcScale;
    other->m_nStates = m_nStates;
    other->m_bVertical = m_bVertical;
    other->m_bTile = m_bTile;
    other->m_filterLevel = m_filterLevel;
}

ISkinObj* SSkinImgList::Scale(int scale) const
{
    auto* copy = new SSkinImgList;
    CopyTo(copy, scale);
    if (scale > 100) UseDoubleSource(copy);
    return copy;
}

// ---- imgframe -----------------------------------------------------------------------------------
void SSkinImgFrame::DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha)
{
    IBitmap* img = Image();
    if (!img || !rt || !rc) return;
    RECT src = SourceRect(index);
    const UINT mode = MAKELONG(m_bTile ? EM_TILE : EM_STRETCH, m_filterLevel);
    const BYTE a = static_cast<BYTE>(alpha * m_byAlpha / 255);
    // The pictures are drawn at 1x, so the corners keep their source size at every
    // scale; the edges and the centre take up the difference.
    rt->DrawBitmap9Patch(rc, img, &src, &m_rcMargin, mode, a);
}

ISkinObj* SSkinImgFrame::Scale(int scale) const
{
    auto* copy = new SSkinImgFrame;
    CopyTo(copy, scale);
    copy->m_rcMargin = m_rcMargin;
    // The corners keep their source size, so a 2x twin serves from 200 % on.
    if (scale >= 200 && UseDoubleSource(copy)) {
        // Margins count source pixels, and the twin has twice as many: 4 becomes 8.
        copy->m_rcMargin.left *= 2;
        copy->m_rcMargin.top *= 2;
        copy->m_rcMargin.right *= 2;
        copy->m_rcMargin.bottom *= 2;
    }
    return copy;
}

// ---- colorrect ----------------------------------------------------------------------------------
void SSkinColorRect::DrawByIndex(IRenderTarget* rt, LPCRECT rc, int index, BYTE alpha)
{
    if (!rt || !rc) return;
    if (index < 0 || index > 3) index = 0;
    COLORREF cr = m_crStates[index];
    // A state with no colour of its own uses the normal one. When that is missing too nothing is
    // filled, but the border may still be drawn.
    if (cr == CR_INVALID) cr = m_crStates[0];
    auto withAlpha = [&](COLORREF c) {
        return (c & 0x00FFFFFF) | (static_cast<DWORD>(ColorA(c) * alpha / 255 * m_byAlpha / 255) << 24);
    };
    const int radius = m_nRadius * m_nScale / 100;
    const POINT pt{radius, radius};
    if (cr != CR_INVALID) {
        if (radius > 0) rt->FillSolidRoundRect(rc, pt, withAlpha(cr));
        else rt->FillSolidRect(rc, withAlpha(cr));
    }
    if (m_crBorder != CR_INVALID && m_nBorder > 0) {
        CAutoRefPtr<IPen> pen;
        rt->GetRenderFactory()->CreatePen(&pen, PS_SOLID, withAlpha(m_crBorder), m_nBorder);
        IRenderObj* prev = nullptr;
        rt->SelectObject(pen, &prev);
        RECT r = *rc;
        if (radius > 0) rt->DrawRoundRect(&r, pt);
        else rt->DrawRectangle(&r);
        rt->SelectObject(prev);
        if (prev) prev->Release();
    }
}

ISkinObj* SSkinColorRect::Scale(int scale) const
{
    auto* copy = new SSkinColorRect;
    CopyBaseTo(copy, scale);
    for (int i = 0; i < 4; ++i) copy->m_crStates[i] = m_crStates[i];
    copy->m_crBorder = m_crBorder;
    copy->m_nBorder = m_nBorder;
    copy->m_nRadius = m_nRadius;
    return copy;
}

ISkinObj* SSkinBlank::Scale(int scale) const
{
    auto* copy = new SSkinBlank;
    CopyBaseTo(copy, scale);
    return copy;
}

// ---- pools --------------------------------------------------------------------------------------
int SSkinPool::LoadSkins(pugi::xml_node skinNode)
{
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return 0;
    int n = 0;
    for (pugi::xml_node c = skinNode.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        CAutoRefPtr<ISkinObj> skin;
        skin.Attach(app->CreateSkinByName(XmlName(c)));
        if (!skin) continue;
        // Must come before AddSkin, because the pool's key is the name and scale that the XML may
        // set.
        skin->InitFromXml(c);
        if (skin->GetName().IsEmpty()) continue;
        AddSkin(skin->GetName(), skin);
        ++n;
    }
    return n;
}

void SSkinPool::AddSkin(const SStringW& name, ISkinObj* skin)
{
    if (skin) m_skins[{name, skin->GetScale()}] = skin;
}

ISkinObj* SSkinPool::GetSkin(const SStringW& name, int scale)
{
    auto it = m_skins.find({name, scale});
    if (it != m_skins.end()) return it->second;
    // Any scale of the name serves as the source of a scaled copy (100 first).
    auto src = m_skins.find({name, 100});
    if (src == m_skins.end()) {
        // Lands on the lowest scale of the name, or on a later name when there is none, hence the
        // test that follows.
        src = m_skins.lower_bound({name, INT32_MIN});
        if (src == m_skins.end() || src->first.first != name) return nullptr;
    }
    CAutoRefPtr<ISkinObj> scaled;
    scaled.Attach(src->second->Scale(scale));
    // The unscaled source is not stored under the new scale, so the next call tries again.
    if (!scaled) return src->second;
    m_skins[{name, scale}] = scaled;
    return scaled;
}

SSkinPoolMgr::SSkinPoolMgr()
{
    m_builtin.Attach(new SSkinPool);
    m_user.Attach(new SSkinPool);
}

SSkinPoolMgr& SSkinPoolMgr::Global()
{
    static SSkinPoolMgr mgr;
    return mgr;
}

void SSkinPoolMgr::PushSkinPool(SSkinPool* pool)
{
    if (pool) m_stack.emplace_back(pool);
}

void SSkinPoolMgr::PopSkinPool(SSkinPool* pool)
{
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
        if (it->get() == pool) {
            // A reverse iterator's base() is one past its element, so next(it).base() points at
            // the element itself. Popping A from [A, B, A] leaves [A, B].
            m_stack.erase(std::next(it).base());
            return;
        }
}

ISkinObj* SSkinPoolMgr::GetSkin(const SStringW& name, int scale)
{
    if (name.IsEmpty()) return nullptr;
    // A pool that knows the name at any scale answers, with a scaled copy if need be, even when a
    // pool searched later has the exact scale.
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
        if (ISkinObj* s = (*it)->GetSkin(name, scale)) return s;
    if (ISkinObj* s = m_user->GetSkin(name, scale)) return s;
    return m_builtin->GetSkin(name, scale);
}

void SSkinPoolMgr::Clear()
{
    // The user and built-in pools are emptied, not replaced, so pointers to them stay good; skin
    // pointers got from GetSkin may not.
    m_stack.clear();
    m_user->RemoveAll();
    m_builtin->RemoveAll();
}

}  // namespace SOUI
