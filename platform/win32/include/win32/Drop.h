#pragma once
// Dropping files from the file manager. A window registers an IDropTarget with
// RegisterDragDrop; while files are dragged over it, the target under the pointer
// (the window's own, else its nearest parent's) gets DragEnter, DragOver,
// DragLeave and Drop, with a data object that offers CF_HDROP in global memory.
// Local paths come from text/uri-list (file:// URIs only; others are left out).
#include "win32/Com.h"

using HGLOBAL = HANDLE;
using CLIPFORMAT = WORD;

struct POINTL { LONG x; LONG y; };

#define CF_TEXT 1
#define CF_UNICODETEXT 13
#define CF_HDROP 15
#define DVASPECT_CONTENT 1
#define TYMED_NULL 0
#define TYMED_HGLOBAL 1
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DV_E_FORMATETC (static_cast<HRESULT>(0x80040064))
#define DV_E_TYMED (static_cast<HRESULT>(0x80040069))
#define DRAGDROP_E_NOTREGISTERED (static_cast<HRESULT>(0x80040100))
#define DRAGDROP_E_ALREADYREGISTERED (static_cast<HRESULT>(0x80040101))
#define DRAGDROP_E_INVALIDHWND (static_cast<HRESULT>(0x80040102))

struct DVTARGETDEVICE;
struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
struct STGMEDIUM {
    DWORD tymed;
    HGLOBAL hGlobal;
    IUnknown* pUnkForRelease;
};

extern const IID IID_IDataObject;
extern const IID IID_IDropTarget;

struct IDataObject : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) = 0;  // caller releases medium
    virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) = 0;
protected:
    ~IDataObject() = default;
};

struct IDropTarget : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DragLeave() = 0;
    virtual HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
protected:
    ~IDropTarget() = default;
};

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);  // holds a reference until revoked or destroyed
HRESULT RevokeDragDrop(HWND hwnd);
void ReleaseStgMedium(STGMEDIUM* medium);

// Global memory, as far as HDROP needs it.
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);

// The dropped file list. index 0xFFFFFFFF answers the count; a null buffer answers
// the length of the name at index, without its terminator.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
BOOL DragQueryPoint(HDROP drop, POINT* pt);
void DragFinish(HDROP drop);
void DragAcceptFiles(HWND hwnd, BOOL accept);  // windows without a drop target get WM_DROPFILES
// Makes an HDROP block in global memory (the caller frees it with GlobalFree or DragFinish).
HGLOBAL CreateHDrop(const wchar_t* const* paths, UINT count, POINT pt);
