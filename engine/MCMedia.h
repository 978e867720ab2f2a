#pragma once
// What the probe learnt about one media file. A plain value type: copies are
// deep, so a copy may travel to another thread. Records made by the probe live
// on the heap and belong to the caller.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MediaTagSet.h"

extern "C" {
#include <libavutil/rational.h>
}

struct MediaAudioInfo {
    double duration = 0;       // seconds, never below 0
    int32_t sampleRate = 0;
    int32_t bitsPerSample = 0; // 0 when the demuxer does not know
    int32_t channels = 0;
    double bitRateKbps = 0;
    int32_t codecId = 0;
    std::map<std::string, std::string> tags;  // as FFmpeg gives them
    AVRational timeBase{0, 0};
};

struct MediaVideoInfo {
    std::wstring codecName;
    std::wstring sizeText;     // "1920x1080"
    uint64_t frameCount = 0;
    AVRational frameRate{0, 0};
    int32_t width = 0;
    int32_t height = 0;
    double duration = 0;       // seconds, never below 0
    int64_t bitRateKbps = 0;
    AVRational sampleAspectRatio{0, 0};
    std::map<std::string, std::string> tags;  // plus "rotate" for rotated streams
    AVRational timeBase{0, 0};
    int32_t codecId = 0;
};

class MCMedia {
public:
    MCMedia() = default;
    ~MCMedia() = default;

    // Milliseconds to the audio (selector < 0) or video stream's time base;
    // 0 when that time base is unknown.
    int64_t MsToStreamTime(int64_t ms, int32_t selector) const;
    // Whether the file's extension (m4r, wma, aifc and mp2 by their aliases)
    // names one of the container's formats.
    bool IsExtensionOfFormat() const;

    MediaTagSet tagSet;
    std::wstring path;
    std::wstring formatName;               // lower case, may list several names
    std::vector<std::wstring> formatNames; // formatName split at ","
    double duration = -1.0;                // seconds; -1 until probed
    int64_t fileSize = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    bool hasSubtitle = false;
    MediaAudioInfo audio;
    MediaVideoInfo video;
};

// Destroys a heap record made by the probe (null is accepted).
void DeleteMediaRecord(MCMedia* media);
