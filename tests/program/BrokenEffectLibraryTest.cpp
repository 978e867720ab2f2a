// A batch in a program whose effect library cannot be loaded: the job fails and leaves
// no output, the program goes on to the batch's end, and ends as asked, saving its
// settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

class BrokenEffectLibrary : public RealProgram {
protected:
    void SetUp() override
    {
        RealProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A build folder whose bin holds a copy of the program (which looks for its own
        // libraries in its own folder), links to everything else, and in place of the
        // effect library a file that is none. The real one stays on the search path.
        namespace fs = std::filesystem;
        const fs::path real = fs::path(BV_PROGRAM_FILE).parent_path();
        const fs::path bin = fs::path(m_root.Path()) / "build" / "bin";
        fs::create_directories(bin);
        for (const auto& entry : fs::directory_iterator(real)) {
            const std::string name = entry.path().filename().string();
            if (name == "brevindo") fs::copy_file(entry.path(), bin / name);
            else if (name == "libqae.so") std::ofstream(bin / name) << "not a library\n";
            else fs::create_symlink(entry.path(), bin / name);
        }
        m_run = std::make_unique<ProgramRun>(m_root.Path(), m_x.Display(), bin.parent_path().string(), BV_SOURCE_DIR);
        m_run->SetEnv("LD_LIBRARY_PATH=" + real.string());
    }
};

TEST_F(BrokenEffectLibrary, TheJobFailsAndTheProgramGoesOn)
{
    const std::string song = m_media.File("song.wav");
    std::string err;
    ASSERT_TRUE(WriteMedia(song, Mix().Add(Voice().LevelDb(-8).For(2)), {}, &err)) << err;
    int start = 0;
    const unsigned long main = StartWithListed({{"Main", {{"output_mdl", "1"}}}}, {song}, start);
    ASSERT_NE(main, 0u);
    Click(main, kStartButtonX, kRowY);
    // The batch ends with its summary, the program still running.
    const unsigned long summary = WaitDialog(main, "提示", 120000);
    ASSERT_NE(summary, 0u) << "no summary; the program's exit code: " << m_run->WaitExit(start, 0);
    EXPECT_EQ(m_run->WaitExit(start, 0), -1) << "the program ended";
    Answer(summary, "Return");
    ASSERT_TRUE(WaitNoDialog(main, 60000));
    // Nothing was written for the failed job.
    std::error_code ec;
    const std::filesystem::path outputs = m_media.Path() + "/" + kOutputFolder;
    EXPECT_TRUE(!std::filesystem::exists(outputs, ec) || std::filesystem::is_empty(outputs, ec))
        << "the failed job left output in " << outputs;
    CloseAndAnswer(main, start);
    // The settings were saved at the end: the audio section is written only then.
    const Settings saved = ReadSettingsFile(SettingsPath());
    ASSERT_TRUE(saved.count("Audio")) << "the settings were not saved";
    EXPECT_TRUE(saved.at("Audio").count("output_fmt"));
    EXPECT_EQ(saved.at("Main").at("output_mdl"), "1");
}

}  // namespace
