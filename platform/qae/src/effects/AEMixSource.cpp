#include "AEMixSource.h"

#include "AESwr.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace QAE {

namespace {
struct FormatCloser { void operator()(AVFormatContext* f) const noexcept { avformat_close_input(&f); } };
struct CodecCloser { void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); } };
struct PacketFree { void operator()(AVPacket* p) const noexcept { av_packet_free(&p); } };
struct FrameFree { void operator()(AVFrame* f) const noexcept { av_frame_free(&f); } };
}  // namespace

struct AEMixSource::Impl {
    std::string path;
    int channels = 0;
    int rate = 0;
    int stream = -1;
    std::unique_ptr<AVFormatContext, FormatCloser> fmt;
    std::unique_ptr<AVCodecContext, CodecCloser> dec;
    std::unique_ptr<AVPacket, PacketFree> pkt;
    std::unique_ptr<AVFrame, FrameFree> frame;
    SwrPtr swr;
    // The frames the resampler was built for. A stream may change its layout or
    // rate midway (concatenated ADTS or MP3 files do), and the resampler must follow.
    AVChannelLayout srcLayout{};   // as the decoder gave it
    int srcFormat = -1;
    int srcRate = 0;
    AEFifo fifo;
    bool ended = false;      // the decoder has given everything of this pass
    bool flushed = false;    // the resampler has been emptied for this pass
    int64_t passSamples = 0;   // samples this pass yielded (a file that yields none must not loop forever)
    int failureCode = 0;       // first conversion failure (negative), 0 when none
    std::string failure;

    ~Impl() { av_channel_layout_uninit(&srcLayout); }
    // True when the resampler was built for this frame's layout, format and rate.
    bool Fits(const AVFrame* f) const
    {
        return swr && f->format == srcFormat && f->sample_rate == srcRate &&
               av_channel_layout_compare(&f->ch_layout, &srcLayout) == 0;
    }
    // Builds the resampler for this frame's layout, format and rate.
    bool Follow(const AVFrame* f);
    // Runs a frame's samples (or, with null data, what the resampler holds)
    // into the queue; false with the failure recorded when the conversion fails.
    bool Convert(const uint8_t* const* data, int n);
    bool Fail(int code, const std::string& text)
    {
        if (failureCode == 0) {
            failureCode = code < 0 ? code : -1;
            failure = "volume: mix file \"" + path + "\": " + text;
        }
        return false;
    }
};

bool AEMixSource::Impl::Convert(const uint8_t* const* data, int n)
{
    const int converted = SwrToFifo(swr.get(), data, n, fifo);
    if (converted < 0) return Fail(converted, "resampling failed: " + AvErrorText(converted));
    passSamples += converted;
    return true;
}

bool AEMixSource::Impl::Follow(const AVFrame* f)
{
    swr.reset();
    av_channel_layout_uninit(&srcLayout);
    if (av_channel_layout_copy(&srcLayout, &f->ch_layout) < 0) return false;
    srcFormat = f->format;
    srcRate = f->sample_rate;
    // A layout without channel order is taken as the default one of its count.
    AVChannelLayout inLayout, outLayout;
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&inLayout, std::max(f->ch_layout.nb_channels, 1));
    else if (av_channel_layout_copy(&inLayout, &f->ch_layout) < 0)
        return false;
    av_channel_layout_default(&outLayout, channels);
    SwrContext* s = nullptr;
    int ret = swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_FLTP, rate, &inLayout, AVSampleFormat(srcFormat),
                                  srcRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (ret < 0 || !s || swr_init(s) < 0) { swr_free(&s); return false; }
    swr.reset(s);
    return true;
}

AEMixSource::AEMixSource() : m_impl(std::make_unique<Impl>()) {}
AEMixSource::~AEMixSource() = default;

bool AEMixSource::Open(const std::string& path, int channels, int rate, std::string& error)
{
    Impl& d = *m_impl;
    d.path = path;
    d.channels = channels;
    d.rate = rate;
    d.fifo.Setup(channels, 8192);
    d.pkt.reset(av_packet_alloc());
    d.frame.reset(av_frame_alloc());
    if (!d.pkt || !d.frame) { error = "volume: out of memory"; return false; }
    if (!Rewind()) { error = "volume: cannot read the mix file \"" + path + "\""; return false; }
    return true;
}

// (Re)opens the file from its start: a fresh demuxer and decoder are the one
// way to start again that works for every format, seekable or not.
bool AEMixSource::Rewind()
{
    Impl& d = *m_impl;
    d.dec.reset();
    d.fmt.reset();
    d.swr.reset();
    d.ended = d.flushed = false;
    d.passSamples = 0;
    AVFormatContext* fc = nullptr;
    // The mixed-in sound is a local file: a name that looks like a URL must not make
    // the library fetch anything.
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&fc, d.path.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0) return false;
    d.fmt.reset(fc);
    if (avformat_find_stream_info(fc, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    d.stream = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (d.stream < 0 || !codec) return false;
    d.dec.reset(avcodec_alloc_context3(codec));
    if (!d.dec) return false;
    if (avcodec_parameters_to_context(d.dec.get(), fc->streams[d.stream]->codecpar) < 0) return false;
    d.dec->pkt_timebase = fc->streams[d.stream]->time_base;
    if (avcodec_open2(d.dec.get(), codec, nullptr) < 0) return false;
    if (d.dec->sample_rate <= 0) return false;
    return true;
}

bool AEMixSource::DecodeSome()
{
    Impl& d = *m_impl;
    if (!d.dec) return false;
    for (;;) {
        int r = avcodec_receive_frame(d.dec.get(), d.frame.get());
        if (r == 0) {
            AVFrame* f = d.frame.get();
            bool ok = true;
            if (!d.Fits(f)) {
                // What the old resampler still holds belongs before this frame.
                if (d.swr) ok = d.Convert(nullptr, 0);
                if (ok && !d.Follow(f)) ok = d.Fail(AVERROR(EINVAL), "cannot set up the conversion of its audio");
            }
            if (ok) ok = d.Convert(f->extended_data, f->nb_samples);
            av_frame_unref(f);
            return ok;
        }
        if (r == AVERROR_EOF) return false;
        if (r != AVERROR(EAGAIN)) return false;
        // The decoder wants a packet.
        for (;;) {
            int rr = av_read_frame(d.fmt.get(), d.pkt.get());
            if (rr < 0) { avcodec_send_packet(d.dec.get(), nullptr); break; }
            if (d.pkt->stream_index != d.stream) { av_packet_unref(d.pkt.get()); continue; }
            avcodec_send_packet(d.dec.get(), d.pkt.get());
            av_packet_unref(d.pkt.get());
            break;
        }
    }
}

bool AEMixSource::Fill(int want, bool loop)
{
    Impl& d = *m_impl;
    while (d.fifo.Size() < want) {
        if (d.failureCode != 0) return false;
        if (!d.ended) {
            if (DecodeSome()) continue;
            if (d.failureCode != 0) return false;
            d.ended = true;
        }
        if (!d.flushed) {
            d.flushed = true;
            if (d.swr && !d.Convert(nullptr, 0)) return false;
            continue;
        }
        // The file is exhausted for this pass.
        if (!loop || d.passSamples == 0) return false;
        if (!Rewind()) return false;
    }
    return true;
}

bool AEMixSource::Read(float* const* out, int n, bool loop)
{
    Impl& d = *m_impl;
    Fill(n, loop);
    if (d.failureCode != 0) return false;
    int got = d.fifo.Peek(out, n);
    d.fifo.Consume(got);
    for (int c = 0; c < d.channels; ++c) {
        // The file is outside input like the stream: NaN and infinite samples
        // become silence here, since the chain's own check lies before this effect.
        float* o = out[c];
        for (int i = 0; i < got; ++i)
            if (!std::isfinite(o[i])) o[i] = 0.0f;
        std::fill(o + got, o + n, 0.0f);
    }
    return true;
}

int AEMixSource::FailureCode() const { return m_impl->failureCode; }
const std::string& AEMixSource::Failure() const { return m_impl->failure; }

}  // namespace QAE
