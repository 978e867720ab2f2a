#pragma once
// The named values of the UI definition: control IDs by name (a sorted table searched
// by binary search), colours ("@color/x") and strings ("@string/x"). Each table is
// process-wide; the application fills it at start-up and empties it at shutdown.
#include <map>
#include <vector>

#include <pugixml.hpp>

#include "core/SString.h"

namespace SOUI {

class SNamedID {
public:
    // One row of the start-up table: a NUL-terminated name in 52 characters and its ID.
    struct NAMEDVALUE {
        wchar_t strName[52];
        int value;
    };
    static SNamedID& Global();

    // Takes the rows; unsorted rows are sorted by name (ordinal order of characters).
    void Init(const NAMEDVALUE* rows, int count, BOOL bSorted);
    // The ID of a name, 0 when it is not in the table.
    int String2Value(const wchar_t* name) const;
    // The name of an ID, empty when none has it.
    SStringW Value2String(int value) const;
    int Count() const { return static_cast<int>(m_rows.size()); }
    void Clear() { m_rows.clear(); }

private:
    std::vector<NAMEDVALUE> m_rows;
};

// Named colours and strings: <color><border value="#DDDDDD"/></color>, or with a
// "name" attribute on any element; the later definition of a name wins.
template <class T>
class SNamedTable {
public:
    bool Get(const SStringW& name, T& out) const
    {
        auto it = m_values.find(name);
        if (it == m_values.end()) return false;
        out = it->second;
        return true;
    }
    void Set(const SStringW& name, const T& value) { m_values[name] = value; }
    int Count() const { return static_cast<int>(m_values.size()); }
    void Clear() { m_values.clear(); }

protected:
    std::map<SStringW, T> m_values;
};

class SNamedColor : public SNamedTable<COLORREF> {
public:
    static SNamedColor& Global();
    void Init(pugi::xml_node colors);
};

class SNamedString : public SNamedTable<SStringW> {
public:
    static SNamedString& Global();
    void Init(pugi::xml_node strings);
};

}  // namespace SOUI
