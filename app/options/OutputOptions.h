#pragma once
// Everything the user chooses for the outputs of one mode family: the output format and
// its audio and video parameters, the output folder, the tag texts written into the
// outputs, and the effect settings handed to the effect library. A value type: copies
// are deep, so each task works on its own copy.
#include <cstdint>
#include <string>

#include "EffectArg.h"
#include "formats/OutputPresets.h"
#include "win32/Types.h"

// The product's folder name beside each source or on the desktop.
extern const wchar_t* const ProductFolderName;  // "Orvelle音频人声分离软件"

struct TagFields {
    TagFields();
    std::wstring album, artist, title, date, genre;
    std::wstring reserved;
};

struct EffectSettings {
    EffectSettings();

    // The effect chain of a job: one entry per effect bit that is set, in chain order
    // (tempo, pitch, volume, speed, noise suppression, separation).
    EffectArgList BuildEffectList() const;

    int64_t flags = 0;  // effect bits, see BuildEffectList
    int32_t divideType = 1;
    int32_t divideCount = 2;
    int32_t divideDuration = 10000;
    int32_t divideStart = 0;
    int32_t divideEnd = 1000;
    int32_t compressLevel = 0;
    int32_t speed = 100;   // percent
    int32_t pitch = 100;   // percent
    int32_t tempo = 100;   // percent
    int32_t volume = 100;  // percent
    int32_t fadeInTime = 5000;
    int32_t fadeOutTime = 5000;
    bool mixLoop = true;
    std::wstring mixFile;
    int32_t noiseLevel = 3;
    int32_t separateType = 0;  // 0 keeps the vocals, 1 keeps the accompaniment
    std::wstring modelPath;    // the two-stem model's folder; never stored
};

// Effect bits of EffectSettings::flags.
constexpr int64_t EffectTempo = 0x01;
constexpr int64_t EffectPitch = 0x02;
constexpr int64_t EffectSpeed = 0x04;
constexpr int64_t EffectSeparation = 0x08;
constexpr int64_t EffectVolume = 0x40;
constexpr int64_t EffectNoiseSuppression = 0x80;

struct OutputOptions {
    OutputOptions();

    // The folder the output of that source goes to, with a trailing "/"; the folders on
    // the way are created. Beside the source (in the product folder) when
    // keepSourceFolder is set, else customFolder; empty for an empty source path then.
    std::wstring GetOutputFolder(const std::wstring& sourcePath) const;
    // Opens that folder in the desktop's file manager (nothing for an empty folder).
    void OpenOutputFolder(const std::wstring& sourcePath, HWND owner = nullptr) const;
    // The codec preset of the record's format: for video formats (and 96, 97) the preset
    // of audioCodec, else the format's own codec preset.
    AudioCodecPreset GetCodecPreset() const;

    TagFields tags;
    EffectSettings effects;
    int32_t formatId = 0;
    std::wstring audioCodec;  // encoder name for video outputs; empty: automatic
    int32_t channels = -1;
    int32_t sampleRate = -1;
    int32_t quality = 256000;
    int32_t fps = -1;
    int32_t width = -1;
    int32_t height = -1;
    bool customSize = false;
    bool keepSourceFolder = true;
    std::wstring customFolder;  // ends with "/"
    std::wstring fileName;      // stored only
};

// The default custom folder: <desktop>/Orvelle音频人声分离软件/, or under the home folder
// when there is no desktop folder.
std::wstring DefaultCustomFolder();
// Local time as "YYYYMMDD_hhmmss".
std::string GetTimeStampText();
