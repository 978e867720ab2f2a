/*
 * Plays the input backwards by rerouting the state machine's transitions. Each decoded frame is
 * diverted onto a sound or picture stack and the machine sent back to decoding, until both streams
 * pass the window's end or the input runs out. The stacks are then emptied, newest frame first, as
 * if the frames had just been decoded. When they are empty, a step from init to demux makes
 * NextWindow seek further back, until the start offset is reached. The earliest time taken in one
 * window sets the end of the next, so windows must run in order.
 */
#include "UpEndHook.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "EditHooks.h"
#include "MCImageConvertBase.h"
#include "MCString.h"
#include "MediaConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
}

void ReverseSamples(AVFrame* f)
{
    if (!f || f->nb_samples <= 1 || f->ch_layout.nb_channels <= 0)
        return;
    const AVSampleFormat fmt = AVSampleFormat(f->format);
    const int bytes = av_get_bytes_per_sample(fmt);
    if (bytes <= 0)
        return;
    const bool planar = av_sample_fmt_is_planar(fmt);
    const int planes = planar ? f->ch_layout.nb_channels : 1;
    // The unit that is swapped whole. Packed 16-bit stereo gives 2 * 2 = 4 bytes, so left and
    // right keep their places; planar data has one channel per plane, so 2 bytes.
    const size_t unit = size_t(bytes) * (planar ? 1 : size_t(f->ch_layout.nb_channels));
    uint8_t tmp[64];
    for (int p = 0; p < planes; ++p) {
        uint8_t* data = f->extended_data[p];
        if (!data)
            continue;
        for (int i = 0, j = f->nb_samples - 1; i < j; ++i, --j) {
            uint8_t* a = data + size_t(i) * unit;
            uint8_t* b = data + size_t(j) * unit;
            // A unit may be larger than tmp: 16 packed channels of 8-byte samples make 128 bytes,
            // swapped in two rounds of 64.
            for (size_t k = 0; k < unit; k += sizeof tmp) {
                const size_t n = std::min(sizeof tmp, unit - k);
                std::memcpy(tmp, a + k, n);
                std::memcpy(a + k, b + k, n);
                std::memcpy(b + k, tmp, n);
            }
        }
    }
}

int FrameStack::Push(AVFrame* frame)
{
    AVFramePtr owner(av_frame_alloc());
    AVFrame* held = owner.get();
    if (!held)
        return AVERROR(ENOMEM);
    // From here the caller's frame is empty, even when a later step fails; owner then frees the
    // data.
    av_frame_move_ref(held, frame);
    if (held->nb_samples > 0) {
        // Reversal writes into the samples: a buffer shared with someone else
        // is copied first.
        if (av_frame_make_writable(held) < 0)
            return AVERROR(ENOMEM);
        ReverseSamples(held);
    }
    if (held->pts != AV_NOPTS_VALUE)
        m_highestPts = std::max(m_highestPts, held->pts);
    // Counted after av_frame_make_writable, which may replace the buffers. Pop subtracts by the
    // same loop, so the two must stay alike.
    for (int i = 0; i < AV_NUM_DATA_POINTERS && held->buf[i]; ++i)
        m_bytes += int64_t(held->buf[i]->size);
    m_frames.push_back(std::move(owner));
    return 0;
}

int FrameStack::Pop(AVFrame* out)
{
    if (m_frames.empty())
        return AVERROR_EOF;
    av_frame_unref(out);
    const AVFramePtr held = std::move(m_frames.back());
    m_frames.pop_back();
    // The sizes have to be read before the move below, which empties held.
    for (int i = 0; i < AV_NUM_DATA_POINTERS && held->buf[i]; ++i)
        m_bytes -= int64_t(held->buf[i]->size);
    av_frame_move_ref(out, held.get());
    // With a highest pts of 9000, a frame at 8000 comes out at 1000. The highest value is kept
    // from window to window, so earlier windows continue the same mirrored time line.
    if (out->pts != AV_NOPTS_VALUE)
        out->pts = m_highestPts - out->pts;
    return 0;
}

void FrameStack::Clear()
{
    m_frames.clear();
    m_bytes = 0;
}

// Counts a slot once however often it is reported, so that m_doneCount cannot reach kStreamSlots
// while another slot is still open.
void UpEndHook::MarkDone(int slot)
{
    if (slot < 0 || slot >= kStreamSlots || m_done[slot])
        return;
    m_done[slot] = 1;
    ++m_doneCount;
}

// Sound is measured by the bytes really held, pictures by an estimate over the time from the
// earliest frame to the window's end. The estimate is therefore available from the first frame
// taken, before the pictures pile up.
bool UpEndHook::OverMemoryLimit(const ConvertStateMachine& m) const
{
    if (m_audioStack.Bytes() > kReverseMemoryLimit)
        return true;
    AVStream* video = m.m_inputStreams[AVMEDIA_TYPE_VIDEO];
    const AVCodecContext* dec = m.m_decoders[AVMEDIA_TYPE_VIDEO] ? m.m_decoders[AVMEDIA_TYPE_VIDEO]->CodecContext() : nullptr;
    if (!video || !dec || !m.m_demuxer || m_windowEnd == INT64_MAX)
        return false;
    const AVRational rate = av_guess_frame_rate(m.m_demuxer->FormatContext(), video, nullptr);
    if (rate.num <= 0 || rate.den <= 0)
        return false;
    const int64_t pictures = av_rescale_q(m_windowEnd - m_earliest, AV_TIME_BASE_Q, av_inv_q(rate));
    // At 1920x1080 a picture counts as 6,220,800 bytes, so the 1036th exceeds the limit, about 41
    // seconds at 25 pictures a second. The product is formed in double to avoid integer overflow.
    return pictures > 0 && double(pictures) * dec->width * dec->height * 3 > double(kReverseMemoryLimit);
}

int UpEndHook::StatePrepare(ConvertStateMachine& m)
{
    const int slot = m.m_currentStream;
    if (m.m_lastState == kStateError && m.m_nextState == kStateInit) {
        m_name = MCUtf8ToWide(m.m_inputPath);
        m.m_options.allowStreamCopy = 0;
        m.m_options.rebaseTimestamps = 0;
    } else if (m.m_lastState == kStateDeCode && m.m_nextState == kStateConvert && !m_finished) {
        const int64_t t = DecodedFrameTimeUs(m, slot);
        bool keep = t != AV_NOPTS_VALUE && t < m_windowEnd && (slot == AVMEDIA_TYPE_VIDEO || slot == AVMEDIA_TYPE_AUDIO);
        if (keep && slot == AVMEDIA_TYPE_AUDIO && m.m_frame->sample_rate > 0) {
            // Sound ends exactly where the later window's sound begins: the
            // windows' seeks cut packets at different places, and no sample
            // may come out twice.
            if (m_audioLimit != INT64_MAX) {
                // If the limit is 10,000 microseconds after t at 48,000 Hz, room is 480 and a
                // frame of 1024 samples is cut to 480. This must precede Push, which reverses
                // whatever nb_samples covers.
                const int64_t room = av_rescale(m_audioLimit - t, m.m_frame->sample_rate, AV_TIME_BASE);
                if (room <= 0)
                    keep = false;
                else if (room < m.m_frame->nb_samples)
                    m.m_frame->nb_samples = int(room);
            }
            if (keep)
                m_earliestAudio = std::min(m_earliestAudio, t);
        }
        if (keep) {
            FrameStack& stack = slot == AVMEDIA_TYPE_AUDIO ? m_audioStack : m_videoStack;
            if (stack.Push(m.m_frame) != 0) {
                m.m_error.SetError(AVERROR(ENOMEM), "UpEndHook::StatePrepare");
                m.m_lastState = kStateError;
                m.m_nextState = kStateEnd;
                return 0;
            }
            m_pushed = 1;
            // Shared by sound and pictures: the lower of the two decides where the next window
            // ends.
            if (t < m_earliest)
                m_earliest = t;
            if (OverMemoryLimit(m)) {
                m.m_error.SetError(AVERROR(ENOMEM), "UpEndHook::StatePrepare");
                m.m_lastState = kStateError;
                m.m_nextState = kStateEnd;
                return 0;
            }
        } else if (t != AV_NOPTS_VALUE && t >= m_windowEnd) {
            // Only this stream is complete. Its further frames are still decoded and dropped until
            // the other stream gets here too.
            MarkDone(slot);
        }
        // Subtitles are not played backwards: they are left out.
        av_frame_unref(m.m_frame);
        avsubtitle_free(&m.m_subtitle);
        m.m_lastState = kStateConvert;
        m.m_nextState = kStateDeCode;
    } else if (m.m_nextState == kStateFlush && !m_finished) {
        // The input ended before every stream reached the window's end. Once this returns true the
        // window counts as complete, and the block below starts popping in the same call.
        if (DrainDecoderStep(m, m_drainIndex)) {
            m_doneCount = kStreamSlots;
            m.m_nextState = kStateDeCode;
        }
    }
    // Stands after the stacking branch, so a frame popped here goes on to the converter instead of
    // being stacked again. All sound of a window leaves before its pictures.
    if (m.m_nextState == kStateDeCode && m_doneCount >= kStreamSlots && !m_finished) {
        if (m_audioStack.Pop(m.m_frame) == 0) {
            m.m_currentStream = AVMEDIA_TYPE_AUDIO;
            m.m_lastState = kStateDeCode;
            m.m_nextState = kStateConvert;
        } else if (m_videoStack.Pop(m.m_frame) == 0) {
            m.m_currentStream = AVMEDIA_TYPE_VIDEO;
            m.m_lastState = kStateDeCode;
            m.m_nextState = kStateConvert;
        } else if (m_pushed && m.m_startOffset < m_windowEnd && m_earliest > m.m_startOffset) {
            // A window that took frames puts the distance back to one second, undoing any doubling
            // by retries.
            m_seekBackUs = kSeekBackUs;
            m.m_lastState = kStateInit;
            m.m_nextState = kStateDeMux;
        } else if (!m_pushed && m_seekTarget > m.m_startOffset) {
            // The seek landed at or after the part already written: the same
            // window again from further back, instead of creeping.
            m_seekBackUs *= 2;
            m_retry = 1;
            m.m_lastState = kStateInit;
            m.m_nextState = kStateDeMux;
        } else {
            // The start is reached: the input is done.
            m_finished = 1;
            m.m_currentStream = -1;
            m.m_lastState = kStateDeMux;
            m.m_nextState = kStateFlush;
        }
    }
    // Serves both the machine's own first start and the steps back to init set just above. A
    // failed seek is passed on through the machine's states, not the return value.
    if (m.m_lastState == kStateInit && m.m_nextState == kStateDeMux && !m_finished)
        NextWindow(m);
    if (m.m_lastState == kStateConvert && m.m_nextState == kStateEnCode && --m_writeCountdown < 1 && m_owner &&
        slot >= 0 && m.m_encoders[slot] && m.m_frame->pts != AV_NOPTS_VALUE) {
        m_writeCountdown = m.m_options.progressInterval;
        const AVFormatContext* ic = m.m_demuxer ? m.m_demuxer->FormatContext() : nullptr;
        const int64_t t = av_rescale_q(m.m_frame->pts, m.m_encoders[slot]->CodecContext()->time_base, AV_TIME_BASE_Q);
        // Scales output time to input time, to match the duration beside it: at speed 2, 5 seconds
        // written are reported as 10.
        m_owner->ReportProgress(m_name, int64_t(double(t) * m.m_options.edits.speed),
                                ic && ic->duration != AV_NOPTS_VALUE ? ic->duration : 0);
    }
    if (m_owner && m_owner->m_runFlag.load() == 0)
        m.Stop();
    return 0;
}

int UpEndHook::NextWindow(ConvertStateMachine& m)
{
    int64_t a = m_earliest;
    // True only before the first window, which therefore starts from the container's end.
    if (a == INT64_MAX) {
        const AVFormatContext* ic = m.m_demuxer ? m.m_demuxer->FormatContext() : nullptr;
        a = ic && ic->duration != AV_NOPTS_VALUE ? ic->duration + m.m_startOffset : 0;
    }
    m_doneCount = 0;
    m_drainIndex = -1;
    m_pushed = 0;
    if (!m_retry) {
        // An earliest time of 5,000,000 gives an end of 4,999,900, so a frame decoded again with a
        // time up to 100 microseconds lower is not taken twice. A retry skips this and keeps its
        // end and sound limit.
        m_windowEnd = m_earliest = a - 100;
        if (m_earliestAudio != INT64_MAX)
            m_audioLimit = m_earliestAudio;
    }
    // A window without sound thus hands the same limit on to the next one.
    m_earliestAudio = m_audioLimit;
    m_retry = 0;
    for (int s = 0; s < kStreamSlots; ++s) {
        if (m.m_decoders[s])
            m.m_decoders[s]->Flush();
        m_done[s] = 0;
        // These slots never report an end of their own, so they are counted at once. The counter
        // and the flag must be cleared first, or MarkDone would ignore the slot.
        if (!m.m_outputStreams[s] || s == AVMEDIA_TYPE_SUBTITLE)
            MarkDone(s);
    }
    // Burnt-in subtitles would be timed by the mirrored timestamps and land
    // on other pictures: a reversed video leaves them out.
    if (auto* conv = dynamic_cast<MCImageConvertBase*>(m.m_imageConverter.get()))
        conv->SetSubtitleSource(std::string());
    if (m.m_imageConverter && m.m_decoders[AVMEDIA_TYPE_VIDEO] && m.m_encoders[AVMEDIA_TYPE_VIDEO])
        m.m_imageConverter->InitConvert(m.m_decoders[AVMEDIA_TYPE_VIDEO]->CodecContext(),
                                        m.m_encoders[AVMEDIA_TYPE_VIDEO]->CodecContext(), -1);
    // A seek lands on the key frame before its target, which may be the
    // target itself (sound, intra-only pictures): the window starts a little
    // before its end, so that it holds something.
    m_seekTarget = std::max(m.m_startOffset, m_windowEnd - m_seekBackUs);
    if (SeekWithRetries(m, m_seekTarget) != 0) {
        m.SetFailedRecord(&m.m_demuxer->m_error);
        m.m_lastState = kStateInit;
        m.m_nextState = kStateError;
        return AVERROR(EIO);
    }
    return 0;
}
