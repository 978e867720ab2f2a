#pragma once
// The video frame converter: runs the decoded frames of a re-encoded video
// stream through one filter graph built from the job's picture settings, and
// hands them out at the encoder's constant frame rate in the encoder's time
// base, repeating a picture where the input leaves a gap.
//
// Calling order: InitConvert once the encoder is open; for every decoded frame
// SendFrameConvert, then GetFrameConvert until it returns non-zero; at the end
// of the input Flush, then GetFrameConvert until AVERROR_EOF.
// Ownership: frames passed in are consumed (their references taken or
// released); the converter owns its builder (and so the graph) and its two
// held frames. Failures are recorded in m_error under the step's name.
#include <cstdint>
#include <deque>
#include <memory>

#include "AvHandles.h"
#include "MCIImageConvert.h"
#include "MCVideoFilterPlus.h"
#include "VideoFilterSettings.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

// Appends a user chain to `target`, its open labels renamed to the given ones
// (matched as whole labels, never as patterns). False, with `target`
// unchanged, when the label counts differ, the chain is empty, or a label is
// not one that a description can carry.
[[nodiscard]] bool ParseFilterPads(FilterOptionSet& target, const FilterLabelList& inputs,
                                   const FilterOptionSet& chain, const FilterLabelList& outputs);

class MCImageConvertBase : public MCIImageConvert, public IVideoFilterInit {
public:
    explicit MCImageConvertBase(const VideoFilterSettings& settings);
    ~MCImageConvertBase() override;

    // Takes both contexts' stream parameters and builds the graph. firstPts
    // (output time base; -1: none) restarts the output slots there. When the
    // decoder does not know its pixel format yet, the first frame builds it.
    int InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t firstPts) override;
    // 0; AVERROR(EAGAIN) when the frame was dropped (no pts); AVERROR(EINVAL)
    // when no graph is configured; or a graph error.
    int SendFrameConvert(AVFrame* frame) override;
    // 0 with the next picture in `frame`; AVERROR(EAGAIN) for more input;
    // AVERROR_EOF once drained after Flush; or a graph error.
    int GetFrameConvert(AVFrame* frame) override;
    // Ends the input: the graph hands out what it still holds (the
    // deinterlacer's last frame, the picture waiting for its slot).
    int Flush() override;
    // Rebuilds the graph from the current members. 0 or a negative AVERROR.
    int ConfigureFilter();
    int InitFilterGraph(AVFilterGraph** graph, AVFilterContext** source, AVFilterContext** sink) override;

    void SetUsePalette(bool use) { m_settings.usePalette = use ? 1 : 0; }
    // The turn of the pictures of the next InitConvert, for a new input that is
    // turned differently: the user's rotation, the input's own display-matrix
    // rotation (both degrees clockwise) and whether the picture is letterboxed.
    void SetTurn(int32_t rotation, int32_t displayRotation, uint8_t keepAspect)
    {
        m_settings.rotation = rotation;
        m_settings.displayRotation = displayRotation;
        m_settings.keepAspect = keepAspect;
    }
    // The input whose own subtitle stream the next InitConvert burns in; empty: none.
    void SetSubtitleSource(const std::string& path) { m_settings.subtitleSource = path; }
    const VideoFilterSettings& Settings() const { return m_settings; }
    const MCVideoFilterPlus* Builder() const { return m_builder.get(); }

private:
    // Ends the input of the current graph and keeps what it still hands out,
    // so that a rebuild loses no picture.
    void CarryOverHeldFrames();
    int64_t Slot(int64_t pts) const;
    int64_t SlotPts(int64_t slot) const;

    VideoFilterSettings m_settings;
    int32_t m_inputHeight = 0;
    int32_t m_inputWidth = 0;
    AVFrame* m_lastFrame = nullptr;     // owned; the picture last handed out
    AVFrame* m_pendingFrame = nullptr;  // owned; the next picture from the graph
    int32_t m_inputPixelFormat = -1;    // AV_PIX_FMT_NONE until known
    AVRational m_inputFrameRate{0, 1};
    AVRational m_inputTimeBase{0, 1};
    AVRational m_outputFrameRate{0, 1};
    AVRational m_outputTimeBase{0, 1};
    AVRational m_inputAspect{0, 1};
    int32_t m_outputHeight = 0;
    int32_t m_outputWidth = 0;
    int32_t m_outputPixelFormat = -1;
    std::unique_ptr<MCVideoFilterPlus> m_builder;
    std::deque<AVFramePtr> m_carried;  // from a replaced graph, output time base
    uint8_t m_interlaced = 0;
    bool m_lastSent = false;  // the last frame has been handed out at its pts
    bool m_flushing = false;
};
