/*
 * Converts one decoded picture at a time with swscale and hands it out in the encoder's size,
 * pixel format and time base. InitConvert fixes the target and must succeed first.
 * SendFrameConvert writes into the single held picture and GetFrameConvert moves it out, so a
 * picture has to be taken before the next one is sent or it is overwritten. Flush only turns the
 * answer of an empty converter from EAGAIN into end of stream.
 */
#include "MCImageScaleConvert.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

MCImageScaleConvert::~MCImageScaleConvert()
{
    sws_freeContext(m_sws);
    av_frame_free(&m_pending);
}

int MCImageScaleConvert::InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t)
{
    constexpr const char* kStep = "MCImageScaleConvert::InitConvert";
    if (!decoder || !encoder || encoder->width < 1 || encoder->height < 1) {
        m_error.SetError(AVERROR(EINVAL), kStep);
        return AVERROR(EINVAL);
    }
    // The packet time base comes first, then the codec's own, then microseconds, because a zero
    // numerator or denominator cannot be used for rescaling.
    AVRational inTb = decoder->pkt_timebase;
    if (inTb.num <= 0 || inTb.den <= 0)
        inTb = decoder->time_base;
    if (inTb.num <= 0 || inTb.den <= 0)
        inTb = AVRational{1, AV_TIME_BASE};
    m_inTbNum = inTb.num;
    m_inTbDen = inTb.den;
    m_outTbNum = encoder->time_base.num;
    m_outTbDen = encoder->time_base.den;
    if (m_outTbNum <= 0 || m_outTbDen <= 0) {
        m_error.SetError(AVERROR(EINVAL), kStep);
        return AVERROR(EINVAL);
    }
    m_outWidth = encoder->width;
    m_outHeight = encoder->height;
    m_outFormat = encoder->pix_fmt;
    if (!m_pending)
        m_pending = av_frame_alloc();
    if (!m_pending) {
        m_error.SetError(AVERROR(ENOMEM), kStep);
        return AVERROR(ENOMEM);
    }
    m_flushed = false;
    return 0;
}

int MCImageScaleConvert::SendFrameConvert(AVFrame* frame)
{
    constexpr const char* kStep = "MCImageScaleConvert::SendFrameConvert";
    if (!m_pending)
        return AVERROR(EINVAL);
    if (!frame || frame->width < 1 || frame->height < 1 || frame->format < 0)
        return AVERROR(EINVAL);
    // A stream can change its size or format midway, and a scaler is bound to both, so such a
    // frame gets a new one.
    if (!m_sws || frame->width != m_inWidth || frame->height != m_inHeight || frame->format != m_inFormat) {
        sws_freeContext(m_sws);
        m_sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), m_outWidth, m_outHeight,
                               AVPixelFormat(m_outFormat), SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_sws) {
            m_error.SetError(AVERROR(EINVAL), kStep);
            return AVERROR(EINVAL);
        }
        m_inWidth = frame->width;
        m_inHeight = frame->height;
        m_inFormat = frame->format;
    }
    // The old buffers go first, and size and format are set before av_frame_get_buffer, which
    // reads them to allocate.
    av_frame_unref(m_pending);
    m_pending->width = m_outWidth;
    m_pending->height = m_outHeight;
    m_pending->format = m_outFormat;
    int ret = av_frame_get_buffer(m_pending, 0);
    if (ret >= 0)
        ret = sws_scale(m_sws, frame->data, frame->linesize, 0, frame->height, m_pending->data, m_pending->linesize);
    if (ret < 0) {
        av_frame_unref(m_pending);
        m_error.SetError(ret, kStep);
        return ret;
    }
    // From 1/90000 to 1/25, pts 7200 becomes 2; a missing timestamp stays missing instead of being
    // scaled as a number.
    m_pending->pts = frame->pts == AV_NOPTS_VALUE
                         ? AV_NOPTS_VALUE
                         : av_rescale_q(frame->pts, AVRational{m_inTbNum, m_inTbDen}, AVRational{m_outTbNum, m_outTbDen});
    m_pending->sample_aspect_ratio = frame->sample_aspect_ratio;
    m_hasPending = true;
    return 0;
}

int MCImageScaleConvert::GetFrameConvert(AVFrame* frame)
{
    if (!frame)
        return AVERROR(EINVAL);
    // The target is emptied even when no picture follows. Moving the reference out leaves the held
    // frame blank for the next send.
    av_frame_unref(frame);
    if (!m_hasPending)
        return m_flushed ? AVERROR_EOF : AVERROR(EAGAIN);
    av_frame_move_ref(frame, m_pending);
    m_hasPending = false;
    return 0;
}

int MCImageScaleConvert::Flush()
{
    m_flushed = true;  // nothing is held back beyond the pending picture
    return 0;
}
