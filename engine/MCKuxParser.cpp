#include "MCKuxParser.h"

#include <cstdio>

#include "ConvertStateMachine.h"
#include "MCString.h"
#include "MergeOneFileVideo.h"

MCKuxParser::MCKuxParser(std::wstring sourcePath)
    : m_sourcePath(std::move(sourcePath)), m_hook(std::make_unique<MergeOneFileVideo>())
{
}

MCKuxParser::~MCKuxParser() = default;

bool MCKuxParser::Convert(const std::wstring& input, const std::wstring& output)
{
    JobOptions options;
    options.failOnCopyWriteErrors = 1;
    options.muxerName = "mp4";
    const std::string out = MCWideToUtf8(output);
    m_hook->m_sourceKind = "kux";
    int ret;
    bool stopped;
    {
        ConvertStateMachine machine(options, MCWideToUtf8(input), out);
        machine.SetHook(m_hook.get());
        ret = machine.Run();
        // The machine ends its loop early only when it was stopped.
        stopped = machine.m_runFlag == 0;
        m_error = machine.m_error;
    }
    // A failed run's output is broken and a stopped run's is unfinished (no trailer,
    // segments missing): neither is left behind.
    if (ret != 0 || stopped)
        std::remove(out.c_str());
    return ret == 0;
}

void MCKuxParser::Stop() { m_hook->m_stop.exchange(1); }
