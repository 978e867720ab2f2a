/*
 * Gives objects a run-time class test and a way to set members by attribute name, both generated
 * by macros. Each class's SetAttribute is one long else-if chain over its own names; a name it
 * lacks goes to the base class, down to SObject, which knows "name" and "id" and answers E_FAIL to
 * the rest. A name found in a map ends in the virtual AfterAttribute, which sees the result and
 * may change it. The attribute map relies on the SouiBase alias, so the class macro has to be
 * present in the same class.
 */
#pragma once
// The toolkit's object model: every window, skin and layout is an SObject with a class
// tag, a chain of base tags (a class test answers true for its own tag and every tag
// up the chain), an object type and attributes set from XML or from code.
//
// Classes declare themselves with SOUI_CLASS_NAME(Class, Base, L"tag") and their
// attributes with an attribute map:
//     SOUI_ATTRS_BEGIN()
//         ATTR_INT(L"max", m_max, TRUE)
//         ATTR_CUSTOM(L"src", OnAttrSrc)
//     SOUI_ATTRS_END()
// Attribute names compare without case. SetAttribute answers S_OK (taken; a repaint
// follows when set after loading), S_FALSE (taken, nothing to repaint), E_FAIL (no
// such attribute) or E_INVALIDARG (a value the attribute cannot take).
#include <cwchar>

#include <pugixml.hpp>

#include "core/SAttr.h"
#include "core/SString.h"
#include "win32/Com.h"
#include "win32/String.h"

namespace SOUI {

// Undef has to stay 0, because SOUI_CLASS_NAME_EX reads a type of 0 as "take the base's type".
enum SObjectType {
    Undef = 0,
    Window = 1,
    Skin = 2,
    Layout = 3,
    LayoutParam = 4,
    Interpolator = 5,
    UserType = 100,
};

// Root of the class chain. It writes out by hand what SOUI_CLASS_NAME generates for the others,
// since it has no base to refer to.
class SObject {
public:
    // Virtual, so that an object can be deleted through an SObject pointer.
    virtual ~SObject() = default;

    static LPCWSTR GetClassName() { return L"object"; }
    // Null marks the top of the chain; code that walks base names must stop here.
    static LPCWSTR BaseClassName() { return nullptr; }
    static int GetClassType() { return Undef; }
    static BOOL IsClassName(LPCWSTR name) { return name && _wcsicmp(name, L"object") == 0; }

    // The virtual counterpart of the static GetClassName: it answers for the actual object, where
    // the static one answers for the class named in the call.
    virtual LPCWSTR GetObjectClass() const { return GetClassName(); }
    virtual int GetObjectType() const { return GetClassType(); }
    // True for the object's own tag and every base tag up its chain.
    virtual BOOL IsClass(LPCWSTR name) const { return IsClassName(name); }

    // Sets every attribute of the node (in document order), then OnInitFinished.
    virtual BOOL InitFromXml(pugi::xml_node node);
    // bLoading is TRUE when called from InitFromXml. This base version ignores it, but maps pass
    // it on to AfterAttribute and to custom handlers.
    virtual HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading);
    // For calls from code: bLoading defaults to FALSE, so the change counts as made after loading.
    // It forwards to the virtual overload, so derived maps are still reached.
    HRESULT SetAttribute(LPCWSTR name, LPCWSTR value, BOOL bLoading = FALSE)
    {
        return SetAttribute(SStringW(name), SStringW(value), bLoading);
    }
    // Runs after an attribute of the map was taken; windows repaint here.
    virtual HRESULT AfterAttribute(const SStringW& name, const SStringW& value, BOOL bLoading, HRESULT hr)
    {
        // Called for rejected values too, with hr E_INVALIDARG, so an override has to look at hr
        // before it acts. "name" and "id" do not come through here when SObject itself handles
        // them.
        return hr;
    }
    // InitFromXml calls this after the last attribute, so an override can rely on all of them
    // having been applied, whatever their order in the node.
    virtual void OnInitFinished(pugi::xml_node node) {}

    int GetID() const { return m_nID; }
    // Sets the member directly, without passing through SetAttribute or AfterAttribute; SetName
    // does the same.
    void SetID(int id) { m_nID = id; }
    const SStringW& GetName() const { return m_strName; }
    void SetName(LPCWSTR name) { m_strName = name; }

protected:
    SStringW m_strName;
    // 0 stands for no ID given; SNamedID::String2Value also answers 0 for a name it does not know.
    int m_nID = 0;
};

// Tags of a pugixml node and attribute as wide text.
SStringW XmlName(const pugi::xml_node& node);
SStringW XmlName(const pugi::xml_attribute& attr);
SStringW XmlValue(const pugi::xml_attribute& attr);
// The first child element whose name equals name without case; an empty node if none.
pugi::xml_node XmlChildNoCase(const pugi::xml_node& node, LPCWSTR name);
// The first matching attribute in document order, or an empty one that tests false, which lets
// callers tell a missing attribute from an empty value.
pugi::xml_attribute XmlAttrNoCase(const pugi::xml_node& node, LPCWSTR name);

}  // namespace SOUI

// Generates static and virtual forms of the class queries. IsClassName compares its own tag and
// then calls the base's version, so the test climbs the chain at compile-time-bound calls and ends
// at SObject's "object". A clstype of 0 inherits the type: a class declared with 0 under a base of
// type Window also answers Window. The macro leaves the class in its public section, so members
// after it need their own access label.
#define SOUI_CLASS_NAME_EX(theclass, baseclass, classname, clstype)                                \
public:                                                                                            \
    using SouiBase = baseclass;                                                                    \
    static LPCWSTR GetClassName() { return classname; }                                            \
    static LPCWSTR BaseClassName() { return baseclass::GetClassName(); }                           \
    static int GetClassType() { return (clstype) != 0 ? (clstype) : baseclass::GetClassType(); }   \
    static BOOL IsClassName(LPCWSTR name)                                                          \
    {                                                                                              \
        return name && (_wcsicmp(name, classname) == 0 || baseclass::IsClassName(name));           \
    }                                                                                              \
    LPCWSTR GetObjectClass() const override { return classname; }                                 \
    int GetObjectType() const override { return GetClassType(); }                                 \
    BOOL IsClass(LPCWSTR name) const override { return IsClassName(name); }

// For classes that keep the object type of their base, which is what the 0 asks for.
#define SOUI_CLASS_NAME(theclass, baseclass, classname) SOUI_CLASS_NAME_EX(theclass, baseclass, classname, 0)

// ---- attribute maps ---------------------------------------------------------------------------
#define SOUI_ATTRS_BEGIN()                                                                           \
public:                                                                                              \
    HRESULT SetAttribute(LPCWSTR strAttribName, LPCWSTR strValue, BOOL bLoading = FALSE)             \
    {                                                                                                \
        return SetAttribute(SOUI::SStringW(strAttribName), SOUI::SStringW(strValue), bLoading);      \
    }                                                                                                \
    HRESULT SetAttribute(const SOUI::SStringW& strAttribName, const SOUI::SStringW& strValue,       \
                         BOOL bLoading) override                                                     \
    {                                                                                                \
        HRESULT hRet = E_FAIL;                                                                       \
        (void)bLoading;                                                                              \
        if (false) {                                                                                 \
        }

// The closing else catches names that no entry matched and returns the base's answer directly;
// AfterAttribute is then run by the base map that took the name, not a second time here. The last
// brace closes the SetAttribute opened by SOUI_ATTRS_BEGIN, so the two macros must be used as a
// pair.
#define SOUI_ATTRS_END()                                                              \
    else return SouiBase::SetAttribute(strAttribName, strValue, bLoading);            \
    return AfterAttribute(strAttribName, strValue, bLoading, hRet);                   \
    }

// Turns an entry's outcome into hRet: a good value gives S_OK with repaint TRUE and S_FALSE with
// FALSE, a bad one E_INVALIDARG whatever repaint says.
#define SOUI_ATTR_RESULT(ok, repaint) hRet = (ok) ? ((repaint) ? S_OK : S_FALSE) : E_INVALIDARG

// Begins with else, so it can stand only between SOUI_ATTRS_BEGIN, whose empty "if (false)" starts
// the chain, and SOUI_ATTRS_END. If a name is listed twice the first entry wins. The value is
// parsed into a local, so a malformed one leaves var untouched.
#define ATTR_INT(name, var, repaint)                                                        \
    else if (strAttribName.CompareNoCase(name) == 0)                                       \
    {                                                                                       \
        int v_ = 0;                                                                         \
        bool ok_ = SOUI::AttrParse::Int(strValue, v_);                                      \
        if (ok_) var = v_;                                                                  \
        SOUI_ATTR_RESULT(ok_, repaint);                                                     \
    }
// Reports success for any text, as this parse has no failure result; var is therefore always
// assigned.
#define ATTR_BOOL(name, var, repaint)                                                       \
    else if (strAttribName.CompareNoCase(name) == 0)                                       \
    {                                                                                       \
        var = SOUI::AttrParse::Bool(strValue);                                              \
        SOUI_ATTR_RESULT(true, repaint);                                                    \
    }
// Like ATTR_INT, a colour that does not parse keeps the previous one and gives E_INVALIDARG.
#define ATTR_COLOR(name, var, repaint)                                                      \
    else if (strAttribName.CompareNoCase(name) == 0)                                       \
    {                                                                                       \
        COLORREF v_ = 0;                                                                    \
        bool ok_ = SOUI::AttrParse::Color(strValue, v_);                                    \
        if (ok_) var = v_;                                                                  \
        SOUI_ATTR_RESULT(ok_, repaint);                                                     \
    }
// Assigns whatever AttrParse::String returns, with no failure case, so an empty value also
// replaces the old text.
#define ATTR_STRING(name, var, repaint)                                                     \
    else if (strAttribName.CompareNoCase(name) == 0)                                       \
    {                                                                                       \
        var = SOUI::AttrParse::String(strValue);                                            \
        SOUI_ATTR_RESULT(true, repaint);                                                    \
    }
// The four edges are replaced together or not at all, since var is assigned only after the whole
// text parsed.
#define ATTR_RECT(name, var, repaint)                                                       \
    else if (strAttribName.CompareNoCase(name) == 0)                                       \
    {                                                                                       \
        RECT v_{};                                                                          \
        bool ok_ = SOUI::AttrParse::Rect(strValue, v_);                                     \
        if (ok_) var = v_;                                                                  \
        SOUI_ATTR_RESULT(ok_, repaint);                                                     \
    }
// Both coordinates change together, through the same local as in ATTR_RECT.
#define ATTR_POINT(name, var, repaint)                                                      \
    else if (strAttribName.CompareNoCase(name) == 0)                                       \
    {                                                                                       \
        POINT v_{};                                                                         \
        bool ok_ = SOUI::AttrParse::Point(strValue, v_);                                    \
        if (ok_) var = v_;                                                                  \
        SOUI_ATTR_RESULT(ok_, repaint);                                                     \
    }
// No range check is made here; a member with limits needs ATTR_CUSTOM or a check where it is used.
#define ATTR_FLOAT(name, var, repaint)                                                      \
    else if (strAttribName.CompareNoCase(name) == 0)                                       \
    {                                                                                       \
        float v_ = 0;                                                                       \
        bool ok_ = SOUI::AttrParse::Float(strValue, v_);                                    \
        if (ok_) var = v_;                                                                  \
        SOUI_ATTR_RESULT(ok_, repaint);                                                     \
    }
// A layout size (see SLayoutSize).
#define ATTR_LAYOUTSIZE(name, var, repaint)                                                 \
    else if (strAttribName.CompareNoCase(name) == 0)                                       \
    {                                                                                       \
        bool ok_ = var.Parse(strValue);                                                     \
        SOUI_ATTR_RESULT(ok_, repaint);                                                     \
    }
// One of a fixed set of words: ATTR_ENUM_BEGIN(L"align", int, TRUE) ATTR_ENUM_VALUE(L"left", 0) ... ATTR_ENUM_END(m_align)
#define ATTR_ENUM_BEGIN(name, type, repaint)                                                \
    else if (strAttribName.CompareNoCase(name) == 0)                                       \
    {                                                                                       \
        const bool repaint_ = (repaint);                                                    \
        type v_{};                                                                          \
        bool ok_ = false;                                                                   \
        if (false) {                                                                        \
        }
// Continues the inner chain that ATTR_ENUM_BEGIN opened, this time comparing the attribute's
// value. Words compare without case, and only the first match sets v_ and ok_.
#define ATTR_ENUM_VALUE(text, value)                                                        \
    else if (strValue.CompareNoCase(text) == 0)                                            \
    {                                                                                       \
        v_ = value;                                                                         \
        ok_ = true;                                                                         \
    }
// Without a matching word ok_ is still false, so var keeps its value and the result is
// E_INVALIDARG. With the entries from the example above, "LEFT" stores 0 and gives S_OK. The final
// brace closes the block opened by ATTR_ENUM_BEGIN, so leaving this macro out breaks the rest of
// the map.
#define ATTR_ENUM_END(var)                                                                  \
        if (ok_) var = v_;                                                                  \
        SOUI_ATTR_RESULT(ok_, repaint_);                                                    \
    }
// A member function HRESULT fn(const SStringW& value, BOOL bLoading).
#define ATTR_CUSTOM(name, fn)                                                               \
    else if (strAttribName.CompareNoCase(name) == 0)                                       \
    {                                                                                       \
        hRet = fn(strValue, bLoading);                                                      \
    }
