/*
 * Steers a conversion through a list of inputs by reading, and often rewriting, the state
 * machine's last and next state. StatePrepare reports progress, moves converted pictures and
 * subtitles by m_timeOffset, drops output beyond m_endLimit, and turns the flush at the end of an
 * input into a drain followed by NextInput. NextInput advances m_timeOffset, swaps the input and
 * prepares sound and picture to carry on from what is already written. Both share m_done and
 * m_doneCount: once all slots are done, a flush goes through and no further input is opened.
 */
#include "MergeHook.h"

#include <cmath>

#include "ConvertStates.h"
#include "EditHooks.h"
#include "MCCodecCaps.h"
#include "MCImageConvertBase.h"
#include "MCString.h"
#include "MediaConverter.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

constexpr int64_t kGapUs = 100000;  // between two inputs

} // namespace

// A slot counts once however often it is marked, so m_doneCount stays equal to the number of set
// flags. A slot of -1 (no current stream) is ignored.
void MergeHook::MarkDone(int slot)
{
    if (slot < 0 || slot >= kStreamSlots || m_done[slot])
        return;
    m_done[slot] = 1;
    ++m_doneCount;
}

// Microseconds, or -1 when there is no open input or the container gives no duration; NextInput
// then relies on the read position instead.
int64_t MergeHook::InputDuration(const ConvertStateMachine& m) const
{
    const AVFormatContext* ic = m.m_demuxer ? m.m_demuxer->FormatContext() : nullptr;
    return ic && ic->duration != AV_NOPTS_VALUE ? ic->duration : -1;
}

int MergeHook::StatePrepare(ConvertStateMachine& m)
{
    if (m_owner && m_owner->m_listener)
        m_owner->m_listener->OnMergeStep(m_inputIndex, m.m_nextState);
    const int slot = m.m_currentStream;
    if (m.m_nextState == kStateInit) {
        // Timestamps are moved between converting and encoding, a step that copied packets do not
        // pass through, so stream copy is turned off.
        m.m_options.allowStreamCopy = 0;
        m.m_options.rebaseTimestamps = 1;
    } else if (m.m_lastState == kStateDeMux && m.m_nextState == kStateDeCode) {
        // With an interval of 10, packets 1, 12 and 23 report. The countdown restarts even if the
        // packet has no pts and the report is skipped.
        if (--m_readCountdown < 0) {
            m_readCountdown = m.m_options.progressInterval;
            if (m_owner && slot >= 0 && m.m_inputStreams[slot] && m.m_packet->pts != AV_NOPTS_VALUE)
                m_owner->ReportReadProgress(
                    m_name, av_rescale_q(m.m_packet->pts, m.m_inputStreams[slot]->time_base, AV_TIME_BASE_Q),
                    InputDuration(m));
        }
    } else if (m.m_lastState == kStateConvert && m.m_nextState == kStateEnCode && slot >= 0) {
        // Output time in microseconds, whatever the stream. It stays 0 for a frame without a pts.
        int64_t outUs = 0;
        if (slot == AVMEDIA_TYPE_SUBTITLE) {
            // A subtitle's pts is already in microseconds, so the offset is added directly.
            // m_highestPts is in microseconds for this slot but in encoder time base units for the
            // others.
            m.m_subtitle.pts += m_timeOffset;
            outUs = m.m_subtitle.pts;
            m_highestPts[slot] = std::max(m_highestPts[slot], outUs);
        } else if (m.m_encoders[slot] && m.m_frame->pts != AV_NOPTS_VALUE) {
            // Example for a picture: pts 60 at 1/30 is 2 s; with an offset of 10.1 s it becomes
            // 12.1 s, which is pts 363.
            const AVRational tb = m.m_encoders[slot]->CodecContext()->time_base;
            // Pictures move to their input's place; sound runs on through the
            // audio converter, which the gaps were filled into.
            if (slot == AVMEDIA_TYPE_VIDEO)
                m.m_frame->pts = av_rescale_q(av_rescale_q(m.m_frame->pts, tb, AV_TIME_BASE_Q) + m_timeOffset,
                                              AV_TIME_BASE_Q, tb);
            m_highestPts[slot] = std::max(m_highestPts[slot], m.m_frame->pts);
            outUs = av_rescale_q(m.m_frame->pts, tb, AV_TIME_BASE_Q);
        }
        AVStream* ov = m.m_outputStreams[AVMEDIA_TYPE_VIDEO];
        // Past the limit the data is dropped and the machine is told that encoding has just
        // happened, so it goes back for more. When this marks the last open slot, it jumps to the
        // flush instead; comparing the count before and after keeps that jump from being repeated
        // by later frames.
        if (outUs > m_endLimit) {
            av_frame_unref(m.m_frame);
            avsubtitle_free(&m.m_subtitle);
            m.m_lastState = kStateEnCode;
            m.m_nextState = slot == AVMEDIA_TYPE_SUBTITLE ? kStateDeCode : kStateConvert;
            const int before = m_doneCount;
            MarkDone(slot);
            if (before < kStreamSlots && m_doneCount >= kStreamSlots) {
                m.m_lastState = kStateDeMux;
                m.m_nextState = kStateFlush;
            }
        } else if (slot == AVMEDIA_TYPE_VIDEO && ov && (ov->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            if (m_firstCover) {
                m_firstCover = 0;  // the first input's picture is the cover
            } else {
                // A later input's picture is dropped with its packet, and reading goes on as if
                // decoding had just ended.
                av_frame_unref(m.m_frame);
                av_packet_unref(m.m_packet);
                m.m_lastState = kStateDeCode;
                m.m_nextState = kStateDeMux;
            }
        }
        if (--m_writeCountdown < 0 && m_owner) {
            m_writeCountdown = m.m_options.progressInterval;
            // The offset is taken off again to compare with this input's own duration: 12.1 s of
            // output with an offset of 10.1 s reports 2 s.
            m_owner->ReportProgress(m_name, outUs - m_timeOffset, InputDuration(m));
        }
    } else if (m.m_nextState == kStateFlush && m_doneCount < kStreamSlots &&
               size_t(m_inputIndex) + 1 < m_inputs.size()) {
        // A negative index means that draining has not begun, so the input is reported as complete
        // before its first drain step.
        if (m_drainIndex < 0 && m_owner) {
            m_owner->ReportReadProgress(m_name, 100, 100);
            m_owner->ReportProgress(m_name, 100, 100);
        }
        // While this returns false the input stays open. Once it returns true, the Init/DeMux pair
        // set here makes the check below call NextInput within the same call.
        if (DrainDecoderStep(m, m_drainIndex)) {
            ++m_inputIndex;
            m.m_lastState = kStateInit;
            m.m_nextState = kStateDeMux;
        }
    }
    if (m.m_lastState == kStateInit && m.m_nextState == kStateDeMux && NextInput(m) != 0)
        m.m_nextState = kStateError;
    if (m_owner && m_owner->m_runFlag.load() == 0)
        m.Stop();
    return 0;
}

// The order matters: the old input's duration is read before ReopenInput replaces it, the silence
// and picture start need the new offset, and the done flags are set once the new streams are
// known.
int MergeHook::NextInput(ConvertStateMachine& m)
{
    constexpr const char* kStep = "MergeHook::NextInput";
    m_drainIndex = -1;
    // Burnt-in subtitles and the display turn belong to the input they came
    // with; the new input brings its own below.
    auto* pictures = dynamic_cast<MCImageConvertBase*>(m.m_imageConverter.get());
    if (pictures) {
        pictures->SetSubtitleSource(std::string());
        pictures->SetTurn(pictures->Settings().rotation, 0, pictures->Settings().keepAspect);
    }
    if (m_owner) {
        m_owner->m_lastDone = m_owner->m_lastReadPosition = 0;
        m_owner->m_lastTotal = m_owner->m_lastReadDuration = 1;
    }
    // Nothing read yet means no shift. Otherwise the longer of read position and duration counts,
    // so inputs do not overlap: 9.98 s read of a 10 s file adds 10.1 s with the gap.
    if (m.m_lastReadPos != 0) {
        int64_t duration = InputDuration(m);
        if (duration < 0)
            duration = m.m_lastReadPos;
        m_timeOffset += std::max(m.m_lastReadPos, duration) + kGapUs;
        m.m_lastReadPos = 0;
    }
    av_packet_unref(m.m_packet);
    if (m.m_frame)
        av_frame_unref(m.m_frame);
    avsubtitle_free(&m.m_subtitle);
    // The flags describe one input: a stream missing from the last may exist in this one.
    // m_highestPts is kept, as it follows the output.
    for (int s = 0; s < kStreamSlots; ++s)
        m_done[s] = 0;
    m_doneCount = 0;
    if (size_t(m_inputIndex) >= m_inputs.size())
        return AVERROR(EINVAL);
    const std::string& path = m_inputs[size_t(m_inputIndex)];
    m_name = MCUtf8ToWide(path);

    int ret = ReopenInput(m, path, kStep);
    if (ret != 0)
        return ret;
    AVFormatContext* ic = m.m_demuxer->FormatContext();
    auto pick = [&](int index) { return index >= 0 && unsigned(index) < ic->nb_streams ? ic->streams[index] : nullptr; };
    // Once the cover is written, a new input's picture stream is not picked.
    if (m_firstCover || !m.m_outputStreams[AVMEDIA_TYPE_VIDEO] ||
        !(m.m_outputStreams[AVMEDIA_TYPE_VIDEO]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        m.m_inputStreams[AVMEDIA_TYPE_VIDEO] = pick(m.m_demuxer->m_videoIndex);
    m.m_inputStreams[AVMEDIA_TYPE_AUDIO] = pick(m.m_demuxer->m_audioIndex);
    if (m.m_options.keepSubtitles) {
        AVStream* sub = pick(m.m_demuxer->m_subtitleIndex);
        const AVStream* out = m.m_outputStreams[AVMEDIA_TYPE_SUBTITLE];
        auto isText = [](const AVCodecParameters* p) {
            const AVCodecDescriptor* d = avcodec_descriptor_get(p->codec_id);
            return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
        };
        // Text and bitmap subtitles cannot stand in for each other, so the kind must match the
        // output's. Bitmap subtitles that do not match are left out.
        if (sub && out && isText(sub->codecpar) == isText(out->codecpar))
            m.m_inputStreams[AVMEDIA_TYPE_SUBTITLE] = sub;
        else if (sub && isText(sub->codecpar) && pictures && m.m_inputStreams[AVMEDIA_TYPE_VIDEO])
            pictures->SetSubtitleSource(path);  // the output cannot carry them: burnt in
    }
    m.m_startOffset = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    if (pictures && m.m_inputStreams[AVMEDIA_TYPE_VIDEO]) {
        const double display = GetStreamRotation(m.m_inputStreams[AVMEDIA_TYPE_VIDEO]);
        pictures->SetTurn(pictures->Settings().rotation, std::isfinite(display) ? int32_t(std::lround(display)) : 0,
                          pictures->Settings().keepAspect);
    }

    // Sound written so far ends where the converter's count stands; up to the
    // new input's place the gap is filled with silence, so picture and sound
    // stay together.
    if (m.m_audioConverter && m.m_outputStreams[AVMEDIA_TYPE_AUDIO]) {
        MCAudioConvertBase& conv = *m.m_audioConverter;
        // Example: an offset of 10.1 s at 48000 Hz is sample 484800; with sound ending at 480000
        // the gap is 4800, or 4410 samples at an input rate of 44100. Sound that already reaches
        // further gets no silence.
        const int64_t wantOut = av_rescale_q(m_timeOffset, AV_TIME_BASE_Q, AVRational{1, std::max(conv.m_outRate, 1)});
        const int64_t gapOut = wantOut - conv.OutputEndPts();
        if (gapOut > 0 && conv.m_inRate > 0 && conv.m_outRate > 0) {
            ret = conv.SendSilence(int(av_rescale(gapOut, conv.m_inRate, conv.m_outRate)));
            if (ret != 0) {
                m.SetFailedRecord(&conv.m_error);
                return ret;
            }
        }
    }
    // The picture converter counts in input time; the new input's pictures
    // are moved by the time offset afterwards. Its clock starts where the last
    // picture written stands on the new input's time line (rounded down), so
    // the pictures go on from there and the gap before the input shows the
    // last one.
    int64_t firstPicturePts = -1;
    if (const MCEnCoderBase* enc = m.m_encoders[AVMEDIA_TYPE_VIDEO].get()) {
        const AVRational tb = enc->CodecContext()->time_base;
        const int64_t lastWrittenUs = av_rescale_q(m_highestPts[AVMEDIA_TYPE_VIDEO], tb, AV_TIME_BASE_Q);
        // Example: last picture 250 at 1/25 is 10 s; with the new input at 10.1 s that is -0.1 s,
        // or -2.5 ticks, rounded down to -3.
        firstPicturePts = av_rescale_q_rnd(lastWrittenUs - m_timeOffset, AV_TIME_BASE_Q, tb, AV_ROUND_DOWN);
    }
    ret = OpenInputDecoders(m, firstPicturePts);
    if (ret != 0)
        return ret;
    // Slots without an input or output stream count as done from the start; otherwise the count
    // could not reach kStreamSlots when the real streams pass the end limit.
    for (int s = 0; s < kStreamSlots; ++s)
        if (!m.m_inputStreams[s] || !m.m_outputStreams[s])
            MarkDone(s);
    return 0;
}
