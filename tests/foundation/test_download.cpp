// Downloads of one file: probes, resume, progress, failures, pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "DownloadTestUtil.h"
#include "HttpDownload.h"

using dltest::CountOf;
using dltest::Server;
using dltest::ServerLog;
using dltest::Tag;
using dltest::W;
using f2test::Payload;
using bvtest::ReadBytes;
using bvtest::WriteBytes;

namespace {

// libcurl's CURLE_ABORTED_BY_CALLBACK; both ways of stopping a transfer, by the observer and by
// requestCancel, end with it.
constexpr int kAbortedByCallback = 42;

// Observer that stores the figures of each report and can end the transfer by itself. It is
// attached by address and called while perform runs, so it must live at least that long.
class Recorder : public CCurlHttpFileInterface {
public:
    int progress(CCurlHttpFile* file, std::int64_t downloaded, std::int64_t total) override
    {
        values.push_back(downloaded);
        totals.push_back(total);
        // A non-zero return aborts the transfer. The default of -1 never does; 1 stops at the
        // first report that counts a byte.
        if (cancelAfter >= 0 && downloaded >= cancelAfter) return 1;
        return 0;
    }
    std::vector<std::int64_t> values, totals;
    std::int64_t cancelAfter = -1;
};

}  // namespace

TEST_F(Download, RemoteSizeProbe)
{
    EXPECT_EQ(GetRemoteFileSize(Server().url("/data/5000")), 5000);
    // An unknown size may be zero or negative, so callers must test for "not above 0" and not for
    // one value.
    EXPECT_LE(GetRemoteFileSize(Server().url("/nolength")), 0);
    EXPECT_EQ(GetRemoteFileSize(Server().url("/status/404")), 0);
    EXPECT_EQ(GetRemoteFileSize(""), 0);
    // A file URL yields 0 and not the size of the local file.
    EXPECT_EQ(GetRemoteFileSize("file:///etc/hostname"), 0);
}

TEST_F(Download, RemoteNameTable)
{
    // The name sent by the server comes first and the last part of the URL is the fallback.
    // Escapes in the URL are decoded, except that a name with an escaped "/" keeps its escaped
    // form.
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
    // Everything up to the last "/" or "\" goes, and so do control characters. "." and ".." are
    // refused, as is a name of 300 characters, which is over the 255 bytes Linux file systems
    // take. An empty result means that no usable name is left.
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
    // Reports may repeat a figure but must never go backwards, and the last one must reach the
    // full size.
    EXPECT_TRUE(std::is_sorted(r.values.begin(), r.values.end()));
}

TEST_F(Download, MemoryOnlyWithoutLocalPath)
{
    CCurlHttpFile f;
    f.setUrl(Server().url("/data/777"));
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    // The length is passed along, so the comparison does not depend on a terminator in the
    // response.
    EXPECT_EQ(std::string(f.getResponse(), f.getResponseSize()), Payload(777));
}

TEST_F(Download, ResumeContinuesAPartialFile)
{
    const std::string path = dir / "part.bin";
    // The partial file holds the true first 1000 bytes, so the final comparison succeeds only if
    // the rest is appended at exactly that place.
    WriteBytes(path, Payload(5000).substr(0, 1000));
    const std::string query = "/data/5000?resume" + Tag();
    CCurlHttpFile f(W(path), Server().url(query).c_str(), "", 0, 20000, false);
    f.setResume(true);
    Recorder r;
    f.setObserver(&r);
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    EXPECT_EQ(ReadBytes(path), Payload(5000));
    // The log must show a request for this query that starts at byte 1000, the size of the partial
    // file.
    EXPECT_NE(ServerLog().find("GET " + query + " bytes=1000-"), std::string::npos) << ServerLog();
    ASSERT_FALSE(r.values.empty());
    // Progress counts the whole file, including the 1000 bytes already on disk, and not just the
    // 4000 still to come.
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
    // The blank ends the match right after the query, so a longer query with the same beginning is
    // not counted.
    EXPECT_EQ(CountOf(ServerLog(), query + " "), 1) << "only the size probe";

    // Without resume the file is fetched again from the start.
    WriteBytes(path, std::string(4000, 'z'));
    // The old file has the right size but the wrong bytes, so only a real download can make the
    // contents match.
    CCurlHttpFile again(W(path), Server().url("/data/4000?again").c_str(), "", 0, 20000, false);
    ASSERT_TRUE(again.perform()) << again.getErrorText();
    EXPECT_FALSE(again.isAlreadyComplete());
    EXPECT_EQ(ReadBytes(path), Payload(4000));
}

TEST_F(Download, InterruptedTransferResumesLater)
{
    const std::string path = dir / "cut.bin";
    CCurlHttpFile f(W(path), Server().url("/cutonce/5000/1200").c_str(), "", 0, 20000, false);
    // The first attempt breaks off after 1200 of 5000 bytes and counts as a failure, although
    // those bytes are kept for a later resume.
    EXPECT_FALSE(f.perform());
    EXPECT_EQ(ReadBytes(path), Payload(1200)) << "the partial file stays";
    // Resume was off during the first attempt. The same object can be performed again, and now
    // continues from the partial file.
    f.setResume(true);
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    EXPECT_EQ(ReadBytes(path), Payload(5000));
}

TEST_F(Download, FailuresTable)
{
    // A plain file stands where the last case needs a folder, so that path cannot be created.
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
        // Only the start of the message is compared, since details follow the comma.
        EXPECT_EQ(err.rfind(c.textStart, 0), 0u) << err;
        EXPECT_FALSE(bvtest::PathExists(c.path)) << "nothing is written for " << c.url;
    }
}

TEST_F(Download, FailedProbeLeavesAnExistingFileAlone)
{
    const std::string path = dir / "keep.bin";
    WriteBytes(path, "precious");
    CCurlHttpFile f(W(path), Server().url("/status/500").c_str(), "", 0, 20000, false);
    EXPECT_FALSE(f.perform());
    // A failed size probe must end the download before the local file is truncated.
    EXPECT_EQ(ReadBytes(path), "precious");
}

TEST_F(Download, PlantedLinkIsNotFollowed)
{
    const std::string victim = dir / "victim.txt";
    WriteBytes(victim, "untouched");
    const std::string link = dir / "link.bin";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    CCurlHttpFile f(W(link), Server().url("/data/100").c_str(), "", 0, 20000, false);
    // The download fails on a link in the file's place; it neither writes through it nor swaps it
    // for a regular file.
    EXPECT_FALSE(f.perform());
    EXPECT_EQ(ReadBytes(victim), "untouched");
}

TEST_F(Download, ObserverAndCancelAbort)
{
    const std::string path = dir / "abort.bin";
    CCurlHttpFile f(W(path), Server().url("/slowdata/20000/20").c_str(), "", 0, 20000, false);
    Recorder r;
    // Stops at the first report with data, long before the slow transfer reaches 20000 bytes.
    r.cancelAfter = 1;
    f.setObserver(&r);
    EXPECT_FALSE(f.perform());
    EXPECT_EQ(f.getLastCode(), kAbortedByCallback);
    EXPECT_LT(f.getDownloaded(), 20000);

    CCurlHttpFile g(W(dir / "cancel.bin"), Server().url("/slowdata/20000/20").c_str(), "", 0, 20000, false);
    // perform blocks the calling thread, so the cancel request comes from a second one while the
    // slow transfer is under way.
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
    // The control thread waits until the first bytes have arrived, because pause is refused while
    // nothing runs.
    std::thread control([&] {
        while (!f.isBusy() || f.getDownloaded() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(f.pause());
        // A true result from pause only means that the request was accepted; the transfer stops a
        // little later. The loop waits for that for at most 200 * 10 ms, or 2 s.
        for (int i = 0; i < 200 && !f.isPaused(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        wasPaused = f.isPaused();
        // Resumes even if the pause was never seen, so that perform can finish; the flag reports
        // the miss afterwards.
        EXPECT_TRUE(f.resumeTransfer());
    });
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    control.join();
    // Read after join, which makes the control thread's write visible without a lock.
    EXPECT_TRUE(wasPaused);
    EXPECT_EQ(ReadBytes(path), Payload(10000));
}

TEST_F(Download, PrepareLocalFileStaysInsideTheFolder)
{
    CCurlHttpFile f;
    const std::string folder = dir / "new/nested";
    // The name comes from the server, loses its folder part and is joined to the given folder,
    // whose missing levels are created.
    ASSERT_TRUE(f.prepareLocalFile(Server().url("/disp/evil"), W(folder)));
    EXPECT_EQ(f.getLocalPath(), W(folder + "/evil.txt"));
    EXPECT_TRUE(bvtest::PathExists(folder));

    const std::string blocker = dir / "plainfile";
    WriteBytes(blocker, "x");
    CCurlHttpFile g;
    EXPECT_FALSE(g.prepareLocalFile(Server().url("/disp/plain"), W(blocker + "/sub")));
    EXPECT_EQ(WideToUtf8(g.getErrorText()).rfind("Create Dir Err,", 0), 0u);
}

// reset makes a used download a fresh one: nothing of the earlier request survives.
TEST_F(Download, ResetClearsEveryField)
{
    const std::string path = dir / "used.bin";
    // Non-zero timeouts, a user value, an override and an observer give reset something to clear
    // in each of these fields.
    CCurlHttpFile f(W(path), Server().url("/data/300").c_str(), "", 1000, 20000, false);
    Recorder r;
    f.setObserver(&r);
    f.setResume(true);
    f.setUserData(77);
    f.setOverrideUrl(Server().url("/data/200"));
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    // The override URL wins over the one from the constructor: 200 bytes, not 300.
    EXPECT_EQ(f.getDownloaded(), 200);
    f.setErrorText(L"old error");
    // Taken before the reset; an unchanged count after the next download proves that the observer
    // was detached.
    const std::size_t reports = r.values.size();
    ASSERT_GT(reports, 0u);
    f.reset();
    EXPECT_TRUE(f.getUrl().empty());
    EXPECT_TRUE(f.getOverrideUrl().empty());
    EXPECT_TRUE(f.getLocalPath().empty());
    EXPECT_FALSE(f.getResume());
    EXPECT_EQ(f.getUserData(), 0u);
    EXPECT_EQ(f.getDownloaded(), 0);
    EXPECT_EQ(f.getRemoteSize(), 0);
    EXPECT_EQ(f.getConnectTimeout(), 0);
    EXPECT_EQ(f.getTotalTimeout(), 0);
    EXPECT_EQ(f.getResponseCode(), 0);
    EXPECT_EQ(f.getResponseSize(), 0u);
    EXPECT_FALSE(f.isDone());
    EXPECT_FALSE(f.isAlreadyComplete());
    EXPECT_EQ(std::wstring(f.getErrorText()), L"");
    // Used again without a local path, it downloads into memory and leaves the file alone.
    const std::string before = ReadBytes(path);
    f.setUrl(Server().url("/data/100"));
    // With the path cleared, the body goes to memory. A path left over from the first run would
    // have put the new bytes into the old file.
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    EXPECT_EQ(std::string(f.getResponse(), f.getResponseSize()), Payload(100));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(r.values.size(), reports) << "the earlier observer hears nothing more";
}
