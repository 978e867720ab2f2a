#pragma once
// The short song file that the window and program tests add to the list: a sung
// line over a quiet 220 Hz tone, in the container the extension names; `video`
// adds a small picture track beside it. A failure is reported to the running
// test and gives false.
#include <gtest/gtest.h>

#include <string>

#include "MediaFixture.h"

namespace bvtest {

inline bool WriteSong(const std::string& path, double seconds = 1.0, bool video = false)
{
    Mix mix;
    mix.Add(Voice().LevelDb(-8).For(seconds)).Add(Sine(220).LevelDb(-20).For(seconds).Panned(0.3));
    WriteOptions o;
    if (video) {
        o = SmallVideoOptions();
        o.withVideo = true;
    }
    std::string err;
    const bool ok = WriteMedia(path, mix, o, &err);
    if (!ok)
        ADD_FAILURE() << err;
    return ok;
}

}  // namespace bvtest
