#pragma once
// The filter graph of one video stream, built node by node: graph starts, the
// picture steps as graph nodes, and subtitle burn-in (text subtitles through
// libass, bitmap subtitles through canvases overlaid in step with the main
// frames). MCVideoFilterPlus builds on it with a text description.
//
// Ownership: the object owns its graph (with every filter in it), its subtitle
// readers and their canvas frames; the callback is borrowed.
// Node steps return 0 or a negative AVERROR of creating or linking a node.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
}

#include "AvHandles.h"

class SubtitleDemuxer;

// Creates a graph with its buffer source and buffer sink (the frame converter).
class IVideoFilterInit {
public:
    virtual ~IVideoFilterInit() = default;
    // 0 and all three filled, or a negative AVERROR with nothing handed out.
    virtual int InitFilterGraph(AVFilterGraph** graph, AVFilterContext** source, AVFilterContext** sink) = 0;
};

// The bounding box of a w x h picture turned by `degrees`, truncated.
void RotatedBoundingBox(double degrees, int w, int h, int* outW, int* outH);

class MCVideoFilter {
public:
    MCVideoFilter();
    ~MCVideoFilter();
    MCVideoFilter(const MCVideoFilter&) = delete;
    MCVideoFilter& operator=(const MCVideoFilter&) = delete;

    // Graph starts; each replaces the graph and makes its source the last node.
    [[nodiscard]] int InitGraph();  // through the callback; -1 without one
    [[nodiscard]] int InitFromCodec(AVCodecContext* codec);
    [[nodiscard]] int InitFromCodecs(AVCodecContext* input, AVCodecContext* output);
    [[nodiscard]] int InitBlank(int pixelFormat, int width, int height);

    // Node steps, each linked behind the last node.
    [[nodiscard]] int AddCrop(int width, int height, int x, int y);
    [[nodiscard]] int AddPad(int width, int height, int x, int y);
    [[nodiscard]] int AddScale(int width, int height);
    [[nodiscard]] int AddMovieOverlay(const std::string& file, int width, int height, int x, int y);
    [[nodiscard]] int AddDrawText(const std::string& text, const std::string& fontFile, int fontSize, int x, int y);
    [[nodiscard]] int AddDrawTextFont(const std::string& text, const std::string& font, int fontSize, int x, int y);
    [[nodiscard]] int AddRotateText(const std::string& degrees);
    [[nodiscard]] int AddRotate(double degrees);
    [[nodiscard]] int AddColorBalance(double red, double green, double blue);
    [[nodiscard]] int AddSetPts(double speed);
    [[nodiscard]] int AddEq(double contrast, double brightness, double saturation);
    [[nodiscard]] int AddPalette(bool hasPaletteFile, const std::string& paletteFile);
    [[nodiscard]] int AddDeinterlace();
    // Burns the subtitles of `file` in. Text subtitles go through libass;
    // bitmap subtitles are drawn on a canvas of the picture's display shape
    // (width x height with sample aspect `aspect`), scaled to the picture and
    // overlaid. AVERROR_STREAM_NOT_FOUND when the file has no subtitle stream,
    // AVERROR_FILTER_NOT_FOUND when its subtitles are neither text nor bitmaps.
    [[nodiscard]] int AddSubtitles(const std::string& file, int width, int height, AVRational aspect);

    // Links the last node to the sink and configures the graph; null on failure.
    AVFilterGraph* ConfigureGraph();

    // Feeds one main frame (its reference is taken) and brings every subtitle
    // canvas up to the frame's time. A null frame ends all inputs, so that the
    // graph hands out what it still holds. 0 or a negative AVERROR.
    [[nodiscard]] int PushFrame(AVFrame* frame);

    AVFilterGraph* Graph() const { return m_graph; }
    AVFilterContext* Source() const { return m_source; }
    AVFilterContext* Sink() const { return m_sink; }
    bool IsConfigured() const { return m_configured != 0; }
    size_t SubtitleInputCount() const { return m_subtitleInputs.size(); }

    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    AVRational m_timeBase{1, 90000};
    uint8_t m_configured = 0;
    IVideoFilterInit* m_graphInit = nullptr;

protected:
    // Creates a filter from an argument string (numbers only) and links it
    // behind the last node, which it becomes.
    int AppendNode(const char* filter, const std::string& name, const std::string& args);
    // AppendNode for a node that changes the picture size to width x height.
    int AppendResizingNode(const char* filter, const std::string& name, const std::string& args, int width,
                           int height);
    // Creates a filter from an argument string (empty: none) without linking it.
    int CreateNode(const char* filter, const std::string& name, const std::string& args, AVFilterContext** out);
    // Links the last node into the first input of `node`, which becomes the last node.
    int LinkBehindLast(AVFilterContext* node);
    // Scales the output of `layer` to width x height and overlays it on the
    // last node; the overlay (nodes numbered `n`) becomes the last node.
    int OverlayScaled(AVFilterContext* layer, int n, int width, int height, const std::string& overlayArgs);
    // Creates a filter whose options are set one by one, so that paths and
    // texts reach it without passing a parser.
    int CreateWithOptions(const char* filter, const std::string& name,
                          const std::vector<std::pair<const char*, std::string>>& options, AVFilterContext** out);
    // A white text node with the font given by file ("fontfile") or name ("font").
    int AppendDrawText(const char* fontKey, const std::string& font, const std::string& text, int fontSize, int x,
                       int y);
    int StartGraph(int width, int height, int pixelFormat, AVRational timeBase, AVRational aspect, int sinkFormat);
    void FreeGraph();

    struct SubtitleInput;
    int FeedSubtitleInput(SubtitleInput& input, int64_t ts);

    AVFilterGraph* m_graph = nullptr;
    AVCodecContext* m_sourceCodec = nullptr;  // borrowed
    AVFilterContext* m_last = nullptr;
    std::vector<std::unique_ptr<SubtitleInput>> m_subtitleInputs;
    AVFramePtr m_piece;  // scratch reference for canvas pieces
    int32_t m_nodeCounter = 0;
};
