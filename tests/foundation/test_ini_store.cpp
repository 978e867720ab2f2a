// The INI store on large files: one reading of the file per load and one writing per
// update, whatever the file's size, with nothing lost around the values it changes.
#include <gtest/gtest.h>

#include <string>

#include "FileAccessCount.h"
#include "FileIni.h"
#include "TempDir.h"
#include "TextUtil.h"
#include "win32/Profile.h"

using bvtest::ReadBytes;
using bvtest::WriteBytes;

namespace {

// A settings file of others' making: many sections of many keys, one line of two million
// characters, and the two sections the test reads and writes in the middle.
std::string LargeSettingsFile(int sections, int keysPerSection)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(sections) * keysPerSection * 16 + 2'100'000);
    for (int s = 0; s < sections; ++s) {
        text += "[Filler" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < keysPerSection; ++k) text += "k" + std::to_string(k) + "=" + std::to_string(s * k) + "\r\n";
        if (s == sections / 2) {
            text += "[Audio]\r\nwide=" + std::string(2'000'000, 'w') + "\r\n";
            for (int k = 0; k < 30; ++k) text += "a" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
            text += "\r\n[Video]\r\nv0=x\r\n";
        }
    }
    return text;
}

}  // namespace

TEST(FileIniStore, ALargeFileIsReadOnceAndWrittenOncePerUpdate)
{
    bvtest::TempDir dir;
    const std::string path = dir.file("option_output.ini");
    // 400 sections of 1,000 keys: about 5 MB with the long line.
    const std::string original = LargeSettingsFile(400, 1000);
    WriteBytes(path, original);
    bvtest::FileAccessCount access(path);
    ASSERT_TRUE(access.ok());

    CFileIni ini;
    ini.SetFile(Utf8ToWide(path));
    ini.SetSection(L"Audio");
    for (int k = 0; k < 30; ++k) EXPECT_EQ(ini.GetInt(L"a" + std::to_wstring(k), -1), k);
    EXPECT_EQ(ini.GetString(L"wide", L"").size(), 2'000'000u);
    ini.SetSection(L"Video");
    EXPECT_EQ(ini.GetString(L"v0", L""), L"x");
    for (int k = 0; k < 30; ++k) EXPECT_EQ(ini.GetInt(L"missing" + std::to_wstring(k), 7), 7);
    ini.SetSection(L"Filler399");
    EXPECT_EQ(ini.GetInt(L"k999", 0), 399 * 999);
    auto load = access.Take();
    EXPECT_EQ(load.opened, 1);
    EXPECT_EQ(load.replaced, 0);
    EXPECT_EQ(load.written, 0);

    // Sixty values, changed and added, in one writing.
    ini.BeginUpdate();
    ini.SetSection(L"Audio");
    for (int k = 0; k < 30; ++k) EXPECT_TRUE(ini.SetInt(L"a" + std::to_wstring(k), k + 100));
    ini.SetSection(L"Video");
    for (int k = 0; k < 29; ++k) EXPECT_TRUE(ini.SetInt(L"new" + std::to_wstring(k), k));
    ini.SetSection(L"Main");
    EXPECT_TRUE(ini.SetInt(L"output_mdl", 3));
    EXPECT_EQ(access.Take().written, 0) << "written before the update ended";
    EXPECT_TRUE(ini.EndUpdate());
    auto save = access.Take();
    EXPECT_EQ(save.opened, 0);
    EXPECT_EQ(save.replaced, 1);
    EXPECT_EQ(save.written, 1);

    // Everything else is as it was, byte for byte.
    std::string want = original;
    for (int k = 0; k < 30; ++k) {
        const std::string from = "\r\na" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
        const std::size_t at = want.find(from);
        ASSERT_NE(at, std::string::npos);
        want.replace(at, from.size(), "\r\na" + std::to_string(k) + "=" + std::to_string(k + 100) + "\r\n");
    }
    std::string added;
    for (int k = 0; k < 29; ++k) added += "new" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
    want.insert(want.find("v0=x\r\n") + 6, added);
    want += "[Main]\r\noutput_mdl=3\r\n";
    EXPECT_TRUE(ReadBytes(path) == want) << "the file differs from the expected one";

    // Another reader sees the new values.
    wchar_t buffer[16];
    GetPrivateProfileStringW(L"Video", L"new28", L"", buffer, 16, Utf8ToWide(path).c_str());
    EXPECT_STREQ(buffer, L"28");
    EXPECT_EQ(GetPrivateProfileIntW(L"audio", L"A29", 0, Utf8ToWide(path).c_str()), 129u);
}

// Outside an update every write is one writing of the file; an update that changes
// nothing writes nothing, and an update whose writing fails says so and leaves the file.
TEST(FileIniStore, WritesOutsideAnUpdateAndFailedUpdates)
{
    bvtest::TempDir dir;
    const std::string path = dir.file("s.ini");
    WriteBytes(path, "[S]\nk=1\n");
    bvtest::FileAccessCount access(path);
    ASSERT_TRUE(access.ok());
    CFileIni ini;
    ini.SetFile(Utf8ToWide(path));
    ini.SetSection(L"S");
    EXPECT_TRUE(ini.SetInt(L"k", 2));
    EXPECT_TRUE(ini.SetInt(L"j", 3));
    auto counts = access.Take();
    EXPECT_EQ(counts.opened, 1);
    EXPECT_EQ(counts.replaced, 2);
    EXPECT_EQ(ReadBytes(path), "[S]\nk=2\nj=3\n");

    ini.BeginUpdate();
    EXPECT_FALSE(ini.SetString(L"k", L"line\nbreak"));
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_EQ(access.Take().written, 0);

    // The folder goes away under the update: the writing fails, nothing is left behind,
    // and the values read next are the file's (none).
    const std::string gone = dir.file("gone");
    ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
    CFileIni lost;
    lost.SetFile(Utf8ToWide(gone + "/x.ini"));
    lost.SetSection(L"S");
    lost.BeginUpdate();
    EXPECT_TRUE(lost.SetInt(L"k", 5));
    ASSERT_EQ(::unlink((gone + "/x.ini").c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    EXPECT_FALSE(lost.EndUpdate());
    EXPECT_EQ(lost.GetInt(L"k", -1), -1);
}
