// Drops that bring up a message in the real program: the drag source (a file manager)
// hears that the drop is finished first, and the message comes afterwards, so that the
// file manager never waits for the user to close it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

TEST_F(RealProgram, ADropIsFinishedBeforeItsMessageShows)
{
    const std::string song = m_media.File("song.wav");
    std::string err;
    ASSERT_TRUE(WriteMedia(song, Mix().Add(Voice().LevelDb(-8).For(2)), {}, &err)) << err;
    const std::string notes = m_media.File("notes.txt");
    std::ofstream(notes) << "not a song\n";
    const std::string broken = m_media.File("broken.mp3");
    WriteGarbage(broken, 4096, 7);

    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "1"}}}}));
    const unsigned long main = StartAndWaitMain();
    ASSERT_NE(main, 0u) << "the main window did not show";
    XRect frame;
    ASSERT_TRUE(m_client.Geometry(main, frame));

    // Each drop lands on the welcome field: the first two list nothing.
    const struct {
        std::vector<std::string> files;
        const char* why;  // what the message is about
    } kCases[] = {
        {{notes}, "an unsupported file"},
        {{broken}, "a file that cannot be read"},
        {{song, notes}, "a file filtered out of two"},
    };
    for (const auto& c : kCases) {
        std::string why;
        EXPECT_TRUE(m_client.DropFiles(c.files, frame.x + kDropField.x + kDropField.width / 2,
                                       frame.y + kDropField.y + kDropField.height / 2, 60000, &why))
            << c.why << ": the drop was not finished while its message waits: " << why;
        const unsigned long message = WaitDialog(main, "提示", 120000);
        ASSERT_NE(message, 0u) << c.why << ": no message after the drop";
        XPixels shown;
        EXPECT_TRUE(WaitPainted(message, shown));
        Shot(message, "xvfb_drop_message");
        Answer(message, "Escape");
        ASSERT_TRUE(Gone(message, 60000)) << c.why;
        ASSERT_TRUE(WaitNoDialog(main, 60000)) << c.why;
    }
}

}  // namespace
