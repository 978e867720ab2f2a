// The settings file as a store: long texts survive a restart, and a settings file of any
// size is read once when the settings load and written once when they are saved.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "AppTestEnv.h"
#include "FileAccessCount.h"
#include "TextUtil.h"
#include "options/FileArg.h"
#include "win32/Profile.h"

namespace {

std::string MakeAppData(const AppHome& home)
{
    ::mkdir(home.File("data").c_str(), 0700);
    ::mkdir(home.AppData().c_str(), 0700);
    return home.AppData() + "option_output.ini";
}

TEST(SettingsFileStore, LongTextsSurviveARestart)
{
    AppHome home;
    std::wstring folder = L"/srv/";
    for (int i = 0; i < 40; ++i) folder += L"很长的输出文件夹/";  // 365 characters
    const std::wstring mixFile = folder + L"mix.wav";
    {
        CFileArg s;
        s.audio.keepSourceFolder = false;
        s.audio.customFolder = folder;
        s.video.effects.mixFile = mixFile;
    }
    CFileArg s;
    EXPECT_FALSE(s.audio.keepSourceFolder);
    EXPECT_EQ(s.audio.customFolder, folder);
    EXPECT_EQ(s.video.effects.mixFile, mixFile);
}

TEST(SettingsFileStore, ALargeFileIsReadOnceAndWrittenOnce)
{
    AppHome home;
    const std::string path = MakeAppData(home);
    // Other sections of many keys around the program's own, and one very long line.
    std::string text = "[Audio]\noutput_fmt=3\noutput_quality=6000\nlong=" + std::string(1'000'000, 'l') + "\n";
    for (int s = 0; s < 100; ++s) {
        text += "[Other" + std::to_string(s) + "]\n";
        for (int k = 0; k < 1000; ++k) text += "key" + std::to_string(k) + "=" + std::to_string(s + k) + "\n";
    }
    text += "[Main]\noutput_mdl=4\n[Video]\noutput_fps=30\n";
    ASSERT_TRUE(bvtest::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
    bvtest::FileAccessCount access(path);
    ASSERT_TRUE(access.ok());
    {
        CFileArg s;
        EXPECT_EQ(s.outputMode, 4);
        EXPECT_EQ(s.audio.formatId, 3);
        EXPECT_EQ(s.audio.quality, 6000);
        EXPECT_EQ(s.video.fps, 30);
        auto load = access.Take();
        EXPECT_EQ(load.opened, 1);
        EXPECT_EQ(load.replaced, 0);
        s.outputMode = 1;
        s.video.fps = 25;
    }
    auto save = access.Take();
    EXPECT_EQ(save.opened, 0);
    EXPECT_EQ(save.replaced, 1);
    EXPECT_EQ(save.written, 1);
    // The new values are there, and so is everything the program does not know.
    const std::wstring file = Utf8ToWide(path);
    EXPECT_EQ(GetPrivateProfileIntW(L"Main", L"output_mdl", 0, file.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntW(L"Video", L"output_fps", 0, file.c_str()), 25u);
    EXPECT_EQ(GetPrivateProfileIntW(L"Video", L"filter_seperate_type", 0, file.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntW(L"Other99", L"key999", 0, file.c_str()), 1098u);
    std::vector<wchar_t> buffer(1'000'010);
    EXPECT_EQ(GetPrivateProfileStringW(L"Audio", L"long", L"", buffer.data(), DWORD(buffer.size()), file.c_str()),
              1'000'000u);
}

}  // namespace
