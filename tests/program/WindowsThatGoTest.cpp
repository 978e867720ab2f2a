// The X client that drives the program from outside looks at windows of another client,
// which may be destroyed between the listing and the next request about them: such a
// request fails by its result (as a window that is not there) and never ends the test
// process, and no other X error comes of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "XClient.h"
#include "XServer.h"

using namespace bvtest;

TEST(XClientWindowsThatGo, RequestsAboutAWindowThatWentFailWithoutEndingTheProcess)
{
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x;
    ASSERT_TRUE(x.Start(640, 480)) << "Xvfb did not come up";
    XClient watcher, other;
    ASSERT_TRUE(watcher.Open(x.Display()));
    ASSERT_TRUE(other.Open(x.Display()));
    const int errorsBefore = XClient::OtherErrors();

    const unsigned long first = other.ShowFocusedWindow(10, 10);
    auto listed = watcher.TopLevels("");
    ASSERT_NE(std::find(listed.begin(), listed.end(), first), listed.end());
    XRect r;
    XPixels px;
    ASSERT_TRUE(watcher.Geometry(first, r));
    EXPECT_EQ(r.x, 10);
    ASSERT_TRUE(watcher.Capture(first, px));

    // The other client replaces its window: the listed one is destroyed.
    const unsigned long second = other.ShowFocusedWindow(30, 30);
    ASSERT_NE(second, first);
    EXPECT_FALSE(watcher.Geometry(first, r));
    EXPECT_FALSE(watcher.Capture(first, px));
    EXPECT_FALSE(watcher.CaptureScreen(first, px));
    EXPECT_FALSE(watcher.CaptureRows(first, {0}, px));
    EXPECT_EQ(watcher.Title(first), "");
    EXPECT_FALSE(watcher.RequestClose(first));
    listed = watcher.TopLevels("");
    EXPECT_EQ(std::find(listed.begin(), listed.end(), first), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), second), listed.end());

    // The connection still serves: the window that is there is read as before.
    ASSERT_TRUE(watcher.Geometry(second, r));
    EXPECT_EQ(r.x, 30);
    EXPECT_EQ(watcher.FocusedTopLevel(), second);
    EXPECT_EQ(XClient::OtherErrors(), errorsBefore) << "X errors other than about the window that went";
}
