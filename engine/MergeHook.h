#pragma once
// The hook of MediaConverter::Merge: writes several inputs one after the other
// into one output, each starting 100 ms after the one before ends. At the end
// of an input its decoders are drained and the next input is opened in place of
// the demuxer; encoders, converters and the muxer run on.
#include <cstdint>
#include <string>
#include <vector>

#include "ConvertStateMachine.h"

class MediaConverter;

class MergeHook : public IStateMachineHook {
public:
    int StatePrepare(ConvertStateMachine& machine) override;
    // Opens inputs[input index] in place of the current input. 0 or a negative error.
    int NextInput(ConvertStateMachine& machine);

    MediaConverter* m_owner = nullptr;  // not owned
    std::vector<std::string> m_inputs;
    std::string m_output;
    std::wstring m_name;
    int64_t m_endLimit = INT64_MAX;     // output time after which nothing is written, microseconds
    int32_t m_inputIndex = 0;
    int64_t m_timeOffset = 0;           // where the current input starts in the output, microseconds
    int64_t m_highestPts[kStreamSlots] = {};
    int32_t m_readCountdown = 0, m_writeCountdown = 0;
    int32_t m_doneCount = 0;
    uint8_t m_firstCover = 1;
    uint8_t m_done[kStreamSlots] = {};
    int32_t m_drainIndex = -1;

private:
    void MarkDone(int slot);
    int64_t InputDuration(const ConvertStateMachine& machine) const;
};
