// Pictures decoded ahead on worker threads: the same pixels as decoding in place, the
// picture taken by whoever needs it first (a worker, or the caller when no worker has
// begun it), decoded once however many threads ask, and skins that take their picture on
// first use.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "soui/SouiTestEnv.h"
#include "core/SImageAhead.h"
#include "core/SSkin.h"
#include "soui/render/ImgDecoderApi.h"

using namespace SOUI;

namespace {

using souitest::SouiTest;
using Clock = std::chrono::steady_clock;

// A provider whose pictures may be decoded on any thread, that records which threads
// decode and can hold a decoding until it is let go.
class RecordingProvider : public souitest::MemoryProvider {
public:
    using MemoryProvider::MemoryProvider;
    BOOL LoadsImagesOnAnyThread() const override { return anyThread; }
    IBitmap* LoadImage(LPCWSTR type, LPCWSTR name) override
    {
        {
            std::unique_lock<std::mutex> lock(m);
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
            changed.wait(lock, [this] { return !held; });
        }
        return MemoryProvider::LoadImage(type, name);
    }
    void Hold()
    {
        std::lock_guard<std::mutex> lock(m);
        held = true;
    }
    void Let()
    {
        std::lock_guard<std::mutex> lock(m);
        held = false;
        changed.notify_all();
    }
    // Waits until n decodings have begun; false after a generous deadline.
    bool WaitBegun(size_t n)
    {
        std::unique_lock<std::mutex> lock(m);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return threads.size() >= n; });
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m);
        return threads;
    }

    bool anyThread = true;

private:
    std::mutex m;
    std::condition_variable changed;
    bool held = false;
    std::vector<std::thread::id> threads;
};

class ImageAhead : public SouiTest {
protected:
    void SetUp() override
    {
        SouiTest::SetUp();
        // The program's decoder, which the workers use.
        CAutoRefPtr<IImgDecoderFactory> decoders;
        ASSERT_TRUE(CreateImgDecoderFactory_Pixbuf(&decoders));
        factory->SetImgDecoderFactory(decoders);
        pictures.Attach(new RecordingProvider(factory));
        app->AddResProvider(pictures, nullptr);
    }
    void TearDown() override
    {
        pictures->Let();  // nothing stays held
        SouiTest::TearDown();
        pictures = nullptr;
    }
    // A picture of w x h pixels with a pattern of its own (so pixels can be compared).
    static std::string Picture(int w, int h, int seed)
    {
        return SolidPng(w, h, 0xFF000000u | static_cast<uint32_t>(seed * 2654435761u & 0xFFFFFF));
    }
    static bool SamePixels(IBitmap* a, IBitmap* b)
    {
        if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return false;
        return std::memcmp(a->GetPixelBits(), b->GetPixelBits(), size_t{4} * a->Width() * a->Height()) == 0;
    }

    CAutoRefPtr<RecordingProvider> pictures;
};

TEST_F(ImageAhead, PicturesDecodedAheadMatchThoseDecodedInPlace)
{
    constexpr int kCount = 24;
    for (int i = 0; i < kCount; ++i)
        pictures->Add(L"PNG", L"P" + std::to_wstring(i), Picture(3 + i, 40 - i, i + 1));
    std::vector<std::shared_ptr<SPendingImage>> ahead;
    for (int i = 0; i < kCount; ++i) ahead.push_back(app->LoadImageAhead(SStringW(L"PNG:P") + std::to_wstring(i).c_str()));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_NE(ahead[i], nullptr) << i;
        CAutoRefPtr<IBitmap> inPlace;
        inPlace.Attach(app->LoadImage(SStringW(L"PNG:P") + std::to_wstring(i).c_str()));
        ASSERT_NE(inPlace, nullptr) << i;
        EXPECT_EQ(ahead[i]->Get()->Width(), static_cast<UINT>(3 + i));
        EXPECT_TRUE(SamePixels(ahead[i]->Get(), inPlace)) << i;
        EXPECT_EQ(ahead[i]->Get(), ahead[i]->Get()) << "every caller gets the same bitmap";
    }
    EXPECT_EQ(app->LoadImageAhead(L"PNG:missing"), nullptr);
    // A resource that is no picture is found, but decodes to nothing.
    pictures->Add(L"PNG", L"broken", "not a picture");
    std::shared_ptr<SPendingImage> broken = app->LoadImageAhead(L"PNG:broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->Get(), nullptr);
}

TEST_F(ImageAhead, WorkersDecodeWithoutBeingAsked)
{
    constexpr size_t kCount = 6;
    for (size_t i = 0; i < kCount; ++i) pictures->Add(L"PNG", L"W" + std::to_wstring(i), Picture(8, 8, int(i)));
    std::vector<std::shared_ptr<SPendingImage>> ahead;
    for (size_t i = 0; i < kCount; ++i) ahead.push_back(app->LoadImageAhead(SStringW(L"PNG:W") + std::to_wstring(i).c_str()));
    ASSERT_TRUE(pictures->WaitBegun(kCount)) << "the workers did not decode the pictures by themselves";
    std::set<std::thread::id> threads;
    for (std::thread::id t : pictures->Threads()) {
        EXPECT_NE(t, std::this_thread::get_id());
        threads.insert(t);
    }
    EXPECT_LE(threads.size(), 2u) << "a small pool, not a thread per picture";
    for (auto& image : ahead) EXPECT_NE(image->Get(), nullptr);
    EXPECT_EQ(pictures->Threads().size(), kCount) << "each picture is decoded once";
}

TEST_F(ImageAhead, APictureNoWorkerHasBegunIsDecodedByItsCaller)
{
    pictures->Add(L"PNG", L"A", Picture(5, 5, 1));
    pictures->Add(L"PNG", L"B", Picture(6, 6, 2));
    pictures->Add(L"PNG", L"C", Picture(7, 7, 3));
    SImageDecodeQueue queue(1);
    pictures->Hold();
    auto a = std::make_shared<SPendingImage>(pictures, L"PNG", L"A");
    auto b = std::make_shared<SPendingImage>(pictures, L"PNG", L"B");
    auto c = std::make_shared<SPendingImage>(pictures, L"PNG", L"C");
    queue.Add(a);
    ASSERT_TRUE(pictures->WaitBegun(1));  // the one worker is busy with A
    queue.Add(b);
    queue.Add(c);
    // C is asked for while the worker still holds A: the caller decodes it, never
    // waiting behind the queue.
    std::thread asker([&] { EXPECT_EQ(c->Get()->Width(), 7u); });
    ASSERT_TRUE(pictures->WaitBegun(2));
    pictures->Let();
    asker.join();
    EXPECT_EQ(a->Get()->Width(), 5u);
    EXPECT_EQ(b->Get()->Width(), 6u);
    const std::vector<std::thread::id> threads = pictures->Threads();
    ASSERT_EQ(threads.size(), 3u) << "each picture is decoded once";
    EXPECT_NE(threads[1], threads[0]) << "C was decoded by its caller, not by the busy worker";
}

TEST_F(ImageAhead, ThreadsAskingForOnePictureAtOnceGetItDecodedOnce)
{
    pictures->Add(L"PNG", L"one", Picture(9, 4, 5));
    pictures->Hold();
    auto image = std::make_shared<SPendingImage>(pictures, L"PNG", L"one");
    std::vector<std::thread> askers;
    std::vector<IBitmap*> got(6, nullptr);
    for (size_t i = 0; i < got.size(); ++i) askers.emplace_back([&, i] { got[i] = image->Get(); });
    ASSERT_TRUE(pictures->WaitBegun(1));
    pictures->Let();
    for (auto& t : askers) t.join();
    ASSERT_NE(got[0], nullptr);
    for (IBitmap* g : got) EXPECT_EQ(g, got[0]);
    EXPECT_EQ(pictures->Threads().size(), 1u);
}

TEST_F(ImageAhead, AQueueEndedWhileDecodingLosesNoPicture)
{
    pictures->Add(L"PNG", L"A", Picture(5, 5, 1));
    pictures->Add(L"PNG", L"B", Picture(6, 6, 2));
    auto a = std::make_shared<SPendingImage>(pictures, L"PNG", L"A");
    auto b = std::make_shared<SPendingImage>(pictures, L"PNG", L"B");
    auto queue = std::make_unique<SImageDecodeQueue>(1);
    pictures->Hold();
    queue->Add(a);
    ASSERT_TRUE(pictures->WaitBegun(1));
    queue->Add(b);
    // The queue's end waits for the picture its worker is decoding; B, left in the
    // queue or taken by the worker before the end, is decoded either way.
    std::thread ender([&] { queue.reset(); });
    pictures->Let();
    ender.join();
    EXPECT_EQ(a->Get()->Width(), 5u);
    EXPECT_EQ(b->Get()->Width(), 6u);
    EXPECT_EQ(pictures->Threads().size(), 2u) << "each picture is decoded once";
}

TEST_F(ImageAhead, ProvidersBoundToTheirThreadDecodeAtOnce)
{
    pictures->anyThread = false;
    pictures->Add(L"PNG", L"here", Picture(4, 4, 9));
    std::shared_ptr<SPendingImage> image = app->LoadImageAhead(L"PNG:here");
    ASSERT_NE(image, nullptr);
    const std::vector<std::thread::id> threads = pictures->Threads();
    ASSERT_EQ(threads.size(), 1u) << "decoded before the call returned";
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_EQ(image->Get()->Width(), 4u);
}

TEST_F(ImageAhead, SkinsTakeTheirPictureOnFirstUse)
{
    pictures->Add(L"PNG", L"states", Picture(40, 10, 7));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<skin><imglist name=\"two\" src=\"PNG:states\" states=\"2\"/>"
                                "<imgframe name=\"frame\" src=\"PNG:states\" margin=\"2,2,2,2\"/>"
                                "<imglist name=\"none\" src=\"PNG:nosuch\"/></skin>"));
    SSkinPool* pool = SSkinPoolMgr::Global().GetUserSkinPool();
    pool->LoadSkins(doc.first_child());
    ISkinObj* two = pool->GetSkin(L"two", 100);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetSkinSize().cx, 20);
    EXPECT_EQ(two->GetSkinSize().cy, 10);
    auto* list = dynamic_cast<SSkinImgList*>(two);
    ASSERT_NE(list, nullptr);
    CAutoRefPtr<IBitmap> inPlace;
    inPlace.Attach(app->LoadImage(L"PNG:states"));
    EXPECT_TRUE(SamePixels(list->GetImage(), inPlace));
    // A scaled copy made before or after the first use draws from the same picture.
    ISkinObj* frame = pool->GetSkin(L"frame", 150);
    ASSERT_NE(frame, nullptr);
    auto* frameList = dynamic_cast<SSkinImgList*>(frame);
    ASSERT_NE(frameList, nullptr);
    EXPECT_TRUE(SamePixels(frameList->GetImage(), inPlace));
    EXPECT_EQ(frame->GetSkinSize().cx, 60);
    ISkinObj* none = pool->GetSkin(L"none", 100);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(dynamic_cast<SSkinImgList*>(none)->GetImage(), nullptr) << "a missing picture draws nothing";
    EXPECT_EQ(none->GetSkinSize().cx, 0);
}

}  // namespace
