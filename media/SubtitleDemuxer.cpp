/*
 * Reads one subtitle stream and turns it into a gapless run of canvases. Open comes first, then
 * OpenDecoder, then NextCanvas again and again. NextCanvas pulls subtitles through NextSubtitle
 * into m_next, a look-ahead of one, and moves each to m_current when its time has come. m_spanEnd
 * carries the end of one canvas over as the start of the next.
 */
#include "SubtitleDemuxer.h"

#include "AvHandles.h"

#include <cstring>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

SubtitleDemuxer::SubtitleDemuxer(std::string path) : m_path(std::move(path))
{
    std::memset(&m_current, 0, sizeof m_current);
    std::memset(&m_next, 0, sizeof m_next);
    // A failed allocation is reported later, by Open.
    m_packet.reset(av_packet_alloc());
}

SubtitleDemuxer::~SubtitleDemuxer()
{
    // The flags tell which of the two structs owns rectangles.
    if (m_hasCurrent)
        avsubtitle_free(&m_current);
    if (m_hasNext)
        avsubtitle_free(&m_next);
}

int SubtitleDemuxer::Open()
{
    if (!m_packet)
        return AVERROR(ENOMEM);
    const int ret = m_demuxer.InitDeMuxer(m_path.c_str(), nullptr);
    if (ret != 0)
        return ret;
    const AVFormatContext* fmt = m_demuxer.FormatContext();
    // An unknown or negative start counts as 0; NextSubtitle subtracts this value so that subtitle
    // times begin at zero.
    m_startTime = fmt->start_time == AV_NOPTS_VALUE || fmt->start_time < 0 ? 0 : fmt->start_time;
    m_streamIndex = m_demuxer.m_subtitleIndex;
    // The other streams are discarded, as only subtitle packets are wanted. A file without a
    // subtitle stream still opens; OpenDecoder reports it.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != m_streamIndex)
            m_demuxer.DiscardStream(i);
    return 0;
}

bool SubtitleDemuxer::IsNotTextSubtitle() const
{
    const AVFormatContext* fmt = m_demuxer.FormatContext();
    // True also comes back when there is no stream to look at, so it does not prove bitmaps;
    // OpenDecoder checks for those.
    if (!fmt || m_streamIndex < 0)
        return true;
    const AVCodecDescriptor* desc = avcodec_descriptor_get(fmt->streams[m_streamIndex]->codecpar->codec_id);
    return !desc || !(desc->props & AV_CODEC_PROP_TEXT_SUB);
}

int SubtitleDemuxer::OpenDecoder(int canvasWidth, int canvasHeight)
{
    const AVFormatContext* fmt = m_demuxer.FormatContext();
    if (!fmt || m_streamIndex < 0)
        return AVERROR_STREAM_NOT_FOUND;
    const AVStream* st = fmt->streams[m_streamIndex];
    const int ret = m_decoder.InitDeCoder(st->codecpar, st->time_base, nullptr);
    if (ret != 0)
        return ret;
    const AVCodecDescriptor* desc = m_decoder.CodecContext()->codec_descriptor;
    if (!desc)
        desc = avcodec_descriptor_get(m_decoder.CodecContext()->codec_id);
    if (!desc || !(desc->props & AV_CODEC_PROP_BITMAP_SUB))
        return AVERROR_FILTER_NOT_FOUND;
    m_canvasSize = {canvasWidth, canvasHeight};
    return 0;
}

int SubtitleDemuxer::NextSubtitle(AVSubtitle* sub)
{
    // Zeroed first, so that after an error or the end the caller holds nothing to free.
    std::memset(sub, 0, sizeof *sub);
    while (!m_drained) {
        int ret = m_demuxer.GetStreamPacket(m_packet.get());
        if (ret == AVERROR_EOF) {
            // Draining hands out the subtitle the decoder still holds back.
            m_drained = true;
            m_decoder.SendPacket(nullptr);
        } else if (ret < 0) {
            // m_drained stays false here, so a later call tries to read again.
            return ret;
        } else if (m_packet->stream_index != m_streamIndex || m_packet->size == 0) {
            // Empty packets are skipped because libavcodec takes an empty packet as the signal to
            // drain.
            av_packet_unref(m_packet.get());
            continue;
        } else {
            m_decoder.SendPacket(m_packet.get());
        }
        ret = m_decoder.ReceiveFrame(nullptr, sub);
        // Any other result means no subtitle from this packet, and the loop reads on. After
        // draining the loop ends, so at most one held-back subtitle comes out.
        if (ret == 0) {
            if (sub->pts != AV_NOPTS_VALUE)
                sub->pts -= m_startTime;
            return 0;
        }
    }
    return AVERROR_EOF;
}

void SubtitleDemuxer::Span(const AVSubtitle& sub, int64_t* start, int64_t* end) const
{
    // Display times are milliseconds relative to pts: pts 2000000 with 0 to 3000 gives 2000000 to
    // 5000000.
    const int64_t base = sub.pts == AV_NOPTS_VALUE ? 0 : sub.pts;
    const int64_t endMs = sub.end_display_time == 0xFFFFFFFFu ? 500 : sub.end_display_time;
    *start = base + int64_t(sub.start_display_time) * 1000;
    *end = base + endMs * 1000;
}

// With m_spanEnd at 0 and one subtitle from 2 s to 5 s, three calls give a blank canvas for 0 to 2
// s, the subtitle for 2 to 5 s, and a blank one from 5 s to INT64_MAX.
int SubtitleDemuxer::NextCanvas(AVFrame* canvas)
{
    if (!canvas)
        return AVERROR(EINVAL);
    // The timeline is a run of spans: each subtitle from its start to its end,
    // and transparent spans before, between and after them.
    const int64_t start = m_spanEnd;
    bool showSubtitle = false;
    for (;;) {
        // A read error returns before m_spanEnd changes, so the next call resumes at the same
        // time.
        if (!m_hasNext && !m_ended) {
            const int ret = NextSubtitle(&m_next);
            if (ret == 0)
                m_hasNext = true;
            else if (ret == AVERROR_EOF)
                m_ended = true;
            else
                return ret;
        }
        if (!m_hasNext) {
            m_spanEnd = INT64_MAX;
            break;
        }
        int64_t subStart, subEnd;
        Span(m_next, &subStart, &subEnd);
        if (subEnd <= start || subEnd <= subStart) {
            avsubtitle_free(&m_next);  // over before it could be seen
            m_hasNext = false;
            continue;
        }
        // A subtitle that overlaps the one before it waits for that one's end: 4 to 6 s after 2 to
        // 5 s is shown from 5 to 6 s.
        if (subStart <= start) {
            if (m_hasCurrent)
                avsubtitle_free(&m_current);
            m_current = m_next;
            m_hasCurrent = true;
            // The struct copy handed the rectangles to m_current; clearing m_next keeps them from
            // being freed twice.
            std::memset(&m_next, 0, sizeof m_next);
            m_hasNext = false;
            showSubtitle = true;
            m_spanEnd = subEnd;
        } else {
            // The gap before the subtitle becomes a blank span, and m_next waits for the next
            // call.
            m_spanEnd = subStart;
        }
        break;
    }
    int ret = 0;
    if (showSubtitle) {
        ret = Sub2VideoUpdate(m_canvasSize, &m_current, canvas);
        m_canvasBlank = false;
    } else if (!m_canvasBlank || !canvas->buf[0]) {
        // A canvas that is already blank keeps its buffer and only gets new times; the buf test
        // forces an allocation on first use.
        ret = Sub2VideoBlank(m_canvasSize, canvas);
        m_canvasBlank = true;
    }
    if (ret < 0)
        return ret;
    // This replaces the times set by Sub2VideoUpdate, since a delayed subtitle starts at the
    // span's start, not at its own.
    canvas->pts = start;
    canvas->pkt_duration = m_spanEnd - start;
    return 0;
}
