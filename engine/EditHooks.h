#pragma once
// What the editing hooks share: the drain of the decoders between units of
// work (ranges, inputs) and the time of a decoded frame.
#include <cstdint>

#include "ConvertStateMachine.h"

// One step of the decoder drain that runs instead of the machine's flush while
// more work remains. Returns true when every decoder is drained (the caller then
// starts its next unit); otherwise the machine has been steered to drain the
// next decoder. drainIndex is the slot drained last (-1 at the start of a unit).
bool DrainDecoderStep(ConvertStateMachine& machine, int32_t& drainIndex);

// The time in microseconds of the decoded frame (or subtitle) of a slot;
// AV_NOPTS_VALUE when it has none.
int64_t DecodedFrameTimeUs(const ConvertStateMachine& machine, int slot);

// Seeks the input to a time in microseconds, up to 10 attempts 100 ms apart.
// 0, or the last attempt's code.
int SeekWithRetries(ConvertStateMachine& machine, int64_t timeUs);
