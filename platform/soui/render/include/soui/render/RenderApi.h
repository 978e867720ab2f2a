#pragma once
// The toolkit's render interface: a factory that makes render targets, fonts, pens,
// brushes, bitmaps and regions, and the render target that draws with them.
//
// Colours are COLORREF values as the toolkit stores them: red in the low byte, then
// green, blue, and alpha in the top byte (0 = invisible, 255 = opaque). Bitmaps hold
// premultiplied 32-bit pixels, B, G, R, A in memory order (cairo's ARGB32 on x86).
// Every Create*/out-parameter hands one reference to the caller.
//
// Sections: constants; render objects; bitmap and region; render target; factory.
#include <cstddef>
#include <string>
#include <vector>

#include "soui/render/ImgDecoderApi.h"
#include "soui/render/SObjRef.h"
#include "win32/Types.h"

typedef struct _cairo_surface cairo_surface_t;  // the render target paints on one
using LPCRECT = const RECT*;

// ---- constants ------------------------------------------------------------------
// Text format flags of DrawText, with their Windows values.
#ifndef DT_TOP
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800
#define DT_PATH_ELLIPSIS 0x4000
#define DT_END_ELLIPSIS 0x8000
#define DT_WORD_ELLIPSIS 0x40000
#endif
// Region combination modes.
#ifndef RGN_AND
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#endif
// Pen styles.
#ifndef PS_SOLID
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_NULL 5
#endif

namespace SOUI {

inline constexpr COLORREF RGBA(BYTE r, BYTE g, BYTE b, BYTE a)
{
    return static_cast<COLORREF>(r | (g << 8) | (b << 16) | (static_cast<DWORD>(a) << 24));
}
inline constexpr BYTE ColorR(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE ColorG(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE ColorB(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
inline constexpr BYTE ColorA(COLORREF c) { return static_cast<BYTE>((c >> 24) & 0xFF); }
// "No colour" in attributes and skins; drawing with it draws nothing (its alpha is 0).
inline constexpr COLORREF CR_INVALID = 0x00FFFFFF;

// How DrawBitmapEx fills its destination: the low word of the mode.
enum EXPEND_MODE { EM_NULL = 0, EM_STRETCH = 1, EM_TILE = 2 };
// Sampling quality of scaled bitmaps: the high word of the mode, MAKELONG(mode, filter).
enum FilterLevel { kNone_FilterLevel = 0, kLow_FilterLevel = 1, kMedium_FilterLevel = 2, kHigh_FilterLevel = 3 };

enum OBJTYPE { OT_NULL = 0, OT_PEN, OT_BRUSH, OT_BITMAP, OT_FONT, OT_REGION };

// A font as the skins and styles describe it. size is the pixel height of the em
// square (the toolkit's font size 14 is 14 px).
struct FontDesc {
    std::wstring family;
    int size = 14;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};

struct IRenderFactory;

// ---- render objects ---------------------------------------------------------------
struct IRenderObj : IObjRef {
    virtual IRenderFactory* GetRenderFactory() const = 0;  // no reference added
    virtual OBJTYPE ObjectType() const = 0;
};

struct IPen : IRenderObj {
    virtual int GetWidth() const = 0;
    virtual int GetStyle() const = 0;
    virtual COLORREF GetColor() const = 0;
    virtual void SetColor(COLORREF cr) = 0;
};

struct IBrush : IRenderObj {
    virtual COLORREF GetColor() const = 0;
};

struct IFont : IRenderObj {
    virtual const FontDesc& GetDesc() const = 0;
    virtual LPCWSTR FamilyName() const = 0;
    virtual int TextSize() const = 0;
    virtual BOOL IsBold() const = 0;
    virtual BOOL IsItalic() const = 0;
    virtual BOOL IsUnderline() const = 0;
    virtual BOOL IsStrikeOut() const = 0;
};

// ---- bitmap and region ------------------------------------------------------------
struct IBitmap : IRenderObj {
    // Copies w x h premultiplied pixels (stride w * 4); null bits make a transparent
    // bitmap. FALSE for a non-positive or oversized size.
    virtual BOOL Init(int w, int h, const void* pBits) = 0;
    // Takes the pixels of a decoded frame.
    virtual BOOL Init2(IImgFrame* pFrame) = 0;
    // Decode a picture through the factory's image decoder (first frame). On failure
    // the bitmap keeps what it held before.
    virtual BOOL LoadFromFile(LPCWSTR pszFileName) = 0;
    virtual BOOL LoadFromMemory(LPCVOID pBuf, size_t szLen) = 0;
    virtual UINT Width() const = 0;
    virtual UINT Height() const = 0;
    virtual SIZE Size() const = 0;
    // Pixels for reading and writing; UnlockPixelBits tells the bitmap they may have
    // changed. Null for an empty bitmap.
    virtual LPVOID LockPixelBits() = 0;
    virtual void UnlockPixelBits(LPVOID pBuf) = 0;
    virtual LPCVOID GetPixelBits() const = 0;
    // The cairo image surface behind the bitmap (owned by it), null when empty.
    virtual cairo_surface_t* GetSurface() const = 0;
};

// An area built from rectangles, rounded rectangles and ellipses. Combination modes
// RGN_COPY, RGN_AND, RGN_OR and RGN_DIFF are supported; RGN_XOR is refused (FALSE).
struct IRegion : IRenderObj {
    virtual BOOL CombineRect(LPCRECT lprect, int nCombineMode) = 0;
    // Corner radii in pixels: x horizontal, y vertical.
    virtual BOOL CombineRoundRect(LPCRECT lprect, POINT ptRadius, int nCombineMode) = 0;
    virtual BOOL CombineEllipse(LPCRECT lprect, int nCombineMode) = 0;
    virtual BOOL CombineRgn(const IRegion* pRgn, int nCombineMode) = 0;
    virtual BOOL PtInRegion(POINT pt) const = 0;  // is the pixel at pt inside
    virtual BOOL IsEmpty() const = 0;
    virtual void GetRgnBox(LPRECT lprect) const = 0;
    virtual void Offset(POINT pt) = 0;
    virtual void Clear() = 0;
};

// ---- render target ----------------------------------------------------------------
struct IRenderTarget : IObjRef {
    virtual IRenderFactory* GetRenderFactory() const = 0;
    virtual cairo_surface_t* GetSurface() const = 0;  // the target holds a reference
    // Pixel size of the drawing surface.
    virtual SIZE GetSize() const = 0;
    // Starts a drawing: empties the clip stack; origin and selected objects stay.
    virtual void BeginDraw() = 0;
    // Flushes drawing to the surface so that its pixels can be read.
    virtual void EndDraw() = 0;

    // The current pen, brush, font (never null: the factory's defaults) or bitmap.
    // SelectObject makes obj current and, with ppOld, hands back the previous one.
    virtual BOOL SelectObject(IRenderObj* pObj, IRenderObj** ppOld = nullptr) = 0;
    virtual BOOL SelectDefaultObject(OBJTYPE type, IRenderObj** ppOld = nullptr) = 0;
    virtual IRenderObj* GetCurrentObject(OBJTYPE type) const = 0;  // no reference added
    virtual COLORREF SetTextColor(COLORREF cr) = 0;  // answers the previous colour
    virtual COLORREF GetTextColor() const = 0;

    // The origin of the coordinates relative to the surface.
    virtual void SetViewportOrg(POINT pt, LPPOINT pOld = nullptr) = 0;
    virtual void OffsetViewportOrg(int dx, int dy, LPPOINT pOld = nullptr) = 0;
    virtual POINT GetViewportOrg() const = 0;

    // The clip stack. Every push narrows the drawable area (RGN_AND; other modes are
    // not supported and answer FALSE without pushing); PopClip undoes the last push.
    virtual BOOL PushClipRect(LPCRECT pRect, int mode = RGN_AND) = 0;
    virtual BOOL PushClipRegion(const IRegion* pRgn, int mode = RGN_AND) = 0;
    virtual BOOL PopClip() = 0;
    virtual int ClipDepth() const = 0;
    virtual void GetClipBox(LPRECT prc) const = 0;

    // Rectangles cover [left, right) x [top, bottom). Fill* use the brush, Draw* the pen.
    virtual void FillRectangle(LPCRECT pRect) = 0;
    virtual void FillSolidRect(LPCRECT pRect, COLORREF cr) = 0;
    // Sets the pixels of the rectangle to cr, alpha included (no blending).
    virtual void ClearRect(LPCRECT pRect, COLORREF cr) = 0;
    virtual void DrawRectangle(LPCRECT pRect) = 0;
    virtual void FillRoundRect(LPCRECT pRect, POINT ptRadius) = 0;
    virtual void FillSolidRoundRect(LPCRECT pRect, POINT ptRadius, COLORREF cr) = 0;
    virtual void DrawRoundRect(LPCRECT pRect, POINT ptRadius) = 0;
    virtual void FillEllipse(LPCRECT pRect) = 0;
    virtual void FillSolidEllipse(LPCRECT pRect, COLORREF cr) = 0;
    virtual void DrawEllipse(LPCRECT pRect) = 0;
    // A polyline through the pixel centres of the points, both end pixels included.
    virtual void DrawLines(const POINT* pPt, size_t nCount) = 0;

    // The bitmap at its natural size with its top-left at (xSrc, ySrc) of the bitmap
    // shown at the top-left of pRcDest, cut to pRcDest.
    virtual void DrawBitmap(LPCRECT pRcDest, IBitmap* pBitmap, int xSrc, int ySrc, BYTE byAlpha = 0xFF) = 0;
    // pRcSrc (null: the whole bitmap) into pRcDest; expendMode = MAKELONG(EXPEND_MODE, FilterLevel).
    virtual void DrawBitmapEx(LPCRECT pRcDest, IBitmap* pBitmap, LPCRECT pRcSrc, UINT expendMode, BYTE byAlpha = 0xFF) = 0;
    // Nine-patch: the corners of pRcSrc given by the margins (left, top, right, bottom
    // widths in pRcSourMargin) keep their size, the edges stretch along one axis and
    // the centre fills the rest by expendMode. A destination smaller than the corners
    // shrinks them in proportion.
    virtual void DrawBitmap9Patch(LPCRECT pRcDest, IBitmap* pBitmap, LPCRECT pRcSrc, LPCRECT pRcSourMargin,
                                  UINT expendMode, BYTE byAlpha = 0xFF) = 0;
    // Composites the surface of another target; pRcSrc in its coordinates.
    virtual void AlphaBlend(LPCRECT pRcDest, IRenderTarget* pSrc, LPCRECT pRcSrc, BYTE byAlpha) = 0;

    // Text in the current font and text colour. nCount -1 means up to the terminator.
    // With DT_CALCRECT nothing is drawn and pRc becomes the box the text needs (its
    // width limited to pRc's with DT_WORDBREAK). '&' is drawn as it stands.
    virtual int DrawText(LPCWSTR pszText, int nCount, LPRECT pRc, UINT uFormat) = 0;
    virtual BOOL TextOut(int x, int y, LPCWSTR lpszString, int nCount) = 0;
    // Width and height of one line of text (height: the font's line height).
    virtual BOOL MeasureText(LPCWSTR pszText, int nCount, SIZE* psz) = 0;
};

// ---- factory ----------------------------------------------------------------------
// A text laid out in a font: the font as a pango font description ("Noto Sans CJK SC,
// sans-serif Bold 15px"), the text in UTF-8.
struct TextSample {
    std::string font;
    std::string text;
    bool operator==(const TextSample&) const = default;
};

// Threads: targets, fonts and text belong to the UI thread. Bitmaps and regions may be
// made, decoded and filled on any thread (one thread at a time per object), so that
// pictures can be decoded by whichever thread first needs them; reference counting is
// thread-safe.
struct IRenderFactory : IObjRef {
    virtual IImgDecoderFactory* GetImgDecoderFactory() const = 0;  // no reference added
    virtual void SetImgDecoderFactory(IImgDecoderFactory* pImgDecoderFac) = 0;
    // A target with its own transparent surface of cx x cy pixels.
    virtual BOOL CreateRenderTarget(IRenderTarget** ppRenderTarget, int cx, int cy) = 0;
    // A target over an existing cairo image surface (it adds its own reference); over
    // a bitmap's surface it draws into the bitmap.
    virtual BOOL CreateRenderTargetOnSurface(IRenderTarget** ppRenderTarget, cairo_surface_t* surface) = 0;
    virtual BOOL CreateFont(IFont** ppFont, const FontDesc& desc) = 0;
    virtual BOOL CreatePen(IPen** ppPen, int iStyle, COLORREF cr, int cWidth) = 0;
    virtual BOOL CreateSolidColorBrush(IBrush** ppBrush, COLORREF cr) = 0;
    virtual BOOL CreateBitmap(IBitmap** ppBitmap) = 0;
    virtual BOOL CreateRegion(IRegion** ppRgn) = 0;
    // The font that new targets select first ("微软雅黑", 14 px until changed).
    virtual void SetDefaultFont(const FontDesc& desc) = 0;
    virtual const FontDesc& GetDefaultFont() const = 0;
    // The texts this factory's targets laid out (measured or drawn) from the factory's
    // making until the first call, each font and text once, in the order first met, at
    // most kTextRecordLimit; the first call hands them over and ends the record, later
    // calls give nothing. Start-up uses them to load a window's glyphs ahead.
    static constexpr size_t kTextRecordLimit = 512;
    virtual std::vector<TextSample> TakeTextRecord() = 0;
};

// The cairo/pango render factory built into this library (the loadable component
// hands out the same).
BOOL CreateRenderFactory_Cairo(IRenderFactory** ppFactory);

// How many characters of text the target's current font would draw as "unknown
// glyph" boxes because no installed face has them; -1 for a target of another
// factory. For start-up diagnostics and tests of the font set-up.
int CountUnknownGlyphs(IRenderTarget* pRT, LPCWSTR pszText, int nCount = -1);

}  // namespace SOUI
