/*
 * Builds one table of file formats and answers lookups from it. BuildTable lists the rows in four
 * blocks that refer to presets by pointer, and addRow turns a row into a FormatInfo with its own
 * copies of those presets. FormatTable keeps the result for the life of the program, and the
 * search and filter functions walk it in table order. The first call must come after the presets
 * in OutputPresets.cpp are constructed, so it does not belong in another file's static
 * initialiser.
 */
#include "formats/FormatTable.h"

namespace {

// Compact source form of a table row. The pointers are not owned and lead to global presets; a
// null container or an empty codec list leaves the matching FormatInfo list empty.
struct Row {
    int32_t id;
    const wchar_t* extension;
    bool input, output, tag;
    std::vector<const AudioCodecPreset*> codecs;
    const VideoContainerPreset* container;
};

// Only ASCII a to z change, so "m4a" becomes "M4A" while the Chinese label of row 96 passes
// through intact.
std::wstring UpperAscii(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
    return text;
}

std::vector<FormatInfo> BuildTable()
{
    const AudioCodecPreset* autoP = &AutomaticCodecPreset;
    // Positions 1 to 11: the audio outputs and the same-as-source row.
    const std::vector<Row> head = {
        {0, L"mp3", 1, 1, 1, {&CodecPresetMp3, autoP}, nullptr},
        {1, L"wav", 1, 1, 1, {&CodecPresetWav, autoP}, nullptr},
        {2, L"ogg", 1, 1, 1, {&CodecPresetOgg, autoP}, nullptr},
        {3, L"flac", 1, 1, 1, {&CodecPresetFlac, autoP}, nullptr},
        {4, L"mp2", 1, 1, 0, {&CodecPresetMp2, autoP}, nullptr},
        {5, L"m4a", 1, 1, 1, {&CodecPresetAac, autoP}, nullptr},
        {6, L"m4r", 1, 1, 1, {&CodecPresetAac, autoP}, nullptr},
        {7, L"ac3", 1, 1, 0, {&CodecPresetAc3, autoP}, nullptr},
        {8, L"amr", 1, 1, 0, {&CodecPresetAmr, autoP}, nullptr},
        {9, L"wma", 1, 1, 1, {&CodecPresetWma, autoP}, nullptr},
        {96, L"同原文件", 0, 1, 0, {}, nullptr}};
    // Positions 12 to 30: input-only rows named by their upper-case extension.
    const std::vector<std::pair<int32_t, const wchar_t*>> audioInputs = {
        {56, L"m4b"}, {11, L"awb"}, {51, L"cda"}, {10, L"mka"}, {95, L"aif"}, {12, L"aiff"}, {18, L"aifc"},
        {13, L"caf"}, {14, L"aac"}, {15, L"ape"}, {16, L"mmf"}, {54, L"wv"},  {17, L"au"},  {55, L"voc"},
        {19, L"dff"}, {20, L"dsd"}, {21, L"dsf"}, {22, L"dst"}, {23, L"sacd"}};
    // Positions 31 to 36: the video containers.
    const std::vector<Row> containers = {
        {60, L"mp4", 1, 1, 0, {&CodecPresetAac, &CodecPresetAc3, autoP}, &ContainerPresetMp4},
        {64, L"avi", 1, 1, 0, {&CodecPresetMp3, &CodecPresetMp2, &CodecPresetAc3, &CodecPresetWma, autoP},
         &ContainerPresetAvi},
        {63, L"wmv", 1, 1, 0, {&CodecPresetWma, autoP}, &ContainerPresetWmv},
        {58, L"mkv", 1, 1, 0, {&CodecPresetAac, &CodecPresetMp3, &CodecPresetAc3, autoP}, &ContainerPresetMkv},
        {59, L"mov", 1, 1, 0, {&CodecPresetAac, &CodecPresetMp3, autoP}, &ContainerPresetMov},
        {57, L"flv", 1, 0, 0, {&CodecPresetAac, &CodecPresetMp3, autoP}, &ContainerPresetFlv}};
    // Positions 37 to 66: video input-only rows named by their extension.
    const std::vector<std::pair<int32_t, const wchar_t*>> videoInputs = {
        {53, L"ifox"}, {87, L"m4v"}, {66, L"kux"}, {68, L"mtv"}, {69, L"webm"}, {70, L"f4v"}, {73, L"ogv"},
        {71, L"3gp"},  {72, L"3gpp"}, {61, L"mpg"}, {74, L"mpeg"}, {75, L"ps"},  {76, L"rmvb"}, {89, L"vob"},
        {77, L"wtv"},  {78, L"rm"},   {79, L"asf"}, {80, L"m2v"}, {81, L"m2ts"}, {82, L"m2t"}, {83, L"mts"},
        {84, L"ts"},   {85, L"dv"},   {86, L"mxf"}, {88, L"m4s"}, {90, L"mod"},  {91, L"ykv"}, {92, L"dav"},
        {93, L"vdat"}, {94, L"dat"}};

    std::vector<FormatInfo> table;
    auto addRow = [&table](const Row& r, bool upperName) {
        FormatInfo f;
        f.id = r.id;
        f.extension = r.extension;
        // The extension itself keeps its lower case, because lookups compare against it.
        f.name = upperName ? UpperAscii(r.extension) : std::wstring(r.extension);
        f.input = r.input;
        f.output = r.output;
        f.tagFlag = r.tag;
        for (const AudioCodecPreset* p : r.codecs) f.codecPresets.push_back(*p);
        if (r.container) f.containerPresets.push_back(*r.container);
        table.push_back(std::move(f));
    };
    // The order of these loops fixes the row order and so the order of the lists filtered from the
    // table. The first two blocks get upper-case names ("MP3"), the last two keep lower case
    // ("mp4").
    for (const Row& r : head) addRow(r, true);
    // Of the input-only rows, just m4b (56) has the tag flag set.
    for (const auto& [id, ext] : audioInputs) addRow({id, ext, 1, 0, id == 56, {}, nullptr}, true);
    for (const Row& r : containers) addRow(r, false);
    for (const auto& [id, ext] : videoInputs) addRow({id, ext, 1, 0, 0, {}, nullptr}, false);
    return table;
}

// The id decides, not the block a row sits in: cda (51) fits kind 0, while aif (95) fits kind 1
// although it is listed with the audio inputs.
bool FitsKind(int32_t id, int kind)
{
    return kind == 2 || (kind == 0 && id < FirstVideoFormatId) || (kind == 1 && id >= FirstVideoFormatId);
}

}  // namespace

const std::vector<FormatInfo>& FormatTable()
{
    // A local static is initialised once even when several threads arrive together.
    static const std::vector<FormatInfo> table = BuildTable();
    return table;
}

void LowerCaseText(std::wstring& text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
}

// An unknown id gives a default FormatInfo: id 97, both direction flags false, no presets. Its id
// tells it from a found row.
FormatInfo FindFormatById(int32_t id)
{
    for (const FormatInfo& f : FormatTable())
        if (f.id == id) return f;
    return {};
}

// "MP3" is lowered to "mp3" and finds id 0; ".mp3" matches no row and gives the default record
// with id 97.
FormatInfo FindFormatByExtension(std::wstring extension)
{
    LowerCaseText(extension);
    for (const FormatInfo& f : FormatTable())
        if (f.extension == extension) return f;
    return {};
}

std::vector<FormatInfo> GetOutputFormats(int kind)
{
    std::vector<FormatInfo> list;
    if (kind < 0 || kind > 2) return list;
    // The id 96 row has its output flag set and would fit kinds 1 and 2, so it is excluded by id.
    // Kind 1 leaves mp4, avi, wmv, mkv and mov, since flv is not an output.
    for (const FormatInfo& f : FormatTable())
        if (f.output && f.id != FormatIdSameAsSource && FitsKind(f.id, kind)) list.push_back(f);
    return list;
}

std::vector<FormatInfo> GetInputFormats(int kind)
{
    std::vector<FormatInfo> list;
    if (kind < 0 || kind > 2) return list;
    for (const FormatInfo& f : FormatTable())
        if (f.input && FitsKind(f.id, kind)) list.push_back(f);
    return list;
}

const char* GetAudioEncoderName(int32_t id)
{
    // The format id is the index, so the order must follow ids 0 to 9; m4a (5) and m4r (6) share
    // one encoder.
    static const char* const kNames[] = {"libmp3lame", "pcm_s16le", "libvorbis", "flac", "mp2",
                                         "aac",        "aac",       "ac3",       "libopencore_amrnb", "wmav2"};
    return id >= 0 && id <= 9 ? kNames[id] : nullptr;
}

std::set<std::wstring> GetFormatNames(int kind, bool input, bool includeSame)
{
    // The set sorts the names and drops repeats, so table order is lost.
    std::set<std::wstring> names;
    for (const FormatInfo& f : FormatTable()) {
        if (f.input != input) continue;
        bool take = (kind == 0 && (f.id < FirstVideoFormatId || (includeSame && f.id == FormatIdSameAsSource))) ||
                    (kind == 1 && f.id >= FirstVideoFormatId) ||
                    (kind == 2 && includeSame && f.id == FormatIdSameAsSource);
        if (take) names.insert(f.name);
    }
    return names;
}
