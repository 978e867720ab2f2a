/*
 * Runs blocking HTTP requests on libcurl easy handles. perform leads to doPerform, which prepares
 * handle and headers, applies options in three stages that derived classes can extend, runs the
 * transfer and then calls afterPerform. Meanwhile libcurl calls back through the trampolines,
 * which turn the user pointer into the object and reach onWrite and onDebug. Handle and headers
 * outlive a request and are reused until reset or close(false) drops them, while response, status
 * and error text start afresh each time. The trace sink, the upload address and libcurl's global
 * state are process-wide, each guarded by a mutex.
 */
#include "CurlHttp.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

#include "TextUtil.h"

namespace {

// Guards g_initDone together with the global init and cleanup calls, so two threads cannot run
// these at once.
std::mutex g_initMutex;
bool g_initDone = false;

// Guards the two settings below; both are copied out under it and used after it is released.
std::mutex g_settingsMutex;
HttpTraceSink g_traceSink = nullptr;
std::string g_logUploadBase;

void DefaultTrace(const std::wstring& text) { std::fputs(WideToUtf8(text).c_str(), stderr); }

void Trace(const std::wstring& text)
{
    // The sink is called outside the lock, so it may itself trace or change the sink without
    // deadlock. A sink just replaced can still receive one more text.
    HttpTraceSink sink;
    {
        std::lock_guard<std::mutex> g(g_settingsMutex);
        sink = g_traceSink;
    }
    (sink ? sink : DefaultTrace)(text);
}

int DebugCallback(CURL* handle, curl_infotype type, char* data, size_t size, void* user)
{
    // Adapts libcurl's enum type to the plain int that CurlDebugTrampoline takes.
    return CurlDebugTrampoline(handle, static_cast<int>(type), data, size, user);
}

CURL* Easy(const CurlEasyPtr& h) { return static_cast<CURL*>(h.get()); }

} // namespace

void CurlEasyDeleter::operator()(void* handle) const noexcept { curl_easy_cleanup(static_cast<CURL*>(handle)); }

void CurlSlistDeleter::operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }

// ---------------------------------------------------------------- process-wide

bool CurlGlobalInitOnce()
{
    std::lock_guard<std::mutex> g(g_initMutex);
    // A failed init leaves the flag false, so the next call tries again; after a success later
    // calls only read the flag.
    if (!g_initDone && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) g_initDone = true;
    return g_initDone;
}

bool CurlGlobalCleanup()
{
    std::lock_guard<std::mutex> g(g_initMutex);
    // No easy handle may be in use by now. Clearing the flag lets the next CurlGlobalInitOnce
    // start the library again.
    curl_global_cleanup();
    g_initDone = false;
    return true;
}

void SetHttpTraceSink(HttpTraceSink sink)
{
    std::lock_guard<std::mutex> g(g_settingsMutex);
    g_traceSink = sink;
}

void DebugTraceType(int type, const std::wstring& text) { Trace(FormatWString(L"Type:%d,%s", type, text.c_str())); }

void DebugTraceTypeLine(int type, const std::wstring& text)
{
    DebugTraceType(type, text);
    // The line end is a second call to the sink, so text from another thread can fall between the
    // two.
    Trace(L"\r\n");
}

void SetLogUploadEndpoint(const std::string& baseUrl)
{
    std::lock_guard<std::mutex> g(g_settingsMutex);
    g_logUploadBase = baseUrl;
}

std::string GetLogUploadEndpoint()
{
    std::lock_guard<std::mutex> g(g_settingsMutex);
    return g_logUploadBase;
}

std::size_t CurlWriteTrampoline(char* data, std::size_t size, std::size_t count, void* user)
{
    // Taking 0 bytes of a non-empty block makes libcurl end the transfer with a write error.
    if (!user) return 0;
    return static_cast<CCurlHttpBase*>(user)->onWrite(data, size, count);
}

int CurlDebugTrampoline(void* handle, int type, char* data, std::size_t size, void* user)
{
    // libcurl expects 0 from a debug callback, even when there is nobody to pass the text to.
    if (!user) return 0;
    return static_cast<CCurlHttpBase*>(user)->onDebug(handle, type, data, size);
}

// ---------------------------------------------------------------- CCurlHttpBase

CCurlHttpBase::CCurlHttpBase() { CCurlHttpBase::reset(); }

CCurlHttpBase::CCurlHttpBase(const char* url, const char* caPath, int connectMs, int totalMs, bool verbose)
{
    // Must come before the assignments below, because reset sets both timeouts and the verbose
    // flag back to zero.
    CCurlHttpBase::reset();
    // A std::string cannot be built from a null pointer, so null becomes an empty text.
    m_url = url ? url : "";
    m_caPath = caPath ? caPath : "";
    m_connectMs = connectMs;
    m_totalMs = totalMs;
    m_verbose = verbose;
}

CCurlHttpBase::~CCurlHttpBase() = default;

void CCurlHttpBase::reset()
{
    // Every constructor passes through here, so the global init has been tried before an object
    // creates its handle. Address, proxy and CA path are left as they are.
    CurlGlobalInitOnce();
    // A handle of an earlier request is released rather than leaked.
    m_headers.reset();
    m_handle.reset();
    m_connectMs = 0;
    m_totalMs = 0;
    m_verbose = false;
    m_busy = false;
    m_done = false;
    m_inPerform.exchange(false);
    m_lastCode = 0;
}

bool CCurlHttpBase::perform()
{
    setInPerform(true);
    // The work sits in its own function so that the flag is cleared after each of its early
    // returns.
    const bool ok = doPerform();
    setInPerform(false);
    return ok;
}

bool CCurlHttpBase::doPerform()
{
    // A call made while the transfer runs, for instance from a callback, starts nothing: libcurl
    // does not allow a handle to be used twice at once.
    if (m_busy) return true;
    // The order matters: open provides the handle the other three set options on, and a later
    // stage can override an earlier one. The first failure skips the rest.
    if (!open() || !curSetOptPre() || !curSetOpt() || !curSetOptLast()) return false;
    m_busy = true;
    const CURLcode code = curl_easy_perform(Easy(m_handle));
    long status = 0;
    // Read even after a failed transfer, so a status that arrived before the connection broke is
    // kept.
    if (curl_easy_getinfo(Easy(m_handle), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) m_httpStatus = status;
    // Runs for failed transfers too, and before the error text is composed, so an override can put
    // its own message first.
    const bool after = afterPerform(code);
    if (code != CURLE_OK) {
        m_lastCode = code;
        m_busy = false;
        const std::wstring lib = AnsiToWide(curl_easy_strerror(code));
        // An earlier message stays in front: after an oversized reply the text is "response too
        // large,..." followed on a new line by libcurl's write error.
        if (m_error.empty()) {
            m_error.assign(lib);
        } else {
            std::wstring text = m_error.c_str();
            text += L"\r\n";
            text += lib;
            m_error.assign(text);
        }
        return false;
    }
    m_busy = false;
    // The transfer succeeded but the override rejected it, so m_done stays false. With the options
    // set in this class a 404 reply is no error; its status has to be looked at separately.
    if (!after) return false;
    m_done = true;
    return true;
}

bool CCurlHttpBase::open()
{
    resetRequest();
    const bool init = initCurl();
    const bool headers = init && addDefaultHeaders();
    return init && headers;
}

bool CCurlHttpBase::close(bool keep)
{
    // Keeping the handle also keeps its open connection for the next request.
    if (keep) return true;
    freeHeaders();
    m_handle.reset();
    return true;
}

void CCurlHttpBase::setCurlError(int code)
{
    m_lastCode = code;
    m_error.assign(AnsiToWide(curl_easy_strerror(static_cast<CURLcode>(code))));
}

bool CCurlHttpBase::curSetOptPre()
{
    CURL* h = Easy(m_handle);
    // A local string is enough, since libcurl copies the string options set from it.
    const std::string url = UrlNormalize(requestUrl());
    CURLcode rc = CURLE_OK;
    // The first failure sticks and skips the later options, so rc names the one that failed. The
    // casts and 1L values matter because curl_easy_setopt is variadic and converts nothing; null
    // values clear what an earlier request left in the handle.
    auto set = [&](auto option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_PROXY, m_proxy.empty() ? static_cast<const char*>(nullptr) : m_proxy.c_str());
    set(CURLOPT_VERBOSE, m_verbose ? 1L : 0L);
    set(CURLOPT_DEBUGFUNCTION, m_verbose ? &DebugCallback : static_cast<curl_debug_callback>(nullptr));
    set(CURLOPT_DEBUGDATA, m_verbose ? static_cast<void*>(this) : nullptr);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    set(CURLOPT_WRITEFUNCTION, &CurlWriteTrampoline);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caPath.empty()) set(CURLOPT_CAINFO, m_caPath.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    // Nothing but http and https, also where a redirect points.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // With 0 neither limit is set here; libcurl's default for the whole transfer is no limit.
    if (m_connectMs != 0) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_connectMs));
    if (m_totalMs != 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(m_totalMs));
    // libcurl does not copy this list, so m_headers must stay alive until the transfer is over.
    if (m_headers) set(CURLOPT_HTTPHEADER, m_headers.get());
    if (rc != CURLE_OK) {
        setCurlError(rc);
        return false;
    }
    return true;
}

bool CCurlHttpBase::curSetOpt() { return true; }

bool CCurlHttpBase::curSetOptLast() { return true; }

bool CCurlHttpBase::afterPerform(int) { return true; }

void CCurlHttpBase::freeHeaders()
{
    m_headers.reset();
}

bool CCurlHttpBase::addHeader(const std::string& line)
{
    // On failure libcurl leaves the old list untouched, and m_headers still owns it.
    curl_slist* list = curl_slist_append(m_headers.get(), line.c_str());
    if (!list) return false;
    // The list grows at its end, so its head stays the same once there is one.
    (void)m_headers.release();
    // The release above is needed because reset frees the pointer it held: with the same head it
    // would free the very list it is given.
    m_headers.reset(list);
    return true;
}

void CCurlHttpBase::resetRequest()
{
    m_error.assign(L"");
    close(true);
    m_response.clear();
    m_busy = false;
    m_done = false;
    m_lastCode = 0;
    m_httpStatus = 0;
}

bool CCurlHttpBase::initCurl()
{
    if (!m_handle) {
        m_handle.reset(curl_easy_init());
        if (!m_handle) {
            m_error.assign(L"Error:无法初始化curl,CCurlHttpBase::initCurl");
            return false;
        }
    }
    return true;
}

bool CCurlHttpBase::addDefaultHeaders()
{
    // A reused list already has these lines and would collect duplicates. A header added
    // beforehand also keeps both defaults out.
    if (!m_headers) {
        addHeader("Connection: keep-alive");
        addHeader("Cache-Control: no-cache");
    }
    return true;
}

int CCurlHttpBase::onDebug(void*, int type, const char* data, std::size_t size)
{
    // libcurl's debug data has no terminating NUL, so its length must come from size.
    const std::string text(data ? data : "", data ? size : 0);
    DebugTraceTypeLine(type, AnsiToWide(text));
    return 0;
}

bool CCurlHttpBase::appendResponse(const char* data, std::size_t n)
{
    // Written as a subtraction so the sum cannot overflow; the first test keeps the difference
    // from wrapping. With a limit of 100 and 90 bytes held, 10 more pass and 11 are refused.
    if (n > m_maxResponse || m_response.size() > m_maxResponse - n) {
        m_error.format(L"response too large,%s", L"CCurlHttpBase::onWrite");
        return false;
    }
    m_response.append(data, n);
    return true;
}

std::size_t CCurlHttpBase::onWrite(const char* data, std::size_t size, std::size_t count)
{
    // As an unsigned number this is the largest possible, so it cannot match the count offered and
    // libcurl aborts.
    if (!data) return static_cast<std::size_t>(-1);
    const std::size_t n = size * count;
    // A short count makes the library end the transfer with its write error.
    if (!appendResponse(data, n)) return 0;
    return n;
}

// ---------------------------------------------------------------- CCurlHttpPost

CCurlHttpPost::CCurlHttpPost()
    : CCurlHttpBase(GetLogUploadEndpoint().empty() ? "" : (GetLogUploadEndpoint() + "/DoLoadLog.php").c_str(), "", 0,
                    0, false)
{
}

bool CCurlHttpPost::curSetOpt()
{
    CURL* h = Easy(m_handle);
    CURLcode rc = curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The size is given, so a body with a NUL byte is sent whole.
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
    // libcurl keeps this pointer without copying the body, so m_body must not change until the
    // transfer has ended.
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, CURLOPT_POSTFIELDS, m_body.c_str());
    if (rc != CURLE_OK) {
        setCurlError(rc);
        return false;
    }
    return true;
}
