#pragma once
// The hook that rewrites a segmented file (KUX: a row of FLV segments) into one
// file without re-encoding. It takes the place of the initial state, reopens
// the demuxer on the next segment whenever one ends, and moves the timestamps
// of each new segment so that it continues where the previous one ended.
#include <atomic>
#include <cstdint>
#include <string>

#include "ConvertStateMachine.h"

extern "C" {
#include <libavcodec/codec_par.h>
}

class MergeOneFileVideo : public IStateMachineHook {
public:
    MergeOneFileVideo() = default;
    ~MergeOneFileVideo() override;
    MergeOneFileVideo(const MergeOneFileVideo&) = delete;
    MergeOneFileVideo& operator=(const MergeOneFileVideo&) = delete;

    int StatePrepare(ConvertStateMachine& machine) override;
    // Replaces the initial state: opens segment 0 and sets every kept stream up
    // for copying. Starts the hook's bookkeeping afresh, so a hook can serve a
    // second run.
    int OpenFirstSegment(ConvertStateMachine& machine);
    // Reopens the demuxer on the segment the counter names.
    int OpenSegment(ConvertStateMachine& machine);
    int OpenNextSegment(ConvertStateMachine& machine);

    int32_t m_segment = 0;
    int64_t m_expectedDts[kStreamSlots] = {};  // output time base of each slot
    int64_t m_offset[kStreamSlots] = {};       // output time base of each slot
    std::string m_sourceKind;                  // "kux"; empty: a plain file
    std::atomic<uint8_t> m_stop{0};

private:
    void Fail(ConvertStateMachine& machine, int code, const char* step);
    // Opens the demuxer on segment m_segment and takes its chosen streams; on
    // failure the machine is sent to its error state under `step`.
    int OpenSegmentInput(ConvertStateMachine& machine, const char* step);
    // Whether every kept stream of the open segment has the first segment's codec.
    bool SameStreams(const ConvertStateMachine& machine) const;
    void ResetParams();

    AVCodecParameters* m_firstParams[kStreamSlots] = {};  // owned: the first segment's streams
    int64_t m_lastDts[kStreamSlots] = {};
    uint8_t m_seen[kStreamSlots] = {};       // a packet of the slot was written
    uint8_t m_joinPending = 0;               // the next packet opens a new segment
    int64_t m_joinUs = 0;                    // the shift of the current segment, microseconds
};
