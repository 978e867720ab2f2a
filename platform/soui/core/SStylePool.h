#pragma once
// Style classes and default attributes.
//
// A style pool holds <class name="x" attr="..."/> definitions; a window's "class"
// attribute sets the attributes of that class before its own. The pool manager looks a
// class up in the pools pushed on its stack (last pushed first: a window pushes its own
// pool while it builds its controls) and then in the global pool.
// Default attributes by tag (<objattr><button colorText="..."/></objattr> of the UI
// definition) are set on every object of the tag, and of the tags it derives from,
// before the class's and the object's own attributes.
#include <map>
#include <vector>

#include <pugixml.hpp>

#include "core/SString.h"
#include "soui/render/SObjRef.h"

namespace SOUI {

class SObject;
class SObjectFactoryMgr;

class SStylePool : public TObjRefImpl<IObjRef> {
public:
    // Adds the <class> children of a <style> element (a later class replaces an earlier
    // one of the same name). Answers how many were added.
    int Init(pugi::xml_node styleNode);
    pugi::xml_node GetStyle(const SStringW& name) const;
    int Count() const { return static_cast<int>(m_index.size()); }
    void RemoveAll();

private:
    pugi::xml_document m_doc;
    std::map<SStringW, pugi::xml_node> m_index;
};

class SStylePoolMgr {
public:
    static SStylePoolMgr& Global();

    SStylePool* GetGlobalPool() { return m_global; }
    void PushStylePool(SStylePool* pool);        // adds a reference
    SStylePool* PopStylePool(SStylePool* pool);  // removes the topmost entry of that pool (null: the top)
    bool RemoveStylePool(SStylePool* pool) { return PopStylePool(pool) != nullptr; }
    int StackDepth() const { return static_cast<int>(m_stack.size()); }
    // The class from the stack (top first), then from the global pool.
    pugi::xml_node GetStyle(const SStringW& name) const;
    void Clear();

private:
    SStylePoolMgr();
    CAutoRefPtr<SStylePool> m_global;
    std::vector<CAutoRefPtr<SStylePool>> m_stack;
};

class SObjDefAttr {
public:
    static SObjDefAttr& Global();
    // Takes the children of an <objattr> element: one element per tag.
    void Init(pugi::xml_node objAttr);
    pugi::xml_node GetDefAttribute(const SStringW& tag) const;
    // Sets the defaults of the object's tag and of its base tags (base first).
    void ApplyTo(SObject* obj, const SObjectFactoryMgr* factories) const;
    void Clear();

private:
    pugi::xml_document m_doc;
    std::map<SStringW, pugi::xml_node> m_index;  // lower-case tag
};

}  // namespace SOUI
