// The crash report: the form and its exception text, one post at most, only with an
// endpoint, percent-encoded, and the server's answer (or the error) shown.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CurlHttp.h"
#include "DumpCatchUpload.h"
#include "ProductSettings.h"
#include "TextUtil.h"
#include "win32/Headless.h"
#include "win32/MessageBox.h"

namespace {

struct Box {
    std::wstring text, caption;
};

// Points the log-upload endpoint at a test server for one test and puts it back after.
class CrashReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        servicestest::Provider();
        saved = GetLogUploadEndpoint();
        server.AddPage("/DoLoadLog.php", "已收到 report #1", "text/plain; charset=utf-8");
        ASSERT_TRUE(server.Start());
        bv::headless::SetMessageBoxScript([this](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
            boxes.push_back({text, caption});
            return IDOK;
        });
    }
    void TearDown() override
    {
        bv::headless::SetMessageBoxScript(nullptr);
        SetLogUploadEndpoint(saved);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(server.Port()); }

    std::string saved;
    bvtest::LoopbackHttp server;
    std::vector<Box> boxes;
};

TEST(CrashReportText, FormatsTheExceptionRecord)
{
    const std::string text = FormatExceptionRecord(0xC0000005u, 0, reinterpret_cast<void*>(0x7ff6a1b2c3d4ull), 2);
    EXPECT_EQ(text,
              "ExceptionCode:0xc0000005,ExceptionFlags:0x00000000,ExceptionAddress:0x00007FF6A1B2C3D4,"
              "NumberParameters:0x00000002\n\n\n");
}

TEST_F(CrashReport, BuildsTheFormWithOrWithoutTheRecord)
{
    EXCEPTION_RECORD record{0xC0000005u, 0, nullptr, reinterpret_cast<void*>(0x1000), 2};
    EXCEPTION_POINTERS pointers{&record, nullptr};
    const auto with = CBLLDumpCatchUpload::BuildForm(&pointers, "fault in worker");
    EXPECT_EQ(with.at("exception"), "fault in worker" + FormatExceptionRecord(0xC0000005u, 0, reinterpret_cast<void*>(0x1000), 2));
    EXPECT_EQ(with.at("uid"), "u-7");
    EXPECT_EQ(with.at("vform"), "Brevindo 306");
    EXPECT_EQ(with.at("mcode"), "");
    EXPECT_EQ(with.size(), 4u);

    const auto without = CBLLDumpCatchUpload::BuildForm(nullptr, "plain message");
    EXPECT_EQ(without.at("exception"), "plain message");
    // Invalid narrow text is replaced, never passed on broken.
    const auto broken = CBLLDumpCatchUpload::BuildForm(nullptr, "bad \xff\xfe text");
    EXPECT_TRUE(IsUtf8(broken.at("exception")));
}

TEST_F(CrashReport, PostsOnceEncodedAndShowsTheAnswer)
{
    SetLogUploadEndpoint(Base());
    CBLLDumpCatchUpload report;
    EXPECT_EQ(report.OnCrash(nullptr, "a=1&b=2 100%"), 1);
    EXPECT_EQ(report.OnCrash(nullptr, "second fault"), 1);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/DoLoadLog.php");
    // Keys in order, values percent-encoded: the text's "&" and "=" stay inside its value.
    EXPECT_EQ(requests[0].body, "exception=a%3D1%26b%3D2%20100%25&mcode=&uid=u-7&vform=Brevindo%20306");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"提示");
    EXPECT_EQ(boxes[0].text, L"已收到 report #1");
}

TEST_F(CrashReport, ShowsTheErrorOfAFailedPost)
{
    SetLogUploadEndpoint("http://127.0.0.1:" + std::to_string(bvtest::ClosedLoopbackPort()));
    CBLLDumpCatchUpload report;
    EXPECT_EQ(report.OnCrash(nullptr, "fault"), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"错误");
    EXPECT_FALSE(boxes[0].text.empty());
    // Not retried, and a later fault reports nothing.
    EXPECT_EQ(report.OnCrash(nullptr, "fault"), 1);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(CrashReport, GivesUpOnAServerThatNeverAnswers)
{
    bvtest::SilentLoopbackPort silent;
    ASSERT_TRUE(silent.Open());
    SetLogUploadEndpoint("http://127.0.0.1:" + std::to_string(silent.Port()));
    CBLLDumpCatchUpload report;
    std::promise<int> answered;
    std::future<int> answer = answered.get_future();
    std::thread crashing([&] { answered.set_value(report.OnCrash(nullptr, "fault")); });
    // The limits are a few seconds; a minute is far more than any busy machine needs.
    const bool returned = answer.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!returned) silent.Close();  // resets the connection, so the hung post ends
    crashing.join();
    ASSERT_TRUE(returned) << "the report waited for the silent server without a limit";
    EXPECT_EQ(answer.get(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"错误");
    EXPECT_FALSE(boxes[0].text.empty());
}

TEST_F(CrashReport, WithoutAnEndpointNothingIsPostedOrShown)
{
    SetLogUploadEndpoint("");
    CBLLDumpCatchUpload report;
    EXPECT_EQ(report.OnCrash(nullptr, "fault"), 1);
    EXPECT_EQ(report.CallCount(), 1);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
