/*
 * Makes objects from factories looked up by tag and kind. Registering, creating and removing build
 * their key in one place, which lower-cases the tag, so they agree whatever case the caller uses.
 * Nothing here locks, so registration must not run beside lookups on other threads.
 */
#include "core/SObjectFactory.h"

namespace SOUI {

SObjectFactoryMgr::Key SObjectFactoryMgr::KeyOf(const SObjectInfo& info)
{
    SStringW n(info.name);
    n.MakeLower();
    return Key{n, info.type};
}

bool SObjectFactoryMgr::RegisterFactory(const SObjectFactory& factory, bool replace)
{
    Key key = KeyOf(factory.GetObjectInfo());
    auto it = m_factories.find(key);
    if (it != m_factories.end() && !replace) return false;
    // The map owns the copy, so the caller's factory may be a temporary.
    m_factories[key].reset(factory.Clone());
    return true;
}

bool SObjectFactoryMgr::UnregisterFactory(const SObjectInfo& info) { return m_factories.erase(KeyOf(info)) > 0; }

SObject* SObjectFactoryMgr::CreateObject(const SObjectInfo& info) const
{
    auto it = m_factories.find(KeyOf(info));
    return it == m_factories.end() ? nullptr : it->second->NewObject();
}

bool SObjectFactoryMgr::HasFactory(const SObjectInfo& info) const { return m_factories.count(KeyOf(info)) > 0; }

SStringW SObjectFactoryMgr::BaseClassNameOf(const SObjectInfo& info) const
{
    auto it = m_factories.find(KeyOf(info));
    if (it == m_factories.end() || !it->second->BaseClassName()) return SStringW();
    return SStringW(it->second->BaseClassName());
}

bool SObjectFactoryMgr::IsClassOf(const SObjectInfo& info, LPCWSTR baseTag) const
{
    SObjectInfo cur = info;
    // The chain is short; the bound only guards against a cycle of bad registrations.
    for (int depth = 0; depth < 64 && !cur.name.IsEmpty(); ++depth) {
        if (cur.name.CompareNoCase(baseTag) == 0) return true;
        // Only the name moves up; the kind stays that of info. A base tag is compared before it is
        // looked up, so it matches even without a factory of its own.
        cur.name = BaseClassNameOf(cur);
    }
    return false;
}

}  // namespace SOUI
