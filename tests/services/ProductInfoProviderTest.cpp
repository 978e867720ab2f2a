// The product module's system side: answers from the settings in the application data
// folder, maker page addresses, and usage events that reach the endpoint only when
// reports are on.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "CurlHttp.h"
#include "ProductSettings.h"

namespace {

using servicestest::Once;
using servicestest::Provider;

TEST(ProductInfoProvider, AnswersFromTheSettings)
{
    auto& p = Provider();
    EXPECT_EQ(p.CurrentVersion(), L"306");
    EXPECT_EQ(p.LatestVersion(), L"307");
    EXPECT_EQ(p.VersionInfo(), L"Brevindo 306");
    EXPECT_EQ(p.UserId(), L"u-7");
    EXPECT_EQ(p.UsageReportSwitch(), L"1");
    EXPECT_FALSE(p.AdsAllowed());  // not set: off
    EXPECT_EQ(p.GetConfigValue(L"ForceUpdate"), L"");
    EXPECT_EQ(p.AdPageUrl(), L"https://ads.example/");
    EXPECT_EQ(p.AppServerUrl(), L"");
    EXPECT_FALSE(p.Start(nullptr));
    EXPECT_EQ(GetLogUploadEndpoint(), "https://logs.example");
}

TEST(ProductInfoProvider, BuildsMakerPageAddresses)
{
    auto& p = Provider();
    const struct {
        const wchar_t* json;
        const wchar_t* page;
        const wchar_t* base;
        const wchar_t* want;
    } kCases[] = {
        {L"{\"theme\":\"default\",\"dev\":\"soui\"}", L"Index/Ad/newClientAd?", L"https://ads.example/",
         L"https://ads.example/Index/Ad/newClientAd?param=%7B%22theme%22%3A%22default%22%2C%22dev%22%3A%22soui%22%7D"},
        {L"{}", L"Index/Ad/newClientAd?", L"https://ads.example", L"https://ads.example/Index/Ad/newClientAd?param=%7B%7D"},
        {L"\"&x=1 主题\"", L"p?", L"http://a", L"http://a/p?param=%22%26x%3D1%20%E4%B8%BB%E9%A2%98%22"},
        {L"{}", L"Index/Ad/newClientAd?", L"", L""},                      // no endpoint set
        {L"{}", L"Index/Ad/newClientAd?", L"file:///etc/", L""},
        {L"{}", L"x#y?", L"https://ads.example/", L""},                  // no fragment in a path
        {L"{}", L"a b?", L"https://ads.example/", L""},
    };
    for (const auto& c : kCases) EXPECT_EQ(p.BuildPageUrl(c.json, c.page, c.base), c.want) << c.page << " " << c.base;

    EXPECT_EQ(p.MakerPageUrl(L"Orvelle音频人声分离软件", L"pc_button", L""), L"");
    EXPECT_EQ(p.MakerPageUrl(L"T", L"pc_menu", L"javascript:x"), L"");
    std::wstring url = p.MakerPageUrl(L"A&B", L"pc_button", L"https://app.example/page");
    EXPECT_EQ(url.rfind(L"https://app.example/page?", 0), 0u) << std::string(url.begin(), url.end());
    EXPECT_NE(url.find(L"product=A%26B"), std::wstring::npos);
    EXPECT_NE(url.find(L"source=pc_button"), std::wstring::npos);
    // Without an endpoint nothing is opened (and nothing fails).
    p.OpenMakerPage(L"T", L"pc_button", 0, L"");
}

// Runs last in this file: it releases the provider.
TEST(ProductInfoProvider, SendsUsageEventsAndStopsAtRelease)
{
    auto& p = Provider();
    p.SendLog(L"1", L"{\"event\":\"start\",\"n\":\"é\"}");
    p.SendLog(L"1", L"{\"event\":\"stop\"}");
    p.Release();  // sends what was given
    auto requests = Once().usage.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/usage");
    EXPECT_EQ(requests[0].body, "data=%7B%22event%22%3A%22start%22%2C%22n%22%3A%22%C3%A9%22%7D&type=1");
    EXPECT_EQ(requests[1].body, "data=%7B%22event%22%3A%22stop%22%7D&type=1");
    // After the release, events are dropped.
    p.SendLog(L"1", L"{}");
    p.Release();
    EXPECT_EQ(Once().usage.Requests().size(), 2u);
}

}  // namespace
