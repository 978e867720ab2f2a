#pragma once
// Short names for the fixture library's owners, and the tone most media tests use.
#include <memory>
#include <string>

#include "AvHandles.h"
#include "MediaFixture.h"

using AVPacketPtr = bvtest::av::PacketPtr;
using AVFramePtr = bvtest::av::FramePtr;
inline AVPacketPtr NewPacket() { return AVPacketPtr(av_packet_alloc()); }
inline AVFramePtr NewFrame() { return AVFramePtr(av_frame_alloc()); }

inline bvtest::Mix ToneMix(double seconds, int channels = 2, int rate = 44100)
{
    bvtest::Mix mix;
    mix.channels = channels;
    mix.sampleRate = rate;
    mix.Add(bvtest::Sine(440).LevelDb(-12).For(seconds));
    return mix;
}
