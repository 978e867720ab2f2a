#include "MediaConverter.h"

#include <algorithm>
#include <cstdio>

#include "ConvertHook.h"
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

int MediaConverter::Convert(const std::string& input, const std::string& output, const JobOptions& options)
{
    avdevice_register_all();
    if (!(m_machine && m_hook)) {
        Release();
        m_lastDone = m_lastReadPosition = 0;
        m_lastTotal = m_lastReadDuration = 1;
        m_machine = std::make_unique<ConvertStateMachine>(options, input, output);
        auto hook = std::make_unique<ConvertHook>();
        hook->m_owner = this;
        m_machine->SetHook(hook.get());
        m_hook = std::move(hook);
        if (options.edits.reverse) {
            // Reverse playback has its own operation, which this build lacks.
            m_machine->m_error.SetError(AVERROR(ENOSYS), "MediaConverter::Convert");
            m_machine->m_nextState = kStateEnd;
        }
    }
    const int ret = m_machine->Run();
    const EngineErrorRecord& error = m_machine->m_error;
    if (!error.message.empty()) {
        std::fputs(error.message.c_str(), stdout);
        std::fputs(error.where.c_str(), stdout);
        std::fflush(stdout);
        return error.code;
    }
    ReportProgress(MCUtf8ToWide(input), 100, 100);
    return ret;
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
