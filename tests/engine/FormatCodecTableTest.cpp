/*
 * Checks the tables that say which codecs a container format may hold, and the lookups built on
 * libavcodec's own lists. Format names are first normalized, so aliases and upper case reach the
 * same entry; the allowed-codec queries, the check for a usable output format and the search for
 * codec ids by name are then tried with known and unknown names.
 */
#include <gtest/gtest.h>

#include "FormatCodecTable.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

TEST(FormatCodecTable, NormalizeFormatName)
{
    // Whole names are matched, not prefixes: "mpeg" becomes "mpg" but "mpegs" is left alone.
    // Unlisted names are still lowercased, and null gives an empty string.
    const struct { const char* in; const char* want; } kCases[] = {
        {"MPEG", "mpg"}, {"mpeg", "mpg"}, {"M2TS", "mpegts"}, {"ts", "mpegts"}, {"mts", "mpegts"},
        {"m2t", "mpegts"}, {"ASF", "wmv"}, {"wma", "wmv"}, {"Matroska", "matroska"}, {"", ""},
        {"mpegs", "mpegs"}, {nullptr, ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(NormalizeFormatName(c.in), c.want) << (c.in ? c.in : "null");
}

TEST(FormatCodecTable, Lookups)
{
    EXPECT_TRUE(IsVideoCodecAllowed(AV_CODEC_ID_HEVC, "MP4"));
    EXPECT_FALSE(IsVideoCodecAllowed(AV_CODEC_ID_HEVC, "avi"));
    EXPECT_FALSE(IsVideoCodecAllowed(AV_CODEC_ID_H264, "m4v"));
    // "wma" normalizes to "wmv", so WMA Pro is looked up under wmv; likewise "m2ts" below is
    // answered as mpegts.
    EXPECT_TRUE(IsAudioCodecAllowed(AV_CODEC_ID_WMAPRO, "wma"));
    EXPECT_TRUE(IsAudioCodecAllowed(AV_CODEC_ID_AAC, "m2ts"));
    EXPECT_TRUE(GetAllowedAudioCodecs("vob").empty());
    EXPECT_EQ(GetAllowedVideoCodecs("vob"), (std::vector<int>{AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO}));
    EXPECT_EQ(GetAllowedAudioCodecs("webm"), (std::vector<int>{AV_CODEC_ID_VORBIS, AV_CODEC_ID_OPUS}));
    EXPECT_EQ(VideoCodecTable().size(), 16u);
    EXPECT_EQ(AudioCodecTable().size(), 14u);
    EXPECT_EQ(GetAllowedVideoCodecs("avi").size(), 18u);
}

TEST(FormatCodecTable, OutputFormatUsable)
{
    EXPECT_TRUE(IsOutputFormatUsable("mp4"));
    EXPECT_TRUE(IsOutputFormatUsable("mkv"));
    EXPECT_TRUE(IsOutputFormatUsable("avi"));   // H.264 by the engine's own override
    EXPECT_TRUE(IsOutputFormatUsable("wmv"));   // MPEG-4 by override
    EXPECT_FALSE(IsOutputFormatUsable("mp3"));  // no video default in the list
    EXPECT_FALSE(IsOutputFormatUsable("nosuchextension"));
    EXPECT_FALSE(IsOutputFormatUsable(""));
}

TEST(FormatCodecTable, CodecIdsByName)
{
    EXPECT_EQ(GetEncoderCodecId("flac"), AV_CODEC_ID_FLAC);
    EXPECT_EQ(GetDecoderCodecId("mp3"), AV_CODEC_ID_MP3);
    // An unknown name and a null one both give 0, which is AV_CODEC_ID_NONE.
    EXPECT_EQ(GetEncoderCodecId("no_such_encoder"), 0);
    EXPECT_EQ(GetDecoderCodecId(nullptr), 0);
}
