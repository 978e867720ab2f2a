// The format table, the presets and the mode tables.
#include <gtest/gtest.h>

#include "formats/FormatTable.h"

namespace {

// Keeps the row order, so comparing the result with a list checks the order as well as the
// content.
std::vector<std::wstring> Extensions(const std::vector<FormatInfo>& rows)
{
    std::vector<std::wstring> out;
    for (const auto& r : rows) out.push_back(r.extension);
    return out;
}

TEST(FormatTable, HasSixtySixRowsWithUniqueIdsAndExtensions)
{
    const auto& table = FormatTable();
    ASSERT_EQ(table.size(), 66u);
    std::set<int> ids;
    std::set<std::wstring> extensions;
    for (const auto& r : table) {
        EXPECT_TRUE(ids.insert(r.id).second) << r.id;
        EXPECT_TRUE(extensions.insert(r.extension).second);
        EXPECT_NE(r.id, FormatIdNone);
    }
    // The ids have gaps, so an id is not a row index; rows must be looked up by id.
    for (int missing : {24, 50, 52, 62, 65, 67}) EXPECT_EQ(ids.count(missing), 0u) << missing;
}

TEST(FormatTable, FindsByExtensionWithoutCaseButWhole)
{
    // Case is ignored but the whole text must match, so a leading dot or a trailing space is
    // enough to miss. A miss gives id 97.
    const struct { const wchar_t* text; int id; } cases[] = {
        {L"mp3", 0}, {L"MP3", 0}, {L"Mp3", 0}, {L".mp3", 97}, {L"mp3 ", 97}, {L"", 97},
        {L"KUX", 66}, {L"cda", 51}, {L"同原文件", 96}, {L"wv", 54}};
    for (const auto& c : cases) EXPECT_EQ(FindFormatByExtension(c.text).id, c.id) << c.text;
    // A miss still returns a usable row by value, with its flags off and its preset lists empty,
    // so a caller can read it without a null check but must test the id.
    FormatInfo none = FindFormatByExtension(L".mp3");
    EXPECT_FALSE(none.input || none.output || none.tagFlag);
    EXPECT_TRUE(none.codecPresets.empty() && none.containerPresets.empty());
}

TEST(FormatTable, FindsById)
{
    // 62 is one of the gaps in the table and -1 is out of range; both end in the same row 97 as
    // asking for 97 itself.
    for (int id : {97, 62, -1}) EXPECT_EQ(FindFormatById(id).id, 97) << id;
    EXPECT_EQ(FindFormatById(5).extension, L"m4a");
    EXPECT_EQ(FindFormatById(60).name, L"mp4");
    EXPECT_EQ(FindFormatById(0).name, L"MP3");
    EXPECT_EQ(FindFormatById(15).name, L"APE");
}

TEST(FormatTable, OutputListsInTableOrderWithoutSameAsSource)
{
    EXPECT_EQ(Extensions(GetOutputFormats(0)),
              (std::vector<std::wstring>{L"mp3", L"wav", L"ogg", L"flac", L"mp2", L"m4a", L"m4r", L"ac3", L"amr", L"wma"}));
    EXPECT_EQ(Extensions(GetOutputFormats(1)), (std::vector<std::wstring>{L"mp4", L"avi", L"wmv", L"mkv", L"mov"}));
    // Kind 2 joins the two lists above, 10 audio and 5 video rows. Kinds outside 0 to 2 give an
    // empty list, not an error.
    EXPECT_EQ(GetOutputFormats(2).size(), 15u);
    EXPECT_TRUE(GetOutputFormats(3).empty());
    EXPECT_TRUE(GetOutputFormats(-1).empty());
}

TEST(FormatTable, InputListsByKind)
{
    auto audio = GetInputFormats(0);
    EXPECT_EQ(audio.size(), 25u);
    // Audio inputs all have ids below 52. The extensions checked below open the video list
    // although they name sound files; wv, for one, has id 54 and so falls past that bound.
    for (const auto& r : audio) EXPECT_LT(r.id, 52);
    auto video = GetInputFormats(1);
    ASSERT_EQ(video.size(), 40u);
    EXPECT_EQ(video[0].extension, L"m4b");
    EXPECT_EQ(video[1].extension, L"aif");
    EXPECT_EQ(video[2].extension, L"wv");
    EXPECT_EQ(video[3].extension, L"voc");
    // 25 audio and 40 video rows make 65, one fewer than the 66 rows of the table.
    EXPECT_EQ(GetInputFormats(2).size(), 65u);
    EXPECT_TRUE(GetInputFormats(7).empty());
}

TEST(FormatTable, CodecAndContainerPresetsOfRows)
{
    EXPECT_EQ(FindFormatById(5).codecPresets.front().name, L"aac");
    EXPECT_EQ(FindFormatById(6).codecPresets.front().name, L"aac");
    auto avi = FindFormatById(64);
    ASSERT_EQ(avi.codecPresets.size(), 5u);
    // The last codec choice has id 0, the same id an empty codec name resolves to in
    // FindAudioCodecPreset.
    EXPECT_EQ(avi.codecPresets.back().id, 0);
    EXPECT_EQ(avi.containerPresets.at(0).name, L"Avi");
    // Flv keeps its container preset even though GetOutputFormats(1) does not offer it.
    EXPECT_EQ(FindFormatById(57).containerPresets.at(0).name, L"Flv");
    EXPECT_TRUE(FindFormatById(15).codecPresets.empty());
}

TEST(FormatTable, EncoderNames)
{
    EXPECT_STREQ(GetAudioEncoderName(0), "libmp3lame");
    EXPECT_STREQ(GetAudioEncoderName(8), "libopencore_amrnb");
    EXPECT_STREQ(GetAudioEncoderName(9), "wmav2");
    // An id without an encoder gives a null pointer, not an empty string, so callers must check
    // before using the name as text.
    EXPECT_EQ(GetAudioEncoderName(10), nullptr);
    EXPECT_EQ(GetAudioEncoderName(96), nullptr);
    EXPECT_EQ(GetAudioEncoderName(-1), nullptr);
}

TEST(FormatTable, FormatNames)
{
    // With the second argument false, kinds 0 and 1 give just the same-as-source entry, and kind 2
    // gives nothing even with both arguments true.
    auto names = GetFormatNames(0, false, true);
    EXPECT_EQ(names, (std::set<std::wstring>{L"同原文件"}));
    EXPECT_TRUE(GetFormatNames(2, true, true).empty());
    EXPECT_EQ(GetFormatNames(1, false, false), (std::set<std::wstring>{L"同原文件"}));
}

TEST(Presets, FindAudioCodecPreset)
{
    // An encoder name and a short name can lead to one preset: libmp3lame and mp3 both give 2.
    // Unlike the extension lookup this one minds case, so "MP3" misses and gets 0, as empty text
    // does.
    const struct { const wchar_t* text; int id; } cases[] = {
        {L"libmp3lame", 2}, {L"mp3", 2}, {L"MP3", 0}, {L"opus", 8}, {L"libvorbis", 4}, {L"ogg", 4}, {L"", 0},
        {L"wmav2", 11}, {L"amr", 10}};
    for (const auto& c : cases) EXPECT_EQ(FindAudioCodecPreset(c.text).id, c.id) << c.text;
}

TEST(Presets, QualityLists)
{
    // The size is asserted before indexing, because reading past a short list would be undefined
    // behaviour.
    ASSERT_EQ(CodecPresetWav.options.size(), 1u);
    EXPECT_EQ(CodecPresetWav.options[0].label, L"无可设置选项");
    EXPECT_EQ(CodecPresetWav.options[0].value * 1000, 0);
    ASSERT_EQ(CodecPresetFlac.options.size(), 5u);
    EXPECT_EQ(CodecPresetFlac.options[0].label, L"1");
    // Flac values are not bit rates in kbps like those of mp3 or ac3: its five steps end at 10.
    EXPECT_EQ(CodecPresetFlac.options[4].value, 10.0);
    EXPECT_EQ(CodecPresetMp3.options.size(), 18u);
    EXPECT_EQ(CodecPresetMp3.options.back().label, L"320kbps");
    EXPECT_EQ(CodecPresetAac.options.size(), 12u);
    EXPECT_EQ(CodecPresetAc3.options.size(), 17u);
    EXPECT_EQ(CodecPresetAc3.options.back().value, 512.0);
    ASSERT_EQ(CodecPresetAmr.options.size(), 8u);
    EXPECT_EQ(CodecPresetAmr.options[2].label, L"5.90kbps");
    // Amr rates have fractions, so option values must stay floating point; as an integer, 5.9
    // would become 5.
    EXPECT_DOUBLE_EQ(CodecPresetAmr.options[2].value, 5.9);
    EXPECT_TRUE(AutomaticCodecPreset.options.empty());
    EXPECT_EQ(AutomaticCodecPreset.name, L"自动");
}

TEST(Presets, EveryContainerOffersTheSameRatesAndResolutions)
{
    for (const VideoContainerPreset* p : {&ContainerPresetMp4, &ContainerPresetFlv, &ContainerPresetM4v}) {
        EXPECT_EQ(p->frameRates, (std::vector<int32_t>{24, 25, 30, 60, 120}));
        ASSERT_EQ(p->resolutions.size(), 6u);
        EXPECT_EQ(p->resolutions[2].text, L"854x480(480P)");
        EXPECT_EQ(p->displayName, p->name);
    }
    EXPECT_EQ(ContainerPresetM4v.id, 1007);
}

TEST(Presets, ModeTables)
{
    EXPECT_EQ(ModeSuffixes.at(1), L"_提取人声");
    EXPECT_EQ(ModeSuffixes.at(4), L"_消除背景音");
    EXPECT_EQ(ModeNames.at(4), L"remove_BGM");
    // Counts cannot be negative, so a sum of 0 proves that neither mode 0 nor mode 5 has a suffix.
    EXPECT_EQ(ModeSuffixes.count(0) + ModeSuffixes.count(5), 0u);
    // The keys include the dot, and ".OGG" is stored in capitals. Lookup is exact, so the text
    // must be brought to that form first.
    EXPECT_EQ(CoverContainerKinds.at(L".OGG"), 5);
    EXPECT_EQ(CoverContainerKinds.count(L".mp3"), 0u);
}

}  // namespace
