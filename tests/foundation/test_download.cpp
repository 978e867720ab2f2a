// Downloads: probes, resume, progress, failures, the queue with retries, threadtask.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "F2TestUtil.h"
#include "HttpDownload.h"
#include "TextUtil.h"
#include "TimeUtil.h"

using f2test::HttpServer;
using f2test::Payload;
using f2test::ReadBytes;
using f2test::ScratchDir;
using f2test::WriteBytes;

namespace {

constexpr int kAbortedByCallback = 42;

HttpServer& Server()
{
    static HttpServer server;
    return server;
}

std::string ServerLog()
{
    CCurlHttpQuery q(Server().url("/log").c_str(), 0, 5000);
    return q.perform() ? std::string(q.getResponse(), q.getResponseSize()) : std::string();
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

std::wstring W(const std::string& s) { return Utf8ToWide(s); }

// A text unique to one run, so that counts in the server's log are never those of an
// earlier repetition.
std::string Tag() { return RandomAlnumA(12); }

class Recorder : public CCurlHttpFileInterface {
public:
    int progress(CCurlHttpFile* file, std::int64_t downloaded, std::int64_t total) override
    {
        values.push_back(downloaded);
        totals.push_back(total);
        if (cancelAfter >= 0 && downloaded >= cancelAfter) return 1;
        return 0;
    }
    std::vector<std::int64_t> values, totals;
    std::int64_t cancelAfter = -1;
};

} // namespace

class Download : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Server().ok()) << "the test server did not start"; }
    ScratchDir dir;
};

TEST_F(Download, RemoteSizeProbe)
{
    EXPECT_EQ(GetRemoteFileSize(Server().url("/data/5000")), 5000);
    EXPECT_LE(GetRemoteFileSize(Server().url("/nolength")), 0);
    EXPECT_EQ(GetRemoteFileSize(Server().url("/status/404")), 0);
    EXPECT_EQ(GetRemoteFileSize(""), 0);
    EXPECT_EQ(GetRemoteFileSize("file:///etc/hostname"), 0);
}

TEST_F(Download, RemoteNameTable)
{
    const struct {
        std::string path;
        std::wstring want;
    } kCases[] = {
        {"/disp/plain", L"report.txt"},
        {"/disp/quoted", L"my"},          // the pattern stops at white space
        {"/disp/evil", L"evil.txt"},      // no folder part survives
        {"/disp/dots", L"dots"},          // ".." is no name; the URL's is taken
        {"/data/77", L"77"},
        {"/files/%E4%B8%AD%20x.bin", L"中 x.bin"},
        {"/files/a%2F..%2F..%2Fpasswd", L"a%2F..%2F..%2Fpasswd"}, // an escaped "/" is no separator
    };
    for (const auto& c : kCases) {
        std::wstring name;
        EXPECT_TRUE(GetRemoteFileName(Server().url(c.path), name)) << c.path;
        EXPECT_EQ(name, c.want) << c.path;
    }
    std::wstring name = L"x";
    EXPECT_FALSE(GetRemoteFileName("", name));
}

TEST_F(Download, SafeNameTable)
{
    const struct {
        std::wstring in, want;
    } kCases[] = {
        {L"a.txt", L"a.txt"}, {L"../../x", L"x"}, {L"..", L""},  {L".", L""},
        {L"a\nb\tc", L"abc"}, {L"C:\\x\\y.exe", L"y.exe"}, {std::wstring(300, L'n'), L""},
    };
    for (const auto& c : kCases) EXPECT_EQ(SafeDownloadName(c.in), c.want) << WideToUtf8(c.in);
}

TEST_F(Download, WholeFileWithProgress)
{
    const std::string path = dir / "whole.bin";
    CCurlHttpFile f(W(path), Server().url("/data/300000").c_str(), "", 0, 20000, false);
    Recorder r;
    f.setObserver(&r);
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    EXPECT_TRUE(f.isDone());
    EXPECT_EQ(ReadBytes(path), Payload(300000));
    EXPECT_EQ(f.getDownloaded(), 300000);
    EXPECT_EQ(f.getRemoteSize(), 300000);
    EXPECT_EQ(f.getResponseSize(), 0u) << "a file download is not also kept in memory";
    ASSERT_FALSE(r.values.empty());
    EXPECT_EQ(r.values.back(), 300000);
    EXPECT_TRUE(std::is_sorted(r.values.begin(), r.values.end()));
}

TEST_F(Download, MemoryOnlyWithoutLocalPath)
{
    CCurlHttpFile f;
    f.setUrl(Server().url("/data/777"));
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    EXPECT_EQ(std::string(f.getResponse(), f.getResponseSize()), Payload(777));
}

TEST_F(Download, ResumeContinuesAPartialFile)
{
    const std::string path = dir / "part.bin";
    WriteBytes(path, Payload(5000).substr(0, 1000));
    const std::string query = "/data/5000?resume" + Tag();
    CCurlHttpFile f(W(path), Server().url(query).c_str(), "", 0, 20000, false);
    f.setResume(true);
    Recorder r;
    f.setObserver(&r);
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    EXPECT_EQ(ReadBytes(path), Payload(5000));
    EXPECT_NE(ServerLog().find("GET " + query + " bytes=1000-"), std::string::npos) << ServerLog();
    ASSERT_FALSE(r.values.empty());
    for (auto v : r.values) {
        EXPECT_GE(v, 1000);
        EXPECT_LE(v, 5000);
    }
    EXPECT_EQ(r.values.back(), 5000);
}

TEST_F(Download, CompleteFileWithResumeTransfersNothing)
{
    const std::string path = dir / "done.bin";
    WriteBytes(path, Payload(4000));
    const std::string query = "/data/4000?complete" + Tag();
    CCurlHttpFile f(W(path), Server().url(query).c_str(), "", 0, 20000, false);
    f.setResume(true);
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    EXPECT_TRUE(f.isAlreadyComplete());
    EXPECT_EQ(ReadBytes(path), Payload(4000));
    EXPECT_EQ(CountOf(ServerLog(), query + " "), 1) << "only the size probe";

    // Without resume the file is fetched again from the start.
    WriteBytes(path, std::string(4000, 'z'));
    CCurlHttpFile again(W(path), Server().url("/data/4000?again").c_str(), "", 0, 20000, false);
    ASSERT_TRUE(again.perform()) << again.getErrorText();
    EXPECT_FALSE(again.isAlreadyComplete());
    EXPECT_EQ(ReadBytes(path), Payload(4000));
}

TEST_F(Download, InterruptedTransferResumesLater)
{
    const std::string path = dir / "cut.bin";
    CCurlHttpFile f(W(path), Server().url("/cutonce/5000/1200").c_str(), "", 0, 20000, false);
    EXPECT_FALSE(f.perform());
    EXPECT_EQ(ReadBytes(path), Payload(1200)) << "the partial file stays";
    f.setResume(true);
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    EXPECT_EQ(ReadBytes(path), Payload(5000));
}

TEST_F(Download, FailuresTable)
{
    const std::string blocker = dir / "plainfile";
    WriteBytes(blocker, "x");
    const struct {
        std::string url, path, textStart;
    } kCases[] = {
        {Server().url("/nolength"), dir / "a.bin", "remote file size can't get,"},
        {Server().url("/status/404"), dir / "b.bin", "remote file size can't get,"},
        {Server().url("/huge"), dir / "c.bin", "disk not enough space,"},
        {Server().url("/data/100"), blocker + "/sub/d.bin", "file can't open,"},
    };
    for (const auto& c : kCases) {
        CCurlHttpFile f(W(c.path), c.url.c_str(), "", 0, 20000, false);
        EXPECT_FALSE(f.perform()) << c.url;
        const std::string err = WideToUtf8(f.getErrorText());
        EXPECT_EQ(err.rfind(c.textStart, 0), 0u) << err;
        EXPECT_FALSE(f2test::PathExists(c.path)) << "nothing is written for " << c.url;
    }
}

TEST_F(Download, FailedProbeLeavesAnExistingFileAlone)
{
    const std::string path = dir / "keep.bin";
    WriteBytes(path, "precious");
    CCurlHttpFile f(W(path), Server().url("/status/500").c_str(), "", 0, 20000, false);
    EXPECT_FALSE(f.perform());
    EXPECT_EQ(ReadBytes(path), "precious");
}

TEST_F(Download, PlantedLinkIsNotFollowed)
{
    const std::string victim = dir / "victim.txt";
    WriteBytes(victim, "untouched");
    const std::string link = dir / "link.bin";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    CCurlHttpFile f(W(link), Server().url("/data/100").c_str(), "", 0, 20000, false);
    EXPECT_FALSE(f.perform());
    EXPECT_EQ(ReadBytes(victim), "untouched");
}

TEST_F(Download, ObserverAndCancelAbort)
{
    const std::string path = dir / "abort.bin";
    CCurlHttpFile f(W(path), Server().url("/slowdata/20000/20").c_str(), "", 0, 20000, false);
    Recorder r;
    r.cancelAfter = 1;
    f.setObserver(&r);
    EXPECT_FALSE(f.perform());
    EXPECT_EQ(f.getLastCode(), kAbortedByCallback);
    EXPECT_LT(f.getDownloaded(), 20000);

    CCurlHttpFile g(W(dir / "cancel.bin"), Server().url("/slowdata/20000/20").c_str(), "", 0, 20000, false);
    std::thread canceller([&g] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g.requestCancel();
    });
    EXPECT_FALSE(g.perform());
    canceller.join();
    EXPECT_EQ(g.getLastCode(), kAbortedByCallback);
}

TEST_F(Download, PauseAndResumeFromAnotherThread)
{
    const std::string path = dir / "paused.bin";
    CCurlHttpFile f(W(path), Server().url("/slowdata/10000/10").c_str(), "", 0, 30000, false);
    EXPECT_FALSE(f.pause()) << "nothing runs yet";
    EXPECT_FALSE(f.resumeTransfer());
    bool wasPaused = false;
    std::thread control([&] {
        while (!f.isBusy() || f.getDownloaded() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(f.pause());
        for (int i = 0; i < 200 && !f.isPaused(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        wasPaused = f.isPaused();
        EXPECT_TRUE(f.resumeTransfer());
    });
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    control.join();
    EXPECT_TRUE(wasPaused);
    EXPECT_EQ(ReadBytes(path), Payload(10000));
}

TEST_F(Download, PrepareLocalFileStaysInsideTheFolder)
{
    CCurlHttpFile f;
    const std::string folder = dir / "new/nested";
    ASSERT_TRUE(f.prepareLocalFile(Server().url("/disp/evil"), W(folder)));
    EXPECT_EQ(f.getLocalPath(), W(folder + "/evil.txt"));
    EXPECT_TRUE(f2test::PathExists(folder));

    const std::string blocker = dir / "plainfile";
    WriteBytes(blocker, "x");
    CCurlHttpFile g;
    EXPECT_FALSE(g.prepareLocalFile(Server().url("/disp/plain"), W(blocker + "/sub")));
    EXPECT_EQ(WideToUtf8(g.getErrorText()).rfind("Create Dir Err,", 0), 0u);
}

// ---------------------------------------------------------------- manager

namespace {

class MgrObserver : public CCurlHttpFileMgrInterface2 {
public:
    int progress(CCurlHttpFileMgr*, CCurlHttpFile*, std::int64_t, std::int64_t) override { return 0; }
    void finished(CCurlHttpFileMgr*, CCurlHttpFile* file, bool success) override
    {
        std::lock_guard<std::mutex> g(mutex);
        results[file->getUserData()] = success;
        cv.notify_all();
    }
    bool retryVeto(CCurlHttpFileMgr*, CCurlHttpFile*, std::int64_t attempt) override
    {
        std::lock_guard<std::mutex> g(mutex);
        attempts.push_back(attempt);
        return vetoAt >= 0 && attempt >= vetoAt;
    }
    bool waitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> g(mutex);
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
    MgrObserver obs;
    CCurlHttpFileMgr mgr;
    mgr.setObserver(&obs);
    ASSERT_TRUE(mgr.addDownload(Server().url("/disp/plain"), W(dir / "q"), 1));
    ASSERT_TRUE(mgr.addDownloadTo(Server().url("/data/20000"), W(dir / "q/direct.bin"), 2));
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
        ASSERT_TRUE(obs.waitFor(1));
        mgr.stopAll();
        EXPECT_FALSE(obs.results.at(7));
        EXPECT_EQ(CountOf(ServerLog(), "GET " + query + " "), 4) << "one try and three retries";
        EXPECT_EQ(obs.attempts, (std::vector<std::int64_t>{0, 1, 2}));
    }
    {
        MgrObserver obs;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    mgr.stopAll();
    ASSERT_TRUE(obs.waitFor(1));
    EXPECT_FALSE(obs.results.at(1));
}

TEST(ThreadTask, StartRunJoinAndSelfJoin)
{
    threadtask<bool> t;
    EXPECT_FALSE(t.start()) << "no task yet";
    std::atomic<bool> stop{true};
    t.setStopFlag(&stop);
    t.setTask(std::packaged_task<bool()>([&t] {
        t.join(); // from its own thread: must return, not deadlock or throw
        return true;
    }));
    EXPECT_TRUE(t.start());
    EXPECT_FALSE(stop.load()) << "start clears the outside stop flag";
    EXPECT_NE(t.threadId(), 0u);
    t.join();
    EXPECT_FALSE(t.isRunning());
    EXPECT_FALSE(t.start()) << "the task has already produced its result";
    t.stop();
    EXPECT_TRUE(stop.load());
    EXPECT_EQ(t.threadId(), 0u);
}
