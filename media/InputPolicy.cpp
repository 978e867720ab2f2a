#include "InputPolicy.h"

#include "AvHandles.h"

#include <cstring>
#include <string>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

using IoOpenFn = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// The only protocol an input is read through; the engine's own byte sources
// (KUX) bring their I/O context and need none.
constexpr const char* kProtocols = "file";

// Demuxers that read their input as a list of other things to open.
constexpr std::string_view kRefused[] = {"concat", "dash", "hls", "imf", "rtp", "rtsp", "sdp"};

bool NameListHasRefused(const char* names)
{
    // A demuxer may carry several comma-separated names ("mov,mp4,...").
    std::string_view rest = names ? names : "";
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view one = rest.substr(0, comma);
        for (std::string_view r : kRefused)
            if (one == r)
                return true;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

// Every demuxer of this FFmpeg but the refused ones and the capture devices.
const std::string& AllowedDemuxers()
{
    static const std::string list = [] {
        std::string out;
        void* it = nullptr;
        while (const AVInputFormat* f = av_demuxer_iterate(&it)) {
            if (!f->name || NameListHasRefused(f->name))
                continue;
            if (f->priv_class && AV_IS_INPUT_DEVICE(f->priv_class->category))
                continue;
            if (!out.empty())
                out += ',';
            out += f->name;
        }
        return out;
    }();
    return list;
}

// libavformat's own opener, which every new context starts with.
IoOpenFn DefaultIoOpen()
{
    static const IoOpenFn fn = [] {
        const AVInputFormatContextPtr c(avformat_alloc_context());
        return c ? c->io_open : nullptr;
    }();
    return fn;
}

int OpenOnlyTheGivenUrl(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    const IoOpenFn open = DefaultIoOpen();
    if (!url || !s->url || std::strcmp(url, s->url) != 0 || !open) {
        av_log(s, AV_LOG_ERROR, "Refused to open '%s' on behalf of '%s'\n", url ? url : "", s->url ? s->url : "");
        return AVERROR(EPERM);
    }
    return open(s, pb, url, flags, options);
}

} // namespace

void RestrictInputContext(AVFormatContext* ctx)
{
    if (ctx)
        ctx->io_open = OpenOnlyTheGivenUrl;
}

void RestrictInputOptions(AVDictionary** options)
{
    av_dict_set(options, "protocol_whitelist", kProtocols, 0);
    av_dict_set(options, "format_whitelist", AllowedDemuxers().c_str(), 0);
}

bool IsRefusedDemuxer(const char* name) { return NameListHasRefused(name); }

int ExplainRefusedInput(const char* url, int code)
{
    return code == AVERROR(EINVAL) && IsRefusedInputFile(url) ? AVERROR(EPERM) : code;
}

bool IsRefusedInputFile(const char* url)
{
    if (!url || !*url)
        return false;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", kProtocols, 0);
    AVIOContext* pb = nullptr;
    const int opened = avio_open2(&pb, url, AVIO_FLAG_READ, nullptr, &opts);
    av_dict_free(&opts);
    if (opened < 0)
        return false;
    const AVIOContextPtr owner(pb);
    const AVInputFormat* fmt = nullptr;
    const int probed = av_probe_input_buffer2(pb, &fmt, url, nullptr, 0, 0);
    return probed >= 0 && fmt && IsRefusedDemuxer(fmt->name);
}
