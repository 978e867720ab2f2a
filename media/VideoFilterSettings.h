#pragma once
// The picture settings of one re-encoded video stream, as stream set-up hands
// them to the frame converter. Every field starts at the value at which it adds
// nothing to the filter graph.
#include <cstdint>
#include <string>

#include "FilterOptionSet.h"

// The user's picture edits: the job's edit record and the converter's settings
// both carry them, under the same names and defaults.
struct PictureEdits {
    double speed = 1.0;
    double contrast = 1.0;
    double brightness = 0.0;
    double saturation = 1.0;
    double redBalance = 0.0;
    double greenBalance = 0.0;
    double blueBalance = 0.0;
    std::string subtitleFile;     // UTF-8 path of subtitles to burn in; empty: none
    int32_t rotation = 0;         // degrees, the user's turn
    int32_t cropLeft = -1;        // -1: no crop
    int32_t cropTop = -1;
    int32_t cropWidth = -1;
    int32_t cropHeight = -1;
    uint8_t keepAspect = 1;       // letterbox instead of stretching
    std::string paletteFile;      // GIF palette picture; empty: computed per frame
};

struct VideoFilterSettings : PictureEdits {
    int32_t displayRotation = 0;  // degrees, the input's own display matrix
    FilterOptionSet userChain;    // the user's own filters; empty label map: none
    uint8_t usePalette = 0;       // output is GIF in PAL8
    std::string subtitleSource;   // input whose own subtitle stream is burnt in
};
