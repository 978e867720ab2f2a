// Hardware encoders: each candidate of the codec is tried in turn with the
// x264-style options translated for it; when none opens (no such GPU, no
// driver), the software encoder of the same codec takes over.
#include "AvHandles.h"
#include "MCEnCoderBase.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "MCCodecCaps.h"

namespace {

struct HwPresetRow {
    const char* x264;
    const char* nvenc;
    const char* amf;
    const char* qsv;
    const char* refs;
};

const HwPresetRow kHwPresets[] = {
    {"ultrafast", "losslesshp", "speed", "veryfast", "1"},
    {"superfast", "lossless", "speed", "veryfast", "1"},
    {"veryfast", "fast", "speed", "veryfast", "1"},
    {"faster", "fast", "speed", "faster", "2"},
    {"fast", "fast", "speed", "fast", "2"},
    {"medium", "medium", "balanced", "medium", "2"},
    {"slow", "medium", "balanced", "slow", "5"},
    {"slower", "medium", "balanced", "slower", "8"},
    {"veryslow", "slow", "quality", "veryslow", "16"},
    {"placebo", "slow", "quality", "veryslow", "16"},
};

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Hardware encoders that failed to open in this process. Most machines lack the
// GPU or driver that a candidate needs, and that does not change while the
// program runs: such a candidate is tried once, and later streams go straight
// to the next one.
std::mutex g_unusableLock;
std::set<std::string> g_unusable;

bool KnownUnusable(const std::string& name)
{
    std::lock_guard<std::mutex> hold(g_unusableLock);
    return g_unusable.count(name) != 0;
}

void MarkUnusable(const std::string& name)
{
    std::lock_guard<std::mutex> hold(g_unusableLock);
    g_unusable.insert(name);
}

// A candidate's failure to open is the expected way to find out that the
// hardware is missing, not a fault to report: while it is tried, its log lines
// ("Cannot load libcuda.so.1", "Error initializing an internal MFX session")
// are lowered below trace level, which nobody prints.
constexpr int kProbeLogOffset = AV_LOG_TRACE - AV_LOG_FATAL;

} // namespace

void SetupHwEncoderOptions(AVCodecContext* ctx, AVDictionary** options)
{
    if (!ctx || !ctx->codec || !options)
        return;
    const AVDictionaryEntry* p = av_dict_get(*options, "preset", nullptr, 0);
    const std::string preset = p && p->value ? p->value : "";
    const AVDictionaryEntry* c = av_dict_get(*options, "crf", nullptr, 0);
    const bool hasCrf = c && c->value;
    const int crf = hasCrf ? std::atoi(c->value) : 0;
    av_dict_set(options, "crf", nullptr, 0);

    const HwPresetRow* row = nullptr;
    for (const auto& r : kHwPresets)
        if (preset == r.x264)
            row = &r;
    if (row)
        av_dict_set(options, "refs", row->refs, 0);

    const std::string name = ctx->codec->name ? ctx->codec->name : "";
    if (EndsWith(name, "qsv")) {
        if (row)
            av_dict_set(options, "preset", row->qsv, 0);
        if (hasCrf) {
            ctx->global_quality = crf;
            ctx->flags &= ~AV_CODEC_FLAG_QSCALE;
        }
    } else if (EndsWith(name, "nvenc")) {
        if (row)
            av_dict_set(options, "preset", row->nvenc, 0);
        if (hasCrf) {
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            ctx->qmin = crf - 2;
            ctx->qmax = crf + 3;
        }
        // nvenc's tune names differ from x264's and it refuses unknown ones, so
        // no tune reaches it.
        av_dict_set(options, "tune", nullptr, 0);
        av_dict_set(options, "refs", nullptr, 0);
    } else {
        if (row)
            av_dict_set(options, "preset", row->amf, 0);
        if (hasCrf) {
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            ctx->qmin = crf - 2;
            ctx->qmax = crf + 3;
        }
    }
}

int MCEnCoderHw::InitEnCoder(const AVCodecParameters* par, AVRational timeBase, AVDictionary** options,
                             const AVCodecContext* decoderCtx)
{
    if (!par || par->codec_type != AVMEDIA_TYPE_VIDEO)
        return MCEnCoderBase::InitEnCoder(par, timeBase, options, decoderCtx);
    const std::vector<std::string> candidates = GetHardwareEncoderNames(par->codec_id);
    if (candidates.empty())
        return MCEnCoderBase::InitEnCoder(par, timeBase, options, decoderCtx);

    AVDictionary* local = nullptr;
    AVDictionary** opts = options ? options : &local;
    // The caller's options as they came: every attempt starts from them.
    AVDictionary* original = nullptr;
    av_dict_copy(&original, *opts, 0);
    for (const std::string& name : candidates) {
        FreeHandle<AVCodecContextPtr>(m_ctx);
        if (KnownUnusable(name))
            continue;
        const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
        if (!codec)
            continue;
        AVCodecContextPtr ctx = NewContext(codec, par, timeBase, decoderCtx);
        if (!ctx)
            continue;
        ctx->log_level_offset = kProbeLogOffset;
        if (ctx->pix_fmt == AV_PIX_FMT_NONE)
            ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        av_dict_free(&m_savedOptions);
        av_dict_copy(&m_savedOptions, *opts, 0);
        SetupEncoderOptions(ctx.get(), opts);
        SetupHwEncoderOptions(ctx.get(), opts);
        if (EndsWith(name, "qsv")) {
            ctx->max_b_frames = 0;
            ctx->has_b_frames = 0;
        }
        if (avcodec_open2(ctx.get(), codec, opts) == 0) {
            ctx->log_level_offset = 0;  // from here on its messages are real ones
            m_ctx = ctx.release();
            av_dict_free(&original);
            av_dict_free(&local);
            return 0;
        }
        MarkUnusable(name);
        av_dict_free(opts);
        av_dict_copy(opts, original, 0);
    }
    av_dict_free(&original);
    const int ret = MCEnCoderBase::InitEnCoder(par, timeBase, opts, decoderCtx);
    av_dict_free(&local);
    return ret;
}
