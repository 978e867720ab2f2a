#pragma once
// Small owners and fixtures shared by the media tests.
#include <memory>
#include <string>

#include "MediaFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct PacketDeleter { void operator()(AVPacket* p) const noexcept { av_packet_free(&p); } };
struct FrameDeleter { void operator()(AVFrame* f) const noexcept { av_frame_free(&f); } };
using AVPacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using AVFramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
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
