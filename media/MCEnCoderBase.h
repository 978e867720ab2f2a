#pragma once
// The encoders of an output stream: MCEnCoderBase encodes in software,
// MCEnCoderHw tries the hardware encoders of the codec first and falls back to
// software, MCEnCoderStreamCopy only lends its parameters to a stream whose
// packets are copied. Each owns its codec context, held subtitle, subtitle
// buffer and a copy of the options it was opened with; the destructor frees them.
//
// Feeding: SendFrame, then EnCodeFrame until AVERROR(EAGAIN); at the end
// SendFrame(nullptr, nullptr) and EnCodeFrame until AVERROR_EOF.
#include <cstdint>

#include "AvHandles.h"
#include "EngineError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

class MCEnCoderBase {
public:
    MCEnCoderBase();
    virtual ~MCEnCoderBase();
    MCEnCoderBase(const MCEnCoderBase&) = delete;
    MCEnCoderBase& operator=(const MCEnCoderBase&) = delete;

    // Opens the encoder for these output parameters and time base. Options the
    // encoder did not take stay in *options. decoderCtx (may be null) lends its
    // chroma location and subtitle header. 0 or a negative error (recorded).
    virtual int InitEnCoder(const AVCodecParameters* par, AVRational timeBase, AVDictionary** options,
                            const AVCodecContext* decoderCtx);
    // Always unreferences the frame; takes a subtitle over (the caller's record
    // is zeroed). Both null: end of stream. A video frame whose timestamp does not
    // advance is refused with AVERROR(EAGAIN); a frame without one gets the next.
    virtual int SendFrame(AVFrame* frame, AVSubtitle* sub);
    // 0 with a packet in the encoder's time base, AVERROR(EAGAIN), AVERROR_EOF.
    // A subtitle packet points into the encoder's buffer until the next call.
    virtual int EnCodeFrame(AVPacket* packet);

    // The engine's per-codec tuning of a context about to be opened.
    static void SetupEncoderOptions(AVCodecContext* ctx, AVDictionary** options);

    AVCodecContext* CodecContext() const { return m_ctx; }

    AVCodecContext* m_ctx = nullptr;
    EngineErrorRecord m_error;
    int64_t m_lastPts = AV_NOPTS_VALUE;
    int32_t m_subPacketsWritten = 0;
    int32_t m_subPacketsPerSub = 1;
    AVSubtitle m_heldSub;
    int32_t m_subBufferSize = 0;
    uint8_t* m_subBuffer = nullptr;
    AVDictionary* m_savedOptions = nullptr;

protected:
    // Context for the codec with the parameters, frame rate, time base and
    // chroma location set; null when it cannot be allocated or filled.
    AVCodecContextPtr NewContext(const AVCodec* codec, const AVCodecParameters* par, AVRational timeBase,
                               const AVCodecContext* decoderCtx);
    void ReleaseHeldSubtitle();
    // Frees the current context; false, with the error set, when there are no
    // parameters to build the next one from.
    bool ReleaseContext(const AVCodecParameters* par, const char* step);
    // Opens the context with the options (set up for the codec first when asked)
    // and keeps a copy of them; a null codec leaves the context closed.
    int OpenContext(AVCodecContext* ctx, const AVCodec* codec, AVDictionary** options, bool setUp, const char* step);
    // Where the next frame starts when one arrives without a timestamp.
    int64_t m_nextPts = AV_NOPTS_VALUE;
};

class MCEnCoderStreamCopy : public MCEnCoderBase {
public:
    ~MCEnCoderStreamCopy() override = default;
    int InitEnCoder(const AVCodecParameters* par, AVRational timeBase, AVDictionary** options,
                    const AVCodecContext* decoderCtx) override;
};

class MCEnCoderHw : public MCEnCoderBase {
public:
    ~MCEnCoderHw() override = default;
    int InitEnCoder(const AVCodecParameters* par, AVRational timeBase, AVDictionary** options,
                    const AVCodecContext* decoderCtx) override;
};

// Translates the x264-style "preset" and "crf" options for a hardware encoder.
void SetupHwEncoderOptions(AVCodecContext* ctx, AVDictionary** options);
// Hands an opened encoder's parameters, side data and time base to its stream.
void CopyEncoderToStream(AVStream* stream, const AVCodecContext* ctx);
