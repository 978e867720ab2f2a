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

using bvtest::ToneMix;
