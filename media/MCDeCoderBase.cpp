/*
 * Runs packets through an FFmpeg decoder and hands back frames or subtitles with repaired times.
 * SendPacket gives audio and video to the codec at once but only parks a subtitle packet in
 * m_pending, which ReceiveSubtitle decodes later. An empty packet sets m_draining, and Flush
 * clears it once the end is reached, so the same decoder can take packets again. InitDeCoder has
 * to succeed first: without a context SendPacket does nothing and ReceiveFrame returns EINVAL.
 */
#include "MCDeCoderBase.h"

#include "AvHandles.h"

#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {
constexpr int kMaxSendRetries = 16;
}

MCDeCoderBase::MCDeCoderBase()
{
    m_pending = av_packet_alloc();
    std::memset(&m_heldSub, 0, sizeof(m_heldSub));
    // The missing time marks the slot as empty; the zero left by memset would be a valid time and
    // read as a held subtitle.
    m_heldSub.pts = AV_NOPTS_VALUE;
}

MCDeCoderBase::~MCDeCoderBase()
{
    FreeHandle<AVPacketPtr>(m_pending);
    if (m_heldSub.pts != AV_NOPTS_VALUE || m_heldSub.num_rects)
        avsubtitle_free(&m_heldSub);
    FreeHandle<AVCodecContextPtr>(m_ctx);
}

int MCDeCoderBase::InitDeCoder(const AVCodecParameters* par, AVRational packetTimeBase, AVDictionary** options)
{
    AVDictionary* local = nullptr;
    AVDictionary** opts = options ? options : &local;
    auto fail = [&](int code) {
        av_dict_free(opts);
        FreeHandle<AVCodecContextPtr>(m_ctx);
        m_error.SetError(code, "MCDeCoderBase::InitDeCoder");
        return code;
    };
    m_pktTb = packetTimeBase;
    // m_pending is null if the allocation in the constructor failed; this is where that gets
    // reported.
    if (!par || !m_pending)
        return fail(AVERROR(EINVAL));
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return fail(AVERROR_DECODER_NOT_FOUND);
    FreeHandle<AVCodecContextPtr>(m_ctx);
    m_ctx = avcodec_alloc_context3(codec);
    if (!m_ctx)
        return fail(AVERROR(ENOMEM));
    int ret = avcodec_parameters_to_context(m_ctx, par);
    if (ret < 0)
        return fail(ret);
    // FFmpeg 5.1 hands out reference-counted frames and ASS subtitle events by
    // default; the options that asked for them no longer exist.
    m_ctx->pkt_timebase = packetTimeBase;
    ret = avcodec_open2(m_ctx, codec, opts);
    if (ret != 0)
        return fail(ret < 0 ? ret : AVERROR_UNKNOWN);
    av_dict_free(&local);
    return 0;
}

void MCDeCoderBase::SendPacket(AVPacket* packet)
{
    if (!m_ctx)
        return;
    // A packet whose data is not reference-counted has no buf and therefore also counts as empty.
    const bool empty = !packet || !packet->buf || packet->size == 0;
    const bool subtitle = m_ctx->codec_type == AVMEDIA_TYPE_SUBTITLE;
    if (empty) {
        m_draining = 1;
        if (!subtitle) {
            avcodec_send_packet(m_ctx, nullptr);
            return;
        }
    }
    // av_packet_move_ref overwrites its target without freeing it, so the previous packet has to
    // be released first.
    av_packet_unref(m_pending);
    if (packet && !empty)
        av_packet_move_ref(m_pending, packet);
    else if (packet)
        av_packet_unref(packet);
    if (subtitle)
        return;  // decoded by ReceiveFrame
    // A decoder that keeps answering EAGAIN wants its frames taken first; the
    // packet is retried a bounded number of times and then given up, so a
    // misbehaving decoder cannot hold the conversion for ever.
    int ret;
    int tries = 0;
    // Makes at most 16 sends in all. A set abort flag ends the loop after the current send, even
    // if the decoder still answers EAGAIN.
    do {
        ret = avcodec_send_packet(m_ctx, m_pending);
    } while (ret == AVERROR(EAGAIN) && m_abort.load() == 0 && ++tries < kMaxSendRetries);
    if (ret < 0)
        av_packet_unref(m_pending);
}

int MCDeCoderBase::ReceiveFrame(AVFrame* frame, AVSubtitle* sub)
{
    if (!m_ctx)
        return AVERROR(EINVAL);
    switch (m_ctx->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        const int ret = avcodec_receive_frame(m_ctx, frame);
        if (ret == 0) {
            // The best-effort time is preferred and the packet's dts is second choice; with
            // neither, pts stays as the decoder set it.
            if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                frame->pts = frame->best_effort_timestamp;
            else if (frame->pkt_dts != AV_NOPTS_VALUE)
                frame->pts = frame->pkt_dts;
        } else if (ret == AVERROR_EOF) {
            Flush();
        }
        return ret;
    }
    case AVMEDIA_TYPE_AUDIO: {
        const int ret = avcodec_receive_frame(m_ctx, frame);
        if (ret == 0 && frame->sample_rate > 0) {
            const AVRational tb{1, frame->sample_rate};
            if (frame->pts != AV_NOPTS_VALUE) {
                // Packet time becomes a sample count: pts 1000 in a time base of 1/1000 at 48000
                // Hz turns into 48000. With 1024 samples in the frame, the next one is then
                // expected at 49024.
                if (m_pktTb.num > 0 && m_pktTb.den > 0)
                    frame->pts = av_rescale_q(frame->pts, m_pktTb, tb);
            } else if (m_nextPtsTb.num > 0 && m_nextPtsTb.den > 0) {
                // A frame without a time continues where the last one ended. The rescale matters
                // when the sample rate has changed in between, as m_nextPts counts in the old
                // rate.
                frame->pts = av_rescale_q(m_nextPts, m_nextPtsTb, tb);
            } else {
                frame->pts = 0;  // nothing known yet: the stream starts at 0
            }
            if (frame->pts != AV_NOPTS_VALUE) {
                m_nextPtsTb = tb;
                m_nextPts = frame->pts + frame->nb_samples;
                frame->best_effort_timestamp = frame->pts;
            }
        } else if (ret == AVERROR_EOF) {
            Flush();
        }
        return ret;
    }
    case AVMEDIA_TYPE_SUBTITLE:
        return ReceiveSubtitle(sub);
    default:
        return AVERROR(EAGAIN);
    }
}

// Works one event behind: a new event is stored in m_heldSub and the one before it is handed out.
// The target is overwritten without being freed, so it must be empty on entry; its rectangles then
// belong to the caller.
int MCDeCoderBase::ReceiveSubtitle(AVSubtitle* sub)
{
    if (!sub)
        return AVERROR(EINVAL);
    if (m_draining) {
        // While draining, the first call hands out the held event and the next one lands here and
        // ends the drain.
        if (m_heldSub.pts == AV_NOPTS_VALUE) {
            Flush();
            return AVERROR_EOF;
        }
        std::swap(*sub, m_heldSub);
        std::memset(&m_heldSub, 0, sizeof(m_heldSub));
        m_heldSub.pts = AV_NOPTS_VALUE;
        return 0;
    }
    AVSubtitle fresh;
    std::memset(&fresh, 0, sizeof(fresh));
    int got = 0;
    const int ret = avcodec_decode_subtitle2(m_ctx, &fresh, &got, m_pending);
    // A packet that fails to decode is dropped and reported as a need for more input, so one bad
    // subtitle does not end the stream.
    if (ret < 0) {
        av_packet_unref(m_pending);
        return AVERROR(EAGAIN);
    }
    bool produced = got != 0;
    // One rectangle that has no area and is not ASS text rejects the whole event.
    for (unsigned i = 0; produced && i < fresh.num_rects; ++i) {
        const AVSubtitleRect* r = fresh.rects[i];
        if (!((r->w != 0 && r->h != 0) || r->type == SUBTITLE_ASS))
            produced = false;
    }
    if (!produced) {
        if (got)
            avsubtitle_free(&fresh);
        // The packet is spent either way; asking again without a new packet
        // ends the step.
        if (m_pending->size > 0) {
            av_packet_unref(m_pending);
            return AVERROR(EAGAIN);
        }
        av_packet_unref(m_pending);
        Flush();
        return AVERROR_EOF;
    }
    if (fresh.pts == AV_NOPTS_VALUE)
        fresh.pts = m_pending->pts;
    av_packet_unref(m_pending);
    // The first event has no predecessor to return, so it is only kept, and EOF ends this step.
    if (m_heldSub.pts == AV_NOPTS_VALUE) {
        if (m_heldSub.num_rects)
            avsubtitle_free(&m_heldSub);
        m_heldSub = fresh;
        Flush();
        return AVERROR_EOF;
    }
    // All ones means an open end. A held start of 2000000 and a new start of 5500000 microseconds
    // give a display time of 3500 milliseconds.
    if (m_heldSub.end_display_time == 0xFFFFFFFFu)
        m_heldSub.end_display_time = uint32_t(av_rescale_q(fresh.pts - m_heldSub.pts, AVRational{1, 1000000}, AVRational{1, 1000}));
    *sub = m_heldSub;
    // Plain struct copies pass the rectangles on, so each set keeps exactly one owner and nothing
    // is freed here.
    m_heldSub = fresh;
    return 0;
}

// Leaves the held subtitle and the audio clock alone; ReceiveSubtitle depends on this when it
// flushes right after storing an event.
void MCDeCoderBase::Flush()
{
    m_draining = 0;
    if (m_ctx)
        avcodec_flush_buffers(m_ctx);
}

// The flag stays set until ClearAbort; meanwhile SendPacket still tries each packet once.
void MCDeCoderBase::Abort() { m_abort.exchange(1); }
void MCDeCoderBase::ClearAbort() { m_abort.exchange(0); }
