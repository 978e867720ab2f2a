#include "MediaConverter.h"

#include <algorithm>
#include <cstdio>

#include "ConvertHook.h"
#include "CutHook.h"
#include "MCString.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

namespace {

// Shared by both kinds of progress: drops reports that would go backwards.
bool Forward(int64_t& lastDone, int64_t& lastTotal, int64_t done, int64_t total)
{
    if (total <= 0)
        return false;  // an unknown or empty duration has no fraction
    done = std::clamp<int64_t>(done, 0, total);
    if (double(lastDone) / double(lastTotal) > double(done) / double(total))
        return false;
    lastDone = done;
    lastTotal = total;
    return true;
}

} // namespace

MediaConverter::~MediaConverter() { Release(); }

int MediaConverter::RunOperation(const std::string& input, const std::string& output, const JobOptions& options,
                                 const HookFactory& makeHook, bool printFailure)
{
    if (!(m_machine && m_hook)) {
        Release();
        m_lastDone = m_lastReadPosition = 0;
        m_lastTotal = m_lastReadDuration = 1;
        m_machine = std::make_unique<ConvertStateMachine>(options, input, output);
        m_hook = makeHook(*m_machine);
        m_machine->SetHook(m_hook.get());
    }
    const int ret = m_machine->Run();
    const EngineErrorRecord& error = m_machine->m_error;
    if (!error.message.empty()) {
        if (printFailure) {
            std::fputs(error.message.c_str(), stdout);
            std::fputs(error.where.c_str(), stdout);
            std::fflush(stdout);
        }
        return error.code;
    }
    ReportProgress(MCUtf8ToWide(input), 100, 100);
    return ret;
}

int MediaConverter::Convert(const std::string& input, const std::string& output, const JobOptions& options)
{
    avdevice_register_all();
    return RunOperation(input, output, options, [&](ConvertStateMachine& machine) -> std::unique_ptr<IStateMachineHook> {
        auto hook = std::make_unique<ConvertHook>();
        hook->m_owner = this;
        if (options.edits.reverse) {
            // Reverse playback has its own operation, which this build lacks.
            machine.m_error.SetError(AVERROR(ENOSYS), "MediaConverter::Convert");
            machine.m_nextState = kStateEnd;
        }
        return hook;
    }, true);
}

int MediaConverter::Cut(const std::string& input, const std::string& output, const JobOptions& options)
{
    return RunOperation(input, output, options, [&](ConvertStateMachine& machine) -> std::unique_ptr<IStateMachineHook> {
        auto hook = std::make_unique<CutHook>();
        hook->m_owner = this;
        if (!options.timeRanges.empty())
            hook->m_ranges = options.timeRanges;
        // Ranges that are empty or run backwards would cut nothing sensible.
        if (CheckTimeRanges(hook->m_ranges) != 0) {
            machine.m_error.SetError(AVERROR(EINVAL), "MediaConverter::Cut");
            machine.m_nextState = kStateEnd;
        }
        return hook;
    }, false);
}

int MediaConverter::Release()
{
    m_machine.reset();
    m_hook.reset();
    return 0;
}

EngineErrorRecord MediaConverter::GetError() const
{
    return m_machine ? m_machine->m_error : EngineErrorRecord();
}

bool MediaConverter::ReportProgress(const std::wstring& name, int64_t done, int64_t total)
{
    if (!m_listener || m_runFlag.load() == 0 || !Forward(m_lastDone, m_lastTotal, done, total))
        return false;
    return m_listener->OnProgress(m_displayName.empty() ? name : m_displayName, m_lastDone, m_lastTotal);
}

bool MediaConverter::ReportReadProgress(const std::wstring& name, int64_t position, int64_t duration)
{
    if (!m_listener || m_runFlag.load() == 0 || !Forward(m_lastReadPosition, m_lastReadDuration, position, duration))
        return false;
    return m_listener->OnReadProgress(m_displayName.empty() ? name : m_displayName, m_lastReadPosition,
                                      m_lastReadDuration);
}
