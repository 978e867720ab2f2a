/*
 * Acts on the pair of last and next state that the machine shows before each step. After the init
 * state it derives the frame grid, after reads and encodes it counts down to the next report, and
 * between decoder and converter it may rewrite the pair to drop a frame. The grid and the last
 * kept index persist between steps, so thinning compares each frame with those before it.
 */
#include "ConvertHook.h"

#include "MCCodecCaps.h"
#include "MCString.h"
#include "MediaConverter.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

int64_t InputDuration(const ConvertStateMachine& m)
{
    const AVFormatContext* ic = m.m_demuxer ? m.m_demuxer->FormatContext() : nullptr;
    // An unknown duration becomes 0, so AV_NOPTS_VALUE is not reported as a length.
    return ic && ic->duration != AV_NOPTS_VALUE ? ic->duration : 0;
}

} // namespace

int ConvertHook::StatePrepare(ConvertStateMachine& m)
{
    const int last = m.m_lastState;
    const int next = m.m_nextState;
    const int slot = m.m_currentStream;
    if (last == kStateInit) {
        m_name = MCUtf8ToWide(m.m_inputPath);
        AVStream* video = m.m_inputStreams[AVMEDIA_TYPE_VIDEO];
        AVFormatContext* ic = m.m_demuxer ? m.m_demuxer->FormatContext() : nullptr;
        if (video && ic) {
            const AVRational rate = SanitizeFrameRate(video, av_guess_frame_rate(ic, video, nullptr));
            // An unknown rate gives no grid, and so no thinning.
            if (rate.num > 0 && rate.den > 0) {
                AVRational factor = av_d2q(m.m_options.frameRateFactor, 1000);
                if (factor.num <= 0 || factor.den <= 0)
                    factor = AVRational{1, 1};
                // A factor below 1 widens the grid: 30 fps with factor 1/2 gives (1/30) / (1/2) =
                // 1/15 second.
                m_frameGrid = av_div_q(av_inv_q(rate), factor);
            }
        }
    }
    if (last == kStateDeMux) {
        // The count starts at 0, so the first read reports at once; with an interval of 10 the
        // next report comes 11 reads later.
        if (--m_readCountdown < 0) {
            m_readCountdown = m.m_options.progressInterval;
            const int64_t duration = InputDuration(m);
            if (m_owner)
                m_owner->ReportReadProgress(m_name, m.m_lastReadPos, duration);
            // Copied packets skip the encoder branch below, so their write progress is reported
            // here.
            if (next == kStateMux && slot >= 0 && m.m_copyFlags[slot] && m_owner && m.m_outputStreams[slot] &&
                m.m_packet->dts != AV_NOPTS_VALUE)
                m_owner->ReportProgress(
                    m_name, av_rescale_q(m.m_packet->dts, m.m_outputStreams[slot]->time_base, AV_TIME_BASE_Q), duration);
        }
    } else if (last == kStateDeCode) {
        AVStream* video = m.m_inputStreams[AVMEDIA_TYPE_VIDEO];
        if (next == kStateConvert && slot == AVMEDIA_TYPE_VIDEO && m.m_frame && video &&
            m.m_frame->pts != AV_NOPTS_VALUE && m_frameGrid.num > 0 && m_frameGrid.den > 0) {
            const int64_t index = av_rescale_q(m.m_frame->pts, video->time_base, m_frameGrid);
            // Rounding is to nearest, halves away from zero: 30 fps frames 0 to 4 on a 1/15 second
            // grid give 0, 1, 1, 2, 2, so frames 2 and 4 are dropped.
            if (index > m_lastKeptFrame) {
                m_lastKeptFrame = index;
            } else {
                av_frame_unref(m.m_frame);
                // Posing as a finished conversion sends the machine back to the decoder for its
                // next frame.
                m.m_lastState = kStateConvert;
                m.m_nextState = kStateDeCode;
            }
        }
    } else if (last == kStateEnCode && next == kStateMux) {
        if (--m_writeCountdown < 0) {
            m_writeCountdown = m.m_options.progressInterval;
            if (m_owner && slot >= 0 && m.m_encoders[slot] && m.m_packet->dts != AV_NOPTS_VALUE)
                m_owner->ReportProgress(
                    m_name,
                    av_rescale_q(m.m_packet->dts, m.m_encoders[slot]->CodecContext()->time_base, AV_TIME_BASE_Q),
                    InputDuration(m));
        }
    }
    if (m_owner && m_owner->m_runFlag.load() == 0)
        m.Stop();
    return 0;
}
