// MCImageConvertBase: graph building from the picture settings, frame feeding
// and the constant-rate output.
//
//   1. User chain splicing
//   2. Set-up and graph building
//   3. Frames in
//   4. Frames out on the output grid
#include "MCImageConvertBase.h"

#include "AvHandles.h"

#include <cmath>
#include <new>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/avstring.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

namespace {

// A gap in the input longer than this is not filled with repeated pictures:
// the output grid restarts at the next frame instead.
constexpr int64_t kMaxRepeatSeconds = 5;

// These characters would end a bracketed label or carry special meaning in filter graph text, so a
// label holding one could not be written back between brackets unchanged.
bool IsCarriableLabel(const std::string& label)
{
    if (label.empty())
        return false;
    for (char c : label)
        if (c == '[' || c == ']' || c == ';' || c == ',' || c == '\'' || c == '\\' || c == ' ' || c == '\t' ||
            c == '\n' || c == '\r')
            return false;
    return true;
}

bool IsValidRate(AVRational r) { return r.num > 0 && r.den > 0; }

}  // namespace

// ---------------------------------------------------------------------------
// 1. User chain splicing
// ---------------------------------------------------------------------------

bool ParseFilterPads(FilterOptionSet& target, const FilterLabelList& inputs, const FilterOptionSet& chain,
                     const FilterLabelList& outputs)
{
    // Open pads are matched by position, so the counts must agree exactly. The checks here and on
    // the labels below run before target is touched, which means a false return leaves it as it
    // was.
    if (chain.openInputs.size() != inputs.size() || chain.openOutputs.size() != outputs.size() ||
        chain.chain.empty())
        return false;
    // Old label -> new label, inputs first.
    std::vector<std::pair<std::string, std::string>> renames;
    for (size_t i = 0; i < inputs.size(); ++i)
        renames.emplace_back(chain.openInputs[i], inputs[i]);
    for (size_t i = 0; i < outputs.size(); ++i)
        renames.emplace_back(chain.openOutputs[i], outputs[i]);
    // A name that is declared open but does not appear in brackets in the text would be renamed
    // nowhere and leave its pad unconnected, so the chain is refused.
    for (const auto& [from, to] : renames)
        if (!IsCarriableLabel(from) || !IsCarriableLabel(to) ||
            chain.chain.find("[" + from + "]") == std::string::npos)
            return false;

    // One pass over the bracketed labels, so that a new name that equals
    // another old one is not renamed twice.
    std::string text;
    const std::string& src = chain.chain;
    size_t pos = 0;
    // With in renamed to v3 and out to makerout, "[in]hflip[out]" becomes "[v3]hflip[makerout]".
    // Labels without a rename are copied back as they stand, and so is the rest of the text once
    // no complete bracket pair is left.
    while (pos < src.size()) {
        const size_t open = src.find('[', pos);
        const size_t close = open == std::string::npos ? open : src.find(']', open + 1);
        if (close == std::string::npos) {
            text.append(src, pos, std::string::npos);
            break;
        }
        text.append(src, pos, open - pos);
        const std::string label = src.substr(open + 1, close - open - 1);
        std::string replaced = label;
        // The first match wins. Since inputs were listed first, an old name that is both an open
        // input and an open output takes the input's new name.
        for (const auto& [from, to] : renames)
            if (label == from) {
                replaced = to;
                break;
            }
        text += "[" + replaced + "]";
        pos = close + 1;
    }
    // A label the chain reads counts up and one it writes counts down, so a label written by one
    // spliced chain and read by another returns to 0.
    for (const auto& l : inputs)
        ++target.labelBalance[l];
    for (const auto& l : outputs)
        --target.labelBalance[l];
    target.chain += text;
    return true;
}

// ---------------------------------------------------------------------------
// 2. Set-up and graph building
// ---------------------------------------------------------------------------

MCImageConvertBase::MCImageConvertBase(const VideoFilterSettings& settings) : m_settings(settings) {}

// Both held frames are raw pointers owned by this object. The carried frames release themselves
// through their own handles.
MCImageConvertBase::~MCImageConvertBase()
{
    FreeHandle<AVFramePtr>(m_lastFrame);
    FreeHandle<AVFramePtr>(m_pendingFrame);
}

// May be called again for a further input: the graph and the input properties are replaced, while
// the held frames stay, so the output grid runs on from the last picture.
int MCImageConvertBase::InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder, int64_t firstPts)
{
    if (!decoder || !encoder) {
        m_error.SetError(AVERROR(EINVAL), "MCImageConvertBase::InitConvert");
        return AVERROR(EINVAL);
    }
    // Held frames count in the output time base, which a new input leaves as
    // it is; only a given first pts moves them.
    if (firstPts != -1) {
        if (m_lastFrame)
            m_lastFrame->pts = firstPts;
        if (m_pendingFrame)
            m_pendingFrame->pts = firstPts;
    }
    // The old graph was built for the previous input. When the new pixel format is still unknown
    // no graph replaces it here, and the missing builder makes SendFrameConvert build one from the
    // first frame with data.
    m_builder.reset();
    m_flushing = false;
    m_inputHeight = decoder->height;
    m_inputWidth = decoder->width;
    m_inputPixelFormat = decoder->pix_fmt;
    m_inputFrameRate = decoder->framerate;
    m_inputTimeBase = IsValidRate(decoder->pkt_timebase) ? decoder->pkt_timebase : decoder->time_base;
    m_inputAspect = decoder->sample_aspect_ratio;
    m_outputHeight = encoder->height;
    m_outputWidth = encoder->width;
    m_outputPixelFormat = encoder->pix_fmt;
    m_outputFrameRate = encoder->framerate;
    m_outputTimeBase = encoder->time_base;
    if (!m_lastFrame)
        m_lastFrame = av_frame_alloc();
    if (!m_pendingFrame)
        m_pendingFrame = av_frame_alloc();
    if (!m_lastFrame || !m_pendingFrame) {
        m_error.SetError(AVERROR(ENOMEM), "MCImageConvertBase::InitConvert");
        return AVERROR(ENOMEM);
    }
    if (m_inputPixelFormat == AV_PIX_FMT_NONE)
        return 0;  // the first frame tells the format and builds the graph
    return ConfigureFilter();
}

// Creates the graph with just its two ends: a buffer source described by the current input
// properties and a sink fixed to the encoder's pixel format. On success the graph belongs to the
// caller; on failure the graph is freed with its filters and the output pointers are not written.
int MCImageConvertBase::InitFilterGraph(AVFilterGraph** graph, AVFilterContext** source, AVFilterContext** sink)
{
    AVFilterGraph* g = avfilter_graph_alloc();
    if (!g)
        return AVERROR(ENOMEM);
    char args[512];
    // For example "video_size=1920x1080:pix_fmt=0:time_base=1/90000:pixel_aspect=1/1". The source
    // is bound to these values, which is why a frame with other properties needs a new graph. A
    // rate with a zero part is left out.
    snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", m_inputWidth,
             m_inputHeight, m_inputPixelFormat, m_inputTimeBase.num, m_inputTimeBase.den, m_inputAspect.num,
             m_inputAspect.den);
    if (m_inputFrameRate.num != 0 && m_inputFrameRate.den != 0)
        av_strlcatf(args, sizeof args, ":frame_rate=%d/%d", m_inputFrameRate.num, m_inputFrameRate.den);
    int ret = 0;
    if (m_settings.usePalette) {
        // The graph releases this string itself when it is freed, so it has to come from FFmpeg's
        // allocator.
        g->scale_sws_opts = av_strdup("flags=bilinear");
        if (!g->scale_sws_opts)
            ret = AVERROR(ENOMEM);
    }
    AVFilterContext *src = nullptr, *snk = nullptr;
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "bufferh", args, nullptr, g);
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&snk, avfilter_get_by_name("buffersink"), "buffersinkh", nullptr, nullptr, g);
    if (ret >= 0) {
        // Limiting the sink to one format makes format negotiation convert to what the encoder
        // expects. The list ends with AV_PIX_FMT_NONE.
        const int formats[] = {m_outputPixelFormat, AV_PIX_FMT_NONE};
        ret = av_opt_set_int_list(snk, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    }
    if (ret < 0) {
        FreeHandle<AVFilterGraphPtr>(g);
        return ret;
    }
    *graph = g;
    *source = src;
    *sink = snk;
    return 0;
}

// Builds a fresh graph from the current input properties and the settings. The steps are chained
// in call order, each on the result of the one before, so moving one changes the picture. Anything
// still inside the old graph is lost at the reset, so SendFrameConvert drains it first.
int MCImageConvertBase::ConfigureFilter()
{
    auto fail = [this](int code) {
        m_error.SetError(code, "MCImageConvertBase::ConfigureFilter");
        return code;
    };
    m_builder.reset(new (std::nothrow) MCVideoFilterPlus());
    if (!m_builder)
        return fail(AVERROR(ENOMEM));
    // A format the graph cannot name is refused rather than guessed.
    if (m_inputPixelFormat < 0 || m_outputPixelFormat < 0 || m_inputWidth <= 0 || m_inputHeight <= 0 ||
        m_outputWidth <= 0 || m_outputHeight <= 0 || !IsValidRate(m_inputTimeBase))
        return fail(AVERROR(EINVAL));
    MCVideoFilterPlus& b = *m_builder;
    b.m_graphInit = this;
    int ret = b.InitGraph();
    if (ret != 0)
        return fail(ret);
    b.m_width = m_inputWidth;
    b.m_height = m_inputHeight;
    b.m_timeBase = m_inputTimeBase;

    const VideoFilterSettings& s = m_settings;
    // Comes first, while the lines of both fields are still in place; scaling or rotating an
    // interlaced picture would mix them.
    if (m_interlaced)
        b.AddDeinterlace();
    // These subtitles go in before the colour and rotation steps and are changed along with the
    // picture. Those from subtitleFile are added after both and stay upright in their own colours.
    // The qualified call picks the base class version.
    if (!s.subtitleSource.empty() &&
        (ret = b.MCVideoFilter::AddSubtitles(s.subtitleSource, m_inputWidth, m_inputHeight, m_inputAspect)) < 0)
        return fail(ret);
    if (s.redBalance != 0.0 || s.greenBalance != 0.0 || s.blueBalance != 0.0)
        b.AddColorBalance(s.redBalance, s.greenBalance, s.blueBalance);
    // Neutral values add no filter, as with the other picture settings, so an untouched picture is
    // not processed needlessly.
    if (s.contrast != 1.0 || s.brightness != 0.0 || s.saturation != 1.0)
        b.AddEq(s.contrast, s.brightness, s.saturation);
    // The two angles add up: 90 and -90 cancel out and add no filter.
    const int rotation = s.rotation + s.displayRotation;
    if (rotation != 0)
        b.AddRotate(double(rotation));
    if (!s.subtitleFile.empty() &&
        (ret = b.MCVideoFilter::AddSubtitles(s.subtitleFile, m_inputWidth, m_inputHeight, m_inputAspect)) < 0)
        return fail(ret);
    if (s.cropLeft != -1)
        b.AddCrop(s.cropWidth, s.cropHeight, s.cropLeft, s.cropTop);
    if (s.speed != 1.0)
        b.AddSetPts(s.speed);
    // The splice joins one input, the current end of the chain, to one output, so a user chain
    // must have exactly one open pad on each side. Later steps continue from makerout.
    if (!s.userChain.labelBalance.empty()) {
        // A chain that cannot be spliced in fails here, with its own record,
        // instead of as an unexplained graph failure later.
        if (!ParseFilterPads(b.m_chain, {b.m_currentLabel}, s.userChain, {"makerout"}))
            return fail(AVERROR(EINVAL));
        b.m_currentLabel = "makerout";
    }

    // Scaling. A quarter turn (transpose) swaps the shape of the pixels too.
    AVRational sar = m_inputAspect;
    if ((rotation == 90 || rotation == 270) && sar.num > 0 && sar.den > 0)
        sar = AVRational{sar.den, sar.num};
    av_reduce(&sar.num, &sar.den, sar.num, sar.den, INT32_MAX);
    // An aspect with a zero part means unknown and is treated as square.
    const bool square = sar.num == 0 || sar.num == sar.den || sar.den == 0;
    const int w = b.m_width, h = b.m_height, ow = m_outputWidth, oh = m_outputHeight;
    if (!(w == ow && h == oh && square)) {
        if (s.keepAspect) {
            AVRational sp = sar;
            if (sp.num <= 0 || sp.den <= 0)
                sp = AVRational{1, 1};
            // Fits the picture inside the output and centres it. 720x576 with 16:15 pixels has a
            // display aspect of 4:3; for 1280x720 the width becomes 720 * 4 / 3 = 960, with 160
            // columns of padding on the left. A 1920x800 picture with square pixels would need
            // 1728 columns, so the width is capped at 1280 and the height becomes 533, rounded
            // down to 532, with 94 rows above.
            const AVRational dar = av_mul_q(sp, AVRational{w, h});
            int64_t sw = av_rescale(oh, dar.num, dar.den) & ~int64_t(1);
            int64_t sh = oh;
            if (sw > ow) {
                sw = ow;
                sh = av_rescale(ow, dar.den, dar.num) & ~int64_t(1);
            }
            // Rounding down to even turns 1 into 0, which is no usable picture size.
            if (sw < 2)
                sw = 1;
            if (sh < 2)
                sh = 1;
            b.AddScale(int(sw), int(sh));
            b.AddPad(ow, oh, int((ow - sw) / 2), int((oh - sh) / 2));
        } else {
            b.AddScale(ow, oh);
        }
    }
    // Comes after scaling, because scaling blends neighbouring pixels and would bring in colours
    // outside the palette.
    if (s.usePalette)
        b.AddPalette(!s.paletteFile.empty(), s.paletteFile);
    if (!b.ConfigureGraph())
        return fail(AVERROR_UNKNOWN);
    return 0;
}

// ---------------------------------------------------------------------------
// 3. Frames in
// ---------------------------------------------------------------------------

int MCImageConvertBase::SendFrameConvert(AVFrame* frame)
{
    if (!frame)
        return AVERROR(EINVAL);
    // Without a time the picture cannot be placed on the output grid. From here on each path drops
    // the frame's data reference, so the caller can reuse the same AVFrame but not its picture.
    if (frame->pts == AV_NOPTS_VALUE) {
        av_frame_unref(frame);
        return AVERROR(EAGAIN);
    }
    // A change in any of these properties means a new graph, as does a missing one. Frames without
    // data are exempt, since their fields describe no picture.
    if (frame->buf[0] &&
        (frame->width != m_inputWidth || frame->height != m_inputHeight || frame->format != m_inputPixelFormat ||
         (frame->interlaced_frame != 0) != (m_interlaced != 0) ||
         frame->sample_aspect_ratio.num != m_inputAspect.num || frame->sample_aspect_ratio.den != m_inputAspect.den ||
         !m_builder)) {
        m_inputWidth = frame->width;
        m_inputHeight = frame->height;
        m_inputPixelFormat = frame->format;
        m_interlaced = frame->interlaced_frame ? 1 : 0;
        m_inputAspect = frame->sample_aspect_ratio;
        // Must run before ConfigureFilter, which destroys the graph that still holds these
        // pictures.
        CarryOverHeldFrames();
        const int ret = ConfigureFilter();
        if (ret != 0) {
            av_frame_unref(frame);
            return ret;
        }
    }
    // Reached without a usable graph after a failed build, or when no frame with data has come yet
    // to start one.
    if (!m_builder || !m_builder->IsConfigured()) {
        av_frame_unref(frame);
        return AVERROR(EINVAL);
    }
    const int ret = m_builder->PushFrame(frame);
    av_frame_unref(frame);
    // End of stream and a request to try again are part of normal flow, so they are returned
    // without an error record.
    if (ret == 0 || ret == AVERROR_EOF || ret == AVERROR(EAGAIN))
        return ret;
    m_error.SetError(ret, "MCImageConvertBase::SendFrameConvert");
    return ret;
}

void MCImageConvertBase::CarryOverHeldFrames()
{
    // A null frame tells the old graph that its input has ended, so filters that hold pictures
    // back let them go.
    if (!m_builder || !m_builder->IsConfigured() || m_builder->PushFrame(nullptr) < 0)
        return;
    AVFilterContext* sink = m_builder->Sink();
    for (;;) {
        AVFramePtr f(av_frame_alloc());
        if (!f || av_buffersink_get_frame_flags(sink, f.get(), 0) < 0)
            break;
        // The old sink's time base disappears with its graph, so times are converted now: 7200 at
        // 1/90000 becomes 2 at 1/25.
        if (f->pts != AV_NOPTS_VALUE)
            f->pts = av_rescale_q(f->pts, av_buffersink_get_time_base(sink), m_outputTimeBase);
        m_carried.push_back(std::move(f));
    }
}

int MCImageConvertBase::Flush()
{
    // Set before the graph is checked, so that GetFrameConvert answers end of stream instead of
    // asking for more input even when no graph was ever built.
    m_flushing = true;
    if (!m_builder || !m_builder->IsConfigured())
        return 0;
    const int ret = m_builder->PushFrame(nullptr);
    if (ret < 0 && ret != AVERROR_EOF) {
        m_error.SetError(ret, "MCImageConvertBase::Flush");
        return ret;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// 4. Frames out on the output grid
// ---------------------------------------------------------------------------

int64_t MCImageConvertBase::Slot(int64_t pts) const
{
    // Gives the number of the output picture nearest to a time. At 25 pictures per second and a
    // time base of 1/1000, 83 is 2.075 periods and falls in slot 2. Without a valid frame rate,
    // one tick of the output time base is one slot, or 1/25 second if that is invalid too.
    AVRational rate = m_outputFrameRate;
    if (!IsValidRate(rate))
        rate = IsValidRate(m_outputTimeBase) ? AVRational{m_outputTimeBase.den, m_outputTimeBase.num}
                                             : AVRational{25, 1};
    return llrint(double(pts) * av_q2d(m_outputTimeBase) * av_q2d(rate));
}

int64_t MCImageConvertBase::SlotPts(int64_t slot) const
{
    // The reverse of Slot, so the fallback rates must stay the same in both. With the same
    // numbers, slot 2 gives 80.
    AVRational rate = m_outputFrameRate;
    if (!IsValidRate(rate))
        rate = IsValidRate(m_outputTimeBase) ? AVRational{m_outputTimeBase.den, m_outputTimeBase.num}
                                             : AVRational{25, 1};
    return av_rescale_q(slot, AVRational{rate.den, rate.num}, m_outputTimeBase);
}

// Hands out one picture per call. m_lastFrame is the latest picture on the grid and m_pendingFrame
// the next one from the graph; the distance between their slots decides whether the pending
// picture is dropped, sent, or held back while the last one is repeated.
int MCImageConvertBase::GetFrameConvert(AVFrame* frame)
{
    if (!frame)
        return AVERROR(EINVAL);
    av_frame_unref(frame);
    if (!m_lastFrame || !m_pendingFrame || !m_builder || !m_builder->IsConfigured())
        return m_flushing ? AVERROR_EOF : AVERROR(EAGAIN);
    AVRational rate = IsValidRate(m_outputFrameRate) ? m_outputFrameRate : AVRational{25, 1};
    // Counted in slots: 125 at 25 pictures per second, 149 at 30000/1001.
    const int64_t maxGap = kMaxRepeatSeconds * rate.num / rate.den;
    int ret = 0;
    for (;;) {
        // The very first picture also serves as the last one, so that a gap before it can be
        // filled. av_frame_ref copies the pts too, hence the saved value is put back afterwards.
        // m_lastSent stays false until a picture goes out, which keeps the first one from being
        // dropped as a duplicate of itself.
        if (!m_lastFrame->buf[0] && m_pendingFrame->buf[0]) {
            // Slots count from 0, or from the first pts that InitConvert gave.
            const int64_t pts = m_lastFrame->pts == AV_NOPTS_VALUE ? 0 : m_lastFrame->pts;
            if ((ret = av_frame_ref(m_lastFrame, m_pendingFrame)) < 0)
                break;
            m_lastFrame->pts = pts;
            m_lastSent = false;
        }
        if (m_lastFrame->buf[0] && m_pendingFrame->buf[0]) {
            const int64_t lastSlot = Slot(m_lastFrame->pts);
            // A picture without a time simply takes the slot after the last one.
            if (m_pendingFrame->pts == AV_NOPTS_VALUE)
                m_pendingFrame->pts = SlotPts(lastSlot + 1);
            const int64_t pendingSlot = Slot(m_pendingFrame->pts);
            // The encoder needs strictly increasing times: a picture whose
            // slot is already taken is dropped here, where the output grid is
            // known. A picture from further back starts a new run (a hook
            // that joins inputs moves each run to its place afterwards).
            if (m_lastSent && pendingSlot == lastSlot) {
                av_frame_unref(m_pendingFrame);
                continue;
            }
            const int64_t step = pendingSlot - lastSlot;
            // The next slot, a step back or too long a gap sends the pending picture at once, with
            // its own pts rather than that of its slot.
            if (step <= 1 || step > maxGap) {
                if ((ret = av_frame_ref(frame, m_pendingFrame)) < 0)
                    break;
                // av_frame_move_ref overwrites its target without releasing it, so the old picture
                // has to be let go first.
                av_frame_unref(m_lastFrame);
                av_frame_move_ref(m_lastFrame, m_pendingFrame);
                m_lastSent = true;
                return 0;
            }
            // Fills one missing slot per call and keeps the pending picture. With the last picture
            // on slot 10 and the next on 13, two calls repeat it on 11 and 12, and the third sends
            // the new one.
            m_lastFrame->pts = SlotPts(lastSlot + 1);
            if ((ret = av_frame_ref(frame, m_lastFrame)) < 0)
                break;
            m_lastSent = true;
            return 0;
        }
        // Pictures drained from a replaced graph are older than those of the current one and go
        // first. Their times are already in the output time base, so they skip the conversion
        // below.
        if (!m_carried.empty()) {
            av_frame_move_ref(m_pendingFrame, m_carried.front().get());
            m_carried.pop_front();
            continue;
        }
        AVFilterContext* sink = m_builder->Sink();
        ret = av_buffersink_get_frame_flags(sink, m_pendingFrame, 0);
        if (ret < 0)
            break;
        if (m_pendingFrame->pts != AV_NOPTS_VALUE)
            m_pendingFrame->pts = av_rescale_q(m_pendingFrame->pts, av_buffersink_get_time_base(sink), m_outputTimeBase);
    }
    // Needing more input and having reached the end are regular answers; only other codes are
    // recorded.
    if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
        m_error.SetError(ret, "MCImageConvertBase::GetFrameConvert");
    return ret;
}
