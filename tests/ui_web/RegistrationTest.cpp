// The program's control registration starts the runtime and registers the web view, so
// that "wkeWebkit" in a layout becomes a web view with its own runtime view.
#include <gtest/gtest.h>

#include <algorithm>

#include "ControlRegistration.h"
#include "SWkeWebkit.h"
#include "soui/SouiTestEnv.h"

namespace {

class WebViewRegistration : public souitest::SouiTest {};

TEST_F(WebViewRegistration, RegistersTheControlAndStartsTheRuntime)
{
    const RegistrationReport report = RegisterOwnControls(*app);
    EXPECT_EQ(report.webViewRuntime, L"ready");
    EXPECT_NE(std::find(report.registered.begin(), report.registered.end(), L"wkeWebkit"), report.registered.end());
    auto host = MakeHost("<SOUI width=\"100\" height=\"60\"><root><wkeWebkit name=\"web\" pos=\"0,0,-0,-0\"/></root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* web = host->FindChildByName2<SOUI::SWkeWebkit>(L"web");
    ASSERT_NE(web, nullptr);
    EXPECT_NE(web->GetWebView(), nullptr);
}

}  // namespace
