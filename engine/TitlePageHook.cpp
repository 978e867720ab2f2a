#include "TitlePageHook.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "AvHandles.h"
#include "ConvertStates.h"
#include "EditHooks.h"
#include "MCCodecCaps.h"
#include "MCImageConvertBase.h"
#include "MCString.h"
#include "MediaConverter.h"

extern "C" {
#include <libavutil/mathematics.h>
}

TitlePageHook::~TitlePageHook() { FreeHandle<AVFramePtr>(m_heldFrame); }

int TitlePageHook::StatePrepare(ConvertStateMachine& m)
{
    const int slot = m.m_currentStream;
    auto toMain = [&] {
        m.m_lastState = kStateInit;
        m.m_nextState = kStateDeMux;
    };
    if (m.m_nextState == kStateInit) {
        m.m_options.allowStreamCopy = 0;
    } else if (m_pass == 1 && m.m_lastState == kStateEnCode && m.m_nextState == kStateConvert) {
        toMain();  // the title picture is written
    } else if (m_pass == 1 && m.m_nextState == kStateFlush) {
        // The title file ended before the still time: its last picture is used.
        const bool video = m.m_outputStreams[AVMEDIA_TYPE_VIDEO] && m.m_decoders[AVMEDIA_TYPE_VIDEO];
        if (video && !m_titleDrained) {
            m_titleDrained = 1;
            m.m_currentStream = AVMEDIA_TYPE_VIDEO;
            av_packet_unref(m.m_packet);
            m.m_lastState = kStateDeMux;
            m.m_nextState = kStateDeCode;
        } else if (video && !m_titleFrameTaken && m_heldFrame && m_heldFrame->buf[0]) {
            m_titleFrameTaken = 1;
            av_frame_unref(m.m_frame);
            av_frame_move_ref(m.m_frame, m_heldFrame);
            m.m_currentStream = AVMEDIA_TYPE_VIDEO;
            m.m_lastState = kStateDeCode;
            m.m_nextState = kStateConvert;
            return 0;  // straight to the converter
        } else {
            toMain();
        }
    }
    if (m.m_lastState == kStateInit && m.m_nextState == kStateDeMux && StateInit(m) != 0) {
        m.m_nextState = kStateError;
        return 0;
    }
    if (m_pass == 1 && m.m_lastState == kStateDeMux && m.m_nextState == kStateDeCode && slot != AVMEDIA_TYPE_VIDEO) {
        m.m_nextState = kStateDeMux;  // only the picture is taken from the title file
    } else if (m.m_lastState == kStateDeCode && m.m_nextState == kStateConvert) {
        if (m_pass == 1 && !m_titleFrameTaken && slot == AVMEDIA_TYPE_VIDEO) {
            if (m.m_frame->pts == AV_NOPTS_VALUE)
                m.m_frame->pts = 0;
            const AVStream* st = m.m_inputStreams[AVMEDIA_TYPE_VIDEO];
            const int64_t t = st ? av_rescale_q(m.m_frame->pts, st->time_base, AV_TIME_BASE_Q) : 0;
            if (t >= m_stillTime) {
                m_titleFrameTaken = 1;
            } else {
                if (m_heldFrame) {
                    av_frame_unref(m_heldFrame);
                    av_frame_ref(m_heldFrame, m.m_frame);
                }
                av_frame_unref(m.m_frame);
                m.m_lastState = kStateConvert;
                m.m_nextState = kStateDeCode;
            }
        } else if (m.m_frame && m.m_frame->pts != AV_NOPTS_VALUE) {
            std::printf("%lld", static_cast<long long>(m.m_frame->pts));
        }
    } else if (m.m_lastState == kStateConvert && m.m_nextState == kStateEnCode && slot >= 0) {
        const MCEnCoderBase* enc = m.m_encoders[slot].get();
        if (m_pass == 1 && slot == AVMEDIA_TYPE_VIDEO) {
            m.m_frame->pts = 0;
        } else if (m_pass == 2 && slot == AVMEDIA_TYPE_SUBTITLE) {
            m.m_subtitle.pts += m_titleDuration;
        } else if (m_pass == 2 && slot == AVMEDIA_TYPE_VIDEO && enc && m.m_frame->pts != AV_NOPTS_VALUE) {
            m.m_frame->pts += av_rescale_q(m_titleDuration, AV_TIME_BASE_Q, enc->CodecContext()->time_base);
        }
        if (--m_writeCountdown < 1 && m_owner && enc && slot != AVMEDIA_TYPE_SUBTITLE) {
            m_writeCountdown = m.m_options.progressInterval;
            const AVRational tb = enc->CodecContext()->time_base;
            m_owner->ReportProgress(m_name, m.m_frame->pts, av_rescale_q(m_totalDuration, AV_TIME_BASE_Q, tb));
        }
    }
    if (m_owner && m_owner->m_runFlag.load() == 0)
        m.Stop();
    return 0;
}

int TitlePageHook::StateInit(ConvertStateMachine& m)
{
    constexpr const char* kStep = "TitlePageHook::StateInit";
    ++m_pass;
    if (m_pass == 1) {
        const AVFormatContext* ic = m.m_demuxer ? m.m_demuxer->FormatContext() : nullptr;
        const int64_t main = ic && ic->duration > 0 ? ic->duration : 0;
        m_totalDuration = main > std::numeric_limits<int64_t>::max() - m_titleDuration
                              ? std::numeric_limits<int64_t>::max()
                              : main + m_titleDuration;
        if (const auto* conv = dynamic_cast<const MCImageConvertBase*>(m.m_imageConverter.get())) {
            m_mainRotation = conv->Settings().rotation;
            m_mainKeepAspect = conv->Settings().keepAspect;
        }
    }
    m_name = MCUtf8ToWide(m.m_inputPath);
    const std::string& path = m_pass == 1 ? m_titleFile : m.m_inputPath;
    int ret = ReopenInput(m, path, kStep);
    if (ret != 0)
        return ret;
    // Where the seek fails the title page shows the video's first frame instead.
    if (m_pass == 1 && path == m.m_inputPath && m_stillTime > 0)
        (void)m.m_demuxer->SeekStream(-1, m_stillTime);
    if (!m_heldFrame && !(m_heldFrame = av_frame_alloc())) {
        m.m_error.SetError(AVERROR(ENOMEM), kStep);
        return AVERROR(ENOMEM);
    }
    TakeChosenStreams(m);
    const AVFormatContext* ic = m.m_demuxer->FormatContext();
    m.m_startOffset = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    SetTurn(m);
    SwapSubtitles(m);
    // The title picture stays in the picture converter, which repeats it up
    // to the main input's first picture: on the main input's time line (the
    // converter's clock) the title starts at minus the title duration.
    int64_t firstPicturePts = -1;
    if (const MCEnCoderBase* enc = m.m_encoders[AVMEDIA_TYPE_VIDEO].get(); enc && m_pass == 2)
        firstPicturePts = -av_rescale_q(m_titleDuration, AV_TIME_BASE_Q, enc->CodecContext()->time_base);
    ret = OpenInputDecoders(m, firstPicturePts);
    if (ret != 0)
        return ret;
    if (m_pass == 1) {
        m_stillTime -= m.m_startOffset;
    } else if (m.m_audioConverter && m.m_outputStreams[AVMEDIA_TYPE_AUDIO] && m_titleDuration > 0) {
        // The main input's sound starts with the pictures: silence fills the title.
        MCAudioConvertBase& conv = *m.m_audioConverter;
        if (conv.m_inRate > 0) {
            ret = conv.SendSilence(int(av_rescale(m_titleDuration, conv.m_inRate, AV_TIME_BASE)));
            if (ret != 0) {
                m.SetFailedRecord(&conv.m_error);
                return ret;
            }
        }
    }
    return 0;
}

// The title takes the title's rotation and aspect, the main input the job's.
// Each input's own display-matrix rotation is its own: it is taken afresh from
// the stream just opened, never added to what an earlier input left.
void TitlePageHook::SetTurn(ConvertStateMachine& m)
{
    auto* conv = dynamic_cast<MCImageConvertBase*>(m.m_imageConverter.get());
    if (!conv)
        return;
    const AVStream* video = m.m_inputStreams[AVMEDIA_TYPE_VIDEO];
    const double display = video ? GetStreamRotation(video) : 0;
    const int32_t displayRotation = std::isfinite(display) ? int32_t(std::lround(display)) : 0;
    if (m_pass == 1)
        conv->SetTurn(m_rotation, displayRotation, m_keepAspect);
    else
        conv->SetTurn(m_mainRotation, displayRotation, m_mainKeepAspect);
}

// The main input's burnt-in subtitles are put aside while the title is read
// and come back for the main input. A title taken from the main input itself
// keeps them: it shows the subtitle of its own moment.
void TitlePageHook::SwapSubtitles(ConvertStateMachine& m)
{
    auto* conv = dynamic_cast<MCImageConvertBase*>(m.m_imageConverter.get());
    if (!conv)
        return;
    if (m_pass == 1) {
        m_savedSubtitle = conv->Settings().subtitleSource;
        conv->SetSubtitleSource(m_titleFile == m.m_inputPath ? m_savedSubtitle : std::string());
    } else {
        conv->SetSubtitleSource(m_savedSubtitle);
    }
}
