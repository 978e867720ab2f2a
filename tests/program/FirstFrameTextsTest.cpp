// The real program keeps the texts of its main window's first frame in its data folder,
// and the next start, whose font warm-up lays them out and draws them ahead, shows the
// same first frame.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(RealProgram, KeepsItsFirstFramesTextsAndShowsTheSameFrameWithThemNextTime)
{
    int first = -1;
    const unsigned long main = StartAndWaitMain(&first);
    ASSERT_NE(main, 0u) << "the main window did not show";
    XPixels before;
    ASSERT_TRUE(WaitPainted(main, before));
    const std::string file = m_run->DataFolder() + "/first_texts";
    const std::string title = "Bold 15px\tOrvelle音频人声分离软件\n";
    std::string kept;
    for (auto deadline = Clock::now() + std::chrono::seconds(60); Clock::now() < deadline; Pause(50)) {
        kept = ReadAll(file);
        if (kept.find(title) != std::string::npos) break;
    }
    EXPECT_NE(kept.find(title), std::string::npos) << kept;
    EXPECT_NE(kept.find("\t输出目录\n"), std::string::npos) << kept;  // a label of the option column
    m_run->Kill(first);
    ASSERT_TRUE(Gone(main, 60000));

    const unsigned long again = StartAndWaitMain();
    ASSERT_NE(again, 0u) << "the main window did not show the second time";
    XPixels after;
    ASSERT_TRUE(WaitPainted(again, after));
    Shot(again, "xvfb_main_second_start");
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    // The caption, the mode row and the option column, where the first frame's texts are.
    for (const XRect& area : {XRect{0, 0, kWindowWidth, kWorkTop}, kOptionColumn})
        EXPECT_EQ(after.Changed(before, area), 0.0) << area.x << "," << area.y;
}

}  // namespace
