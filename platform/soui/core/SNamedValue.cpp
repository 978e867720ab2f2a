/*
 * Fills and searches the process-wide tables of IDs, colours and strings. IDs come from an array
 * and are kept in name order for binary search; colours and strings come from XML through one
 * shared walk, ForEachNamed. SNamedID::Init replaces its rows, while the other two add to what is
 * there.
 */
#include "core/SNamedValue.h"

#include <algorithm>
#include <cwchar>

#include "core/SObject.h"

namespace SOUI {

SNamedID& SNamedID::Global()
{
    static SNamedID table;
    return table;
}

void SNamedID::Init(const NAMEDVALUE* rows, int count, BOOL bSorted)
{
    m_rows.assign(rows, rows + (count > 0 ? count : 0));
    // Done before sorting, because wcscmp needs the terminator.
    for (auto& r : m_rows) r.strName[51] = 0;  // a row that fills its field still ends
    // Rows passed as sorted must already be in wcscmp order, or the binary search misses names.
    if (!bSorted)
        std::sort(m_rows.begin(), m_rows.end(),
                  [](const NAMEDVALUE& a, const NAMEDVALUE& b) { return std::wcscmp(a.strName, b.strName) < 0; });
}

int SNamedID::String2Value(const wchar_t* name) const
{
    if (!name) return 0;
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), name,
                               [](const NAMEDVALUE& r, const wchar_t* n) { return std::wcscmp(r.strName, n) < 0; });
    // lower_bound gives the first row not less than the name, which may be a different name, hence
    // the second comparison.
    return (it != m_rows.end() && std::wcscmp(it->strName, name) == 0) ? it->value : 0;
}

SStringW SNamedID::Value2String(int value) const
{
    // Rows are ordered by name, so this is a linear search; of several names with one ID the first
    // in the table is returned.
    for (const auto& r : m_rows)
        if (r.value == value) return SStringW(r.strName);
    return SStringW();
}

namespace {

// Walks <x value="..."/> and <any name="x" value="..."/> rows (a text child also counts
// as the value).
template <class F>
void ForEachNamed(pugi::xml_node root, F&& f)
{
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        pugi::xml_attribute nameAttr = XmlAttrNoCase(n, L"name");
        // A "name" attribute takes precedence over the element's own name: <ok>Yes</ok> gives "ok"
        // with "Yes".
        SStringW name = nameAttr ? XmlValue(nameAttr) : XmlName(n);
        pugi::xml_attribute valueAttr = XmlAttrNoCase(n, L"value");
        SStringW value = valueAttr ? XmlValue(valueAttr) : S_CA2W(n.text().get());
        f(name, value);
    }
}

}  // namespace

SNamedColor& SNamedColor::Global()
{
    static SNamedColor table;
    return table;
}

void SNamedColor::Init(pugi::xml_node colors)
{
    ForEachNamed(colors, [this](const SStringW& name, const SStringW& value) {
        COLORREF cr = 0;
        // A colour that does not parse is skipped, keeping any earlier definition of that name.
        if (AttrParse::Color(value, cr)) Set(name, cr);
    });
}

SNamedString& SNamedString::Global()
{
    static SNamedString table;
    return table;
}

void SNamedString::Init(pugi::xml_node strings)
{
    ForEachNamed(strings, [this](const SStringW& name, const SStringW& value) { Set(name, value); });
}

}  // namespace SOUI
