#pragma once
// The cairo render's objects: factory, pen, brush, font, bitmap and region. The
// render target is in CairoRenderTarget.h.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "RenderUtil.h"
#include "soui/render/RenderApi.h"

namespace SOUI::detail {

class CairoRenderFactory;

// Render objects keep their factory alive: a bitmap may outlive the code that made
// the factory, but not the factory's image decoder or text context. The factory's own
// default objects hold no reference (that would be a cycle).
template <class T>
class RenderObjBase : public TObjRefImpl<T> {
public:
    explicit RenderObjBase(IRenderFactory* f, bool holdFactory = true) : m_factory(f), m_holds(holdFactory)
    {
        if (m_holds) m_factory->AddRef();
    }
    ~RenderObjBase() override
    {
        if (m_holds) m_factory->Release();
    }
    IRenderFactory* GetRenderFactory() const override { return m_factory; }

protected:
    IRenderFactory* m_factory;
    bool m_holds;
};

class CairoPen final : public RenderObjBase<IPen> {
public:
    CairoPen(IRenderFactory* f, int style, COLORREF cr, int width, bool holdFactory = true)
        : RenderObjBase(f, holdFactory), m_style(style), m_color(cr), m_width(width < 1 ? 1 : width) {}
    OBJTYPE ObjectType() const override { return OT_PEN; }
    int GetWidth() const override { return m_width; }
    int GetStyle() const override { return m_style; }
    COLORREF GetColor() const override { return m_color; }
    void SetColor(COLORREF cr) override { m_color = cr; }

private:
    int m_style;
    COLORREF m_color;
    int m_width;
};

class CairoBrush final : public RenderObjBase<IBrush> {
public:
    CairoBrush(IRenderFactory* f, COLORREF cr, bool holdFactory = true) : RenderObjBase(f, holdFactory), m_color(cr) {}
    OBJTYPE ObjectType() const override { return OT_BRUSH; }
    COLORREF GetColor() const override { return m_color; }

private:
    COLORREF m_color;
};

class CairoFont final : public RenderObjBase<IFont> {
public:
    CairoFont(IRenderFactory* f, const FontDesc& desc, bool holdFactory = true);
    ~CairoFont() override;
    OBJTYPE ObjectType() const override { return OT_FONT; }
    const FontDesc& GetDesc() const override { return m_desc; }
    LPCWSTR FamilyName() const override { return m_desc.family.c_str(); }
    int TextSize() const override { return m_desc.size; }
    BOOL IsBold() const override { return m_desc.bold; }
    BOOL IsItalic() const override { return m_desc.italic; }
    BOOL IsUnderline() const override { return m_desc.underline; }
    BOOL IsStrikeOut() const override { return m_desc.strikeout; }

    const PangoFontDescription* Pango() const { return m_pango; }
    const std::string& PangoName() const { return m_pangoName; }  // the description as a string
    PangoAttrList* Attrs() const { return m_attrs; }  // underline and strike-out, or null

private:
    FontDesc m_desc;
    PangoFontDescription* m_pango = nullptr;
    std::string m_pangoName;
    PangoAttrList* m_attrs = nullptr;
};

// The fontconfig family that stands in for a Windows font name ("微软雅黑" is drawn
// with an installed CJK sans); other names pass through for fontconfig to match.
std::string PangoFamilyFor(const std::wstring& family);

class CairoBitmap final : public RenderObjBase<IBitmap> {
public:
    explicit CairoBitmap(IRenderFactory* f) : RenderObjBase(f) {}
    ~CairoBitmap() override;
    OBJTYPE ObjectType() const override { return OT_BITMAP; }
    BOOL Init(int w, int h, const void* pBits) override;
    BOOL Init2(IImgFrame* pFrame) override;
    BOOL LoadFromFile(LPCWSTR pszFileName) override;
    BOOL LoadFromMemory(LPCVOID pBuf, size_t szLen) override;
    UINT Width() const override;
    UINT Height() const override;
    SIZE Size() const override { return SIZE{static_cast<LONG>(Width()), static_cast<LONG>(Height())}; }
    LPVOID LockPixelBits() override;
    void UnlockPixelBits(LPVOID pBuf) override;
    LPCVOID GetPixelBits() const override;
    cairo_surface_t* GetSurface() const override { return m_surface; }

private:
    void Adopt(cairo_surface_t* s);
    BOOL LoadWithDecoder(IImgX* img, int frames);
    cairo_surface_t* m_surface = nullptr;
};

// A region is the intersection of terms; a term is the union of its shapes, or, when
// inverted, everything outside its one shape.
class CairoRegion final : public RenderObjBase<IRegion> {
public:
    enum class Kind { Rect, RoundRect, Ellipse };
    struct Shape {
        Kind kind;
        RECT rc;
        POINT radius;
    };
    struct Term {
        std::vector<Shape> shapes;
        bool inverted = false;
    };

    explicit CairoRegion(IRenderFactory* f) : RenderObjBase(f) {}
    OBJTYPE ObjectType() const override { return OT_REGION; }
    BOOL CombineRect(LPCRECT lprect, int mode) override;
    BOOL CombineRoundRect(LPCRECT lprect, POINT ptRadius, int mode) override;
    BOOL CombineEllipse(LPCRECT lprect, int mode) override;
    BOOL CombineRgn(const IRegion* pRgn, int mode) override;
    BOOL PtInRegion(POINT pt) const override;
    BOOL IsEmpty() const override;
    void GetRgnBox(LPRECT lprect) const override;
    void Offset(POINT pt) override;
    void Clear() override { m_terms.clear(); }

    // Narrows the clip of cr to the region (coordinates in cr's user space).
    void ApplyClip(cairo_t* cr) const;
    const std::vector<Term>& Terms() const { return m_terms; }

private:
    BOOL Combine(const Shape& s, int mode);
    std::vector<Term> m_terms;  // empty: the empty region
};

// Adds the outline of a shape to cr's path (clockwise, so unions fill by winding).
void AddShapePath(cairo_t* cr, const CairoRegion::Shape& s);
void AddRoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry);

class CairoRenderFactory final : public TObjRefImpl<IRenderFactory> {
public:
    CairoRenderFactory();
    ~CairoRenderFactory() override;
    IImgDecoderFactory* GetImgDecoderFactory() const override { return m_decoder; }
    void SetImgDecoderFactory(IImgDecoderFactory* p) override { m_decoder = p; }
    BOOL CreateRenderTarget(IRenderTarget** pp, int cx, int cy) override;
    BOOL CreateRenderTargetOnSurface(IRenderTarget** pp, cairo_surface_t* surface) override;
    BOOL CreateFont(IFont** pp, const FontDesc& desc) override;
    BOOL CreatePen(IPen** pp, int style, COLORREF cr, int width) override;
    BOOL CreateSolidColorBrush(IBrush** pp, COLORREF cr) override;
    BOOL CreateBitmap(IBitmap** pp) override;
    BOOL CreateRegion(IRegion** pp) override;
    void SetDefaultFont(const FontDesc& desc) override;
    const FontDesc& GetDefaultFont() const override { return m_defaultFontDesc; }

    // The objects a new target starts with (created on first use).
    IFont* DefaultFont();
    IPen* DefaultPen();
    IBrush* DefaultBrush();
    // The text context all layouts of this factory share; UI thread only.
    PangoContext* TextContext();
    std::vector<TextSample> TakeTextRecord() override;
    // Adds a text laid out in a font to the record while it lasts; UI thread only.
    void RecordText(const CairoFont& font, const std::string& utf8);

private:
    CAutoRefPtr<IImgDecoderFactory> m_decoder;
    FontDesc m_defaultFontDesc;
    CAutoRefPtr<IFont> m_defaultFont;
    CAutoRefPtr<IPen> m_defaultPen;
    CAutoRefPtr<IBrush> m_defaultBrush;
    PangoContext* m_text = nullptr;
    bool m_recording = true;
    std::vector<TextSample> m_record;
    std::unordered_set<std::string> m_recorded;  // font + "\n" + text of each sample
};

}  // namespace SOUI::detail
