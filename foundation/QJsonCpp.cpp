/*
 * Builds JSON text from wide-string keys and values, and reads flat JSON objects back into string
 * maps. The two builders collect their entries in separate maps by kind and touch JsonCpp only
 * when the text is asked for; they then fill one root value in a fixed order, so a later kind can
 * replace or extend a member that an earlier one made under the same key. Strings are converted to
 * UTF-8 on the way in, and the finished text is converted back for the wide results. Reading goes
 * through a holder that owns the JsonCpp reader, and each member is rendered to text separately.
 */
#include "QJsonCpp.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cwchar>
#include <sstream>
#include <stdexcept>

#include "TextUtil.h"

namespace {

// The writer settings of every JSON text of the system: compact unless styled,
// non-ASCII characters as UTF-8 bytes rather than \u escapes.
std::string Write(const Json::Value& value, bool styled)
{
    Json::StreamWriterBuilder builder;
    builder["emitUTF8"] = true;
    // An empty indentation makes JsonCpp write everything on one line.
    if (!styled) builder["indentation"] = "";
    std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    std::ostringstream out;
    writer->write(value, &out);
    return out.str();
}

// Makes value[key] an array, dropping whatever other kind an earlier map put there.
Json::Value& ArrayMember(Json::Value& root, const std::string& key)
{
    // Creates a null member if the key is missing. root must be null or an object, as JsonCpp
    // raises for other kinds. The returned reference points into root.
    Json::Value& member = root[key];
    if (!member.isArray()) member = Json::Value(Json::arrayValue);
    return member;
}

std::string Utf8Key(const std::wstring& key) { return WideToUtf8(key); }

Json::Value RecordValue(const CJsonCppData::Record& record)
{
    // Starting as an object makes an empty record "{}" rather than null; the callers in
    // CJsonCppData leave out empty records before they get here.
    Json::Value obj(Json::objectValue);
    for (const auto& [k, v] : record) obj[WideToUtf8(k)] = WideToUtf8(v);
    return obj;
}

} // namespace

// ---------------------------------------------------------------- CqJsonCpp

CqJsonCpp& CqJsonCpp::SetValue(const std::wstring& key, const std::wstring& text)
{
    m_values[key] = text;
    return *this;
}

void CqJsonCpp::SetValues(const std::map<std::wstring, std::wstring>& values)
{
    // Merges: keys that are already set get the new text, and keys not named in values stay.
    for (const auto& [k, v] : values) m_values[k] = v;
}

void CqJsonCpp::SetStringArray(const std::wstring& key, const std::vector<std::wstring>& texts)
{
    // Replaces the whole list under key, whereas AddArrayString extends it.
    m_stringArrays[key] = texts;
}

CqJsonCpp& CqJsonCpp::AddArrayString(const std::wstring& key, const std::wstring& text)
{
    m_stringArrays[key].push_back(text);
    return *this;
}

CqJsonCpp& CqJsonCpp::SetObject(const std::wstring& key, const CqJsonCpp& object)
{
    // Copy first: object may live inside this builder's own maps.
    CqJsonCpp copy(object);
    m_objects[key] = std::move(copy);
    return *this;
}

CqJsonCpp& CqJsonCpp::SetObjectArray(const std::wstring& key, const std::vector<CqJsonCpp>& objects)
{
    // Copied before the map is touched, for the same reason as in SetObject.
    std::vector<CqJsonCpp> copy(objects);
    m_objectArrays[key] = std::move(copy);
    return *this;
}

// Nested builders are built by recursion. If one key was set as both a text and an object, the
// object wins, because it is assigned later. A builder without entries gives a null value, written
// as "null".
Json::Value CqJsonCpp::BuildValue() const
{
    Json::Value root;
    for (const auto& [key, text] : m_values) root[Utf8Key(key)] = WideToUtf8(text);
    for (const auto& [key, texts] : m_stringArrays) {
        if (texts.empty()) continue; // an empty array leaves no member
        Json::Value& arr = ArrayMember(root, Utf8Key(key));
        // Going through c_str() ends an array text at its first NUL character; the plain values
        // above are converted whole.
        for (const auto& t : texts) arr.append(WideToUtf8(std::wstring(t.c_str())));
    }
    for (const auto& [key, object] : m_objects) root[Utf8Key(key)] = object.BuildValue();
    for (const auto& [key, objects] : m_objectArrays) {
        // Skipping an empty list also leaves alone a member that an earlier map made under this
        // key.
        if (objects.empty()) continue;
        Json::Value& arr = ArrayMember(root, Utf8Key(key));
        for (const auto& o : objects) arr.append(o.BuildValue());
    }
    return root;
}

std::string CqJsonCpp::ToString() { return Write(BuildValue(), false); }

std::wstring CqJsonCpp::ToWString() { return Utf8ToWide(ToString()); }

// ---------------------------------------------------------------- reader

CJsonCppReader::CJsonCppReader() : m_reader(m_builder.newCharReader()) {}

CJsonCppReader::~CJsonCppReader() { CJsonCppReader::Release(); }

// Clearing the pointer makes a second call harmless, such as the one from the destructor after an
// explicit Release.
bool CJsonCppReader::Release()
{
    delete m_reader;
    m_reader = nullptr;
    return true;
}

// True means text holds a rendered scalar. For arrays and objects the result is false and text
// holds a fixed marker; a JsonCpp conversion that raises ends the same way through the handler.
bool RenderJsonValue(const Json::Value& value, std::string& text)
{
    try {
        switch (value.type()) {
        case Json::nullValue:
            text = "null";
            return true;
        case Json::intValue:
        case Json::uintValue:
            text = (boost::format("%1%") % value.asUInt()).str();
            return true;
        case Json::realValue:
            // Uses the default stream precision of six significant digits, so 3.14159265 becomes
            // "3.14159".
            text = (boost::format("%1%") % value.asDouble()).str();
            return true;
        case Json::stringValue:
            text = (boost::format("%1%") % value.asString()).str();
            return true;
        case Json::booleanValue:
            // Boolean values come out as "1" and "0", not as words.
            text = (boost::format("%1%") % value.asBool()).str();
            return true;
        case Json::arrayValue:
            text = "jcr_value_array";
            return false;
        case Json::objectValue:
            text = "jcr_value_object";
            return false;
        }
        text = "jcr_value_unknown";
        return false;
    } catch (const std::exception&) {
        text = "jcr_value_exception";
        return false;
    }
}

// Adds to map without clearing it, and overwrites entries of the same name. If a member can't be
// rendered, those handled before it remain in map although the result is false.
bool ParseFlatObject(const std::string& text, std::map<std::string, std::string>& map)
{
    CJsonCppReader holder;
    if (!holder.reader()) return false;
    Json::Value root;
    std::string errors;
    try {
        if (!holder.reader()->parse(text.data(), text.data() + text.size(), &root, &errors)) return false;
    } catch (const std::exception&) {
        return false; // the reader's nesting limit raises instead of reporting
    }
    // The JSON text "null" counts as an object without members.
    if (root.isNull()) return true;
    // Any other top level has no members to render; asking JsonCpp for them would raise.
    if (!root.isObject()) return false;
    for (const auto& name : root.getMemberNames()) {
        std::string rendered;
        if (!RenderJsonValue(root[name], rendered)) return false;
        map[name] = rendered;
    }
    return true;
}

void RequireJsonMember(const Json::Value& value, const std::string& key)
{
    // Has to come first, because isMember raises its own error for kinds such as arrays. A null
    // value is rejected here as well.
    if (!value.isObject()) throw std::runtime_error(WideToUtf8(L"Error:json 不是对象"));
    if (!value.isMember(key))
        throw std::runtime_error(WideToUtf8(FormatWString(L"Error:json对象key不存在\r\n%s", Utf8ToWide(key).c_str())));
}

std::string WriteJsonValue(const Json::Value& value, bool styled) { return Write(value, styled); }

std::wstring WriteJsonValueW(const Json::Value& value, bool styled) { return Utf8ToWide(Write(value, styled)); }

// ---------------------------------------------------------------- CJsonCppData

void CJsonCppData::SetText(const std::wstring& key, const std::wstring& text)
{
    m_texts.with([&](auto& m) { m[key] = text; });
}

void CJsonCppData::AddListText(const std::wstring& key, const std::wstring& text)
{
    m_textLists.with([&](auto& m) { m[key].push_back(text); });
}

void CJsonCppData::AddListRecord(const std::wstring& key, const Record& record)
{
    m_recordLists.with([&](auto& m) { m[key].push_back(record); });
}

void CJsonCppData::SetRecord(const std::wstring& key, const Record& record)
{
    m_records.with([&](auto& m) { m[key] = record; });
}

void CJsonCppData::AddRootRecord(const Record& record) { m_rootRecords.push_back(record); }

// keyed records whether one of the four maps has an entry, even one that adds no member, such as
// an empty record. Without keyed entries and root records the result is the empty text, not
// "null".
std::wstring CJsonCppData::ToWString()
{
    Json::Value root;
    bool keyed = false;
    m_texts.with([&](auto& m) {
        for (const auto& [k, v] : m) root[Utf8Key(k)] = WideToUtf8(v);
        keyed |= !m.empty();
    });
    m_recordLists.with([&](auto& m) {
        for (const auto& [k, records] : m) {
            // The array is made before the records are checked, so a key whose records are all
            // empty still gives "[]".
            Json::Value& arr = ArrayMember(root, Utf8Key(k));
            for (const auto& r : records)
                if (!r.empty()) arr.append(RecordValue(r));
        }
        keyed |= !m.empty();
    });
    m_textLists.with([&](auto& m) {
        for (const auto& [k, texts] : m) {
            // If the key already holds a record list, its array is kept and the texts are appended
            // behind the records.
            Json::Value& arr = ArrayMember(root, Utf8Key(k));
            for (const auto& t : texts) arr.append(WideToUtf8(t));
        }
        keyed |= !m.empty();
    });
    m_records.with([&](auto& m) {
        // Runs last, so a filled record replaces a text or list under the same key; an empty one
        // leaves it in place.
        for (const auto& [k, r] : m)
            if (!r.empty()) root[Utf8Key(k)] = RecordValue(r);
        keyed |= !m.empty();
    });
    if (m_rootRecords.empty() && !keyed) return std::wstring();
    // Root records that hold entries make the top level an array, which cannot share it
    // with keyed members; empty ones add nothing, so that only empty ones leave it null.
    const bool rootEntries =
        std::any_of(m_rootRecords.begin(), m_rootRecords.end(), [](const auto& r) { return !r.empty(); });
    if (rootEntries && keyed) return std::wstring();
    for (const auto& r : m_rootRecords)
        if (!r.empty()) root.append(RecordValue(r));
    return Utf8ToWide(Write(root, false));
}
