// The import as the main view takes it: cancelling the import popup ends the import at
// once, and the folder chooser opens where a folder can be picked.
#include "MainViewEnv.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "MainWindow.h"
#include "ModalDialogRegistry.h"
#include "NameTables.h"
#include "ProgressDialogs.h"
#include "SongFile.h"
#include "TaskList.h"
#include "TextUtil.h"
#include "win32/Headless.h"

using namespace mvtest;

namespace {

std::string Trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

class Intake : public MainViewTest {
protected:
    void TearDown() override
    {
        bv::headless::SetFileDialogScript(nullptr);
        MainViewTest::TearDown();
        for (const auto& [name, value] : oldEnv) {
            if (value.empty()) ::unsetenv(name.c_str());
            else ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // Sets an environment variable for the rest of the test.
    void SetEnv(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        oldEnv.emplace_back(name, old ? old : "");
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    POINT Centre(SOUI::SWindow* w)
    {
        const SOUI::CRect rc = w->GetWindowRect();
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    void ClickNamed(const wchar_t* name)
    {
        SOUI::SWindow* w = Named(name);
        ASSERT_NE(w, nullptr) << WideToUtf8(name);
        Click(MainHwnd(), Centre(w));
    }
    void DropOnField(const std::string& path)
    {
        const POINT screen = Screen(MainHwnd(), Centre(Named(L"btn_area_identify_file")));
        bv::headless::DragEnter({Utf8ToWide(path)}, screen);
        Pump();
        bv::headless::Drop(screen);
        Pump();
    }
    // Pumps until done() holds, for about a minute at most.
    template <class F>
    bool WaitFor(F done)
    {
        for (int i = 0; i < 6000; ++i) {
            Pump();
            if (done()) return true;
            bv::headless::AdvanceClock(10);
            ::usleep(10000);
        }
        return false;
    }
    bool PopupVisible()
    {
        const SDlgTipInitialize* popup = Ctl().ProgressPopup();
        return popup && popup->IsWindowVisible();
    }

    std::vector<std::pair<std::string, std::string>> oldEnv;
};

TEST_F(Intake, CancellingTheImportStopsItAtOnceAndListsNothingMore)
{
    bvtest::QuietFfmpegLog();
    constexpr int kFiles = 1500;
    const std::string folder = dir.File("many");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(bvtest::WriteSong(dir.File("one.mp3"), 0.2));
    for (int i = 0; i < kFiles; ++i)
        std::filesystem::create_hard_link(dir.File("one.mp3"), folder + "/song " + std::to_string(i) + ".mp3");

    // The user presses 取消 while the import is under way, once its first file is
    // listed: a check posted from a second thread runs between the import's own work.
    std::atomic<bool> pressed{false}, watching{true};
    std::wstring counter;
    int listedAtCancel = -1;
    RunLater([] {});  // the runner window exists before the thread posts to it
    std::thread watcher([&] {
        while (watching && !pressed) {
            RunLater([&] {
                SDlgTipInitialize* popup = Ctl().ProgressPopup();
                if (pressed || Ctl().Adapter().getCount() == 0 || !popup || !popup->IsWindowVisible()) return;
                pressed = true;
                counter = popup->FindChildByName(ControlNames.txt_nmb)->GetWindowText().c_str();
                bv::headless::Click(bv::headless::Button::Left,
                                    Screen(popup->m_hWnd, Centre(popup->FindChildByName(ControlNames.btn_no))));
                // Runs once the click has been handled.
                RunLater([&] { listedAtCancel = Ctl().Adapter().getCount(); });
            });
            ::usleep(2000);
        }
    });
    DropOnField(folder);
    const bool cancelled = WaitFor([&] { return listedAtCancel >= 0; });
    watching = false;
    watcher.join();
    ASSERT_TRUE(cancelled) << "the import ended before 取消 could be pressed";
    EXPECT_EQ(counter.substr(counter.find(L'/')), L"/" + std::to_wstring(kFiles)) << "the counter counts the files";
    EXPECT_FALSE(PopupVisible()) << "the popup stays after 取消";

    // What the workers were doing ends; nothing of it is listed, and the popup stays away.
    ASSERT_TRUE(WaitFor([&] { return !Ctl().AnalysisRunning(); }));
    for (int i = 0; i < 20; ++i) {
        Pump();
        bv::headless::AdvanceClock(10);
    }
    EXPECT_EQ(Ctl().Adapter().getCount(), listedAtCancel) << "files were listed after 取消";
    EXPECT_LT(listedAtCancel, kFiles);
    EXPECT_FALSE(PopupVisible());
    EXPECT_TRUE(::IsWindowEnabled(MainHwnd()));
}

TEST_F(Intake, CancellingStopsTheWalkOfALargeTreeAtOnce)
{
    // A link to "/" is an ordinary link, and followed: the walk covers the machine.
    const std::string folder = dir.File("everything");
    std::filesystem::create_directories(folder);
    std::filesystem::create_directory_symlink("/", folder + "/root");
    DropOnField(folder);
    // The drop has been answered and the walk goes on behind the popup.
    SDlgTipInitialize* popup = Ctl().ProgressPopup();
    ASSERT_TRUE(PopupVisible()) << "the popup is not up during the walk";
    EXPECT_FALSE(::IsWindowEnabled(MainHwnd()));
    Click(popup->m_hWnd, Centre(popup->FindChildByName(ControlNames.btn_no)));
    EXPECT_FALSE(PopupVisible()) << "the popup stays after 取消";
    EXPECT_TRUE(::IsWindowEnabled(MainHwnd()));
    // Nothing of the walk arrives afterwards: no row, no message, no popup.
    for (int i = 0; i < 100; ++i) {
        Pump();
        bv::headless::AdvanceClock(10);
        ::usleep(10000);
    }
    EXPECT_EQ(Ctl().Adapter().getCount(), 0);
    EXPECT_TRUE(ModalDialogRegistry::Instance().IsEmpty());
    EXPECT_FALSE(PopupVisible());
}

TEST_F(Intake, TheFolderChooserOpensBesideTheLastFolderElseInMusicElseAtHome)
{
    const bvtest::TempDir home("bvhome");
    SetEnv("HOME", home.Path());
    SetEnv("XDG_CONFIG_HOME", home.Path() + "/.config");
    std::vector<std::string> opened;
    std::string answer;  // the folder chosen; empty: the chooser is cancelled
    bv::headless::SetFileDialogScript([&](const FileDialogRequest& r, std::vector<std::wstring>* chosen) {
        EXPECT_TRUE(r.pickFolders);
        opened.push_back(Trimmed(WideToUtf8(r.initialFolder)));
        if (answer.empty()) return 0;
        chosen->push_back(Utf8ToWide(answer));
        return 1;
    });

    const struct {
        const char* what;
        const char* make;  // a folder the user has from now on
        const char* pick;  // what the user chooses
        const char* want;  // where the chooser opens
    } kCases[] = {
        {"no music folder", "", "", ""},
        {"a music folder", "Music", "shared/album", "/Music"},
        {"after a folder was chosen", "", "", "/shared"},
    };
    const std::string album = home.Path() + "/shared/album";
    std::filesystem::create_directories(album);
    ASSERT_TRUE(bvtest::WriteSong(album + "/song.wav"));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (*c.make) std::filesystem::create_directories(home.Path() + "/" + c.make);
        answer = *c.pick ? home.Path() + "/" + c.pick : "";
        opened.clear();
        ClickNamed(L"btn_add_folder");
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], home.Path() + c.want);
        // A chosen folder is imported before the next click.
        ASSERT_TRUE(WaitFor([&] { return !Ctl().AnalysisRunning() && !PopupVisible(); }));
    }
    EXPECT_EQ(Ctl().Adapter().getCount(), 1);
}
