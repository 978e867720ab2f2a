#pragma once
// Everything one conversion needs. Filled by the job layer, copied by the
// engine when an operation starts, so the caller's record may change afterwards.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "EffectArg.h"
#include "FilterOptionSet.h"
#include "MediaTagSet.h"
#include "VideoFilterSettings.h"

struct AudioConvertSettings;
struct StreamSetupSettings;

struct TimeRange {
    int64_t start = 0;  // microseconds
    int64_t end = 0;
};

struct StreamEditOptions : PictureEdits {
    std::string mixFile;
    int64_t mixStart = 0;
    int64_t mixEnd = INT64_MAX;
    double volume = 1.0;
    uint8_t reverse = 0;
    uint8_t paletteSelection = 1;
    FilterOptionSet filterOptions;
    EffectArgList effects;

    // Length of the mixed span as the "mix_nmb" argument carries it.
    int64_t MixLength() const { return mixEnd - mixStart; }

    // Splits the set-up's edits for the converters: the audio settings get the
    // edits' effect list followed by the speed, volume and mix effects; the
    // picture settings get the picture edits, the input's display rotation and
    // the subtitle source (use palette stays clear: the encoder decides it).
    static void BuildConvertSettings(const StreamSetupSettings& settings, AudioConvertSettings& audio,
                                     VideoFilterSettings& video);
};

struct TitlePageOptions {
    int64_t stillTime = 0;      // microseconds
    int64_t titleDuration = 0;  // microseconds
    uint8_t keepAspect = 0;
    double rotation = 0;
    std::string titleFile;
};

// Stream setup's working copy of the edits plus what it learnt from the input.
struct StreamSetupSettings : StreamEditOptions {
    StreamSetupSettings() = default;
    explicit StreamSetupSettings(const StreamEditOptions& edits) : StreamEditOptions(edits) {}
    int32_t displayRotation = 0;
    std::string subtitleSource;
};

struct JobOptions {
    std::string muxerName;          // empty: chosen from the output's extension
    uint8_t useHardwareEncoders = 1;
    uint8_t keepVideo = 1;
    uint8_t keepAudio = 1;
    uint8_t keepSubtitles = 1;
    uint8_t allowStreamCopy = 1;
    int64_t videoBitRate = 0;
    int32_t quality = 2;
    int32_t width = -1;
    int32_t height = -1;
    int32_t flacCompressionLevel = -1;
    int32_t vorbisQuality = 0;
    double audioBitRate = -1.0;     // kbit/s
    int32_t sampleRate = -1;
    int32_t channels = -1;
    float videoBitRateFactor = 1.0f;
    double frameRateFactor = 1.0;
    std::vector<TimeRange> timeRanges;
    MediaTagSet tags;
    StreamEditOptions edits;
    int32_t progressInterval = 1;
    TitlePageOptions titlePage;
    uint8_t failOnCopyWriteErrors = 1;
    uint8_t rebaseTimestamps = 1;
    int32_t codecIds[5] = {0, 0, 0, 0, 0};  // by FFmpeg media type
    std::map<std::string, std::string> videoEncoderOptions;
    std::map<std::string, std::string> audioEncoderOptions;
    int32_t frameRateNum = 0;
    int32_t frameRateDen = 1;
};
