// The real program under a private X server, started by the README's run command with
// fresh folders: a second start brings the first window forward and ends with 0, a file
// dropped on the window through the XDND protocol (as from a file manager) is listed, a
// batch in the vocal-extraction mode writes its output, and closing the window through
// the window manager's protocol ends the program with exit code 0. Screenshots of the
// stages go to $BV_UI_PNG_DIR.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MediaFixture.h"
#include "ProgramRun.h"
#include "XClient.h"
#include "XServer.h"

using namespace bvtest;

namespace {

// Points of the main window, in window coordinates at 100 %, from its layout: 7 px of
// padding around the caption (40 px),
// the mode row (80 px, 30 px side padding, mode buttons 140 px wide 14 px apart), the
// work area and the bottom bar (40 px).
constexpr int kWindowWidth = 1294, kWindowHeight = 814;
constexpr int kRowY = 7 + 40 + 40;
constexpr int kVocalsButtonX = 7 + 30 + 140 + 14 + 70;
constexpr int kStartButtonX = kWindowWidth - 7 - 30 - 45;
// The welcome field (614 x 411) lies centred in the work area.
constexpr int kWorkTop = 7 + 40 + 80, kWorkBottom = kWindowHeight - 7 - 40;
const XRect kDropField{(kWindowWidth - 614) / 2, (kWorkTop + kWorkBottom - 411) / 2, 614, 411};
const XRect kStartButton{kStartButtonX - 45, kRowY - 17, 90, 34};

const std::string kTitle = "Orvelle";
const std::string kOutputFolder = "Orvelle音频人声分离软件";

using Clock = std::chrono::steady_clock;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs xdotool on the display (pointer and keys go through the XTEST extension, as
// real input does); empty when it succeeded, else its exit status and what it said.
std::string Xdotool(const std::string& display, const std::string& args)
{
    FILE* out = ::popen(("DISPLAY=" + display + " /usr/bin/xdotool " + args + " 2>&1").c_str(), "r");
    if (!out) return "xdotool could not be started";
    std::string said;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, out)) said.append(buf, n);
    const int status = ::pclose(out);
    if (status == 0) return {};
    return "xdotool " + args + " failed (status " + std::to_string(status) + "): " + said;
}

class RealProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        QuietFfmpegLog();
        ASSERT_TRUE(m_x.Start(1600, 1000)) << "Xvfb did not come up";
        ASSERT_TRUE(m_client.Open(m_x.Display()));
        // The program lies in <build>/bin.
        const std::string build = std::filesystem::path(BV_PROGRAM_FILE).parent_path().parent_path().string();
        m_run = std::make_unique<ProgramRun>(m_root.Path(), m_x.Display(), build, BV_SOURCE_DIR);
    }
    void TearDown() override
    {
        EXPECT_EQ(XClient::OtherErrors(), 0) << "X errors of the test's own requests (see above)";
        if (HasFailure() && m_run) std::printf("--- the program's output ---\n%s\n", m_run->Log().c_str());
        m_run.reset();
    }

    void Shot(unsigned long window, const std::string& name)
    {
        const char* dir = std::getenv("BV_UI_PNG_DIR");
        const std::string folder = dir && *dir ? dir : "png";
        std::filesystem::create_directories(folder);
        XPixels px;
        if (m_client.CaptureScreen(window, px)) px.SavePng(folder + "/" + name + ".png");
    }
    // Clicks a point of the window (window coordinates).
    void Click(unsigned long window, int x, int y)
    {
        XRect r;
        ASSERT_TRUE(m_client.Geometry(window, r));
        ASSERT_EQ(Xdotool(m_x.Display(), "mousemove --sync " + std::to_string(r.x + x) + " " +
                                              std::to_string(r.y + y) + " click 1"), "");
    }
    // Waits until every area of the window differs from `before` by more than share
    // while no dialog is up, for timeoutMs at most.
    void WaitChanged(unsigned long window, const XPixels& before, const std::vector<XRect>& areas, double share,
                     int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        XPixels now;
        while (Clock::now() < deadline) {
            if (Dialogs(window).empty() && m_client.Capture(window, now)) {
                bool all = true;
                for (const XRect& a : areas) all = all && now.Changed(before, a) > share;
                if (all) return;
            }
            Pause(100);
        }
    }
    // Waits until the window shows more than one colour (a mapped window is blank until
    // its first frame) and a second look finds the same frame.
    bool WaitPainted(unsigned long window, XPixels& px, int timeoutMs = 60000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        XPixels last;
        while (Clock::now() < deadline) {
            Pause(100);
            if (!m_client.Capture(window, px) || px.rgb.empty()) continue;
            bool uniform = true;
            for (uint32_t v : px.rgb) uniform = uniform && v == px.rgb[0];
            if (!uniform && px.Changed(last, {0, 0, px.width, px.height}) == 0.0) return true;
            last = px;
        }
        return false;
    }
    // The program's dialogs: its top-level windows other than the main one, less the
    // toolkit's 1 x 1 helper windows off screen.
    std::vector<unsigned long> Dialogs(unsigned long main) const
    {
        std::vector<unsigned long> found;
        XRect r;
        for (unsigned long w : m_client.TopLevels(""))
            if (w != main && m_client.Geometry(w, r) && r.width > 1 && r.height > 1) found.push_back(w);
        return found;
    }
    // A dialog with that title, once it is there.
    unsigned long WaitDialog(unsigned long main, const std::string& title, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            for (unsigned long w : Dialogs(main))
                if (m_client.Title(w) == title) return w;
            Pause(50);
        }
        return 0;
    }
    // Waits until no dialog has been up for a while; false when one stays.
    bool WaitNoDialog(unsigned long main, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        auto quietSince = Clock::now();
        while (Clock::now() < deadline) {
            if (!Dialogs(main).empty()) quietSince = Clock::now();
            else if (Clock::now() - quietSince >= std::chrono::milliseconds(500)) return true;
            Pause(50);
        }
        return false;
    }
    // Answers a dialog with a key (its default button takes Return, its close box Escape).
    void Answer(unsigned long dialog, const std::string& key)
    {
        ASSERT_EQ(Xdotool(m_x.Display(), "windowfocus --sync " + std::to_string(dialog) + " key " + key), "");
    }
    // The program's windows go with its connection, which the server may close a moment
    // after the process has ended; other windows go when their client destroys them.
    bool Gone(unsigned long window, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            bool present = false;
            for (unsigned long w : m_client.TopLevels("")) present = present || w == window;
            if (!present) return true;
            if (Clock::now() >= deadline) return false;
            Pause(50);
        }
    }
    // Waits until no top-level window has a title starting with prefix.
    bool NoneTitled(const std::string& prefix, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_client.TopLevels(prefix).empty()) {
            if (Clock::now() >= deadline) return false;
            Pause(50);
        }
        return true;
    }
    // The top-level window with the input focus once it is `window`, else the last one
    // seen after timeoutMs: a focus change asked for by another client reaches the server
    // in its own time.
    unsigned long WaitFocus(unsigned long window, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const unsigned long focused = m_client.FocusedTopLevel();
            if (focused == window || Clock::now() >= deadline) return focused;
            Pause(50);
        }
    }

    Xvfb m_x;
    XClient m_client;
    TempDir m_root{"bvprogram"};
    TempDir m_media{"bvprogmedia"};
    std::unique_ptr<ProgramRun> m_run;
};

TEST_F(RealProgram, StartsOnceTakesADropRunsAVocalBatchAndClosesWithZero)
{
    // A short song: a voice over a steady accompaniment. The name needs escaping in a URI.
    const std::string song = m_media.File("voice and music #1.wav");
    Mix mix;
    mix.Add(Voice().LevelDb(-8).For(8)).Add(Sine(220).LevelDb(-20).For(8).Panned(0.3));
    std::string err;
    ASSERT_TRUE(WriteMedia(song, mix, {}, &err)) << err;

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

    // The vocal-extraction mode, then a file dropped on the welcome field.
    Click(main, kVocalsButtonX, kRowY);
    Pause(300);
    XPixels before;
    ASSERT_TRUE(m_client.Capture(main, before));
    std::string why;
    ASSERT_TRUE(m_client.DropFiles({song}, frame.x + kDropField.x + kDropField.width / 2,
                                   frame.y + kDropField.y + kDropField.height / 2, 60000, &why))
        << why;
    // Listed: once the import popup has come and gone with no message, the task list
    // with its row replaces the welcome field and the start button is enabled. On a
    // loaded machine the popup may show only after a while, so the list is waited for
    // first.
    WaitChanged(main, before, {kDropField, kStartButton}, 0.3, 60000);
    ASSERT_TRUE(WaitNoDialog(main, 60000)) << "a dialog stays up after the drop";
    XPixels listed;
    ASSERT_TRUE(WaitPainted(main, listed));
    EXPECT_GT(listed.Changed(before, kDropField), 0.3) << "the dropped file was not listed";
    EXPECT_GT(listed.Changed(before, kStartButton), 0.3) << "the start button was not enabled";
    Shot(main, "xvfb_main_listed");

    // The batch: its output appears beside the source, in the program's folder.
    Click(main, kStartButtonX, kRowY);
    const std::filesystem::path outDir = std::filesystem::path(m_media.Path()) / kOutputFolder;
    Pause(150);
    Shot(main, "xvfb_main_running");
    const unsigned long summary = WaitDialog(main, "提示", 120000);
    ASSERT_NE(summary, 0u) << "no summary after the batch";
    XPixels shown;
    EXPECT_TRUE(WaitPainted(summary, shown));
    Shot(main, "xvfb_main_summary");
    std::vector<std::filesystem::path> outputs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(outDir, ec)) outputs.push_back(entry.path());
    ASSERT_EQ(outputs.size(), 1u) << "outputs in " << outDir;
    const std::string out = outputs[0].string();
    EXPECT_EQ(outputs[0].filename().string().rfind("voice and music #1_提取人声.", 0), 0u) << out;
    ProbeInfo info;
    ASSERT_TRUE(Probe(out, info, &err)) << err;
    EXPECT_EQ(info.Count(StreamKind::Audio), 1);
    EXPECT_NEAR(info.duration, 8.0, 0.3);
    AudioBuffer decoded;
    ASSERT_TRUE(DecodeAudio(out, decoded, &err)) << err;
    ASSERT_GT(decoded.Channels(), 0);
    EXPECT_GT(Rms(decoded.channels[0]), 0.005) << "the extracted voice is silent";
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

    const auto start = Clock::now();
    const int second = m_run->StartProgram();
    EXPECT_EQ(m_run->WaitExit(second, 60000), 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(seconds, 3.0 + 5.0) << "the second start waits for the first one's window for 3 s at most";
    EXPECT_EQ(m_client.TopLevels(kTitle).size(), 1u) << "the second start showed a window of its own";
    EXPECT_FALSE(std::filesystem::exists(m_run->DataFolder() + "/config.ini"));

    // "取消" (the close box answers the same): the program ends without its main window.
    Answer(ask, "Escape");
    EXPECT_EQ(m_run->WaitExit(first, 60000), 0);
    EXPECT_TRUE(NoneTitled(kTitle, 30000)) << "a window of the program stays after its end";
}

}  // namespace
