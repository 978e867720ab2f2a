/*
 * Turns font descriptions into fonts, creating each one on first request and keeping it under its
 * description text and scale. The default font is not part of that key, which is why changing it
 * has to empty the cache.
 */
#include "core/SFontPool.h"

#include <cmath>

#include "core/SAttr.h"

namespace SOUI {

FontDesc SFontPool::Describe(const SStringW& desc) const
{
    FontDesc d = m_default;
    SStringW parts[8];
    int n = AttrParse::Split(desc, L',', parts, 8);
    // Split reports 9 for a longer list, hence the second bound. Parts apply from left to right:
    // "size:20,adding:4" gives 24, but "adding:4,size:20" gives 20.
    for (int i = 0; i < n && i < 8; ++i) {
        int colon = parts[i].Find(L':');
        if (colon < 0) continue;
        SStringW key = parts[i].Left(colon).Trim(), value = parts[i].Mid(colon + 1).Trim();
        int v = 0;
        if (key.CompareNoCase(L"face") == 0) d.family = value;
        else if (key.CompareNoCase(L"size") == 0 && AttrParse::Int(value, v) && v > 0) d.size = v;
        else if (key.CompareNoCase(L"adding") == 0 && AttrParse::Int(value, v)) d.size += v;
        else if (key.CompareNoCase(L"bold") == 0) d.bold = AttrParse::Bool(value);
        else if (key.CompareNoCase(L"italic") == 0) d.italic = AttrParse::Bool(value);
        else if (key.CompareNoCase(L"underline") == 0) d.underline = AttrParse::Bool(value);
        else if (key.CompareNoCase(L"strike") == 0) d.strikeout = AttrParse::Bool(value);
    }
    return d;
}

IFont* SFontPool::GetFont(const SStringW& desc, int scale)
{
    auto key = std::make_pair(desc, scale);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    if (!m_factory) return nullptr;
    FontDesc d = Describe(desc);
    // Size 14 at scale 125 is 17.5 and becomes 18.
    d.size = static_cast<int>(std::floor(static_cast<float>(d.size) * static_cast<float>(scale) / 100.f + 0.5f));
    CAutoRefPtr<IFont> font;
    if (!m_factory->CreateFont(&font, d)) return nullptr;
    // The map's reference keeps the font alive after the local one goes; failures are not stored,
    // so they are tried again.
    m_fonts[key] = font;
    return font;
}

}  // namespace SOUI
