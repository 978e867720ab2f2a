#pragma once
// Downloads over the HTTP client:
//   CCurlHttpFile      one URL into one local file, with resume, progress, pause and
//                      a completeness check against the server's content length
//   GetRemoteFileSize, GetRemoteFileName   the two probes a download starts with
// The queue of downloads, CCurlHttpFileMgr, is in HttpDownloadMgr.h.
//
// A file name that comes from the server or the URL is reduced to a safe base name
// (no folder part, no "." or "..", no control characters) inside the target folder.
// Nothing downloaded is ever run. A status of 400 or more is a failure, never a file.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "CurlHttp.h"

class CCurlHttpFile;

// Content length of url (0 when it is not reported, the probe fails or the status is
// 400 or more). caPath and the time-outs (0 = none) apply to the probe.
std::int64_t GetRemoteFileSize(const std::string& url, const std::string& caPath = std::string(), int connectMs = 0,
                               int totalMs = 0);
// The file name from the Content-Disposition header, else the last component of the
// decoded URL, reduced by SafeDownloadName. False when none is left.
bool GetRemoteFileName(const std::string& url, std::wstring& name, const std::string& caPath = std::string(),
                       int connectMs = 0, int totalMs = 0);
// The last component of name without control characters; empty for "." and "..".
std::wstring SafeDownloadName(const std::wstring& name);
// libcurl's transfer-info callback; user is the CCurlHttpFile (0 when null).
int CurlProgressTrampoline(void* user, std::int64_t total, std::int64_t now, std::int64_t upTotal, std::int64_t upNow);

class CCurlHttpFileInterface {
public:
    virtual ~CCurlHttpFileInterface() = default;
    // A non-zero answer aborts the transfer.
    virtual int progress(CCurlHttpFile* file, std::int64_t downloaded, std::int64_t total) = 0;
};

class CCurlHttpFile : public CCurlHttpBase {
public:
    CCurlHttpFile();
    CCurlHttpFile(const std::wstring& localPath, const char* url, const char* caPath, int connectMs, int totalMs,
                  bool verbose);
    ~CCurlHttpFile() override;

    // Makes the object a fresh download: every field, the URL and texts included.
    void reset() override;
    bool perform() override;
    bool doPerform() override;
    bool curSetOptPre() override;
    bool afterPerform(int code) override;
    void resetRequest() override;
    std::size_t onWrite(const char* data, std::size_t size, std::size_t count) override;
    virtual bool localFileInit();
    virtual void localFileResume();
    virtual int onProgress(std::int64_t total, std::int64_t now, std::int64_t upTotal, std::int64_t upNow);

    void requestCancel() { m_cancel = true; }
    bool isCancelled() const { return m_cancel; }
    std::int64_t getDownloaded() const { return m_downloaded; }
    void setDownloaded(std::int64_t n) { m_downloaded = n + m_resumeOffset; }
    std::int64_t getRemoteSize() const { return m_remoteSize; }
    std::wstring getLocalPath() const { return m_localPath; }
    void setLocalPath(const std::wstring& path) { m_localPath = path; }
    std::uint64_t getUserData() const { return m_userData; }
    void setUserData(std::uint64_t v) { m_userData = v; }
    bool getResume() const { return m_resume; }
    void setResume(bool on) { m_resume = on; }
    void setObserver(CCurlHttpFileInterface* observer) { m_observer = observer; }
    bool isAlreadyComplete() const { return m_alreadyComplete; }

    // Asks the running transfer to pause: the transfer thread pauses at its next
    // progress report. True when a transfer of this object is running.
    bool pause();
    // False when no transfer runs; true when not paused; else the transfer continues.
    bool resumeTransfer();
    bool isPaused() const { return m_paused; }
    bool downloadChkFinish();
    // Bytes per second of the last transfer; 0 without a handle.
    double downloadSpeed() const;
    // Chooses the local path for a download of url into folder (empty = ".").
    bool prepareLocalFile(const std::string& url, const std::wstring& folder);

private:
    void releaseFile();
    // The fields of one transfer, cleared by both resetRequest and reset.
    void clearTransfer();

    std::atomic<std::int64_t> m_downloaded{0};
    std::int64_t m_remoteSize = 0;
    std::atomic<bool> m_cancel{false};
    std::int64_t m_resumeOffset = 0;
    std::wstring m_localPath;
    std::shared_ptr<std::FILE> m_localFile;
    bool m_alreadyComplete = false;
    bool m_resume = false;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_pauseWanted{false};
    CCurlHttpFileInterface* m_observer = nullptr;
    std::uint64_t m_userData = 0;
};
