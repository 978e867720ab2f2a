/*
 * Applies XML attributes to an object through the virtual SetAttribute, and holds the helpers that
 * read pugixml nodes as wide text. A derived class's attribute map sees each name first, and what
 * it does not know ends in SObject::SetAttribute.
 */
#include "core/SObject.h"

#include <cstring>

#include "win32/String.h"

namespace SOUI {

BOOL SObject::InitFromXml(pugi::xml_node node)
{
    if (!node) return FALSE;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        (void)SetAttribute(XmlName(a), XmlValue(a), TRUE);
    OnInitFinished(node);
    return TRUE;
}

HRESULT SObject::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading)
{
    if (name.CompareNoCase(L"name") == 0) {
        m_strName = value;
        return S_FALSE;
    }
    if (name.CompareNoCase(L"id") == 0) {
        int id = 0;
        // Parsed into a local, so a bad ID leaves the old one in place.
        if (!AttrParse::Int(value, id)) return E_INVALIDARG;
        m_nID = id;
        return S_FALSE;
    }
    return E_FAIL;
}

SStringW XmlName(const pugi::xml_node& node) { return S_CA2W(node.name()); }
SStringW XmlName(const pugi::xml_attribute& attr) { return S_CA2W(attr.name()); }
SStringW XmlValue(const pugi::xml_attribute& attr) { return S_CA2W(attr.value()); }

pugi::xml_node XmlChildNoCase(const pugi::xml_node& node, LPCWSTR name)
{
    // pugixml names are treated as UTF-8 here, so the wide name is converted once before the loop.
    const std::string n = Utf8Encode(name, std::wcslen(name));
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && _stricmp(c.name(), n.c_str()) == 0) return c;
    return pugi::xml_node();
}

pugi::xml_attribute XmlAttrNoCase(const pugi::xml_node& node, LPCWSTR name)
{
    const std::string n = Utf8Encode(name, std::wcslen(name));
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (_stricmp(a.name(), n.c_str()) == 0) return a;
    return pugi::xml_attribute();
}

}  // namespace SOUI
