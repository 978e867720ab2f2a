/*
 * Keeps the output settings in an ini file, one record for audio output and one for video.
 * Construction sets defaults, lets acceptable stored values replace them, then sets the model path
 * and settles a stored flv output; destruction writes both records back. The records share their
 * key names, so the section selected beforehand decides which one a read or write concerns.
 */
#include "options/FileArg.h"

#include "AppFolders.h"
#include "formats/FormatTable.h"

namespace {

bool IsOutputFormatOfKind(int32_t id, int kind)
{
    for (const FormatInfo& f : GetOutputFormats(kind))
        if (f.id == id) return true;
    return false;
}

}  // namespace

// Empty without a data folder, and Init then sets no file. The name is appended without a
// separator, so the folder has to come with its trailing slash.
std::wstring GetOptionFilePath()
{
    std::wstring folder = GetAppDataFolder();
    if (folder.empty()) return folder;
    CreateDirectoryTree(folder);
    return folder + L"option_output.ini";
}

std::wstring GetSeparationModelFolder() { return GetModuleFolder() + L"/models/2stems"; }

CFileArg::CFileArg() { Init(GetOptionFilePath()); }

CFileArg::CFileArg(const std::wstring& filePath) { Init(filePath); }

void CFileArg::Init(const std::wstring& filePath)
{
    video.formatId = 60;
    video.quality = -1;
    video.fps = -1;
    video.width = -1;
    video.height = -1;
    video.customSize = false;
    // ReadOptions takes no flags from the file, so this pair of effects holds after loading, while
    // a stored 0 or 1 can replace separateType.
    for (OutputOptions* record : {&audio, &video}) {
        record->effects.flags = EffectVolume | EffectSeparation;
        record->effects.separateType = 1;
    }
    outputMode = ModeExtractAccompaniment;
    if (!filePath.empty()) SetFile(filePath);
    Load();
    // The model path is not among the stored keys; it follows the module folder at each
    // construction, even if the program has moved since the last save.
    const std::wstring model = GetSeparationModelFolder();
    audio.effects.modelPath = model;
    video.effects.modelPath = model;
    // flv is a source format only; a stored flv output becomes mp4 with automatic values.
    if (video.formatId == 57) {
        // The values stored with flv are dropped too, so none of these carries over to mp4. The
        // next Save writes 60.
        video.formatId = 60;
        video.audioCodec.clear();
        video.quality = video.sampleRate = video.channels = -1;
        video.fps = video.width = video.height = -1;
    }
}

// Whole records are written, so with two objects on one file the last one destroyed decides its
// content.
CFileArg::~CFileArg() { Save(); }

// The reference points into this object: edits through it reach the next Save, but a later change
// of outputMode does not redirect it.
OutputOptions& CFileArg::GetCurrentOptions()
{
    return IsAudioMode(outputMode) ? audio : video;
}

void CFileArg::Load()
{
    if (GetFile().empty()) return;
    SetSection(L"Main");
    ReadInt(L"output_mdl", outputMode, ModeExtractVocals, ModeRemoveMusicFromVideo, false);
    SetSection(L"Audio");
    ReadOptions(audio, false);
    SetSection(L"Video");
    ReadOptions(video, true);
}

void CFileArg::Save()
{
    if (GetFile().empty()) return;
    // All values in one writing of the file.
    BeginUpdate();
    SetSection(L"Main");
    (void)SetInt(L"output_mdl", outputMode);
    SetSection(L"Audio");
    WriteOptions(audio);
    SetSection(L"Video");
    WriteOptions(video);
    (void)EndUpdate();
}

// The field changes only when the value is accepted. With fps at -1, a stored 500 exceeds 240 and
// leaves -1 in place; a stored -1 passes only where automaticAllowed is true.
bool CFileArg::ReadInt(const wchar_t* key, int32_t& field, int32_t low, int32_t high, bool automaticAllowed)
{
    int32_t value = GetInt(key, field);
    if ((automaticAllowed && value == -1) || (value >= low && value <= high)) {
        field = value;
        return true;
    }
    return false;
}

void CFileArg::ReadText(const wchar_t* key, std::wstring& field) { field = GetString(key, field); }

void CFileArg::ReadOptions(OutputOptions& r, bool videoRecord)
{
    int32_t format = GetInt(L"output_fmt", r.formatId);
    // flv (57) is let through in the video record: construction turns it into mp4.
    if (IsOutputFormatOfKind(format, videoRecord ? 1 : 0) || (videoRecord && format == 57)) r.formatId = format;
    ReadInt(L"output_chnl", r.channels, 1, 8, true);
    ReadInt(L"output_samplerate", r.sampleRate, 1000, 384000, true);
    // FillJobOptions divides this by 1000: 320000 gives a bit rate of 320.0. For Ogg, 5000 gives
    // quality 5, and -1 gives 0, which becomes 2.
    ReadInt(L"output_quality", r.quality, 0, 10000000, true);
    r.keepSourceFolder = GetBool(L"output_original_dir", r.keepSourceFolder);

    // Read into a copy, so a refused folder leaves the record alone: "/music/out" is kept as
    // "/music/out/", while "out" changes nothing.
    std::wstring folder = r.customFolder;
    ReadText(L"output_dir_name", folder);
    // Only an absolute folder is taken: a relative one would follow the working directory.
    if (!folder.empty() && folder[0] == L'/') {
        if (folder.back() != L'/') folder += L'/';
        r.customFolder = folder;
    }
    ReadText(L"output_file_name", r.fileName);
    std::wstring codec = r.audioCodec;
    ReadText(L"output_audio_codec", codec);
    // Empty is accepted, and FillJobOptions then looks up no encoder. Another name passes only if
    // the preset found for it bears exactly that name.
    if (codec.empty() || FindAudioCodecPreset(codec).encoder == codec) r.audioCodec = codec;
    ReadInt(L"output_width", r.width, 16, 8192, true);
    ReadInt(L"output_height", r.height, 16, 8192, true);
    r.customSize = GetBool(L"output_custom_resolution", r.customSize);
    ReadInt(L"output_fps", r.fps, 1, 240, true);

    EffectSettings& e = r.effects;
    ReadInt(L"filter_divide_type", e.divideType, 0, 1000, false);
    ReadInt(L"filter_divide_count", e.divideCount, 0, 100000, false);
    ReadInt(L"filter_divide_duration", e.divideDuration, 0, INT32_MAX, false);
    ReadInt(L"filter_divide_start", e.divideStart, 0, INT32_MAX, false);
    ReadInt(L"filter_divide_end", e.divideEnd, 0, INT32_MAX, false);
    ReadInt(L"filter_compress_level", e.compressLevel, 0, 100, false);
    // The library takes speed, tempo and pitch ratios from 0.1 to 10 and volume up to 100.
    ReadInt(L"filter_speed", e.speed, 10, 1000, false);
    // BuildEffectList divides by 100, so a tempo of 10 becomes 0.1 and 1000 becomes 10.0.
    ReadInt(L"filter_tempo", e.tempo, 10, 1000, false);
    // The key must be spelt as in WriteOptions; changed on one side alone, the saved pitch would
    // no longer be found.
    ReadInt(L"filter_ptich", e.pitch, 10, 1000, false);
    ReadInt(L"filter_volume", e.volume, 0, 10000, false);
    ReadInt(L"filter_fade_in_time", e.fadeInTime, 0, INT32_MAX, false);
    ReadInt(L"filter_fade_Out_time", e.fadeOutTime, 0, INT32_MAX, false);
    ReadText(L"filter_mix_file", e.mixFile);
    e.mixLoop = GetBool(L"filter_mix_loop", e.mixLoop);
    ReadInt(L"filter_noise_supress_level", e.noiseLevel, 0, 3, false);
    ReadInt(L"filter_seperate_type", e.separateType, 0, 1, false);
}

void CFileArg::WriteOptions(const OutputOptions& r)
{
    // Each write's result is ignored: a settings file that cannot be written loses this
    // run's settings, nothing more.
    (void)SetInt(L"output_fmt", r.formatId);
    (void)SetInt(L"output_chnl", r.channels);
    (void)SetInt(L"output_samplerate", r.sampleRate);
    (void)SetInt(L"output_quality", r.quality);
    (void)SetBool(L"output_original_dir", r.keepSourceFolder);
    (void)SetString(L"output_dir_name", r.customFolder);
    (void)SetString(L"output_file_name", r.fileName);
    (void)SetString(L"output_audio_codec", r.audioCodec);
    (void)SetInt(L"output_width", r.width);
    (void)SetInt(L"output_height", r.height);
    (void)SetBool(L"output_custom_resolution", r.customSize);
    (void)SetInt(L"output_fps", r.fps);
    (void)SetInt64(L"filter_type", r.effects.flags);
    const EffectSettings& e = r.effects;
    (void)SetInt(L"filter_divide_type", e.divideType);
    (void)SetInt(L"filter_divide_count", e.divideCount);
    (void)SetInt(L"filter_divide_duration", e.divideDuration);
    (void)SetInt(L"filter_divide_start", e.divideStart);
    (void)SetInt(L"filter_divide_end", e.divideEnd);
    (void)SetInt(L"filter_compress_level", e.compressLevel);
    (void)SetInt(L"filter_speed", e.speed);
    (void)SetInt(L"filter_tempo", e.tempo);
    (void)SetInt(L"filter_ptich", e.pitch);
    (void)SetInt(L"filter_volume", e.volume);
    (void)SetInt(L"filter_fade_in_time", e.fadeInTime);
    (void)SetInt(L"filter_fade_Out_time", e.fadeOutTime);
    (void)SetString(L"filter_mix_file", e.mixFile);
    (void)SetBool(L"filter_mix_loop", e.mixLoop);
    (void)SetInt(L"filter_noise_supress_level", e.noiseLevel);
    (void)SetInt(L"filter_seperate_type", e.separateType);
}
