// Layout parameters of a child and the parsing of "pos".
#include "core/SLayoutParam.h"

#include "core/SAttr.h"

namespace SOUI {

// Builds the result in a local item and copies it to *this only on success, so a rejected text
// leaves the coordinate as it was. "-5" gives Far with value 5, while "[-5" gives PrevFar with
// value -5.
bool SPosItem::Parse(const SStringW& textIn)
{
    SStringW text(textIn);
    text.Trim();
    if (text.IsEmpty()) return false;
    SPosItem item;
    wchar_t first = text[0];
    switch (first) {
    case L'|': item.type = Center; text = text.Mid(1); break;
    case L'[': item.type = PrevFar; text = text.Mid(1); break;
    case L'{': item.type = PrevNear; text = text.Mid(1); break;
    case L'@': item.type = Size; text = text.Mid(1); break;
    default: break;
    }
    // A prefix with nothing after it, such as "|", is refused.
    if (text.IsEmpty()) return false;
    // A percentage is accepted only without a prefix: "50%" stores percent 50, "|50%" is refused.
    if (text.Right(1) == L"%") {
        float pct = 0;
        if (item.type != Near || !AttrParse::Float(text.Left(text.GetLength() - 1), pct)) return false;
        item.type = Percent;
        item.percent = pct;
        *this = item;
        return true;
    }
    bool minus = false;
    // The sign is taken off before SLayoutSize::Parse sees the text, because there "-1" would mean
    // wrap content and not a distance.
    if (text[0] == L'-') {
        minus = true;
        text = text.Mid(1);
    } else if (text[0] == L'+') {
        text = text.Mid(1);
    }
    SLayoutSize v;
    // The sign test refuses "wrap", "full" and a second minus, which all parse to negative sizes.
    if (!v.Parse(text) || v.fSize < 0) return false;
    if (minus) {
        // "-N" measures from the far edge for a plain item; for the relative forms it is
        // a negative offset.
        if (item.type == Near) item.type = Far;
        else v.fSize = -v.fSize;
    }
    item.value = v;
    *this = item;
    return true;
}

// Values of several parts are parsed into locals first, so E_INVALIDARG leaves the stored
// parameters unchanged.
HRESULT SLayoutParam::SetAttribute(const SStringW& name, const SStringW& value)
{
    if (name.CompareNoCase(L"pos") == 0) {
        SStringW parts[4];
        int n = AttrParse::Split(value, L',', parts, 4);
        if (n != 2 && n != 4) return E_INVALIDARG;
        SPosItem items[4];
        // "@" is refused in the first two items, as a size needs a start to be measured from:
        // "10,10,@100,@50" passes, "@100,10" fails.
        for (int i = 0; i < n; ++i)
            if (!items[i].Parse(parts[i]) || (i < 2 && items[i].type == SPosItem::Size)) return E_INVALIDARG;
        // With two items pos[2] and pos[3] keep their old contents, so readers must go by
        // nPosCount.
        for (int i = 0; i < n; ++i) pos[i] = items[i];
        nPosCount = n;
        return S_OK;
    }
    if (name.CompareNoCase(L"offset") == 0) {
        SStringW parts[2];
        float x = 0, y = 0;
        if (AttrParse::Split(value, L',', parts, 2) != 2 || !AttrParse::Float(parts[0], x) || !AttrParse::Float(parts[1], y))
            return E_INVALIDARG;
        offsetX = x;
        offsetY = y;
        return S_OK;
    }
    if (name.CompareNoCase(L"size") == 0) {
        SStringW parts[2];
        SLayoutSize w, h;
        if (AttrParse::Split(value, L',', parts, 2) != 2 || !w.Parse(parts[0]) || !h.Parse(parts[1])) return E_INVALIDARG;
        width = w;
        height = h;
        return S_OK;
    }
    if (name.CompareNoCase(L"width") == 0) return width.Parse(value) ? S_OK : E_INVALIDARG;
    if (name.CompareNoCase(L"height") == 0) return height.Parse(value) ? S_OK : E_INVALIDARG;
    if (name.CompareNoCase(L"weight") == 0) {
        float w = 0;
        if (!AttrParse::Float(value, w) || w < 0) return E_INVALIDARG;
        weight = w;
        return S_OK;
    }
    if (name.CompareNoCase(L"layout_gravity") == 0) {
        if (value.CompareNoCase(L"left") == 0 || value.CompareNoCase(L"top") == 0) gravity = G_Left;
        else if (value.CompareNoCase(L"center") == 0) gravity = G_Center;
        else if (value.CompareNoCase(L"right") == 0 || value.CompareNoCase(L"bottom") == 0) gravity = G_Right;
        else return E_INVALIDARG;
        return S_OK;
    }
    if (name.CompareNoCase(L"extend") == 0) return extend.Parse(value) ? S_OK : E_INVALIDARG;
    // One edge can be set alone. Order matters: a later "extend" overwrites all four edges.
    SLayoutSize* side = nullptr;
    if (name.CompareNoCase(L"extend_left") == 0) side = &extend.left;
    else if (name.CompareNoCase(L"extend_top") == 0) side = &extend.top;
    else if (name.CompareNoCase(L"extend_right") == 0) side = &extend.right;
    else if (name.CompareNoCase(L"extend_bottom") == 0) side = &extend.bottom;
    if (side) return side->Parse(value) ? S_OK : E_INVALIDARG;
    // The name is not a layout attribute, as opposed to a bad value for a known one.
    return E_FAIL;
}

}  // namespace SOUI
