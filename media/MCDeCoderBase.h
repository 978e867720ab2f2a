#pragma once
// One FFmpeg decoder for one input stream (video, audio or subtitles). Besides
// decoding it repairs timestamps the way the pipeline expects them: video frames
// get their best-effort time, audio frames continuous times in samples, and
// subtitles are held back one step so that an open end gets the next start.
#include <atomic>
#include <cstdint>

#include "EngineError.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

class MCDeCoderBase {
public:
    MCDeCoderBase();
    virtual ~MCDeCoderBase();
    MCDeCoderBase(const MCDeCoderBase&) = delete;
    MCDeCoderBase& operator=(const MCDeCoderBase&) = delete;

    // 0 or a negative FFmpeg error (recorded). Options the decoder did not take
    // stay in the caller's dictionary; on failure the dictionary is freed.
    [[nodiscard]] virtual int InitDeCoder(const AVCodecParameters* par, AVRational packetTimeBase, AVDictionary** options);
    // Takes the packet's reference (the caller's packet is left empty). A null
    // or empty packet starts draining. Refused packets are dropped silently.
    virtual void SendPacket(AVPacket* packet);
    // 0 with output in frame (video, audio) or sub (subtitles); AVERROR(EAGAIN)
    // for more input; AVERROR_EOF when drained (or, for subtitles, when this
    // packet produced nothing to hand out yet).
    [[nodiscard]] virtual int ReceiveFrame(AVFrame* frame, AVSubtitle* sub);
    virtual void Flush();
    // May be called from any thread: ends a send that waits for the decoder.
    virtual void Abort();
    virtual void ClearAbort();

    AVCodecContext* CodecContext() const { return m_ctx; }
    bool IsDraining() const { return m_draining != 0; }
    bool HoldsSubtitle() const { return m_heldSub.pts != AV_NOPTS_VALUE; }

    AVCodecContext* m_ctx = nullptr;
    EngineErrorRecord m_error;
    AVRational m_nextPtsTb{0, 1};
    AVRational m_pktTb{0, 1};
    int64_t m_nextPts = 0;

protected:
    [[nodiscard]] int ReceiveSubtitle(AVSubtitle* sub);

    AVPacket* m_pending = nullptr;  // owned, allocated once
    AVSubtitle m_heldSub;
    std::atomic<uint8_t> m_abort{0};
    uint8_t m_draining = 0;
};
