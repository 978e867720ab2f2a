#pragma once
// The one list of file formats the system knows: which extensions it takes as sources,
// which formats it writes, and per output format the codec presets and (for video
// containers) the frame rates and resolutions offered. A format's kind follows from its
// id alone: below 52 audio, 52 and above video. 96 is the "same as the source" row, 97
// means no format and is never a row. Every lookup hands out copies; the table is built
// on first use and never changed, so any thread may read it.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "formats/OutputPresets.h"

constexpr int32_t FormatIdNone = 97;
constexpr int32_t FormatIdSameAsSource = 96;
constexpr int32_t FirstVideoFormatId = 52;
// The audio output formats that the code treats on their own.
constexpr int32_t FormatIdMp3 = 0;
constexpr int32_t FormatIdWav = 1;
constexpr int32_t FormatIdOgg = 2;
constexpr int32_t FormatIdFlac = 3;
constexpr int32_t FormatIdM4r = 6;
constexpr int32_t FormatIdWma = 9;

struct FormatInfo {
    int32_t id = FormatIdNone;
    std::wstring extension;  // lower case, without the dot
    std::wstring name;       // shown in the format lists
    bool input = false;
    bool output = false;
    bool tagFlag = false;
    std::vector<AudioCodecPreset> codecPresets;
    std::vector<VideoContainerPreset> containerPresets;
};

// The rows in table order (66 rows).
const std::vector<FormatInfo>& FormatTable();

FormatInfo FindFormatById(int32_t id);
// The text is lower-cased and compared whole with each row's extension (no dot).
FormatInfo FindFormatByExtension(std::wstring extension);
// kind 0 audio (id < 52), 1 video (id >= 52), 2 all; any other kind gives nothing.
// The output list never holds the id 96 row.
std::vector<FormatInfo> GetOutputFormats(int kind);
std::vector<FormatInfo> GetInputFormats(int kind);
// FFmpeg encoder name of an audio output format id 0..9; null for any other id.
const char* GetAudioEncoderName(int32_t id);
// Display names of the rows whose input flag equals `input` and whose id fits the kind
// (kind 0: ids < 52 plus 96 when includeSame; 1: ids >= 52; 2: 96 only, when includeSame).
std::set<std::wstring> GetFormatNames(int kind, bool input, bool includeSame);
// Lower-cases ASCII letters of text in place.
void LowerCaseText(std::wstring& text);
