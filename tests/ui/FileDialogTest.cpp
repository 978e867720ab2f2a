// The file dialogs over the chooser: answers, order of results, folder paths, filters
// and the modal registry while the chooser is open.
#include "DlgFileSel.h"
#include "DlgTipChina.h"
#include "ModalDialogRegistry.h"
#include "ui/UiTestEnv.h"

namespace {

using uitest::UiTest;

class FileDialogs : public UiTest {
protected:
    // The scripts refer to local variables of their tests. One left in place would reach for dead
    // variables as soon as a later test opened a chooser.
    void TearDown() override
    {
        bv::headless::SetFileDialogScript(nullptr);
        UiTest::TearDown();
    }
};

TEST(FileDialogFilters, PatternsKeepBothCases)
{
    // Each pattern is followed by its lower-case and upper-case forms, without repeats: *.Flac
    // becomes three patterns, *.mp3 two, and *.* stays one. Empty entries between semicolons
    // vanish, and a *.MP3 that the first pattern has already given is not added again.
    const struct {
        std::wstring in, want;
    } kCases[] = {
        {L"*.mp3;*.wav", L"*.mp3;*.MP3;*.wav;*.WAV"},
        {L"*.Flac", L"*.Flac;*.flac;*.FLAC"},
        {L"*.*", L"*.*"},
        {L"*.mp3;;*.MP3", L"*.mp3;*.MP3"},
    };
    for (const auto& c : kCases) EXPECT_EQ(BothCasePatterns(c.in), c.want);
}

TEST_F(FileDialogs, FiltersAreStoredWholeAndEmptyPatternListsAreDropped)
{
    CDlgFileSel dlg;
    dlg.AddFilter(L"所有支持的音频文件（很长的显示名称）", L"*.mp3");
    dlg.AddFilter(L"空", L"");
    ASSERT_EQ(dlg.GetFilters().size(), 1u);
    EXPECT_EQ(dlg.GetFilters()[0].first, L"所有支持的音频文件（很长的显示名称）");
    FileDialogRequest seen;
    bv::headless::SetFileDialogScript([&](const FileDialogRequest& r, std::vector<std::wstring>* out) {
        seen = r;
        // 0 is the chooser's cancel. The request has been copied by then, so the filters and flags
        // can still be checked.
        return 0;
    });
    EXPECT_EQ(dlg.Show(nullptr), kFileDlgCancelled);
    ASSERT_EQ(seen.filters.size(), 1u);
    EXPECT_EQ(seen.filters[0].second, L"*.mp3;*.MP3");
    EXPECT_TRUE(seen.multiSelect);
    EXPECT_FALSE(seen.pickFolders);
}

TEST_F(FileDialogs, AnswersAndResults)
{
    // answer is what the chooser gives back, want what Show makes of it: 1 becomes 101, while 0
    // and -1 both become 100. Of the options, 4200 and 4712 contain FOS_PICKFOLDERS and 4680 does
    // not. Folder paths lose a closing slash, except for the root, which would be left empty.
    const struct {
        unsigned options;
        int answer;
        std::vector<std::wstring> chosen;
        int want;
        std::vector<std::wstring> results;
    } kCases[] = {
        {4680, 1, {L"/m/b.mp3", L"/m/a.mp3", L"/m/c.wav"}, 101, {L"/m/b.mp3", L"/m/a.mp3", L"/m/c.wav"}},
        {4680, 0, {}, 100, {}},
        {4680, -1, {}, 100, {}},  // no chooser could be shown
        {4200, 1, {L"/music/albums/"}, 101, {L"/music/albums"}},
        {4200, 1, {L"/"}, 101, {L"/"}},  // the root stays as it is
        {4712, 1, {L"/a", L"/b/"}, 101, {L"/a", L"/b"}},
    };
    for (const auto& c : kCases) {
        bv::headless::SetFileDialogScript([&](const FileDialogRequest& r, std::vector<std::wstring>* out) {
            EXPECT_EQ(r.pickFolders, (c.options & FOS_PICKFOLDERS) != 0);
            *out = c.chosen;
            return c.answer;
        });
        CDlgFileSel dlg;
        dlg.m_options = c.options;
        EXPECT_EQ(dlg.Show(nullptr), c.want) << c.options << " " << c.answer;
        // The order is the chooser's own and is not sorted: b.mp3 stays ahead of a.mp3.
        EXPECT_EQ(dlg.GetResults(), c.results);
    }
}

TEST_F(FileDialogs, DefaultFolderIsHandedToTheChooser)
{
    std::wstring folder;
    bv::headless::SetFileDialogScript([&](const FileDialogRequest& r, std::vector<std::wstring>*) {
        folder = r.initialFolder;
        return 0;
    });
    CDlgFileSel dlg;
    dlg.SetDefaultFolder(L"/tmp");
    dlg.Show(nullptr);
    EXPECT_EQ(folder, L"/tmp");
}

TEST_F(FileDialogs, RegisteredWhileOpenAndClosedByARegistryPop)
{
    ModalDialogRegistry& reg = ModalDialogRegistry::Instance();
    SDlgTipChina below(L"提示", L"确定", L"");
    below.AddText(L"下面的对话框");
    CDlgFileSel file;
    int fileAnswer = -1;
    HWND topWhileOpen = nullptr;
    bv::headless::SetFileDialogScript([&](const FileDialogRequest&, std::vector<std::wstring>* out) {
        // The script runs while Show is waiting, so the registry is seen with both dialogs in it:
        // the box and the chooser. The owner it names is still the box, since the chooser has no
        // window to offer.
        topWhileOpen = reg.TopModalOwner();
        EXPECT_EQ(reg.Count(), 2);
        // A pop of the dialog below closes the open chooser, which has no window:
        // the registry closes only windows, so the chooser answers as chosen.
        EXPECT_EQ(file.Close(), 100);
        *out = {L"/x.mp3"};
        // The chooser still reports a file as chosen, but Close came first: Show returns 100 and
        // the path is dropped.
        return 1;
    });
    HWND belowWnd = nullptr;
    RunLater([&] {
        belowWnd = below.m_hWnd;
        // Runs inside the box's modal loop and returns only when the script has answered, so the
        // box is ended after the chooser and the two leave the registry in reverse order.
        fileAnswer = file.Show(reg.TopModalOwner());
        below.EndDialog(1);
    });
    EXPECT_EQ(below.DoModal(nullptr), 1);
    EXPECT_EQ(topWhileOpen, belowWnd) << "a chooser is never chosen as a parent";
    EXPECT_EQ(fileAnswer, 100) << "closed through the registry: cancelled";
    EXPECT_TRUE(file.GetResults().empty());
    EXPECT_TRUE(reg.IsEmpty());
}

TEST_F(FileDialogs, SaveTwin)
{
    // The save dialog uses the same chooser and script as the open dialog; the save flag of the
    // request tells them apart, and the one path comes back through GetResult.
    bv::headless::SetFileDialogScript([&](const FileDialogRequest& r, std::vector<std::wstring>* out) {
        EXPECT_TRUE(r.save);
        *out = {L"/out/mix.wav"};
        return 1;
    });
    CDlgFileSave save;
    save.AddFilter(L"WAV", L"*.wav");
    EXPECT_EQ(save.Show(nullptr), kFileDlgChosen);
    EXPECT_EQ(save.GetResult(), L"/out/mix.wav");
}

}  // namespace
