#pragma once
// Downloads over the HTTP client:
//   CCurlHttpFile      one URL into one local file, with resume, progress, pause and
//                      a completeness check against the server's content length
//   CCurlHttpFileMgr   a queue of downloads, each on a thread of its own, with retries
//   threadtask<bool>   a packaged task on its own thread with an outside stop flag
//   GetRemoteFileSize, GetRemoteFileName   the two probes a download starts with
//
// A file name that comes from the server or the URL is reduced to a safe base name
// (no folder part, no "." or "..", no control characters) inside the target folder.
// Nothing downloaded is ever run. A status of 400 or more is a failure, never a file.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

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

class CCurlHttpFileMgr;

class CCurlHttpFileMgrInterface {
public:
    virtual ~CCurlHttpFileMgrInterface() = default;
    // A non-zero answer aborts the transfer.
    virtual int progress(CCurlHttpFileMgr* mgr, CCurlHttpFile* file, std::int64_t downloaded, std::int64_t total) = 0;
    virtual void finished(CCurlHttpFileMgr* mgr, CCurlHttpFile* file, bool success) = 0;
};

class CCurlHttpFileMgrInterface2 : public CCurlHttpFileMgrInterface {
public:
    // True stops the retries of file before attempt (0, 1, ...).
    virtual bool retryVeto(CCurlHttpFileMgr* mgr, CCurlHttpFile* file, std::int64_t attempt) = 0;
};

// A packaged task on a thread of its own.
template <typename R>
class threadtask {
public:
    threadtask() = default;
    ~threadtask();
    threadtask(const threadtask&) = delete;
    threadtask& operator=(const threadtask&) = delete;

    // Joins an earlier thread first.
    void setTask(std::packaged_task<R()> task);
    // True when it runs already or was started; false without a task or when the task
    // has already produced its result.
    bool start();
    bool isRunning() const;
    // Joins the thread; called from that very thread it returns without joining.
    void join();
    // Sets the outside stop flag, joins, forgets the thread id.
    void stop();
    void setStopFlag(std::atomic<bool>* flag) { m_stop = flag; }
    std::uint64_t threadId() const { return m_threadId; }

private:
    std::packaged_task<R()> m_task;
    std::future<R> m_future;
    std::thread m_thread;
    std::atomic<bool>* m_stop = nullptr;
    std::uint64_t m_threadId = 0;
};

// A lock that enters on construction and leaves on destruction.
class CritSecLock {
public:
    explicit CritSecLock(std::recursive_mutex& m) : m_lock(m) {}

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};

class CCurlHttpFileMgr : public CCurlHttpFileInterface {
public:
    CCurlHttpFileMgr() = default;
    ~CCurlHttpFileMgr() override;

    int progress(CCurlHttpFile* file, std::int64_t downloaded, std::int64_t total) override;

    // Queues a download into folder (empty: kept in memory only); null when the local
    // path cannot be prepared.
    std::shared_ptr<CCurlHttpFile> addDownload(const std::string& url, const std::wstring& folder,
                                               std::uint64_t userData);
    std::shared_ptr<CCurlHttpFile> addDownloadTo(const std::string& url, const std::wstring& localPath,
                                                 std::uint64_t userData);
    // Starts the dispatcher unless it runs.
    void start();
    // Stops the dispatcher, cancels and joins every download, empties the lists.
    void stopAll();

    void setObserver(CCurlHttpFileMgrInterface* observer);
    std::int64_t getRetryCount() const { return m_retryCount; }
    void setRetryCount(std::int64_t n) { m_retryCount = n; }
    int getConnectTimeout() const { return m_connectMs; }
    void setConnectTimeout(int ms) { m_connectMs = ms; }
    int getTotalTimeout() const { return m_totalMs; }
    void setTotalTimeout(int ms) { m_totalMs = ms; }

private:
    std::shared_ptr<CCurlHttpFile> acquireFile(const std::string& url);
    void dispatchLoop();
    bool downloadOne(const std::shared_ptr<CCurlHttpFile>& file);

    std::list<std::shared_ptr<CCurlHttpFile>> m_queued;
    std::recursive_mutex m_queuedLock;
    std::list<std::shared_ptr<CCurlHttpFile>> m_running;
    std::set<const CCurlHttpFile*> m_active; // files whose download thread has not ended
    std::recursive_mutex m_runningLock;
    CCurlHttpFileMgrInterface* m_observer = nullptr;
    threadtask<bool> m_dispatcher;
    std::atomic<bool> m_stop{false};
    std::list<std::unique_ptr<threadtask<bool>>> m_threads;
    std::recursive_mutex m_threadsLock;
    std::recursive_mutex m_observerLock;
    std::atomic<std::int64_t> m_retryCount{0};
    std::atomic<int> m_connectMs{0};
    std::atomic<int> m_totalMs{0};
};

extern template class threadtask<bool>;
