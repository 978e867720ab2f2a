#pragma once
// Pad audio: a video without sound gets a silent audio track. The initial
// state variant adds an audio stream fed by a PCM silence decoder; the hook
// feeds that decoder one 1024-sample packet of silence whenever the reading of
// the video has passed the silence written so far.
#include <cstdint>

#include "ConvertHook.h"
#include "ConvertStates.h"

class StateInitPadAudio : public StateInit {
protected:
    int AddOwnStreams(ConvertStateMachine& machine) override;
};

class PadAudioConvertHook : public ConvertHook {
public:
    PadAudioConvertHook() = default;
    ~PadAudioConvertHook() override;
    PadAudioConvertHook(const PadAudioConvertHook&) = delete;
    PadAudioConvertHook& operator=(const PadAudioConvertHook&) = delete;

    int StatePrepare(ConvertStateMachine& machine) override;

    int64_t m_nextSilencePts = 0;      // in the audio time base
    AVPacket* m_silence = nullptr;     // owned; absent until the silent track exists
    StateInitPadAudio m_init;
    AVRational m_audioTimeBase{1, 44100};
    EngineErrorRecord m_error;
};

constexpr int kSilenceSamples = 1024;
