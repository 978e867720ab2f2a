// The picture control's downloads from a loopback server: the picture shown, the
// skin kept on a failed, refused or oversized download, a control destroyed while its
// download runs, and the attribute rules.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LoopbackHttp.h"
#include "UiControlsTest.h"
#include "controls/SImageWndEx.h"

using namespace SOUI;
using uictl::UiControlsTest;

namespace {

class PictureTest : public UiControlsTest {
protected:
    // The windows go before the application does.
    void TearDown() override
    {
        host.reset();
        UiControlsTest::TearDown();
    }
    SImageWndEx* Make(const std::string& attrs = "")
    {
        host = MakeHost("<SOUI width=\"120\" height=\"120\"><root colorBkgnd=\"#000000\">"
                        "<imgex name=\"pic\" pos=\"10,10,110,110\" " + attrs + "/></root></SOUI>");
        return host ? host->FindChildByName2<SImageWndEx>(L"pic") : nullptr;
    }
    // Pumps until the control's pool is idle and its message arrived (at most 10 s).
    static void WaitFor(const std::function<bool()>& done, int tries = 1000)
    {
        for (int i = 0; i < tries && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Pump();
        }
        Pump();
    }
    std::unique_ptr<SHostWnd> host;
};

}  // namespace

TEST_F(PictureTest, DownloadsAndShowsThePicture)
{
    bvtest::LoopbackHttp server;
    server.AddPage("/green.png", SolidPng(8, 8, 0xFF00C000), "image/png");
    server.AddPage("/text", "not a picture", "text/plain");
    ASSERT_TRUE(server.Start());
    SImageWndEx* pic = Make();
    ASSERT_NE(pic, nullptr);
    pic->SetUrl(S_CA2W(server.Url("/green.png").c_str()));
    WaitFor([&] { return pic->LoadedCount() == 1; });
    ASSERT_TRUE(pic->HasPicture());
    EXPECT_EQ(pic->LoadedCount(), 1);  // the message reached the control through its window id
    UpdateWindow(host->m_hWnd);
    EXPECT_EQ(Pixel(host->m_hWnd, 60, 60), 0xFF00C000u);  // stretched over the control
    EXPECT_EQ(Pixel(host->m_hWnd, 5, 5), 0xFF000000u);
    // A failed download: the previous picture goes and only the skin shows.
    const struct {
        std::string url;
    } kFailures[] = {
        {server.Url("/missing.png")},    // 404
        {server.Url("/text")},           // not decodable
        {"ftp://127.0.0.1/x.png"},       // not http(s)
        {"http://127.0.0.1:" + std::to_string(bvtest::ClosedLoopbackPort()) + "/x.png"},
    };
    for (const auto& f : kFailures) {
        pic->SetUrl(S_CA2W(server.Url("/green.png").c_str()));
        WaitFor([&] { return pic->HasPicture(); });
        ASSERT_TRUE(pic->HasPicture());
        pic->SetAttribute(L"url_retries", L"1");
        pic->SetUrl(S_CA2W(f.url.c_str()));
        WaitFor([&] { return !pic->HasPicture(); });
        EXPECT_FALSE(pic->HasPicture()) << f.url;
    }
}

TEST_F(PictureTest, OversizedDownloadShowsTheSkin)
{
    bvtest::LoopbackHttp server;
    // The same picture followed by padding: small padding still decodes, padding past
    // the limit is refused before decoding.
    std::string padded = SolidPng(8, 8, 0xFF00C000);
    std::string big = padded;
    padded.resize(padded.size() + 1024, '\0');
    big.resize(SImageWndEx::kMaxPictureBytes + 1024, '\0');
    server.AddPage("/padded.png", padded, "image/png");
    server.AddPage("/big.png", big, "image/png");
    ASSERT_TRUE(server.Start());
    SImageWndEx* pic = Make("url_retries=\"1\"");
    pic->SetUrl(S_CA2W(server.Url("/padded.png").c_str()));
    WaitFor([&] { return pic->HasPicture(); });
    ASSERT_TRUE(pic->HasPicture());
    pic->SetUrl(S_CA2W(server.Url("/big.png").c_str()));
    // The refusal comes only after the whole oversized answer went through the loopback,
    // which takes a while on a busy machine: wait for the second request and its end.
    WaitFor([&] { return server.Requests().size() == 2u && !pic->HasPicture(); }, 6000);
    EXPECT_FALSE(pic->HasPicture());
    WaitFor([&] { return pic->HasPicture(); }, 100);
    EXPECT_FALSE(pic->HasPicture());
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(PictureTest, ControlDestroyedBeforeItsDownloadEnds)
{
    bvtest::LoopbackHttp server;
    server.AddPage("/green.png", SolidPng(8, 8, 0xFF00C000), "image/png");
    ASSERT_TRUE(server.Start());
    SImageWndEx* pic = Make();
    const SWND id = pic->GetSwnd();
    pic->SetUrl(S_CA2W(server.Url("/green.png").c_str()));
    pic->DestroyWindow();  // the pool stops and waits; a posted message finds no control
    EXPECT_EQ(SWindow::GetWindowFromSwnd(id), nullptr);
    EXPECT_FALSE(SImageWndEx::DeliverLoadFileMessage(static_cast<LPARAM>(id)));
    ::PostMessageW(host->m_hWnd, LoadFileMessage, 0, static_cast<LPARAM>(id));
    Pump();
}

namespace {

// A server that answers one request with the start of a large picture and then a byte
// every 20 ms, until it is told to stop: a download that does not end by itself.
class TricklingServer {
public:
    TricklingServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_listener, 1) != 0) return;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) return;
            char buf[2048];
            (void)::recv(client, buf, sizeof(buf), 0);
            const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000000\r\n\r\n";
            bool open = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            while (open && !m_stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                open = ::send(client, "x", 1, MSG_NOSIGNAL) > 0;
            }
            ::close(client);
        });
    }
    ~TricklingServer()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace

TEST_F(PictureTest, DestroyingTheControlEndsItsDownload)
{
    TricklingServer server;
    ASSERT_NE(server.Port(), 0);
    SImageWndEx* pic = Make();
    pic->SetUrl(S_CA2W(("http://127.0.0.1:" + std::to_string(server.Port()) + "/slow.png").c_str()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the download is under way
    const auto start = std::chrono::steady_clock::now();
    pic->DestroyWindow();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The stopped task ends at its next block of data, long before the 30 s timeouts.
    EXPECT_LT(waited, std::chrono::seconds(5));
    Pump();
}

TEST_F(PictureTest, AttributesAndLocalFiles)
{
    SImageWndEx* pic = Make();
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT want;
    } kAttrs[] = {
        {L"shape", L"circle", S_OK}, {L"shape", L"Circle", E_FAIL}, {L"filter", L"low", S_OK},
        {L"filter", L"best", E_FAIL}, {L"keepSkinRatio", L"False", S_OK}, {L"url_toconn", L"0x10", S_FALSE},
    };
    for (const auto& a : kAttrs) EXPECT_EQ(pic->SetAttribute(a.name, a.value), a.want) << a.name << "=" << a.value;
    // A local picture, cropped to a circle: the corners stay transparent.
    const std::string path = ::testing::TempDir() + "/imgex_local.png";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string png = SolidPng(40, 40, 0xFF00C000);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    pic->SetUrl(S_CA2W(("file://" + path).c_str()));
    WaitFor([&] { return pic->LoadedCount() == 1; });
    ASSERT_TRUE(pic->HasPicture());
    UpdateWindow(host->m_hWnd);
    EXPECT_EQ(Pixel(host->m_hWnd, 60, 60), 0xFF00C000u);
    EXPECT_EQ(Pixel(host->m_hWnd, 11, 11), 0xFF000000u);  // outside the ellipse
    // Clipped to the window's ellipse as well.
    pic->SetAttribute(L"wndShapeChange", L"1");
    UpdateWindow(host->m_hWnd);
    EXPECT_EQ(Pixel(host->m_hWnd, 60, 60), 0xFF00C000u);
    EXPECT_EQ(Pixel(host->m_hWnd, 12, 12), 0xFF000000u);
    // The prefix written in capitals passes the test but is not removed: no picture.
    pic->SetUrl(S_CA2W(("FILE://" + path).c_str()));
    WaitFor([&] { return !pic->HasPicture(); });
    EXPECT_FALSE(pic->HasPicture());
    // With url_changeLoad the same URL is not fetched again.
    pic->SetAttribute(L"url_changeLoad", L"1");
    pic->SetUrl(S_CA2W(("file://" + path).c_str()));
    WaitFor([&] { return pic->HasPicture(); });
    ASSERT_TRUE(pic->HasPicture());
    pic->SetUrl(S_CA2W(("file://" + path).c_str()));
    EXPECT_TRUE(pic->HasPicture());
    // An empty URL drops the picture at once.
    pic->SetUrl(L"");
    EXPECT_FALSE(pic->HasPicture());
}
