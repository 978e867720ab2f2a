#pragma once
// The translator: language tables that replace the texts of windows.
//
// A language document looks like
//     <language name="en">
//       <fonts><font face="Noto Sans"/></fonts>
//       <message context="text"><source>关闭</source><translation>Close</translation></message>
//     </language>
// A message without a context answers for every context. The application holds one
// STranslatorMgr; with nothing installed every text comes back as written. Installing
// a table changes only texts translated afterwards; windows translate again when
// they receive UM_SETLANGUAGE. UI thread only.
#include <map>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "core/SString.h"
#include "soui/render/SObjRef.h"

namespace SOUI {

// One language's table (reference-counted; made by STranslatorMgr::CreateTranslator).
class STranslator : public TObjRefImpl<IObjRef> {
public:
    // Reads a "language" element: its name, its font face and its messages. FALSE when
    // the element is not a "language" element.
    BOOL Load(pugi::xml_node language);
    const SStringW& name() const { return m_name; }
    // The face the language's "fonts" element names; empty when it names none.
    const SStringW& fontFace() const { return m_fontFace; }
    // The translation of source in context; FALSE when the table has none.
    BOOL tr(const SStringW& source, const SStringW& context, SStringW& result) const;
    int messageCount() const { return static_cast<int>(m_messages.size()); }

private:
    SStringW m_name;
    SStringW m_fontFace;
    // (context, source) -> translation; the empty context matches any context.
    std::map<std::pair<SStringW, SStringW>, SStringW> m_messages;
};

class STranslatorMgr {
public:
    ~STranslatorMgr();
    // A new, empty table: one reference to the caller.
    BOOL CreateTranslator(STranslator** out) const;
    // Adds a table (the manager takes its own reference); a table of a name that is
    // installed already replaces it. FALSE for null.
    BOOL InstallTranslator(STranslator* translator);
    BOOL UninstallTranslator(const SStringW& name);
    // The language in force; texts are looked up in the tables, newest first.
    void SetLanguage(const SStringW& name) { m_language = name; }
    const SStringW& GetLanguage() const { return m_language; }
    // The face of the current language's fonts element, else of the newest table that
    // names one; empty when none does.
    SStringW GetFontFace() const;
    SStringW tr(const SStringW& source, const SStringW& context) const;
    int Count() const { return static_cast<int>(m_tables.size()); }

private:
    std::vector<STranslator*> m_tables;  // one reference each, in installation order
    SStringW m_language;
};

}  // namespace SOUI
