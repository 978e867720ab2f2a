#pragma once
// Usage events: when a batch has run dry the controller reports it as one JSON record
// (type "process": the mode, the output settings, the counts of the source formats it
// collected, the successes and failures) to the product module's log sink, only while the module's usage-report
// switch is exactly "1". Records are built with the JSON builder, so every text is
// escaped. UI thread only.
#include <map>
#include <string>

#include "QJsonCpp.h"

class CFileArg;

class CCodeData : public CqJsonCpp {
public:
    CCodeData& SetWindow(const std::wstring& text);
    CCodeData& SetButton(const std::wstring& text);
    CCodeData& SetType(const std::wstring& text);
    CCodeData& SetExtValue(const std::wstring& key, const std::wstring& text);
    CCodeData& SetExtObject(const std::wstring& key, const CqJsonCpp& object);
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
// Builds the "process" record of a finished batch (no switch test).
CCodeData BuildTasksFinishedRecord(const FormatCounts& formats, CFileArg& settings, int succeeded, int failed);
// Sends the record of a finished batch when the usage-report switch is "1".
void ReportTasksFinished(const FormatCounts& formats, CFileArg& settings, int started, int succeeded, int failed);
void SendUsageLog(const std::wstring& type, CCodeData& record);
