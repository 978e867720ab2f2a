/*
 * Joins the segments of one source into a single file by copying packets, without decoding them.
 * StatePrepare reacts to the state machine's transitions: OpenFirstSegment sets up demuxer, muxer
 * and output streams and writes the header, and a flush with segments left leads to
 * OpenNextSegment instead. Packets on their way from demuxer to muxer are shifted so that a
 * segment begins where the one before ended. The first segment fixes the container and stream
 * layout, and later ones must match the parameters saved from it.
 */
#include "MergeOneFileVideo.h"

#include <algorithm>

#include "EditHooks.h"
#include "MCDeMuxIO.h"
#include "OutputStreamParams.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

// Also the order in which the output streams are added.
constexpr int kSlots[] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE};

// Null for an empty kind, which opens the input without options. The caller frees the result.
AVDictionary* SegmentOptions(const std::string& kind, int segment)
{
    AVDictionary* opts = nullptr;
    if (!kind.empty()) {
        av_dict_set(&opts, "io", kind.c_str(), 0);
        av_dict_set_int(&opts, "index", segment, 0);
    }
    return opts;
}

bool Keeps(const JobOptions& o, int slot)
{
    return slot == AVMEDIA_TYPE_VIDEO ? o.keepVideo : slot == AVMEDIA_TYPE_AUDIO ? o.keepAudio : o.keepSubtitles;
}

// Where a stream that MP4 cannot hold is copied instead.
const char* ContainerFor(const ConvertStateMachine& m)
{
    // One kept stream that MP4 does not definitely accept is enough to switch; streams that are
    // not kept have no say. The query answers 1 for yes, 0 for no and a negative value for
    // unknown.
    const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
    for (const int slot : kSlots) {
        const AVStream* st = m.m_inputStreams[slot];
        if (st && Keeps(m.m_options, slot) && avformat_query_codec(mp4, st->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            return "matroska";
    }
    return "mp4";
}

} // namespace

MergeOneFileVideo::~MergeOneFileVideo() { ResetParams(); }

// Freeing also nulls the pointers, so this may run repeatedly, and SameStreams reads null as a
// slot with nothing to compare.
void MergeOneFileVideo::ResetParams()
{
    for (auto& p : m_firstParams)
        avcodec_parameters_free(&p);
}

void MergeOneFileVideo::Fail(ConvertStateMachine& m, int code, const char* step)
{
    // An error already recorded is kept, so the first cause is the one reported.
    if (!m.m_error.IsFilled())
        m.m_error.SetError(code, step);
    m.SetFailedRecord(&m.m_error);
    m.m_nextState = kStateError;
}

int MergeOneFileVideo::StatePrepare(ConvertStateMachine& m)
{
    // At most one branch below runs per call, so the Init/DeMux pair left by OpenFirstSegment or
    // OpenNextSegment does not open the segment again in the same call.
    const int last = m.m_lastState, next = m.m_nextState;
    if (next == kStateInit && last == kStateError) {
        OpenFirstSegment(m);
    } else if (last == kStateInit && next == kStateDeMux) {
        OpenSegment(m);
    } else if (next == kStateFlush && !m_sourceKind.empty() && m.m_demuxer) {
        // With three segments, the flush after segments 0 and 1 opens the next one; after segment
        // 2 it goes through and the file is finished.
        auto* io = dynamic_cast<MCDeMuxIO*>(m.m_demuxer.get());
        if (io && io->m_io && m_segment < io->m_io->m_segmentCount - 1)
            OpenNextSegment(m);
    } else if (next == kStateMux && last == kStateDeMux) {
        const int slot = m.m_currentStream;
        AVPacket* pkt = m.m_packet;
        AVStream* ost = slot >= 0 && slot < kStreamSlots ? m.m_outputStreams[slot] : nullptr;
        // Packets of streams that are not written, or without a dts, pass through unchanged.
        if (ost && pkt->dts != AV_NOPTS_VALUE) {
            const AVRational tb = ost->time_base;
            if (m_joinPending) {
                // The first packet of a new segment: the whole segment moves so
                // that it starts where the previous one ended.
                int64_t endUs = 0;
                for (const int s : kSlots)
                    if (m_seen[s] && m.m_outputStreams[s])
                        endUs = std::max(endUs, av_rescale_q(m_expectedDts[s], m.m_outputStreams[s]->time_base, AV_TIME_BASE_Q));
                // The stream that reaches furthest sets the join. If video ends at 10 s, audio at
                // 10.02 s and the new segment's first packet has dts 0.5 s, the shift is 9.52 s.
                m_joinUs = endUs - av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
                m_joinPending = 0;
            }
            // All streams of a segment share one shift in microseconds, converted to their own
            // time base, which keeps sound and picture together. It is 0 for the first segment.
            m_offset[slot] = av_rescale_q(m_joinUs, AV_TIME_BASE_Q, tb);
            pkt->dts += m_offset[slot];
            if (pkt->pts != AV_NOPTS_VALUE)
                pkt->pts += m_offset[slot];
            // Within a segment the timing is the file's own; only a step back
            // is lifted to keep the decoding times increasing.
            if (m_seen[slot] && pkt->dts <= m_lastDts[slot]) {
                // Example: after dts 1000 a packet at 998 is lifted by 3 to 1001. The pts gets the
                // same lift, so its distance from the dts stays.
                const int64_t lift = m_lastDts[slot] + 1 - pkt->dts;
                pkt->dts += lift;
                if (pkt->pts != AV_NOPTS_VALUE)
                    pkt->pts += lift;
            }
            m_seen[slot] = 1;
            m_lastDts[slot] = pkt->dts;
            // A packet without a duration counts as one tick, so the next segment still starts
            // after it.
            m_expectedDts[slot] = pkt->dts + std::max<int64_t>(pkt->duration, 1);
        }
    }
    // A stop ends the run after this step; it records no failure (the owner knows it
    // stopped and drops the unfinished output).
    if (m_stop.load())
        m.Stop();
    return 0;
}

// Shared by first and later segments: the path stays the same and the index option selects the
// segment. On failure the machine is already in the error state when this returns.
int MergeOneFileVideo::OpenSegmentInput(ConvertStateMachine& m, const char* step)
{
    AVDictionary* opts = SegmentOptions(m_sourceKind, m_segment);
    const int ret = m.m_demuxer->InitDeMuxer(m.m_inputPath.c_str(), &opts);
    // Releases whatever the demuxer left in the dictionary, on success and failure alike.
    av_dict_free(&opts);
    if (ret != 0) {
        m.SetFailedRecord(&m.m_demuxer->m_error);
        m.SetFallbackError(ret, step);
        m.m_nextState = kStateError;
        return ret;
    }
    TakeChosenStreams(m);
    return 0;
}

// The input is opened first because the container choice looks at its streams; output streams and
// metadata must be in place before the header is written.
int MergeOneFileVideo::OpenFirstSegment(ConvertStateMachine& m)
{
    constexpr const char* kStep = "MergeOneFileVideo::OpenFirstSegment";
    m_segment = 0;
    // Timing left from an earlier run would shift this one's packets, so everything is reset.
    for (int s = 0; s < kStreamSlots; ++s) {
        m_expectedDts[s] = m_offset[s] = m_lastDts[s] = 0;
        m_seen[s] = 0;
    }
    m_joinPending = 0;
    m_joinUs = 0;
    ResetParams();
    m.m_muxer = std::make_unique<MCMuxerBase>();
    // A segmented source needs the demuxer whose m_io knows the segment count, which StatePrepare
    // checks at a flush.
    if (m_sourceKind.empty())
        m.UseDeMuxer(std::make_unique<MCDeMuxerBase>());
    else
        m.UseDeMuxer(std::make_unique<MCDeMuxIO>());
    m.m_lastState = kStateInit;
    m.m_nextState = kStateDeMux;

    int ret = OpenSegmentInput(m, kStep);
    if (ret != 0)
        return ret;
    ret = m.m_muxer->InitOutputFmt(m.m_outputPath.c_str(), ContainerFor(m));
    if (ret != 0) {
        m.SetFailedRecord(&m.m_muxer->m_error);
        m.m_nextState = kStateError;
        return ret;
    }
    AVFormatContext* ic = m.m_demuxer->FormatContext();
    if (ic->start_time != AV_NOPTS_VALUE)
        m.m_startOffset = ic->start_time;
    for (const int slot : kSlots) {
        AVStream* ist = m.m_inputStreams[slot];
        if (!ist || !Keeps(m.m_options, slot))
            continue;
        AVCodecParameters* par = nullptr;
        AVDictionary* encOpts = nullptr;
        AVRational tb{0, 1};
        ret = SetupOutputStreamParams(m.m_options, ist->codecpar->codec_id, ist, &par, &encOpts, &tb);
        // Encoder options have no use when packets are copied; they are freed before the check so
        // that both outcomes release them.
        av_dict_free(&encOpts);
        if (ret != 0) {
            m.SetFallbackError(ret, "SetupOutputStreamParams");
            m.m_nextState = kStateError;
            return ret;
        }
        // Marks the stream as copied, so its packets go from demuxer to muxer, the transition
        // where StatePrepare adjusts their times.
        m.m_copyFlags[slot] = 1;
        const int index = m.m_muxer->AddStream(par, &tb);
        avcodec_parameters_free(&par);
        if (index < 0)
            break;
        m.m_outputStreams[slot] = m.m_muxer->FormatContext()->streams[index];
        ret = CopyInputToStream(ist, m.m_outputStreams[slot], tb);
        if (ret == 0) {
            // A private copy, since the input stream is replaced when the next segment opens. It
            // holds the input's parameters, not the output's, because SameStreams compares input
            // with input.
            m_firstParams[slot] = avcodec_parameters_alloc();
            ret = m_firstParams[slot] ? avcodec_parameters_copy(m_firstParams[slot], ist->codecpar) : AVERROR(ENOMEM);
        }
        if (ret != 0) {
            m.SetFallbackError(ret, kStep);
            m.m_nextState = kStateError;
            return ret;
        }
        // The unset marker is a huge negative number and would win the minimum below.
        if (ist->start_time == AV_NOPTS_VALUE)
            ist->start_time = 0;
        // The earliest start wins: a container at 1400000 us and a stream at 120000 in 1/90000
        // units (1333333 us) give 1333333.
        m.m_startOffset = std::min(m.m_startOffset, av_rescale_q(ist->start_time, ist->time_base, AV_TIME_BASE_Q));
    }
    ret = ApplyOutputMetadata(m.m_options, *m.m_demuxer, *m.m_muxer);
    if (ret == 0)
        ret = m.m_muxer->WriteHead(nullptr);
    if (ret != 0) {
        m.SetFailedRecord(&m.m_muxer->m_error);
        m.SetFallbackError(ret, kStep);
        m.m_nextState = kStateError;
        return ret;
    }
    if (!m.m_frame)
        m.m_frame = av_frame_alloc();
    if (!m.m_frame) {
        m.SetFallbackError(AVERROR(ENOMEM), kStep);
        m.m_nextState = kStateError;
        return AVERROR(ENOMEM);
    }
    return 0;
}

// A written stream that is missing now fails the check, while a stream that appears only in a
// later segment is ignored. Fields that do not apply, such as the width of sound, are normally 0
// on both sides and so compare equal.
bool MergeOneFileVideo::SameStreams(const ConvertStateMachine& m) const
{
    for (const int slot : kSlots) {
        const AVCodecParameters* first = m_firstParams[slot];
        if (!first)
            continue;
        const AVStream* st = m.m_inputStreams[slot];
        if (!st)
            return false;
        const AVCodecParameters* now = st->codecpar;
        if (now->codec_id != first->codec_id || now->width != first->width || now->height != first->height ||
            now->sample_rate != first->sample_rate || now->ch_layout.nb_channels != first->ch_layout.nb_channels)
            return false;
    }
    return true;
}

int MergeOneFileVideo::OpenSegment(ConvertStateMachine& m)
{
    constexpr const char* kStep = "MergeOneFileVideo::OpenSegment";
    av_packet_unref(m.m_packet);
    // These point into the previous input. Cleared first, none of them can pass for a stream of
    // the new segment.
    for (auto& s : m.m_inputStreams)
        s = nullptr;
    const int ret = OpenSegmentInput(m, kStep);
    if (ret != 0)
        return ret;
    // Copied packets of another codec or shape would make a file no player
    // can read.
    if (!SameStreams(m)) {
        Fail(m, AVERROR_INPUT_CHANGED, kStep);
        return AVERROR_INPUT_CHANGED;
    }
    // The shift has to wait for the first packet, as the segment's start time is not known before.
    m_joinPending = 1;
    return 0;
}

int MergeOneFileVideo::OpenNextSegment(ConvertStateMachine& m)
{
    // The index goes up first because it selects the segment to open. The states are set before
    // opening so that a failure can still replace them with the error state.
    ++m_segment;
    m.m_lastState = kStateInit;
    m.m_nextState = kStateDeMux;
    return OpenSegment(m);
}
