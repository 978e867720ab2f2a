/*
 * Checks the record that describes a media file: its defaults for unknown values, the conversion
 * of milliseconds to a stream's time units, the match between a path's extension and the detected
 * format names, and the independence of copies.
 */
#include <gtest/gtest.h>

#include "MCMedia.h"

TEST(MCMedia, Defaults)
{
    MCMedia m;
    EXPECT_EQ(m.duration, -1.0);
    EXPECT_EQ(m.fileSize, 0);
    EXPECT_FALSE(m.hasAudio || m.hasVideo || m.hasSubtitle);
    EXPECT_EQ(m.audio.sampleRate, 0);
    EXPECT_EQ(m.audio.duration, 0);
    EXPECT_EQ(m.video.width, 0);
    EXPECT_EQ(m.video.frameRate.num, 0);
    EXPECT_EQ(m.video.frameRate.den, 0);
    EXPECT_EQ(m.audio.timeBase.den, 0);
}

TEST(MCMedia, MsToStreamTime)
{
    MCMedia m;
    m.audio.timeBase = {1, 44100};
    m.video.timeBase = {1, 90000};
    // The second argument picks the time base: -1 uses audio, 1500 * 44100 / 1000 = 66150, and 0
    // uses video, 1500 * 90000 / 1000 = 135000.
    EXPECT_EQ(m.MsToStreamTime(1500, -1), 66150);
    EXPECT_EQ(m.MsToStreamTime(1500, 0), 135000);
    MCMedia unknown;  // no time base: no division by zero, no sentinel values
    EXPECT_EQ(unknown.MsToStreamTime(1500, -1), 0);
}

TEST(MCMedia, IsExtensionOfFormat)
{
    const std::vector<std::wstring> mp4{L"mov", L"mp4", L"m4a", L"3gp", L"3g2", L"mj2"};
    // Extensions may match through an alias: m4r is accepted for the mp4 family although it is not
    // in the list. A dot in a folder name is no extension, and an empty format list matches
    // nothing.
    const struct { const wchar_t* path; std::vector<std::wstring> names; bool want; } kCases[] = {
        {L"/m/Song.M4R", mp4, true},
        {L"/m/clip.mp4", mp4, true},
        {L"/m.mp4/clip", mp4, false},
        {L"/m/a.wma", {L"asf"}, true},
        {L"/m/a.aifc", {L"aiff"}, true},
        {L"/m/a.mp2", {L"mp3"}, true},
        {L"/m/a.mp3", {}, false},
        {L"/m/a.ogg", {L"mp3"}, false},
    };
    for (const auto& c : kCases) {
        MCMedia m;
        m.path = c.path;
        m.formatNames = c.names;
        EXPECT_EQ(m.IsExtensionOfFormat(), c.want) << c.path;
    }
}

TEST(MCMedia, CopiesAreDeep)
{
    auto* src = new MCMedia;
    src->tagSet.SetTitle(L"a");
    src->audio.tags["title"] = "a";
    MCMedia copy = *src;
    copy.tagSet.SetTitle(L"b");
    copy.audio.tags["title"] = "b";
    EXPECT_EQ(src->tagSet.GetTitle(L""), L"a");
    EXPECT_EQ(src->audio.tags["title"], "a");
    // The copy is read again after its source is deleted, which would fail if they shared tags.
    // Null is accepted.
    DeleteMediaRecord(src);
    DeleteMediaRecord(nullptr);
    EXPECT_EQ(copy.tagSet.GetTitle(L""), L"b");
}
