// The HTTP client against a server that the test starts on 127.0.0.1.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

#include "CurlHttp.h"
#include "HttpTestServer.h"
#include "TempDir.h"
#include "HttpDownload.h"
#include "TextUtil.h"

using f2test::HttpServer;
using f2test::Payload;
using bvtest::TempDir;

namespace {

// libcurl result codes the tests expect.
constexpr int kUnsupportedProtocol = 1;
constexpr int kCouldNotConnect = 7;
// The connection closed before the announced length had arrived.
constexpr int kPartialFile = 18;
// Reported when the write callback takes less than it was handed, which is how the response cap
// ends a transfer.
constexpr int kWriteError = 23;
constexpr int kTimedOut = 28;
constexpr int kPeerFailedVerification = 60;

// Starts on first use and is then shared by the plain HTTP tests. Its log therefore also holds
// requests of earlier tests.
HttpServer& Server()
{
    static HttpServer server;
    return server;
}

// Uses the stored size, so NUL bytes in a body are kept.
std::string Body(const CCurlHttpBase& r) { return std::string(r.getResponse(), r.getResponseSize()); }

// Continues one character after each match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// Asks the server for its log with an ordinary request. A failure gives an empty text, so a search
// for an expected line then fails.
std::string ServerLog()
{
    CCurlHttpQuery q(Server().url("/log").c_str(), 0, 5000);
    return q.perform() ? Body(q) : std::string();
}

// A port on which nothing listens.
int ClosedPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one, which getsockname then reports.
    // listen is not called, so a connection to that port is refused.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Guards g_trace, which the sink fills and the trace test reads.
std::mutex g_traceMutex;
std::vector<std::wstring> g_trace;
void CaptureTrace(const std::wstring& text)
{
    std::lock_guard<std::mutex> g(g_traceMutex);
    g_trace.push_back(text);
}

} // namespace

class Http : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running, so a missing server gives one
    // clear message.
    void SetUp() override { ASSERT_TRUE(Server().ok()) << "the test server did not start"; }
};

TEST_F(Http, GetReturnsTheBody)
{
    CCurlHttpQuery q(Server().url("/data/3000").c_str(), 2000, 10000);
    ASSERT_TRUE(q.perform()) << q.getErrorText();
    EXPECT_EQ(Body(q), Payload(3000));
    EXPECT_TRUE(q.isDone());
    EXPECT_FALSE(q.isBusy());
    EXPECT_EQ(q.getResponseCode(), 200);
    EXPECT_EQ(q.getLastCode(), 0);
    // The object serves a second request on the same handle.
    q.setUrl(Server().url("/data/10"));
    ASSERT_TRUE(q.perform());
    EXPECT_EQ(Body(q), Payload(10));
}

TEST_F(Http, DefaultHeadersOncePerRequestAndAddedHeadersStay)
{
    CCurlHttpQuery q(Server().url("/headers").c_str(), 0, 5000);
    // The second round uses the same object, so headers that piled up from request to request
    // would be counted twice.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(q.perform()) << q.getErrorText();
        const std::string h = Body(q);
        EXPECT_EQ(CountOf(h, "Connection: keep-alive"), 1) << h;
        EXPECT_EQ(CountOf(h, "Cache-Control: no-cache"), 1) << h;
        EXPECT_EQ(CountOf(h, "X-Extra: 1"), i == 0 ? 0 : 1) << h;
        // Added after the first request, so the extra header must be absent in round 0 and present
        // once in round 1.
        if (i == 0) {
            ASSERT_TRUE(q.addHeader("X-Extra: 1"));
        }
    }
}

TEST_F(Http, PostSendsTheWholeBody)
{
    // The Empty tag gives an object without a target, so the URL is set by hand. The default
    // constructor takes the log upload endpoint instead.
    CCurlHttpPost p{CCurlHttpPost::Empty{}};
    p.setUrl(Server().url("/post"));
    // The length is needed because of the NUL inside: nine characters, the NUL and y make 11.
    // Without it the body would end after "x=".
    const std::string body("name=a&x=\0y", 11);
    p.setBody(body);
    ASSERT_TRUE(p.perform()) << p.getErrorText();
    EXPECT_EQ(Body(p), "got:" + body);
}

TEST_F(Http, LogUploadPostNeedsAnEndpointSetting)
{
    SetLogUploadEndpoint("");
    CCurlHttpPost none;
    none.setBody("x");
    EXPECT_FALSE(none.perform());
    EXPECT_NE(none.getLastCode(), 0);

    // The setting belongs to the whole process and is made before the object is constructed. The
    // client adds the script path seen in the log below.
    SetLogUploadEndpoint(Server().url(""));
    CCurlHttpPost p;
    p.setBody("crash=1");
    ASSERT_TRUE(p.perform()) << p.getErrorText();
    EXPECT_EQ(Body(p), "got:crash=1");
    EXPECT_NE(ServerLog().find("POST /DoLoadLog.php"), std::string::npos);
    SetLogUploadEndpoint("");
}

TEST_F(Http, TotalTimeoutEndsASlowRequest)
{
    CCurlHttpQuery q(Server().url("/slow/5000").c_str(), 0, 300);
    EXPECT_FALSE(q.perform());
    EXPECT_EQ(q.getLastCode(), kTimedOut);
    const std::wstring err = q.getErrorText();
    EXPECT_FALSE(err.empty());
    // rfind with position 0 looks at the beginning only, so this is a "does not start with" test.
    EXPECT_NE(err.rfind(L"\r\n", 0), 0u) << "no leading line break after a fresh request";
    EXPECT_FALSE(q.isDone());
}

TEST_F(Http, UnreachableHostGivesTheLibraryText)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    CCurlHttpQuery q(url.c_str(), 1000, 3000);
    EXPECT_FALSE(q.perform());
    EXPECT_EQ(q.getLastCode(), kCouldNotConnect);
    // Only the library's own text is expected. A line break would mean that a second message had
    // been joined to it.
    EXPECT_EQ(std::wstring(q.getErrorText()).find(L"\r\n"), std::wstring::npos) << q.getErrorText();
    // A later success on the same object clears the old failure.
    q.setUrl(Server().url("/data/5"));
    EXPECT_TRUE(q.perform());
    EXPECT_STREQ(q.getErrorText(), L"");
    EXPECT_EQ(q.getLastCode(), 0);
}

TEST_F(Http, HttpErrorStatusIsReportedWithItsBody)
{
    const int kCodes[] = {404, 500};
    for (int code : kCodes) {
        CCurlHttpQuery q(Server().url("/status/" + std::to_string(code)).c_str(), 0, 5000);
        EXPECT_TRUE(q.perform()) << code; // transport succeeded
        EXPECT_EQ(q.getResponseCode(), code);
        EXPECT_EQ(Body(q), "error " + std::to_string(code));
    }
}

TEST_F(Http, ResponseSizeIsCapped)
{
    CCurlHttpQuery q(Server().url("/data/50000").c_str(), 0, 5000);
    q.setMaxResponse(1000);
    EXPECT_FALSE(q.perform());
    EXPECT_EQ(q.getLastCode(), kWriteError);
    // What arrived before the limit may be kept, but the buffer must not grow beyond it.
    EXPECT_LE(q.getResponseSize(), 1000u);
    const std::wstring err = q.getErrorText();
    // The client's own reason comes first, then a line break and the library's text.
    EXPECT_EQ(err.rfind(L"response too large", 0), 0u) << err;
    EXPECT_NE(err.find(L"\r\n"), std::wstring::npos) << err;
}

TEST_F(Http, OnlyHttpAndHttpsAreSpoken)
{
    // The ftp and dict addresses use the port of the running server, so the failure comes from the
    // scheme and not from a refused connection.
    const std::string kUrls[] = {"file:///etc/hostname", "ftp://127.0.0.1:" + std::to_string(Server().port()) + "/",
                                 "dict://127.0.0.1:" + std::to_string(Server().port()) + "/"};
    for (const auto& url : kUrls) {
        CCurlHttpQuery q(url.c_str(), 1000, 3000);
        EXPECT_FALSE(q.perform()) << url;
        EXPECT_EQ(q.getLastCode(), kUnsupportedProtocol) << url;
        EXPECT_EQ(q.getResponseSize(), 0u) << url;
    }
}

TEST_F(Http, FailedTransferKeepsWhatArrived)
{
    // The reply announces 5000 bytes but breaks off after 1200. The part that arrived stays
    // readable, although the request counts as failed.
    CCurlHttpQuery q(Server().url("/cutonce/5000/1200").c_str(), 0, 5000);
    EXPECT_FALSE(q.perform());
    EXPECT_EQ(q.getLastCode(), kPartialFile);
    EXPECT_EQ(Body(q), Payload(1200));
    EXPECT_FALSE(q.isDone());
}

TEST_F(Http, UrlIsNormalisedBeforeSending)
{
    CCurlHttpQuery q(Server().url("/data/4?q=a b中").c_str(), 0, 5000);
    ASSERT_TRUE(q.perform()) << q.getErrorText();
    // The space becomes %20 and 中 its three UTF-8 bytes E4 B8 AD, while the question mark and the
    // equals sign stay as they are.
    EXPECT_NE(ServerLog().find("GET /data/4?q=a%20b%E4%B8%AD -"), std::string::npos) << ServerLog();
}

TEST_F(Http, VerboseTraceOnlyWhenAsked)
{
    // Installed before the quiet request, so an empty trace shows that a sink alone does not
    // switch tracing on.
    SetHttpTraceSink(&CaptureTrace);
    {
        CCurlHttpQuery quiet(Server().url("/data/5").c_str(), 0, 5000);
        ASSERT_TRUE(quiet.perform());
    }
    {
        std::lock_guard<std::mutex> g(g_traceMutex);
        EXPECT_TRUE(g_trace.empty());
    }
    CCurlHttpBase loud(Server().url("/data/5").c_str(), "", 0, 5000, true);
    ASSERT_TRUE(loud.perform());
    // Removed before the trace is read, so no later request adds to it.
    SetHttpTraceSink(nullptr);
    std::lock_guard<std::mutex> g(g_traceMutex);
    ASSERT_GE(g_trace.size(), 2u);
    // Entries come in pairs: a text that begins with "Type:" and then a bare line break.
    EXPECT_EQ(g_trace.size() % 2, 0u);
    for (std::size_t i = 0; i < g_trace.size(); i += 2) {
        EXPECT_EQ(g_trace[i].rfind(L"Type:", 0), 0u) << g_trace[i];
        EXPECT_EQ(g_trace[i + 1], L"\r\n");
    }
    g_trace.clear();
}

namespace {
// Calls perform again from inside its own transfer.
class Reentrant : public CCurlHttpQuery {
public:
    using CCurlHttpQuery::CCurlHttpQuery;
    std::size_t onWrite(const char* data, std::size_t size, std::size_t count) override
    {
        // Data can arrive in several pieces, so the flag limits the nested call to the first one.
        if (!nested) {
            nested = true;
            nestedResult = perform();
        }
        // The piece still goes to the base class. Without this the outer request would lose its
        // body.
        return CCurlHttpQuery::onWrite(data, size, count);
    }
    bool nested = false;
    bool nestedResult = false;
};
} // namespace

TEST_F(Http, PerformWhileBusyReturnsAtOnce)
{
    Reentrant r(Server().url("/data/2000").c_str(), 0, 5000);
    ASSERT_TRUE(r.perform()) << r.getErrorText();
    EXPECT_TRUE(r.nested);
    // The nested call reports success although it did nothing, so true from a busy object does not
    // mean that a transfer ran.
    EXPECT_TRUE(r.nestedResult);
    EXPECT_EQ(Body(r), Payload(2000)); // the nested call transferred nothing
}

TEST_F(Http, GlobalInitIsSafeFromManyThreads)
{
    std::vector<std::thread> threads;
    // Uses int and not bool: vector<bool> packs its elements into shared bits, so threads writing
    // to neighbours would race.
    std::vector<int> results(8, 0);
    for (int i = 0; i < 8; ++i) threads.emplace_back([&results, i] { results[i] = CurlGlobalInitOnce() ? 1 : 0; });
    for (auto& t : threads) t.join();
    for (int r : results) EXPECT_EQ(r, 1);
}

class Https : public ::testing::Test {
protected:
    // Makes one certificate and one server for the whole suite. If the certificate cannot be made,
    // s_server stays null and SetUp fails each test with a message.
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        s_cert = *s_dir / "cert.pem";
        const std::string key = *s_dir / "key.pem";
        if (f2test::MakeSelfSignedCert(s_cert, key)) s_server = new HttpServer(s_cert, key);
    }
    static void TearDownTestSuite()
    {
        // The server goes first, because the certificate and key it was given lie in the folder
        // that is deleted next.
        delete s_server;
        delete s_dir;
        s_server = nullptr;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server && s_server->ok()) << "no HTTPS server"; }

    static TempDir* s_dir;
    static HttpServer* s_server;
    static std::string s_cert;
};
TempDir* Https::s_dir = nullptr;
HttpServer* Https::s_server = nullptr;
std::string Https::s_cert;

TEST_F(Https, UnknownCaIsRefused)
{
    // The second argument of url asks for an https address.
    CCurlHttpQuery q(s_server->url("/data/100", true).c_str(), 2000, 5000);
    EXPECT_FALSE(q.perform());
    EXPECT_EQ(q.getLastCode(), kPeerFailedVerification);
    // The refusal comes during the handshake, before any of the body is received.
    EXPECT_EQ(q.getResponseSize(), 0u);
}

TEST_F(Https, NamedCaFileIsTrusted)
{
    CCurlHttpQuery q(s_server->url("/data/100", true).c_str(), 2000, 5000);
    // The certificate is self-signed, so it serves as its own CA file.
    q.setCaPath(s_cert);
    ASSERT_TRUE(q.perform()) << q.getErrorText();
    EXPECT_EQ(Body(q), Payload(100));
}

TEST_F(Https, HostNameIsVerifiedToo)
{
    // The certificate names 127.0.0.1 only; "localhost" reaches the same server.
    const std::string url = "https://localhost:" + std::to_string(s_server->port()) + "/data/100";
    CCurlHttpQuery q(url.c_str(), 2000, 5000);
    q.setCaPath(s_cert);
    // The CA file is the one accepted in the test above, so only the host name can cause this
    // failure.
    EXPECT_FALSE(q.perform());
    EXPECT_EQ(q.getLastCode(), kPeerFailedVerification) << q.getErrorText();
}

TEST_F(Https, DownloadProbesUseTheNamedCaFile)
{
    TempDir dir;
    const std::string path = dir / "secure.bin";
    CCurlHttpFile refused(Utf8ToWide(path), s_server->url("/data/3000", true).c_str(), "", 2000, 10000, false);
    EXPECT_FALSE(refused.perform());
    // A refused certificate must not leave a file behind, not even an empty one.
    EXPECT_FALSE(bvtest::PathExists(path));
    // Same path and address as before; only the CA file differs. It must reach the requests made
    // ahead of the download as well as the transfer itself.
    CCurlHttpFile f(Utf8ToWide(path), s_server->url("/data/3000", true).c_str(), s_cert.c_str(), 2000, 10000, false);
    ASSERT_TRUE(f.perform()) << f.getErrorText();
    EXPECT_EQ(bvtest::ReadBytes(path), Payload(3000));
    std::wstring name;
    EXPECT_TRUE(GetRemoteFileName(s_server->url("/disp/plain", true), name, s_cert));
    EXPECT_EQ(name, L"report.txt");
    // Failure shows as size 0, so a caller cannot tell it from an empty remote file.
    EXPECT_EQ(GetRemoteFileSize(s_server->url("/data/3000", true)), 0) << "no CA file, no answer";
}
