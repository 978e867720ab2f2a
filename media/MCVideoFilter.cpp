// MCVideoFilter: graph starts, node steps, subtitle burn-in and frame feeding.
//
//   1. Helpers and graph starts
//   2. Picture node steps
//   3. Subtitle burn-in
//   4. Configuring and feeding
#include "MCVideoFilter.h"

#include "AvHandles.h"

#include <cmath>
#include <cstdlib>

#include "FilterText.h"
#include "SubtitleDemuxer.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int64_t kSecond = 1000000;  // microseconds
const AVRational kMicroseconds{1, 1000000};

std::string Numbered(const char* prefix, int n) { return prefix + std::to_string(n); }

// Joins values the way filters take positional arguments: {1280, 720} becomes "1280:720".
std::string Ints(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) {
        if (!out.empty())
            out += ':';
        out += std::to_string(v);
    }
    return out;
}

}  // namespace

// One bitmap-subtitle input: its reader, canvas and the buffer source that
// feeds the canvas to the overlay.
struct MCVideoFilter::SubtitleInput {
    AVFilterContext* source = nullptr;        // belongs to the graph
    std::unique_ptr<SubtitleDemuxer> reader;
    AVFramePtr canvas;
    int64_t coveredUntil = -1;                // µs of main time fed so far; -1: nothing yet
};

// Size of the upright box that holds a w by h picture after the turn, cut to whole pixels.
// 1920x1080 gives 1080x1920 at 90 degrees and 2121x2121 at 45.
void RotatedBoundingBox(double degrees, int w, int h, int* outW, int* outH)
{
    const double a = degrees / 180.0 * kPi;
    *outW = int(std::fabs(std::cos(a) * w) + std::fabs(std::sin(a) * h));
    *outH = int(std::fabs(std::cos(a) * h) + std::fabs(std::sin(a) * w));
}

// ---------------------------------------------------------------------------
// 1. Helpers and graph starts
// ---------------------------------------------------------------------------

MCVideoFilter::MCVideoFilter() = default;

MCVideoFilter::~MCVideoFilter() { FreeGraph(); }

// The subtitle inputs point at filters inside the graph, so they go before it. The graph owns the
// source, sink and last node too, hence the pointers are cleared; PushFrame relies on a null
// source to refuse frames.
void MCVideoFilter::FreeGraph()
{
    m_subtitleInputs.clear();
    FreeHandle<AVFilterGraphPtr>(m_graph);
    m_source = m_sink = m_last = nullptr;
    m_configured = 0;
}

// libavfilter parses the argument string, where colons and quotes have a meaning. The steps here
// therefore pass numbers and fixed words this way, and hand file names and texts to
// CreateWithOptions.
int MCVideoFilter::CreateNode(const char* filter, const std::string& name, const std::string& args,
                              AVFilterContext** out)
{
    return avfilter_graph_create_filter(out, avfilter_get_by_name(filter), name.c_str(),
                                        args.empty() ? nullptr : args.c_str(), nullptr, m_graph);
}

// m_last is the node whose first output is still open, the end of the chain. It moves on only when
// the link succeeded.
int MCVideoFilter::LinkBehindLast(AVFilterContext* node)
{
    const int ret = avfilter_link(m_last, 0, node, 0);
    if (ret < 0)
        return ret;
    m_last = node;
    return 0;
}

int MCVideoFilter::AppendNode(const char* filter, const std::string& name, const std::string& args)
{
    AVFilterContext* node = nullptr;
    const int ret = CreateNode(filter, name, args, &node);
    return ret < 0 ? ret : LinkBehindLast(node);
}

// m_width and m_height describe the picture at the end of the chain. Later rotation and subtitle
// steps compute from them, so a step that changes the size must record it.
int MCVideoFilter::AppendResizingNode(const char* filter, const std::string& name, const std::string& args,
                                      int width, int height)
{
    const int ret = AppendNode(filter, name, args);
    if (ret == 0) {
        m_width = width;
        m_height = height;
    }
    return ret;
}

// Scales the layer and puts it on the overlay's second input; the main picture enters the first
// through LinkBehindLast. The overlay becomes the end of the chain, and the main picture keeps its
// size.
int MCVideoFilter::OverlayScaled(AVFilterContext* layer, int n, int width, int height, const std::string& overlayArgs)
{
    AVFilterContext *scale = nullptr, *overlay = nullptr;
    int ret = CreateNode("scale", Numbered("scale", n), Ints({width, height}), &scale);
    if (ret >= 0)
        ret = CreateNode("overlay", Numbered("overlay", n), overlayArgs, &overlay);
    if (ret >= 0)
        ret = avfilter_link(layer, 0, scale, 0);
    if (ret >= 0)
        ret = avfilter_link(scale, 0, overlay, 1);
    return ret < 0 ? ret : LinkBehindLast(overlay);
}

// Values travel as dictionary entries, so a colon or quote in a path does not need escaping for
// the argument parser.
int MCVideoFilter::CreateWithOptions(const char* filter, const std::string& name,
                                     const std::vector<std::pair<const char*, std::string>>& options,
                                     AVFilterContext** out)
{
    const AVFilter* f = avfilter_get_by_name(filter);
    if (!f)
        return AVERROR_FILTER_NOT_FOUND;
    // The graph owns the new filter from here on, so the error returns below leave it to
    // FreeGraph.
    AVFilterContext* ctx = avfilter_graph_alloc_filter(m_graph, f, name.c_str());
    if (!ctx)
        return AVERROR(ENOMEM);
    AVDictionary* dict = nullptr;
    for (const auto& [key, value] : options)
        av_dict_set(&dict, key, value.c_str(), 0);
    const int ret = avfilter_init_dict(ctx, &dict);
    const bool leftOver = av_dict_count(dict) > 0;  // an option the filter does not know
    av_dict_free(&dict);
    if (ret < 0)
        return ret;
    // An option can be missing from a particular FFmpeg build, such as drawtext's "font" without
    // fontconfig. Reporting it keeps the setting from being dropped silently.
    if (leftOver)
        return AVERROR_OPTION_NOT_FOUND;
    *out = ctx;
    return 0;
}

// Opens a chain with a source and a sink that stay unconnected, so steps can be appended behind
// the source until ConfigureGraph joins the two ends. A previous graph is freed first.
int MCVideoFilter::StartGraph(int width, int height, int pixelFormat, AVRational timeBase, AVRational aspect,
                              int sinkFormat)
{
    FreeGraph();
    m_graph = avfilter_graph_alloc();
    if (!m_graph)
        return AVERROR(ENOMEM);
    char args[512];
    snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", width, height,
             pixelFormat, timeBase.num, timeBase.den, aspect.num, aspect.den);
    int ret = avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in", args, nullptr, m_graph);
    if (ret < 0)
        return ret;
    m_last = m_source;
    m_width = width;
    m_height = height;
    // PushFrame needs it to turn frame timestamps into subtitle time.
    m_timeBase = timeBase;
    ret = avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_graph);
    if (ret < 0)
        return ret;
    // Allowing the sink a single format makes the graph's configuration insert a conversion where
    // the chain ends in another one. The list must end with AV_PIX_FMT_NONE.
    const int formats[] = {sinkFormat, AV_PIX_FMT_NONE};
    ret = av_opt_set_int_list(m_sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    if (ret < 0)
        av_log(nullptr, AV_LOG_ERROR, "Cannot set output pixel format\n");
    return ret;
}

// The graph comes from the callback object, and further steps are appended right behind its
// source. Without such an object the current graph is left untouched.
int MCVideoFilter::InitGraph()
{
    if (!m_graphInit)
        return -1;
    FreeGraph();
    const int ret = m_graphInit->InitFilterGraph(&m_graph, &m_source, &m_sink);
    if (ret == 0)
        m_last = m_source;
    return ret;
}

int MCVideoFilter::InitFromCodec(AVCodecContext* codec)
{
    return InitFromCodecs(codec, codec);
}

// Size, format, time base and aspect come from the input codec, and only the pixel format from the
// output codec. A different output size needs a scale step of its own.
int MCVideoFilter::InitFromCodecs(AVCodecContext* input, AVCodecContext* output)
{
    if (!input || !output)
        return -1;
    m_sourceCodec = input;
    return StartGraph(input->width, input->height, input->pix_fmt, input->time_base, input->sample_aspect_ratio,
                      output->pix_fmt);
}

// One tick is one frame at 30 per second; the 0/1 aspect means unknown.
int MCVideoFilter::InitBlank(int pixelFormat, int width, int height)
{
    return StartGraph(width, height, pixelFormat, AVRational{1, 30}, AVRational{0, 1}, pixelFormat);
}

// ---------------------------------------------------------------------------
// 2. Picture node steps
// ---------------------------------------------------------------------------

int MCVideoFilter::AddCrop(int width, int height, int x, int y)
{
    // Odd sizes are rounded down, 1279 to 1278, because formats with halved chroma need even
    // dimensions.
    width -= width & 1;
    height -= height & 1;
    return AppendResizingNode("crop", "crop", Ints({width, height, x, y}), width, height);
}

// x and y place the picture inside the new, larger area; the rest is filled with black.
int MCVideoFilter::AddPad(int width, int height, int x, int y)
{
    return AppendResizingNode("pad", Numbered("pad", m_nodeCounter++), Ints({width, height, x, y}) + ":black", width,
                              height);
}

int MCVideoFilter::AddScale(int width, int height)
{
    return AppendResizingNode("scale", Numbered("scale", m_nodeCounter++), Ints({width, height}), width, height);
}

int MCVideoFilter::AddMovieOverlay(const std::string& file, int width, int height, int x, int y)
{
    // One number serves the whole group, for example movie4, scale4 and overlay4. As AddScale
    // draws from the same counter, the names do not collide.
    const int n = m_nodeCounter++;
    AVFilterContext* movie = nullptr;
    const int ret = CreateWithOptions("movie", Numbered("movie", n), {{"filename", file}}, &movie);
    return ret < 0 ? ret : OverlayScaled(movie, n, width, height, Ints({x, y}));
}

// fontKey selects between a font file and a font name. The text needs no escaping for the argument
// parser, but drawtext still expands its own % sequences. The colour is opaque white.
int MCVideoFilter::AppendDrawText(const char* fontKey, const std::string& font, const std::string& text,
                                  int fontSize, int x, int y)
{
    AVFilterContext* node = nullptr;
    int ret = CreateWithOptions("drawtext", Numbered("drawtext", m_nodeCounter++),
                                {{fontKey, font}, {"text", text}, {"fontcolor", "0xFFFFFF@1"},
                                 {"x", std::to_string(x)}, {"y", std::to_string(y)},
                                 {"fontsize", std::to_string(fontSize)}},
                                &node);
    return ret < 0 ? ret : LinkBehindLast(node);
}

int MCVideoFilter::AddDrawText(const std::string& text, const std::string& fontFile, int fontSize, int x, int y)
{
    return AppendDrawText("fontfile", fontFile, text, fontSize, x, y);
}

int MCVideoFilter::AddDrawTextFont(const std::string& text, const std::string& font, int fontSize, int x, int y)
{
    return AppendDrawText("font", font, text, fontSize, x, y);
}

int MCVideoFilter::AddRotateText(const std::string& degrees)
{
    if (!m_graph)
        return 0;
    // Only the leading whole number counts: "45.7" turns by 45 and text without a number by 0. The
    // filter takes radians, and the output box is enlarged so that no corner is cut off.
    const double angle = std::atoi(degrees.c_str());
    int w, h;
    RotatedBoundingBox(angle, m_width, m_height, &w, &h);
    return AppendResizingNode("rotate", "rotate",
                              FormatFilterFixed(angle / 180.0 * kPi) + ":out_w=" + std::to_string(w) +
                                  ":out_h=" + std::to_string(h),
                              w, h);
}

int MCVideoFilter::AddRotate(double degrees)
{
    if (!m_graph)
        return 0;
    int w, h;
    RotatedBoundingBox(degrees, m_width, m_height, &w, &h);
    int ret;
    // Quarter and half turns go through transpose and flips, which move pixels without resampling
    // them. 270 clockwise is done as a quarter turn the other way.
    if (std::fabs(degrees - 90) < 1) {
        ret = AppendNode("transpose", "transpose", "clock");
    } else if (std::fabs(degrees - 180) < 1) {
        // Mirroring both ways equals a half turn.
        ret = AppendNode("hflip", "hflip", "");
        if (ret == 0)
            ret = AppendNode("vflip", "vflip", "");
    } else if (std::fabs(degrees - 270) < 1) {
        ret = AppendNode("transpose", "transpose", "cclock");
    } else if (std::fabs(degrees) > 1) {
        // Takes the remaining angles, including -90, which matches none of the tests above. The
        // filter itself evaluates the conversion to radians.
        ret = AppendNode("rotate", "rotate",
                         FormatFilterFixed(degrees) + "*PI/180:out_w=" + std::to_string(w) +
                             ":out_h=" + std::to_string(h));
    } else {
        // Turns of at most one degree add no node.
        return 0;
    }
    if (ret == 0) {
        m_width = w;
        m_height = h;
    }
    return ret;
}

int MCVideoFilter::AddColorBalance(double red, double green, double blue)
{
    if (!m_graph)
        return 0;
    std::string args;
    const char* keys[] = {"rs", "rm", "rh", "gs", "gm", "gh", "bs", "bm", "bh"};
    const double values[] = {red, green, blue};
    // Nine keys share three values through i / 3, so red 0.2 sets rs, rm and rh alike: shadows,
    // midtones and highlights move together.
    for (int i = 0; i < 9; ++i)
        args += std::string(i ? ":" : "") + keys[i] + "=" + FormatFilterFixed(values[i / 3]);
    return AppendNode("colorbalance", "colorbalance", args);
}

int MCVideoFilter::AddSetPts(double speed)
{
    if (!m_graph)
        return 0;
    // Speed 2 gives a factor of 0.5, so timestamps come twice as fast. Speed must not be zero, as
    // it is the divisor.
    return AppendNode("setpts", "setpts", FormatFilterFixed(1.0 / speed) + "*PTS");
}

int MCVideoFilter::AddEq(double contrast, double brightness, double saturation)
{
    if (!m_graph)
        return 0;
    // Contrast 1, brightness 0 and saturation 1 leave the picture as it is.
    return AppendNode("eq", "eq",
                      "contrast=" + FormatFilterFixed(contrast) + ":brightness=" + FormatFilterFixed(brightness) +
                          ":saturation=" + FormatFilterFixed(saturation));
}

// paletteuse takes the picture on its first input and the palette on its second. Its output is
// palettised, so picture edits belong before this step.
int MCVideoFilter::AddPalette(bool hasPaletteFile, const std::string& paletteFile)
{
    if (!m_graph)
        return 0;
    AVFilterContext* use = nullptr;
    int ret;
    if (hasPaletteFile) {
        AVFilterContext* movie = nullptr;
        ret = CreateWithOptions("movie", "moviepal", {{"filename", paletteFile}}, &movie);
        // The rectangle mode limits reprocessing to the area that changed between frames, which
        // keeps still parts steady.
        if (ret >= 0)
            ret = CreateNode("paletteuse", "paletteuse", "diff_mode=rectangle", &use);
        if (ret >= 0)
            ret = avfilter_link(m_last, 0, use, 0);
        if (ret >= 0)
            ret = avfilter_link(movie, 0, use, 1);
    } else {
        // The picture is split so that each frame yields its own palette and is then drawn with
        // it. stats_mode=single and new=1 belong together: the first makes a palette per frame,
        // the second makes paletteuse take up each new one. No entry is kept for transparency.
        AVFilterContext *split = nullptr, *gen = nullptr;
        ret = CreateNode("split", "split", "", &split);
        if (ret >= 0)
            ret = CreateNode("palettegen", "palettegen", "stats_mode=single:reserve_transparent=0", &gen);
        if (ret >= 0)
            ret = CreateNode("paletteuse", "paletteuse", "new=1", &use);
        if (ret >= 0)
            ret = avfilter_link(m_last, 0, split, 0);
        if (ret >= 0)
            ret = avfilter_link(split, 0, gen, 0);
        if (ret >= 0)
            ret = avfilter_link(split, 1, use, 0);
        if (ret >= 0)
            ret = avfilter_link(gen, 0, use, 1);
    }
    if (ret < 0)
        return ret;
    // Reached only with all links made, so a failure leaves the chain's end where it was.
    m_last = use;
    return 0;
}

// By default w3fdif puts out a frame for each field, doubling the frame rate. It holds a frame
// back, which is released only at the end of the stream.
int MCVideoFilter::AddDeinterlace() { return AppendNode("w3fdif", "deinterlace", ""); }

// ---------------------------------------------------------------------------
// 3. Subtitle burn-in
// ---------------------------------------------------------------------------

int MCVideoFilter::AddSubtitles(const std::string& file, int width, int height, AVRational aspect)
{
    if (!m_graph)
        return 0;
    // The file is opened here to learn its kind: text is left to a filter, while bitmaps must be
    // decoded and fed along with the main frames.
    auto reader = std::make_unique<SubtitleDemuxer>(file);
    int ret = reader->Open();
    if (ret != 0)
        return ret;
    // A file without subtitles is refused rather than ignored: the user asked
    // for subtitles and would otherwise get a picture without them unnoticed.
    if (!reader->HasSubtitleStream())
        return AVERROR_STREAM_NOT_FOUND;

    if (!reader->IsNotTextSubtitle()) {
        // libass reads the file itself; the reader is not needed any more.
        ++m_nodeCounter;
        AVFilterContext* node = nullptr;
        // Text is drawn from the frame's own timestamp, so this route adds no entry to
        // m_subtitleInputs and PushFrame has nothing to feed.
        ret = CreateWithOptions("subtitles", Numbered("subtitles", m_nodeCounter), {{"filename", file}}, &node);
        return ret < 0 ? ret : LinkBehindLast(node);
    }

    // Bitmaps are drawn at the picture's display shape and scaled to its
    // stored size, so that they keep their own shape on anamorphic video.
    AVRational sar = aspect;
    // An unknown aspect counts as square pixels.
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    // 720x576 with pixel aspect 16/15 gives 4/3, hence a canvas of 768x576 that the overlay step
    // scales back to the stored size. The 64-bit product below avoids an overflow.
    const AVRational dar = av_mul_q(sar, AVRational{width, height > 0 ? height : 1});
    const int canvasWidth = int(int64_t(height) * dar.num / (dar.den ? dar.den : 1));
    const int canvasHeight = height;
    if (canvasWidth <= 0 || canvasHeight <= 0)
        return AVERROR(EINVAL);
    ret = reader->OpenDecoder(canvasWidth, canvasHeight);
    if (ret != 0)
        return ret;

    // The entry stays local until everything succeeded. On an early return it is released with its
    // canvas, and PushFrame never sees a half-built input.
    auto input = std::make_unique<SubtitleInput>();
    const int n = m_nodeCounter;
    char args[256];
    // The canvas has its own source in microseconds, independent of the main time base. BGRA
    // carries the alpha that lets the picture show through.
    snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", canvasWidth,
             canvasHeight, int(AV_PIX_FMT_BGRA), kMicroseconds.num, kMicroseconds.den, 0, 1);
    ret = CreateNode("buffer", Numbered("in", n), args, &input->source);
    if (ret >= 0) {
        input->canvas.reset(av_frame_alloc());
        if (!input->canvas)
            ret = AVERROR(ENOMEM);
    }
    // When the canvas input ends, the picture passes on unchanged.
    if (ret >= 0)
        ret = OverlayScaled(input->source, n, m_width, m_height, "x=0:y=0:eof_action=pass");
    if (ret < 0)
        return ret;
    // From here on PushFrame feeds this input.
    input->reader = std::move(reader);
    m_subtitleInputs.push_back(std::move(input));
    ++m_nodeCounter;
    return 0;
}

// ---------------------------------------------------------------------------
// 4. Configuring and feeding
// ---------------------------------------------------------------------------

AVFilterGraph* MCVideoFilter::ConfigureGraph()
{
    // Joins the chain's open end to the sink and lets libavfilter check the links and settle
    // formats. Steps must be added before this, as the end is then taken; a second call fails for
    // the same reason. The returned graph stays owned by this object.
    if (!m_graph || !m_last || !m_sink)
        return nullptr;
    if (avfilter_link(m_last, 0, m_sink, 0) < 0)
        return nullptr;
    if (avfilter_graph_config(m_graph, nullptr) < 0)
        return nullptr;
    m_configured = 1;
    return m_graph;
}

int MCVideoFilter::FeedSubtitleInput(SubtitleInput& input, int64_t ts)
{
    // An earlier piece already reaches past this frame: with coverage up to 3000000, a frame at
    // 2500000 needs nothing.
    if (input.coveredUntil != -1 && input.coveredUntil > ts)
        return 0;
    // Pieces of at most a second keep the overlay from holding more than a
    // second of main frames while it waits for the canvas input. Main time
    // that no frame falls into (a jump) is skipped, not filled.
    int64_t t = input.coveredUntil == -1 || ts - input.coveredUntil > kSecond ? ts : input.coveredUntil;
    AVFrame* canvas = input.canvas.get();
    // Runs until the canvas reaches beyond the frame. With ts 2000000, coverage up to 1500000 and
    // a canvas valid until 5000000, one piece from 1500000 to 2500000 is sent and the loop ends.
    while (t <= ts) {
        // Canvases that end at or before t are skipped. What remains ends after t, so each piece
        // has a positive length and the outer loop advances.
        while (!canvas->buf[0] || canvas->pts + canvas->pkt_duration <= t) {
            const int ret = input.reader->NextCanvas(canvas);
            if (ret < 0)
                return ret;
        }
        const int64_t validUntil = canvas->pts + canvas->pkt_duration;
        const int64_t end = validUntil - t > kSecond ? t + kSecond : validUntil;
        // A new reference, not a move, because a long canvas is cut into several pieces that share
        // its pixels.
        int ret = av_frame_ref(m_piece.get(), canvas);
        if (ret < 0)
            return ret;
        m_piece->pts = t;
        m_piece->pkt_duration = end - t;
        ret = av_buffersrc_add_frame(input.source, m_piece.get());
        // The source takes the reference on success but leaves it on failure; this clears the
        // piece in both cases.
        av_frame_unref(m_piece.get());
        if (ret < 0)
            return ret;
        // Recorded only after the piece was accepted, so a failed one is tried again with the next
        // frame.
        input.coveredUntil = end;
        t = end;
    }
    return 0;
}

int MCVideoFilter::PushFrame(AVFrame* frame)
{
    if (!m_source)
        return AVERROR(EINVAL);
    if (!frame) {
        // End of stream: every input is closed so the overlay and the
        // deinterlacer release the frames they hold back.
        int ret = av_buffersrc_add_frame(m_source, nullptr);
        // The inputs are all closed even after an error, and the first error is the one returned.
        // An input that had already ended is no error.
        for (auto& input : m_subtitleInputs) {
            const int r = av_buffersrc_add_frame(input->source, nullptr);
            if (ret >= 0 && r < 0 && r != AVERROR_EOF)
                ret = r;
        }
        return ret;
    }
    // Read before the frame is handed over, because the buffer source takes its reference and
    // resets it.
    const int64_t ts = frame->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(frame->pts, m_timeBase, kMicroseconds);
    int ret = av_buffersrc_add_frame(m_source, frame);
    if (ret != 0)
        return ret;
    // Without a timestamp there is no subtitle time to feed up to.
    if (ts == AV_NOPTS_VALUE || m_subtitleInputs.empty())
        return 0;
    // One scratch frame serves all inputs and is allocated only when bitmap subtitles are in use.
    if (!m_piece)
        m_piece.reset(av_frame_alloc());
    if (!m_piece)
        return AVERROR(ENOMEM);
    // The picture is already in the graph by now, so a negative result reports a subtitle problem,
    // not a refused frame. A reader at its end does not count as one.
    int result = 0;
    for (auto& input : m_subtitleInputs) {
        // A reader that fails is skipped for this frame; the picture goes on.
        const int r = FeedSubtitleInput(*input, ts);
        if (r < 0 && r != AVERROR_EOF)
            result = r;
    }
    return result;
}
