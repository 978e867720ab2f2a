#pragma once
// A small HTTP client over libcurl's easy interface: one request at a time,
// synchronously on the calling thread.
//
//   CCurlHttpBase    one easy handle; a request is a fixed sequence of virtual steps
//   CCurlHttpQuery   the plain GET
//   CCurlHttpPost    the POST of a text body
//   CurlGlobalInitOnce / CurlGlobalCleanup   the library's one-time set-up
//
// Only http and https are spoken, also on redirects; TLS verification of peer and
// host is always on (a CA file, when set, replaces the system's trusted set); the
// response kept in memory is capped; library tracing is off unless asked for.
// Failures give false and leave the text in the object's error text.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "UniteBase.h"

struct curl_slist;

// Owners of the library's handles (CURL is void to the library).
struct CurlEasyDeleter {
    void operator()(void* handle) const noexcept;  // curl_easy_cleanup
};
struct CurlSlistDeleter {
    void operator()(curl_slist* list) const noexcept;  // curl_slist_free_all
};
using CurlEasyPtr = std::unique_ptr<void, CurlEasyDeleter>;
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// Serialised by a process-wide mutex; true once the library is initialised. A failed
// initialisation is tried again by the next call.
bool CurlGlobalInitOnce();
// The library's global cleanup; nothing in the program calls it. Returns true.
bool CurlGlobalCleanup();

// Where the library's trace lines go when a request is verbose (the default writes
// them to standard error). Used by tests to see the trace.
using HttpTraceSink = void (*)(const std::wstring& text);
void SetHttpTraceSink(HttpTraceSink sink);
// "Type:%d,%s" of the info type and text, to the trace sink.
void DebugTraceType(int type, const std::wstring& text);
// The same, followed by a separate "\r\n".
void DebugTraceTypeLine(int type, const std::wstring& text);

// The base URL (scheme and host) of the log-upload endpoint; the default POST goes to
// it + "/DoLoadLog.php". Empty (the default) means no endpoint: such a POST fails
// without touching the network.
void SetLogUploadEndpoint(const std::string& baseUrl);
std::string GetLogUploadEndpoint();

class CCurlHttpGlobal {
public:
    virtual ~CCurlHttpGlobal() = default;
};

class CCurlHttpBase : public CUniteBase {
public:
    // The largest response body kept in memory unless a caller sets another cap.
    static constexpr std::size_t kDefaultMaxResponse = 64u * 1024u * 1024u;

    CCurlHttpBase();
    CCurlHttpBase(const char* url, const char* caPath, int connectMs, int totalMs, bool verbose);
    ~CCurlHttpBase() override;
    CCurlHttpBase(const CCurlHttpBase&) = delete;
    CCurlHttpBase& operator=(const CCurlHttpBase&) = delete;

    void reset() override;
    virtual bool open();
    // The one call that clients make: the whole request, synchronously.
    virtual bool perform();
    virtual bool doPerform();
    // keep = true changes nothing; false frees the headers and the handle.
    virtual bool close(bool keep);
    virtual bool curSetOptPre();
    virtual bool curSetOpt();
    virtual bool curSetOptLast();
    virtual bool afterPerform(int code);
    virtual void freeHeaders();
    virtual bool addHeader(const std::string& line);
    virtual void resetRequest();
    virtual bool initCurl();
    virtual bool addDefaultHeaders();
    virtual int onDebug(void* handle, int type, const char* data, std::size_t size);
    virtual std::size_t onWrite(const char* data, std::size_t size, std::size_t count);

    int getConnectTimeout() const { return m_connectMs; }
    void setConnectTimeout(int ms) { m_connectMs = ms; }
    int getTotalTimeout() const { return m_totalMs; }
    void setTotalTimeout(int ms) { m_totalMs = ms; }
    void setUrl(const std::string& url) { m_url = url; }
    void setOverrideUrl(const std::string& url) { m_overrideUrl = url; }
    void setCaPath(const std::string& path) { m_caPath = path; }
    void setProxy(const std::string& proxy) { m_proxy = proxy; }
    const std::string& getUrl() const { return m_url; }
    const std::string& getOverrideUrl() const { return m_overrideUrl; }
    const std::string& getCaPath() const { return m_caPath; }
    const std::string& getProxy() const { return m_proxy; }
    // The override URL when set, else the URL.
    const std::string& requestUrl() const { return m_overrideUrl.empty() ? m_url : m_overrideUrl; }
    const char* getResponse() const { return m_response.c_str(); }
    std::size_t getResponseSize() const { return m_response.size(); }
    std::string getResponseCopy() const { return m_response; }
    void clearResponse() { std::string().swap(m_response); }
    bool getVerbose() const { return m_verbose; }
    void setVerbose(bool on) { m_verbose = on; }
    bool isDone() const { return m_done; }
    bool isBusy() const { return m_inPerform.load() || m_busy; }
    // Wakes whoever waits for the flag to change (a destructor waiting for the end).
    void setInPerform(bool on)
    {
        m_inPerform.exchange(on);
        m_inPerform.notify_all();
    }
    int getLastCode() const { return m_lastCode; }
    void setLastCode(int code) { m_lastCode = code; }
    void setErrorText(const std::wstring& text) { m_error.assign(text); }
    // The HTTP status of the last transfer (0 when none arrived). A status of 400 or
    // more is not a transport failure: perform still succeeds and the body is the
    // server's error page.
    long getResponseCode() const { return m_httpStatus; }
    std::size_t getMaxResponse() const { return m_maxResponse; }
    void setMaxResponse(std::size_t bytes) { m_maxResponse = bytes; }

protected:
    // Sets the error text to the library's text for code and keeps the code.
    void setCurlError(int code);
    // Appends to the body unless the cap would be passed; false then.
    bool appendResponse(const char* data, std::size_t n);

    CurlEasyPtr m_handle;     // CURL*
    CurlSlistPtr m_headers;
    int m_connectMs = 0;
    int m_totalMs = 0;
    bool m_verbose = false;
    std::string m_url;
    std::string m_overrideUrl;
    std::string m_caPath;
    std::string m_response;
    std::string m_proxy;
    std::atomic<bool> m_busy{false}; // read by other threads through isBusy
    bool m_done = false;
    std::atomic<bool> m_inPerform{false};
    int m_lastCode = 0;
    long m_httpStatus = 0;
    std::size_t m_maxResponse = kDefaultMaxResponse;
};

class CCurlHttpQuery : public CCurlHttpBase {
public:
    CCurlHttpQuery() = default;
    CCurlHttpQuery(const char* url, int connectMs, int totalMs) : CCurlHttpBase(url, "", connectMs, totalMs, false) {}
};

class CCurlHttpPost : public CCurlHttpBase {
public:
    // Targets the log-upload endpoint (see SetLogUploadEndpoint), no CA file, no limits.
    CCurlHttpPost();
    // An empty request; the caller sets the URL.
    struct Empty {};
    explicit CCurlHttpPost(Empty) {}

    bool curSetOpt() override;

    void setBody(const std::string& body) { m_body = body; }
    const std::string& getBody() const { return m_body; }

private:
    std::string m_body;
};

// libcurl callbacks; user is the request object.
std::size_t CurlWriteTrampoline(char* data, std::size_t size, std::size_t count, void* user);
int CurlDebugTrampoline(void* handle, int type, char* data, std::size_t size, void* user);
