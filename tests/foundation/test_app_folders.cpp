// Application folders, name reservation, folder trees and the counter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "AppFolders.h"
#include "PathUtil.h"
#include "TempDir.h"
#include "TextUtil.h"

using bvtest::ReadBytes;
using bvtest::ScopedEnv;

TEST(AppFolders, DataFoldersAndPrivateTemp)
{
    bvtest::TempDir dir;
    // Points the data root into the temporary directory, so the folder functions below resolve
    // there and not in the real home folder.
    ScopedEnv home("XDG_DATA_HOME", dir.file("share"));
    EXPECT_EQ(GetSharedDataFolder(), dir.wfile(L"share"));
    EXPECT_EQ(GetAppDataFolder(), dir.wfile(L"share/Brevindo/"));
    EXPECT_EQ(GetAppDataSubFolder(), dir.wfile(L"share/Brevindo/Brevindo/"));
    EXPECT_EQ(GetConfigIniPath(), dir.wfile(L"share/Brevindo/config.ini"));
    std::wstring temp = GetAppTempFolder();
    ASSERT_EQ(temp, dir.wfile(L"share/Brevindo/tmp/"));
    struct stat st {};
    ASSERT_EQ(::stat(WideToUtf8(temp).c_str(), &st), 0);
    // The mask keeps the permission bits with setuid, setgid and sticky and drops the file type,
    // so the mode must be exactly 0700: owner access and nothing else.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // A loose mode is tightened; a planted link is refused.
    ::chmod(WideToUtf8(temp).c_str(), 0777);
    EXPECT_EQ(GetAppTempFolder(), temp);
    ::stat(WideToUtf8(temp).c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ::rmdir(WideToUtf8(temp).c_str());
    ::mkdir(dir.file("elsewhere").c_str(), 0755);
    // The folder text ends in "/", which cannot name a new link, so the last character is cut off
    // first.
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), WideToUtf8(temp).substr(0, WideToUtf8(temp).size() - 1).c_str()), 0);
    EXPECT_EQ(GetAppTempFolder(), L"");
    ::stat(dir.file("elsewhere").c_str(), &st);
    // Had the call followed the link and tightened what it found, this folder would now show 0700.
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    std::wstring module = GetModuleFolder();
    // An assertion, not an expectation: back() on an empty string is undefined.
    ASSERT_FALSE(module.empty());
    EXPECT_NE(module.back(), L'/');
    EXPECT_EQ(GetModuleConfigIniPath(), module + L"/config.ini");
    // The preset text makes a call that writes nothing fail the comparison below.
    wchar_t buf[260] = L"unchanged";
    GetModuleFolder(buf);
    EXPECT_EQ(std::wstring(buf), module);
}

TEST(AppFolders, PublicMusicAndSharedAppFolders)
{
    bvtest::TempDir dir;
    // Three roots matter here: HOME for the default and for "$HOME" in the file, XDG_CONFIG_HOME
    // for where user-dirs.dirs is looked up, XDG_DATA_HOME for the shared folder.
    ScopedEnv home("HOME", dir.file("home"));
    ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
    ScopedEnv data("XDG_DATA_HOME", dir.file("share"));
    // Without user-dirs.dirs the music folder is the XDG default under the home folder.
    EXPECT_EQ(GetPublicMusicFolder(), dir.wfile(L"home/Music"));
    ::mkdir(dir.file("config").c_str(), 0700);
    {
        // The inner block destroys the stream, which flushes the line to disk before the next
        // lookup reads it.
        std::ofstream dirs(dir.file("config/user-dirs.dirs"));
        dirs << "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    }
    // The second answer differs from the first within one process, so the folder must be looked up
    // again on each call and not remembered.
    EXPECT_EQ(GetPublicMusicFolder(), dir.wfile(L"home/Musik"));
    // The shared application folder is the data folder of the program, with its "/".
    EXPECT_EQ(GetSharedAppFolder(), dir.wfile(L"share/Brevindo/"));
    EXPECT_EQ(GetSharedAppFolder(), GetAppDataFolder());
}

TEST(AppFolders, MakeUniqueFileNameReservesInOrder)
{
    bvtest::TempDir dir;
    std::wstring want = dir.wfile(L"new/sub/a.mp3");  // its folders do not exist yet
    // The call creates the missing folders and leaves an empty file at the name it returns. That
    // file is the reservation: it makes the next call for the same name move on to "(1)", and the
    // one after that to "(2)".
    EXPECT_EQ(MakeUniqueFileName(want), want);
    EXPECT_TRUE(FileExists(want));
    EXPECT_EQ(GetFileSizeByPath(want), 0u);
    EXPECT_EQ(MakeUniqueFileName(want), dir.wfile(L"new/sub/a(1).mp3"));
    EXPECT_EQ(MakeUniqueFileName(want), dir.wfile(L"new/sub/a(2).mp3"));
    // No extension: numbered without a trailing dot. A dot in a folder is no extension.
    std::wstring bare = dir.wfile(L"my.folder/name");
    EXPECT_EQ(MakeUniqueFileName(bare), bare);
    EXPECT_EQ(MakeUniqueFileName(bare), dir.wfile(L"my.folder/name(1)"));
    // A title with dots keeps them.
    std::wstring dotted = dir.wfile(L"b.c.mp3");
    // The result is dropped on purpose; the call only takes the name. The number then goes before
    // the last dot, so "b.c.mp3" becomes "b.c(1).mp3".
    MakeUniqueFileName(dotted);
    EXPECT_EQ(MakeUniqueFileName(dotted), dir.wfile(L"b.c(1).mp3"));
}

TEST(AppFolders, MakeUniqueFileNameNeverClobbers)
{
    bvtest::TempDir dir;
    // An existing file keeps its content; a planted link is neither followed nor reused.
    std::ofstream(dir.file("song.mp3")) << "music";
    std::ofstream(dir.file("victim")) << "precious";
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file("song(1).mp3").c_str()), 0);
    // A check that follows links would call this name free, and a plain create through it would
    // make "nowhere". With the file, the link to "victim" and this link in the way, "(3)" is the
    // first free name.
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("song(2).mp3").c_str()), 0);  // dangling
    EXPECT_EQ(MakeUniqueFileName(dir.wfile(L"song.mp3")), dir.wfile(L"song(3).mp3"));
    EXPECT_EQ(ReadBytes(dir.file("song.mp3")), "music");
    EXPECT_EQ(ReadBytes(dir.file("victim")), "precious");
    EXPECT_NE(::access(dir.file("nowhere").c_str(), F_OK), 0);
    // A folder of that name counts as taken.
    ::mkdir(dir.file("f.wav").c_str(), 0700);
    EXPECT_EQ(MakeUniqueFileName(dir.wfile(L"f.wav")), dir.wfile(L"f(1).wav"));
}

TEST(AppFolders, FailedReservationIsReportedNotReturned)
{
    bvtest::TempDir dir;
    std::ofstream(dir.file("plain")) << "x";
    // Its folder cannot exist: a file stands where a folder should be.
    EXPECT_EQ(MakeUniqueFileName(dir.wfile(L"plain/a.mp3")), L"");
    // No file name follows the slash, so there is nothing to reserve. The 5000-character name
    // below exceeds what Linux file systems take, and adding a number cannot help, so the call
    // must give up with an empty text.
    EXPECT_EQ(MakeUniqueFileName(dir.wfile(L"folder/")), L"");
    EXPECT_EQ(MakeUniqueFileName(L""), L"");
    EXPECT_EQ(MakeUniqueFileName(L"/" + std::wstring(5000, L'a') + L".mp3"), L"");
}

TEST(AppFolders, ConcurrentReservationsNeverShareAName)
{
    bvtest::TempDir dir;
    std::wstring want = dir.wfile(L"out/x.wav");
    // The outer vector has its full size before the threads start and each thread appends only to
    // its own element, so no lock is needed.
    std::vector<std::vector<std::wstring>> got(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) got[t].push_back(MakeUniqueFileName(want));
        });
    for (auto& th : threads) th.join();
    std::set<std::wstring> all;
    for (auto& v : got)
        for (auto& name : v) {
            EXPECT_FALSE(name.empty());
            all.insert(name);
        }
    // The set drops duplicates, so 6 * 40 = 240 entries mean that no two calls got the same name.
    // Without gaps these are x.wav and x(1) to x(239).
    EXPECT_EQ(all.size(), 240u);
    EXPECT_TRUE(all.count(dir.wfile(L"out/x(239).wav")));
}

TEST(AppFolders, SuffixedNamesAreNotReserved)
{
    bvtest::TempDir dir;
    std::ofstream(dir.file("a.wav")) << "";
    // Numbering starts at 0 here, not at 1 as in MakeUniqueFileName, and the flag puts "_sdAudio"
    // before the number. Since no file is created, two callers can get the same answer.
    EXPECT_EQ(MakeUniqueFileNameSuffixed(dir.wfile(L"a.wav"), true), dir.wfile(L"a_sdAudio(0).wav"));
    EXPECT_FALSE(FileExists(dir.wfile(L"a_sdAudio(0).wav")));
    std::ofstream(dir.file("a(0).wav")) << "";
    EXPECT_EQ(MakeUniqueFileNameSuffixed(dir.wfile(L"a.wav"), false), dir.wfile(L"a(1).wav"));
    // A free name comes back unchanged, even with the flag set.
    EXPECT_EQ(MakeUniqueFileNameSuffixed(dir.wfile(L"free.wav"), true), dir.wfile(L"free.wav"));
}

TEST(AppFolders, CreateDirectoryTreeOnlyUpToTheLastSlash)
{
    bvtest::TempDir dir;
    // What follows the last slash counts as a file name, so "x/y" creates only "x". A caller who
    // wants "y" as a folder must end the path with a slash.
    EXPECT_TRUE(CreateDirectoryTree(dir.wfile(L"x/y")));
    EXPECT_TRUE(FileExists(dir.wfile(L"x/")));
    EXPECT_FALSE(FileExists(dir.wfile(L"x/y")));
    EXPECT_TRUE(CreateDirectoryTree(dir.wfile(L"x/y/")));
    EXPECT_TRUE(FileExists(dir.wfile(L"x/y")));
    std::ofstream(dir.file("file")) << "";
    EXPECT_TRUE(CreateDirectoryTree(dir.wfile(L"file/z/")));  // errors are ignored
    // A true result is therefore no proof that the folders exist.
    EXPECT_FALSE(FileExists(dir.wfile(L"file/z")));
}

TEST(AppFolders, CounterIsAtomicAndConsecutive)
{
    // The starting value is not assumed; the later checks are relative to it.
    int first = WideToInt(NextCounterText());
    EXPECT_EQ(WideToInt(NextCounterText()), first + 1);
    std::vector<std::thread> threads;
    std::vector<std::vector<int>> got(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) got[t].push_back(WideToInt(NextCounterText()));
        });
    for (auto& th : threads) th.join();
    std::set<int> all;
    for (auto& v : got) all.insert(v.begin(), v.end());
    // 4 * 500 = 2000 different values whose lowest and highest are 1999 apart leave no gap. With
    // first = 10, the second call gives 11 and the threads share 12 to 2011.
    EXPECT_EQ(all.size(), 2000u);
    EXPECT_EQ(*all.begin(), first + 2);
    EXPECT_EQ(*all.rbegin(), first + 2001);
}

TEST(AppFolders, AdministratorIsRoot)
{
    EXPECT_EQ(IsUserAdmin(), ::geteuid() == 0);
    if (::geteuid() == 0) {
        EXPECT_FALSE(RelaunchAsAdmin());  // already elevated: starts nothing
    }
}

// Without pkexec nothing is started, so the caller must not end the program.
TEST(AppFolders, RelaunchThatCannotStartAnswersFalse)
{
    bvtest::TempDir dir;
    const std::string emptyBin = dir.file("bin");
    ASSERT_EQ(::mkdir(emptyBin.c_str(), 0755), 0);
    // The user id and PATH are changed in a child process, so the other tests keep theirs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group is dropped before the user, because setgid needs the privilege that setuid gives
    // up. _exit skips the exit handlers and buffered output inherited from the test program. Exit
    // code 0 stands for the wanted false, 1 for true, 3 for privileges that could not be dropped.
    if (child == 0) {
        // An ordinary user: root would be answered "already elevated" before any start.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        ::setenv("PATH", emptyBin.c_str(), 1);
        ::_exit(RelaunchAsAdmin() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status is meaningful only after a normal exit, not after a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
