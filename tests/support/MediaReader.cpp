// Reads media files back for checking: stream kinds and parameters, tags, and
// the first audio stream decoded to float samples.
#include "MediaFixture.h"

#include "AvHandles.h"
#include "AvText.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

namespace bvtest {

namespace {

using namespace av;

using InputPtr = AVInputFormatContextPtr;

// Reads a media file back through FFmpeg so a test can compare it with what was written. Probe,
// DecodeAudio and DecodeVideoFrame share no state: they go through OpenInput, which opens the file
// and then reads the stream information the codec parameters depend on. Probe copies container and
// stream facts into plain structs, while the two decoders run a loop of reading a packet, sending
// it to the decoder and receiving frames, then send a null packet to get the frames still held
// back. Failures come back as false, with a message if the caller passed a string.
bool OpenInput(const std::string& path, InputPtr& ic, std::string& err)
{
    AVFormatContext* raw = nullptr;
    int r = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (r < 0) return (err = path + ": cannot open: " + AvError(r)), false;
    ic.reset(raw);
    if ((r = avformat_find_stream_info(ic.get(), nullptr)) < 0)
        return (err = path + ": cannot read the stream information: " + AvError(r)), false;
    return true;
}

// Walks the whole dictionary: an empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and
// passing the previous entry back in continues the walk after it. Keys are lower-cased before
// insertion, so "TITLE" and "title" fall together and the earlier one stays.
void AddTags(std::map<std::string, std::string>& out, const AVDictionary* d)
{
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = e->key;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        out.emplace(key, e->value);  // the first one wins: container before stream
    }
}

// Types without a case of their own, including FFmpeg's unknown type, become Other.
StreamKind KindOf(AVMediaType t)
{
    switch (t) {
    case AVMEDIA_TYPE_AUDIO: return StreamKind::Audio;
    case AVMEDIA_TYPE_VIDEO: return StreamKind::Video;
    case AVMEDIA_TYPE_SUBTITLE: return StreamKind::Subtitle;
    case AVMEDIA_TYPE_DATA: return StreamKind::Data;
    case AVMEDIA_TYPE_ATTACHMENT: return StreamKind::Attachment;
    default: return StreamKind::Other;
    }
}

}  // namespace

// Compares the kind alone, so an MP3 with one song and a cover counts one Audio and one Video.
int ProbeInfo::Count(StreamKind kind) const
{
    return static_cast<int>(std::count_if(streams.begin(), streams.end(), [&](const StreamInfo& s) { return s.kind == kind; }));
}

// With the default argument a cover is passed over when looking for Video; pass true to find the
// cover itself. The pointer refers into `streams`, so it goes stale once that vector changes or
// the ProbeInfo is destroyed.
const StreamInfo* ProbeInfo::First(StreamKind kind, bool attachedPicture) const
{
    for (const StreamInfo& s : streams)
        if (s.kind == kind && s.attachedPicture == attachedPicture) return &s;
    return nullptr;
}

// The key must be given in lower case, because AddTags stored it that way and nothing is folded
// here.
std::string ProbeInfo::Tag(const std::string& key) const
{
    auto it = tags.find(key);
    return it == tags.end() ? std::string() : it->second;
}

bool Probe(const std::string& path, ProbeInfo& info, std::string* error)
{
    // Cleared before opening, so a failed probe does not leave the results of an earlier file
    // behind.
    info = ProbeInfo{};
    InputPtr ic;
    std::string err;
    if (!OpenInput(path, ic, err)) {
        if (error) *error = err;
        return false;
    }
    info.format = ic->iformat->name;
    // The container's duration is in AV_TIME_BASE units, microseconds: 3000000 becomes 3.0
    // seconds. Unknown or non-positive values leave the 0 that stands for unknown.
    if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0) info.duration = double(ic->duration) / AV_TIME_BASE;
    // Must run before the stream tags are added below, since the first value stored for a key is
    // the one kept.
    AddTags(info.tags, ic->metadata);
    bool audioTags = false;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const AVCodecParameters* p = st->codecpar;
        StreamInfo s;
        s.kind = KindOf(p->codec_type);
        s.codec = avcodec_get_name(p->codec_id);
        s.channels = p->ch_layout.nb_channels;
        s.sampleRate = p->sample_rate;
        s.bitRate = p->bit_rate;
        s.width = p->width;
        s.height = p->height;
        s.attachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        // A stream counts in its own time base, unlike the container: 132300 ticks of 1/44100 give
        // 3.0 seconds.
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) s.duration = double(st->duration) * av_q2d(st->time_base);
        // Formats such as Ogg keep their tags on the stream, so those of the first audio stream
        // fill in what the container did not give. Later audio streams are left out, as their
        // titles would describe something else.
        if (s.kind == StreamKind::Audio && !audioTags) {
            AddTags(info.tags, st->metadata);
            audioTags = true;
        }
        info.streams.push_back(s);
    }
    return true;
}

bool DecodeAudio(const std::string& path, AudioBuffer& out, std::string* error)
{
    out = AudioBuffer{};
    std::string err;
    auto fail = [&](const std::string& msg) {
        if (error) *error = msg;
        return false;
    };
    InputPtr ic;
    if (!OpenInput(path, ic, err)) return fail(err);
    const AVCodec* codec = nullptr;
    // With no stream asked for, FFmpeg ranks the audio streams itself, so the choice need not be
    // the one with the lowest index. The call also returns the matching decoder.
    const int index = av_find_best_stream(ic.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return fail(path + ": no decodable audio stream");
    AVCodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec) return fail("out of memory");
    int r = avcodec_parameters_to_context(dec.get(), ic->streams[index]->codecpar);
    if (r >= 0) r = avcodec_open2(dec.get(), codec, nullptr);
    if (r < 0) return fail(path + ": cannot open the decoder: " + AvError(r));

    AVPacketPtr pkt(av_packet_alloc());
    AVFramePtr frame(av_frame_alloc());
    SwrContextPtr swr;
    if (!pkt || !frame) return fail("out of memory");

    // Converts each decoded frame to float planar and appends it.
    auto take = [&](AVFrame* f) -> int {
        // The converter is built from the first decoded frame, whose sample format is then known
        // for certain. Input and output share the rate and layout, so just the sample format
        // changes and no samples are held back by resampling.
        if (!swr) {
            SwrContext* raw = nullptr;
            int rr = swr_alloc_set_opts2(&raw, &f->ch_layout, AV_SAMPLE_FMT_FLTP, f->sample_rate, &f->ch_layout,
                                         AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
            // Handed over before the result is checked, so the context is released when swr_init
            // fails too.
            swr.reset(raw);
            if (rr < 0 || (rr = swr_init(swr.get())) < 0) return rr;
            out.sampleRate = f->sample_rate;
            out.channels.assign(size_t(f->ch_layout.nb_channels), {});
        }
        // `out` has a fixed number of channel vectors from the first frame on; a stream that
        // changes its channel count midway is reported as invalid data.
        if (f->ch_layout.nb_channels != out.Channels()) return AVERROR_INVALIDDATA;
        const size_t have = out.Frames();
        for (auto& c : out.channels) c.resize(have + size_t(f->nb_samples));
        std::vector<uint8_t*> dst;
        // The pointers are taken after the vectors have grown, because resizing may move their
        // storage. With 1024 samples already there, each one points at sample 1024.
        for (auto& c : out.channels) dst.push_back(reinterpret_cast<uint8_t*>(c.data() + have));
        // extended_data is used since planar audio with more than eight channels does not fit in
        // the frame's fixed `data` array.
        const int got = swr_convert(swr.get(), dst.data(), f->nb_samples, const_cast<const uint8_t**>(f->extended_data),
                                    f->nb_samples);
        if (got < 0) return got;
        // Cuts the channels back to the samples really delivered, so no zero padding is left at
        // the end.
        for (auto& c : out.channels) c.resize(have + size_t(got));
        return 0;
    };
    // Takes frames until the decoder wants more input (EAGAIN) or is fully flushed (EOF); both are
    // the normal end and give 0.
    auto drain = [&]() -> int {
        for (;;) {
            int rr = avcodec_receive_frame(dec.get(), frame.get());
            if (rr == AVERROR(EAGAIN) || rr == AVERROR_EOF) return 0;
            if (rr < 0) return rr;
            rr = take(frame.get());
            av_frame_unref(frame.get());
            if (rr < 0) return rr;
        }
    };
    while ((r = av_read_frame(ic.get(), pkt.get())) >= 0) {
        if (pkt->stream_index == index) {
            r = avcodec_send_packet(dec.get(), pkt.get());
            av_packet_unref(pkt.get());
            if (r < 0 && r != AVERROR(EAGAIN)) return fail(path + ": decoding failed: " + AvError(r));
            if ((r = drain()) < 0) return fail(path + ": decoding failed: " + AvError(r));
        } else {
            av_packet_unref(pkt.get());
        }
    }
    // The loop stops on any negative code; just the end of file means the whole stream was read.
    if (r != AVERROR_EOF) return fail(path + ": reading failed: " + AvError(r));
    // A null packet switches the decoder to flushing, which releases frames it still delays.
    // Without it the end of the audio could be missing.
    avcodec_send_packet(dec.get(), nullptr);
    if ((r = drain()) < 0) return fail(path + ": decoding failed: " + AvError(r));
    // The channel vectors are created by the first frame, so zero channels means no frame came out
    // at all.
    if (out.Channels() == 0) return fail(path + ": the audio stream decoded to nothing");
    return true;
}

// Decodes from the start of the file without seeking and drops frames until one is late enough, so
// the cost grows with `seconds`. The optional width and height are set just when a frame is found.
bool DecodeVideoFrame(const std::string& path, double seconds, std::vector<uint8_t>& rgb, std::string* error,
                      int* width, int* height)
{
    rgb.clear();
    std::string err;
    auto fail = [&](const std::string& msg) {
        if (error) *error = msg;
        return false;
    };
    InputPtr ic;
    if (!OpenInput(path, ic, err)) return fail(err);
    int index = -1;
    for (unsigned i = 0; i < ic->nb_streams && index < 0; ++i) {
        const AVStream* st = ic->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            index = int(i);
    }
    if (index < 0) return fail(path + ": no video stream");
    const AVStream* st = ic->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return fail(path + ": no decoder for the video stream");
    AVCodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec) return fail("out of memory");
    int r = avcodec_parameters_to_context(dec.get(), st->codecpar);
    if (r >= 0) r = avcodec_open2(dec.get(), codec, nullptr);
    if (r < 0) return fail(path + ": cannot open the video decoder: " + AvError(r));
    AVPacketPtr pkt(av_packet_alloc());
    AVFramePtr frame(av_frame_alloc());
    if (!pkt || !frame) return fail("out of memory");

    // Returns 1 when the frame was taken, 0 to go on, < 0 on error.
    auto take = [&]() -> int {
        for (;;) {
            int rr = avcodec_receive_frame(dec.get(), frame.get());
            if (rr == AVERROR(EAGAIN) || rr == AVERROR_EOF) return 0;
            if (rr < 0) return rr;
            const int64_t ts = frame->best_effort_timestamp;
            // Time is measured from the stream's own start: in a 1/90000 time base with start
            // 3000, timestamp 93000 is 1.0 second. A frame without a timestamp counts as time 0.
            const double t = ts == AV_NOPTS_VALUE ? 0.0 : double(ts - (st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time)) * av_q2d(st->time_base);
            // The small tolerance accepts a frame whose time fell just short through rounding,
            // such as 0.9999999 when 1.0 is asked for.
            if (t + 1e-6 < seconds) {
                av_frame_unref(frame.get());
                continue;
            }
            const int w = frame->width, h = frame->height;
            const SwsContextPtr sws(sws_getContext(w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_RGB24,
                                                   SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!sws) return AVERROR(EINVAL);
            // Rows are packed without padding, so the stride is exactly 3 * w; a 160 x 120 frame
            // takes 57600 bytes.
            rgb.assign(size_t(w) * h * 3, 0);
            uint8_t* dst[1] = {rgb.data()};
            const int stride[1] = {3 * w};
            sws_scale(sws.get(), frame->data, frame->linesize, 0, h, dst, stride);
            if (width) *width = w;
            if (height) *height = h;
            return 1;
        }
    };
    int got = 0;
    while (!got && (r = av_read_frame(ic.get(), pkt.get())) >= 0) {
        if (pkt->stream_index == index) {
            r = avcodec_send_packet(dec.get(), pkt.get());
            if (r < 0 && r != AVERROR(EAGAIN)) {
                av_packet_unref(pkt.get());
                return fail(path + ": decoding failed: " + AvError(r));
            }
            got = take();
        }
        av_packet_unref(pkt.get());
        if (got < 0) return fail(path + ": decoding failed: " + AvError(got));
    }
    // The wanted frame may still sit inside the decoder when the packets run out, as can happen
    // with the last frames of a clip.
    if (!got) {
        avcodec_send_packet(dec.get(), nullptr);
        got = take();
    }
    // Here 0 means that the stream ended before the requested time.
    if (got <= 0) return fail(path + ": no video frame at " + std::to_string(seconds) + " s");
    return true;
}

}  // namespace bvtest
