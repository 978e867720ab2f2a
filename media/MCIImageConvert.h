#pragma once
// The picture converter interface of a re-encoded video stream: decoded frames
// in, frames of the encoder's size, pixel format and time base out.
//
// Calling order: InitConvert once after the encoder is opened; for every decoded
// frame one SendFrameConvert, then GetFrameConvert until it answers non-zero; at
// the end of the input Flush, then GetFrameConvert until AVERROR_EOF, so that
// pictures the converter still holds reach the encoder.
#include <cstdint>

#include "EngineError.h"

struct AVCodecContext;
struct AVFrame;

class MCIImageConvert {
public:
    virtual ~MCIImageConvert() = default;
    // firstPts: timestamp (output time base) of the first picture; -1 for none.
    virtual int InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t firstPts) = 0;
    // 0; AVERROR(EAGAIN) when the frame was dropped; AVERROR(EINVAL) when it is
    // refused; another negative error ends the run. The caller keeps the frame.
    virtual int SendFrameConvert(AVFrame* frame) = 0;
    // 0 with a picture (pts in the encoder's time base), AVERROR(EAGAIN) for
    // more input, AVERROR_EOF after Flush once everything is out.
    virtual int GetFrameConvert(AVFrame* frame) = 0;
    virtual int Flush() = 0;

    EngineErrorRecord m_error;
};
