#pragma once
// The audio converter of a re-encoded stream: decoded frames go into the effect
// library's chain (which converts format, layout and rate and runs the job's
// effects, the separation among them) and come back in the encoder's format,
// cut to the encoder's frame size, with timestamps counted in output samples.
#include <cstdint>
#include <memory>
#include <string>

#include "EffectArg.h"
#include "EngineError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

// What stream setup hands the converter. Setup has already turned mixing,
// speed and volume into entries of the effect list, which is all that is read.
struct AudioConvertSettings {
    std::string mixFile;
    double speed = 1.0;
    int64_t mixStart = 0;
    int64_t mixEnd = INT64_MAX;
    double volume = 1.0;
    EffectArgList effects;
};

// One effect chain. Shared, so that a chain can outlive the converter that
// replaced it while someone still drains it; the last owner releases the linker.
// Its operations wrap the library's calls one by one; the audio converter builds
// and drives its chains through them.
struct MCAudioFilter {
    MCAudioFilter();
    ~MCAudioFilter();
    MCAudioFilter(const MCAudioFilter&) = delete;
    MCAudioFilter& operator=(const MCAudioFilter&) = delete;

    // Appends one effect per entry, in list order (unknown types are left
    // out), and empties the list. Returns 0.
    int AddEffects(EffectArgList& effects);
    int Configure(int inFormat, int inChannels, int inRate, int outFormat, int outChannels, int outRate,
                  int64_t frameSize);
    // 0, or the chain's negative code when it refuses the frame.
    int SendFrame(const AVFrame* frame);
    // A frame of the frame size (the last one padded after Stop);
    // AVERROR(EAGAIN) while running with no more than a frame waiting;
    // AVERROR_EOF once stopped and emptied; AVERROR(EIO) when the chain gives
    // nothing.
    int ReceiveFrame(AVFrame* out);
    // Validates and prepares the chain: 0 or AVERROR(EIO).
    int Start();
    // Ends the input: what the chain still holds comes out, then the end.
    // 0 or AVERROR(EIO).
    int Stop();

    uint8_t running = 0;
    int64_t frameSize = 0;
    QAE::IAELinkerFfmpeg* linker = nullptr;  // owned
};

class MCIAudioConvert {
public:
    virtual ~MCIAudioConvert() = default;
    virtual int InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t firstPts) = 0;
    virtual int SendFrameConvert(AVFrame* frame) = 0;
    virtual int GetFrameConvert(AVFrame* frame) = 0;

    EngineErrorRecord m_error;
};

class MCAudioConvertBase : public MCIAudioConvert {
public:
    explicit MCAudioConvertBase(const AudioConvertSettings& settings);
    ~MCAudioConvertBase() override;
    MCAudioConvertBase(const MCAudioConvertBase&) = delete;
    MCAudioConvertBase& operator=(const MCAudioConvertBase&) = delete;

    // Takes formats from both contexts and builds the chain. firstPts (in
    // 1/input rate) places the first input sample; -1 keeps the running count.
    int InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t firstPts) override;
    // Queues a decoded frame (the caller keeps it). A new layout, rate or sample
    // format drains the chain and builds a new one. 0 or a negative error.
    int SendFrameConvert(AVFrame* frame) override;
    // 0 with a frame of the encoder's frame size (pts in 1/output rate);
    // AVERROR(EAGAIN) while more input is needed; AVERROR_EOF once drained.
    int GetFrameConvert(AVFrame* frame) override;
    // Switches to draining: what the chain still holds comes out next.
    virtual int Flush();

    int ConfigureFilter(const AudioConvertSettings& settings);
    void SetGapFill(bool on) { m_gapFill = on ? 1 : 0; }
    // Sends count samples of silence in the input format at the next timestamp.
    int SendSilence(int count);
    // Spreads the samples of `second` over the length of both frames and
    // writes them back: the first part into `first`, the rest into `second`
    // (each keeps its own sample count). Both frames must have the same rate,
    // channel count and sample format; otherwise nothing changes and 0 is
    // returned. 0 or FFmpeg's code.
    static int JoinFrames(AVFrame* first, AVFrame* second);
    // Where the output would end (1/output rate) if everything now in the
    // converter came out.
    int64_t OutputEndPts() const;

    AudioConvertSettings m_settings;
    uint8_t m_gapFill = 0;
    AVRational m_timeBase{0, 1};
    AVChannelLayout m_inLayout{};
    int32_t m_inFormat = -1;
    int32_t m_inRate = 0;
    AVChannelLayout m_outLayout{};
    int32_t m_outFormat = -1;
    int32_t m_outRate = 0;
    int32_t m_frameSize = 0;
    int64_t m_nextPts = 0;
    std::shared_ptr<MCAudioFilter> m_filter;

private:
    int Reconfigure(const AVFrame* frame);
    int Send(const AVFrame* frame, const char* step);
    // Moves what the chain has ready into the output queue.
    int Collect(MCAudioFilter& filter, const char* step);
    // Records the chain's failure under the engine's text for the code and logs
    // the chain's own reason; returns the code recorded.
    int RecordChainError(const char* step, const MCAudioFilter* filter, int code);

    AVAudioFifo* m_fifo = nullptr;         // output samples waiting to be cut into frames
    int64_t m_outPts = AV_NOPTS_VALUE;     // timestamp of the first queued sample
    bool m_shortLastFrame = true;          // the encoder takes a short final frame
};
