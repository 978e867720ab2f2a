#pragma once
// Usage events: when a batch has run dry the controller reports it as one JSON record
// (type "process": the mode, the output settings, the counts of the source formats it
// collected, the successes and failures) to the product module's log sink, only while the module's usage-report
// switch is exactly "1". Records are built with the JSON builder, so every text is
// escaped. UI thread only.
#include <map>
#include <string>
#include <vector>

#include "QJsonCpp.h"

class CFileArg;

class CCodeData : public CqJsonCpp {
public:
    CCodeData& SetWindow(const std::wstring& text);
    CCodeData& SetButton(const std::wstring& text);
    CCodeData& SetType(const std::wstring& text);
    CCodeData& SetExtValue(const std::wstring& key, const std::wstring& text);
    CCodeData& SetExtObject(const std::wstring& key, const CqJsonCpp& object);
    CCodeData& SetExtStringArray(const std::wstring& key, const std::vector<std::wstring>& texts);
    CCodeData& SetExtObjectArray(const std::wstring& key, const std::vector<CqJsonCpp>& objects);
    // The record with "ext_data" as a nested object.
    virtual std::string ToJson();
    std::string ToString() override { return ToJson(); }

private:
    CqJsonCpp m_extData;
};

// The process-wide report attributes ("function_module", "trigger_position").
class ReportContext {
public:
    static void Set(const std::wstring& key, const std::wstring& value);
    static std::wstring Get(const std::wstring& key);
};

void SetReportFunctionModule(int mode);
// How many listed source files have each extension (lower case, without the dot; ""
// for none).
using FormatCounts = std::map<std::wstring, int>;
// The record's "format" object: one member per extension with its count as text.
CqJsonCpp BuildFormatCounts(const FormatCounts& formats);
// The record's "result" object: "success" and "failures" as texts.
CqJsonCpp BuildResultCounts(int succeeded, int failed);
// Builds the "process" record of a finished batch (no switch test).
CCodeData BuildTasksFinishedRecord(const FormatCounts& formats, CFileArg& settings, int succeeded, int failed);
// true when the product module's usage-report switch is exactly "1".
bool UsageReportsOn();
// Sends the record of a finished batch when the usage-report switch is "1".
void ReportTasksFinished(const FormatCounts& formats, CFileArg& settings, int started, int succeeded, int failed);
void SendUsageLog(const std::wstring& type, CCodeData& record);
// Relays a log given as JSON text {"log_type": text, "log_content": object} (read
// strictly: no comments, nothing after the object) to the product module's log sink:
// "log_content", written compactly, under "log_type". With fillWindow, a "window" of
// "log_content" that is empty or missing becomes "MainWnd". false, and nothing sent, for
// any other text.
bool RelayUsageLog(const std::string& json, bool fillWindow);
