// The real program ended by a signal as a logout (SIGTERM), a terminal (SIGINT) or a
// closed session (SIGHUP) ends it: it ends as a close does, with exit code 0, the
// settings written, and a batch that was running stopped with its output removed.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) found.push_back(entry.path());
    return found;
}

TEST_F(RealProgram, ASignalEndsItAsACloseDoesAndTheSettingsAreWritten)
{
    // Each signal ends one run; the mode chosen in that run is found in the settings.
    const struct {
        int signal;
        const char* name;
        int buttonX;
        const char* mode;
    } kCases[] = {
        {SIGTERM, "SIGTERM", kVocalsButtonX, "1"},
        {SIGINT, "SIGINT", kRemoveVocalsButtonX, "3"},
        {SIGHUP, "SIGHUP", kAccompButtonX, "2"},
    };
    for (const auto& c : kCases) {
        int start = -1;
        const unsigned long main = StartAndWaitMain(&start);
        ASSERT_NE(main, 0u) << c.name << ": the main window did not show";
        const XRect button{c.buttonX - 60, kRowY - 20, 120, 40};
        XPixels before;
        ASSERT_TRUE(m_client.Capture(main, before));
        Click(main, c.buttonX, kRowY);
        MoveTo(main, kWindowWidth / 2, 20);
        WaitChanged(main, before, {button}, 0.05, 30000);
        XPixels after;
        ASSERT_TRUE(m_client.Capture(main, after));
        ASSERT_GT(after.Changed(before, button), 0.05) << c.name << ": the mode button did not take the click";

        ASSERT_TRUE(m_run->Signal(start, c.signal)) << c.name;
        EXPECT_EQ(m_run->WaitExit(start, 60000), 0) << c.name;
        EXPECT_TRUE(NoneTitled(kTitle, 30000)) << c.name << ": a window of the program stays after its end";
        const Settings settings = ReadSettingsFile(SettingsPath());
        const auto section = settings.find("Main");
        ASSERT_NE(section, settings.end()) << c.name << ": the settings were not written";
        EXPECT_EQ(section->second.count("output_mdl") ? section->second.at("output_mdl") : "", c.mode) << c.name;
    }
}

TEST_F(RealProgram, ASignalDuringABatchStopsItAndRemovesItsOutput)
{
    // Ten minutes of sound keep the batch busy well beyond the signal.
    const std::string song = m_media.File("long song.wav");
    WriteOptions o;
    o.sampleRate = 22050;
    o.channels = 1;
    std::string err;
    ASSERT_TRUE(WriteMedia(song, Mix().Add(Sine(220).LevelDb(-12).For(600)).Add(Sine(330).LevelDb(-18).For(600)), o,
                           &err))
        << err;
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "1"}}}}));
    int start = -1;
    const unsigned long main = StartAndWaitMain(&start);
    ASSERT_NE(main, 0u) << "the main window did not show";
    DropAndWaitListed(main, {song});
    Click(main, kStartButtonX, kRowY);
    // The batch has begun once its output file is there.
    const std::filesystem::path outDir = std::filesystem::path(m_media.Path()) / kOutputFolder;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (FilesIn(outDir).empty() && Clock::now() < deadline) Pause(50);
    ASSERT_EQ(FilesIn(outDir).size(), 1u) << "the batch did not begin";

    ASSERT_TRUE(m_run->Signal(start, SIGTERM));
    EXPECT_EQ(m_run->WaitExit(start, 120000), 0);
    EXPECT_TRUE(FilesIn(outDir).empty()) << "the stopped batch left its partial output";
    const Settings settings = ReadSettingsFile(SettingsPath());
    EXPECT_TRUE(settings.count("Main") && settings.at("Main").count("output_mdl")) << "the settings were not written";
}

}  // namespace
