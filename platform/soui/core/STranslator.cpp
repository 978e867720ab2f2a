/*
 * Loads language tables from XML and looks texts up in them. Load fills one STranslator;
 * STranslatorMgr holds a reference to each installed table and asks them from newest to oldest.
 * When no table has a translation, the source text itself is returned.
 */
#include "core/STranslator.h"

#include <algorithm>

#include "core/SObject.h"

namespace SOUI {

namespace {
SStringW Text(const pugi::xml_node& node) { return S_CA2W(node.text().get()); }
}  // namespace

BOOL STranslator::Load(pugi::xml_node language)
{
    // Checked before anything is reset, so a rejected element leaves the loaded table as it was.
    if (!language || XmlName(language).CompareNoCase(L"language") != 0) return FALSE;
    m_name = XmlValue(XmlAttrNoCase(language, L"name"));
    m_fontFace.Empty();
    m_messages.clear();
    if (pugi::xml_node fonts = XmlChildNoCase(language, L"fonts"))
        if (pugi::xml_node font = XmlChildNoCase(fonts, L"font")) m_fontFace = XmlValue(XmlAttrNoCase(font, L"face"));
    for (pugi::xml_node m = language.first_child(); m; m = m.next_sibling()) {
        if (m.type() != pugi::node_element || XmlName(m).CompareNoCase(L"message") != 0) continue;
        const SStringW source = Text(XmlChildNoCase(m, L"source"));
        if (source.IsEmpty()) continue;
        // The last message with the same context and source wins. A missing translation is stored
        // as empty text, which tr treats as not found.
        m_messages[{XmlValue(XmlAttrNoCase(m, L"context")), source}] = Text(XmlChildNoCase(m, L"translation"));
    }
    return TRUE;
}

BOOL STranslator::tr(const SStringW& source, const SStringW& context, SStringW& result) const
{
    auto it = m_messages.find({context, source});
    // The context-free entry is tried only when the exact key is absent; an exact entry with an
    // empty translation still gives FALSE.
    if (it == m_messages.end()) it = m_messages.find({SStringW(), source});
    if (it == m_messages.end() || it->second.IsEmpty()) return FALSE;
    result = it->second;
    return TRUE;
}

STranslatorMgr::~STranslatorMgr()
{
    for (STranslator* t : m_tables) t->Release();
}

BOOL STranslatorMgr::CreateTranslator(STranslator** out) const
{
    if (!out) return FALSE;
    *out = new STranslator;  // the count starts at 1: the caller's reference
    return TRUE;
}

BOOL STranslatorMgr::InstallTranslator(STranslator* translator)
{
    if (!translator) return FALSE;
    // Removing the old table first keeps names unique and puts the replacement at the end, where
    // lookups begin.
    UninstallTranslator(translator->name());
    translator->AddRef();
    m_tables.push_back(translator);
    return TRUE;
}

BOOL STranslatorMgr::UninstallTranslator(const SStringW& name)
{
    auto it = std::find_if(m_tables.begin(), m_tables.end(), [&](STranslator* t) { return t->name() == name; });
    if (it == m_tables.end()) return FALSE;
    (*it)->Release();
    m_tables.erase(it);
    return TRUE;
}

SStringW STranslatorMgr::GetFontFace() const
{
    // The first pass accepts only tables of the current language; the second takes a face from any
    // language.
    for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it)
        if ((*it)->name() == m_language && !(*it)->fontFace().IsEmpty()) return (*it)->fontFace();
    for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it)
        if (!(*it)->fontFace().IsEmpty()) return (*it)->fontFace();
    return SStringW();
}

SStringW STranslatorMgr::tr(const SStringW& source, const SStringW& context) const
{
    SStringW result;
    // Installation order alone decides here; m_language is not consulted.
    for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it)
        if ((*it)->tr(source, context, result)) return result;
    return source;
}

}  // namespace SOUI
