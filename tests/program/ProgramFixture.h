#pragma once
// The real program under a private X server, started by the README's run command with
// fresh folders, and what a test does to it from outside as a user would: clicks and
// keys through the XTEST extension (xdotool), drops through XDND, screenshots, signals,
// and the settings file before a start and after an end.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MediaFixture.h"
#include "ProgramRun.h"
#include "XClient.h"
#include "XServer.h"

namespace bvprog {

// Points of the main window, in window coordinates at 100 %, from its layout: 7 px of
// padding around the caption (40 px), the mode row (80 px, 30 px side padding, mode
// buttons 140 px wide 14 px apart), the work area and the bottom bar (40 px).
constexpr int kWindowWidth = 1294, kWindowHeight = 814;
constexpr int kRowY = 7 + 40 + 40;
constexpr int kAccompButtonX = 7 + 30 + 70;
constexpr int kVocalsButtonX = kAccompButtonX + 140 + 14;
constexpr int kRemoveVocalsButtonX = kVocalsButtonX + 140 + 14;
constexpr int kStartButtonX = kWindowWidth - 7 - 30 - 45;
// The welcome field (614 x 411) lies centred in the work area.
constexpr int kWorkTop = 7 + 40 + 80, kWorkBottom = kWindowHeight - 7 - 40;
const bvtest::XRect kDropField{(kWindowWidth - 614) / 2, (kWorkTop + kWorkBottom - 411) / 2, 614, 411};
const bvtest::XRect kStartButton{kStartButtonX - 45, kRowY - 17, 90, 34};
const bvtest::XRect kVocalsButton{kVocalsButtonX - 60, kRowY - 15, 120, 30};
// The option column: 342 px at the right of the task window (12 px below the work
// area's top) less its 10 px right and bottom padding; a point of its heading, where a
// click ends the editing of a field.
constexpr int kOptionLeft = kWindowWidth - 7 - 342, kOptionTop = kWorkTop + 12;
const bvtest::XRect kOptionColumn{kOptionLeft, kOptionTop, 332, kWorkBottom - 10 - kOptionTop};
constexpr int kNeutralX = kOptionLeft + 200, kNeutralY = kOptionTop + 25;

extern const std::string kTitle;         // the start of the main window's title
extern const std::string kOutputFolder;  // the program's folder beside the sources

using Clock = std::chrono::steady_clock;

// Sleeps between two looks at a condition (never as the wait itself).
void Pause(int ms);

// The settings file as sections of key/value texts (UTF-8 here, UTF-16LE on disk).
using Settings = std::map<std::string, std::map<std::string, std::string>>;
bool WriteSettingsFile(const std::string& path, const Settings& settings);
Settings ReadSettingsFile(const std::string& path);

// Pixels of text: bright ones on the dark fields.
int BrightPixels(const bvtest::XPixels& px, const bvtest::XRect& r);

class RealProgram : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The private X server's screen.
    virtual int ScreenWidth() const { return 1600; }
    virtual int ScreenHeight() const { return 1000; }
    // Variables of the user's session the program starts with ("NAME=value"), and the
    // scale (percent) they give the program's windows.
    virtual std::vector<std::string> SessionEnvironment() const { return {}; }
    virtual int ScalePercent() const { return 100; }
    // A length of the layout at 100 % in pixels at the scale.
    int Scaled(int length) const { return (length * ScalePercent() + 50) / 100; }

    // Runs xdotool on the display; empty when it succeeded, else what went wrong.
    std::string Xdotool(const std::string& args);
    void Shot(unsigned long window, const std::string& name);
    // Clicks a point of the window (window coordinates), optionally with a modifier
    // held ("ctrl").
    void Click(unsigned long window, int x, int y, const std::string& modifier = "");
    // Moves the pointer to a point of the window.
    void MoveTo(unsigned long window, int x, int y);
    // Types text (ASCII) or presses keys ("ctrl+a BackSpace") into the focused window.
    void Type(const std::string& text);
    void Keys(const std::string& keys);
    // Waits until every area of the window differs from `before` by more than share
    // while no dialog is up, for timeoutMs at most.
    void WaitChanged(unsigned long window, const bvtest::XPixels& before, const std::vector<bvtest::XRect>& areas,
                     double share, int timeoutMs);
    // Waits until the window shows more than one colour and a second look finds the
    // same frame.
    bool WaitPainted(unsigned long window, bvtest::XPixels& px, int timeoutMs = 60000);
    // Waits until the area of the window looks the same twice in a row; false when it
    // keeps changing.
    bool WaitSteady(unsigned long window, const bvtest::XRect& area, bvtest::XPixels& px, int timeoutMs = 60000);
    // The same on the window's own pixels (XClient::CaptureOwn), also under a dialog's
    // mask; the first call keeps them apart from then on.
    bool WaitSteadyOwn(unsigned long window, const bvtest::XRect& area, bvtest::XPixels& px, int timeoutMs = 60000);
    // The program's dialogs: its top-level windows other than the main one, less the
    // toolkit's 1 x 1 helper windows off screen.
    std::vector<unsigned long> Dialogs(unsigned long main) const;
    unsigned long WaitDialog(unsigned long main, const std::string& title, int timeoutMs);
    bool WaitNoDialog(unsigned long main, int timeoutMs);
    // Answers a dialog with a key (its default button takes Return, its close box Escape).
    void Answer(unsigned long dialog, const std::string& key);
    bool Gone(unsigned long window, int timeoutMs);
    bool NoneTitled(const std::string& prefix, int timeoutMs);
    unsigned long WaitFocus(unsigned long window, int timeoutMs);

    // Starts the program (installing it on the first start) and waits for its main
    // window, painted; 0 when it did not show.
    unsigned long StartAndWaitMain(int* start = nullptr);
    // Drops files on the welcome field and waits until they are listed (the field gives
    // way to the list, the start button is enabled) and no dialog is up.
    void DropAndWaitListed(unsigned long main, const std::vector<std::string>& paths);
    // A two-second song in the media folder, with a small picture when video is asked.
    std::string WriteSong(const std::string& name, bool video);
    // An output folder in the media folder whose name is longer than the option
    // column's folder field: the field shows the end of it.
    std::string LongFolder() const
    {
        return m_media.Path() + "/a folder with a rather long name for the outputs/" + kOutputFolder + "/";
    }
    // Writes the settings, starts the program and drops the files on its window; the
    // main window, or 0 (with a failure recorded) when that did not work out.
    unsigned long StartWithListed(const Settings& settings, const std::vector<std::string>& files, int& start);
    // Replaces the text of the edit at (x, y) by typed (nothing: cleared) and ends the
    // editing with a click on the option column's heading; then the window as it shows
    // once area is steady.
    bvtest::XPixels TypeInto(unsigned long main, int x, int y, const std::string& typed, const bvtest::XRect& area);
    // Picks an item of the list at (x, y) with the keys of its drop-down ("End", "Home",
    // "Down"...) and Return, and moves the pointer off the column.
    void PickFromList(unsigned long main, int x, int y, const std::string& keys);
    // Asks the main window to close, answers "确定" and waits for the exit code 0.
    void CloseAndAnswer(unsigned long main, int start);
    // Covers the window with another for a moment, as a window passing over would, and
    // waits until it has shown its picture again and area is steady: what it shows then
    // is what it has painted.
    bool WaitShownAgain(unsigned long window, const bvtest::XRect& area, bvtest::XPixels& px);
    std::string SettingsPath() const { return m_run->DataFolder() + "/option_output.ini"; }

    bvtest::Xvfb m_x;
    bvtest::XClient m_client;
    bvtest::TempDir m_root{"bvprogram"};
    bvtest::TempDir m_media{"bvprogmedia"};
    std::unique_ptr<bvtest::ProgramRun> m_run;

private:
    bool WaitSteadyAs(unsigned long window, const bvtest::XRect& area, bvtest::XPixels& px, int timeoutMs, bool own);
};

}  // namespace bvprog
