// Time per picture of the frame converter (graph, constant-rate output, frame
// references) against a bare libavfilter graph that runs the same filters, on
// the same synthetic 1080p pictures. The converter should cost at most a few
// per cent over the bare graph: everything it adds moves references only.
//
//   bench_picture [benchmark flags]
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AvHandles.h"
#include "MCImageConvertBase.h"
#include "MediaFixture.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
}

namespace {

// The bare graphs below spell the output size out in their scale filters, so a change to kOutW or
// kOutH must be made there too. kW and kH must stay even, because Picture halves them for the
// chroma planes.
constexpr int kW = 1920, kH = 1080, kOutW = 1280, kOutH = 720;

// The caller owns the returned frame. Its luma is a diagonal ramp shifted by index, over neutral
// chroma of 128: x=200, y=100, index=17 gives 317 & 0xFF = 61.
AVFrame* Picture(int index)
{
    AVFrame* f = av_frame_alloc();
    f->width = kW;
    f->height = kH;
    f->format = AV_PIX_FMT_YUV420P;
    // The size and format must be set before this call, which lays the planes out from them. Rows
    // can be padded for alignment, so the loops step by linesize and not by width.
    av_frame_get_buffer(f, 0);
    for (int p = 0; p < 3; ++p) {
        const int rows = p ? kH / 2 : kH, cols = p ? kW / 2 : kW;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                f->data[p][y * f->linesize[p] + x] = uint8_t(p ? 128 : (x + y + index) & 0xFF);
    }
    f->sample_aspect_ratio = AVRational{1, 1};
    return f;
}

// A few distinct pictures, fed round and round with rising timestamps.
const std::vector<AVFrame*>& Pictures()
{
    // Built on the first call and kept until the process ends; later calls from either benchmark
    // get the same eight frames.
    static std::vector<AVFrame*> pictures = [] {
        std::vector<AVFrame*> v;
        for (int i = 0; i < 8; ++i)
            v.push_back(Picture(i * 17));
        return v;
    }();
    return pictures;
}

void BM_Converter(benchmark::State& state, VideoFilterSettings settings)
{
    // Neither context is opened as a codec; they only carry the sizes, format and timing handed to
    // InitConvert.
    AVCodecContext* dec = avcodec_alloc_context3(nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(nullptr);
    dec->width = kW;
    dec->height = kH;
    dec->pix_fmt = AV_PIX_FMT_YUV420P;
    dec->pkt_timebase = AVRational{1, 25};
    dec->sample_aspect_ratio = AVRational{1, 1};
    enc->width = kOutW;
    enc->height = kOutH;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->framerate = AVRational{25, 1};
    enc->time_base = AVRational{1, 25};
    MCImageConvertBase conv(settings);
    // After SkipWithError the timing loop runs no iterations, but control still reaches the frees
    // at the end.
    if (conv.InitConvert(dec, enc, -1) != 0)
        state.SkipWithError(conv.m_error.message.c_str());
    AVFrame* in = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    int64_t pts = 0;
    for (auto _ : state) {
        // This adds a reference to the shared buffers and copies no pixels. The timestamp is set
        // on this frame alone; it counts in 1/25 s and also picks the picture, so pts 9 uses
        // picture 1.
        av_frame_ref(in, Pictures()[pts % Pictures().size()]);
        in->pts = pts++;
        conv.SendFrameConvert(in);
        while (conv.GetFrameConvert(out) == 0)
            av_frame_unref(out);
    }
    state.SetItemsProcessed(state.iterations());
    FreeHandle<AVFramePtr>(in);
    FreeHandle<AVFramePtr>(out);
    FreeHandle<AVCodecContextPtr>(dec);
    FreeHandle<AVCodecContextPtr>(enc);
}

void BM_BareGraph(benchmark::State& state, const char* description)
{
    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterContext *src = nullptr, *sink = nullptr;
    char args[256];
    snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", kW, kH,
             int(AV_PIX_FMT_YUV420P));
    avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph);
    avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph);
    // The names look swapped because they are seen from outside the description: the source's
    // output feeds its [in] label, and its [out] label feeds the sink. The names are duplicated
    // because avfilter_inout_free frees them.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    if (avfilter_graph_parse_ptr(graph, description, &inputs, &outputs, nullptr) < 0 ||
        avfilter_graph_config(graph, nullptr) < 0)
        state.SkipWithError("graph");
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    AVFrame* in = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    int64_t pts = 0;
    for (auto _ : state) {
        av_frame_ref(in, Pictures()[pts % Pictures().size()]);
        in->pts = pts++;
        // On success the source takes over the reference and leaves the frame blank, ready for the
        // next av_frame_ref. On failure the loop must be left by hand, as SkipWithError does not
        // end it.
        if (av_buffersrc_add_frame(src, in) < 0) {
            state.SkipWithError("feed");
            break;
        }
        // Empties the sink after every input, so finished pictures do not pile up; a negative
        // result ends the loop.
        while (av_buffersink_get_frame(sink, out) == 0)
            av_frame_unref(out);
    }
    state.SetItemsProcessed(state.iterations());
    FreeHandle<AVFramePtr>(in);
    FreeHandle<AVFramePtr>(out);
    FreeHandle<AVFilterGraphPtr>(graph);
}

// These values must equal those in the eq_scale description below, or the pair no longer compares
// the same work.
VideoFilterSettings Graded()
{
    VideoFilterSettings s;
    s.contrast = 1.2;
    s.brightness = 0.05;
    return s;
}

}  // namespace

// Each converter case is paired with a bare graph of the same name. Wall-clock time is used
// because filters may work on other threads, which the calling thread's CPU time would miss.
BENCHMARK_CAPTURE(BM_Converter, scale, VideoFilterSettings())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BareGraph, scale, "[in]scale=w=1280:h=720[out]")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Converter, eq_scale, Graded())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BareGraph, eq_scale,
                  "[in]eq=contrast=1.2:brightness=0.05:saturation=1[e];[e]scale=w=1280:h=720[out]")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
