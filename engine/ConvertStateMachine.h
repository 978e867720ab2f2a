#pragma once
// One conversion of one input file to one output file, as a state machine:
// 0 init, 1 demux, 2 decode, 3 convert, 4 encode, 5 mux, 6 flush, 7 end,
// 8 error. Before every step the hook may look at and steer the machine (its
// last and next state, the current stream, the buffers). The machine owns every
// FFmpeg and engine object of the run and runs on the calling thread only.
//
// The five stream slots are indexed by FFmpeg's media type: 0 video, 1 audio,
// 3 subtitle (2 and 4 stay empty).
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "EngineError.h"
#include "JobOptions.h"
#include "MCAudioConvertBase.h"
#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "MCEnCoderBase.h"
#include "MCIImageConvert.h"
#include "MCMuxerBase.h"

extern "C" {
#include <libavcodec/bsf.h>
}

class ConvertStateMachine;

enum StateId : int {
    kStateInit = 0,
    kStateDeMux = 1,
    kStateDeCode = 2,
    kStateConvert = 3,
    kStateEnCode = 4,
    kStateMux = 5,
    kStateFlush = 6,
    kStateEnd = 7,
    kStateError = 8,
};

constexpr int kStreamSlots = 5;

class StateBase {
public:
    virtual ~StateBase() = default;
    // Does the state's work and chooses the next state; returns the code of its
    // last library call (the loop does not use it).
    virtual int StateHandle(ConvertStateMachine& machine) = 0;
    virtual int NextState() { return m_next; }
    virtual int StateId() = 0;

protected:
    int32_t m_next = kStateEnd;
};

class IStateMachineHook {
public:
    virtual ~IStateMachineHook() = default;
    // Called before every step; the result is not used.
    virtual int StatePrepare(ConvertStateMachine& machine) = 0;
};

struct BsfDeleter {
    void operator()(AVBSFContext* b) const noexcept { av_bsf_free(&b); }
};
using AVBSFContextPtr = std::unique_ptr<AVBSFContext, BsfDeleter>;

class ConvertStateMachine {
public:
    ConvertStateMachine(const JobOptions& options, std::string inputPath, std::string outputPath);
    ~ConvertStateMachine();
    ConvertStateMachine(const ConvertStateMachine&) = delete;
    ConvertStateMachine& operator=(const ConvertStateMachine&) = delete;

    // Runs until the end state or a stop; the error record's code (0 when
    // nothing failed).
    int Run();
    // Aborts waiting decoders and ends the loop after the current step.
    void Stop();
    void Resume();
    void SetHook(IStateMachineHook* hook) { m_hook = hook; }
    // Frees every per-run object and prepares a new run on the same options
    // and paths; the hook must be set again.
    void Reset();

    // Makes `demuxer` (not opened yet) the run's input, measuring durations as
    // the probe does: SWF durations come from MediaInfo, like the probe's.
    void UseDeMuxer(std::unique_ptr<MCDeMuxerBase> demuxer);

    // Stream set-up, run by the initial state (and by hooks that replace it).
    int OpenStreams(StreamSetupSettings& settings);
    int ApplyAmvAudioFrameSize();
    int CreateConverters(StreamSetupSettings& settings);

    // Records a failure that no component recorded, so that a failed run never
    // ends with code 0. The first such record wins.
    void SetFallbackError(int code, const char* step);
    // Marks the component whose failure ends the run; StateError reports it
    // before older records of components that recovered.
    void SetFailedRecord(const EngineErrorRecord* record) { m_failedRecord = record; }
    // Ends the run with a fault of the input file itself: the code, and as its
    // message the reason, which says what is wrong with the file.
    void SetInputFault(int code, const char* step, const std::string& reason);
    // Closes the output and deletes it when this run created it as a regular
    // file: a failed run leaves nothing behind.
    void DiscardOutput();

    std::unique_ptr<MCDeMuxerBase> m_demuxer;
    std::unique_ptr<MCMuxerBase> m_muxer;
    AVStream* m_inputStreams[kStreamSlots] = {};
    AVStream* m_outputStreams[kStreamSlots] = {};
    std::unique_ptr<MCEnCoderBase> m_encoders[kStreamSlots];
    std::unique_ptr<MCDeCoderBase> m_decoders[kStreamSlots];
    AVBSFContextPtr m_bsfs[kStreamSlots];
    uint8_t m_annexB[kStreamSlots] = {};
    uint8_t m_copyFlags[kStreamSlots] = {};
    int64_t m_packetsWritten[kStreamSlots] = {};  // by the mux state, per output slot
    std::unique_ptr<MCIImageConvert> m_imageConverter;
    std::unique_ptr<MCAudioConvertBase> m_audioConverter;
    JobOptions m_options;
    int32_t m_currentStream = -1;
    int32_t m_lastState = kStateError;
    int32_t m_nextState = kStateInit;
    AVPacket* m_packet = nullptr;  // owned
    AVFrame* m_frame = nullptr;    // owned, allocated by the initial state
    AVSubtitle m_subtitle;
    std::string m_inputPath;
    std::string m_outputPath;
    EngineErrorRecord m_error;
    int64_t m_startOffset = 0;    // microseconds
    int64_t m_lastReadPos = 0;    // microseconds
    uint8_t m_runFlag = 1;
    IStateMachineHook* m_hook = nullptr;
    std::map<int, std::unique_ptr<StateBase>> m_states;

    EngineErrorRecord m_fallbackError;
    const EngineErrorRecord* m_failedRecord = nullptr;

private:
    void BuildStates();
    void FreeRunObjects();
};
