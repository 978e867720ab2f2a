#pragma once
// Fonts by description. A description is "face:NAME,size:N,bold:1,italic:1,
// underline:1,strike:1" (any part may be left out; it then comes from the default font);
// sizes are pixels at scale 100 and are scaled with floor(size x scale / 100 + 0.5).
#include <map>

#include "core/SString.h"
#include "soui/render/RenderApi.h"

namespace SOUI {

class SFontPool {
public:
    void SetRenderFactory(IRenderFactory* factory) { m_factory = factory; m_fonts.clear(); }
    void SetDefaultFont(const FontDesc& desc) { m_default = desc; m_fonts.clear(); }
    const FontDesc& GetDefaultFont() const { return m_default; }
    // The description applied over the default font, at scale 100.
    FontDesc Describe(const SStringW& desc) const;
    // The font of a description at a scale (no reference added; the pool keeps it).
    IFont* GetFont(const SStringW& desc, int scale);
    void Clear() { m_fonts.clear(); }

private:
    CAutoRefPtr<IRenderFactory> m_factory;
    FontDesc m_default{L"微软雅黑", 14};
    std::map<std::pair<SStringW, int>, CAutoRefPtr<IFont>> m_fonts;
};

}  // namespace SOUI
