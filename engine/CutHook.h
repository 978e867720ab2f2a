#pragma once
// The hook of MediaConverter::Cut: keeps listed time ranges of one input and
// joins them, in list order, into one output. Each range is sought, its frames
// outside the range are dropped, and the kept pictures are moved to follow the
// ranges before; the sound runs on continuously through the audio converter.
#include <cstdint>
#include <string>
#include <vector>

#include "ConvertStateMachine.h"

class MediaConverter;

class CutHook : public IStateMachineHook {
public:
    int StatePrepare(ConvertStateMachine& machine) override;
    // Starts the next range: seeks to it and resets the per-range state.
    int NextRange(ConvertStateMachine& machine);

    std::vector<TimeRange> m_ranges{TimeRange{0, INT64_MAX}};
    MediaConverter* m_owner = nullptr;  // not owned; null: no progress reports
    int32_t m_frameLimit = 0;           // pictures to keep at most; 0: no limit
    int64_t m_timeBefore = 0;           // output time written by earlier ranges, microseconds
    int64_t m_rangeStart = 0, m_rangeEnd = 0;
    int64_t m_totalLength = 0;
    int64_t m_highestPts[kStreamSlots] = {};
    std::wstring m_name;
    int32_t m_rangeIndex = 0;
    int32_t m_doneCount = 0;
    uint8_t m_done[kStreamSlots] = {};
    int32_t m_drainIndex = -1;
    int32_t m_keptFrames = 0;
    int64_t m_audioBase = AV_NOPTS_VALUE;  // converter time (encoder time base) of output time 0

private:
    void MarkDone(ConvertStateMachine& machine, int slot);
    // Sets the picture converter up for the range just sought. 0 or its error.
    int RestartPictures(ConvertStateMachine& machine);
};

// Checks a list of ranges for a cut: not empty, each end after its start.
// 0 or AVERROR(EINVAL).
int CheckTimeRanges(const std::vector<TimeRange>& ranges);
