#pragma once
// What the editing hooks share: the drain of the decoders between units of
// work (ranges, inputs) and the time of a decoded frame.
#include <cstdint>
#include <string>

#include "ConvertStateMachine.h"

// One step of the decoder drain that runs instead of the machine's flush while
// more work remains. Returns true when every decoder is drained (the caller then
// starts its next unit); otherwise the machine has been steered to drain the
// next decoder. drainIndex is the slot drained last (-1 at the start of a unit).
bool DrainDecoderStep(ConvertStateMachine& machine, int32_t& drainIndex);

// The time in microseconds of the decoded frame (or subtitle) of a slot;
// AV_NOPTS_VALUE when it has none.
int64_t DecodedFrameTimeUs(const ConvertStateMachine& machine, int slot);

// The demuxer's chosen video, audio and subtitle streams into slots 0, 1, 3
// (the other slots cleared).
void TakeChosenStreams(ConvertStateMachine& machine);

// For a newly opened input: a decoder for every slot with an input and an
// output stream, the picture converter set up for the new decoder with its
// clock at firstPicturePts (video encoder time base; -1 leaves it), and the
// start offset lowered to the earliest stream start. 0 or a negative error
// (the failing part's record is marked).
int OpenInputDecoders(ConvertStateMachine& machine, int64_t firstPicturePts);

// Closes the input the machine reads (its decoders, demuxer, input streams
// and pending packet) and opens `path` in its place, with the reading state's
// per-stream times forgotten so that the new input takes its own offset. 0,
// or the demuxer's code with its record marked as the failure (`step` names it
// when the record stays empty).
int ReopenInput(ConvertStateMachine& machine, const std::string& path, const char* step);

// Seeks the input to a time in microseconds, up to 10 attempts 100 ms apart.
// 0, or the last attempt's code.
int SeekWithRetries(ConvertStateMachine& machine, int64_t timeUs);
