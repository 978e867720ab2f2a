// The JSON builder, the flat-object reader and the second document builder.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "QJsonCpp.h"

namespace {

// Adds a nested object first, as the usage events do.
class EventData : public CqJsonCpp {
public:
    // Returns a fixed text and ignores the stored members, so the output shows which serialiser
    // was called.
    std::string ToString() override { return "{\"derived\":true}"; }
};

} // namespace

TEST(QJson, CompactSortedAndAllStrings)
{
    CqJsonCpp ext;
    ext.SetValue(L"count", L"3");
    CqJsonCpp event;
    // The setters return the builder, so calls chain. "type" is added first yet comes second in
    // the output, because members are written sorted by key. The count stays a quoted "3":
    // SetValue takes text and no number is made of it.
    event.SetValue(L"type", L"start").SetObject(L"ext_data", ext);
    EXPECT_EQ(event.ToString(), R"({"ext_data":{"count":"3"},"type":"start"})");
    EXPECT_EQ(event.ToWString(), LR"({"ext_data":{"count":"3"},"type":"start"})");
}

TEST(QJson, ChineseIsWrittenAsUtf8)
{
    CqJsonCpp j;
    j.SetValue(L"名字", L"人声分离");
    EXPECT_EQ(j.ToString(), "{\"\xE5\x90\x8D\xE5\xAD\x97\":\"\xE4\xBA\xBA\xE5\xA3\xB0\xE5\x88\x86\xE7\xA6\xBB\"}");
    EXPECT_EQ(j.ToWString(), L"{\"名字\":\"人声分离\"}");
}

TEST(QJson, EmptyBuilderAndEmptyMembers)
{
    CqJsonCpp j;
    EXPECT_EQ(j.ToString(), "null");
    // Setting an empty array leaves no key behind, so the builder still prints null. An empty
    // nested object differs: its key is kept, with null as the value.
    j.SetStringArray(L"none", {});
    j.SetObjectArray(L"nothing", {});
    EXPECT_EQ(j.ToString(), "null");
    CqJsonCpp empty;
    j.SetObject(L"inner", empty);
    EXPECT_EQ(j.ToString(), R"({"inner":null})");
}

TEST(QJson, ArraysKeepOrderAndStopAtNul)
{
    CqJsonCpp j;
    // The explicit length 8 keeps the NUL inside the string (one letter, the NUL, six letters).
    // The expected element is "a", so text behind a NUL is dropped.
    j.AddArrayString(L"list", L"b").AddArrayString(L"list", std::wstring(L"a\0hidden", 8));
    CqJsonCpp one, two;
    one.SetValue(L"n", L"1");
    two.SetValue(L"n", L"2");
    j.SetObjectArray(L"objs", {one, two});
    EXPECT_EQ(j.ToString(), R"({"list":["b","a"],"objs":[{"n":"1"},{"n":"2"}]})");
}

TEST(QJson, OneKeyInSeveralMapsNeverThrows)
{
    CqJsonCpp inner;
    inner.SetValue(L"x", L"1");
    CqJsonCpp j;
    j.SetValue(L"k", L"text").SetObject(L"k", inner);
    EXPECT_EQ(j.ToString(), R"({"k":{"x":"1"}})"); // the nested object wins
    CqJsonCpp mixed;
    // Text against a string array under one key: the array is what gets written. The clash must be
    // settled before the JSON value is built, since the wrong order of types would raise an
    // exception there.
    mixed.SetValue(L"k", L"text").AddArrayString(L"k", L"a");
    std::string out;
    EXPECT_NO_THROW(out = mixed.ToString());
    EXPECT_EQ(out, R"({"k":["a"]})");
    CqJsonCpp objs;
    // Between a nested object and an object array under one key, the array wins.
    objs.SetObject(L"k", inner).SetObjectArray(L"k", {inner});
    EXPECT_NO_THROW(out = objs.ToString());
    EXPECT_EQ(out, R"({"k":[{"x":"1"}]})");
}

TEST(QJson, GettersCreateEntries)
{
    CqJsonCpp j;
    // The getters make a missing entry and hand back a reference to it, so writing through the
    // result changes the builder. A getter is therefore no harmless way to test for a key.
    j.GetValue(L"a") = L"1";
    j.GetStringArray(L"b").push_back(L"2");
    j.GetObject(L"c").SetValue(L"d", L"3");
    EXPECT_EQ(j.ToString(), R"({"a":"1","b":["2"],"c":{"d":"3"}})");
}

TEST(QJson, ToWStringUsesTheDerivedSerialiser)
{
    EventData d;
    // ToWString must go through the virtual ToString. The stored value is absent from the result
    // because the override never looks at it.
    d.SetValue(L"ignored", L"x");
    EXPECT_EQ(d.ToWString(), L"{\"derived\":true}");
}

TEST(QJson, SetObjectOfItsOwnMember)
{
    CqJsonCpp j;
    j.GetObject(L"a").SetValue(L"v", L"1");
    // The argument refers to an object held inside j itself, so SetObject has to cope with a
    // source that lives in the container it changes. The next call goes further and sets a member
    // to itself, which must not empty it.
    j.SetObject(L"b", j.GetObject(L"a"));
    j.SetObject(L"a", j.GetObject(L"a"));
    EXPECT_EQ(j.ToString(), R"({"a":{"v":"1"},"b":{"v":"1"}})");
}

TEST(JsonReader, FlatObjectTable)
{
    // True becomes "1" and a real keeps six significant digits. Negative numbers, nested values
    // and 4294967296, one past the largest unsigned 32-bit value, are refused. A null document
    // counts as an empty object, while other non-object roots fail.
    const struct {
        const char* text;
        bool ok;
        // Compared on failure too: pairs read before the refused member stay in the map, so
        // {"a":"x","neg":-1} returns false but still yields a.
        std::map<std::string, std::string> want;
    } kCases[] = {
        {R"({"i":1,"s":"str","b":true,"n":null,"r":1.5})", true,
         {{"b", "1"}, {"i", "1"}, {"n", "null"}, {"r", "1.5"}, {"s", "str"}}},
        {R"({"a":"x","neg":-1})", false, {{"a", "x"}}},
        {R"({"a":"x","arr":[1]})", false, {{"a", "x"}}},
        {R"({"obj":{"x":1}})", false, {}},
        {R"({"big":4294967296})", false, {}},
        {"not json", false, {}},
        {"", false, {}},
        {"null", true, {}},
        {"[1,2]", false, {}},
        {"\"text\"", false, {}},
        {R"({"r":3.14159265})", true, {{"r", "3.14159"}}},
    };
    for (const auto& c : kCases) {
        std::map<std::string, std::string> got;
        bool ok = false;
        EXPECT_NO_THROW(ok = ParseFlatObject(c.text, got)) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(JsonReader, DeepNestingIsRefusedNotRaised)
{
    // JsonCpp raises an exception when nesting goes past its stack limit. ParseFlatObject has to
    // turn that into a plain false.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    std::map<std::string, std::string> got;
    // Starts as true so that the false checked below must come from the call.
    bool ok = true;
    EXPECT_NO_THROW(ok = ParseFlatObject("{\"a\":" + deep + "}", got));
    EXPECT_FALSE(ok);
}

TEST(JsonReader, RenderFixedTexts)
{
    std::string t;
    // The text is filled in even when the result is false, so callers must go by the return value
    // and not by whether t is empty.
    EXPECT_FALSE(RenderJsonValue(Json::Value(Json::arrayValue), t));
    EXPECT_EQ(t, "jcr_value_array");
    EXPECT_FALSE(RenderJsonValue(Json::Value(Json::objectValue), t));
    EXPECT_EQ(t, "jcr_value_object");
    // A negative integer gets the exception text, which matches the refusal of "neg":-1 in the
    // table above.
    EXPECT_FALSE(RenderJsonValue(Json::Value(-5), t));
    EXPECT_EQ(t, "jcr_value_exception");
    EXPECT_TRUE(RenderJsonValue(Json::Value(false), t));
    EXPECT_EQ(t, "0");
}

TEST(JsonReader, RequireMemberMessages)
{
    Json::Value arr(Json::arrayValue);
    try {
        RequireJsonMember(arr, "k");
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // The bytes after the prefix are UTF-8 for 不是对象, "is not an object". An array gets this
        // message rather than the one for a missing member.
        EXPECT_EQ(std::string(e.what()), "Error:json \xE4\xB8\x8D\xE6\x98\xAF\xE5\xAF\xB9\xE8\xB1\xA1");
    }
    Json::Value obj(Json::objectValue);
    obj["present"] = 1;
    EXPECT_NO_THROW(RequireJsonMember(obj, "present"));
    try {
        RequireJsonMember(obj, "missing_key");
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.rfind("Error:json", 0), 0u);
        EXPECT_NE(msg.find("\r\nmissing_key"), std::string::npos) << msg;
        // "missing_key" has 11 characters, so this also proves that nothing follows the key in the
        // message.
        EXPECT_EQ(msg.substr(msg.size() - 11), "missing_key");
    }
}

TEST(JsonWriter, StyledAndCompact)
{
    Json::Value v;
    v["a"] = "中";
    EXPECT_EQ(WriteJsonValue(v, false), "{\"a\":\"\xE4\xB8\xAD\"}");
    // Just the presence of a line break is checked, which leaves the exact indentation open.
    const std::string styled = WriteJsonValue(v, true);
    EXPECT_NE(styled.find('\n'), std::string::npos);
    EXPECT_EQ(WriteJsonValueW(v, false), L"{\"a\":\"中\"}");
}

TEST(JsonData, CollectionsInOrder)
{
    CJsonCppData d;
    // With nothing added the text is empty, unlike CqJsonCpp, which prints null.
    EXPECT_EQ(d.ToWString(), L"");
    d.SetText(L"t", L"1");
    d.AddListText(L"tl", L"a");
    d.AddListText(L"tl", L"b");
    d.AddListRecord(L"rl", {{L"k", L"v"}});
    // An empty record adds no element to a list but does create the list: "rl" keeps one element
    // and "empty" comes out as []. SetRecord with an empty record leaves no key at all.
    d.AddListRecord(L"rl", {});
    d.AddListRecord(L"empty", {});
    d.SetRecord(L"r", {{L"x", L"y"}});
    d.SetRecord(L"skipped", {});
    EXPECT_EQ(d.ToWString(), LR"({"empty":[],"r":{"x":"y"},"rl":[{"k":"v"}],"t":"1","tl":["a","b"]})");
}

TEST(JsonData, RootRecordsMakeAnArray)
{
    CJsonCppData d;
    d.AddRootRecord({{L"a", L"1"}});
    d.AddRootRecord({});
    d.AddRootRecord({{L"b", L"2"}});
    EXPECT_EQ(d.ToWString(), LR"([{"a":"1"},{"b":"2"}])");
    d.SetText(L"t", L"1");
    // Starts non-empty so that the empty result must have come from ToWString.
    std::wstring out = L"x";
    EXPECT_NO_THROW(out = d.ToWString());
    EXPECT_EQ(out, L""); // root records and keyed members cannot share one top level
}

// Root records without entries add nothing to the top level: alone they leave it null,
// beside keyed entries they leave the object as it is.
TEST(JsonData, EmptyRootRecordsAddNothing)
{
    CJsonCppData alone;
    alone.AddRootRecord({});
    alone.AddRootRecord({});
    EXPECT_EQ(alone.ToWString(), L"null");
    CJsonCppData keyed;
    keyed.AddRootRecord({});
    keyed.SetText(L"t", L"1");
    EXPECT_EQ(keyed.ToWString(), LR"({"t":"1"})");
}

TEST(JsonData, LockedCollectionsStillSerialise)
{
    CJsonCppData d;
    // The locks are set before the entries go in, so this covers both adding and serialising with
    // them on.
    d.SetTextsLocked(true);
    d.SetRecordsLocked(true);
    d.SetText(L"t", L"1");
    d.SetRecord(L"r", {{L"x", L"y"}});
    EXPECT_EQ(d.ToWString(), LR"({"r":{"x":"y"},"t":"1"})");
}
