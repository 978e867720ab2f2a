// Reading: packets come from the demuxer, get the run's timestamp offset and
// the discontinuity fix, and go to the decoder or, for a copied stream, straight
// to the muxer.
#include <algorithm>
#include <cstdlib>

#include "ConvertStates.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

constexpr int64_t kDiscontinuityUs = 10000000;     // 10 s
constexpr int64_t kBackStepUs = 100000;            // 0.1 s
constexpr int64_t kWildTimestampUs = 108000000000; // 30 h

int64_t ToUs(int64_t ts, AVRational tb)
{
    return av_rescale_q_rnd(ts, tb, AV_TIME_BASE_Q, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

} // namespace

void StateDeMux::ResetTimes()
{
    for (int s = 0; s < kStreamSlots; ++s)
        m_lastPts[s] = m_lastDts[s] = m_expectedDts[s] = 0;
    m_offsetSet = 0;
}

void StateDeMux::FixDiscontinuity(ConvertStateMachine& m, int slot, AVPacket* pkt)
{
    const AVStream* ist = m.m_inputStreams[slot];
    const AVRational tb = ist->time_base;
    const AVFormatContext* ic = m.m_demuxer->FormatContext();
    const bool discont = ic && ic->iformat && (ic->iformat->flags & AVFMT_TS_DISCONT);
    const bool av = slot == AVMEDIA_TYPE_VIDEO || slot == AVMEDIA_TYPE_AUDIO;
    int64_t& expected = m_expectedDts[slot];
    auto shift = [&](int64_t delta) {
        m_tsOffset -= delta;
        const int64_t d = av_rescale_q(delta, AV_TIME_BASE_Q, tb);
        pkt->dts -= d;
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts -= d;
    };
    if (av && pkt->dts != AV_NOPTS_VALUE) {
        const int64_t d = ToUs(pkt->dts, tb);
        if (expected == AV_NOPTS_VALUE && discont && m.m_lastReadPos != AV_NOPTS_VALUE) {
            const int64_t delta = d - m.m_lastReadPos;
            if (std::llabs(delta) > kDiscontinuityUs)
                shift(delta);
        } else if (expected != AV_NOPTS_VALUE) {
            const int64_t delta = d - expected;
            if (discont) {
                if (std::llabs(delta) > kDiscontinuityUs ||
                    std::max(m_lastPts[slot], m_lastDts[slot]) > d + kBackStepUs)
                    shift(delta);
            } else {
                if (std::llabs(delta) > kWildTimestampUs)
                    pkt->dts = AV_NOPTS_VALUE;
                if (pkt->pts != AV_NOPTS_VALUE && std::llabs(ToUs(pkt->pts, tb) - expected) > kWildTimestampUs)
                    pkt->pts = AV_NOPTS_VALUE;
            }
        }
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        expected = ToUs(pkt->dts, tb);
    else if (expected != AV_NOPTS_VALUE)
        pkt->dts = av_rescale_q(expected, AV_TIME_BASE_Q, tb);
    if (av) {
        if (pkt->duration > 0 && expected != AV_NOPTS_VALUE)
            expected += av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q);
        else
            expected = AV_NOPTS_VALUE;
    }
}

int StateDeMux::StateHandle(ConvertStateMachine& m)
{
    AVStream* outVideo = m.m_outputStreams[AVMEDIA_TYPE_VIDEO];
    if (m_coverOutput < 0)
        m_coverOutput = outVideo && (outVideo->disposition & AV_DISPOSITION_ATTACHED_PIC) ? 1 : 0;

    AVPacket* pkt = m.m_packet;
    const int ret = m.m_demuxer->GetStreamPacket(pkt);
    m_next = kStateDeMux;
    if (ret == AVERROR_EOF) {
        // The end of what the file holds, also when the file was cut off
        // before the end its container declares: what was read is kept.
        m_next = kStateFlush;
        return ret;
    }
    if (ret < 0) {
        // A damaged spot is skipped; an input that keeps failing is broken, and
        // the run ends with the demuxer's record instead of reading for ever.
        if (++m_readErrors >= kMaxReadErrors) {
            m.SetFailedRecord(&m.m_demuxer->m_error);
            m.SetFallbackError(ret, "MCDeMuxerBase::GetStreamPacket");
            m_next = kStateError;
        }
        return ret;
    }
    if (m_readErrors) {
        // The read recovered: its record must not stand for a later failure.
        m_readErrors = 0;
        m.m_demuxer->m_error = EngineErrorRecord();
    }

    int slot = -1;
    for (int s = 0; s < kStreamSlots && slot < 0; ++s)
        if (m.m_inputStreams[s] && m.m_inputStreams[s]->index == pkt->stream_index)
            slot = s;
    if (slot < 0)
        return ret;

    AVStream* ist = m.m_inputStreams[slot];
    AVStream* ost = m.m_outputStreams[slot];
    if (ost && !(ist->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        m_next = kStateDeCode;
        const AVRational tb = ist->time_base;
        if (m.m_options.rebaseTimestamps) {
            if (!m_offsetSet) {
                m_tsOffset = -m.m_startOffset;
                m_offsetSet = 1;
            }
            const int64_t offset = av_rescale_q(m_tsOffset, AV_TIME_BASE_Q, tb);
            if (pkt->pts != AV_NOPTS_VALUE)
                pkt->pts += offset;
            if (pkt->dts != AV_NOPTS_VALUE)
                pkt->dts += offset;
            FixDiscontinuity(m, slot, pkt);
        }
        if (pkt->pts != AV_NOPTS_VALUE)
            m_lastPts[slot] = ToUs(pkt->pts, tb);
        if (pkt->dts != AV_NOPTS_VALUE) {
            m_lastDts[slot] = ToUs(pkt->dts, tb);
            m.m_lastReadPos = m_lastDts[slot];
        }
        if (m.m_copyFlags[slot]) {
            av_packet_rescale_ts(pkt, tb, ost->time_base);
            m_next = kStateMux;
        }
        if (m_coverOutput == 1 && slot == AVMEDIA_TYPE_VIDEO && ost->attached_pic.size > 0)
            m_next = kStateDeMux;  // the cover is written; later pictures are dropped
    }
    m.m_currentStream = slot;
    return ret;
}
