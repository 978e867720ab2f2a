// The video options saved by an earlier run, as the real program shows them after a
// restart in an audio mode: the lists that are filled once FFmpeg is loaded, after the
// first frame, show the saved values when the video mode is chosen, so picking those
// values again changes nothing on the screen, and the settings keep them.
#include <gtest/gtest.h>

#include <string>

#include "ProgramFixture.h"

using namespace bvtest;
using namespace bvprog;

namespace {

// The lists of the video options at 100 %, from the column's top: 47 px a row; the
// audio codec's list lies one row lower while the custom size's row shows.
constexpr int kRowStep = 47;
constexpr int kSizeListY = kOptionTop + 198, kCodecListY = kOptionTop + 283 + kRowStep;
constexpr int kListX = kOptionLeft + 200;

using SavedOptions = RealProgram;

TEST_F(SavedOptions, TheVideoColumnShowsTheSavedSizeAndCodecAfterARestartInAnAudioMode)
{
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), {{"Main", {{"output_mdl", "2"}}},
                                                   {"Video",
                                                    {{"output_fmt", "60"},
                                                     {"output_custom_resolution", "1"},
                                                     {"output_width", "1920"},
                                                     {"output_height", "1080"},
                                                     {"output_audio_codec", "aac"}}}}));
    int start = -1;
    const unsigned long main = StartAndWaitMain(&start);
    ASSERT_NE(main, 0u);
    // The video mode, chosen once the first frame is shown; then a video is listed and the
    // column shows.
    const XRect button{kRemoveVocalsButtonX - 60, kRowY - 15, 120, 30};
    XPixels before;
    ASSERT_TRUE(m_client.Capture(main, before));
    Click(main, kRemoveVocalsButtonX, kRowY);
    WaitChanged(main, before, {button}, 0.05, 60000);
    if (HasFatalFailure()) return;
    DropAndWaitListed(main, {WriteSong("clip.mp4", true)});
    if (HasFatalFailure()) return;
    MoveTo(main, kWindowWidth / 2, 20);
    XPixels shown;
    ASSERT_TRUE(WaitSteady(main, kOptionColumn, shown));
    Shot(main, "xvfb_saved_video_options");
    // Picking the saved size ("自定义", the last item) and the saved codec (aac, the first
    // of mp4's) again: the column already showed them.
    const struct {
        const char* what;
        int listY;
        const char* keys;
    } kPicks[] = {{"the custom size", kSizeListY, "End"}, {"aac", kCodecListY, "Home"}};
    for (const auto& p : kPicks) {
        SCOPED_TRACE(p.what);
        PickFromList(main, kListX, p.listY, p.keys);
        if (HasFatalFailure()) return;
        XPixels again;
        ASSERT_TRUE(WaitSteady(main, kOptionColumn, again));
        EXPECT_EQ(again.Changed(shown, kOptionColumn), 0.0) << "the column did not show the saved value";
    }
    Shot(main, "xvfb_saved_video_options_picked");
    CloseAndAnswer(main, start);
    Settings settings = ReadSettingsFile(SettingsPath());
    EXPECT_EQ(settings["Video"]["output_custom_resolution"], "1");
    EXPECT_EQ(settings["Video"]["output_width"], "1920");
    EXPECT_EQ(settings["Video"]["output_height"], "1080");
    EXPECT_EQ(settings["Video"]["output_audio_codec"], "aac");
}

}  // namespace
