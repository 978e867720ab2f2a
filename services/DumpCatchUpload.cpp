#include "DumpCatchUpload.h"

#include <cstdio>
#include <cstring>

#include "CurlHttp.h"
#include "ProductInfoProvider.h"
#include "TextUtil.h"
#include "win32/MessageBox.h"
#include "win32/String.h"

namespace {

std::string ToUtf8(const std::wstring& text) { return Utf8Encode(text.c_str(), text.size()); }

// Narrow text as valid UTF-8 (the narrow encoding here); invalid sequences are replaced.
std::string NarrowToUtf8(const char* text)
{
    if (!text) return std::string();
    const std::size_t n = std::strlen(text);
    if (Utf8Valid(text, n)) return std::string(text, n);
    return ToUtf8(Utf8Decode(text, n));
}

}  // namespace

std::string FormatExceptionRecord(std::uint32_t code, std::uint32_t flags, const void* address,
                                  std::uint32_t numberParameters)
{
    char text[160];
    const int n = std::snprintf(text, sizeof text,
                                "ExceptionCode:0x%08x,ExceptionFlags:0x%08x,ExceptionAddress:0x%016llX,"
                                "NumberParameters:0x%08x\n\n\n",
                                code, flags, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)),
                                numberParameters);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) return std::string();
    return std::string(text, static_cast<std::size_t>(n));
}

std::map<std::string, std::string> CBLLDumpCatchUpload::BuildForm(EXCEPTION_POINTERS* exception, const char* message)
{
    std::string text = NarrowToUtf8(message);
    if (exception && exception->ExceptionRecord) {
        const EXCEPTION_RECORD& r = *exception->ExceptionRecord;
        text += FormatExceptionRecord(r.ExceptionCode, r.ExceptionFlags, r.ExceptionAddress, r.NumberParameters);
    }
    const ProductInfoProvider& product = ProductInfoProvider::Instance();
    return {
        {"exception", text},
        {"mcode", ToUtf8(product.MachineCode())},
        {"uid", ToUtf8(product.UserId())},
        {"vform", ToUtf8(product.VersionInfo())},
    };
}

int CBLLDumpCatchUpload::OnCrash(EXCEPTION_POINTERS* exception, const char* message)
{
    if (m_calls.exchange(1) >= 1) return 1;
    // No endpoint: the report stays on this machine, and there is no answer to show.
    if (GetLogUploadEndpoint().empty()) return 1;
    const std::map<std::string, std::string> form = BuildForm(exception, message);
    CCurlHttpPost post;
    // A fault may come on the UI thread: a server that never answers must not hold the
    // program (and the user) for good.
    post.setConnectTimeout(kReportConnectTimeoutMs);
    post.setTotalTimeout(kReportTotalTimeoutMs);
    // Values are percent-encoded: a "&" or "=" in the fault's text cannot split the form.
    post.setBody(BuildQueryString(form, true));
    if (post.perform()) {
        const std::wstring answer = Utf8Decode(post.getResponse(), post.getResponseSize());
        MessageBoxW(nullptr, answer.c_str(), L"提示", MB_OK);
    } else {
        MessageBoxW(nullptr, post.getErrorText(), L"错误", MB_OK);
    }
    return 1;
}
