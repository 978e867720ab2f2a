/*
 * Stores style classes and per-tag default attributes as XML nodes copied into documents owned
 * here, with maps from name to node for lookup. The maps hold handles into those documents, so a
 * node that was handed out is valid only until its pool or table is cleared. SStylePoolMgr
 * searches its stack of pools before the global one, while SObjDefAttr merges repeated definitions
 * of a tag and sets them on objects.
 */
#include "core/SStylePool.h"

#include <algorithm>

#include "core/SObject.h"
#include "core/SObjectFactory.h"

namespace SOUI {

int SStylePool::Init(pugi::xml_node styleNode)
{
    int n = 0;
    // Init may run several times and after RemoveAll, which leaves the document empty, so the root
    // is made on demand.
    if (!m_doc.first_child()) m_doc.append_child("style");
    pugi::xml_node root = m_doc.first_child();
    for (pugi::xml_node c = styleNode.child("class"); c; c = c.next_sibling("class")) {
        SStringW name = S_CA2W(c.attribute("name").value());
        if (name.IsEmpty()) continue;
        // A repeated name redirects the index to the new copy; the old copy stays in the document.
        // Two classes of one name thus return 2 from Init but add one to Count.
        m_index[name] = root.append_copy(c);
        ++n;
    }
    return n;
}

pugi::xml_node SStylePool::GetStyle(const SStringW& name) const
{
    auto it = m_index.find(name);
    return it == m_index.end() ? pugi::xml_node() : it->second;
}

void SStylePool::RemoveAll()
{
    m_index.clear();
    m_doc.reset();
}

SStylePoolMgr::SStylePoolMgr() { m_global.Attach(new SStylePool); }

SStylePoolMgr& SStylePoolMgr::Global()
{
    static SStylePoolMgr mgr;
    return mgr;
}

void SStylePoolMgr::PushStylePool(SStylePool* pool)
{
    if (pool) m_stack.emplace_back(pool);
}

SStylePool* SStylePoolMgr::PopStylePool(SStylePool* pool)
{
    if (m_stack.empty()) return nullptr;
    if (!pool) {
        SStylePool* top = m_stack.back().get();
        m_stack.pop_back();
        return top;
    }
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
        if (it->get() == pool) {
            // A reverse iterator's base() lies one past its element. For a stack A, B, C with B
            // found, it.base() is C and std::next(it).base() is B, the one to erase.
            m_stack.erase(std::next(it).base());
            return pool;
        }
    }
    return nullptr;
}

pugi::xml_node SStylePoolMgr::GetStyle(const SStringW& name) const
{
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
        pugi::xml_node n = (*it)->GetStyle(name);
        if (n) return n;
    }
    return m_global->GetStyle(name);
}

void SStylePoolMgr::Clear()
{
    m_stack.clear();
    m_global->RemoveAll();
}

SObjDefAttr& SObjDefAttr::Global()
{
    static SObjDefAttr attrs;
    return attrs;
}

void SObjDefAttr::Init(pugi::xml_node objAttr)
{
    if (!m_doc.first_child()) m_doc.append_child("objattr");
    pugi::xml_node root = m_doc.first_child();
    for (pugi::xml_node c = objAttr.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        SStringW tag = S_CA2W(c.name());
        tag.MakeLower();
        auto it = m_index.find(tag);
        if (it == m_index.end()) {
            m_index[tag] = root.append_copy(c);
        } else {
            // A second definition of a tag adds to (and overrides) the first.
            for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
                // Merging a="1" b="2" with a later b="3" c="4" leaves a="1" b="3" c="4".
                pugi::xml_attribute old = it->second.attribute(a.name());
                (old ? old : it->second.append_attribute(a.name())).set_value(a.value());
            }
        }
    }
}

pugi::xml_node SObjDefAttr::GetDefAttribute(const SStringW& tag) const
{
    SStringW t(tag);
    t.MakeLower();
    auto it = m_index.find(t);
    return it == m_index.end() ? pugi::xml_node() : it->second;
}

void SObjDefAttr::ApplyTo(SObject* obj, const SObjectFactoryMgr* factories) const
{
    if (!obj || m_index.empty()) return;
    std::vector<SStringW> chain;
    SObjectInfo info{obj->GetObjectClass(), obj->GetObjectType()};
    // The chain starts at the object's own class and follows base names until one is empty. The
    // limit of 64 ends the walk even if the bases form a cycle.
    for (int depth = 0; depth < 64 && !info.name.IsEmpty(); ++depth) {
        chain.push_back(info.name);
        info.name = factories ? factories->BaseClassNameOf(info) : SStringW();
    }
    // Walking backwards sets base defaults first, so a derived tag's value for the same attribute
    // is applied last. A tag without defaults gives a null node, whose attribute loop does
    // nothing.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        pugi::xml_node def = GetDefAttribute(*it);
        for (pugi::xml_attribute a = def.first_attribute(); a; a = a.next_attribute())
            (void)obj->SetAttribute(XmlName(a), XmlValue(a), TRUE);
    }
}

void SObjDefAttr::Clear()
{
    m_index.clear();
    m_doc.reset();
}

}  // namespace SOUI
