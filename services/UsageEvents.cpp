// Usage events of finished batches.
#include "UsageEvents.h"

#include <cwchar>
#include <cstdarg>
#include <memory>

#include "ProductInfoProvider.h"
#include "TextUtil.h"
#include "formats/FormatTable.h"
#include "formats/OutputPresets.h"
#include "options/FileArg.h"

namespace {
std::map<std::wstring, std::wstring>& ContextTable()
{
    static std::map<std::wstring, std::wstring> table{{L"function_module", L"other"}, {L"trigger_position", L"title"}};
    return table;
}

std::wstring Format(const wchar_t* format, ...)
{
    wchar_t text[128];
    va_list args;
    va_start(args, format);
    std::vswprintf(text, 128, format, args);
    va_end(args);
    return text;
}
}  // namespace

CCodeData& CCodeData::SetWindow(const std::wstring& text)
{
    SetValue(L"window", text);
    return *this;
}

CCodeData& CCodeData::SetButton(const std::wstring& text)
{
    SetValue(L"button", text);
    return *this;
}

CCodeData& CCodeData::SetType(const std::wstring& text)
{
    SetValue(L"type", text);
    return *this;
}

CCodeData& CCodeData::SetExtValue(const std::wstring& key, const std::wstring& text)
{
    m_extData.SetValue(key, text);
    return *this;
}

CCodeData& CCodeData::SetExtObject(const std::wstring& key, const CqJsonCpp& object)
{
    m_extData.SetObject(key, object);
    return *this;
}

CCodeData& CCodeData::SetExtStringArray(const std::wstring& key, const std::vector<std::wstring>& texts)
{
    m_extData.SetStringArray(key, texts);
    return *this;
}

CCodeData& CCodeData::SetExtObjectArray(const std::wstring& key, const std::vector<CqJsonCpp>& objects)
{
    m_extData.SetObjectArray(key, objects);
    return *this;
}

std::string CCodeData::ToJson()
{
    SetObject(L"ext_data", m_extData);
    return CqJsonCpp::ToString();
}

void ReportContext::Set(const std::wstring& key, const std::wstring& value) { ContextTable()[key] = value; }
std::wstring ReportContext::Get(const std::wstring& key) { return ContextTable()[key]; }

void SetReportFunctionModule(int mode)
{
    const auto name = ModeNames.find(mode);
    ReportContext::Set(L"function_module", name == ModeNames.end() ? L"" : name->second);
}

CqJsonCpp BuildFormatCounts(const FormatCounts& formatCounts)
{
    CqJsonCpp formats;
    for (const auto& [ext, n] : formatCounts) formats.SetValue(ext, std::to_wstring(n));
    return formats;
}

CqJsonCpp BuildResultCounts(int succeeded, int failed)
{
    CqJsonCpp result;
    result.SetValue(L"success", std::to_wstring(succeeded)).SetValue(L"failures", std::to_wstring(failed));
    return result;
}

CCodeData BuildTasksFinishedRecord(const FormatCounts& formatCounts, CFileArg& settings, int succeeded, int failed)
{
    const int mode = settings.outputMode;
    const OutputOptions& o = IsAudioMode(mode) ? settings.audio : settings.video;
    const auto modeName = ModeNames.find(mode);
    CCodeData record;
    record.SetWindow(L"").SetButton(L"").SetType(L"process");
    record.SetExtValue(L"function_type", modeName == ModeNames.end() ? L"" : modeName->second)
        .SetExtValue(L"export_format", FindFormatById(o.formatId).extension)
        .SetExtValue(L"output_directory", o.keepSourceFolder ? L"original" : L"custom")
        .SetExtValue(L"video_frame_rate", Format(L"%dfp", o.fps))
        .SetExtValue(L"video_resolution", Format(L"%dx%d", o.width, o.height))
        .SetExtValue(L"audio_coding", o.audioCodec.empty() ? L"auto" : o.audioCodec)
        .SetExtValue(L"audio_bitrate", Format(L"%f", static_cast<double>(static_cast<float>(o.quality / 1000.0f))))
        .SetExtValue(L"audio_sample_rate", Format(L"%dHz", o.sampleRate))
        .SetExtValue(L"sound_channel", Format(L"%d", o.channels));
    record.SetExtObject(L"format", BuildFormatCounts(formatCounts));
    record.SetExtObject(L"result", BuildResultCounts(succeeded, failed));
    return record;
}

void SendUsageLog(const std::wstring& type, CCodeData& record)
{
    ProductInfoProvider::Instance().SendLog(type, Utf8ToWide(record.ToJson()));
}

bool UsageReportsOn() { return ProductInfoProvider::Instance().UsageReportSwitch() == L"1"; }

bool RelayUsageLog(const std::string& json, bool fillWindow)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = false;
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value log;
    std::string errors;
    if (!reader->parse(json.data(), json.data() + json.size(), &log, &errors) || !log.isObject()) return false;
    const Json::Value& type = log["log_type"];
    Json::Value content = log["log_content"];
    if (!type.isString() || !content.isObject()) return false;
    if (fillWindow) {
        const Json::Value& window = content["window"];
        if (window.isNull() || (window.isString() && window.asString().empty())) content["window"] = "MainWnd";
    }
    ProductInfoProvider::Instance().SendLog(Utf8ToWide(type.asString()), WriteJsonValueW(content, false));
    return true;
}

void ReportTasksFinished(const FormatCounts& formats, CFileArg& settings, int, int succeeded, int failed)
{
    if (!UsageReportsOn()) return;
    CCodeData record = BuildTasksFinishedRecord(formats, settings, succeeded, failed);
    SendUsageLog(L"1", record);
}
