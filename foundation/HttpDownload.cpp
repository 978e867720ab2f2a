/*
 * Downloads one URL into a local file or into memory, after small probe requests that learn the
 * remote size and file name. A run of doPerform measures what is already on disk, probes the size,
 * opens the file, sets the transfer options and blocks in libcurl, which calls back into onWrite
 * for the bytes and onProgress for the counters. Other threads steer a running transfer through
 * atomic flags that onProgress reads, so the curl handle is paused and continued on the transfer
 * thread. The final check compares m_downloaded with the probed m_remoteSize, so both must count
 * from the start of the whole file.
 */
#include "HttpDownload.h"

// Sections: probes · CCurlHttpFile.

#include <curl/curl.h>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileOps.h"
#include "PathUtil.h"
#include "TextUtil.h"
#include "TimeUtil.h"

namespace {

CURL* Easy(const CurlEasyPtr& h) { return static_cast<CURL*>(h.get()); }


// libcurl does not end the header data with a NUL, so the length is passed on. Returning any other
// number than size * count would make libcurl abort the request.
std::size_t AppendHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Claims every byte as consumed, since a smaller answer would count as a write error and fail the
// probe.
std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A probe handle: a GET whose body is not read, verification on, http and https only.
CurlEasyPtr ProbeHandle(const std::string& url, const std::string& caPath, int connectMs, int totalMs, std::string& urlBuf)
{
    CurlGlobalInitOnce();
    CurlEasyPtr h(curl_easy_init());
    if (!h) return h;
    urlBuf = UrlNormalize(url);
    CURLcode rc = curl_easy_setopt(Easy(h), CURLOPT_URL, urlBuf.c_str());
    if (rc == CURLE_OK) rc = curl_easy_setopt(Easy(h), CURLOPT_CUSTOMREQUEST, "GET");
    if (rc == CURLE_OK) rc = curl_easy_setopt(Easy(h), CURLOPT_NOBODY, 1L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(Easy(h), CURLOPT_SSL_VERIFYPEER, 1L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(Easy(h), CURLOPT_SSL_VERIFYHOST, 2L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(Easy(h), CURLOPT_PROTOCOLS_STR, "http,https");
    if (rc == CURLE_OK) rc = curl_easy_setopt(Easy(h), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which is needed when transfers run on
    // several threads.
    if (rc == CURLE_OK) rc = curl_easy_setopt(Easy(h), CURLOPT_NOSIGNAL, 1L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(Easy(h), CURLOPT_WRITEFUNCTION, &DiscardBody);
    if (rc == CURLE_OK && !caPath.empty()) rc = curl_easy_setopt(Easy(h), CURLOPT_CAINFO, caPath.c_str());
    if (rc == CURLE_OK && connectMs > 0) rc = curl_easy_setopt(Easy(h), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
    if (rc == CURLE_OK && totalMs > 0) rc = curl_easy_setopt(Easy(h), CURLOPT_TIMEOUT_MS, static_cast<long>(totalMs));
    // The chain above stops at the first option that fails, and the handle is then dropped.
    // Callers get a null handle instead of a probe that runs with, say, verification or the
    // protocol limit not applied.
    if (rc != CURLE_OK) h.reset();
    return h;
}

// Needed beside the result of curl_easy_perform, which is CURLE_OK for a 404 when
// CURLOPT_FAILONERROR is not set, as in the probes. A status of 0 means that no response code was
// received.
bool StatusOk(CURL* h)
{
    long status = 0;
    return curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0 && status < 400;
}

// Has the exact curl_off_t signature libcurl calls, so that the public trampoline can be declared
// with plain std::int64_t.
int ProgressCallback(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    return CurlProgressTrampoline(user, dltotal, dlnow, ultotal, ulnow);
}

} // namespace

int CurlProgressTrampoline(void* user, std::int64_t total, std::int64_t now, std::int64_t upTotal, std::int64_t upNow)
{
    if (!user) return 0;
    return static_cast<CCurlHttpFile*>(user)->onProgress(total, now, upTotal, upNow);
}

// ---------------------------------------------------------------- probes

std::int64_t GetRemoteFileSize(const std::string& url, const std::string& caPath, int connectMs, int totalMs)
{
    if (url.empty()) return 0;
    std::string urlBuf;
    CurlEasyPtr h = ProbeHandle(url, caPath, connectMs, totalMs, urlBuf);
    if (!h) return 0;
    if (curl_easy_perform(Easy(h)) != CURLE_OK || !StatusOk(Easy(h))) return 0;
    // libcurl reports -1 when the server gives no length, and that value is returned as it is.
    // Callers should test for a result above 0, as curSetOptPre does.
    curl_off_t length = -1;
    if (curl_easy_getinfo(Easy(h), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return 0;
    return static_cast<std::int64_t>(length);
}

// Both separators are cut on, so "..\dir/a.txt" gives "a.txt" and "dir/" gives an empty name.
// Control characters go before the test for dots, so a ".." with a control character inside is
// caught too. The limit of 255 counts UTF-8 bytes: a name of 100 Chinese characters takes 300 and
// is refused.
std::wstring SafeDownloadName(const std::wstring& name)
{
    std::wstring base = name;
    const auto sep = base.find_last_of(L"/\\");
    if (sep != std::wstring::npos) base = base.substr(sep + 1);
    std::wstring clean;
    for (wchar_t c : base)
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) clean += c;
    if (clean == L"." || clean == L"..") clean.clear();
    // A name the file system cannot hold is no name.
    if (WideToUtf8(clean).size() > 255) clean.clear();
    return clean;
}

bool GetRemoteFileName(const std::string& url, std::wstring& name, const std::string& caPath, int connectMs,
                       int totalMs)
{
    name.clear();
    if (url.empty()) return false;
    std::string urlBuf, headers;
    CurlEasyPtr h = ProbeHandle(url, caPath, connectMs, totalMs, urlBuf);
    if (h) {
        curl_easy_setopt(Easy(h), CURLOPT_HEADERFUNCTION, &AppendHeader);
        curl_easy_setopt(Easy(h), CURLOPT_HEADERDATA, &headers);
        if (curl_easy_perform(Easy(h)) == CURLE_OK) {
            CRegExA regex;
            std::wstring found = Utf8ToWide(regex.fetchGroup(R"(Content-Disposition:.+?filename=([^\s]+))", headers));
            // The capture runs to the next white space and can carry the separator and the quotes.
            // For filename="a.pdf"; it is "a.pdf"; with both, so the semicolon has to go first:
            // only then is the closing quote the last character.
            if (!found.empty() && found.back() == L';') found.pop_back();
            if (!found.empty() && found.back() == L'"') found.pop_back();
            if (!found.empty() && found.front() == L'"') found.erase(0, 1);
            name = SafeDownloadName(found);
        }
    }
    // Also reached when the probe could not be set up or failed, so a name can come from the URL
    // alone without any answer from the server.
    if (name.empty()) name = SafeDownloadName(FileNameOf(Utf8ToWide(UrlDecode(UrlNormalize(url)))));
    return !name.empty();
}

// ---------------------------------------------------------------- CCurlHttpFile

CCurlHttpFile::CCurlHttpFile() = default;

CCurlHttpFile::CCurlHttpFile(const std::wstring& localPath, const char* url, const char* caPath, int connectMs,
                             int totalMs, bool verbose)
    : CCurlHttpBase(url, caPath, connectMs, totalMs, verbose), m_localPath(localPath)
{
}

CCurlHttpFile::~CCurlHttpFile()
{
    // The order matters: cancel is raised first, and a pending pause is withdrawn, so that the
    // transfer thread leaves curl_easy_perform with an abort. The wait below keeps the members
    // alive until that thread has left perform.
    m_cancel = true;
    m_pauseWanted = false;
    resumeTransfer();
    // A transfer on another thread ends at its next progress report; perform wakes us.
    while (m_inPerform.load()) m_inPerform.wait(true);
    releaseFile();
}

// Keeps the local path, the resume setting, the observer and the user data, so the same download
// can be run again; reset clears those as well.
void CCurlHttpFile::clearTransfer()
{
    m_downloaded = 0;
    m_remoteSize = 0;
    m_cancel = false;
    m_resumeOffset = 0;
    m_alreadyComplete = false;
    m_paused = false;
    m_pauseWanted = false;
    releaseFile();
}

void CCurlHttpFile::reset()
{
    CCurlHttpBase::reset();
    setUrl(std::string());
    setOverrideUrl(std::string());
    setCaPath(std::string());
    setProxy(std::string());
    clearResponse();
    clearErrorText();
    clearInfoText();
    m_httpStatus = 0;
    m_maxResponse = kDefaultMaxResponse;
    clearTransfer();
    m_localPath.clear();
    m_resume = false;
    m_observer = nullptr;
    m_userData = 0;
}

void CCurlHttpFile::releaseFile() { m_localFile.reset(); }

void CCurlHttpFile::resetRequest()
{
    CCurlHttpBase::resetRequest();
    clearTransfer();
}

// The flag set around doPerform is what the destructor waits on. A direct call of doPerform does
// not raise it here, so such a caller must itself keep the object alive until the call returns.
bool CCurlHttpFile::perform()
{
    setInPerform(true);
    const bool ok = doPerform();
    setInPerform(false);
    return ok;
}

bool CCurlHttpFile::pause()
{
    if (!m_busy || !m_handle) return false;
    // The easy handle belongs to the transfer thread; it pauses itself at its next
    // progress report.
    m_pauseWanted = true;
    return true;
}

// Only withdraws the request. A transfer that is already paused continues when onProgress next
// finds m_paused set and m_pauseWanted clear; libcurl keeps reporting progress during a pause.
bool CCurlHttpFile::resumeTransfer()
{
    if (!m_busy) return false;
    if (!m_paused && !m_pauseWanted) return true;
    m_pauseWanted = false;
    return true;
}

// Both numbers cover the whole file. With 400 bytes on disk and a remote size of 1000, the
// transfer delivers 600 and onProgress stores 600 + 400, which matches.
bool CCurlHttpFile::downloadChkFinish()
{
    if (m_downloaded == m_remoteSize) return true;
    m_error.format(L"file download not finish,%s", L"CCurlHttpFile::downloadChkFinish");
    return false;
}

double CCurlHttpFile::downloadSpeed() const
{
    if (!m_handle) return 0.0;
    curl_off_t speed = 0;
    if (curl_easy_getinfo(Easy(m_handle), CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) return 0.0;
    return static_cast<double>(speed);
}

// Makes the folder but does not create the file. m_localPath changes only on success, so a failed
// call leaves the earlier path in place.
bool CCurlHttpFile::prepareLocalFile(const std::string& url, const std::wstring& folder)
{
    std::wstring name;
    if (!GetRemoteFileName(url, name, m_caPath, m_connectMs, m_totalMs)) return false;
    std::wstring base;
    GetFullPath(folder.empty() ? std::wstring(L"./") : folder, base);
    if (base.empty()) {
        m_error.format(L"Create Dir Err,%s", folder.c_str());
        return false;
    }
    AppendSlash(base);
    ToBackslashes(base);
    const std::wstring path = base + name;
    const std::wstring create = folder.empty() ? FolderOf(path) : folder;
    if (CreateFolderRecursive(create.c_str()) != 0) {
        m_error.format(L"Create Dir Err,%s", create.c_str());
        return false;
    }
    m_localPath = path;
    return true;
}

bool CCurlHttpFile::localFileInit()
{
    // Without a path no file is opened, and onWrite then collects the body in the response in
    // memory.
    if (m_localPath.empty()) return true;
    // A planted link never redirects the download elsewhere.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (m_resume ? O_APPEND : O_TRUNC);
    const int fd = ::open(WideToUtf8(m_localPath).c_str(), flags, 0666);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, m_resume ? "ab" : "wb") : nullptr;
    if (!f) {
        // When fdopen fails the descriptor still belongs to this function and must be closed here;
        // after success, closing the stream closes it too.
        if (fd >= 0) ::close(fd);
        m_error.format(L"file can't open,%s,%s", m_localPath.c_str(), L"CCurlHttpFile::localFileInit");
        return false;
    }
    m_localFile.reset(f, [](std::FILE* p) { std::fclose(p); });
    return true;
}

// When the file does not exist yet the offset stays 0 and the download starts from the beginning.
void CCurlHttpFile::localFileResume()
{
    if (!m_resume || m_localPath.empty()) return;
    struct stat st{};
    if (::stat(WideToUtf8(m_localPath).c_str(), &st) == 0) {
        m_resumeOffset = static_cast<std::int64_t>(st.st_size);
        m_downloaded = m_resumeOffset;
    }
}

bool CCurlHttpFile::curSetOptPre()
{
    // The server is asked first and the local file opened only afterwards, so a probe
    // that fails never truncates a file that is already there.
    localFileResume();
    m_remoteSize = GetRemoteFileSize(requestUrl(), m_caPath, m_connectMs, m_totalMs);
    if (m_remoteSize <= 0) {
        m_error.format(L"remote file size can't get,%s,%s", Utf8ToWide(requestUrl()).c_str(),
                       L"CCurlHttpFile::curSetOptPre");
        return false;
    }
    // Nothing is left to fetch, so this returns before the file is opened or options are set.
    // m_downloaded is the size on disk when resuming; otherwise it is whatever the last transfer
    // left, unless clearTransfer has run since.
    if (m_remoteSize == m_downloaded) {
        m_alreadyComplete = true;
        return true;
    }
    // Asks for room for the whole remote size, also when part of the file is already on disk.
    if (!m_localPath.empty() && !HasFreeSpace(m_localPath, static_cast<std::uint64_t>(m_remoteSize))) {
        m_error.format(L"disk not enough space,%s,%s", m_localPath.c_str(), L"CCurlHttpFile::curSetOptPre");
        return false;
    }
    if (!localFileInit()) return false;
    if (!CCurlHttpBase::curSetOptPre()) return false;
    CURL* h = Easy(m_handle);
    // With 400 bytes present the server is asked for the data from byte 400 on, which fits the
    // append mode of localFileInit. An offset of 0 requests the whole file.
    CURLcode rc = curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(m_downloaded.load()));
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, CURLOPT_XFERINFODATA, static_cast<void*>(this));
    // Progress reports are off by default in libcurl. Cancel, pause and the m_downloaded count all
    // depend on them, so without this line the completeness check would fail too.
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 120L);
    // An error page is never saved as the file.
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    if (rc != CURLE_OK) {
        setCurlError(rc);
        return false;
    }
    return true;
}

bool CCurlHttpFile::afterPerform(int)
{
    releaseFile();
    return true;
}

bool CCurlHttpFile::doPerform()
{
    if (m_busy) return true;
    if (m_paused) {
        resumeTransfer();
        return true;
    }
    if (!open() || !curSetOptPre()) {
        releaseFile();
        return false;
    }
    if (m_alreadyComplete) {
        releaseFile();
        m_done = true;
        return true;
    }
    if (!curSetOpt() || !curSetOptLast()) {
        releaseFile();
        return false;
    }
    // Set only around the transfer itself, because pause and resumeTransfer refuse to act while it
    // is false.
    m_busy = true;
    const CURLcode code = curl_easy_perform(Easy(m_handle));
    long status = 0;
    if (curl_easy_getinfo(Easy(m_handle), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) m_httpStatus = status;
    // Closes the file, which writes out its buffered bytes, before the result is judged and m_done
    // is set.
    afterPerform(code);
    m_paused = false;
    m_pauseWanted = false;
    if (code != CURLE_OK) {
        m_lastCode = code;
        const std::wstring lib = AnsiToWide(curl_easy_strerror(code));
        // Text already set by a callback, such as the short write in onWrite, is kept as the first
        // line and libcurl's own message follows it.
        std::wstring text = m_error.c_str();
        if (!text.empty()) text += L"\r\n";
        text += lib;
        m_error.assign(text);
        m_busy = false;
        return false;
    }
    const bool finished = downloadChkFinish();
    m_busy = false;
    if (!finished) return false;
    m_done = true;
    return true;
}

std::size_t CCurlHttpFile::onWrite(const char* data, std::size_t size, std::size_t count)
{
    if (!data) return static_cast<std::size_t>(-1);
    const std::size_t n = size * count;
    // libcurl takes any result other than n as a write error and ends the transfer, so a body that
    // appendResponse refuses stops the download.
    if (!m_localFile) return appendResponse(data, n) ? n : 0;
    // Written to the file only: the body of a large download is not also kept in memory.
    if (std::fwrite(data, 1, n, m_localFile.get()) < n) {
        m_error.format(L"file down size is not match,%s", L"CCurlHttpFile::onWrite");
        return static_cast<std::size_t>(-1);
    }
    return n;
}

int CCurlHttpFile::onProgress(std::int64_t total, std::int64_t now, std::int64_t, std::int64_t)
{
    // Any non-zero result makes libcurl abort, and curl_easy_perform then returns an error to
    // doPerform. The observer's answer below works the same way.
    if (m_cancel) return 1;
    // Pause and continue are done here, on the transfer thread that owns the handle.
    if (m_pauseWanted && !m_paused) {
        if (curl_easy_pause(Easy(m_handle), CURLPAUSE_RECV) == CURLE_OK) m_paused = true;
    } else if (!m_pauseWanted && m_paused) {
        if (curl_easy_pause(Easy(m_handle), CURLPAUSE_CONT) == CURLE_OK) m_paused = false;
    }
    // libcurl counts only the bytes of this transfer, so the part already on disk is added. A
    // report of 0, as before the first data arrives, leaves the earlier count alone.
    if (now > 0) m_downloaded = now + m_resumeOffset;
    if (m_observer) return m_observer->progress(this, m_downloaded, m_remoteSize);
    return 0;
}
