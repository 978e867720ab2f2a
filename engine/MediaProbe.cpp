#include "MediaProbe.h"

#include "AvHandles.h"
#include "InputPolicy.h"
#include "MCCodecCaps.h"
#include "MCDeMuxerBase.h"
#include "MCMedia.h"
#include "MCString.h"
#include "MediaInfoQuery.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Seconds of a stream duration, never negative: a stream without a duration
// (or with a nonsensical one) reads as 0.
double StreamSeconds(const AVStream* st)
{
    if (st->duration == AV_NOPTS_VALUE || st->time_base.num <= 0 || st->time_base.den <= 0)
        return 0;
    const double s = double(av_rescale_q(st->duration, st->time_base, AVRational{1, 1000})) / 1000.0;
    return std::isfinite(s) && s > 0 ? s : 0;
}

double Finite(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

// An audio rate is implausible when FFmpeg has none, or when it is above the
// container's. The container's rate is known in whole kbit/s only, so the
// stream's is compared in that unit too: 44.1 kHz PCM at 1411.2 kbit/s in a
// 1411 kbit/s container is not above it.
bool AudioRateImplausible(double streamKbps, int64_t containerKbps)
{
    return !(streamKbps > 0) || std::floor(streamKbps) > double(containerKbps);
}

void CopyMetadata(const AVDictionary* dict, std::map<std::string, std::string>& out)
{
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
        out[e->key ? e->key : ""] = e->value ? e->value : "";
}

// Extensions of the containers for which FFmpeg usually leaves a stream's bit
// rate empty, or reports one above the container's rate, so that the fallbacks
// below ask MediaInfo: for these, MediaInfo starts reading the file as soon as
// the probe does. A wrong guess only costs the query program's time; an answer
// that is not needed is dropped.
bool MediaInfoLikelyNeeded(const char* path)
{
    // Not "m4v": most such files are MP4, whose rates FFmpeg knows. Nor WAV,
    // AIFF, AU, VOC, AMR or ADTS AAC: FFmpeg knows their rates too.
    static constexpr std::string_view kExtensions[] = {
        "asf", "avi", "caf",  "dat", "flac", "flv", "m2t", "m2ts", "m2v", "mka",  "mkv", "mod", "mpeg",
        "mpg", "mts", "mxf",  "oga", "ogg",  "ogv", "opus", "ps",  "rm",   "rmvb", "swf", "ts",  "vob",
        "webm", "wmv", "wtv", "wv",
    };
    const std::string ext = MCAsciiLower(GetFileExtension(path));
    for (std::string_view e : kExtensions)
        if (ext == e)
            return true;
    return false;
}

} // namespace

MediaProbe::MediaProbe() : m_demuxer(std::make_unique<MCDeMuxerBase>())
{
    m_demuxer->SetDurationQuery(MediaInfoDurationQuery());
}
MediaProbe::~MediaProbe() = default;

MCMedia* MediaProbe::Probe(const char* path)
{
    if (!path)
        return nullptr;
    m_path = MCUtf8ToWide(path);
    m_failure = 0;
    std::optional<MediaInfoAhead> ahead;
    if (MediaInfoLikelyNeeded(path)) {
        // What the file is is decided before MediaInfo reads it: a playlist
        // (an HLS list named .ts, say) is refused here, and MediaInfo never
        // gets to follow its entries.
        if (IsRefusedInputFile(path)) {
            m_failure = AVERROR(EPERM);
            return nullptr;
        }
        ahead.emplace(m_path);
    }
    const int opened = m_demuxer->InitDeMuxer(path, nullptr);
    if (opened < 0) {
        m_failure = opened;
        return nullptr;
    }
    return BuildMediaInfo();
}

AVStream* MediaProbe::StreamAt(int index) const
{
    const AVFormatContext* ctx = m_demuxer->FormatContext();
    if (!ctx || index < 0 || unsigned(index) >= ctx->nb_streams)
        return nullptr;
    return ctx->streams[index];
}

AVStream* MediaProbe::GetAudioStream() const { return StreamAt(m_demuxer->m_audioIndex); }
AVStream* MediaProbe::GetVideoStream() const { return StreamAt(m_demuxer->m_videoIndex); }
AVStream* MediaProbe::GetSubtitleStream() const { return StreamAt(m_demuxer->m_subtitleIndex); }

MCMedia* MediaProbe::BuildMediaInfo()
{
    auto* media = new MCMedia;
    media->path = m_path;
    media->fileSize = MCGetFileSizeW(m_path);

    AVFormatContext* ctx = m_demuxer->FormatContext();
    int64_t containerKbps = 0;
    if (ctx) {
        media->duration = ctx->duration == AV_NOPTS_VALUE ? -1.0 : double(ctx->duration) / 1000000.0;
        if (ctx->iformat && ctx->iformat->name) {
            media->formatName = MCAsciiLowerW(MCUtf8ToWide(ctx->iformat->name));
            media->formatNames = MCSplitString(media->formatName, L",");
            media->tagSet.SetFormatNames(ctx->iformat->name);
        }
        media->tagSet.ReadTags(ctx->metadata, true);
        containerKbps = ctx->bit_rate > 0 ? ctx->bit_rate / 1000 : 0;
    }

    if (AVStream* st = GetAudioStream()) {
        const AVCodecParameters* par = st->codecpar;
        MediaAudioInfo& a = media->audio;
        media->hasAudio = true;
        a.channels = par->ch_layout.nb_channels;
        a.bitRateKbps = double(par->bit_rate) / 1000.0;
        a.sampleRate = par->sample_rate;
        a.duration = StreamSeconds(st);
        a.timeBase = st->time_base;
        media->tagSet.ReadTags(st->metadata, true);
        a.codecId = par->codec_id;
        a.bitsPerSample = par->bits_per_raw_sample;
        CopyMetadata(st->metadata, a.tags);
    }

    if (AVStream* st = GetVideoStream()) {
        const AVCodecParameters* par = st->codecpar;
        MediaVideoInfo& v = media->video;
        media->hasVideo = true;
        v.codecName = MCUtf8ToWide(avcodec_get_name(par->codec_id));
        v.width = par->width;
        v.height = par->height;
        v.sampleAspectRatio = par->sample_aspect_ratio;
        v.sizeText = std::to_wstring(v.width) + L"x" + std::to_wstring(v.height);
        v.duration = StreamSeconds(st);
        v.frameRate = SanitizeFrameRate(st, av_guess_frame_rate(ctx, st, nullptr));
        // A real frame rate with a zero denominator gives no frame count.
        if (st->r_frame_rate.den > 0 && st->r_frame_rate.num > 0) {
            const double frames = v.duration / st->r_frame_rate.den * st->r_frame_rate.num;
            v.frameCount = std::isfinite(frames) && frames > 0 ? uint64_t(frames) : 0;
        }
        v.bitRateKbps = par->bit_rate / 1000;
        v.timeBase = st->time_base;
        v.codecId = par->codec_id;
        CopyMetadata(st->metadata, v.tags);
        const double rotation = GetStreamRotation(st);
        if (rotation != 0) {
            char text[64];
            std::snprintf(text, sizeof(text), "%lf", rotation);
            v.tags["rotate"] = text;
        }
    }

    if (GetSubtitleStream())
        media->hasSubtitle = true;

    // FFmpeg reports every container's year as "date" (it merges ID3v2.3's TYER
    // into it), while the tag set looks the date up under the container's own
    // key; without this an MP3's year would never be found.
    const std::wstring dateKey = media->tagSet.DateKey();
    auto& tags = media->tagSet.tags;
    if (dateKey != L"DATE" && !tags.count(dateKey) && tags.count(L"DATE"))
        tags[dateKey] = tags[L"DATE"];

    // Where FFmpeg is silent or implausible, MediaInfo is asked.
    if (AudioRateImplausible(media->audio.bitRateKbps, containerKbps)) {
        // MediaInfo's 0 means it has no value (it has none for FFmpeg-made
        // ADTS AAC, for one): a rate FFmpeg does know is kept then.
        const double mediaInfoKbps = Finite(MediaInfoGetAudioBitRate(m_path.c_str()));
        if (mediaInfoKbps > 0 || !(media->audio.bitRateKbps > 0))
            media->audio.bitRateKbps = mediaInfoKbps;
    }
    if (media->video.bitRateKbps < 1 || media->video.bitRateKbps > containerKbps) {
        // A file without pictures has no video bit rate for MediaInfo to find
        // either (it answers 0), so it is not asked: each question costs a
        // round trip to the query program.
        const int64_t ffmpegKbps = media->video.bitRateKbps;
        media->video.bitRateKbps = media->hasVideo ? MediaInfoGetVideoBitRate(m_path.c_str()) : 0;
        if (media->video.bitRateKbps < 1)
            media->video.bitRateKbps = containerKbps;
        // With neither MediaInfo nor the container knowing a rate, FFmpeg's
        // own is still better than none.
        if (media->video.bitRateKbps < 1 && ffmpegKbps >= 1)
            media->video.bitRateKbps = ffmpegKbps;
    }
    if (!(media->duration > 0) || !std::isfinite(media->duration)) {
        const double d = Finite(MediaInfoGetDuration(m_path.c_str()));
        media->duration = d;
        media->audio.duration = d;
        media->video.duration = d;
    }

    const bool usable = (media->hasAudio && media->audio.sampleRate != 0 && media->audio.channels != 0) ||
                        (media->hasVideo && media->video.width != 0 && media->video.height != 0) ||
                        media->hasSubtitle;
    if (!usable) {
        DeleteMediaRecord(media);
        return nullptr;
    }
    // An audio stream with nothing in it (a WAV header without data, say) is
    // no sound: the file is described, but as one without audio.
    if (media->hasAudio && !(media->duration > 0) && !StreamHoldsPackets(m_demuxer->m_audioIndex))
        media->hasAudio = false;
    return media;
}

bool MediaProbe::StreamHoldsPackets(int index)
{
    // Reading ends at the first packet of the stream; a file whose first
    // packets all belong to other streams is given the benefit of the doubt.
    constexpr int kMaxPackets = 256;
    AVFormatContext* ctx = m_demuxer->FormatContext();
    if (!ctx || index < 0)
        return false;
    const AVPacketPtr owner(av_packet_alloc());
    AVPacket* pkt = owner.get();
    if (!pkt)
        return true;
    bool holds = false;
    int read = 0;
    for (; read < kMaxPackets && !holds; ++read) {
        const int ret = av_read_frame(ctx, pkt);
        if (ret == AVERROR_EOF)
            break;
        holds = ret < 0 || (pkt->stream_index == index && pkt->size > 0);
        av_packet_unref(pkt);
    }
    return holds || read == kMaxPackets;
}
