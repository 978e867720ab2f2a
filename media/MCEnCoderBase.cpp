// Software and stream-copy encoders, the per-codec tuning of an encoder
// context and the hand-over of an opened encoder to its output stream.
//
// Section index
//   1. Construction, destruction, context set-up
//   2. InitEnCoder (software, stream copy)
//   3. SetupEncoderOptions (video, audio)
//   4. SendFrame, EnCodeFrame
//   5. CopyEncoderToStream
#include "MCEnCoderBase.h"

#include "AvHandles.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MCCodecCaps.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

namespace {

// Encodes pictures, sound and subtitles through libavcodec, or opens a context that only carries
// the parameters of a copied stream. Opening follows a fixed order: the old context goes, a new
// one is filled from the stream parameters, the tuning adjusts it and its options (not for a
// copied stream), and avcodec_open2 consumes what it knows. SendFrame and EnCodeFrame then take
// turns. Subtitles bypass the codec's send/receive queue and wait in m_heldSub, while m_lastPts
// and m_nextPts carry the timeline between frames. CopyEncoderToStream belongs after opening, when
// the context holds its final values.
constexpr int kSubtitleBufferSize = 1024 * 1024;

// SendFrame treats a frame that fails this test like a null one, so an empty frame starts the
// end-of-stream flush.
bool HasData(const AVFrame* f) { return f && (f->buf[0] || f->data[0]); }

// Frame duration in the encoder's time base, so that a frame without a
// timestamp can be put right after the last one.
int64_t FrameSpan(const AVCodecContext* ctx, const AVFrame* f)
{
    // 1024 samples at 48000 Hz in a 1/48000 time base span 1024 ticks. The minimum of 1 keeps time
    // advancing when the time base is coarser than the frame.
    if (ctx->codec_type == AVMEDIA_TYPE_AUDIO && f->sample_rate > 0 && f->nb_samples > 0)
        return std::max<int64_t>(1, av_rescale_q(f->nb_samples, AVRational{1, f->sample_rate}, ctx->time_base));
    // A video time base is set up as one tick per picture, so the next picture starts one tick
    // later.
    return 1;
}

// Replaces NaN and infinite samples by 0. Only a writable frame is changed: a
// shared buffer is copied first, so that no other holder sees the change.
void ScrubNonFinite(AVFrame* f)
{
    // Planar sound has one plane per channel, packed sound a single plane with the channels
    // interleaved: 1024 stereo samples are 2 planes of 1024 floats or 1 plane of 2048.
    const bool planar = f->format == AV_SAMPLE_FMT_FLTP;
    const int planes = planar ? f->ch_layout.nb_channels : 1;
    const int perPlane = planar ? f->nb_samples : f->nb_samples * f->ch_layout.nb_channels;
    // The first pass only reads, so a frame without bad samples is not copied even when its buffer
    // is shared.
    bool dirty = false;
    for (int p = 0; p < planes && !dirty; ++p) {
        const float* s = reinterpret_cast<const float*>(f->extended_data[p]);
        for (int i = 0; i < perPlane; ++i)
            if (!std::isfinite(s[i])) {
                dirty = true;
                break;
            }
    }
    // If the private copy cannot be made, the frame goes on unchanged rather than being dropped.
    if (!dirty || av_frame_make_writable(f) < 0)
        return;
    for (int p = 0; p < planes; ++p) {
        // The plane pointers are read again here because av_frame_make_writable may have moved the
        // samples to a new buffer.
        float* s = reinterpret_cast<float*>(f->extended_data[p]);
        for (int i = 0; i < perPlane; ++i)
            if (!std::isfinite(s[i]))
                s[i] = 0.0f;
    }
}

// Leaves value untouched and returns false when the option is absent. The text goes through atoi,
// so "23" and "23.5" both give 23 and text without a leading number gives 0.
bool OptionInt(AVDictionary* options, const char* key, int& value)
{
    const AVDictionaryEntry* e = av_dict_get(options, key, nullptr, 0);
    if (!e || !e->value)
        return false;
    value = std::atoi(e->value);
    return true;
}

// MPEG-1/2 and MPEG-4 Part 2 take time bases with small terms and at least 24
// frames per second.
void LimitMpegTimeBase(AVCodecContext* ctx)
{
    int num = 0, den = 0;
    // Brings both terms down to 65535 at most, giving up exactness if the fraction does not fit.
    av_reduce(&num, &den, ctx->time_base.num, ctx->time_base.den, 65535);
    ctx->time_base = {num, den};
    // The division is an integer one: 1001/30000 gives 29 and stays, 1/15 gives 15 and becomes
    // 1/24, and 1001/24000 gives 23 and becomes 1/24 too. A zero numerator is caught before it can
    // divide.
    if (num <= 0 || den / num < 24)
        ctx->time_base = {1, 24};
    ctx->framerate = av_inv_q(ctx->time_base);
}

// The list has no length: it must end with the value given as end, or the loop runs past it. A
// value equal to end is not found, so an unset format counts as unlisted and the caller picks a
// replacement.
template <typename T, typename Eq>
bool Listed(const T* list, const T& value, const T& end, Eq eq)
{
    for (const T* p = list; !eq(*p, end); ++p)
        if (eq(*p, value))
            return true;
    return false;
}

// Takes the smallest entry that is not below the value, or the largest when the value exceeds them
// all; the list must be in ascending order. From 32000, 44100 and 48000, a request for 22050 gives
// 32000 and one for 96000 gives 48000. An empty list means no restriction.
int PickFromList(const std::vector<int>& sorted, int value)
{
    if (sorted.empty())
        return value;
    for (int v : sorted)
        if (v >= value)
            return v;
    return sorted.back();
}

// Needs size, pixel format and time base already in the context. General defaults come first, then
// the codec's own settings, and last the checks against the encoder's lists, which have the final
// say on pixel format and frame rate.
void SetupVideo(AVCodecContext* ctx, AVDictionary** options)
{
    int bytes = av_image_get_buffer_size(ctx->pix_fmt, ctx->width, ctx->height, 32);
    int gop = 60;
    if (bytes >= 0) {
        // The key frame distance is the number of raw pictures that fit in 1 GiB, at most 250. A
        // 3840x2160 yuv420p picture takes 12441600 bytes, which gives 86; one of 1920x1080 would
        // give 345 and is held to 250. If the picture size cannot be computed, 60 stays.
        const int64_t g = (int64_t(1) << 30) / std::max(bytes, 1);
        gop = g < 1 ? 60 : g > 250 ? 250 : int(g);
    }
    ctx->gop_size = gop;
    ctx->framerate = av_inv_q(ctx->time_base);
    // Pictures are encoded on every core unless the job says otherwise.
    if (!av_dict_get(*options, "threads", nullptr, 0))
        av_dict_set(options, "threads", "auto", 0);
    // Twelve bits per pixel and second, whatever the frame rate: 1920x1080 gets 24883200 bit/s.
    // The product is taken in 64 bits so that large pictures do not overflow.
    if (ctx->bit_rate == 0)
        ctx->bit_rate = int64_t(ctx->width) * ctx->height * 12;

    // The options are read before the switch because some branches turn crf into quantizer limits.
    // usedCrf records that this happened, so that the option can be removed afterwards.
    int crf = 0;
    const bool hasCrf = OptionInt(*options, "crf", crf);
    bool usedCrf = false;
    switch (ctx->codec_id) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
        LimitMpegTimeBase(ctx);
        ctx->rc_min_rate = 0;
        ctx->rc_max_rate = ctx->bit_rate;
        // The buffer holds one second at the peak rate. The field is an int, hence the cap for
        // very high bit rates.
        ctx->rc_buffer_size = int(std::min<int64_t>(ctx->bit_rate, INT32_MAX));
        ctx->max_b_frames = 0;
        ctx->has_b_frames = 0;
        ctx->mb_decision = 2;
        ctx->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        // FFmpeg's MPEG video encoder refuses closed groups of pictures while it
        // detects scene changes; without this no MPEG-1/2 output could be opened.
        av_dict_set(options, "sc_threshold", "1000000000", 0);
        if (hasCrf) {
            // A crf of 23 becomes a quantizer range of 8 to 21.
            ctx->qmin = crf - 15;
            ctx->qmax = crf - 2;
            usedCrf = true;
        }
        break;
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_FLV1:
        if (hasCrf) {
            ctx->qmin = crf - 15;
            ctx->qmax = crf - 2;
            usedCrf = true;
        }
        break;
    case AV_CODEC_ID_MPEG4:
        if (hasCrf) {
            // The lower limit is tighter here than for the H.263 family: a crf of 23 gives 11 to
            // 21.
            ctx->qmin = crf - 12;
            ctx->qmax = crf - 2;
            usedCrf = true;
        }
        LimitMpegTimeBase(ctx);
        break;
    case AV_CODEC_ID_H264:
        ctx->max_b_frames = 2;
        ctx->has_b_frames = 1;
        ctx->qcompress = 0.5f;
        break;
    case AV_CODEC_ID_THEORA:
        if (hasCrf) {
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            // The scale is reversed, since a low crf means high quality while Theora's number
            // grows with quality: crf 23 gives 28 * 118 / 5.1, cut to 647, and crf 51 gives 0.
            ctx->global_quality = int((51 - crf) * 118 / 5.1);
            usedCrf = true;
        }
        break;
    case AV_CODEC_ID_GIF: {
        const AVDictionaryEntry* e = av_dict_get(*options, "pal8select", nullptr, 0);
        // The answer is taken before the option is deleted, because deleting it frees the entry
        // that e points to.
        const bool pal8 = e && e->value && e->value[0] == '1';
        av_dict_set(options, "pal8select", nullptr, 0);
        if (pal8)
            ctx->pix_fmt = AV_PIX_FMT_PAL8;
        break;
    }
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
        av_dict_set(options, "tune", nullptr, 0);
        break;
    default:
        break;
    }
    // A crf already translated must not reach the encoder as well. For H.264, among others, it
    // stays in the options and the encoder reads it itself.
    if (usedCrf)
        av_dict_set(options, "crf", nullptr, 0);

    const AVCodec* codec = ctx->codec;
    // An unlisted format would make avcodec_open2 fail, so the encoder's first one replaces it.
    // Frames must therefore be converted to the format found in the context after opening, not to
    // the one asked for.
    if (codec && codec->pix_fmts &&
        !Listed(codec->pix_fmts, ctx->pix_fmt, AV_PIX_FMT_NONE, [](auto a, auto b) { return a == b; }))
        ctx->pix_fmt = codec->pix_fmts[0];
    if (codec && codec->supported_framerates) {
        // The rate and the time base change together, keeping one tick per picture. Without a
        // usable rate, both stay as they were.
        const AVRational rate = NearestSupportedFrameRate(codec, ctx->framerate);
        if (rate.num > 0 && rate.den > 0) {
            ctx->framerate = rate;
            ctx->time_base = av_inv_q(rate);
        }
    }
}

// FFmpeg 5.1 still carries the old channel fields, filled from the stream's
// parameters, and avcodec_open2 lets them override ch_layout when they differ:
// a changed channel count would silently come back. They are cleared, so that
// ch_layout alone counts.
void ForgetOldChannelFields(AVCodecContext* ctx)
{
#if FF_API_OLD_CHANNEL_LAYOUT
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ctx->channels = 0;
    ctx->channel_layout = 0;
#pragma GCC diagnostic pop
#endif
}

// The encoder's layout closest to the one asked for: that layout itself, else
// one with as many channels, else stereo for a surround source, else the one
// with the nearest channel count (the larger of two equally near). Null when
// the encoder lists no layouts.
const AVChannelLayout* NearestListedLayout(const AVCodec* codec, const AVChannelLayout& want)
{
    // The list ends with an entry of zero channels, so a first entry like that means an empty
    // list.
    if (!codec || !codec->ch_layouts || !codec->ch_layouts[0].nb_channels)
        return nullptr;
    const int n = want.nb_channels;
    const AVChannelLayout* sameCount = nullptr;
    const AVChannelLayout* stereo = nullptr;
    const AVChannelLayout* nearest = nullptr;
    // An exact match returns at once; the weaker candidates are gathered along the way and
    // compared only after the whole list has been seen.
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
        if (av_channel_layout_compare(l, &want) == 0)
            return l;
        if (!sameCount && l->nb_channels == n)
            sameCount = l;
        if (!stereo && l->nb_channels == 2)
            stereo = l;
        // For four channels, listed layouts of 3 and 5 are equally near and the one with 5 wins.
        // This choice counts only for mono and stereo sources, or when the encoder lists no
        // stereo.
        const int d = std::abs(l->nb_channels - n);
        if (!nearest || d < std::abs(nearest->nb_channels - n) ||
            (d == std::abs(nearest->nb_channels - n) && l->nb_channels > nearest->nb_channels))
            nearest = l;
    }
    if (sameCount)
        return sameCount;
    if (n > 2 && stereo)
        return stereo;
    return nearest;
}

// The order matters: format, sample rate and channel count must be final before the bit rate limit
// and the time base are derived from them.
void SetupAudio(AVCodecContext* ctx)
{
    const AVCodec* codec = ctx->codec;
    if (ctx->sample_rate < 1)
        ctx->sample_rate = 44100;
    if (const AVChannelLayout* nearest = NearestListedLayout(codec, ctx->ch_layout)) {
        // nearest points into the codec's own table, not into the context, so it stays valid when
        // the context's layout is released.
        av_channel_layout_uninit(&ctx->ch_layout);
        av_channel_layout_copy(&ctx->ch_layout, nearest);
    }
    if (codec && codec->sample_fmts &&
        !Listed(codec->sample_fmts, ctx->sample_fmt, AV_SAMPLE_FMT_NONE, [](auto a, auto b) { return a == b; }))
        ctx->sample_fmt = codec->sample_fmts[0];
    if (codec && codec->supported_samplerates &&
        !Listed(codec->supported_samplerates, ctx->sample_rate, 0, [](int a, int b) { return a == b; }))
        ctx->sample_rate = codec->supported_samplerates[0];

    ctx->sample_rate = PickFromList(GetEncoderSampleRates(codec), ctx->sample_rate);
    // Only the channel count chosen above goes on from here. An unset layout counts as one
    // channel.
    const int channels = PickFromList(GetEncoderChannelCounts(codec), std::max(ctx->ch_layout.nb_channels, 1));
    // The layout always follows the count, so the two never disagree.
    av_channel_layout_uninit(&ctx->ch_layout);
    av_channel_layout_default(&ctx->ch_layout, channels);
    ForgetOldChannelFields(ctx);

    // AMR narrowband works at 8000 Hz, so the rate is forced here, before the two computations
    // below that read it.
    if (ctx->codec_id == AV_CODEC_ID_AMR_NB) {
        ctx->sample_fmt = AV_SAMPLE_FMT_S16;
        ctx->sample_rate = 8000;
    }
    // The bit rate may not exceed that of the raw samples. For 16-bit stereo at 44100 Hz this is
    // 176400 bytes per second, so anything above 1411200 bit/s is lowered to that.
    const int64_t bytesPerSecond =
        int64_t(channels) * ctx->sample_rate * std::max(av_get_bytes_per_sample(ctx->sample_fmt), 1);
    if (ctx->bit_rate / 8 > bytesPerSecond)
        ctx->bit_rate = bytesPerSecond * 8;
    // One tick per sample, which lets timestamps and frame lengths be counted in samples without
    // rounding.
    ctx->time_base = {1, ctx->sample_rate};
}

// x265 prints its banner and settings to standard error itself, past FFmpeg's
// log level, each time an encoder opens: it is told to report errors only,
// after whatever parameters the job gave it.
void QuietEncoderLibrary(const AVCodec* codec, AVDictionary** options)
{
    if (!codec || !options || std::strcmp(codec->name, "libx265") != 0)
        return;
    const AVDictionaryEntry* given = av_dict_get(*options, "x265-params", nullptr, 0);
    // The given text is copied into a string first, since setting the option replaces the entry it
    // lives in. "keyint=50" becomes "keyint=50:log-level=error".
    const std::string params = given && *given->value ? std::string(given->value) + ":log-level=error"
                                                       : std::string("log-level=error");
    av_dict_set(options, "x265-params", params.c_str(), 0);
}

} // namespace

// ---------------------------------------------------------------------------
// 1. Construction, destruction, context set-up
// ---------------------------------------------------------------------------

MCEnCoderBase::MCEnCoderBase()
{
    // The record has no initializer of its own, and the first release would otherwise walk through
    // random rectangle pointers.
    std::memset(&m_heldSub, 0, sizeof(m_heldSub));
}

// A subtitle packet from EnCodeFrame borrows m_subBuffer, so it must be written or copied before
// the encoder is destroyed.
MCEnCoderBase::~MCEnCoderBase()
{
    ReleaseHeldSubtitle();
    av_freep(&m_subBuffer);
    av_dict_free(&m_savedOptions);
    FreeHandle<AVCodecContextPtr>(m_ctx);
}

// Can be called repeatedly: the zeroed record holds no rectangles, so another release has nothing
// to free.
void MCEnCoderBase::ReleaseHeldSubtitle()
{
    avsubtitle_free(&m_heldSub);
    std::memset(&m_heldSub, 0, sizeof(m_heldSub));
}

// A null codec gives a generic context. The result belongs to the caller until it is stored in
// m_ctx, so an error on the way frees it automatically.
AVCodecContextPtr MCEnCoderBase::NewContext(const AVCodec* codec, const AVCodecParameters* par, AVRational timeBase,
                                            const AVCodecContext* decoderCtx)
{
    AVCodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0)
        return nullptr;
    // The frame rate is the inverse of the time base: 1/25 gives 25 frames per second.
    ctx->framerate = av_inv_q(timeBase);
    ctx->time_base = timeBase;
    if (decoderCtx)
        ctx->chroma_sample_location = decoderCtx->chroma_sample_location;
    return ctx;
}

// The old context goes even when par is null, so after a failed reopening the previous encoder is
// no longer in use.
bool MCEnCoderBase::ReleaseContext(const AVCodecParameters* par, const char* step)
{
    FreeHandle<AVCodecContextPtr>(m_ctx);
    if (par)
        return true;
    m_error.SetError(AVERROR(EINVAL), step);
    return false;
}

int MCEnCoderBase::OpenContext(AVCodecContext* ctx, const AVCodec* codec, AVDictionary** options, bool setUp,
                               const char* step)
{
    // Stands in for the caller's dictionary when there is none, so that the tuning can still set
    // options; its remains are freed below.
    AVDictionary* local = nullptr;
    AVDictionary** opts = options ? options : &local;
    if (setUp)
        SetupEncoderOptions(ctx, opts);
    // The copy is taken after the tuning but before opening, because avcodec_open2 removes the
    // options it recognises. The old copy is freed first, since av_dict_copy adds to what is
    // already there.
    av_dict_free(&m_savedOptions);
    av_dict_copy(&m_savedOptions, *opts, 0);
    int ret = 0;
    if (codec) {
        // Comes after the copy, so the log setting does not appear in m_savedOptions.
        QuietEncoderLibrary(codec, opts);
        ret = avcodec_open2(ctx, codec, opts);
    }
    av_dict_free(&local);
    if (ret == 0)
        return 0;
    // Callers take any non-zero result as failure and pass it on, so an unexpected positive value
    // is turned into a proper negative error.
    ret = ret < 0 ? ret : AVERROR_UNKNOWN;
    m_error.SetError(ret, step);
    return ret;
}

// ---------------------------------------------------------------------------
// 2. InitEnCoder
// ---------------------------------------------------------------------------

int MCEnCoderBase::InitEnCoder(const AVCodecParameters* par, AVRational timeBase, AVDictionary** options,
                               const AVCodecContext* decoderCtx)
{
    constexpr const char* kStep = "MCEnCoderBase::InitEnCoder";
    if (!ReleaseContext(par, kStep))
        return AVERROR(EINVAL);
    const AVCodec* codec = avcodec_find_encoder(par->codec_id);
    // MPEG-4 Part 2 is encoded through libxvid; in an FFmpeg build without it, the null check
    // below reports that no encoder was found.
    if (codec && codec->id == AV_CODEC_ID_MPEG4)
        codec = avcodec_find_encoder_by_name("libxvid");
    if (!codec) {
        m_error.SetError(AVERROR_ENCODER_NOT_FOUND, kStep);
        return AVERROR_ENCODER_NOT_FOUND;
    }
    // Allocated at the first subtitle set-up and kept when the encoder is opened again.
    if (par->codec_type == AVMEDIA_TYPE_SUBTITLE && !m_subBuffer) {
        m_subBuffer = static_cast<uint8_t*>(av_malloc(kSubtitleBufferSize));
        if (!m_subBuffer) {
            m_error.SetError(AVERROR(ENOMEM), kStep);
            return AVERROR(ENOMEM);
        }
        m_subBufferSize = kSubtitleBufferSize;
    }
    AVCodecContextPtr ctx = NewContext(codec, par, timeBase, decoderCtx);
    if (!ctx) {
        m_error.SetError(AVERROR(ENOMEM), kStep);
        return AVERROR(ENOMEM);
    }
    if (par->codec_type == AVMEDIA_TYPE_SUBTITLE && decoderCtx && decoderCtx->subtitle_header &&
        decoderCtx->subtitle_header_size > 0) {
        // The header must be in place before opening, since subtitle encoders read it while they
        // initialise. The extra zero byte ends it as a string and is not counted in the size. The
        // memory comes from FFmpeg's allocator because the context frees it.
        ctx->subtitle_header = static_cast<uint8_t*>(av_mallocz(decoderCtx->subtitle_header_size + 1));
        if (!ctx->subtitle_header) {
            m_error.SetError(AVERROR(ENOMEM), kStep);
            return AVERROR(ENOMEM);
        }
        std::memcpy(ctx->subtitle_header, decoderCtx->subtitle_header, decoderCtx->subtitle_header_size);
        ctx->subtitle_header_size = decoderCtx->subtitle_header_size;
    }
    if (const int ret = OpenContext(ctx.get(), codec, options, true, kStep))
        return ret;
    // The member takes the context over only once it is open, so a failed attempt leaves no
    // half-prepared encoder behind.
    m_ctx = ctx.release();
    // A DVB subtitle needs one packet to show it and another to clear the screen; other formats
    // carry the duration in a single packet.
    m_subPacketsPerSub = m_ctx->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    return 0;
}

int MCEnCoderStreamCopy::InitEnCoder(const AVCodecParameters* par, AVRational timeBase, AVDictionary** options,
                                     const AVCodecContext* decoderCtx)
{
    constexpr const char* kStep = "MCEnCoderStreamCopy::InitEnCoder";
    if (!ReleaseContext(par, kStep))
        return AVERROR(EINVAL);
    // The context carries the stream's parameters to the output and never gets
    // a frame. It is opened with the job's options all the same, so that options
    // the codec cannot take fail here, as they would for a re-encoded stream. A
    // codec that FFmpeg can only decode has no encoder to open: its context
    // stays generic and closed.
    const AVCodec* codec = avcodec_find_encoder(par->codec_id);
    AVCodecContextPtr ctx = NewContext(codec, par, timeBase, decoderCtx);
    if (!ctx) {
        m_error.SetError(AVERROR(ENOMEM), kStep);
        return AVERROR(ENOMEM);
    }
    // The tuning is left out because it could change the format, rate or layout, and the context
    // would then no longer describe the packets being copied.
    if (const int ret = OpenContext(ctx.get(), codec, options, false, kStep))
        return ret;
    m_ctx = ctx.release();
    return 0;
}

// ---------------------------------------------------------------------------
// 3. SetupEncoderOptions
// ---------------------------------------------------------------------------

void MCEnCoderBase::SetupEncoderOptions(AVCodecContext* ctx, AVDictionary** options)
{
    // Subtitle contexts pass through unchanged. The hardware encoder calls this before its own
    // translation of the options.
    if (!ctx || !options)
        return;
    switch (ctx->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        SetupVideo(ctx, options);
        break;
    case AVMEDIA_TYPE_AUDIO:
        SetupAudio(ctx);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// 4. SendFrame, EnCodeFrame
// ---------------------------------------------------------------------------

int MCEnCoderBase::SendFrame(AVFrame* frame, AVSubtitle* sub)
{
    // Drops a subtitle whose packets have not all been fetched, so EnCodeFrame must be drained
    // before the next call.
    ReleaseHeldSubtitle();
    if (!m_ctx) {
        if (frame)
            av_frame_unref(frame);
        m_error.SetError(AVERROR(EINVAL), "MCEnCoderBase::SendFrame");
        return AVERROR(EINVAL);
    }
    if (m_ctx->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        if (frame)
            av_frame_unref(frame);
        // A refused subtitle stays with the caller, who still has to free it. One without
        // rectangles is accepted even if its time does not advance.
        if (sub && sub->num_rects > 0 && m_lastPts != AV_NOPTS_VALUE && sub->pts <= m_lastPts)
            return AVERROR(EAGAIN);
        if (!sub) {
            m_subPacketsWritten = m_subPacketsPerSub;  // nothing held, nothing to write
            return 0;
        }
        m_subPacketsWritten = 0;
        // The copy is shallow and takes over the rectangles. Zeroing the caller's record prevents
        // both sides from freeing them.
        m_heldSub = *sub;
        std::memset(sub, 0, sizeof(*sub));
        m_lastPts = m_heldSub.pts;
        return 0;
    }

    const bool data = HasData(frame);
    if (data) {
        // The first frame without a timestamp starts at 0, later ones where the previous frame
        // ended.
        if (frame->pts == AV_NOPTS_VALUE)
            frame->pts = m_nextPts != AV_NOPTS_VALUE ? m_nextPts : 0;
        if (m_lastPts != AV_NOPTS_VALUE && frame->pts <= m_lastPts) {
            // A repeated picture is dropped; audio is never dropped, it is moved
            // to where the previous frame ended.
            if (m_ctx->codec_type != AVMEDIA_TYPE_AUDIO) {
                av_frame_unref(frame);
                return AVERROR(EAGAIN);
            }
            // With 1024-sample frames, a last start of 1024 and a next one of 2048, a second frame
            // stamped 1024 is moved to 2048.
            frame->pts = m_nextPts;
        }
        // Clears the picture type left by the decoder, which the encoder could take as a demand
        // for the same type and so override its own key frame placement.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        m_lastPts = frame->pts;
        m_nextPts = frame->pts + FrameSpan(m_ctx, frame);
        if (m_ctx->sample_fmt == AV_SAMPLE_FMT_FLT || m_ctx->sample_fmt == AV_SAMPLE_FMT_FLTP)
            ScrubNonFinite(frame);
    }
    m_subPacketsWritten = 0;
    // If the encoder's queue is full this returns AVERROR(EAGAIN), yet the frame is released below
    // all the same and cannot be sent again. Fetching packets until EnCodeFrame has no more keeps
    // that from happening.
    const int ret = avcodec_send_frame(m_ctx, data ? frame : nullptr);
    if (frame)
        av_frame_unref(frame);
    // End of file and "try again" are part of the normal flow, so they are returned without being
    // recorded as errors.
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN))
        m_error.SetError(ret, "MCEnCoderBase::SendFrame");
    return ret;
}

int MCEnCoderBase::EnCodeFrame(AVPacket* packet)
{
    if (!packet)
        return AVERROR(EINVAL);
    // Drops what the packet held before, so the caller can reuse one packet for the whole loop.
    av_packet_unref(packet);
    if (!m_ctx)
        return AVERROR(EINVAL);
    if (m_ctx->codec_type == AVMEDIA_TYPE_VIDEO || m_ctx->codec_type == AVMEDIA_TYPE_AUDIO) {
        const int ret = avcodec_receive_packet(m_ctx, packet);
        if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN))
            m_error.SetError(ret, "MCEnCoderBase::EnCodeFrame");
        return ret;
    }
    if (m_ctx->codec_type != AVMEDIA_TYPE_SUBTITLE || !m_subBuffer || m_subPacketsWritten >= m_subPacketsPerSub)
        return AVERROR(EAGAIN);

    AVSubtitle& s = m_heldSub;
    // Moves the display delay into the timestamp: 10 s with a display from 500 to 2500 ms becomes
    // 10.5 s with a display from 0 to 2000 ms. For DVB's second packet the start is already 0, so
    // the shift is not applied twice.
    s.pts += av_rescale_q(s.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
    s.end_display_time -= s.start_display_time;
    s.start_display_time = 0;
    if (s.end_display_time == 0xFFFFFFFFu)
        s.end_display_time = 500;
    const bool clearing = m_subPacketsWritten == 1;  // DVB: the second packet clears the screen
    const unsigned rects = s.num_rects;
    if (clearing)
        s.num_rects = 0;
    const int size = avcodec_encode_subtitle(m_ctx, m_subBuffer, m_subBufferSize, &s);
    // The count is put back because avsubtitle_free relies on it: left at 0, the rectangles would
    // leak.
    s.num_rects = rects;
    if (size < 0) {
        // Marks every packet of this subtitle as written, so a DVB subtitle that could not be
        // shown gets no clearing packet either.
        m_subPacketsWritten = m_subPacketsPerSub;  // the subtitle is skipped
        return AVERROR(EAGAIN);
    }
    // The packet has no buffer reference of its own, so unreferencing it does not free
    // m_subBuffer, and the next subtitle overwrites the bytes.
    packet->data = m_subBuffer;
    packet->size = size;
    packet->pts = av_rescale_q(s.pts, AV_TIME_BASE_Q, m_ctx->time_base);
    packet->duration = av_rescale_q(s.end_display_time, AVRational{1, 1000}, m_ctx->time_base);
    // In a 1/90000 time base, a subtitle at 10.5 s shown for 2000 ms gets its first packet at
    // 945000 and the clearing one at 945000 + 180000 = 1125000.
    if (m_ctx->codec_id == AV_CODEC_ID_DVB_SUBTITLE)
        packet->pts += av_rescale_q(clearing ? s.end_display_time : s.start_display_time, AVRational{1, 1000},
                                    m_ctx->time_base);
    // Subtitles are not reordered, so decoding and presentation time are the same.
    packet->dts = packet->pts;
    ++m_subPacketsWritten;
    return 0;
}

// ---------------------------------------------------------------------------
// 5. CopyEncoderToStream
// ---------------------------------------------------------------------------

void CopyEncoderToStream(AVStream* stream, const AVCodecContext* ctx)
{
    if (!stream || !ctx)
        return;
    for (int i = 0; i < ctx->nb_coded_side_data; ++i) {
        const AVPacketSideData& sd = ctx->coded_side_data[i];
        // The stream owns this memory, so its side data stays valid after the encoder is freed. If
        // an allocation fails, the remaining entries are skipped but the parameters are still
        // handed over.
        uint8_t* dst = av_stream_new_side_data(stream, sd.type, sd.size);
        if (!dst)
            break;
        std::memcpy(dst, sd.data, sd.size);
    }
    avcodec_parameters_from_context(stream->codecpar, ctx);
    // This is a wish: the muxer may choose another time base when it writes the header, so packets
    // have to be rescaled from the encoder's time base to the stream's.
    stream->time_base = ctx->time_base;
    if (ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        stream->avg_frame_rate = av_inv_q(ctx->time_base);
        stream->r_frame_rate = stream->avg_frame_rate;
    }
}
