/*
 * Defines the constant presets for codecs, containers and resolutions, and the lookup that finds a
 * codec preset by text. Small builder functions produce the quality lists while the globals are
 * being constructed before main. Container copies the resolution list, so that list must stay
 * defined above the container presets. FindAudioCodecPreset hands out references to these globals,
 * which stay valid while the program runs.
 */
#include "formats/OutputPresets.h"

#include <initializer_list>

namespace {

// Label and value come from the same number: 128 gives "128kbps" and 128.0. The given order is
// kept in the list.
std::vector<QualityOption> BitrateList(int32_t codecIndex, std::initializer_list<int> kbps)
{
    std::vector<QualityOption> list;
    for (int k : kbps) list.push_back({codecIndex, std::to_wstring(k) + L"kbps", double(k)});
    return list;
}

// The label shows the level, the value is twice that: levels 1 to 5 give 2, 4, 6, 8 and 10, so "3"
// carries 6.0.
std::vector<QualityOption> LevelList(int32_t codecIndex)
{
    std::vector<QualityOption> list;
    for (int level = 1; level <= 5; ++level) list.push_back({codecIndex, std::to_wstring(level), level * 2.0});
    return list;
}

std::vector<QualityOption> ListA(int32_t i)
{ return BitrateList(i, {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224, 256, 320}); }
std::vector<QualityOption> ListB(int32_t i)
{ return BitrateList(i, {8, 16, 24, 32, 40, 48, 56, 64, 128, 192, 256, 320}); }
std::vector<QualityOption> ListC(int32_t i)
{ return BitrateList(i, {24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 256, 320}); }
std::vector<QualityOption> ListD(int32_t i)
{ return BitrateList(i, {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512}); }

// The labels are written out because std::to_wstring on a double prints six decimals, "4.750000"
// for 4.75. Label and value must be changed together.
std::vector<QualityOption> ListE(int32_t i)
{
    // AMR-NB has eight fixed modes; their labels keep two decimals.
    const struct { const wchar_t* label; double value; } modes[] = {
        {L"4.75kbps", 4.75}, {L"5.15kbps", 5.15}, {L"5.90kbps", 5.9}, {L"6.70kbps", 6.7},
        {L"7.40kbps", 7.4}, {L"7.95kbps", 7.95}, {L"10.20kbps", 10.2}, {L"12.20kbps", 12.2}};
    std::vector<QualityOption> list;
    for (const auto& m : modes) list.push_back({i, m.label, m.value});
    return list;
}

// The same text serves as name and display name, and each container holds its own copy of the five
// frame rates and the resolutions.
VideoContainerPreset Container(int32_t id, const wchar_t* name)
{
    return {id, name, name, {24, 25, 30, 60, 120}, VideoResolutionPresets};
}

}  // namespace

// Definition order is construction order within this file: resolutions, containers,
// the automatic preset, the ten codec presets, then the maps.
const std::vector<VideoResolutionPreset> VideoResolutionPresets = {
    {L"1920x1080(1080P)", 1920, 1080}, {L"1280x720(720P)", 1280, 720}, {L"854x480(480P)", 854, 480},
    {L"768x480(480P)", 768, 480},      {L"640x480(480P)", 640, 480},   {L"480x360(360P)", 480, 360}};

const VideoContainerPreset ContainerPresetMp4 = Container(1001, L"Mp4");
const VideoContainerPreset ContainerPresetAvi = Container(1002, L"Avi");
const VideoContainerPreset ContainerPresetWmv = Container(1003, L"Wmv");
const VideoContainerPreset ContainerPresetFlv = Container(1004, L"Flv");
const VideoContainerPreset ContainerPresetMkv = Container(1005, L"Mkv");
const VideoContainerPreset ContainerPresetMov = Container(1006, L"Mov");
const VideoContainerPreset ContainerPresetM4v = Container(1007, L"M4v");

// Has no encoder and no quality options; it is also the fallback of FindAudioCodecPreset.
const AudioCodecPreset AutomaticCodecPreset = {0, L"", L"自动", {}};
const AudioCodecPreset CodecPresetMp3 = {2, L"libmp3lame", L"mp3", ListA(0)};
// PCM has no quality to choose, so the list holds one entry with value 0 whose label says so.
const AudioCodecPreset CodecPresetWav = {3, L"pcm_s16le", L"wav", {{1, L"无可设置选项", 0}}};
const AudioCodecPreset CodecPresetOgg = {4, L"libvorbis", L"ogg", LevelList(2)};
const AudioCodecPreset CodecPresetFlac = {5, L"flac", L"flac", LevelList(2)};
const AudioCodecPreset CodecPresetMp2 = {6, L"mp2", L"mp2", ListA(4)};
const AudioCodecPreset CodecPresetAac = {7, L"aac", L"aac", ListB(5)};
const AudioCodecPreset CodecPresetOpus = {8, L"libopus", L"opus", ListC(5)};
const AudioCodecPreset CodecPresetAc3 = {9, L"ac3", L"ac3", ListD(7)};
const AudioCodecPreset CodecPresetAmr = {10, L"libopencore_amrnb", L"amr", ListE(8)};
const AudioCodecPreset CodecPresetWma = {11, L"wmav2", L"wma", ListC(9)};

const std::map<SeparationMode, std::wstring> ModeNames = {
    {1, L"voice"}, {2, L"accompaniment"}, {3, L"remove_vocals"}, {4, L"remove_BGM"}};

// Lookups compare exactly, so a key needs the dot and upper case: ".MP3" is found, "mp3" is not.
const std::map<std::wstring, int> CoverContainerKinds = {
    {L".MP3", 0}, {L".WAV", 1}, {L".FLAC", 2}, {L".WMA", 3}, {L".M4A", 4}, {L".OGG", 5}};

// BuildOutputPath puts the suffix between title and extension. A longer suffix leaves less room
// for the title: mode 1 with ".mp3" takes 17 UTF-8 bytes, so a title over 238 bytes is cut to at
// most 226.
const std::map<SeparationMode, std::wstring> ModeSuffixes = {
    {1, L"_提取人声"}, {2, L"_提取伴奏"}, {3, L"_消除人声"}, {4, L"_消除背景音"}};

// Matching is case-sensitive: "wma" finds the wmav2 preset by its name, while "WMA" falls through
// to the automatic one.
const AudioCodecPreset& FindAudioCodecPreset(const std::wstring& text)
{
    // The automatic preset is left out, as the fallback below returns it anyway.
    static const AudioCodecPreset* const kOrder[] = {
        &CodecPresetMp3, &CodecPresetWav, &CodecPresetOgg, &CodecPresetFlac, &CodecPresetMp2,
        &CodecPresetAac, &CodecPresetOpus, &CodecPresetAc3, &CodecPresetAmr, &CodecPresetWma};
    for (const AudioCodecPreset* preset : kOrder)
        if (preset->encoder == text || preset->name == text) return *preset;
    return AutomaticCodecPreset;
}
