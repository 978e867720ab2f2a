/*
 * Writes several time ranges of one input to separate files by restarting the same machine for
 * each. The hook is consulted between states: at the first init, and whenever a part ends without
 * error while ranges remain, it resets the machine and points it at the next output. Within a part
 * it delegates to a CutHook holding just that range. Progress is summed over all parts, so
 * open-ended ranges are resolved before the first one starts.
 */
#include "SegMentHook.h"

#include <filesystem>
#include <memory>

#include "EditHooks.h"
#include "MCMedia.h"
#include "MCString.h"
#include "MediaConverter.h"
#include "MediaProbe.h"

// "/v/a.b.mp4" with no naming text, times 0 and 5000000 and extension "mp4" gives
// "/v/a.b_0_5000000.mp4". Only the last dot is cut, and a name whose only dot is its first
// character stays whole.
std::string DefaultSegmentName(void*, const std::string& input, const std::string& namingText, int64_t start,
                               int64_t end, const std::string& extension)
{
    const size_t slash = input.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
    std::string title = slash == std::string::npos ? input : input.substr(slash + 1);
    const size_t dot = title.rfind('.');
    if (dot != std::string::npos && dot > 0)
        title.resize(dot);
    return folder + title + namingText + "_" + std::to_string(start) + "_" + std::to_string(end) + "." + extension;
}

int SegMentHook::StatePrepare(ConvertStateMachine& m)
{
    // m_partIndex counts the parts already started, so after the first start only partEnded can
    // fire. A recorded error stops the remaining parts.
    const bool firstRun = m.m_nextState == kStateInit && m.m_lastState == kStateError && m_partIndex == 0;
    const bool partEnded = m.m_nextState == kStateEnd && size_t(m_partIndex) < m_ranges.size() &&
                           !m.m_error.IsFilled();
    if (firstRun || partEnded) {
        if (StartPart(m) != 0) {
            m.m_nextState = kStateEnd;
            return 0;
        }
    }
    // Runs after StartPart, so a new part's cut hook sees the init state from the beginning.
    if (m_part)
        m_part->StatePrepare(m);
    // The countdown starts at 0, so the first decoded frame reports at once and later reports
    // follow every progressInterval frames.
    if (m.m_lastState == kStateDeCode && m.m_nextState == kStateConvert && --m_writeCountdown <= 0) {
        m_writeCountdown = m.m_options.progressInterval;
        const int64_t t = DecodedFrameTimeUs(m, m.m_currentStream);
        // For ranges 0-10 s and 30-40 s, a frame at 32 s reports 10 + 32 - 30 = 12 of 20 seconds.
        if (m_owner && t != AV_NOPTS_VALUE)
            m_owner->ReportProgress(m_name, m_timeBefore + t - m_partStart, m_totalLength);
    }
    if (m_owner && m_owner->m_runFlag.load() == 0)
        m.Stop();
    return 0;
}

int SegMentHook::StartPart(ConvertStateMachine& m)
{
    constexpr const char* kStep = "SegMentHook::StartPart";
    // A total of 0 marks the first call; later parts reuse the resolved ranges.
    if (m_totalLength == 0) {
        for (auto& r : m_ranges)
            if (r.end == INT64_MAX) {
                MediaProbe probe;
                std::unique_ptr<MCMedia> media(probe.Probe(m.m_inputPath.c_str()));
                if (!media || media->duration <= 0) {
                    m.m_error.SetError(AVERROR_INVALIDDATA, kStep);
                    return AVERROR_INVALIDDATA;
                }
                // A range to the end takes the probed length, 12.5 s becoming 12500000, and is at
                // least one microsecond long.
                r.end = std::max(r.start + 1, int64_t(media->duration * 1000000.0));
            }
        for (const auto& r : m_ranges)
            m_totalLength += r.end - r.start;
        if (m_name.empty())
            m_name = MCUtf8ToWide(m.m_inputPath);
    }
    m.Reset();
    // Error followed by init is the state pair a fresh run begins with.
    m.m_lastState = kStateError;
    m.m_nextState = kStateInit;
    const TimeRange& range = m_ranges[size_t(m_partIndex)];
    m_part = std::make_unique<CutHook>();
    m_part->m_ranges = {range};
    const SegmentNameFn name = m_nameFn ? m_nameFn : &DefaultSegmentName;
    m.m_outputPath = name(m_callerData, m.m_inputPath, m_namingText, range.start, range.end, m_extension);
    m.SetHook(this);
    std::error_code ec;
    if (std::filesystem::exists(m.m_outputPath, ec)) {
        // A part never replaces a file that is already there.
        m.m_error.SetError(AVERROR(EEXIST), kStep);
        return AVERROR(EEXIST);
    }
    // Adds the length of the part before this one, so it must precede the increment of
    // m_partIndex.
    if (m_partIndex > 0)
        m_timeBefore += m_ranges[size_t(m_partIndex) - 1].end - m_ranges[size_t(m_partIndex) - 1].start;
    m_partStart = range.start;
    ++m_partIndex;
    return 0;
}
