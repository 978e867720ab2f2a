#pragma once
// CCurlHttpFileMgr: a queue of downloads (CCurlHttpFile) with retries, reporting progress
// and results to an observer.
//
// Running: start hands every queued download to the process's download pool (a
// CTaskManager, at most kMaxParallelDownloads transfers at once in the process; more
// wait in the order they were handed over); a download added after start is handed over
// at once. Nothing polls and no thread is made per download.
//
// Reuse: a finished download stays listed and may serve a later addDownload, but only
// once nobody else holds it (the manager's list has the only reference); it is then
// reset to a fresh download. A handle a caller keeps stays the download it was given for.
//
// Stopping: stopAll cancels every download and waits until all have ended; they report
// finished(false). Called from a download's own callback (progress, finished, retry
// veto) it cancels every download and returns at once, so that the callback can end;
// the others still report. The destructor first drops the observer, so that nothing
// is reported to or about a manager that is going, then does what stopAll does: it may
// also be called from one of the manager's own callbacks.
//
// Locks: the observer lock is held while the observer is called, and a callback may
// call addDownload, stopAll or the destructor, which take the lists lock. So the order
// is the observer lock, then the lists lock; never the other way round. Neither is held
// while the pool is called or a transfer runs.
#include <cstdint>
#include <memory>
#include <string>

#include "HttpDownload.h"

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

class CCurlHttpFileMgr : public CCurlHttpFileInterface {
public:
    // Transfers that run at once in the process, over every manager.
    static constexpr int kMaxParallelDownloads = 8;

    CCurlHttpFileMgr();
    ~CCurlHttpFileMgr() override;
    CCurlHttpFileMgr(const CCurlHttpFileMgr&) = delete;
    CCurlHttpFileMgr& operator=(const CCurlHttpFileMgr&) = delete;

    // The observer's progress for file (0 without an observer; 1 once stopping).
    int progress(CCurlHttpFile* file, std::int64_t downloaded, std::int64_t total) override;

    // Queues a download into folder (empty: kept in memory only); null when the local
    // path cannot be prepared.
    std::shared_ptr<CCurlHttpFile> addDownload(const std::string& url, const std::wstring& folder,
                                               std::uint64_t userData);
    std::shared_ptr<CCurlHttpFile> addDownloadTo(const std::string& url, const std::wstring& localPath,
                                                 std::uint64_t userData);
    // Hands the queued downloads to the pool; later ones go at once. Clears the stop.
    void start();
    // Cancels every download and empties the lists; waits for the downloads to end
    // unless called from one of their callbacks (see above).
    void stopAll();

    void setObserver(CCurlHttpFileMgrInterface* observer);
    std::int64_t getRetryCount() const;
    void setRetryCount(std::int64_t n);
    int getConnectTimeout() const;
    void setConnectTimeout(int ms);
    int getTotalTimeout() const;
    void setTotalTimeout(int ms);

private:
    struct State;
    class Task;
    std::shared_ptr<CCurlHttpFile> acquireFile(const std::string& url);
    std::shared_ptr<CCurlHttpFile> enqueue(std::shared_ptr<CCurlHttpFile> file);

    // Shared with the downloads under way, which may outlive the manager by the end of
    // a callback that destroyed it.
    std::shared_ptr<State> m_state;
};
