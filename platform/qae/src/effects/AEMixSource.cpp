#include "AEMixSource.h"

#include "AELinker.h"

#include <algorithm>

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
    AEFifo fifo;
    bool ended = false;      // the decoder has given everything of this pass
    bool flushed = false;    // the resampler has been emptied for this pass
    int64_t passSamples = 0;   // samples this pass yielded (a file that yields none must not loop forever)
};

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
    if (avformat_open_input(&fc, d.path.c_str(), nullptr, nullptr) < 0) return false;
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

// Converts one decoded frame (or, with null, the resampler's remainder).
static int ConvertInto(SwrContext* swr, const AVFrame* frame, AEFifo& fifo)
{
    int n = frame ? frame->nb_samples : 0;
    int cap = swr_get_out_samples(swr, n);
    if (cap <= 0 && !frame) return 0;
    float* const* w = fifo.Reserve(std::max(cap, 1));
    int got = swr_convert(swr, AsBytes(w), std::max(cap, 0),
                          frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, n);
    if (got > 0) fifo.Commit(got);
    return std::max(got, 0);
}

bool AEMixSource::DecodeSome()
{
    Impl& d = *m_impl;
    if (!d.dec) return false;
    for (;;) {
        int r = avcodec_receive_frame(d.dec.get(), d.frame.get());
        if (r == 0) {
            AVFrame* f = d.frame.get();
            if (!d.swr) {
                AVChannelLayout outLayout;
                av_channel_layout_default(&outLayout, d.channels);
                AVChannelLayout inLayout;
                if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
                    av_channel_layout_default(&inLayout, std::max(f->ch_layout.nb_channels, 1));
                else
                    av_channel_layout_copy(&inLayout, &f->ch_layout);
                SwrContext* s = nullptr;
                int ret = swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_FLTP, d.rate, &inLayout,
                                              AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
                av_channel_layout_uninit(&inLayout);
                av_channel_layout_uninit(&outLayout);
                if (ret < 0 || swr_init(s) < 0) { swr_free(&s); av_frame_unref(f); return false; }
                d.swr.reset(s);
            }
            d.passSamples += ConvertInto(d.swr.get(), f, d.fifo);
            av_frame_unref(f);
            return true;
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
        if (!d.ended) {
            if (DecodeSome()) continue;
            d.ended = true;
        }
        if (!d.flushed) {
            d.flushed = true;
            if (d.swr) d.passSamples += ConvertInto(d.swr.get(), nullptr, d.fifo);
            continue;
        }
        // The file is exhausted for this pass.
        if (!loop || d.passSamples == 0) return false;
        if (!Rewind()) return false;
    }
    return true;
}

void AEMixSource::Read(float* const* out, int n, bool loop)
{
    Impl& d = *m_impl;
    Fill(n, loop);
    int got = d.fifo.Peek(out, n);
    d.fifo.Consume(got);
    for (int c = 0; c < d.channels; ++c) std::fill(out[c] + got, out[c] + n, 0.0f);
}

}  // namespace QAE
