// SWindow: handles, the tree, creation from XML and attributes.
#include "window/SWindow.h"

#include <cstdio>
#include <unordered_map>

#include "core/SApplication.h"
#include "core/SStylePool.h"

namespace SOUI {

// ---- handles --------------------------------------------------------------------------------
namespace {

// Maps each live window's handle to its object. The constructor adds the entry and the destructor
// erases it, so a stale handle looks up as null instead of leading to freed memory. There is no
// lock, so windows must be created, looked up and deleted on one thread.
struct SwndRegistry {
    std::unordered_map<SWND, SWindow*> windows;
    // Counting starts at 1, and restarts there, so 0 is never given out and can stand for no
    // window.
    SWND next = 1;
};
// A function-local static is built on first use, so a window created during static initialisation
// already finds the registry ready.
SwndRegistry& Registry()
{
    static SwndRegistry r;
    return r;
}

// A layout by its tag, made by the application's factories: "soui" (also "" and
// "absolute"), "vbox", "hbox", "linear". Null for an unknown tag, and without an
// application, which no window in a host lacks.
std::unique_ptr<ILayout> CreateLayout(const SStringW& tag)
{
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return nullptr;
    // The factories know the default layout only as "soui", so an empty tag and "absolute" are
    // mapped to that name.
    const bool absolute = tag.IsEmpty() || tag.CompareNoCase(L"absolute") == 0;
    SObject* obj = app->CreateObject(SObjectInfo{absolute ? SStringW(L"soui") : tag, Layout});
    ILayout* layout = dynamic_cast<ILayout*>(obj);
    // The factory may have made an object that is no ILayout; it is deleted here because nobody
    // else holds it. A null obj passes through unharmed.
    if (!layout) delete obj;
    return std::unique_ptr<ILayout>(layout);
}

}  // namespace

// A marker for InsertChild meaning "before all others". It points to no window, so it may only be
// compared, never dereferenced.
SWindow* const SWindow::ICWND_FIRST = reinterpret_cast<SWindow*>(static_cast<intptr_t>(-1));

// Registers the handle, gives the window the default layout and adds the common events, so that
// subscribers can attach before any XML is read. Without an application m_pLayout stays null,
// which is why users of it test it first.
SWindow::SWindow()
{
    auto& r = Registry();
    // Handles are never reused (24 bits of them fit a timer id; wrapping takes 16 M windows).
    m_swnd = r.next++;
    if (r.next > 0xFFFFFF) r.next = 1;
    r.windows[m_swnd] = this;
    m_pLayout = CreateLayout(L"soui");
    for (int id : {EVT_SETFOCUS, EVT_KILLFOCUS, EVT_CREATE, EVT_INIT_FINISH, EVT_DESTROY, EVT_SIZE, EVT_VISIBLECHANGED,
                   EVT_STATECHANGED, EVT_MOUSE_HOVER, EVT_MOUSE_LEAVE, EVT_CMD, EVT_CTXMENU})
        m_evtSet.addEvent(id);
}

SWindow::~SWindow()
{
    // A window deleted without DestroyWindow (one that never joined a host) still owns
    // its children; by now its container may be gone, so they are told of none.
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling) c->SetContainer(nullptr);
    while (m_pFirstChild) m_pFirstChild->DestroyWindow();
    // Comes last, so the window can still be found by its handle while its children are being
    // destroyed.
    Registry().windows.erase(m_swnd);
}

SWindow* SWindow::GetWindowFromSwnd(SWND swnd)
{
    auto& r = Registry();
    auto it = r.windows.find(swnd);
    return it == r.windows.end() ? nullptr : it->second;
}

// ---- tree -----------------------------------------------------------------------------------
SWindow* SWindow::GetTopLevelParent() const
{
    // A window without a parent is its own top level, so the result is never null.
    const SWindow* w = this;
    while (w->m_pParent) w = w->m_pParent;
    return const_cast<SWindow*>(w);
}

SWindow* SWindow::GetWindow(int code) const
{
    switch (code) {
    case GSW_FIRSTCHILD: return m_pFirstChild;
    case GSW_LASTCHILD: return m_pLastChild;
    case GSW_PREVSIBLING: return m_pPrevSibling;
    case GSW_NEXTSIBLING: return m_pNextSibling;
    case GSW_PARENT: return m_pParent;
    case GSW_OWNER: return GetOwner();
    default: return nullptr;
    }
}

// Looks at all direct children before going into any child's subtree, then takes the subtrees one
// after another. A depth of 1 means direct children only; a negative depth never counts down to 0,
// so it searches the whole tree.
SWindow* SWindow::GetChild(int id, int depth) const
{
    if (depth == 0) return nullptr;
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (c->GetID() == id) return c;
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (SWindow* f = c->GetChild(id, depth - 1)) return f;
    return nullptr;
}

SWindow* SWindow::FindChildByName(LPCWSTR name, int depth) const
{
    if (!name || !*name || depth == 0) return nullptr;
    // Breadth first: a near child wins over a deeper one of the same name.
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (c->m_strName == name) return c;
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (SWindow* f = c->FindChildByName(name, depth - 1)) return f;
    return nullptr;
}

// Finds by name first and then checks the class of that one match; another window of the same name
// further on is not tried. A null className skips the check.
SWindow* SWindow::FindChildByName2(LPCWSTR name, LPCWSTR className, int depth) const
{
    SWindow* w = FindChildByName(name, depth);
    if (w && className && !w->IsClass(className)) {
        std::fprintf(stderr, "FindChildByName2 Failed, no window of class [%s] with name of [%s] was found within [%d] levels\n",
                     S_CW2A(className).c_str(), S_CW2A(name).c_str(), depth);
        return nullptr;
    }
    return w;
}

// Links the child into the sibling list and brings its container and scale into line with this
// window. A null child, or one that already has a parent, is ignored, so a window must be removed
// before it can move.
void SWindow::InsertChild(SWindow* child, SWindow* after)
{
    if (!child || child->m_pParent) return;
    child->m_pParent = this;
    // The marker is tested first, because the other branch reads after->m_pParent.
    if (after == ICWND_FIRST) {
        child->m_pNextSibling = m_pFirstChild;
        if (m_pFirstChild) m_pFirstChild->m_pPrevSibling = child;
        else m_pLastChild = child;
        m_pFirstChild = child;
    } else {
        // A null or foreign "after" means append. With children A and B, inserting C after A gives
        // A, C, B: C takes its links from A, then A's next and B's previous are set to C.
        if (!after || after->m_pParent != this) after = m_pLastChild;
        child->m_pPrevSibling = after;
        child->m_pNextSibling = after ? after->m_pNextSibling : nullptr;
        if (after) after->m_pNextSibling = child;
        else m_pFirstChild = child;
        if (child->m_pNextSibling) child->m_pNextSibling->m_pPrevSibling = child;
        else m_pLastChild = child;
    }
    ++m_nChildrenCount;
    child->SetContainer(m_pContainer);
    // Sent only when the scales differ, and after SetContainer, so a handler of the message
    // already sees the new parent and container.
    if (child->m_nScale != m_nScale) child->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(m_nScale));
    RequestRelayout();
}

// Only unlinks the child; it is not destroyed, and its container pointer stays set. DestroyWindow
// uses this as its last step before the object is deleted.
BOOL SWindow::RemoveChild(SWindow* child)
{
    if (!child || child->m_pParent != this) return FALSE;
    // Must come before the links are cut, while the child still has its place in the tree.
    child->Invalidate();
    if (child->m_pPrevSibling) child->m_pPrevSibling->m_pNextSibling = child->m_pNextSibling;
    else m_pFirstChild = child->m_pNextSibling;
    if (child->m_pNextSibling) child->m_pNextSibling->m_pPrevSibling = child->m_pPrevSibling;
    else m_pLastChild = child->m_pPrevSibling;
    child->m_pParent = child->m_pNextSibling = child->m_pPrevSibling = nullptr;
    --m_nChildrenCount;
    RequestRelayout();
    return TRUE;
}

BOOL SWindow::DestroyChild(SWindow* child)
{
    if (!child || child->m_pParent != this) return FALSE;
    return child->DestroyWindow();
}

// The head is read again on each round because a destroyed child unlinks itself and may already be
// deleted, so no sibling pointer could be kept.
void SWindow::DestroyAllChildren()
{
    while (m_pFirstChild) m_pFirstChild->DestroyWindow();
}

// Takes the window down in a fixed order: message, event, children, timers, container
// registrations, parent link, and then the object itself. Callers must not use the pointer
// afterwards, since it is usually deleted before this returns.
BOOL SWindow::DestroyWindow()
{
    // A handler of WM_DESTROY or of the destroy event may call DestroyWindow again; the flag makes
    // that second call return FALSE instead of running the teardown twice.
    if (m_bDestroying) return FALSE;
    m_bDestroying = TRUE;
    SendSwndMessage(WM_DESTROY);
    EventSwndDestroy evt(this);
    evt.bubbleUp = false;
    FireEvent(evt);
    // Done after the event, so its subscribers still find the children in place.
    DestroyAllChildren();
    for (int id : m_timers)
        if (HWND h = GetHostHwnd()) ::KillTimer(h, MakeTimerId(m_swnd, static_cast<char>(id)));
    m_timers.clear();
    // The container holds references to this window, so they are withdrawn while the object is
    // still whole; the dynamic_cast also needs the complete object.
    if (m_pContainer) {
        m_pContainer->UnregisterTimelineHandler(this);
        if (auto* accel = m_pContainer->GetAcceleratorMgr()) {
            if (auto* target = dynamic_cast<IAcceleratorTarget*>(this)) accel->UnregisterAccelerators(target);
        }
        m_pContainer->RevokeDragDrop(m_swnd);
        m_pContainer->OnWindowDestroyed(m_swnd);
    }
    if (m_pParent) m_pParent->RemoveChild(this);
    // If a message is being dispatched to this window, its handler is still on the call stack and
    // deleting now would pull the object away beneath it.
    if (m_nDispatching > 0) m_bFinalPending = TRUE;  // SendSwndMessage ends it on the way out
    else OnFinalMessage();
    return TRUE;
}

// The window deletes itself, so it must have been created with new.
void SWindow::OnFinalMessage() { delete this; }

// The walk starts at the parent, so a window is not its own descendant.
BOOL SWindow::IsDescendant(const SWindow* ancestor) const
{
    for (const SWindow* w = m_pParent; w; w = w->m_pParent)
        if (w == ancestor) return TRUE;
    return FALSE;
}

// Passes the pointer down the whole subtree, so a branch built before it joined a host gets its
// container in one go.
void SWindow::SetContainer(ISwndContainer* container)
{
    m_pContainer = container;
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling) c->SetContainer(container);
}

// ---- creation from XML ----------------------------------------------------------------------
SWindow* SWindow::CreateChildFromNode(pugi::xml_node node)
{
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return nullptr;
    SWindow* child = app->CreateWindowByName(XmlName(node));
    if (!child) return nullptr;
    // Inserted before its attributes are read, so that they are applied with parent, container and
    // scale already known.
    InsertChild(child);
    child->InitFromXml(node);
    return child;
}

// Elements become children in document order; comments and text are skipped. An include with src
// loads another layout and adds the children of its root here, one without src adds its own
// content, and one that fails to load adds nothing. An unknown tag is passed over, and the result
// is TRUE regardless.
BOOL SWindow::CreateChildren(pugi::xml_node node)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const SStringW tag = XmlName(c);
        if (tag.CompareNoCase(L"include") == 0) {
            SApplication* app = SApplication::getSingletonPtr();
            pugi::xml_attribute src = XmlAttrNoCase(c, L"src");
            pugi::xml_document doc;
            if (app && src && app->LoadXmlDocment(doc, XmlValue(src))) {
                pugi::xml_node root = doc.first_child();
                // An included layout's root (an "include" element or any other) holds the children.
                CreateChildren(root);
            } else if (!src) {
                CreateChildren(c);
            }
            continue;
        }
        if (tag.CompareNoCase(L"template") == 0) {
            OnCreateChildFromTemplate(c);
            continue;
        }
        CreateChildFromNode(c);
    }
    return TRUE;
}

SWindow* SWindow::CreateChildrenFromXml(LPCWSTR markup)
{
    if (!markup) return nullptr;
    pugi::xml_document doc;
    // The markup may hold several elements side by side, so it is wrapped in one root whose
    // children are then created.
    const SStringA text = "<children>" + std::string(S_CW2A(markup)) + "</children>";
    if (!doc.load_buffer(text.data(), text.size())) return nullptr;
    // Comparing the last child before and after shows whether anything was added. With several new
    // windows the last one is returned.
    SWindow* lastBefore = m_pLastChild;
    CreateChildren(doc.first_child());
    return m_pLastChild != lastBefore ? m_pLastChild : nullptr;
}

// Applies attributes from the general to the specific, so a later source overrides an earlier one,
// then creates the children. A null node still gets the defaults and both events.
BOOL SWindow::InitFromXml(pugi::xml_node node)
{
    m_bLoading = TRUE;
    SApplication* app = SApplication::getSingletonPtr();
    // Defaults of the tag (and its base tags), then the style class, then the element's own.
    SObjDefAttr::Global().ApplyTo(this, app ? &app->GetFactoryMgr() : nullptr);
    if (node) {
        if (pugi::xml_attribute cls = XmlAttrNoCase(node, L"class")) (void)OnAttrClass(XmlValue(cls), TRUE);
        // The layout first: the container's layout attributes (gravity...) belong to it.
        if (pugi::xml_attribute layout = XmlAttrNoCase(node, L"layout")) (void)OnAttrLayout(XmlValue(layout), TRUE);
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const SStringW name = XmlName(a);
            if (name.CompareNoCase(L"class") == 0 || name.CompareNoCase(L"layout") == 0) continue;
            (void)SetAttribute(name, XmlValue(a), TRUE);
        }
    }
    // Cleared before the create event, so attributes set by a subscriber take effect as on a
    // finished window. That event fires before the children exist, and the init-finish event after
    // them.
    m_bLoading = FALSE;
    EventSwndCreate created(this);
    created.bubbleUp = false;
    FireEvent(created);
    if (node) CreateChildren(node);
    OnInitFinished(node);
    EventSwndInitFinish finished(this);
    finished.bubbleUp = false;
    FireEvent(finished);
    RequestRelayout();
    return TRUE;
}

// The handlers' result decides about painting: S_OK means the look changed and asks for a repaint,
// while S_FALSE means accepted with no repaint needed from here.
HRESULT SWindow::AfterAttribute(const SStringW& name, const SStringW& value, BOOL bLoading, HRESULT hr)
{
    // Repaint only once loading is over; while a layout is read nothing is shown yet.
    if (!bLoading && hr == S_OK) Invalidate();
    return hr;
}

// ---- attribute handlers ---------------------------------------------------------------------
HRESULT SWindow::OnAttrName(const SStringW& v, BOOL)
{
    m_strName = v;
    // A name in the named-ID table gives the window its ID unless one was set.
    if (m_nID == 0) m_nID = SNamedID::Global().String2Value(v.c_str());
    return S_FALSE;
}

HRESULT SWindow::OnAttrID(const SStringW& v, BOOL)
{
    // A number is tried first, then a name. The table answers 0 for an unknown name, which leaves
    // the old ID in place.
    int id = 0;
    if (AttrParse::Int(v, id)) {
        m_nID = id;
        return S_FALSE;
    }
    // A name of the named-ID table stands for its ID.
    id = SNamedID::Global().String2Value(v.c_str());
    if (!id) return E_INVALIDARG;
    m_nID = id;
    return S_FALSE;
}

HRESULT SWindow::OnAttrData(const SStringW& v, BOOL)
{
    int d = 0;
    if (!AttrParse::Int(v, d)) return E_INVALIDARG;
    // Goes through the signed type first so that a negative value is sign-extended: -1 sets all
    // bits of m_uData, on 64-bit builds too.
    m_uData = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(d));
    return S_FALSE;
}

HRESULT SWindow::OnAttrText(const SStringW& v, BOOL bLoading)
{
    // Both forms are kept: the text as written, and the translated one, which equals it when there
    // is no application.
    m_strTextRaw = AttrParse::String(v);
    SApplication* app = SApplication::getSingletonPtr();
    m_strText = app ? app->tr(m_strTextRaw, L"text") : m_strTextRaw;
    if (!bLoading) {
        RequestRelayout();
        Invalidate();
    }
    return S_FALSE;
}

ISkinObj* SWindow::SkinByName(const SStringW& name) const { return SSkinPoolMgr::Global().GetSkin(name, m_nScale); }

// An empty value removes the skin and its name. An unknown name returns an error before anything
// is changed, so the old skin stays.
HRESULT SWindow::LoadSkinAttr(const SStringW& value, CAutoRefPtr<ISkinObj>& skin, SStringW& name)
{
    if (value.IsEmpty()) {
        skin = nullptr;
        name.Empty();
        return S_OK;
    }
    ISkinObj* s = SkinByName(value);
    if (!s) return E_INVALIDARG;
    skin = s;
    name = value;
    return S_OK;
}

// Fetches the skin again by its stored name, because SkinByName picks it for the current m_nScale.
// If none is found, the previous skin stays in use.
void SWindow::ApplyScaleToSkin(CAutoRefPtr<ISkinObj>& skin, const SStringW& name)
{
    if (!name.IsEmpty())
        if (ISkinObj* s = SkinByName(name)) skin = s;
}

HRESULT SWindow::OnAttrSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pBgSkin, m_strBgSkin); }
HRESULT SWindow::OnAttrNcSkin(const SStringW& v, BOOL) { return LoadSkinAttr(v, m_pNcSkin, m_strNcSkin); }

HRESULT SWindow::OnAttrClass(const SStringW& v, BOOL bLoading)
{
    pugi::xml_node style = SStylePoolMgr::Global().GetStyle(v);
    if (!style) return E_INVALIDARG;
    for (pugi::xml_attribute a = style.first_attribute(); a; a = a.next_attribute()) {
        const SStringW name = XmlName(a);
        // The style's "name" only identifies it in the pool; passed on, it would be set as the
        // window's own name.
        if (name.CompareNoCase(L"name") == 0) continue;
        (void)SetAttribute(name, XmlValue(a), bLoading);
    }
    return S_OK;
}

HRESULT SWindow::OnAttrLayout(const SStringW& v, BOOL bLoading)
{
    std::unique_ptr<ILayout> layout = CreateLayout(v);
    if (!layout) return E_INVALIDARG;
    // Replaces the old layout together with any attributes set on it, which is why InitFromXml
    // handles "layout" before the others.
    m_pLayout = std::move(layout);
    if (!bLoading) RequestRelayout();
    return S_FALSE;
}

HRESULT SWindow::OnAttrVisible(const SStringW& v, BOOL bLoading)
{
    SetVisible(AttrParse::Bool(v), !bLoading);
    return S_FALSE;
}

HRESULT SWindow::OnAttrDisplay(const SStringW& v, BOOL bLoading)
{
    m_bDisplay = AttrParse::Bool(v);
    // Whether this window takes up space affects its siblings, so the parent has to lay out again.
    if (!bLoading && m_pParent) m_pParent->RequestRelayout();
    return S_FALSE;
}

HRESULT SWindow::OnAttrEnable(const SStringW& v, BOOL bLoading)
{
    EnableWindow(AttrParse::Bool(v), !bLoading);
    return S_FALSE;
}

HRESULT SWindow::OnAttrChecked(const SStringW& v, BOOL bLoading)
{
    // The first mask holds the state bits to set and the second those to clear, so exactly one of
    // them carries WndState_Check.
    ModifyState(AttrParse::Bool(v) ? WndState_Check : 0, AttrParse::Bool(v) ? 0 : WndState_Check, !bLoading);
    return S_FALSE;
}

HRESULT SWindow::OnAttrColorize(const SStringW& v, BOOL)
{
    COLORREF cr = 0;
    if (!AttrParse::Color(v, cr)) return E_INVALIDARG;
    m_crColorize = cr;
    return S_OK;
}

HRESULT SWindow::OnAttrFont(const SStringW& v, BOOL bLoading)
{
    m_style.strFont = v;
    if (!bLoading) RequestRelayout();
    return S_OK;
}

HRESULT SWindow::OnAttrAlign(const SStringW& v, BOOL)
{
    UINT h = 0;
    if (v.CompareNoCase(L"left") == 0) h = DT_LEFT;
    else if (v.CompareNoCase(L"center") == 0) h = DT_CENTER;
    else if (v.CompareNoCase(L"right") == 0) h = DT_RIGHT;
    else return E_INVALIDARG;
    // DT_LEFT is 0, so both horizontal bits must be cleared before the new one goes in. With right
    // and vertically centred text (2 | 4 = 6), "center" gives 4 | 1 = 5 and leaves the vertical
    // part alone.
    m_style.textAlign = (m_style.textAlign & ~static_cast<UINT>(DT_CENTER | DT_RIGHT)) | h;
    return S_OK;
}

HRESULT SWindow::OnAttrVAlign(const SStringW& v, BOOL)
{
    UINT f = 0;
    if (v.CompareNoCase(L"top") == 0) f = DT_TOP;
    else if (v.CompareNoCase(L"middle") == 0 || v.CompareNoCase(L"center") == 0) f = DT_VCENTER;
    else if (v.CompareNoCase(L"bottom") == 0) f = DT_BOTTOM;
    else return E_INVALIDARG;
    // Works like OnAttrAlign, but on the vertical bits; DT_TOP is 0, so "top" just clears them.
    m_style.textAlign = (m_style.textAlign & ~static_cast<UINT>(DT_VCENTER | DT_BOTTOM)) | f;
    return S_OK;
}

HRESULT SWindow::OnAttrDotted(const SStringW& v, BOOL)
{
    m_style.dotted = AttrParse::Bool(v);
    return S_OK;
}

HRESULT SWindow::OnAttrMultiLines(const SStringW& v, BOOL bLoading)
{
    m_style.multiLines = AttrParse::Bool(v);
    if (!bLoading) RequestRelayout();
    return S_OK;
}

HRESULT SWindow::OnAttrMargin(const SStringW& v, BOOL bLoading)
{
    if (!m_style.margin.Parse(v)) return E_INVALIDARG;
    if (!bLoading) RequestRelayout();
    return S_OK;
}

HRESULT SWindow::OnAttrPadding(const SStringW& v, BOOL bLoading)
{
    if (!m_style.padding.Parse(v)) return E_INVALIDARG;
    if (!bLoading) RequestRelayout();
    return S_OK;
}

// "round": "r" or "rx,ry", each a layout size.
HRESULT SWindow::OnAttrRound(const SStringW& v, BOOL)
{
    const int comma = v.Find(L',');
    // Parsed into locals, so a bad second radius does not leave the style half changed. "4" gives
    // 4 for both radii, "4,8" gives 4 and 8.
    SLayoutSize rx, ry;
    if (comma < 0) {
        if (!rx.Parse(v)) return E_INVALIDARG;
        ry = rx;
    } else if (!rx.Parse(v.Left(comma)) || !ry.Parse(v.Mid(comma + 1))) {
        return E_INVALIDARG;
    }
    m_style.round[0] = rx;
    m_style.round[1] = ry;
    return S_OK;
}

HRESULT SWindow::OnAttrLayoutParam(const SStringW& name, const SStringW& value)
{
    // The container's own layout attributes first (orientation, gravity, interval).
    if (m_pLayout) {
        HRESULT hr = m_pLayout->SetAttribute(name, value, m_bLoading);
        // E_FAIL from the layout means it does not know the attribute, which then goes on to this
        // window's own layout parameters. Any other result is final, including other errors.
        if (hr != E_FAIL) {
            if (!m_bLoading && SUCCEEDED(hr)) RequestRelayout();
            // S_OK becomes S_FALSE because a new layout has already been requested, so
            // AfterAttribute need not repaint as well.
            return hr == S_OK ? S_FALSE : hr;
        }
    }
    HRESULT hr = m_layoutParam.SetAttribute(name, value);
    if (SUCCEEDED(hr) && !m_bLoading) {
        // These parameters place the window inside its parent, so the parent does the layout; a
        // window without one lays itself out.
        if (m_pParent) m_pParent->RequestRelayout();
        else RequestRelayout();
    }
    return SUCCEEDED(hr) ? S_FALSE : hr;
}

}  // namespace SOUI
