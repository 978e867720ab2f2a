// The advertisement module: its four entry points, statuses from a thread of its own,
// and clicks that open only http(s) links.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "maker/Advertise.h"
#include "win32/Module.h"

namespace {

// Records what the module reports. Statuses arrive on the module's own thread while the test reads
// from its own, so the mutex guards both vectors, and entry i of one belongs to entry i of the
// other.
class Sink : public IBLLAdvertiseMgrInterface {
public:
    void SetAdStatus(const wchar_t* status) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // A null status is stored as an empty string, because building a std::wstring from null is
        // undefined.
        statuses.push_back(status ? status : L"");
        threads.push_back(std::this_thread::get_id());
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return statuses.size();
    }
    bool WaitFor(size_t n)
    {
        // Polls in 1 ms steps, up to 5000 times, so a missing status fails the test after some
        // five seconds instead of hanging it.
        for (int i = 0; i < 5000 && Count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Count() >= n;
    }
    std::mutex lock;
    std::vector<std::wstring> statuses;
    std::vector<std::thread::id> threads;
};

// The opener is a plain function pointer and can carry no state, so the links it receives land in
// this global, which the test clears first.
std::vector<std::string> g_opened;
void RecordOpen(const char* url) { g_opened.push_back(url); }

// Keeps the library loaded for one test. Pointers from Get stay valid only while this object
// lives.
struct Module {
    HMODULE handle = LoadLibraryW(L"./adv.dll");
    ~Module()
    {
        if (handle) FreeLibrary(handle);
    }
    template <typename Fn>
    Fn Get(const char* name)
    {
        return reinterpret_cast<Fn>(GetProcAddress(handle, name));
    }
};

TEST(AdvModule, OffersTheFourEntryPoints)
{
    Module m;
    ASSERT_NE(m.handle, nullptr);
    for (const char* name : {"getBLLAdvertiseMgrDLL", "getBLLAdvertiseMgrDLL2", "releaseBLLAdvertiseMgrDLL",
                             "releaseBLLAdvertiseMgrDLL2"})
        EXPECT_NE(m.Get<void (*)()>(name), nullptr) << name;
}

TEST(AdvModule, ReportsFromItsOwnThreadUntilReleased)
{
    Module m;
    ASSERT_NE(m.handle, nullptr);
    auto get = m.Get<GetBLLAdvertiseMgrFn>("getBLLAdvertiseMgrDLL");
    auto release = m.Get<ReleaseBLLAdvertiseMgrFn>("releaseBLLAdvertiseMgrDLL");
    Sink sink;
    AdvertiseManager* manager = get(&sink);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(get(&sink), manager);  // one manager per process
    manager->SetStatusSink(&sink);
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(sink.statuses[0], L"ready");
    EXPECT_NE(sink.threads[0], std::this_thread::get_id());
    manager->SetUserId(L"user-1");
    manager->SetUserId(nullptr);
    // A cleared sink hears nothing more.
    manager->SetStatusSink(nullptr);
    manager->Refresh();
    // Still one status: neither the second get, the user ids nor the Refresh after clearing the
    // sink added another.
    EXPECT_EQ(sink.Count(), 1u);
    release();
    // A new manager after the release starts clean.
    Sink second;
    AdvertiseManager* again = get(&second);
    again->SetStatusSink(&second);
    ASSERT_TRUE(second.WaitFor(1));
    release();
    EXPECT_EQ(sink.Count(), 1u);
}

TEST(AdvModule, OpensOnlyWebLinks)
{
    Module m;
    ASSERT_NE(m.handle, nullptr);
    auto setOpener = m.Get<void (*)(void (*)(const char*))>("advSetOpenerForTesting");
    ASSERT_NE(setOpener, nullptr);
    // Replaces the real opener before the first click, so the test starts no browser.
    setOpener(RecordOpen);
    auto get = m.Get<GetBLLAdvertiseMgrFn>("getBLLAdvertiseMgrDLL");
    auto release = m.Get<ReleaseBLLAdvertiseMgrFn>("releaseBLLAdvertiseMgrDLL");
    Sink sink;
    AdvertiseManager* manager = get(&sink);
    g_opened.clear();
    // The first and last links pass: the scheme matches in either case, and 点 (U+70B9) reaches the
    // opener as the UTF-8 bytes E7 82 B9. Other schemes, a missing host, a line break, an empty
    // link and null open nothing.
    const wchar_t* links[] = {L"https://ads.example/点?a=1", L"file:///etc/passwd", L"javascript:alert(1)",
                              L"http://", L"http://a.example/\n--x", L"brevindo://open", L"", nullptr,
                              L"HTTP://B.example"};
    for (const wchar_t* link : links) manager->OnClick(L"id", link, L"");
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://ads.example/\xE7\x82\xB9?a=1", "HTTP://B.example"}));
    release();
    setOpener(nullptr);
}

}  // namespace
