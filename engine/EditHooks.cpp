/*
 * Helpers for hooks that change a conversion's input while its output stays open: swapping the
 * file, draining decoders at the end of input, timing decoded frames, and seeking. They work
 * directly on the machine's public fields and keep no state of their own; the drain position
 * belongs to the caller. After ReopenInput the stream slots and decoders are empty, so
 * TakeChosenStreams has to fill the slots before OpenInputDecoders can build decoders for them.
 */
#include "EditHooks.h"

#include "ConvertStates.h"

#include <algorithm>
#include <chrono>
#include <thread>

extern "C" {
#include <libavutil/mathematics.h>
}

int ReopenInput(ConvertStateMachine& m, const std::string& path, const char* step)
{
    // Only the input side is torn down, decoders before the demuxer; encoders and muxer stay, so
    // the new file continues the same output.
    for (auto& d : m.m_decoders)
        d.reset();
    m.m_demuxer.reset();
    for (auto& s : m.m_inputStreams)
        s = nullptr;
    av_packet_unref(m.m_packet);
    m.UseDeMuxer(std::make_unique<MCDeMuxerBase>());
    const int ret = m.m_demuxer->InitDeMuxer(path.c_str(), nullptr);
    if (ret != 0) {
        // The failed demuxer stays in the machine, which keeps the record pointed to here alive.
        m.SetFailedRecord(&m.m_demuxer->m_error);
        m.SetFallbackError(ret, step);
        return ret;
    }
    // The demux state outlives the file, so the old input's timestamps would otherwise carry over
    // into the new one.
    if (auto* demux = dynamic_cast<StateDeMux*>(m.m_states[kStateDeMux].get()))
        demux->ResetTimes();
    return 0;
}

// Meant to be called before each step that would flush, and returns true once no decoder is left
// to drain. With video and audio, drainIndex goes from -1 to 0, then 1, then 3; the caller sets it
// back to -1 for another drain.
bool DrainDecoderStep(ConvertStateMachine& m, int32_t& drainIndex)
{
    if (m.m_lastState == kStateDeCode) {
        // The decoder answered its end: read once more, which ends at once and
        // brings the machine back here for the next decoder.
        m.m_lastState = kStateFlush;
        m.m_nextState = kStateDeMux;
        return false;
    }
    // Arriving from another state changes nothing, and the step goes ahead as planned.
    if (m.m_lastState != kStateDeMux && m.m_lastState != kStateEnCode)
        return false;
    m.m_currentStream = -1;
    for (int slot = drainIndex + 1; slot < 3; ++slot) {
        if (!m.m_encoders[slot] || !m.m_decoders[slot] || !m.m_inputStreams[slot])
            continue;
        drainIndex = slot;
        // An empty packet tells an FFmpeg decoder to give out its remaining frames; the stream
        // index is set afterwards because the unref resets it.
        av_packet_unref(m.m_packet);
        m.m_packet->stream_index = m.m_inputStreams[slot]->index;
        m.m_currentStream = slot;
        m.m_lastState = kStateFlush;
        m.m_nextState = kStateDeCode;
        return false;
    }
    drainIndex = 3;
    return true;
}

int64_t DecodedFrameTimeUs(const ConvertStateMachine& m, int slot)
{
    if (slot == AVMEDIA_TYPE_SUBTITLE)
        return m.m_subtitle.pts;
    const AVFrame* f = m.m_frame;
    if (!f || f->pts == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    // Audio timestamps are taken as sample counts: 96000 at 48000 Hz gives 2,000,000 microseconds.
    // Video uses the stream's time base, and subtitles are already in microseconds.
    if (slot == AVMEDIA_TYPE_AUDIO) {
        const AVCodecContext* dec = m.m_decoders[slot] ? m.m_decoders[slot]->CodecContext() : nullptr;
        const int rate = f->sample_rate > 0 ? f->sample_rate : dec ? dec->sample_rate : 0;
        return rate > 0 ? av_rescale_q(f->pts, AVRational{1, rate}, AV_TIME_BASE_Q) : AV_NOPTS_VALUE;
    }
    const AVStream* st = m.m_inputStreams[slot];
    return st ? av_rescale_q(f->pts, st->time_base, AV_TIME_BASE_Q) : AV_NOPTS_VALUE;
}

void TakeChosenStreams(ConvertStateMachine& m)
{
    for (auto& s : m.m_inputStreams)
        s = nullptr;
    const AVFormatContext* ic = m.m_demuxer ? m.m_demuxer->FormatContext() : nullptr;
    if (!ic)
        return;
    // An index of -1 or one past the stream list leaves the slot null.
    auto pick = [&](int index) { return index >= 0 && unsigned(index) < ic->nb_streams ? ic->streams[index] : nullptr; };
    m.m_inputStreams[AVMEDIA_TYPE_VIDEO] = pick(m.m_demuxer->m_videoIndex);
    m.m_inputStreams[AVMEDIA_TYPE_AUDIO] = pick(m.m_demuxer->m_audioIndex);
    m.m_inputStreams[AVMEDIA_TYPE_SUBTITLE] = pick(m.m_demuxer->m_subtitleIndex);
}

int OpenInputDecoders(ConvertStateMachine& m, int64_t firstPicturePts)
{
    for (const int slot : {int(AVMEDIA_TYPE_VIDEO), int(AVMEDIA_TYPE_AUDIO), int(AVMEDIA_TYPE_SUBTITLE)}) {
        AVStream* ist = m.m_inputStreams[slot];
        // The output's streams already exist, so an input stream without a counterpart there gets
        // no decoder.
        if (!ist || !m.m_outputStreams[slot])
            continue;
        m.m_decoders[slot] = std::make_unique<MCDeCoderBase>();
        int ret = m.m_decoders[slot]->InitDeCoder(ist->codecpar, ist->time_base, nullptr);
        if (ret != 0) {
            m.SetFailedRecord(&m.m_decoders[slot]->m_error);
            return ret;
        }
        if (slot == AVMEDIA_TYPE_VIDEO && m.m_imageConverter && m.m_encoders[slot]) {
            ret = m.m_imageConverter->InitConvert(m.m_decoders[slot]->CodecContext(),
                                                  m.m_encoders[slot]->CodecContext(), firstPicturePts);
            if (ret != 0) {
                m.SetFailedRecord(&m.m_imageConverter->m_error);
                return ret;
            }
        }
        if (ist->start_time == AV_NOPTS_VALUE)
            ist->start_time = 0;
        // The offset can only fall: from 0, a start at -1024/48000 second gives -21333, while a
        // positive start leaves it at 0.
        m.m_startOffset = std::min(m.m_startOffset, av_rescale_q(ist->start_time, ist->time_base, AV_TIME_BASE_Q));
    }
    return 0;
}

int SeekWithRetries(ConvertStateMachine& m, int64_t timeUs)
{
    int ret = AVERROR(EINVAL);
    // Each failure is followed by a 100 ms wait, so a seek that keeps failing blocks the thread
    // for about a second. Without a demuxer the result is AVERROR(EINVAL) at once.
    for (int attempt = 0; attempt < 10 && m.m_demuxer; ++attempt) {
        ret = m.m_demuxer->SeekStream(-1, timeUs);
        if (ret >= 0) {
            // A seek that failed before and then worked leaves no record behind.
            m.m_demuxer->m_error = EngineErrorRecord();
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ret;
}
