#pragma once
// JSON texts over JsonCpp:
//   CqJsonCpp       object builder from wide keys and texts, compact UTF-8 output
//   CJsonCppReader  holder of a JsonCpp reader; ParseFlatObject reads a flat object
//   CJsonCppData    second document builder with five collections and optional locks
#include <json/json.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CqJsonCpp {
public:
    CqJsonCpp() = default;
    CqJsonCpp(const CqJsonCpp&) = default;
    CqJsonCpp& operator=(const CqJsonCpp&) = default;
    ~CqJsonCpp() = default; // not virtual: derived builders are never deleted through this type

    CqJsonCpp& SetValue(const std::wstring& key, const std::wstring& text);
    void SetValues(const std::map<std::wstring, std::wstring>& values);
    void SetStringArray(const std::wstring& key, const std::vector<std::wstring>& texts);
    CqJsonCpp& AddArrayString(const std::wstring& key, const std::wstring& text);
    CqJsonCpp& SetObject(const std::wstring& key, const CqJsonCpp& object);
    CqJsonCpp& SetObjectArray(const std::wstring& key, const std::vector<CqJsonCpp>& objects);

    // References into the maps; a missing entry is created empty.
    std::wstring& GetValue(const std::wstring& key) { return m_values[key]; }
    std::vector<std::wstring>& GetStringArray(const std::wstring& key) { return m_stringArrays[key]; }
    CqJsonCpp& GetObject(const std::wstring& key) { return m_objects[key]; }

    // Compact UTF-8 text of BuildValue ("null" for an empty builder).
    virtual std::string ToString();
    // ToString (the derived class's when overridden) as wide text.
    std::wstring ToWString();
    // Texts, then text arrays, then nested objects, then object arrays. Where one key
    // is used by more than one kind, the later kind replaces the earlier one.
    Json::Value BuildValue() const;

private:
    std::map<std::wstring, CqJsonCpp> m_objects;
    std::map<std::wstring, std::wstring> m_values;
    std::map<std::wstring, std::vector<std::wstring>> m_stringArrays;
    std::map<std::wstring, std::vector<CqJsonCpp>> m_objectArrays;
};

class CJsonCppReader {
public:
    CJsonCppReader();
    virtual ~CJsonCppReader();
    virtual bool Init() { return true; }
    virtual bool Release();
    virtual void Clear() {}

    Json::CharReader* reader() const { return m_reader; }

private:
    Json::CharReaderBuilder m_builder;
    Json::CharReader* m_reader = nullptr; // owned; deleted by Release
};

// Parses text as one object and renders each member into map (ascending by name).
// False for text that is not JSON, for a top level that is not an object or null,
// and at the first member that cannot be rendered (earlier members stay in map).
bool ParseFlatObject(const std::string& text, std::map<std::string, std::string>& map);
// A scalar's text (true), or one of the fixed texts "jcr_value_array",
// "jcr_value_object", "jcr_value_unknown", "jcr_value_exception" (false).
bool RenderJsonValue(const Json::Value& value, std::string& text);
// Throws std::runtime_error when value is not an object or lacks key.
void RequireJsonMember(const Json::Value& value, const std::string& key);
// UTF-8 text of value: compact unless styled.
std::string WriteJsonValue(const Json::Value& value, bool styled);
std::wstring WriteJsonValueW(const Json::Value& value, bool styled);

class CJsonCppData {
public:
    using Record = std::map<std::wstring, std::wstring>;

    CJsonCppData() = default;
    virtual ~CJsonCppData() = default;

    void SetText(const std::wstring& key, const std::wstring& text);
    void AddListText(const std::wstring& key, const std::wstring& text);
    void AddListRecord(const std::wstring& key, const Record& record);
    void SetRecord(const std::wstring& key, const Record& record);
    void AddRootRecord(const Record& record);
    // Wide JSON text; empty when all five collections are empty, and empty too when
    // root records with entries and keyed entries are both present; only empty root records: "null".
    std::wstring ToWString();

    // Lock switches of the four keyed collections (all off at construction).
    void SetTextsLocked(bool on) { m_texts.locked = on; }
    void SetRecordListsLocked(bool on) { m_recordLists.locked = on; }
    void SetTextListsLocked(bool on) { m_textLists.locked = on; }
    void SetRecordsLocked(bool on) { m_records.locked = on; }

private:
    template <typename T>
    struct Guarded {
        T items;
        std::mutex mutex;
        bool locked = false;
        template <typename F>
        auto with(F&& f) {
            if (!locked) return f(items);
            std::lock_guard<std::mutex> g(mutex);
            return f(items);
        }
    };

    Guarded<std::map<std::wstring, std::wstring>> m_texts;
    Guarded<std::map<std::wstring, std::vector<Record>>> m_recordLists;
    Guarded<std::map<std::wstring, std::vector<std::wstring>>> m_textLists;
    std::vector<Record> m_rootRecords;
    Guarded<std::map<std::wstring, Record>> m_records;
};
