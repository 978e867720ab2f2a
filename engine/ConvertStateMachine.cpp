/*
 * Drives a conversion by looking up the next state in a map, running it, and taking the following
 * state from it, until the end state, an error or a cleared run flag. The states and the hook
 * share the machine's public fields, so what one step leaves in the packet, frame or stream slot
 * is the input of the next. Stop and Resume only toggle the flag and the decoders' abort, which
 * leaves the position intact for another Run. Reset instead discards the run's objects and starts
 * again from the init state.
 */
#include "ConvertStateMachine.h"

#include "AvHandles.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <exception>
#include <new>

#include "ConvertStates.h"
#include "MediaInfoQuery.h"

ConvertStateMachine::ConvertStateMachine(const JobOptions& options, std::string inputPath, std::string outputPath)
    : m_options(options), m_inputPath(std::move(inputPath)), m_outputPath(std::move(outputPath))
{
    m_packet = av_packet_alloc();
    if (!m_packet)
        throw std::bad_alloc();
    // Zeroed so that avsubtitle_free is valid even when no subtitle was ever decoded.
    std::memset(&m_subtitle, 0, sizeof(m_subtitle));
    BuildStates();
}

ConvertStateMachine::~ConvertStateMachine()
{
    FreeRunObjects();
    FreeHandle<AVPacketPtr>(m_packet);
}

void ConvertStateMachine::BuildStates()
{
    // New state objects start with fresh counters and timestamps. The end state has no object; Run
    // leaves the loop before looking it up.
    m_states.clear();
    m_states.emplace(kStateInit, std::make_unique<StateInit>());
    m_states.emplace(kStateDeMux, std::make_unique<StateDeMux>());
    m_states.emplace(kStateDeCode, std::make_unique<StateDeCode>());
    m_states.emplace(kStateConvert, std::make_unique<StateConvert>());
    m_states.emplace(kStateEnCode, std::make_unique<StateEnCode>());
    m_states.emplace(kStateMux, std::make_unique<StateMux>());
    m_states.emplace(kStateFlush, std::make_unique<StateFlush>());
    m_states.emplace(kStateError, std::make_unique<StateError>());
}

// Codecs before the muxer and demuxer whose streams they were made for; the
// converters hold copies of what they need.
void ConvertStateMachine::FreeRunObjects()
{
    // This points into a component's own record, so it is cleared before the components are
    // destroyed.
    m_failedRecord = nullptr;
    for (int s = 0; s < kStreamSlots; ++s) {
        m_decoders[s].reset();
        m_encoders[s].reset();
        m_bsfs[s].reset();
    }
    m_muxer.reset();
    m_demuxer.reset();
    m_imageConverter.reset();
    m_audioConverter.reset();
    FreeHandle<AVFramePtr>(m_frame);
    // The packet itself is kept for the next run; only the destructor frees it.
    if (m_packet)
        av_packet_unref(m_packet);
    avsubtitle_free(&m_subtitle);
    std::memset(&m_subtitle, 0, sizeof(m_subtitle));
    m_states.clear();
}

int ConvertStateMachine::Run()
{
    while (m_runFlag == 1) {
        // The hook runs before m_nextState is read, so a redirect it makes takes effect in this
        // same step.
        if (m_hook)
            m_hook->StatePrepare(*this);
        if (m_nextState == kStateEnd)
            break;
        auto it = m_states.find(m_nextState);
        if (it == m_states.end()) {
            // A hook steered the machine to a state that does not exist.
            if (!m_error.IsFilled())
                m_error.SetError(AVERROR_BUG, "ConvertStateMachine::Run");
            m_nextState = kStateEnd;
            break;
        }
        // This reference is used again after the step, so StateHandle must not call Reset or
        // otherwise rebuild the map.
        StateBase& state = *it->second;
        try {
            state.StateHandle(*this);
        } catch (const std::bad_alloc&) {
            m_error.SetError(AVERROR(ENOMEM), "ConvertStateMachine::Run");
            m_nextState = kStateEnd;
            break;
        } catch (const std::exception&) {
            m_error.SetError(AVERROR_BUG, "ConvertStateMachine::Run");
            m_nextState = kStateEnd;
            break;
        }
        // Both fields are overwritten here, so a state picks its successor through NextState;
        // writing m_nextState inside StateHandle has no effect.
        m_nextState = state.NextState();
        m_lastState = state.StateId();
    }
    // Stop sets no error by itself, so a run that was merely stopped keeps what it has written.
    if (m_error.code < 0)
        DiscardOutput();
    return m_error.code;
}

void ConvertStateMachine::SetInputFault(int code, const char* step, const std::string& reason)
{
    m_error.SetError(code, step);
    m_error.message = reason;
    // Pointing at the machine's own record makes this fault outrank older component records.
    SetFailedRecord(&m_error);
}

void ConvertStateMachine::DiscardOutput()
{
    const AVFormatContext* oc = m_muxer ? m_muxer->FormatContext() : nullptr;
    const bool opened = oc && oc->pb && oc->oformat && !(oc->oformat->flags & AVFMT_NOFILE);
    if (!opened)
        return;  // the output was never opened: whatever is at its path is not ours
    // The records were copied into m_error; the streams die with the muxer.
    m_failedRecord = nullptr;
    for (AVStream*& stream : m_outputStreams)
        stream = nullptr;
    // The muxer goes first so that the file is closed before it is deleted.
    m_muxer.reset();
    // Only a regular file is deleted: an output such as /dev/full stays.
    struct stat st {};
    // lstat does not follow links, so a symbolic link at the output path is left alone.
    if (lstat(m_outputPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        unlink(m_outputPath.c_str());
}

void ConvertStateMachine::UseDeMuxer(std::unique_ptr<MCDeMuxerBase> demuxer)
{
    // The query is handed over before the demuxer is opened, and `demuxer` must not be null.
    demuxer->SetDurationQuery(MediaInfoDurationQuery());
    m_demuxer = std::move(demuxer);
}

void ConvertStateMachine::Stop()
{
    // Decoders are aborted before the flag is cleared, because the loop tests the flag only
    // between steps and a waiting decoder would hold up the current one.
    for (auto& d : m_decoders)
        if (d)
            d->Abort();
    m_runFlag = 0;
}

void ConvertStateMachine::Resume()
{
    for (auto& d : m_decoders)
        if (d)
            d->ClearAbort();
    m_runFlag = 1;
}

void ConvertStateMachine::Reset()
{
    FreeRunObjects();
    // The stream references pointed into the contexts just freed.
    for (int s = 0; s < kStreamSlots; ++s) {
        m_inputStreams[s] = nullptr;
        m_outputStreams[s] = nullptr;
        m_copyFlags[s] = 0;
        m_annexB[s] = 0;
    }
    m_currentStream = -1;
    // With the error state as the last one, hooks that act after the init state, such as
    // ConvertHook, do not take the start for a finished init.
    m_lastState = kStateError;
    m_nextState = kStateInit;
    // FreeRunObjects emptied the map, so without this Run would find no init state.
    BuildStates();
    m_startOffset = 0;
    m_lastReadPos = 0;
    m_runFlag = 1;
    m_hook = nullptr;
    m_fallbackError = EngineErrorRecord();
    for (int64_t& count : m_packetsWritten)
        count = 0;
}

void ConvertStateMachine::SetFallbackError(int code, const char* step)
{
    // A code of 0 or above becomes AVERROR_BUG, so the record always holds a negative code.
    if (!m_fallbackError.IsFilled())
        m_fallbackError.SetError(code < 0 ? code : AVERROR_BUG, step);
}
