// The download queue: queued downloads, retries, stopping (also from its own callbacks),
// reuse of finished downloads, and threadtask.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "DownloadTestUtil.h"
#include "HttpDownloadMgr.h"
#include "ThreadTask.h"

using dltest::CountOf;
using dltest::Server;
using dltest::ServerLog;
using dltest::Tag;
using dltest::W;
using f2test::Payload;
using bvtest::ReadBytes;
using bvtest::WriteBytes;

namespace {

// Runs the download manager against the local test server and compares what its observers hear
// with what ends up on disk. The manager tests attach an observer, queue downloads under a numeric
// id, start the manager and, in most cases, block in waitFor until enough finished calls have come
// in. The observers guard their results with a mutex and signal a condition variable, because
// callbacks and the waiting test can run on different threads. The threadtask test needs neither
// server nor manager.
class MgrObserver : public CCurlHttpFileMgrInterface2 {
public:
    int progress(CCurlHttpFileMgr*, CCurlHttpFile*, std::int64_t, std::int64_t) override { return 0; }
    void finished(CCurlHttpFileMgr*, CCurlHttpFile* file, bool success) override
    {
        std::lock_guard<std::mutex> g(mutex);
        // Keyed by user data, so two downloads with the same id would count once and waitFor would
        // come up short. Ids must be distinct within a test.
        results[file->getUserData()] = success;
        cv.notify_all();
    }
    bool retryVeto(CCurlHttpFileMgr*, CCurlHttpFile*, std::int64_t attempt) override
    {
        std::lock_guard<std::mutex> g(mutex);
        attempts.push_back(attempt);
        // A negative vetoAt turns the veto off. With vetoAt 1, attempt 0 passes and attempt 1 is
        // refused.
        return vetoAt >= 0 && attempt >= vetoAt;
    }
    bool waitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> g(mutex);
        // The predicate is checked before sleeping, so results that arrived earlier are not
        // missed. After 30 seconds it returns false, which makes a hung download a test failure
        // instead of an endless wait.
        return cv.wait_for(g, std::chrono::seconds(30), [&] { return results.size() >= n; });
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::map<std::uint64_t, bool> results;
    std::vector<std::int64_t> attempts;
    std::int64_t vetoAt = -1;
};

} // namespace

TEST_F(Download, ManagerRunsQueuedDownloads)
{
    // Declared before the manager and therefore destroyed after it, so a callback during the
    // manager's teardown still finds a live observer.
    MgrObserver obs;
    CCurlHttpFileMgr mgr;
    mgr.setObserver(&obs);
    // addDownload gets a folder and the file name comes from the server, here report.txt.
    // addDownloadTo gets the complete path.
    ASSERT_TRUE(mgr.addDownload(Server().url("/disp/plain"), W(dir / "q"), 1));
    ASSERT_TRUE(mgr.addDownloadTo(Server().url("/data/20000"), W(dir / "q/direct.bin"), 2));
    // A plain file stands where a folder is needed, so the third download is refused when it is
    // queued. It gets no finished call, which is why waiting for two results is enough.
    WriteBytes(dir / "blocker", "x");
    EXPECT_EQ(mgr.addDownload(Server().url("/disp/plain"), W(dir / "blocker/x"), 3), nullptr);
    mgr.start();
    ASSERT_TRUE(obs.waitFor(2));
    mgr.stopAll();
    EXPECT_TRUE(obs.results.at(1));
    EXPECT_TRUE(obs.results.at(2));
    EXPECT_EQ(ReadBytes(dir / "q/report.txt"), "0123456789");
    EXPECT_EQ(ReadBytes(dir / "q/direct.bin"), Payload(20000));
}

// More downloads than the pool runs at once: those still waiting for a worker when
// stopAll comes never run, and they report finished(false) like the running ones.
TEST_F(Download, StopAllReportsDownloadsThatNeverRan)
{
    MgrObserver obs;
    CCurlHttpFileMgr mgr;
    mgr.setObserver(&obs);
    // Three more than can run in parallel, so at least three are still queued when the stop comes.
    const int count = CCurlHttpFileMgr::kMaxParallelDownloads + 3;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(mgr.addDownloadTo(Server().url("/slowdata/400000/20"),
                                      W(dir / ("slow" + std::to_string(i) + ".bin")), i));
    mgr.start();
    mgr.stopAll();
    // There is no waitFor here: every report must have been delivered by the time stopAll returns.
    ASSERT_EQ(obs.results.size(), static_cast<std::size_t>(count));
    for (const auto& [id, ok] : obs.results) EXPECT_FALSE(ok) << id;
}

TEST_F(Download, ManagerRetriesAndObserverVeto)
{
    {
        MgrObserver obs;
        CCurlHttpFileMgr mgr;
        mgr.setObserver(&obs);
        mgr.setRetryCount(3);
        const std::string query = "/fail?always" + Tag();
        ASSERT_TRUE(mgr.addDownloadTo(Server().url(query), W(dir / "never.bin"), 7));
        mgr.start();
        // One finished call is awaited although four requests are made. If it came before the last
        // retry, stopAll would cut the sequence short and the count below would be too low.
        ASSERT_TRUE(obs.waitFor(1));
        mgr.stopAll();
        EXPECT_FALSE(obs.results.at(7));
        // The trailing space ends the match at the end of the request target, so a longer query
        // with the same beginning is not counted.
        EXPECT_EQ(CountOf(ServerLog(), "GET " + query + " "), 4) << "one try and three retries";
        // The observer is asked before each retry with a number counted from zero. After the
        // fourth and last failure it is not asked again.
        EXPECT_EQ(obs.attempts, (std::vector<std::int64_t>{0, 1, 2}));
    }
    {
        MgrObserver obs;
        // The first failure asks about attempt 0 and is allowed, the second asks about attempt 1
        // and is vetoed. That makes two requests, although the retry count would permit four.
        obs.vetoAt = 1;
        CCurlHttpFileMgr mgr;
        mgr.setObserver(&obs);
        mgr.setRetryCount(3);
        const std::string query = "/fail?veto" + Tag();
        ASSERT_TRUE(mgr.addDownloadTo(Server().url(query), W(dir / "veto.bin"), 8));
        mgr.start();
        ASSERT_TRUE(obs.waitFor(1));
        mgr.stopAll();
        EXPECT_EQ(CountOf(ServerLog(), "GET " + query + " "), 2);
    }
    {
        MgrObserver obs;
        CCurlHttpFileMgr mgr;
        mgr.setObserver(&obs);
        mgr.setRetryCount(3);
        ASSERT_TRUE(mgr.addDownloadTo(Server().url("/flaky/" + Tag() + "/2/3000"), W(dir / "flaky.bin"), 9));
        mgr.start();
        ASSERT_TRUE(obs.waitFor(1));
        mgr.stopAll();
        // Failures along the way are not reported as the outcome: the single result is the success
        // of the last try, and the file holds that try's body alone.
        EXPECT_TRUE(obs.results.at(9));
        EXPECT_EQ(ReadBytes(dir / "flaky.bin"), Payload(3000));
    }
}

TEST_F(Download, ManagerStopAllEndsRunningTransfers)
{
    MgrObserver obs;
    CCurlHttpFileMgr mgr;
    mgr.setObserver(&obs);
    ASSERT_TRUE(mgr.addDownloadTo(Server().url("/slowdata/400000/20"), W(dir / "slow.bin"), 1));
    mgr.start();
    // Gives the transfer time to get going, so that stopAll meets a running download and not one
    // still in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    mgr.stopAll();
    ASSERT_TRUE(obs.waitFor(1));
    EXPECT_FALSE(obs.results.at(1));
}

TEST(ThreadTask, StartRunJoinAndSelfJoin)
{
    threadtask<bool> t;
    EXPECT_FALSE(t.start()) << "no task yet";
    // Begins as true so that the clearing done by start can be seen.
    std::atomic<bool> stop{true};
    t.setStopFlag(&stop);
    // The task refers to t itself, so t must outlive the thread. The outer join below ensures
    // that.
    t.setTask(std::packaged_task<bool()>([&t] {
        t.join(); // from its own thread: must return, not deadlock or throw
        return true;
    }));
    EXPECT_TRUE(t.start());
    EXPECT_FALSE(stop.load()) << "start clears the outside stop flag";
    EXPECT_NE(t.threadId(), 0u);
    t.join();
    EXPECT_FALSE(t.isRunning());
    // A packaged_task can be invoked only once, so a second start has to be refused, not passed on
    // to the task.
    EXPECT_FALSE(t.start()) << "the task has already produced its result";
    // stop raises the outside flag even though no thread is running any more.
    t.stop();
    EXPECT_TRUE(stop.load());
    EXPECT_EQ(t.threadId(), 0u);
}

// A finished download that the caller still holds is never taken for the next URL: the
// next download, kept in memory only, neither reopens the earlier file nor changes what
// the caller's handle points at.
TEST_F(Download, ManagerNeverReusesAHeldDownload)
{
    MgrObserver obs;
    CCurlHttpFileMgr mgr;
    mgr.setObserver(&obs);
    // Started with an empty queue, so both downloads below are added to a manager that is already
    // running.
    mgr.start();
    auto first = mgr.addDownload(Server().url("/disp/plain"), W(dir / "kept"), 1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(obs.waitFor(1));
    ASSERT_TRUE(obs.results.at(1));
    const std::wstring firstPath = first->getLocalPath();
    EXPECT_EQ(ReadBytes(dir / "kept/report.txt"), "0123456789");

    // An empty folder means no file is written, and the body is read from the response buffer
    // instead.
    auto second = mgr.addDownload(Server().url("/data/777"), L"", 2);
    ASSERT_TRUE(second);
    ASSERT_TRUE(obs.waitFor(2));
    EXPECT_TRUE(obs.results.at(2));
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getUrl(), Server().url("/disp/plain"));
    EXPECT_EQ(first->getLocalPath(), firstPath);
    EXPECT_EQ(first->getUserData(), 1u);
    EXPECT_TRUE(second->getLocalPath().empty());
    EXPECT_EQ(std::string(second->getResponse(), second->getResponseSize()), Payload(777));
    EXPECT_EQ(ReadBytes(dir / "kept/report.txt"), "0123456789") << "the earlier file was overwritten";
}

// A finished download that nobody holds any more may be reused, but starts from nothing:
// no local path, resume, user data or text of the earlier download survives.
TEST_F(Download, ManagerReusesOnlyWhatNobodyHoldsAndResetsIt)
{
    MgrObserver obs;
    CCurlHttpFileMgr mgr;
    mgr.setObserver(&obs);
    {
        // The inner scope drops this handle once the download has finished, which leaves the
        // object free for reuse.
        auto first = mgr.addDownloadTo(Server().url("/data/300"), W(dir / "one.bin"), 1);
        ASSERT_TRUE(first);
        // Set before start, while no worker can have picked the download up yet.
        first->setResume(true);
        mgr.start();
        ASSERT_TRUE(obs.waitFor(1));
    }
    EXPECT_EQ(ReadBytes(dir / "one.bin"), Payload(300));
    auto second = mgr.addDownload(Server().url("/data/500"), L"", 2);
    ASSERT_TRUE(second);
    // The checks look at the state only and do not compare addresses, so they hold whether or not
    // the object was really reused.
    EXPECT_TRUE(second->getLocalPath().empty());
    EXPECT_FALSE(second->getResume());
    EXPECT_EQ(second->getUserData(), 2u);
    ASSERT_TRUE(obs.waitFor(2));
    EXPECT_TRUE(obs.results.at(2));
    EXPECT_EQ(std::string(second->getResponse(), second->getResponseSize()), Payload(500));
    EXPECT_EQ(ReadBytes(dir / "one.bin"), Payload(300));
}

namespace {

// Stops or destroys its manager from inside a callback.
class StoppingObserver : public CCurlHttpFileMgrInterface {
public:
    enum class Action { StopAllWhenFinished, StopAllOnProgress, DestroyWhenFinished };
    explicit StoppingObserver(Action a) : action(a) {}
    int progress(CCurlHttpFileMgr* m, CCurlHttpFile*, std::int64_t downloaded, std::int64_t) override
    {
        // Waits for the first received bytes, so the stop comes from within a transfer that is
        // delivering data.
        if (action == Action::StopAllOnProgress && downloaded > 0) m->stopAll();
        return 0;
    }
    void finished(CCurlHttpFileMgr* m, CCurlHttpFile*, bool success) override
    {
        if (action == Action::StopAllWhenFinished) m->stopAll();
        // After this the manager is gone and m dangles. What follows may touch only the observer's
        // own members.
        if (action == Action::DestroyWhenFinished) owned.reset();
        // Locked only after the manager call: stopping can lead to further finished calls, and
        // those need this same mutex.
        std::lock_guard<std::mutex> g(mutex);
        results.push_back(success);
        cv.notify_all();
    }
    bool waitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> g(mutex);
        return cv.wait_for(g, std::chrono::seconds(30), [&] { return results.size() >= n; });
    }
    Action action;
    // Filled only for DestroyWhenFinished. In the other cases the test itself owns the manager.
    std::unique_ptr<CCurlHttpFileMgr> owned;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<bool> results;
};

}  // namespace

// stopAll and the destructor may be called from a download's own callbacks: they end
// the other downloads and return, and the process goes on.
TEST_F(Download, ManagerStopsAndDiesFromItsOwnCallbacks)
{
    {
        StoppingObserver obs(StoppingObserver::Action::StopAllWhenFinished);
        CCurlHttpFileMgr mgr;
        mgr.setObserver(&obs);
        ASSERT_TRUE(mgr.addDownloadTo(Server().url("/data/100"), W(dir / "a.bin"), 1));
        ASSERT_TRUE(mgr.addDownloadTo(Server().url("/slowdata/400000/20"), W(dir / "b.bin"), 2));
        mgr.start();
        // Both finished calls run stopAll, so the second one reaches a manager that is already
        // stopping.
        ASSERT_TRUE(obs.waitFor(2)) << "the slow download ends once stopped";
        EXPECT_EQ(ReadBytes(dir / "a.bin"), Payload(100));
    }
    {
        StoppingObserver obs(StoppingObserver::Action::StopAllOnProgress);
        CCurlHttpFileMgr mgr;
        mgr.setObserver(&obs);
        ASSERT_TRUE(mgr.addDownloadTo(Server().url("/slowdata/400000/20"), W(dir / "c.bin"), 3));
        mgr.start();
        ASSERT_TRUE(obs.waitFor(1));
        EXPECT_FALSE(obs.results[0]);
    }
    {
        StoppingObserver obs(StoppingObserver::Action::DestroyWhenFinished);
        obs.owned = std::make_unique<CCurlHttpFileMgr>();
        obs.owned->setObserver(&obs);
        ASSERT_TRUE(obs.owned->addDownloadTo(Server().url("/data/100"), W(dir / "d.bin"), 4));
        ASSERT_TRUE(obs.owned->addDownloadTo(Server().url("/slowdata/400000/20"), W(dir / "e.bin"), 5));
        obs.owned->start();
        // finished resets the manager before it records the result, so owned is already empty when
        // this wait succeeds.
        ASSERT_TRUE(obs.waitFor(1));
        // The manager is gone: the slow download ends without reporting to anybody.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(obs.results.size(), 1u);
        EXPECT_FALSE(obs.owned);
    }
}
