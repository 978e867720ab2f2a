// The download queue over the process's download pool (see HttpDownloadMgr.h).
// Sections: the shared state · the pool task · CCurlHttpFileMgr.
#include "HttpDownloadMgr.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <set>
#include <vector>

#include "CritSecLock.h"
#include "TaskManager.h"

// ---------------------------------------------------------------- the shared state

struct CCurlHttpFileMgr::State : CCurlHttpFileInterface {
    // Files reach their observer through the state, which outlives the manager.
    int progress(CCurlHttpFile* file, std::int64_t downloaded, std::int64_t total) override
    {
        if (stop) return 1;  // stopAll ends transfers that are under way
        CritSecLock lock(observerLock);
        return observer && owner ? observer->progress(owner, file, downloaded, total) : 0;
    }

    // One download with its retries, then the finished report. Runs on a pool worker.
    bool Download(CCurlHttpFile& file)
    {
        bool ok = file.perform();
        for (std::int64_t attempt = 0; !ok && attempt < retryCount && !stop; ++attempt) {
            {
                CritSecLock lock(observerLock);
                if (auto* veto = dynamic_cast<CCurlHttpFileMgrInterface2*>(observer))
                    if (owner && veto->retryVeto(owner, &file, attempt)) break;
            }
            ok = file.perform();
        }
        Report(file, ok);
        return ok;
    }

    void Report(CCurlHttpFile& file, bool ok)
    {
        CritSecLock lock(observerLock);
        if (observer && owner) observer->finished(owner, &file, ok);
    }

    // Observer and owner: both null once the manager is being destroyed.
    std::recursive_mutex observerLock;
    CCurlHttpFileMgrInterface* observer = nullptr;
    CCurlHttpFileMgr* owner = nullptr;

    std::recursive_mutex listsLock;
    std::list<std::shared_ptr<CCurlHttpFile>> queued;
    std::list<std::shared_ptr<CCurlHttpFile>> running;  // handed to the pool, or finished
    std::set<std::wstring> taskIds;                      // pool tasks not yet ended
    bool started = false;

    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> retryCount{0};
    std::atomic<int> connectMs{0};
    std::atomic<int> totalMs{0};

    // Pool tasks of this manager that still exist; stopAll waits for none.
    std::mutex activeLock;
    std::condition_variable activeChanged;
    int active = 0;
};

namespace {

// Made by the first manager's constructor, so it is destroyed after every manager that
// lives until the process exits; its destructor joins its workers.
CTaskManager& DownloadPool()
{
    static CTaskManager pool(CCurlHttpFileMgr::kMaxParallelDownloads);
    return pool;
}

// The state whose download runs on this thread, so that stopAll and the destructor
// know they are called from one of its callbacks.
thread_local const void* t_callbackState = nullptr;

std::atomic<std::uint64_t> g_taskSerial{0};

}  // namespace

// ---------------------------------------------------------------- the pool task

// One download on the pool. It counts as active from its making to its end, whether it
// ran or was cancelled while it waited; its end is what stopAll waits for.
class CCurlHttpFileMgr::Task : public ITask {
public:
    Task(std::shared_ptr<State> state, std::shared_ptr<CCurlHttpFile> file, std::wstring id)
        : m_state(std::move(state)), m_file(std::move(file)), m_id(std::move(id))
    {
        std::lock_guard<std::mutex> hold(m_state->activeLock);
        ++m_state->active;
    }
    ~Task() override
    {
        {
            CritSecLock lock(m_state->listsLock);
            m_state->taskIds.erase(m_id);
        }
        std::lock_guard<std::mutex> hold(m_state->activeLock);
        --m_state->active;
        m_state->activeChanged.notify_all();
    }
    bool Run() override
    {
        Phase waiting = Phase::Waiting;
        if (!m_phase.compare_exchange_strong(waiting, Phase::Running)) return false;
        const void* outer = t_callbackState;
        t_callbackState = m_state.get();
        const bool ok = m_state->Download(*m_file);
        t_callbackState = outer;
        return ok;
    }
    bool Stop() override
    {
        m_file->requestCancel();
        // A download cancelled before a worker took it never runs: it reports here, so
        // that every download ends with one finished report, as the header promises.
        Phase waiting = Phase::Waiting;
        if (m_phase.compare_exchange_strong(waiting, Phase::CancelledWaiting)) {
            const void* outer = t_callbackState;
            t_callbackState = m_state.get();
            m_state->Report(*m_file, false);
            t_callbackState = outer;
        }
        return true;
    }

private:
    enum class Phase { Waiting, Running, CancelledWaiting };
    std::atomic<Phase> m_phase{Phase::Waiting};
    std::shared_ptr<State> m_state;
    std::shared_ptr<CCurlHttpFile> m_file;
    std::wstring m_id;
};

// ---------------------------------------------------------------- CCurlHttpFileMgr

CCurlHttpFileMgr::CCurlHttpFileMgr() : m_state(std::make_shared<State>())
{
    m_state->owner = this;
    DownloadPool();
}

CCurlHttpFileMgr::~CCurlHttpFileMgr()
{
    {
        CritSecLock lock(m_state->observerLock);
        m_state->observer = nullptr;
        m_state->owner = nullptr;
    }
    stopAll();
}

void CCurlHttpFileMgr::setObserver(CCurlHttpFileMgrInterface* observer)
{
    CritSecLock lock(m_state->observerLock);
    m_state->observer = observer;
}

int CCurlHttpFileMgr::progress(CCurlHttpFile* file, std::int64_t downloaded, std::int64_t total)
{
    return m_state->progress(file, downloaded, total);
}

std::int64_t CCurlHttpFileMgr::getRetryCount() const { return m_state->retryCount; }
void CCurlHttpFileMgr::setRetryCount(std::int64_t n) { m_state->retryCount = n; }
int CCurlHttpFileMgr::getConnectTimeout() const { return m_state->connectMs; }
void CCurlHttpFileMgr::setConnectTimeout(int ms) { m_state->connectMs = ms; }
int CCurlHttpFileMgr::getTotalTimeout() const { return m_state->totalMs; }
void CCurlHttpFileMgr::setTotalTimeout(int ms) { m_state->totalMs = ms; }

std::shared_ptr<CCurlHttpFile> CCurlHttpFileMgr::acquireFile(const std::string& url)
{
    std::shared_ptr<CCurlHttpFile> file;
    {
        CritSecLock lock(m_state->listsLock);
        for (auto it = m_state->running.begin(); it != m_state->running.end(); ++it) {
            // The list's reference is the only one: no caller and no pool task holds it.
            if (it->use_count() == 1 && !(*it)->isBusy()) {
                file = std::move(*it);
                m_state->running.erase(it);
                break;
            }
        }
    }
    if (file) file->reset();
    else file = std::make_shared<CCurlHttpFile>();
    file->setUrl(url);
    file->setObserver(m_state.get());
    return file;
}

std::shared_ptr<CCurlHttpFile> CCurlHttpFileMgr::enqueue(std::shared_ptr<CCurlHttpFile> file)
{
    std::wstring id;
    {
        CritSecLock lock(m_state->listsLock);
        if (!m_state->started) {
            m_state->queued.push_back(file);
            return file;
        }
        m_state->running.push_back(file);
        id = L"download-" + std::to_wstring(++g_taskSerial);
        m_state->taskIds.insert(id);
    }
    if (m_state->connectMs != 0) file->setConnectTimeout(m_state->connectMs);
    if (m_state->totalMs != 0) file->setTotalTimeout(m_state->totalMs);
    DownloadPool().AddTask(id, std::make_shared<Task>(m_state, file, id));
    return file;
}

std::shared_ptr<CCurlHttpFile> CCurlHttpFileMgr::addDownload(const std::string& url, const std::wstring& folder,
                                                              std::uint64_t userData)
{
    auto file = acquireFile(url);
    if (!folder.empty() && !file->prepareLocalFile(url, folder)) return nullptr;
    file->setUserData(userData);
    return enqueue(std::move(file));
}

std::shared_ptr<CCurlHttpFile> CCurlHttpFileMgr::addDownloadTo(const std::string& url, const std::wstring& localPath,
                                                                std::uint64_t userData)
{
    auto file = acquireFile(url);
    file->setLocalPath(localPath);
    file->setUserData(userData);
    return enqueue(std::move(file));
}

void CCurlHttpFileMgr::start()
{
    std::list<std::shared_ptr<CCurlHttpFile>> waiting;
    {
        CritSecLock lock(m_state->listsLock);
        if (m_state->started) return;
        m_state->started = true;
        m_state->stop = false;
        waiting.swap(m_state->queued);
    }
    for (auto& file : waiting) enqueue(std::move(file));
}

void CCurlHttpFileMgr::stopAll()
{
    m_state->stop = true;
    std::list<std::shared_ptr<CCurlHttpFile>> files;
    std::vector<std::wstring> ids;
    {
        CritSecLock lock(m_state->listsLock);
        m_state->started = false;
        files.swap(m_state->running);
        files.splice(files.end(), m_state->queued);
        ids.assign(m_state->taskIds.begin(), m_state->taskIds.end());
    }
    for (auto& file : files) file->requestCancel();
    // A download still waiting for a worker leaves the pool without running.
    for (const auto& id : ids) DownloadPool().CancelTask(id);
    files.clear();
    // From a callback, the calling download is one of those waited for: it can end only
    // once the callback has returned.
    if (t_callbackState == m_state.get()) return;
    std::unique_lock<std::mutex> hold(m_state->activeLock);
    m_state->activeChanged.wait(hold, [this] { return m_state->active == 0; });
}
