#pragma once
// What the download tests share: the loopback server of one test program, its request
// log, and a fixture with a scratch folder.
#include <gtest/gtest.h>

#include <string>

#include "CurlHttp.h"
#include "HttpTestServer.h"
#include "TempDir.h"
#include "TextUtil.h"
#include "TimeUtil.h"

namespace dltest {

inline f2test::HttpServer& Server()
{
    static f2test::HttpServer server;
    return server;
}

inline std::string ServerLog()
{
    CCurlHttpQuery q(Server().url("/log").c_str(), 0, 5000);
    return q.perform() ? std::string(q.getResponse(), q.getResponseSize()) : std::string();
}

inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

inline std::wstring W(const std::string& s) { return Utf8ToWide(s); }

// A text unique to one run, so that counts in the server's log are never those of an
// earlier repetition.
inline std::string Tag() { return RandomAlnumA(12); }

}  // namespace dltest

class Download : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dltest::Server().ok()) << "the test server did not start"; }
    bvtest::TempDir dir;
};
