// The advertisement module's stand-in. It shows nothing of its own: it reports "ready"
// once from a thread of its own after a sink is set (as the maker's module reports
// from its network thread), keeps the user id, and opens a clicked link in the
// desktop's browser when, and only when, it is an http(s) address.

#include <mutex>
#include <string>
#include <thread>

#include "maker/Advertise.h"
#include "maker/ProductModule.h"
#include "win32/Spawn.h"
#include "win32/String.h"


namespace {

#define ADV_EXPORT extern "C" __attribute__((visibility("default")))

std::string ToUtf8(const std::wstring& text) { return Utf8Encode(text.c_str(), text.size()); }

// The desktop's opener, with an argument vector: the address is never read by a shell.
void OpenWithDesktop(const char* url)
{
    // Reaped on a thread of its own so that no zombie stays and the click does not wait.
    (void)bv::process::SpawnDetached({"xdg-open", url}, {.searchPath = true});
}

void (*g_opener)(const char* url) = OpenWithDesktop;

class Manager final : public AdvertiseManager {
public:
    ~Manager() { SetStatusSink(nullptr); }

    void Refresh() override { Report(L"ready"); }

    void OnClick(const wchar_t* id, const wchar_t* url, const wchar_t* extra) override
    {
        std::wstring link = url ? url : L"";
        if (maker::ProductModule::IsWebUrl(link)) g_opener(ToUtf8(link).c_str());
    }

    void SetStatusSink(IBLLAdvertiseMgrInterface* sink) override
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        if (worker_.joinable()) worker_.join();
        std::lock_guard<std::mutex> guard(lock_);
        sink_ = sink;
        stop_ = false;
        if (sink_) worker_ = std::thread([this] { Report(L"ready"); });
    }

    void SetUserId(const wchar_t* userId) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        userId_ = userId ? userId : L"";
    }

private:
    void Report(const wchar_t* status)
    {
        // The sink is called under the lock, so that SetStatusSink cannot return while a
        // call to the old sink is under way.
        std::lock_guard<std::mutex> guard(lock_);
        if (sink_ && !stop_) sink_->SetAdStatus(status);
    }

    std::mutex lock_;
    bool stop_ = false;
    IBLLAdvertiseMgrInterface* sink_ = nullptr;
    std::wstring userId_;
    std::thread worker_;
};

std::mutex g_managerLock;
Manager* g_manager = nullptr;

AdvertiseManager* Get(IBLLAdvertiseMgrInterface* owner)
{
    std::lock_guard<std::mutex> guard(g_managerLock);
    if (!g_manager) g_manager = new Manager();
    return g_manager;
}

void Release()
{
    Manager* manager = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_managerLock);
        manager = g_manager;
        g_manager = nullptr;
    }
    delete manager;
}

}  // namespace

ADV_EXPORT AdvertiseManager* getBLLAdvertiseMgrDLL(IBLLAdvertiseMgrInterface* owner) { return Get(owner); }
ADV_EXPORT AdvertiseManager* getBLLAdvertiseMgrDLL2(IBLLAdvertiseMgrInterface* owner) { return Get(owner); }
ADV_EXPORT void releaseBLLAdvertiseMgrDLL() { Release(); }
ADV_EXPORT void releaseBLLAdvertiseMgrDLL2() { Release(); }
// For tests: replaces the desktop's opener (null restores it).
ADV_EXPORT void advSetOpenerForTesting(void (*opener)(const char* url)) { g_opener = opener ? opener : OpenWithDesktop; }
