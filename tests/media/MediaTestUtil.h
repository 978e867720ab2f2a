#pragma once
// Owners made fresh, and the tone most media tests use.
#include <memory>
#include <string>

#include "AvHandles.h"
#include "MediaFixture.h"

inline AVPacketPtr NewPacket() { return AVPacketPtr(av_packet_alloc()); }
inline AVFramePtr NewFrame() { return AVFramePtr(av_frame_alloc()); }

using bvtest::ToneMix;
