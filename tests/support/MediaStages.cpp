/*
 * Sets up the media library's demuxer, decoder and muxer classes for tests, either to open an
 * input for decoding or to copy streams into a new file. A copy adds the output streams, lets the
 * caller's hook alter them, sets metadata and writes the header, then moves packets over and
 * closes with the trailer. That order matters because the header fixes what was set up before it.
 * WriteRotatedCopy is such a copy with a hook that attaches a display matrix.
 */
#include "MediaStages.h"

#include "AvHandles.h"
#include "AvText.h"

#include <vector>

extern "C" {
#include <libavutil/display.h>
}

namespace bvtest {

namespace {

// For failures inside a library stage, which keeps its own record of the step and message.
// Returning the code unchanged lets callers report and return in one statement.
int Failed(int code, const EngineErrorRecord& record, std::string* error)
{
    if (error)
        *error = record.where + ": " + record.message;
    return code;
}

// For failures of direct FFmpeg calls, where the code itself is turned into the message.
int Failed(int code, const std::string& text, std::string* error)
{
    if (error)
        *error = text + ": " + av::AvError(code);
    return code;
}

}  // namespace

int OpenDecodedInput(DecodedInput& input, const std::string& path, AVMediaType type, std::string* error)
{
    int ret = input.demuxer.InitDeMuxer(path.c_str(), nullptr);
    if (ret < 0)
        return Failed(ret, input.demuxer.m_error, error);
    // The demuxer has already chosen one stream per kind. A type other than video or audio falls
    // through to the subtitle index.
    input.index = type == AVMEDIA_TYPE_VIDEO   ? input.demuxer.m_videoIndex
                  : type == AVMEDIA_TYPE_AUDIO ? input.demuxer.m_audioIndex
                                               : input.demuxer.m_subtitleIndex;
    if (input.index < 0)
        return Failed(AVERROR_STREAM_NOT_FOUND, "no stream of that kind in " + path, error);
    const AVStream* st = input.demuxer.FormatContext()->streams[input.index];
    ret = input.decoder.InitDeCoder(st->codecpar, st->time_base, nullptr);
    return ret < 0 ? Failed(ret, input.decoder.m_error, error) : 0;
}

int CopyStreams(const std::string& in, const std::string& out, const StreamCopyOptions& options, std::string* error)
{
    MCDeMuxerBase demuxer;
    int ret = demuxer.InitDeMuxer(in.c_str(), nullptr);
    if (ret < 0)
        return Failed(ret, demuxer.m_error, error);
    MCMuxerBase muxer;
    ret = muxer.InitOutputFmt(out.c_str(), options.format);
    if (ret < 0)
        return Failed(ret, muxer.m_error, error);
    const AVFormatContext* ic = demuxer.FormatContext();
    // Maps input stream index to output stream index, with -1 for streams left out. Video is added
    // first, so an input with audio at 0 and video at 1 gives {1, 0}.
    std::vector<int> map(ic->nb_streams, -1);
    int count = 0;
    for (int idx : {demuxer.m_videoIndex, demuxer.m_audioIndex}) {
        if (idx < 0)
            continue;
        AVCodecParameters* par = avcodec_parameters_alloc();
        if (!par)
            return Failed(AVERROR(ENOMEM), "avcodec_parameters_alloc", error);
        ret = avcodec_parameters_copy(par, ic->streams[idx]->codecpar);
        AVRational tb = ic->streams[idx]->time_base;
        if (ret >= 0)
            ret = muxer.AddStream(par, &tb);
        // The temporary copy is freed whether or not the stream was added; from here on the
        // muxer's own stream is used.
        avcodec_parameters_free(&par);
        if (ret < 0)
            return Failed(ret, muxer.m_error, error);
        map[size_t(idx)] = ret;
        if (options.onStream)
            options.onStream(muxer.FormatContext()->streams[ret], ic->streams[idx]);
        ++count;
    }
    if (options.metadata) {
        ret = av_dict_copy(&muxer.FormatContext()->metadata, options.metadata, 0);
        if (ret < 0)
            return Failed(ret, "av_dict_copy", error);
    }
    ret = muxer.WriteHead(nullptr);
    if (ret < 0)
        return Failed(ret, muxer.m_error, error);
    AVPacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return Failed(AVERROR(ENOMEM), "av_packet_alloc", error);
    while ((ret = demuxer.GetStreamPacket(pkt.get())) == 0) {
        // Kept in a variable because stream_index is overwritten before the input's time base is
        // looked up.
        const int from = pkt->stream_index;
        if (from < 0 || size_t(from) >= map.size() || map[size_t(from)] < 0)
            continue;
        pkt->stream_index = map[size_t(from)];
        // The output time base is read per packet, after the header was written, since a muxer may
        // replace it at that point.
        av_packet_rescale_ts(pkt.get(), ic->streams[from]->time_base,
                             muxer.FormatContext()->streams[pkt->stream_index]->time_base);
        ret = muxer.WritePacket(pkt.get());
        if (ret < 0)
            return Failed(ret, muxer.m_error, error);
    }
    // A non-zero result other than the end of file is a reading error, so the trailer is not
    // written.
    if (ret != AVERROR_EOF)
        return Failed(ret, demuxer.m_error, error);
    ret = muxer.WriteTrailer();
    return ret < 0 ? Failed(ret, muxer.m_error, error) : count;
}

int WriteRotatedCopy(const std::string& in, const std::string& out, double clockwise, std::string* error)
{
    StreamCopyOptions options;
    options.onStream = [clockwise](AVStream* st, const AVStream*) {
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || clockwise == 0)
            return;
        // The display matrix is 3 x 3 32-bit integers, 36 bytes, in memory that belongs to the
        // stream.
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (matrix)
            av_display_rotation_set(matrix, clockwise);
    };
    return CopyStreams(in, out, options, error);
}

}  // namespace bvtest
