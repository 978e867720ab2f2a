// The usage events' smaller facilities: the records' array setters, the test of the
// usage-report switch, and the relay of a log given as JSON text. What reaches the
// product module's log sink is read at a usage endpoint of the test's own.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

#include "LoopbackHttp.h"
#include "ProductSettings.h"
#include "UsageEvents.h"

namespace {

// The form field's text: "%XX" escapes and "+" decoded.
std::string FormDecode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound i + 2 < size() lets an escape end exactly at the last character, while a
        // cut-off one such as "%4" is copied as it stands. The casts matter because isxdigit is
        // undefined for negative char values, and checking both digits first means stoi cannot
        // throw.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            // With the loop's own increment this steps over three characters. "%C3%A9" thus
            // becomes the two bytes C3 A9, which together are one UTF-8 letter.
            i += 2;
        } else {
            out.push_back(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return out;
}

// Points the provider at a usage endpoint of its own for the test's lifetime, with the
// given switch, and back to the folder's settings afterwards.
class UsageSink : public testing::Test {
protected:
    void SetUp() override
    {
        servicestest::Once();
        usage.AddPage("/log", "ok", "text/plain");
        ASSERT_TRUE(usage.Start());
        // Must be read before a test calls UseSwitch, which overwrites the same file; TearDown
        // writes this text back.
        original = ReadSettings();
    }
    void TearDown() override
    {
        // The file goes first, then the reload, since the provider keeps its old settings until it
        // is told to read them again.
        WriteSettings(original);
        ProductInfoProvider::Instance().ReloadForTests();
    }
    void UseSwitch(const std::string& value)
    {
        // Replaces the whole file, so the other keys of the shared settings are absent until
        // TearDown.
        WriteSettings("[product]\nUsageReport=" + value + "\nUsageServer=" + usage.Url("/log") + "\n");
        ProductInfoProvider::Instance().ReloadForTests();
    }
    // The events the endpoint received so far, as (type, JSON); reloading sends the ones
    // still queued first.
    std::vector<std::pair<std::string, std::string>> Received()
    {
        ProductInfoProvider::Instance().ReloadForTests();
        std::vector<std::pair<std::string, std::string>> events;
        for (const auto& r : usage.Requests()) {
            // An "&" inside the JSON arrives as "%26", so this finds the real separator. In
            // "data=%7B%7D&type=2" amp is 11: the type starts at 11 + 6, and the JSON is the 6
            // characters from 5.
            const std::size_t amp = r.body.rfind("&type=");
            if (r.body.rfind("data=", 0) != 0 || amp == std::string::npos) continue;
            events.emplace_back(FormDecode(r.body.substr(amp + 6)), FormDecode(r.body.substr(5, amp - 5)));
        }
        return events;
    }
    static std::string Path() { return servicestest::Once().data.File("Brevindo/product.ini"); }
    static std::string ReadSettings()
    {
        std::ifstream in(Path());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // ASSERT_TRUE returns from the function on failure, so this helper has to stay void.
    static void WriteSettings(const std::string& text) { ASSERT_TRUE(bvtest::WriteText(Path(), text)); }

    bvtest::LoopbackHttp usage;
    std::string original;
};

TEST_F(UsageSink, TheSwitchIsOnOnlyForExactlyOne)
{
    // "11" and "01" rule out a prefix match and a numeric comparison.
    const struct {
        const char* value;
        bool on;
    } kCases[] = {{"1", true}, {"0", false}, {"", false}, {"11", false}, {"01", false}, {"true", false}};
    for (const auto& c : kCases) {
        UseSwitch(c.value);
        EXPECT_EQ(UsageReportsOn(), c.on) << '"' << c.value << '"';
    }
}

TEST_F(UsageSink, RecordsCarryTextArraysAndObjectArraysInExtData)
{
    CqJsonCpp first, second;
    first.SetValue(L"name", L"a.mp3");
    second.SetValue(L"name", L"b \"q\".flac");
    CCodeData record;
    // Paths are set before files, yet the expected text has "files" first: keys come out sorted,
    // not in call order.
    record.SetType(L"process")
        .SetExtStringArray(L"paths", {L"/x/a.mp3", L"主题"})
        .SetExtObjectArray(L"files", {first, second});
    EXPECT_EQ(record.ToJson(),
              "{\"ext_data\":{\"files\":[{\"name\":\"a.mp3\"},{\"name\":\"b \\\"q\\\".flac\"}],"
              "\"paths\":[\"/x/a.mp3\",\"\xE4\xB8\xBB\xE9\xA2\x98\"]},\"type\":\"process\"}");
}

TEST_F(UsageSink, TheRelaySendsTheContentUnderItsType)
{
    UseSwitch("1");
    // With fillWindow on, a missing or empty "window" becomes "MainWnd" and a given one stays. The
    // refused rows cover comments, trailing text, a type that is no string, content that is no
    // object, and a missing type.
    const struct {
        const char* json;
        bool fillWindow;
        bool sent;
        const char* type;
        const char* content;
    } kCases[] = {
        {R"({"log_type":"2","log_content":{"window":"","button":"b"}})", true, true, "2",
         R"({"button":"b","window":"MainWnd"})"},
        {R"({"log_type":"2","log_content":{"button":"b"}})", true, true, "2", R"({"button":"b","window":"MainWnd"})"},
        {R"({"log_type":"3","log_content":{"window":"Opt"}})", true, true, "3", R"({"window":"Opt"})"},
        {R"({"log_type":"2","log_content":{"window":""}})", false, true, "2", R"({"window":""})"},
        {R"(/* note */ {"log_type":"2","log_content":{}})", true, false, "", ""},
        {R"({"log_type":"2","log_content":{}} trailing)", true, false, "", ""},
        {R"({"log_type":2,"log_content":{}})", true, false, "", ""},
        {R"({"log_type":"2","log_content":"text"})", true, false, "", ""},
        {R"({"log_content":{}})", true, false, "", ""},
        {R"([1,2])", true, false, "", ""},
        {"not json", true, false, "", ""},
    };
    // The endpoint keeps its requests for the whole test, so the count runs across cases.
    std::size_t sent = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(RelayUsageLog(c.json, c.fillWindow), c.sent);
        const auto events = Received();
        if (c.sent) ++sent;
        // Also catches a refused log that was posted anyway, and stops before back() could read an
        // empty list or an earlier case's event.
        ASSERT_EQ(events.size(), sent);
        if (c.sent) {
            EXPECT_EQ(events.back().first, c.type);
            EXPECT_EQ(events.back().second, c.content);
        }
    }
}

}  // namespace
