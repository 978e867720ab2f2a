// File intake of dropped paths: link loops end, only regular files go on (a FIFO or a
// device is never opened), and long paths arrive whole.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>

#include "FileIntake.h"
#include "MainWindowEnv.h"
#include "ModalDialogRegistry.h"
#include "TextUtil.h"
#include "win32/Drop.h"

using namespace mwtest;

namespace {

// Accepts .mp3 and .wav; the paths in `listed` count as already in the list.
class FakeController : public IMdlCtrlr {
public:
    std::vector<FormatInfo>& GetFormatList(std::vector<FormatInfo>& list, bool) override { return list; }
    int GetMaxFileCount() override { return 1000; }
    int CheckFile(const std::wstring& path) override
    {
        ++checks;
        if (listed.count(path)) return -5;
        const std::filesystem::path p(path);
        return p.extension() == ".mp3" || p.extension() == ".wav" ? 0 : -4;
    }
    std::set<std::wstring> listed;
    int checks = 0;
};

std::wstring W(const std::string& s) { return Utf8ToWide(s); }

void Touch(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(bvtest::WriteText(path, "x")) << path;
}

// A folder name of n characters.
std::string Long(char c, std::size_t n) { return std::string(n, c); }

}  // namespace

class DroppedPaths : public ProgramTest {
protected:
    // Drops the paths (relative to the test folder, or absolute) on the intake as a drop
    // target hands them over; answers the accepted paths, relative where they can be.
    std::vector<std::string> DropPaths(const std::vector<std::string>& names)
    {
        std::vector<std::wstring> wide;
        for (const auto& n : names) wide.push_back(W(n.front() == '/' ? n : FileA(n)));
        std::vector<const wchar_t*> ptrs;
        for (const auto& w : wide) ptrs.push_back(w.c_str());
        HGLOBAL memory = ::CreateHDrop(ptrs.data(), static_cast<UINT>(ptrs.size()), POINT{0, 0});
        auto drop = static_cast<HDROP>(::GlobalLock(memory));
        std::vector<std::wstring> accepted;
        IntakeCounters counters;
        const std::atomic<bool> stop{false};
        CheckFoundFiles(FindIntakeFiles(::DroppedPaths(drop), stop), controller, accepted, counters);
        // The drop target shows the counters' message once the drop is finished.
        ShowIntakeResult(counters, true);
        ::GlobalUnlock(memory);
        ::GlobalFree(memory);
        Pump();
        std::vector<std::string> out;
        const std::string base = dir.Path() + "/";
        for (const auto& a : accepted) {
            std::string s = WideToUtf8(a);
            out.push_back(s.rfind(base, 0) == 0 ? s.substr(base.size()) : s);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    FakeController controller;
};

TEST_F(DroppedPaths, DroppedPathsBecomeRegularFilesOnlyAndScansEnd)
{
    const std::string deep = Long('d', 120) + "/" + Long('e', 120) + "/" + Long('f', 120);
    Touch(FileA("music/a.mp3"));
    Touch(FileA("music/sub/b.wav"));
    Touch(FileA("music/notes.txt"));
    Touch(FileA("plain.wav"));
    Touch(FileA(deep + "/long.mp3"));
    std::filesystem::create_directory_symlink(FileA("music"), FileA("music/sub/up"));  // a loop
    std::filesystem::create_directory_symlink(FileA("music"), FileA("music-link"));
    std::filesystem::create_symlink(FileA("plain.wav"), FileA("chosen-link.mp3"));
    std::filesystem::create_symlink("/dev/null", FileA("null.mp3"));
    std::filesystem::create_directories(FileA("pipes"));
    ASSERT_EQ(::mkfifo(FileA("pipe.mp3").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(FileA("pipes/inner.mp3").c_str(), 0600), 0);
    Touch(FileA("pipes/fine.mp3"));
    controller.listed.insert(File("plain.wav"));

    const struct {
        const char* what;
        std::vector<std::string> dropped;
        std::vector<std::string> accepted;
        const wchar_t* message;  // the one dialog shown, if any
    } kCases[] = {
        {"a folder with a link back up the tree", {"music"}, {"music/a.mp3", "music/sub/b.wav"}, L"已为您过滤1个"},
        {"a dropped link to a folder is scanned", {"music-link"}, {"music-link/a.mp3", "music-link/sub/b.wav"},
         L"已为您过滤1个"},
        {"a FIFO named *.mp3 alone", {"pipe.mp3"}, {}, L"不支持此文件格式！"},
        {"a device behind a *.mp3 link", {"null.mp3"}, {}, L"不支持此文件格式！"},
        {"a FIFO inside a folder is passed over", {"pipes"}, {"pipes/fine.mp3"}, nullptr},
        {"a link the user chose to a regular file", {"chosen-link.mp3"}, {"chosen-link.mp3"}, nullptr},
        {"a file already listed", {"plain.wav"}, {}, L"列表中已存在该文件！"},
        {"a path longer than 260 characters", {deep + "/long.mp3"}, {deep + "/long.mp3"}, nullptr},
        {"a long path found by the scan", {deep.substr(0, 120)}, {deep + "/long.mp3"}, nullptr},
    };
    AnswerDialogs(1);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        EXPECT_EQ(DropPaths(c.dropped), c.accepted);
        WaitFor([&] { return ModalDialogRegistry::Instance().IsEmpty(); }, 5);
        if (!c.message) {
            EXPECT_TRUE(seen.empty());
        } else {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(seen[0].Has(c.message)) << WideToUtf8(seen[0].texts.empty() ? L"" : seen[0].texts[0]);
        }
    }
    EXPECT_GT(deep.size() + dir.Path().size(), 260u);
}

TEST_F(DroppedPaths, LinksInAScannedFolderAreFollowedOnce)
{
    // Outside the scanned folder: a song and an album, reached only through links.
    Touch(FileA("elsewhere/song.mp3"));
    Touch(FileA("album/x.wav"));
    Touch(FileA("scan/own.mp3"));
    std::filesystem::create_symlink(FileA("elsewhere/song.mp3"), FileA("scan/song-link.mp3"));
    std::filesystem::create_directory_symlink(FileA("album"), FileA("scan/album-link"));
    std::filesystem::create_directory_symlink(FileA("scan"), FileA("scan/loop"));  // back to itself

    AnswerDialogs(1);
    seen.clear();
    // The album is met twice in this intake, through the link and dropped itself: its
    // file comes once, by the way it was met first.
    EXPECT_EQ(DropPaths({"scan", "album"}),
              (std::vector<std::string>{"scan/album-link/x.wav", "scan/own.mp3", "scan/song-link.mp3"}));
    WaitFor([&] { return ModalDialogRegistry::Instance().IsEmpty(); }, 5);
    EXPECT_TRUE(seen.empty());
}
