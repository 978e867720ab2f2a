// Pictures decoded on first use: nothing is decoded before a picture is asked for,
// each picture once however many threads ask, with the same pixels as decoding in
// place, and skins (and the windows drawn with them) take their picture when first
// measured or drawn.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "soui/SouiTestEnv.h"
#include "core/SPendingImage.h"
#include "core/SSkin.h"
#include "soui/render/ImgDecoderApi.h"

using namespace SOUI;

namespace {

using souitest::SouiTest;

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
            names.push_back(name);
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
    // The names of the pictures decoded so far, in order.
    std::vector<std::wstring> Names()
    {
        std::lock_guard<std::mutex> lock(m);
        return names;
    }

    bool anyThread = true;

private:
    std::mutex m;
    std::condition_variable changed;
    bool held = false;
    std::vector<std::thread::id> threads;
    std::vector<std::wstring> names;
};

class PendingImage : public SouiTest {
protected:
    void SetUp() override
    {
        SouiTest::SetUp();
        // The program's decoder.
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

TEST_F(PendingImage, PicturesAreDecodedOnFirstUseWithThePixelsOfDecodingInPlace)
{
    constexpr int kCount = 24;
    for (int i = 0; i < kCount; ++i)
        pictures->Add(L"PNG", L"P" + std::to_wstring(i), Picture(3 + i, 40 - i, i + 1));
    std::vector<std::shared_ptr<SPendingImage>> pending;
    for (int i = 0; i < kCount; ++i) pending.push_back(app->LoadImageOnUse(SStringW(L"PNG:P") + std::to_wstring(i).c_str()));
    EXPECT_TRUE(pictures->Names().empty()) << "nothing is decoded before it is asked for";
    // Asked for in another order than made: each is decoded when asked for, once.
    for (int k = 0; k < kCount; ++k) {
        const int i = (k * 7) % kCount;
        ASSERT_NE(pending[i], nullptr) << i;
        const size_t before = pictures->Names().size();  // the pictures asked for so far, and their copies below
        IBitmap* got = pending[i]->Get();
        ASSERT_NE(got, nullptr) << i;
        ASSERT_EQ(pictures->Names().size(), before + 1) << i;
        EXPECT_EQ(pictures->Names().back(), L"P" + std::to_wstring(i));
        CAutoRefPtr<IBitmap> inPlace;
        inPlace.Attach(app->LoadImage(SStringW(L"PNG:P") + std::to_wstring(i).c_str()));
        ASSERT_NE(inPlace, nullptr) << i;
        EXPECT_EQ(got->Width(), static_cast<UINT>(3 + i));
        EXPECT_TRUE(SamePixels(got, inPlace)) << i;
        EXPECT_EQ(pending[i]->Get(), got) << "every caller gets the same bitmap";
        EXPECT_EQ(pictures->Names().size(), before + 2) << "decoded once (and once in place)";
    }
    EXPECT_EQ(app->LoadImageOnUse(L"PNG:missing"), nullptr);
    // A resource that is no picture is found, but decodes to nothing.
    pictures->Add(L"PNG", L"broken", "not a picture");
    std::shared_ptr<SPendingImage> broken = app->LoadImageOnUse(L"PNG:broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->Get(), nullptr);
    EXPECT_EQ(broken->Get(), nullptr);
}

TEST_F(PendingImage, ThreadsAskingForOnePictureAtOnceGetItDecodedOnce)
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
    EXPECT_EQ(got[0]->Width(), 9u);
    for (IBitmap* g : got) EXPECT_EQ(g, got[0]);
    EXPECT_EQ(pictures->Threads().size(), 1u);
}

TEST_F(PendingImage, ProvidersBoundToTheirThreadDecodeAtOnce)
{
    pictures->anyThread = false;
    pictures->Add(L"PNG", L"here", Picture(4, 4, 9));
    std::shared_ptr<SPendingImage> image = app->LoadImageOnUse(L"PNG:here");
    ASSERT_NE(image, nullptr);
    const std::vector<std::thread::id> threads = pictures->Threads();
    ASSERT_EQ(threads.size(), 1u) << "decoded before the call returned";
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_EQ(image->Get()->Width(), 4u);
    EXPECT_EQ(pictures->Threads().size(), 1u);
}

TEST_F(PendingImage, SkinsTakeTheirPictureOnFirstUse)
{
    pictures->Add(L"PNG", L"states", Picture(40, 10, 7));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<skin><imglist name=\"two\" src=\"PNG:states\" states=\"2\"/>"
                                "<imgframe name=\"frame\" src=\"PNG:states\" margin=\"2,2,2,2\"/>"
                                "<imglist name=\"none\" src=\"PNG:nosuch\"/></skin>"));
    SSkinPool* pool = SSkinPoolMgr::Global().GetUserSkinPool();
    pool->LoadSkins(doc.first_child());
    EXPECT_TRUE(pictures->Names().empty()) << "loading the skins decodes nothing";
    ISkinObj* two = pool->GetSkin(L"two", 100);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetSkinSize().cx, 20);
    EXPECT_EQ(two->GetSkinSize().cy, 10);
    EXPECT_EQ(pictures->Names().size(), 1u) << "measured: decoded";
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

// A window shows the pictures of the skins it draws, each decoded when first drawn, and
// the skins it does not draw keep theirs undecoded.
TEST_F(PendingImage, AWindowDrawsItsSkinsPicturesDecodedWhenFirstDrawn)
{
    const struct {
        const wchar_t* name;
        uint32_t argb;
    } kPictures[] = {{L"left", 0xFFFF0000u}, {L"right", 0xFF0000FFu}, {L"later", 0xFF00FF00u}};
    std::string skins = "<skin>";
    for (const auto& p : kPictures) {
        pictures->Add(L"PNG", p.name, SolidPng(6, 6, p.argb));
        const std::string name(p.name, p.name + std::wcslen(p.name));
        skins += "<imglist name=\"" + name + "\" src=\"PNG:" + name + "\"/>";
    }
    skins += "</skin>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(skins.c_str()));
    SSkinPoolMgr::Global().GetUserSkinPool()->LoadSkins(doc.first_child());
    ASSERT_TRUE(pictures->Names().empty());
    auto host = MakeHost("<SOUI width=\"120\" height=\"60\"><root colorBkgnd=\"#FFFFFF\">"
                         "<img skin=\"left\" pos=\"10,10,50,50\"/><img skin=\"right\" pos=\"60,10,100,50\"/>"
                         "</root></SOUI>");
    ASSERT_NE(host, nullptr);
    // Stretched from 6 x 6 to 40 x 40: the middle of each is the picture's colour.
    EXPECT_EQ(Pixel(host->m_hWnd, 30, 30) & 0x00FFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(host->m_hWnd, 80, 30) & 0x00FFFFFF, 0x0000FFu);
    EXPECT_EQ(Pixel(host->m_hWnd, 55, 30) & 0x00FFFFFF, 0xFFFFFFu);
    std::vector<std::wstring> decoded = pictures->Names();
    std::sort(decoded.begin(), decoded.end());
    EXPECT_EQ(decoded, (std::vector<std::wstring>{L"left", L"right"})) << "each shown picture once, none other";
}

}  // namespace
