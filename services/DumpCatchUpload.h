#pragma once
// The crash report: an observer that a crash catcher would call when the program
// faults. The first call posts one short report to the maker's log-upload endpoint
// (CurlHttp.h: SetLogUploadEndpoint, path "/DoLoadLog.php") and shows the server's
// answer; later calls do nothing. The post has the limits of every report
// (kReportConnectTimeoutMs, kReportTotalTimeoutMs). Nothing in the program registers it with a crash
// catcher: it is kept ready for one.
//
// The report is a form, sorted by key, sent percent-encoded as
// application/x-www-form-urlencoded:
//   exception  the message text, then FormatExceptionRecord of the fault when given
//   mcode      ProductInfoProvider::MachineCode()
//   uid        ProductInfoProvider::UserId()
//   vform      ProductInfoProvider::VersionInfo()
// Without an endpoint nothing is posted and nothing is shown.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

// What the crash catcher knows of a fault.
struct EXCEPTION_RECORD {
    std::uint32_t ExceptionCode;
    std::uint32_t ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;  // a nested fault, not reported
    void* ExceptionAddress;
    std::uint32_t NumberParameters;
};
struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    void* ContextRecord;
};

class CDumpCatchObserverBase {
public:
    // exception may be null; message is narrow text (UTF-8 here). Answers 1.
    virtual int OnCrash(EXCEPTION_POINTERS* exception, const char* message) = 0;
    virtual ~CDumpCatchObserverBase() = default;
};

// "ExceptionCode:0x%08x,ExceptionFlags:0x%08x,ExceptionAddress:0x<address>,
// NumberParameters:0x%08x" and three line breaks; the address in the pointer form (16
// upper-case hexadecimal digits).
std::string FormatExceptionRecord(std::uint32_t code, std::uint32_t flags, const void* address,
                                  std::uint32_t numberParameters);

class CBLLDumpCatchUpload : public CDumpCatchObserverBase {
public:
    int OnCrash(EXCEPTION_POINTERS* exception, const char* message) override;
    // The report's form for a fault (values in UTF-8; invalid input is replaced).
    static std::map<std::string, std::string> BuildForm(EXCEPTION_POINTERS* exception, const char* message);
    int CallCount() const { return m_calls.load(); }

private:
    // Faults may arrive on several threads at once: only the first one reports.
    std::atomic<int> m_calls{0};
};
