/*
 * Gives an output without input sound a silent audio track that keeps pace with the reading of the
 * video. The init state sets up a PCM decoder, an encoder and an output stream in the machine's
 * audio slot. The hook then prepares one reusable packet of zero samples and, before a demux step,
 * may put a reference to it in the machine's packet and send the machine to decoding instead. From
 * there silence takes the same path as real audio. The packet is made only after the init state
 * has filled the audio slots.
 */
#include "PadAudio.h"

#include "AvHandles.h"
#include "OutputStreamParams.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

namespace {

// Rate of the generated samples only; the output rate is chosen by SetupAudioStreamParams.
constexpr int kSilenceRate = 44100;

struct ParFree {
    void operator()(AVCodecParameters* p) const noexcept { avcodec_parameters_free(&p); }
};
using ParPtr = std::unique_ptr<AVCodecParameters, ParFree>;

} // namespace

// Returns 0 without adding anything when the input has audio, the job drops sound or the container
// has no default audio codec. The last holds even if the job names a codec.
int StateInitPadAudio::AddOwnStreams(ConvertStateMachine& m)
{
    constexpr const char* kStep = "StateInitPadAudio::StateHandle";
    if (m.m_inputStreams[AVMEDIA_TYPE_AUDIO] || !m.m_options.keepAudio)
        return 0;
    int defaults[4] = {0, 0, 0, 0};
    m.m_muxer->GetDefaultCodecs(&defaults[0], &defaults[1], &defaults[2], &defaults[3]);
    if (defaults[1] == 0)
        return 0;
    const int codec = m.m_options.codecIds[AVMEDIA_TYPE_AUDIO] ? m.m_options.codecIds[AVMEDIA_TYPE_AUDIO] : defaults[1];
    if (!avcodec_find_encoder(AVCodecID(codec))) {
        m.SetFallbackError(AVERROR_ENCODER_NOT_FOUND, kStep);
        return AVERROR_ENCODER_NOT_FOUND;
    }
    ParPtr pcm(avcodec_parameters_alloc());
    ParPtr out(avcodec_parameters_alloc());
    if (!pcm || !out) {
        m.SetFallbackError(AVERROR(ENOMEM), kStep);
        return AVERROR(ENOMEM);
    }
    // Describes raw interleaved 16-bit stereo, so zeroed packets decode directly to silent frames.
    pcm->codec_type = AVMEDIA_TYPE_AUDIO;
    pcm->codec_id = AV_CODEC_ID_PCM_S16LE;
    pcm->format = AV_SAMPLE_FMT_S16;
    pcm->sample_rate = kSilenceRate;
    av_channel_layout_default(&pcm->ch_layout, 2);
    auto& decoder = m.m_decoders[AVMEDIA_TYPE_AUDIO];
    decoder = std::make_unique<MCDeCoderBase>();
    int ret = decoder->InitDeCoder(pcm.get(), AVRational{1, kSilenceRate}, nullptr);
    if (ret != 0) {
        m.SetFailedRecord(&decoder->m_error);
        return ret;
    }
    out->codec_type = AVMEDIA_TYPE_AUDIO;
    out->codec_id = AVCodecID(codec);
    AVRational tb{1, kSilenceRate};
    AVDictionary* opts = nullptr;
    // Reads out->codec_id, set just above, and replaces the starting value of tb with one over the
    // output sample rate.
    SetupAudioStreamParams(m.m_options, out.get(), pcm.get(), &tb, &opts);
    const int index = m.m_muxer->AddStream(out.get(), &tb);
    if (index < 0) {
        av_dict_free(&opts);
        m.SetFailedRecord(&m.m_muxer->m_error);
        return index;
    }
    // Containers with this flag keep codec headers in the file header, so the encoder must be told
    // before it is opened.
    AVFormatContext* oc = m.m_muxer->FormatContext();
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        av_dict_set(&opts, "flags", "+global_header", AV_DICT_APPEND);
    auto& encoder = m.m_encoders[AVMEDIA_TYPE_AUDIO];
    encoder = std::make_unique<MCEnCoderBase>();
    ret = encoder->InitEnCoder(out.get(), tb, &opts, decoder->CodecContext());
    av_dict_free(&opts);
    if (ret != 0) {
        m.SetFailedRecord(&encoder->m_error);
        return ret;
    }
    // Filled in only once the encoder has opened; the hook takes this slot as the sign that the
    // track exists.
    m.m_outputStreams[AVMEDIA_TYPE_AUDIO] = oc->streams[index];
    CopyEncoderToStream(oc->streams[index], encoder->CodecContext());
    return 0;
}

PadAudioConvertHook::~PadAudioConvertHook() { FreeHandle<AVPacketPtr>(m_silence); }

int PadAudioConvertHook::StatePrepare(ConvertStateMachine& m)
{
    constexpr const char* kStep = "PadAudioConvertHook::StatePrepare";
    // Runs the hook's own init state in place of the machine's, then sets last and next state by
    // hand, as if the machine had run it.
    if (m.m_nextState == kStateInit) {
        const int ret = m_init.StateHandle(m);
        m.m_lastState = m_init.StateId();
        m.m_nextState = m_init.NextState();
        if (ret < 0) {
            m_error.SetError(ret, kStep);
            return 0;
        }
        const AVCodecContext* dec =
            m.m_decoders[AVMEDIA_TYPE_AUDIO] ? m.m_decoders[AVMEDIA_TYPE_AUDIO]->CodecContext() : nullptr;
        // All three hold only if the silent track was added: no audio came in, yet an output
        // stream and a decoder are there.
        if (!m.m_inputStreams[AVMEDIA_TYPE_AUDIO] && m.m_outputStreams[AVMEDIA_TYPE_AUDIO] && dec) {
            m_audioTimeBase = AVRational{1, dec->sample_rate};
            // 1024 samples of 16-bit stereo take 1024 * 2 * 2 = 4096 bytes.
            const int size =
                av_samples_get_buffer_size(nullptr, dec->ch_layout.nb_channels, kSilenceSamples, dec->sample_fmt, 0);
            m_silence = av_packet_alloc();
            const int made = m_silence && size > 0 ? av_new_packet(m_silence, size) : AVERROR(ENOMEM);
            if (made < 0) {
                FreeHandle<AVPacketPtr>(m_silence);
                m_error.SetError(made, kStep);
                m.SetFallbackError(made, kStep);
                // The failure travels through the next state and the error records; the return
                // value stays 0.
                m.m_nextState = kStateError;
                return 0;
            }
            // One plane is enough because the decoder's 16-bit format is interleaved.
            uint8_t* planes[1] = {m_silence->data};
            av_samples_set_silence(planes, 0, kSilenceSamples, dec->ch_layout.nb_channels, dec->sample_fmt);
            m_silence->duration = kSilenceSamples;
            m_silence->pts = m_silence->dts = 0;
        }
        return ConvertHook::StatePrepare(m);
    }
    // On the way from error to end, the hook's own error is handed over only if the machine holds
    // none.
    if (m.m_lastState == kStateError && m.m_nextState == kStateEnd) {
        if (!m.m_error.IsFilled() && m_error.IsFilled())
            m.m_error = m_error;
        return 0;
    }
    ConvertHook::StatePrepare(m);
    // Checked after the base hook, which may itself have changed the next state.
    if (m.m_nextState == kStateDeMux && m_silence && m.m_runFlag) {
        // The silent track follows the reading of the picture.
        const int64_t readPts = av_rescale_q(m.m_lastReadPos, AV_TIME_BASE_Q, m_audioTimeBase);
        // With reading at 50000 microseconds, readPts is 2205: packets at 0, 1024 and 2048 go out
        // on successive passes, then 3072 is ahead and demuxing resumes.
        if (readPts >= m_nextSilencePts) {
            // av_packet_ref overwrites its target, so the old contents are released first. The new
            // reference shares the sample buffer, and only the machine's packet gets the moving
            // timestamps.
            av_packet_unref(m.m_packet);
            if (av_packet_ref(m.m_packet, m_silence) == 0) {
                m.m_packet->pts = m.m_packet->dts = m_nextSilencePts;
                m_nextSilencePts += kSilenceSamples;
                m.m_currentStream = AVMEDIA_TYPE_AUDIO;
                // StateDeCode sends a packet to the decoder only when the last state was demux or
                // flush, so a demux step is feigned here.
                m.m_lastState = kStateDeMux;
                m.m_nextState = kStateDeCode;
            }
        }
    }
    return 0;
}
