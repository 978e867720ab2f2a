#pragma once
// The fixed choices the option parts offer for an output (video resolutions, container
// frame rates and resolutions, audio codecs with their quality lists) and the small
// tables keyed by the separation mode or by a cover-carrying extension. Static data,
// built before main runs and read-only afterwards, so any thread may read it unlocked.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The four separation modes; the value is what the settings file stores.
using SeparationMode = int;
constexpr SeparationMode ModeExtractVocals = 1;
constexpr SeparationMode ModeExtractAccompaniment = 2;
constexpr SeparationMode ModeRemoveVocalsFromVideo = 3;
constexpr SeparationMode ModeRemoveMusicFromVideo = 4;
// The first two modes write audio files; the last two keep the source's picture.
constexpr bool IsAudioMode(SeparationMode mode)
{
    return mode == ModeExtractVocals || mode == ModeExtractAccompaniment;
}
constexpr bool IsVideoMode(SeparationMode mode)
{
    return mode == ModeRemoveVocalsFromVideo || mode == ModeRemoveMusicFromVideo;
}

struct VideoResolutionPreset {
    std::wstring text;
    int32_t width = 0;
    int32_t height = 0;
};

struct VideoContainerPreset {
    int32_t id = 0;
    std::wstring name;
    std::wstring displayName;
    std::vector<int32_t> frameRates;
    std::vector<VideoResolutionPreset> resolutions;
};

struct QualityOption {
    int32_t codecIndex = 0;  // carried along; nothing reads it
    std::wstring label;
    double value = 0;        // the option parts store value x 1000 as the item data
};

struct AudioCodecPreset {
    int32_t id = 0;
    std::wstring encoder;  // FFmpeg encoder name; empty for the automatic preset
    std::wstring name;     // short name shown and matched by FindAudioCodecPreset
    std::vector<QualityOption> options;
};

extern const std::vector<VideoResolutionPreset> VideoResolutionPresets;  // six, in display order
// Mp4, Avi, Wmv, Flv, Mkv, Mov, M4v (ids 1001 to 1007).
extern const VideoContainerPreset ContainerPresetMp4, ContainerPresetAvi, ContainerPresetWmv,
    ContainerPresetFlv, ContainerPresetMkv, ContainerPresetMov, ContainerPresetM4v;
extern const AudioCodecPreset AutomaticCodecPreset;
extern const AudioCodecPreset CodecPresetMp3, CodecPresetWav, CodecPresetOgg, CodecPresetFlac,
    CodecPresetMp2, CodecPresetAac, CodecPresetOpus, CodecPresetAc3, CodecPresetAmr, CodecPresetWma;

// The preset whose encoder, then whose name, equals the text exactly (presets in the order
// mp3, wav, ogg, flac, mp2, aac, opus, ac3, amr, wma); AutomaticCodecPreset otherwise.
const AudioCodecPreset& FindAudioCodecPreset(const std::wstring& text);

extern const std::map<SeparationMode, std::wstring> ModeNames;     // report names
extern const std::map<SeparationMode, std::wstring> ModeSuffixes;  // output-name suffixes
// Upper-case dotted extension -> tag container kind for cover art (".MP3" -> 0 ... ".OGG" -> 5).
extern const std::map<std::wstring, int> CoverContainerKinds;
