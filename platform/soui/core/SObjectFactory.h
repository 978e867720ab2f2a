#pragma once
// Factories that make objects by tag. One factory per class; the manager keeps them by
// (tag, kind). Registration does not replace an existing tag unless asked to, so the
// first registration of a tag wins. The manager also answers class tests by tag through
// the chain of base tags that the factories declare ("comboboxEx" -> "combobase" ->
// "window").
#include <map>
#include <memory>
#include <utility>

#include "core/SObject.h"

namespace SOUI {

struct SObjectInfo {
    SStringW name;
    int type = Undef;
};

class SObjectFactory {
public:
    virtual ~SObjectFactory() = default;
    virtual SObject* NewObject() const = 0;
    virtual LPCWSTR BaseClassName() const = 0;
    virtual SObjectInfo GetObjectInfo() const = 0;
    virtual SObjectFactory* Clone() const = 0;
};

template <class T>
class TplSObjectFactory : public SObjectFactory {
public:
    SObject* NewObject() const override { return new T; }
    LPCWSTR BaseClassName() const override { return T::BaseClassName(); }
    SObjectInfo GetObjectInfo() const override { return SObjectInfo{T::GetClassName(), T::GetClassType()}; }
    SObjectFactory* Clone() const override { return new TplSObjectFactory<T>(); }
};

class SObjectFactoryMgr {
public:
    // Keeps a copy of the factory. Answers false (and keeps the old one) when the tag of
    // that kind is registered and replace is false.
    bool RegisterFactory(const SObjectFactory& factory, bool replace = false);
    bool UnregisterFactory(const SObjectInfo& info);
    template <class T>
    bool TplRegisterFactory(bool replace = false) { return RegisterFactory(TplSObjectFactory<T>(), replace); }

    // A new object of the tag and kind, or null when no factory has it.
    SObject* CreateObject(const SObjectInfo& info) const;
    bool HasFactory(const SObjectInfo& info) const;
    // The base tag registered for a tag, empty when unknown.
    SStringW BaseClassNameOf(const SObjectInfo& info) const;
    // Whether tag is base or derives from it through registered base tags.
    bool IsClassOf(const SObjectInfo& info, LPCWSTR baseTag) const;
    void Clear() { m_factories.clear(); }

private:
    struct Key {
        SStringW name;  // lower case
        int type;
        bool operator<(const Key& o) const { return type != o.type ? type < o.type : name < o.name; }
    };
    static Key KeyOf(const SObjectInfo& info);
    std::map<Key, std::unique_ptr<SObjectFactory>> m_factories;
};

}  // namespace SOUI
