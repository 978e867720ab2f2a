#include "CutHook.h"

#include "EditHooks.h"
#include "MCString.h"
#include "MediaConverter.h"

extern "C" {
#include <libavutil/mathematics.h>
}

int CheckTimeRanges(const std::vector<TimeRange>& ranges)
{
    if (ranges.empty())
        return AVERROR(EINVAL);
    for (const auto& r : ranges)
        if (r.start < 0 || r.end <= r.start)
            return AVERROR(EINVAL);
    return 0;
}

void CutHook::MarkDone(ConvertStateMachine& m, int slot)
{
    if (slot < 0 || slot >= kStreamSlots || m_done[slot])
        return;
    m_done[slot] = 1;
    ++m_doneCount;
}

int CutHook::StatePrepare(ConvertStateMachine& m)
{
    const int slot = m.m_currentStream;
    if (m.m_nextState == kStateInit) {
        m.m_options.allowStreamCopy = 0;
        m.m_options.rebaseTimestamps = m_ranges.size() == 1 && m_ranges[0].start == 0;
    } else if (m.m_lastState == kStateDeCode && m.m_nextState == kStateConvert) {
        const int64_t t = DecodedFrameTimeUs(m, slot);
        const bool pastEnd = t != AV_NOPTS_VALUE && t > m_rangeEnd;
        const bool limited = m_frameLimit > 0 && m_keptFrames >= m_frameLimit;
        if ((t != AV_NOPTS_VALUE && t < m_rangeStart) || pastEnd || limited) {
            av_frame_unref(m.m_frame);
            avsubtitle_free(&m.m_subtitle);
            m.m_lastState = kStateConvert;
            m.m_nextState = kStateDeCode;
            // The range ends when its last stream passes the end; later frames
            // (the rest of a drain) are only dropped.
            const int before = m_doneCount;
            if (pastEnd || limited)
                MarkDone(m, slot);
            if (before < kStreamSlots && m_doneCount >= kStreamSlots) {
                const bool lastRange = size_t(m_rangeIndex) >= m_ranges.size();
                m.m_lastState = lastRange ? kStateDeMux : kStateInit;
                m.m_nextState = lastRange ? kStateFlush : kStateDeMux;
            }
        } else if (slot == AVMEDIA_TYPE_VIDEO) {
            ++m_keptFrames;
        }
    } else if (m.m_lastState == kStateConvert && m.m_nextState == kStateEnCode && slot >= 0) {
        const int64_t shiftUs = m_timeBefore - m_rangeStart;
        int64_t timeUs = 0;
        if (slot == AVMEDIA_TYPE_SUBTITLE) {
            m.m_subtitle.pts += shiftUs;
            timeUs = m.m_subtitle.pts;
            m_highestPts[slot] = std::max(m_highestPts[slot], timeUs);
        } else if (m.m_encoders[slot]) {
            const AVRational tb = m.m_encoders[slot]->CodecContext()->time_base;
            if (slot == AVMEDIA_TYPE_VIDEO && m.m_frame->pts != AV_NOPTS_VALUE)
                m.m_frame->pts = av_rescale_q(av_rescale_q(m.m_frame->pts, tb, AV_TIME_BASE_Q) + shiftUs,
                                              AV_TIME_BASE_Q, tb);
            // Sound runs on through the audio converter, which counts its samples
            // on from range to range; it only starts where the output starts.
            if (slot == AVMEDIA_TYPE_AUDIO && m.m_frame->pts != AV_NOPTS_VALUE) {
                if (m_audioBase == AV_NOPTS_VALUE)
                    m_audioBase = m.m_frame->pts - av_rescale_q(m_timeBefore, AV_TIME_BASE_Q, tb);
                m.m_frame->pts -= m_audioBase;
            }
            if (m.m_frame->pts != AV_NOPTS_VALUE)
                m_highestPts[slot] = std::max(m_highestPts[slot], m.m_frame->pts);
            timeUs = av_rescale_q(m_highestPts[slot], tb, AV_TIME_BASE_Q);
        }
        if (m_owner) {
            if (m_frameLimit > 0)
                m_owner->ReportProgress(m_name, m_keptFrames, m_frameLimit);
            m_owner->ReportProgress(m_name, timeUs, m_totalLength);
        }
    } else if (m.m_nextState == kStateFlush && size_t(m_rangeIndex) < m_ranges.size()) {
        // The input ended inside a range and more ranges follow.
        if (DrainDecoderStep(m, m_drainIndex)) {
            m.m_lastState = kStateInit;
            m.m_nextState = kStateDeMux;
        }
    }
    if (m.m_lastState == kStateInit && m.m_nextState == kStateDeMux)
        NextRange(m);
    if (m_owner && m_owner->m_runFlag.load() == 0)
        m.Stop();
    return 0;
}

int CutHook::NextRange(ConvertStateMachine& m)
{
    m_doneCount = 0;
    const AVFormatContext* ic = m.m_demuxer ? m.m_demuxer->FormatContext() : nullptr;
    if (m_totalLength == 0) {
        const int64_t duration = ic && ic->duration != AV_NOPTS_VALUE ? ic->duration : 0;
        for (auto& r : m_ranges) {
            if (r.end == INT64_MAX)
                r.end = std::max(duration, r.start);
            m_totalLength += r.end - r.start;
        }
        m_name = MCUtf8ToWide(m.m_inputPath);
    }
    m_drainIndex = -1;
    for (int s = 0; s < kStreamSlots; ++s) {
        if (m.m_decoders[s])
            m.m_decoders[s]->Flush();
        m_done[s] = 0;
        if (!m.m_outputStreams[s])
            MarkDone(m, s);
    }
    if (m_rangeIndex > 0)
        m_timeBefore += m_rangeEnd - m_rangeStart;
    if (size_t(m_rangeIndex) >= m_ranges.size())
        return 0;
    const TimeRange& r = m_ranges[size_t(m_rangeIndex)];
    const int64_t offset = m.m_options.rebaseTimestamps ? 0 : m.m_startOffset;
    m_rangeStart = r.start + offset;
    m_rangeEnd = r.end == INT64_MAX ? INT64_MAX : r.end + offset;
    const bool sought = SeekWithRetries(m, m_rangeStart) == 0;
    const bool converted = RestartPictures(m) == 0;
    if ((!sought || !converted) && ic && ic->pb)
        avio_seek(ic->pb, 0, SEEK_SET);  // read from the start and let the range drop what is before
    ++m_rangeIndex;
    return 0;
}

// The picture converter counts its output slots in input time (in the video
// encoder's time base); the range's pictures are moved afterwards by (time
// before - range start). Its clock is set to where the last picture written
// stands in the new range's input time (rounded down: a picture that would
// land on the last one's output time is the one dropped), so that the range's
// first picture takes the next slot: nothing of the range before is repeated.
int CutHook::RestartPictures(ConvertStateMachine& m)
{
    const MCDeCoderBase* dec = m.m_decoders[AVMEDIA_TYPE_VIDEO].get();
    const MCEnCoderBase* enc = m.m_encoders[AVMEDIA_TYPE_VIDEO].get();
    if (!m.m_imageConverter || !dec || !enc)
        return 0;
    const AVRational tb = enc->CodecContext()->time_base;
    const int64_t lastWrittenUs = av_rescale_q(m_highestPts[AVMEDIA_TYPE_VIDEO], tb, AV_TIME_BASE_Q);
    const int64_t firstPts =
        av_rescale_q_rnd(lastWrittenUs - (m_timeBefore - m_rangeStart), AV_TIME_BASE_Q, tb, AV_ROUND_DOWN);
    return m.m_imageConverter->InitConvert(dec->CodecContext(), enc->CodecContext(), firstPts);
}
