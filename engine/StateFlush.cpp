// The end of the input: every re-encoded stream is drained in turn (decoder,
// converter, encoder) so that the last frames are written, then the trailer.
// And the error state, which picks the record the run reports.
#include "ConvertStates.h"

namespace {

// Slots drained at the end, in order: video, audio, subtitles.
constexpr int kFlushOrder[] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE};

// What an output without sound says about its input: the file's own data
// could not be read, whatever its header promised.
const char* const kNoAudioDecoded = "文件中的音频数据已损坏，无法解码出任何声音";
const char* const kNothingDecoded = "文件中的音视频数据已损坏，无法解码";

bool Drains(const ConvertStateMachine& m, int slot)
{
    // A slot may be fed without an input stream of its own (the silent track
    // of pad-audio); what counts is a decoder and an encoder to drain.
    return m.m_outputStreams[slot] && m.m_decoders[slot] && m.m_encoders[slot] && !m.m_copyFlags[slot];
}

} // namespace

int StateFlush::StateHandle(ConvertStateMachine& m)
{
    AVPacket* pkt = m.m_packet;
    if (m.m_lastState == kStateDeMux || m.m_lastState == kStateEnCode) {
        if (m_coverPending && m.m_currentStream == m_cursor) {
            // The cover went through the decoder; now drain that stream as usual.
            m_coverPending = 0;
            av_packet_unref(pkt);
            pkt->stream_index = m.m_inputStreams[m_cursor] ? m.m_inputStreams[m_cursor]->index : -1;
            m_next = kStateDeCode;
            return 0;
        }
        m.m_currentStream = -1;
        int pos = 0;
        while (pos < 3 && kFlushOrder[pos] <= m_cursor)
            ++pos;
        for (; pos < 3; ++pos)
            if (Drains(m, kFlushOrder[pos]))
                break;
        if (pos < 3) {
            const int slot = kFlushOrder[pos];
            m_cursor = slot;
            m.m_currentStream = slot;
            AVStream* ist = m.m_inputStreams[slot];
            AVStream* ost = m.m_outputStreams[slot];
            av_packet_unref(pkt);  // an empty packet drains the decoder
            pkt->stream_index = ist ? ist->index : -1;
            if (ist && slot == AVMEDIA_TYPE_VIDEO && (ist->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
                ost->attached_pic.size == 0 && ist->attached_pic.size > 0 &&
                av_packet_ref(pkt, &ist->attached_pic) == 0) {
                // The cover is decoded and encoded once, now.
                pkt->pts = pkt->dts = 0;
                pkt->stream_index = ist->index;
                m_coverPending = 1;
            }
            m_next = kStateDeCode;
            return 0;
        }
        m_cursor = kStreamSlots;
    }
    const int slot = m.m_currentStream;
    if (slot < 0) {
        // An output without a single frame of sound (or of anything) is no
        // result: players cannot read it, so the run fails instead.
        int64_t written = 0;
        for (const int64_t count : m.m_packetsWritten)
            written += count;
        const bool silent = m.m_outputStreams[AVMEDIA_TYPE_AUDIO] && m.m_packetsWritten[AVMEDIA_TYPE_AUDIO] == 0;
        if (silent || written == 0) {
            m.SetInputFault(AVERROR_INVALIDDATA, "StateFlush::StateHandle", silent ? kNoAudioDecoded : kNothingDecoded);
            m_next = kStateError;
            return AVERROR_INVALIDDATA;
        }
        const int ret = m.m_muxer ? m.m_muxer->WriteTrailer() : AVERROR(EINVAL);
        if (ret < 0) {
            if (m.m_muxer)
                m.SetFailedRecord(&m.m_muxer->m_error);
            m.SetFallbackError(ret, "StateFlush::StateHandle");
            m_next = kStateError;
        } else {
            m_next = kStateEnd;
        }
        return ret;
    }

    int ret = 0;
    m_next = kStateEnCode;
    const EngineErrorRecord* record = m.m_encoders[slot] ? &m.m_encoders[slot]->m_error : nullptr;
    MCIImageConvert* image = slot == AVMEDIA_TYPE_VIDEO ? m.m_imageConverter.get() : nullptr;
    MCAudioConvertBase* audio = slot == AVMEDIA_TYPE_AUDIO ? m.m_audioConverter.get() : nullptr;
    if (m.m_lastState == kStateDeCode && (image || audio)) {
        // The decoder is drained; the converter gives out what it holds.
        ret = image ? image->Flush() : audio->Flush();
        record = image ? &image->m_error : &audio->m_error;
        m_next = kStateConvert;
    } else if (m.m_encoders[slot]) {
        ret = m.m_encoders[slot]->SendFrame(nullptr, nullptr);
    }
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) {
        if (record)
            m.SetFailedRecord(record);
        m.SetFallbackError(ret, "StateFlush::StateHandle");
        m_next = kStateError;
    }
    return ret;
}

int StateError::StateHandle(ConvertStateMachine& m)
{
    m_next = kStateEnd;
    const EngineErrorRecord* pick = nullptr;
    // The step that ended the run speaks first; records that components kept
    // from failures the run recovered from must not stand in for it.
    if (m.m_failedRecord && m.m_failedRecord->IsFilled())
        pick = m.m_failedRecord;
    if (!pick && m.m_demuxer && m.m_demuxer->m_error.IsFilled())
        pick = &m.m_demuxer->m_error;
    for (int s = 0; !pick && s < kStreamSlots; ++s)
        if (m.m_decoders[s] && m.m_decoders[s]->m_error.IsFilled())
            pick = &m.m_decoders[s]->m_error;
    if (!pick && m.m_error.code == 0) {
        for (int s = 0; !pick && s < kStreamSlots; ++s)
            if (m.m_encoders[s] && m.m_encoders[s]->m_error.IsFilled())
                pick = &m.m_encoders[s]->m_error;
        if (!pick && m.m_muxer && m.m_muxer->m_error.IsFilled())
            pick = &m.m_muxer->m_error;
        if (!pick && m.m_imageConverter && m.m_imageConverter->m_error.IsFilled())
            pick = &m.m_imageConverter->m_error;
        if (!pick && m.m_audioConverter && m.m_audioConverter->m_error.IsFilled())
            pick = &m.m_audioConverter->m_error;
    }
    if (pick && pick != &m.m_error)
        m.m_error = *pick;
    // A failure is never reported as success: without any record the step that
    // failed is named by the fallback.
    if (!m.m_error.IsFilled() || m.m_error.code >= 0) {
        if (m.m_fallbackError.IsFilled())
            m.m_error = m.m_fallbackError;
        else
            m.m_error.SetError(AVERROR_BUG, "StateError::StateHandle");
    }
    return m.m_error.code;
}
