// Bitmap (DVD) subtitle files for tests. The ffmpeg program cannot turn text
// subtitles into bitmaps, so the bitmaps are drawn here and encoded with
// libavcodec's DVD subtitle encoder into a Matroska file.
#include <cstdio>
#include <cstring>
#include <vector>

#include "AvHandles.h"
#include "AvText.h"
#include "MediaFixture.h"

namespace bvtest {

// Events must come in order of start time, because the muxer refuses packets whose time stamps go
// backwards.
bool WriteDvdSubtitles(const std::string& path, const std::vector<BitmapSubtitle>& events, int canvasWidth,
                       int canvasHeight, std::string* error)
{
    using namespace av;
    // A failed call leaves no half-written file: whatever stands at path is deleted, even when the
    // failure comes before the file is opened.
    auto fail = [&](const std::string& msg) {
        std::remove(path.c_str());
        if (error) *error = path + ": " + msg;
        return false;
    };
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec) return fail("no DVD subtitle encoder");
    AVCodecContextPtr enc(avcodec_alloc_context3(codec));
    if (!enc) return fail("out of memory");
    enc->width = canvasWidth;
    enc->height = canvasHeight;
    enc->time_base = AVRational{1, 1000};
    int r = avcodec_open2(enc.get(), codec, nullptr);
    if (r < 0) return fail("cannot open the DVD subtitle encoder: " + AvError(r));

    AVFormatContext* oc = nullptr;
    r = avformat_alloc_output_context2(&oc, nullptr, "matroska", path.c_str());
    // Takes ownership before the result is checked, so every later return releases the muxer.
    const AVOutputFormatContextPtr owner(oc);
    if (r < 0 || !oc) return fail("cannot create the Matroska muxer: " + AvError(r));
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (!st) return fail("out of memory");
    st->time_base = AVRational{1, 1000};
    // Must follow avcodec_open2, so that header data the encoder makes while opening reaches the
    // stream too.
    if ((r = avcodec_parameters_from_context(st->codecpar, enc.get())) < 0) return fail(AvError(r));
    if ((r = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return fail(AvError(r));
    if ((r = avformat_write_header(oc, nullptr)) < 0) return fail(AvError(r));

    std::vector<uint8_t> out(1 << 20);
    AVPacketPtr pkt(av_packet_alloc());
    for (const BitmapSubtitle& e : events) {
        // Index 1 is opaque white, index 0 transparent: a filled box.
        std::vector<uint8_t> pixels(size_t(e.w) * e.h, 1);
        // Colours are 0xAARRGGBB. The box uses entry 1 alone, but nb_colors promises four, so all
        // four are given.
        uint32_t palette[4] = {0x00000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
        AVSubtitleRect rect;
        std::memset(&rect, 0, sizeof rect);
        rect.type = SUBTITLE_BITMAP;
        rect.x = e.x;
        rect.y = e.y;
        rect.w = e.w;
        rect.h = e.h;
        rect.nb_colors = 4;
        rect.data[0] = pixels.data();
        rect.linesize[0] = e.w;
        rect.data[1] = reinterpret_cast<uint8_t*>(palette);
        rect.linesize[1] = 4 * 4;
        AVSubtitleRect* rects[1] = {&rect};
        AVSubtitle sub;
        std::memset(&sub, 0, sizeof sub);
        // Microseconds here, while the display times below are milliseconds counted from this
        // point: an event from 1.5 to 4 seconds gets pts 1500000 and end_display_time 2500.
        sub.pts = int64_t(e.start * AV_TIME_BASE);
        sub.start_display_time = 0;
        sub.end_display_time = uint32_t((e.end - e.start) * 1000);
        sub.num_rects = 1;
        sub.rects = rects;
        const int size = avcodec_encode_subtitle(enc.get(), out.data(), int(out.size()), &sub);
        // An empty result counts as a failure too, since there would be nothing to put in the
        // packet.
        if (size <= 0) return fail("cannot encode a subtitle: " + AvError(size));
        if ((r = av_new_packet(pkt.get(), size)) < 0) return fail(AvError(r));
        std::memcpy(pkt->data, out.data(), size_t(size));
        pkt->stream_index = 0;
        // Read from the stream at this point, as writing the header may change its time base; at
        // 1/1000, pts 1500000 becomes 1500.
        pkt->pts = pkt->dts = av_rescale_q(sub.pts, AV_TIME_BASE_Q, st->time_base);
        pkt->duration = sub.end_display_time;
        pkt->flags |= AV_PKT_FLAG_KEY;
        // The muxer takes over the packet's data and leaves pkt blank, which is why one packet
        // serves the whole loop.
        if ((r = av_interleaved_write_frame(oc, pkt.get())) < 0) return fail(AvError(r));
    }
    // Also writes out packets still held back for interleaving, so the file is complete only after
    // this succeeds.
    if ((r = av_write_trailer(oc)) < 0) return fail(AvError(r));
    return true;
}

}  // namespace bvtest
