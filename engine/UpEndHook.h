#pragma once
// Reverse playback: the hook writes the input from its end to its start. Window
// by window from the end, it seeks shortly before the part already written,
// decodes forward up to it, stacks every frame, and then feeds the stacks to
// the converters last in, first out, with mirrored timestamps and the samples
// of each audio frame reversed.
#include <cstdint>
#include <string>
#include <vector>

#include "AvHandles.h"
#include "ConvertStateMachine.h"

class MediaConverter;

// Owned frames used last in, first out.
class FrameStack {
public:
    FrameStack() = default;
    ~FrameStack() { Clear(); }
    FrameStack(const FrameStack&) = delete;
    FrameStack& operator=(const FrameStack&) = delete;

    // Takes the frame's references (the caller's frame is left empty); audio
    // samples are reversed on the way. 0 or AVERROR(ENOMEM).
    int Push(AVFrame* frame);
    // The newest frame, its pts mirrored at the highest pts pushed so far;
    // AVERROR_EOF when empty.
    int Pop(AVFrame* out);
    void Clear();
    bool Empty() const { return m_frames.empty(); }
    // Bytes held by the stacked frames' buffers.
    int64_t Bytes() const { return m_bytes; }

    int64_t m_highestPts = 0;

private:
    std::vector<AVFramePtr> m_frames;
    int64_t m_bytes = 0;
};

// Reverses the order of the samples of an audio frame in place, over its real
// length (whole samples of every channel, nothing of the buffer's padding).
void ReverseSamples(AVFrame* frame);

class UpEndHook : public IStateMachineHook {
public:
    int StatePrepare(ConvertStateMachine& machine) override;
    int NextWindow(ConvertStateMachine& machine);

    MediaConverter* m_owner = nullptr;  // not owned
    int64_t m_earliest = INT64_MAX;     // earliest frame time decoded in this window, microseconds
    int64_t m_windowEnd = INT64_MAX;    // frames at or after it were written by earlier windows
    int32_t m_doneCount = 0;
    int32_t m_drainIndex = -1;
    uint8_t m_finished = 0;
    uint8_t m_done[kStreamSlots] = {};
    int32_t m_writeCountdown = 0;
    FrameStack m_videoStack, m_audioStack;
    std::wstring m_name;

private:
    void MarkDone(int slot);
    // Whether the stacks of this window would hold more than the memory allows.
    bool OverMemoryLimit(const ConvertStateMachine& machine) const;
    uint8_t m_pushed = 0;  // this window took a frame
    uint8_t m_retry = 0;   // the next window repeats this one from further back
    int64_t m_seekBackUs = 1000000;  // kSeekBackUs, doubled on every retry
    int64_t m_seekTarget = 0;
    int64_t m_audioLimit = INT64_MAX;     // where the sound of the later windows begins, microseconds
    int64_t m_earliestAudio = INT64_MAX;  // where this window's sound begins
};

// How far before its end a window starts at least, microseconds.
constexpr int64_t kSeekBackUs = 1000000;

// The most a window's stacked pictures or sound may take, in bytes.
constexpr int64_t kReverseMemoryLimit = 0x180000000LL;
