#pragma once
// The main window on the headless back end with a fresh data folder: the controller
// builds its windows as at start-up; rows are listed directly through the task-list
// adapter in any state, so each row view can be checked and looked at without running
// the workers.
#include <memory>
#include <string>

#include "Controller.h"
#include "MediaFixture.h"
#include "ui/UiTestEnv.h"

namespace SOUI { class SComboBoxEx; }

namespace mvtest {

// A local address where nothing listens: any request fails at once.
inline constexpr const char* kUnreachablePage = "http://127.0.0.1:9/";

class MainViewTest : public uitest::UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    CBllMain& Ctl() { return *GetController(); }
    HWND MainHwnd();
    SOUI::SWindow* Named(const wchar_t* name);
    // Lists a file (written with some bytes, so it has a size) in the given state.
    std::shared_ptr<CFileInfo> AddRow(const std::string& name, int32_t state, int percent, double seconds = 185);
    // Picks the item with that data as the user does: the selection, then its event.
    void PickData(SOUI::SComboBoxEx* list, int data);
    // Runs the main window's 400 ms refresh once and paints.
    void Refresh();
    // Pixels inside w brighter than the cue texts (#bbbbbb) and the boxes: the strokes of
    // a white text, as painted now.
    int BrightPixels(SOUI::SWindow* w);
    // The same within the columns [left, right) of w's rows.
    int BrightPixels(SOUI::SWindow* w, int left, int right);

    bvtest::TempDir dir;
    bvtest::TempDir data;
    std::string oldDataHome;
};

}  // namespace mvtest
