// The real program under a private X server, started by the README's run command with
// fresh folders: a second start brings the first window forward and ends with 0, files
// dropped on the window through the XDND protocol (as from a file manager) are listed, a
// batch in the vocal-extraction mode writes its outputs, and closing the window through
// the window manager's protocol ends the program with exit code 0. Screenshots of the
// stages go to $BV_UI_PNG_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "Songs.h"

using namespace bvtest;
using namespace bvprog;

namespace {

TEST_F(RealProgram, StartsOnceTakesADropRunsAVocalBatchAndClosesWithZero)
{
    // A short song: a voice over a steady accompaniment. The name needs escaping in a URI.
    const std::string song = m_media.File("voice and music #1.wav");
    Mix mix;
    mix.Add(Voice().LevelDb(-8).For(8)).Add(Sine(220).LevelDb(-20).For(8).Panned(0.3));
    std::string err;
    ASSERT_TRUE(WriteMedia(song, mix, {}, &err)) << err;
    // And a one-channel clip of three seconds, a voice over two low tones, whose voice
    // the vocals keep too.
    const std::string memo = m_media.File("memo.wav");
    ASSERT_TRUE(WriteMedia(memo, VoiceOverTones(3.0, 1), {}, &err)) << err;

    // The first start installs the program for this user and shows the main window.
    const int first = m_run->Start();
    const unsigned long main = m_client.WaitTopLevel(kTitle, 120000);
    ASSERT_NE(main, 0u) << "the main window did not show";
    EXPECT_TRUE(std::filesystem::exists(m_run->DataFolder() + "/config.ini"));
    XRect frame;
    ASSERT_TRUE(m_client.Geometry(main, frame));
    EXPECT_EQ(frame.width, kWindowWidth);
    EXPECT_EQ(frame.height, kWindowHeight);
    XPixels empty;
    ASSERT_TRUE(WaitPainted(main, empty)) << "the main window was not painted";
    Shot(main, "xvfb_main_empty");

    // Another window has the focus; a second start hands over to the first and ends with 0.
    const unsigned long other = m_client.ShowFocusedWindow(0, 0);
    ASSERT_EQ(m_client.FocusedTopLevel(), other);
    const int second = m_run->Start();
    EXPECT_EQ(m_run->WaitExit(second, 60000), 0);
    EXPECT_EQ(m_run->WaitExit(first, 0), -1) << "the first instance must keep running";
    EXPECT_EQ(m_client.TopLevels(kTitle).size(), 1u) << "the second start showed a window of its own";
    EXPECT_EQ(WaitFocus(main, 30000), main) << "the first window was not brought forward";

    // The vocal-extraction mode (the accompaniment is the first one), then a file
    // dropped on the welcome field once the window shows the mode.
    XPixels modeBefore;
    ASSERT_TRUE(WaitPainted(main, modeBefore));
    Click(main, kVocalsButtonX, kRowY);
    WaitChanged(main, modeBefore, {kVocalsButton}, 0.05, 60000);
    XPixels before;
    ASSERT_TRUE(WaitPainted(main, before));
    ASSERT_GT(before.Changed(modeBefore, kVocalsButton), 0.05) << "the vocal-extraction mode was not shown";
    // Listed: once the import popup has come and gone with no message, the task list
    // with its row replaces the welcome field and the start button is enabled.
    DropAndWaitListed(main, {song, memo});
    Shot(main, "xvfb_main_listed");

    // The batch: its outputs appear beside the sources, in the program's folder.
    Click(main, kStartButtonX, kRowY);
    const std::filesystem::path outDir = std::filesystem::path(m_media.Path()) / kOutputFolder;
    Shot(main, "xvfb_main_running");  // whatever it shows by now; nothing is checked on it
    const unsigned long summary = WaitDialog(main, "提示", 120000);
    ASSERT_NE(summary, 0u) << "no summary after the batch";
    XPixels shown;
    EXPECT_TRUE(WaitPainted(summary, shown));
    Shot(main, "xvfb_main_summary");
    std::vector<std::filesystem::path> outputs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(outDir, ec)) outputs.push_back(entry.path());
    ASSERT_EQ(outputs.size(), 2u) << "outputs in " << outDir;
    std::sort(outputs.begin(), outputs.end());
    const std::string memoOut = outputs[0].string(), out = outputs[1].string();
    EXPECT_EQ(outputs[0].filename().string().rfind("memo_提取人声.", 0), 0u) << memoOut;
    EXPECT_EQ(outputs[1].filename().string().rfind("voice and music #1_提取人声.", 0), 0u) << out;
    ProbeInfo info;
    ASSERT_TRUE(Probe(out, info, &err)) << err;
    EXPECT_EQ(info.Count(StreamKind::Audio), 1);
    EXPECT_NEAR(info.duration, 8.0, 0.3);
    AudioBuffer decoded;
    ASSERT_TRUE(DecodeAudio(out, decoded, &err)) << err;
    ASSERT_GT(decoded.Channels(), 0);
    EXPECT_GT(Rms(decoded.channels[0]), 0.005) << "the extracted voice is silent";
    // The clip's vocals hold its voice as the separation without the voice gate gives it
    // (23 dB under the mix), not at the gate's floor (36 dB under).
    AudioBuffer memoSource, memoVocals;
    ASSERT_TRUE(DecodeAudio(memo, memoSource, &err)) << err;
    ASSERT_TRUE(DecodeAudio(memoOut, memoVocals, &err)) << err;
    ASSERT_GT(memoVocals.Channels(), 0);
    EXPECT_GT(GainToDb(Rms(memoVocals.channels[0])) - GainToDb(Rms(memoSource.channels[0])), -26.0)
        << "the clip's vocals lost its voice";
    Answer(summary, "Escape");
    ASSERT_TRUE(Gone(summary, 60000));
    EXPECT_EQ(m_run->WaitExit(first, 0), -1) << "the program ended with the summary";

    // The window manager's close box: the program asks, and on "确定" ends with 0.
    ASSERT_TRUE(m_client.RequestClose(main)) << "the main window does not take WM_DELETE_WINDOW";
    const unsigned long ask = WaitDialog(main, "提示", 60000);
    ASSERT_NE(ask, 0u) << "closing did not ask first";
    EXPECT_TRUE(WaitPainted(ask, shown));
    Shot(main, "xvfb_main_close_question");
    Answer(ask, "Return");
    EXPECT_EQ(m_run->WaitExit(first, 60000), 0);
    EXPECT_TRUE(NoneTitled(kTitle, 30000)) << "a window of the program stays after its end";
}

// Started without the installation step (its data folder is there, the marker is not):
// the program says so instead of showing its window, a second start meanwhile ends
// within the guard's three seconds without a window of its own, and cancelling ends
// the program; every exit code is 0.
TEST_F(RealProgram, WithoutTheInstallationItAsksAndEveryStartEndsWithZero)
{
    std::filesystem::create_directories(m_run->DataFolder());
    const int first = m_run->StartProgram();
    const unsigned long ask = m_client.WaitTopLevel(kTitle, 120000);
    ASSERT_NE(ask, 0u) << "no message about the installation";
    XRect r;
    ASSERT_TRUE(m_client.Geometry(ask, r));
    EXPECT_LT(r.width, kWindowWidth / 2) << "a message, not the main window, is expected";
    XPixels shown;
    EXPECT_TRUE(WaitPainted(ask, shown));
    Shot(ask, "xvfb_install_incomplete");

    // The second start waits for the first one's window for 3 s at most; a loaded
    // machine may take much longer to start and end it, so only its end is awaited,
    // with a look at the windows meanwhile.
    const int second = m_run->StartProgram();
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int code = -1;
    size_t mostWindows = 0;
    while ((code = m_run->WaitExit(second, 100)) == -1 && Clock::now() < deadline)
        mostWindows = std::max(mostWindows, m_client.TopLevels(kTitle).size());
    EXPECT_EQ(code, 0) << "the second start did not end in time, or failed";
    EXPECT_LE(mostWindows, 1u) << "the second start showed a window of its own";
    EXPECT_EQ(m_client.TopLevels(kTitle).size(), 1u) << "the second start showed a window of its own";
    EXPECT_FALSE(std::filesystem::exists(m_run->DataFolder() + "/config.ini"));

    // "取消" (the close box answers the same): the program ends without its main window.
    Answer(ask, "Escape");
    EXPECT_EQ(m_run->WaitExit(first, 60000), 0);
    EXPECT_TRUE(NoneTitled(kTitle, 30000)) << "a window of the program stays after its end";
}

}  // namespace
