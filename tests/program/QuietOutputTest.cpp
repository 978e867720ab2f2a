// What the program writes to standard error on an ordinary run: a batch on an ADTS AAC
// file (whose duration FFmpeg estimates from its bit rate, and says so at its warning
// level) in a session without a message bus (where GSettings' dconf back end warns on
// every write). The libraries keep their chatter to themselves: FFmpeg speaks only of
// errors, as the ffmpeg program does with "-loglevel error".
#include <filesystem>
#include <string>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

TEST_F(RealProgram, AnOrdinaryBatchLeavesNoLibraryChatterOnStandardError)
{
    const std::string song = m_media.File("chatter.aac");
    Mix mix;
    mix.Add(Voice().LevelDb(-8).For(4)).Add(Sine(220).LevelDb(-20).For(4));
    std::string err;
    ASSERT_TRUE(WriteMedia(song, mix, {}, &err)) << err;

    int first = -1;
    const unsigned long main = StartAndWaitMain(&first);
    ASSERT_NE(main, 0u) << "the main window did not show";
    Click(main, kVocalsButtonX, kRowY);
    XPixels shown;
    ASSERT_TRUE(WaitPainted(main, shown));
    DropAndWaitListed(main, {song});
    if (HasFatalFailure()) return;
    Click(main, kStartButtonX, kRowY);
    const unsigned long summary = WaitDialog(main, "提示", 120000);
    ASSERT_NE(summary, 0u) << "no summary after the batch";
    const std::filesystem::path outDir = std::filesystem::path(m_media.Path()) / kOutputFolder;
    ASSERT_TRUE(std::filesystem::is_directory(outDir) && !std::filesystem::is_empty(outDir))
        << "the batch wrote nothing to " << outDir;
    Answer(summary, "Escape");
    ASSERT_TRUE(Gone(summary, 60000));
    ASSERT_TRUE(m_client.RequestClose(main));
    const unsigned long ask = WaitDialog(main, "提示", 60000);
    ASSERT_NE(ask, 0u) << "closing did not ask first";
    Answer(ask, "Return");
    EXPECT_EQ(m_run->WaitExit(first, 60000), 0);

    const std::string log = m_run->Log();
    const struct {
        const char* text;
        const char* what;
    } kChatter[] = {
        {"Estimating duration from bitrate", "FFmpeg's warning about the AAC file's duration"},
        {" @ 0x", "an FFmpeg log line (they name their context by address)"},
        {"x264 [", "libx264's statistics"},
        {"dconf", "GSettings' dconf back end"},
        {"GLib-GIO", "GIO's warnings"},
    };
    for (const auto& c : kChatter) EXPECT_EQ(log.find(c.text), std::string::npos) << c.what << " in:\n" << log;
}

}  // namespace
