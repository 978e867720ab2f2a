// File drops: drop-target registration, the HDROP block, the data object handed to
// targets, and the dispatch of a drag to the target under the pointer.
#include <cstdlib>
#include <cstring>
#include <map>
#include "window/Internal.h"
#include "win32/Drop.h"
#include "win32/Input.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// Global memory: a header before the bytes so that GlobalSize works.
constexpr std::uint32_t kGlobalMagic = 0x474C4F42;
// GlobalAlloc hands out the address just past this header, so the other calls step back by its
// size to find it. With an 8-byte size_t it takes 16 bytes, which keeps the caller's bytes as well
// aligned as calloc's own block.
struct GlobalHeader {
    std::uint32_t magic;
    std::uint32_t pad;
    size_t size;
};

// The HDROP layout of Windows: DROPFILES, then NUL-terminated wide names, then one more NUL.
struct DROPFILES {
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

// Reads the header in front of the handle, so the handle must be null or point just past a
// readable GlobalHeader. A wrong mark or a block too small for DROPFILES gives null, which callers
// take as no drop.
const DROPFILES* DropHeader(HDROP drop)
{
    auto* p = reinterpret_cast<const unsigned char*>(drop);
    if (!p) return nullptr;
    auto* h = reinterpret_cast<const GlobalHeader*>(p - sizeof(GlobalHeader));
    if (h->magic != kGlobalMagic || h->size < sizeof(DROPFILES)) return nullptr;
    return reinterpret_cast<const DROPFILES*>(p);
}

// Walks the name list of a wide HDROP. The characters a 0 b c 0 0 give "a" and "bc"; the second
// zero in a row ends the walk, so an empty name would end it too. A narrow list gives no names.
std::vector<std::wstring> DropNames(HDROP drop)
{
    std::vector<std::wstring> out;
    const DROPFILES* df = DropHeader(drop);
    if (!df || !df->fWide) return out;
    auto* base = reinterpret_cast<const unsigned char*>(df);
    size_t total = reinterpret_cast<const GlobalHeader*>(base - sizeof(GlobalHeader))->size;
    if (df->pFiles >= total) return out;
    auto* p = reinterpret_cast<const wchar_t*>(base + df->pFiles);
    // The walk is bounded by the block's recorded size as well, so a list without its last NUL
    // ends with the block.
    auto* end = reinterpret_cast<const wchar_t*>(base + total);
    while (p < end && *p) {
        const wchar_t* s = p;
        while (p < end && *p) ++p;
        out.emplace_back(s, p);
        ++p;
    }
    return out;
}

// Keeps its own copy of the paths and builds a new HDROP for each request. The private destructor
// rules out stack instances: its life ends through reference counting.
class FileDataObject final : public ComObject<IDataObject, IID_IDataObject> {
public:
    explicit FileDataObject(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}
    HRESULT QueryGetData(FORMATETC* f) override
    {
        if (!f) return E_POINTER;
        if (f->cfFormat != CF_HDROP) return DV_E_FORMATETC;
        // tymed is a set of bits, so a caller may offer several media as long as global memory is
        // among them.
        if (!(f->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        return S_OK;
    }
    HRESULT GetData(FORMATETC* f, STGMEDIUM* medium) override
    {
        if (!medium) return E_POINTER;
        HRESULT hr = QueryGetData(f);
        if (hr != S_OK) return hr;
        // These pointers borrow from paths_, which stays unchanged until CreateHDrop has copied
        // the characters.
        std::vector<const wchar_t*> ptrs;
        for (auto& p : paths_) ptrs.push_back(p.c_str());
        POINT pt{};
        // The point is the cursor's place when the data is asked for, in screen coordinates,
        // whereas the WM_DROPFILES block in DropPerform carries client coordinates.
        GetCursorPos(&pt);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = CreateHDrop(ptrs.data(), static_cast<UINT>(ptrs.size()), pt);
        // With no release object the block belongs to the caller, and ReleaseStgMedium then frees
        // it with GlobalFree.
        medium->pUnkForRelease = nullptr;
        return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~FileDataObject() override = default;
    std::vector<std::wstring> paths_;
};

// State of the one drag that can be under way. A non-null data marks it as running, and target and
// targetWindow are set and cleared together.
struct DragState {
    FileDataObject* data = nullptr;
    // Kept beside the data object for windows that take WM_DROPFILES instead of a drop target.
    std::vector<std::wstring> paths;
    HWND targetWindow = nullptr;
    IDropTarget* target = nullptr;  // one reference held while it is the current target
    // The current target's last answer to DragEnter or DragOver, which Track returns when it need
    // not ask again.
    DWORD lastEffect = DROPEFFECT_NONE;
};
DragState g_drag;

// The drop target for a window: its own, else the nearest parent's.
IDropTarget* TargetFor(HWND hwnd, HWND* owner)
{
    using namespace bv::win32;
    auto& c = Core();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    // The count bounds the climb, so a loop in the parent links cannot hang it.
    for (int guard = 0; guard < 64 && hwnd; ++guard) {
        auto it = c.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
        if (it == c.windows.end()) return nullptr;
        if (it->second->dropTarget) {
            *owner = hwnd;
            // The reference is taken under the lock, so a revoke on another thread cannot release
            // the target between finding it and using it. The caller must release it or keep it.
            it->second->dropTarget->AddRef();
            return it->second->dropTarget;
        }
        // Only a child passes the question up; the parent field of a top-level window is not
        // followed.
        if (!it->second->child) return nullptr;
        hwnd = it->second->parent;
    }
    return nullptr;
}

void LeaveCurrent()
{
    if (g_drag.target) {
        g_drag.target->DragLeave();
        g_drag.target->Release();
    }
    g_drag.target = nullptr;
    g_drag.targetWindow = nullptr;
}

// Moves the drag to the target under the point, with leave and enter as needed.
DWORD Track(HWND hint, POINT screen, DWORD keys, bool over)
{
    using namespace bv::win32;
    HWND under = HitTest(screen, hint);
    HWND owner = nullptr;
    // A window that is disabled, itself or through a parent, counts as having no target, so moving
    // onto it makes the old target leave.
    IDropTarget* t = under && IsEffectivelyEnabled(under) ? TargetFor(under, &owner) : nullptr;
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    POINTL pt{screen.x, screen.y};
    // The window is compared too: one target object registered on two windows still gets a leave
    // and an enter when the drag crosses between them.
    if (t != g_drag.target || owner != g_drag.targetWindow) {
        LeaveCurrent();
        if (!t) return DROPEFFECT_NONE;
        // The reference from TargetFor passes to g_drag here, so it is not released on this path.
        g_drag.target = t;
        g_drag.targetWindow = owner;
        // A target that fails DragEnter stays current with no effect, so later moves still reach
        // it through DragOver.
        if (FAILED(t->DragEnter(g_drag.data, keys, pt, &effect))) effect = DROPEFFECT_NONE;
        g_drag.lastEffect = effect;
        return effect;
    }
    if (t) t->Release();  // TargetFor's extra reference; the current one is kept
    if (!g_drag.target) return DROPEFFECT_NONE;
    // DropEnter and DropPerform pass over as false: they want the standing answer, not another
    // DragOver.
    if (!over) return g_drag.lastEffect;
    if (FAILED(g_drag.target->DragOver(keys, pt, &effect))) effect = DROPEFFECT_NONE;
    g_drag.lastEffect = effect;
    return effect;
}

}  // namespace

namespace bv::win32 {

// Called before Track, so Core().cursor already holds the drag's point when a target is called.
static void SetDragCursor(POINT screen)
{
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    Core().cursor = screen;
}

// Drops both references the window's target may have: the registration's and, if the drag is over
// this window, the drag's. No DragLeave is sent. A second call finds nothing left to release.
void DropTargetsForget(HWND hwnd)
{
    IDropTarget* t = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        auto it = Core().windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
        // The swap empties the field under the lock, while the Release below runs outside it, as
        // it may run the target's own code.
        if (it != Core().windows.end()) std::swap(t, it->second->dropTarget);
    }
    if (g_drag.targetWindow == hwnd) {
        if (g_drag.target) g_drag.target->Release();
        g_drag.target = nullptr;
        g_drag.targetWindow = nullptr;
    }
    if (t) t->Release();
}

DWORD DropEnter(HWND hint, const std::vector<std::wstring>& paths, POINT screen, DWORD keyState)
{
    // Ends a drag still under way, so its target gets DragLeave and its data is released before
    // the new one begins.
    DropLeave();
    g_drag.paths = paths;
    g_drag.data = new FileDataObject(paths);
    SetDragCursor(screen);
    return Track(hint, screen, keyState, false);
}

DWORD DropOver(HWND hint, POINT screen, DWORD keyState)
{
    if (!g_drag.data) return DROPEFFECT_NONE;
    SetDragCursor(screen);
    return Track(hint, screen, keyState, true);
}

// The target leaves before the data object is released, as it may still use the data in DragLeave.
// With no drag under way this does nothing, so DropEnter can call it freely.
void DropLeave()
{
    LeaveCurrent();
    if (g_drag.data) g_drag.data->Release();
    g_drag.data = nullptr;
    g_drag.paths.clear();
}

DWORD DropPerform(HWND hint, POINT screen, DWORD keyState)
{
    if (!g_drag.data) return DROPEFFECT_NONE;
    SetDragCursor(screen);
    // As with OLE, the drop goes to the current target without another DragOver, and
    // only when its last answer accepted the files; otherwise it gets DragLeave.
    DWORD effect = Track(hint, screen, keyState, false);
    DWORD result = DROPEFFECT_NONE;
    if (g_drag.target && effect != DROPEFFECT_NONE) {
        IDropTarget* t = g_drag.target;
        // Taken out of g_drag before the call, so the closing DropLeave sends no DragLeave after
        // Drop, and a revoke made inside Drop does not release this reference a second time.
        g_drag.target = nullptr;
        g_drag.targetWindow = nullptr;
        POINTL pt{screen.x, screen.y};
        if (SUCCEEDED(t->Drop(g_drag.data, keyState, pt, &effect))) result = effect;
        t->Release();
    } else if (!g_drag.target) {
        // No drop target: a window that accepts files the old way gets WM_DROPFILES,
        // unless it is disabled, as it then takes no input at all.
        HWND under = HitTest(screen, hint);
        if (under && !IsEffectivelyEnabled(under)) under = nullptr;
        // Climbs from the window under the point to the nearest one that accepts files, stopping
        // after the first that is not a child.
        for (HWND h = under; h; h = GetParent(h)) {
            if (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) {
                std::vector<const wchar_t*> ptrs;
                for (auto& p : g_drag.paths) ptrs.push_back(p.c_str());
                POINT cp = screen;
                ScreenToClient(h, &cp);
                HGLOBAL mem = CreateHDrop(ptrs.data(), static_cast<UINT>(ptrs.size()), cp);
                // Once posted, the block belongs to the receiver, which frees it with DragFinish;
                // if posting fails it is freed here.
                if (!PostMessageW(h, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0)) GlobalFree(mem);
                result = DROPEFFECT_COPY;
                break;
            }
            if (!(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
        }
    }
    DropLeave();
    return result;
}

}  // namespace bv::win32

using namespace bv::win32;

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target)
{
    if (!target) return E_INVALIDARG;
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return DRAGDROP_E_INVALIDHWND;
    std::lock_guard<std::recursive_mutex> g(Core().lock);
    // Tested and set under one lock, so two threads cannot both register a target for the window.
    if (w->dropTarget) return DRAGDROP_E_ALREADYREGISTERED;
    target->AddRef();
    w->dropTarget = target;
    return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd)
{
    auto w = FindWnd(hwnd);
    if (!w || w->foreign) return DRAGDROP_E_INVALIDHWND;
    {
        // The lock ends with this block, before DropTargetsForget, so that the target's Release
        // does not run under it.
        std::lock_guard<std::recursive_mutex> g(Core().lock);
        if (!w->dropTarget) return DRAGDROP_E_NOTREGISTERED;
    }
    DropTargetsForget(hwnd);
    return S_OK;
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium) return;
    // A release object, where there is one, owns the memory, so GlobalFree must not be called as
    // well.
    if (medium->pUnkForRelease) medium->pUnkForRelease->Release();
    else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) GlobalFree(medium->hGlobal);
    medium->hGlobal = nullptr;
    medium->tymed = TYMED_NULL;
}

// The flags are ignored: memory is fixed and zeroed whatever they say. The size recorded is the
// one asked for, without the header.
HGLOBAL GlobalAlloc(UINT, size_t bytes)
{
    auto* p = static_cast<unsigned char*>(std::calloc(1, sizeof(GlobalHeader) + bytes));
    if (!p) return nullptr;
    auto* h = reinterpret_cast<GlobalHeader*>(p);
    h->magic = kGlobalMagic;
    h->size = bytes;
    return p + sizeof(GlobalHeader);
}

// A handle is the address itself, so locking keeps no count and the memory never moves.
LPVOID GlobalLock(HGLOBAL mem) { return mem; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }

size_t GlobalSize(HGLOBAL mem)
{
    if (!mem) return 0;
    auto* h = reinterpret_cast<GlobalHeader*>(static_cast<unsigned char*>(mem) - sizeof(GlobalHeader));
    return h->magic == kGlobalMagic ? h->size : 0;
}

// As with Windows, null means success and the handle comes back on failure, here when the mark is
// missing.
HGLOBAL GlobalFree(HGLOBAL mem)
{
    if (!mem) return nullptr;
    auto* h = reinterpret_cast<GlobalHeader*>(static_cast<unsigned char*>(mem) - sizeof(GlobalHeader));
    if (h->magic != kGlobalMagic) return mem;
    h->magic = 0;
    std::free(h);
    return nullptr;
}

HGLOBAL CreateHDrop(const wchar_t* const* paths, UINT count, POINT pt)
{
    // Starts at 1 for the closing NUL. Names of 2 and 3 characters make 1 + 3 + 4 = 8. With a
    // count of 0 paths is not read and the list is just that NUL.
    size_t chars = 1;
    for (UINT i = 0; i < count; ++i) chars += std::wcslen(paths[i]) + 1;
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    if (!mem) return nullptr;
    auto* df = static_cast<DROPFILES*>(mem);
    df->pFiles = sizeof(DROPFILES);
    df->pt = pt;
    df->fNC = FALSE;
    df->fWide = TRUE;
    auto* p = reinterpret_cast<wchar_t*>(static_cast<unsigned char*>(mem) + sizeof(DROPFILES));
    for (UINT i = 0; i < count; ++i) {
        size_t n = std::wcslen(paths[i]);
        std::wmemcpy(p, paths[i], n);
        p[n] = 0;
        p += n + 1;
    }
    *p = 0;
    return mem;
}

// Parses the whole list on each call. The index 0xFFFFFFFF asks for the count, and a null buffer
// for the name's length without its NUL.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size)
{
    auto names = DropNames(drop);
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
    if (index >= names.size()) return 0;
    const std::wstring& n = names[index];
    if (!buffer) return static_cast<UINT>(n.size());
    if (size == 0) return 0;
    // One place is kept for the NUL: a name of 5 characters with size 4 copies 3. Size 0 has
    // returned already, as size - 1 would wrap.
    UINT k = std::min<UINT>(static_cast<UINT>(n.size()), size - 1);
    std::wmemcpy(buffer, n.data(), k);
    buffer[k] = 0;
    return k;
}

// The point is written even when the result is FALSE because it lies outside the client area.
BOOL DragQueryPoint(HDROP drop, POINT* pt)
{
    const DROPFILES* df = DropHeader(drop);
    if (!df || !pt) return FALSE;
    *pt = df->pt;
    return df->fNC ? FALSE : TRUE;
}

void DragFinish(HDROP drop) { GlobalFree(reinterpret_cast<HGLOBAL>(drop)); }

// Changes one extended style bit and keeps the rest; DropPerform looks for that bit.
void DragAcceptFiles(HWND hwnd, BOOL accept)
{
    LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~static_cast<LONG_PTR>(WS_EX_ACCEPTFILES)));
}

// The COM and OLE start and stop calls keep no state, and nothing above depends on their being
// made.
HRESULT CoInitialize(LPVOID) { return S_OK; }
HRESULT CoInitializeEx(LPVOID, DWORD) { return S_OK; }
void CoUninitialize() {}
HRESULT OleInitialize(LPVOID) { return S_OK; }
void OleUninitialize() {}
