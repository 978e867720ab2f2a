// Writes synthetic media files through libavformat/libavcodec: audio from an
// AudioBuffer, an optional generated video stream, tags and a cover picture.
//
// Sections: handles and helpers | format table | stream set-up | pictures |
// the encode-and-mux loop | public entry points.
#include "MediaFixture.h"

#include "AvHandles.h"
#include "AvText.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace bvtest {

namespace {

using namespace av;

// ---- handles and helpers ----------------------------------------------------

using OutputPtr = AVOutputFormatContextPtr;

// Turns an audio buffer, a drawn test video or both into a finished media file. The public
// functions lead to WriteImpl, which picks muxer and encoders from the options or the format
// table, opens the encoders and adds their streams, then sets tags, opens the file and writes the
// header. After that it converts the audio in one go and feeds frames to whichever stream is
// behind, until the encoders are drained and the trailer is written. Errors travel up as text, and
// Finish uses the `created` flag to decide whether a partial file has to be removed.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Returns the lower-case text after the last dot, or "" when there is none. A dot before the last
// slash belongs to a folder: "/tmp/a.b/file" has no extension, while "/tmp/song.MP3" gives "mp3".
std::string Extension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return Lower(path.substr(dot + 1));
}

// ---- format table -------------------------------------------------------------

struct FormatDefaults {
    const char* ext;
    const char* muxer;
    const char* audio;  // usual audio encoder
    const char* video;  // usual video encoder ("h264": libx264 if present, else mpeg4)
    int rate = 0;       // the only rate and channel count the format's encoder takes,
    int channels = 0;   // where the encoder does not list them itself
};

// Row order matters where a muxer appears twice: given that muxer and an extension that fits none
// of its rows, DefaultsFor falls back to the first one. So "asf" falls back to the wma row and
// "matroska" to the mkv row.
const FormatDefaults kFormats[] = {
    {"wav", "wav", "pcm_s16le", nullptr},
    {"mp3", "mp3", "libmp3lame", nullptr},
    {"flac", "flac", "flac", nullptr},
    {"m4a", "ipod", "aac", nullptr},
    {"aac", "adts", "aac", nullptr},
    {"ogg", "ogg", "libvorbis", nullptr},
    {"opus", "ogg", "libopus", nullptr},
    {"wma", "asf", "wmav2", nullptr},
    {"wmv", "asf", "wmav2", "wmv2"},
    {"mkv", "matroska", "aac", "h264"},
    {"mka", "matroska", "aac", nullptr},
    {"mp4", "mp4", "aac", "h264"},
    {"mov", "mov", "aac", "h264"},
    {"avi", "avi", "libmp3lame", "mpeg4"},
    {"amr", "amr", "libopencore_amrnb", nullptr, 8000, 1},
};

// Without a muxer the extension alone decides. With one, only its own rows are considered: "ogg"
// with extension "opus" gives the libopus row, and with an unlisted extension the libvorbis row.
// Null means the table has no advice, which WriteImpl can still handle when a muxer was named.
const FormatDefaults* DefaultsFor(const std::string& ext, const std::string& muxer)
{
    if (muxer.empty()) {
        for (const auto& f : kFormats)
            if (ext == f.ext) return &f;
        return nullptr;
    }
    // An explicit muxer: take its row, preferring the one of the same extension.
    const FormatDefaults* found = nullptr;
    for (const auto& f : kFormats) {
        if (muxer != f.muxer) continue;
        if (ext == f.ext) return &f;
        if (!found) found = &f;
    }
    return found;
}

// Resolves the table's "h264" to an encoder this build has. A null entry, as for audio-only
// formats, gives mpeg4; other names pass through.
std::string VideoEncoderName(const char* usual)
{
    std::string name = usual ? usual : "mpeg4";
    if (name == "h264") name = HasEncoder("libx264") ? "libx264" : "mpeg4";
    return name;
}

// ---- stream set-up --------------------------------------------------------------

struct OutStream {
    AVStream* st = nullptr;
    AVCodecContextPtr enc;
    int64_t next = 0;  // next frame's pts in the encoder's time base
    bool done = false;
};

// A codec without a descriptor counts as lossy, so AddAudio gives it a bit rate.
bool IsLossless(const AVCodec* c)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(c->id);
    return d && (d->props & AV_CODEC_PROP_LOSSLESS);
}

// Picks the rate: the wanted one if the encoder takes it; otherwise, when the
// caller left it open, the smallest supported rate at or above it (else the
// largest below).
bool ChooseRate(const AVCodec* codec, int wanted, bool explicitly, int& out, std::string& err)
{
    // Without a list of rates the encoder states no limit here, and the wanted rate is kept;
    // opening the encoder can still refuse it.
    out = wanted;
    if (!codec->supported_samplerates) return true;
    int above = 0, below = 0;
    // The list ends with 0 and need not be sorted, so the whole of it is scanned for the nearest
    // neighbours.
    for (const int* r = codec->supported_samplerates; *r; ++r) {
        if (*r == wanted) return true;
        if (*r > wanted && (above == 0 || *r < above)) above = *r;
        if (*r < wanted && *r > below) below = *r;
    }
    if (explicitly) {
        err = "encoder '" + std::string(codec->name) + "' does not take " + std::to_string(wanted) + " Hz";
        return false;
    }
    // For an encoder listing 48000, 24000, 16000, 12000 and 8000, a wanted 44100 becomes 48000,
    // and a wanted 96000, with nothing above it, also becomes 48000.
    out = above ? above : below;
    return out > 0;
}

// Matches by channel count, taking the first listed layout with that many channels. If none fits
// and the caller left the count open, the encoder's first layout is used and ConvertAudio mixes to
// it. An explicit count that does not fit is an error.
bool ChooseLayout(const AVCodec* codec, int wanted, bool explicitly, AVChannelLayout& out, std::string& err)
{
    if (codec->ch_layouts) {
        const AVChannelLayout* first = nullptr;
        // The list ends with a layout of zero channels.
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
            if (!first) first = l;
            if (l->nb_channels == wanted) return av_channel_layout_copy(&out, l) == 0;
        }
        if (explicitly || !first) {
            err = "encoder '" + std::string(codec->name) + "' does not take " + std::to_string(wanted) + " channels";
            return false;
        }
        return av_channel_layout_copy(&out, first) == 0;
    }
    // The encoder lists no layouts, so the usual one for the count is taken, such as stereo for 2.
    av_channel_layout_default(&out, wanted);
    return true;
}

// Opens the encoder and then creates its output stream. The caller must have set rate, size,
// format and time base before this call, since opening fixes them.
int OpenEncoder(AVFormatContext* oc, OutStream& os, const AVCodec* codec, AVDictionary** opts)
{
    // Containers such as MP4 and Matroska keep codec headers in their own header rather than in
    // the packets, and the encoder has to know that before it is opened.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) os.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    os.enc->flags |= AV_CODEC_FLAG_BITEXACT;
    os.enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    int r = avcodec_open2(os.enc.get(), codec, opts);
    if (r < 0) return r;
    os.st = avformat_new_stream(oc, nullptr);
    if (!os.st) return AVERROR(ENOMEM);
    // Copied after opening, because that is when the encoder fills in its extradata and frame
    // size.
    r = avcodec_parameters_from_context(os.st->codecpar, os.enc.get());
    // A wish the muxer may change when it writes the header, which is why WritePackets rescales
    // its timestamps.
    os.st->time_base = os.enc->time_base;
    return r;
}

bool AddAudio(AVFormatContext* oc, OutStream& os, const std::string& name, const AudioBuffer& audio,
              const WriteOptions& o, const FormatDefaults* defaults, std::string& err)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) {
        err = "audio encoder '" + name + "' is not available in this FFmpeg build";
        return false;
    }
    os.enc.reset(avcodec_alloc_context3(codec));
    if (!os.enc) return (err = "out of memory"), false;
    AVCodecContext* c = os.enc.get();
    // The format's fixed rate and channel count apply to its usual encoder only.
    const bool usual = defaults && defaults->audio && name == defaults->audio;
    // An explicit rate comes first, then the format's fixed rate, then the buffer's own. A 44100
    // Hz stereo buffer written to .amr with no options thus becomes 8000 Hz mono.
    int rate = o.sampleRate > 0 ? o.sampleRate : (usual && defaults->rate ? defaults->rate : audio.sampleRate);
    const int channels = o.channels > 0 ? o.channels : (usual && defaults->channels ? defaults->channels : audio.Channels());
    // The table's fixed values are checked here since ChooseRate and ChooseLayout see just what
    // the encoder itself lists.
    if (usual && defaults->rate && o.sampleRate > 0 && o.sampleRate != defaults->rate)
        return (err = "encoder '" + name + "' takes only " + std::to_string(defaults->rate) + " Hz"), false;
    if (usual && defaults->channels && o.channels > 0 && o.channels != defaults->channels)
        return (err = "encoder '" + name + "' takes only " + std::to_string(defaults->channels) + " channels"), false;
    // `rate` serves as both input and output, which works because the wanted value is passed by
    // copy.
    if (!ChooseRate(codec, rate, o.sampleRate > 0, rate, err)) return false;
    if (!ChooseLayout(codec, channels, o.channels > 0, c->ch_layout, err)) return false;
    c->sample_rate = rate;
    // Takes the first sample format the encoder lists; ConvertAudio later produces exactly that
    // one.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    // One tick is one sample, so a frame's timestamp equals its position in the converted buffer.
    c->time_base = AVRational{1, rate};
    // A lossless encoder gets no default rate, because its size follows from the signal.
    if (o.bitRate > 0)
        c->bit_rate = o.bitRate;
    else if (!IsLossless(codec))
        c->bit_rate = codec->id == AV_CODEC_ID_AMR_NB ? 12200 : 128000;
    const int r = OpenEncoder(oc, os, codec, nullptr);
    if (r < 0) {
        err = "cannot open audio encoder '" + name + "' at " + std::to_string(rate) + " Hz with " +
              std::to_string(c->ch_layout.nb_channels) + " channels: " + AvError(r);
        return false;
    }
    return true;
}

// Goes by the caller's order of preference, not the encoder's. If none of the preferred formats is
// listed, the encoder's first one is used; without a list the first preference is taken on trust.
// `preferred` must not be empty.
AVPixelFormat PickPixelFormat(const AVCodec* codec, std::initializer_list<AVPixelFormat> preferred)
{
    if (!codec->pix_fmts) return *preferred.begin();
    for (AVPixelFormat want : preferred)
        for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
            if (*p == want) return want;
    return codec->pix_fmts[0];
}

bool AddVideo(AVFormatContext* oc, OutStream& os, const std::string& name, const VideoSpec& v, std::string& err)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) {
        err = "video encoder '" + name + "' is not available in this FFmpeg build";
        return false;
    }
    if (v.width <= 0 || v.height <= 0 || v.fps <= 0) return (err = "bad video size or frame rate"), false;
    os.enc.reset(avcodec_alloc_context3(codec));
    if (!os.enc) return (err = "out of memory"), false;
    AVCodecContext* c = os.enc.get();
    // 4:2:0 formats need even sizes.
    c->width = (v.width + 1) & ~1;
    // An odd size grows by one: 65 becomes 66, and 64 stays. Drawing must therefore use the
    // encoder's size and not the one in VideoSpec.
    c->height = (v.height + 1) & ~1;
    c->pix_fmt = PickPixelFormat(codec, {AV_PIX_FMT_YUV420P});
    // One tick is one frame, so the frame number can serve as the timestamp.
    c->time_base = AVRational{1, v.fps};
    c->framerate = AVRational{v.fps, 1};
    // A key frame at least about once per second of video.
    c->gop_size = v.fps;
    // Without B-frames, packets leave the encoder in display order.
    c->max_b_frames = 0;
    // A single thread keeps the result independent of how many cores the machine has.
    c->thread_count = 1;
    if (v.bitRate > 0) c->bit_rate = v.bitRate;
    AVDictionary* opts = nullptr;
    if (name == "libx264") av_dict_set(&opts, "preset", "ultrafast", 0);
    const int r = OpenEncoder(oc, os, codec, &opts);
    // avcodec_open2 leaves options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&opts);
    if (r < 0) {
        err = "cannot open video encoder '" + name + "': " + AvError(r);
        return false;
    }
    return true;
}

// ---- pictures ---------------------------------------------------------------------

// Fills an RGB24 picture of the pattern at frame `index`.
void DrawPattern(std::vector<uint8_t>& rgb, int w, int h, VideoPattern pattern, int64_t index, int fps)
{
    static const uint8_t kBars[8][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                        {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {16, 16, 16}};
    // The square is a quarter of the height, at least 2 pixels: 60 for a height of 240.
    const int side = std::max(2, h / 4);
    // The square crosses the picture in two seconds and comes back.
    const double t = double(index) / fps;
    // A triangle wave from 0 to 1 and back over four seconds: t = 0 gives 0, t = 1 gives 0.5, t =
    // 2 gives 1 and t = 4 gives 0 again. At 320 x 240 the square's left edge is at 130 after one
    // second.
    const double tri = 1.0 - std::fabs(std::fmod(t / 2.0, 2.0) - 1.0);
    const int sx = int(tri * (w - side));
    // Bars keeps the square at mid-height; the other patterns move it along the diagonal.
    const int sy = pattern == VideoPattern::Bars ? (h - side) / 2 : int(tri * (h - side));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The caller must have sized `rgb` to w * h * 3 bytes, as nothing is grown here.
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const bool inSquare = x >= sx && x < sx + side && y >= sy && y < sy + side;
            if (pattern == VideoPattern::Bars) {
                // Eight equal columns: at width 320, x = 100 gives index 2. The limit of 7 keeps
                // the index inside the table.
                const uint8_t* c = kBars[std::min(7, x * 8 / std::max(1, w))];
                const uint8_t s = inSquare ? 255 : 0;
                p[0] = inSquare ? s : c[0];
                p[1] = inSquare ? s : c[1];
                p[2] = inSquare ? s : c[2];
            } else if (pattern == VideoPattern::Texture) {
                // A fixed hash of the scrolled 4x4 cell: the same every run.
                uint32_t hsh = uint32_t((x + int(index) * 3) / 4) * 0x9E3779B1u ^ uint32_t(y / 4) * 0x85EBCA77u;
                // The steps rely on unsigned 32-bit wrap-around. They mix the high bits down, so
                // that the low three bytes used as colours differ between neighbouring cells.
                hsh ^= hsh >> 15;
                hsh *= 0x2C1B3C6Du;
                hsh ^= hsh >> 12;
                p[0] = inSquare ? 255 : uint8_t(hsh);
                p[1] = inSquare ? 255 : uint8_t(hsh >> 8);
                p[2] = inSquare ? 255 : uint8_t(hsh >> 16);
            } else {
                p[0] = inSquare ? 230 : 128;
                p[1] = inSquare ? 40 : 128;
                p[2] = inSquare ? 40 : 128;
            }
        }
    }
}

// Converts a packed RGB24 picture into a new frame of the encoder's format, or returns null on
// failure. A new buffer is made per call because an encoder may keep a reference to an earlier
// frame. The caller sets the timestamp.
AVFramePtr RgbToFrame(const std::vector<uint8_t>& rgb, int w, int h, AVPixelFormat fmt, SwsContextPtr& sws)
{
    AVFramePtr f(av_frame_alloc());
    if (!f) return nullptr;
    f->format = fmt;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
    // sws_getCachedContext either returns the context it was given or frees it and makes another.
    // Ownership is released to it first, so that the handle does not free the same context a
    // second time.
    sws.reset(sws_getCachedContext(sws.release(), w, h, AV_PIX_FMT_RGB24, w, h, fmt, SWS_BICUBIC, nullptr,
                                   nullptr, nullptr));
    if (!sws) return nullptr;
    const uint8_t* src[1] = {rgb.data()};
    const int stride[1] = {3 * w};
    sws_scale(sws.get(), src, stride, 0, h, f->data, f->linesize);
    return f;
}

// Encodes a small gradient picture (PNG or JPEG) into one packet and adds the
// attached-picture stream that carries it.
bool AddCover(AVFormatContext* oc, CoverKind kind, int size, OutStream& os, AVPacketPtr& picture, std::string& err)
{
    const char* name = kind == CoverKind::Png ? "png" : "mjpeg";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) return (err = std::string("picture encoder '") + name + "' is not available"), false;
    // Rounds up to an even size of at least 8: 65 becomes 66 and 3 becomes 8. The minimum also
    // keeps the division by size - 1 below from being by zero.
    size = std::max(8, (size + 1) & ~1);
    AVCodecContextPtr enc(avcodec_alloc_context3(codec));
    if (!enc) return (err = "out of memory"), false;
    enc->width = enc->height = size;
    enc->pix_fmt = PickPixelFormat(codec, {AV_PIX_FMT_RGB24, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P});
    enc->time_base = AVRational{1, 25};
    enc->flags |= AV_CODEC_FLAG_BITEXACT;
    int r = avcodec_open2(enc.get(), codec, nullptr);
    if (r < 0) return (err = std::string("cannot open picture encoder '") + name + "': " + AvError(r)), false;

    std::vector<uint8_t> rgb(size_t(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size + x) * 3];
            // Red grows from left to right and green from top to bottom, both reaching 255 at the
            // last pixel; blue alternates in 8-pixel squares.
            p[0] = uint8_t(x * 255 / (size - 1));
            p[1] = uint8_t(y * 255 / (size - 1));
            p[2] = uint8_t(((x / 8 + y / 8) & 1) ? 200 : 60);
        }
    SwsContextPtr sws;
    AVFramePtr frame = RgbToFrame(rgb, size, size, enc->pix_fmt, sws);
    if (!frame) return (err = "cannot convert the cover picture"), false;
    frame->pts = 0;
    picture.reset(av_packet_alloc());
    // The null frame tells the encoder that no more pictures follow, so the single packet is due
    // even from one that delays its output.
    if ((r = avcodec_send_frame(enc.get(), frame.get())) < 0 || (r = avcodec_send_frame(enc.get(), nullptr)) < 0 ||
        (r = avcodec_receive_packet(enc.get(), picture.get())) < 0)
        return (err = std::string("cannot encode the cover picture: ") + AvError(r)), false;

    os.st = avformat_new_stream(oc, nullptr);
    if (!os.st) return (err = "out of memory"), false;
    avcodec_parameters_from_context(os.st->codecpar, enc.get());
    if (std::string(oc->oformat->name) == "matroska" || std::string(oc->oformat->name) == "webm") {
        // Matroska keeps cover art as a file attachment, not as a picture stream.
        AVCodecParameters* par = os.st->codecpar;
        par->codec_type = AVMEDIA_TYPE_ATTACHMENT;
        // Allocated with FFmpeg's allocator because the codec parameters own extradata and free it
        // with av_free. The zeroed padding is there for parsers that read a little past the end.
        par->extradata = static_cast<uint8_t*>(av_mallocz(size_t(picture->size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata) return (err = "out of memory"), false;
        std::copy(picture->data, picture->data + picture->size, par->extradata);
        par->extradata_size = picture->size;
        const bool png = kind == CoverKind::Png;
        // The Matroska muxer needs a file name and a MIME type for an attachment.
        av_dict_set(&os.st->metadata, "filename", png ? "cover.png" : "cover.jpg", 0);
        av_dict_set(&os.st->metadata, "mimetype", png ? "image/png" : "image/jpeg", 0);
        // An empty handle tells WriteImpl that the picture already travels in the header.
        picture.reset();  // nothing to write as a packet
        return true;
    }
    // This flag marks the stream as a cover, so that muxers and readers do not take it for a
    // one-frame film.
    os.st->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    os.st->time_base = AVRational{1, 90000};
    av_dict_set(&os.st->metadata, "title", "Cover", 0);
    av_dict_set(&os.st->metadata, "comment", "Cover (front)", 0);
    return true;
}

// The muxers that store an attached picture as cover art that readers find again.
bool CoverAllowed(const std::string& muxer)
{
    for (const char* m : {"mp3", "flac", "ipod", "mp4", "mov", "matroska", "webm"})
        if (muxer == m) return true;
    return false;
}

// ---- the encode-and-mux loop --------------------------------------------------------

int WritePackets(AVFormatContext* oc, OutStream& os, AVPacket* pkt)
{
    for (;;) {
        int r = avcodec_receive_packet(os.enc.get(), pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
        if (r < 0) return r;
        // Encoder ticks become the muxer's ticks: frame 1 at 1/25 second is 40 in a time base of
        // 1/1000. Without this step the file would play at the wrong speed.
        av_packet_rescale_ts(pkt, os.enc->time_base, os.st->time_base);
        pkt->stream_index = os.st->index;
        // The muxer may hold the packet back until the other stream catches up. The call leaves
        // `pkt` blank, so the same packet can be used again.
        r = av_interleaved_write_frame(oc, pkt);  // takes the packet's data
        if (r < 0) return r;
    }
}

// Sends one frame (nullptr drains) and writes what comes out.
int Encode(AVFormatContext* oc, OutStream& os, AVFrame* frame, AVPacket* pkt)
{
    int r = avcodec_send_frame(os.enc.get(), frame);
    if (r < 0) return r;
    return WritePackets(oc, os, pkt);
}

// The whole audio buffer converted to the encoder's format, rate and layout.
struct ConvertedAudio {
    uint8_t** data = nullptr;
    int frames = 0;
    int channels = 0;
    AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
    ~ConvertedAudio()
    {
        if (data) av_freep(&data[0]);
        av_freep(&data);
    }
};

// Fills `out` with samples the opened encoder can take directly, in a single conversion and a
// flush. The encoder must be open, because its layout, format and rate are the target.
bool ConvertAudio(const AudioBuffer& in, const AVCodecContext* enc, ConvertedAudio& out, std::string& err)
{
    AVChannelLayout inLayout;
    // The buffer knows just its number of channels, so the usual layout for that count is assumed.
    av_channel_layout_default(&inLayout, in.Channels());
    SwrContext* raw = nullptr;
    // FFmpeg 5.1 declares the layouts non-const but only reads them.
    int r = swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&enc->ch_layout), enc->sample_fmt, enc->sample_rate, &inLayout,
                                AV_SAMPLE_FMT_FLTP, in.sampleRate, 0, nullptr);
    SwrContextPtr swr(raw);
    av_channel_layout_uninit(&inLayout);
    if (r < 0 || (r = swr_init(swr.get())) < 0) return (err = "cannot set up the resampler: " + AvError(r)), false;

    const int inFrames = static_cast<int>(in.Frames());
    // Rounded up, with 256 spare frames for what the resampler may add: 44100 frames from 44100 to
    // 48000 Hz give room for 48256. The result is trimmed to 48000 at the end.
    const int capacity = static_cast<int>(av_rescale_rnd(inFrames, enc->sample_rate, in.sampleRate, AV_ROUND_UP)) + 256;
    out.channels = enc->ch_layout.nb_channels;
    out.fmt = enc->sample_fmt;
    r = av_samples_alloc_array_and_samples(&out.data, nullptr, out.channels, capacity, out.fmt, 0);
    if (r < 0) return (err = "out of memory"), false;

    std::vector<const uint8_t*> src;
    // The source is planar float, one pointer per channel.
    for (const auto& ch : in.channels) src.push_back(reinterpret_cast<const uint8_t*>(ch.data()));
    r = swr_convert(swr.get(), out.data, capacity, src.data(), inFrames);
    if (r < 0) return (err = "resampling failed: " + AvError(r)), false;
    out.frames = r;
    // Drain what the resampler still holds.
    std::vector<uint8_t*> tail(size_t(out.channels));
    const int bps = av_get_bytes_per_sample(out.fmt);
    const bool planar = av_sample_fmt_is_planar(out.fmt);
    // Points behind the samples written so far. Planar formats advance in each plane, interleaved
    // ones in the single plane by all channels: 1000 frames of 16-bit stereo are 1000 * 2 * 2 =
    // 4000 bytes.
    for (int c = 0; c < (planar ? out.channels : 1); ++c)
        tail[size_t(c)] = out.data[c] + size_t(out.frames) * bps * (planar ? 1 : out.channels);
    // Null input makes the resampler give out its delayed samples. The capacity is reduced by what
    // is already filled, so that the tail stays inside the buffer.
    r = swr_convert(swr.get(), tail.data(), capacity - out.frames, nullptr, 0);
    if (r < 0) return (err = "resampling failed: " + AvError(r)), false;
    out.frames += r;
    // Keep exactly the length the input asks for, so durations stay exact.
    out.frames = std::min(out.frames, static_cast<int>(av_rescale(inFrames, enc->sample_rate, in.sampleRate)));
    return true;
}

// Copies the next piece of the converted audio into a frame of its own. With 2500 frames and a
// frame size of 1024 the pieces are 1024, 1024 and 452. `pos` must lie below a.frames, which the
// `done` flag in WriteImpl takes care of.
AVFramePtr NextAudioFrame(const ConvertedAudio& a, const AVCodecContext* enc, int frameSize, int64_t pos)
{
    const int n = static_cast<int>(std::min<int64_t>(frameSize, a.frames - pos));
    AVFramePtr f(av_frame_alloc());
    if (!f) return nullptr;
    f->nb_samples = n;
    f->format = enc->sample_fmt;
    f->sample_rate = enc->sample_rate;
    if (av_channel_layout_copy(&f->ch_layout, &enc->ch_layout) < 0 || av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    av_samples_copy(f->data, a.data, 0, static_cast<int>(pos), n, a.channels, a.fmt);
    f->pts = pos;
    return f;
}

// A null `audio` asks for video alone, lasting `videoSeconds`; with audio given, the audio sets
// the length and `videoSeconds` is ignored. The checks and the encoder set-up come before the file
// is opened, so an error there leaves a file already at the path as it was.
bool WriteImpl(const std::string& path, const AudioBuffer* audio, double videoSeconds, const WriteOptions& o,
               std::string& err, bool& created)
{
    const std::string ext = Extension(path);
    const FormatDefaults* defaults = DefaultsFor(ext, o.format);
    const std::string muxer = !o.format.empty() ? o.format : defaults ? defaults->muxer : "";
    if (muxer.empty()) return (err = "no output format known for the extension '." + ext + "'"), false;
    if (!HasMuxer(muxer)) return (err = "muxer '" + muxer + "' is not available in this FFmpeg build"), false;
    if (audio && (audio->Channels() < 1 || audio->sampleRate <= 0))
        return (err = "the audio buffer has no channels or no sample rate"), false;
    // The converter reads the same number of samples from every channel, so a shorter one would be
    // read past its end.
    if (audio)
        for (const auto& ch : audio->channels)
            if (ch.size() != audio->Frames()) return (err = "the audio buffer's channels differ in length"), false;

    AVFormatContext* rawOc = nullptr;
    int r = avformat_alloc_output_context2(&rawOc, nullptr, muxer.c_str(), path.c_str());
    OutputPtr oc(rawOc);
    if (r < 0 || !oc) return (err = "cannot create a '" + muxer + "' output: " + AvError(r)), false;
    // Keeps version strings and random identifiers out of the container, as the matching codec
    // flag does for the encoders.
    oc->flags |= AVFMT_FLAG_BITEXACT;

    OutStream a, v, cover;
    AVPacketPtr picture;
    if (audio) {
        // The encoder comes from the options, then from the table row, then from the muxer's own
        // default. The last step serves muxers that have no table row.
        std::string name = o.audioCodec;
        if (name.empty() && defaults && defaults->audio) name = defaults->audio;
        if (name.empty() && oc->oformat->audio_codec != AV_CODEC_ID_NONE)
            if (const AVCodec* c = avcodec_find_encoder(oc->oformat->audio_codec)) name = c->name;
        if (name.empty()) return (err = "no audio encoder known for '" + muxer + "'"), false;
        if (!AddAudio(oc.get(), a, name, *audio, o, defaults, err)) return false;
    }
    // Without audio a video stream is added whatever `withVideo` says, since the file would
    // otherwise have no content.
    if (o.withVideo || !audio) {
        std::string name = o.video.codec;
        if (name.empty()) name = VideoEncoderName(defaults ? defaults->video : nullptr);
        if (!AddVideo(oc.get(), v, name, o.video, err)) return false;
    }
    if (o.cover != CoverKind::None && !CoverAllowed(oc->oformat->name))
        return (err = "cover pictures are not supported in '" + muxer + "' files"), false;
    if (o.cover != CoverKind::None && !AddCover(oc.get(), o.cover, o.coverSize, cover, picture, err)) return false;

    const Tags& t = o.tags;
    const std::pair<const char*, const std::string*> tags[] = {
        {"title", &t.title}, {"artist", &t.artist}, {"album", &t.album}, {"genre", &t.genre}, {"date", &t.date}};
    for (const auto& [key, value] : tags) {
        if (value->empty()) continue;
        av_dict_set(&oc->metadata, key, value->c_str(), 0);
        // Ogg keeps its comments per stream.
        if (muxer == "ogg" && a.st) av_dict_set(&a.st->metadata, key, value->c_str(), 0);
    }

    // Opening for writing empties an existing file. Muxers flagged AVFMT_NOFILE do their own input
    // and output and get no handle here.
    if (!(oc->oformat->flags & AVFMT_NOFILE) && (r = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return (err = "cannot create '" + path + "': " + AvError(r)), false;
    // From here on a failure makes Finish delete the path.
    created = true;
    // Streams and tags must be complete by now, and the muxer may change the streams' time bases
    // in this call.
    if ((r = avformat_write_header(oc.get(), nullptr)) < 0)
        return (err = "the '" + muxer + "' muxer refused the streams: " + AvError(r)), false;

    AVPacketPtr pkt(av_packet_alloc());
    if (!pkt) return (err = "out of memory"), false;
    // Empty when there is no cover or when it is stored as an attachment. The single packet goes
    // in ahead of the audio and video packets.
    if (picture) {
        picture->stream_index = cover.st->index;
        picture->pts = picture->dts = 0;
        picture->flags |= AV_PKT_FLAG_KEY;
        if ((r = av_interleaved_write_frame(oc.get(), picture.get())) < 0)
            return (err = "cannot write the cover picture: " + AvError(r)), false;
    }

    ConvertedAudio converted;
    // Used for encoders that take frames of any length, such as PCM, which report a frame size of
    // 0.
    int frameSize = 1024;
    if (a.enc) {
        if (!ConvertAudio(*audio, a.enc.get(), converted, err)) return false;
        // An encoder with a fixed frame size, such as AAC or MP3, refuses longer frames, so its
        // own size replaces the default.
        if (a.enc->frame_size > 0 && !(a.enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            frameSize = a.enc->frame_size;
        // An empty buffer has no frame to send, so its stream goes straight to draining.
        a.done = converted.frames == 0;
    }
    int64_t videoFrames = 0;
    std::vector<uint8_t> rgb;
    SwsContextPtr sws;
    if (v.enc) {
        const double seconds = audio ? audio->Duration() : videoSeconds;
        // Rounded to the nearest frame, with at least one: 2 seconds at 25 fps are 50 frames, and
        // 0.01 seconds still gives 1.
        videoFrames = std::max<int64_t>(1, std::llround(seconds * o.video.fps));
        rgb.resize(size_t(v.enc->width) * v.enc->height * 3);
    }
    // A stream that does not exist counts as finished, which also keeps the comparison below from
    // using its null encoder.
    v.done = !v.enc;
    a.done = a.done || !a.enc;

    while (!a.done || !v.done) {
        // Feed whichever stream is behind, so the muxer can interleave.
        const bool audioNext =
            !a.done && (v.done || av_compare_ts(a.next, a.enc->time_base, v.next, v.enc->time_base) <= 0);
        OutStream& s = audioNext ? a : v;
        AVFramePtr frame;
        if (audioNext) {
            frame = NextAudioFrame(converted, a.enc.get(), frameSize, a.next);
            // Advances by the frame's real length, so the short last frame lands exactly on the
            // end of the converted audio.
            if (frame) a.next += frame->nb_samples;
        } else {
            DrawPattern(rgb, v.enc->width, v.enc->height, o.video.pattern, v.next, o.video.fps);
            frame = RgbToFrame(rgb, v.enc->width, v.enc->height, v.enc->pix_fmt, sws);
            if (frame) frame->pts = v.next++;
        }
        if (!frame) return (err = "cannot make a frame"), false;
        if ((r = Encode(oc.get(), s, frame.get(), pkt.get())) < 0)
            return (err = std::string("encoding ") + (audioNext ? "audio" : "video") + " failed: " + AvError(r)),
                   false;
        if (audioNext && a.next >= converted.frames) a.done = true;
        if (!audioNext && v.next >= videoFrames) v.done = true;
    }
    // Encoders may hold back frames until they are told that the input is over. Their last packets
    // have to be written before the trailer, which completes the file's index.
    for (OutStream* s : {&a, &v})
        if (s->enc && (r = Encode(oc.get(), *s, nullptr, pkt.get())) < 0)
            return (err = "draining the encoder failed: " + AvError(r)), false;
    if ((r = av_write_trailer(oc.get())) < 0) return (err = "cannot finish the file: " + AvError(r)), false;
    // Closed explicitly because buffered data may still be written here, and a full disk would
    // otherwise go unnoticed.
    if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE) && (r = avio_closep(&oc->pb)) < 0)
        return (err = "cannot close '" + path + "': " + AvError(r)), false;
    return true;
}

// A failed write leaves no partial file behind (only ever one it created itself).
bool Finish(bool ok, bool created, const std::string& path, const std::string& err, std::string* error)
{
    if (!ok) {
        if (created) std::remove(path.c_str());
        if (error) *error = path + ": " + err;
    }
    return ok;
}

}  // namespace

// ---- public entry points ------------------------------------------------------------

bool HasEncoder(const std::string& name)
{
    return avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

bool HasMuxer(const std::string& name)
{
    // With no file name or MIME type given, the muxer's short name alone decides the match.
    return av_guess_format(name.c_str(), nullptr, nullptr) != nullptr;
}

void QuietFfmpegLog()
{
    av_log_set_level(AV_LOG_ERROR);
}

bool WriteMedia(const std::string& path, const AudioBuffer& audio, const WriteOptions& options, std::string* error)
{
    std::string err;
    bool created = false;
    // The 0 for the video length is unused here, since audio is given.
    const bool ok = WriteImpl(path, &audio, 0, options, err, created);
    return Finish(ok, created, path, err, error);
}

bool WriteMedia(const std::string& path, const Mix& mix, const WriteOptions& options, std::string* error)
{
    return WriteMedia(path, Render(mix), options, error);
}

bool WriteVideoOnly(const std::string& path, double seconds, const WriteOptions& options, std::string* error)
{
    std::string err;
    bool created = false;
    // Written so that a NaN length fails too, as comparisons with NaN are false. `created` is then
    // still false, so Finish reports the error without removing anything.
    bool ok = seconds > 0;
    if (!ok)
        err = "a video needs a positive length";
    else
        ok = WriteImpl(path, nullptr, seconds, options, err, created);
    return Finish(ok, created, path, err, error);
}

}  // namespace bvtest
