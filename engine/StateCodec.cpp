// Decoding, converting, encoding and writing: one step each. EAGAIN steps back
// towards the source for more input, EOF goes to the flush state.
#include "ConvertStates.h"

extern "C" {
#include <libavutil/mathematics.h>
}

// Takes one frame from the slot's decoder and picks the next state from the result.
int StateDeCode::StateHandle(ConvertStateMachine& m)
{
    const int slot = m.m_currentStream;
    MCDeCoderBase* decoder = slot >= 0 && slot < kStreamSlots ? m.m_decoders[slot].get() : nullptr;
    if (!decoder) {
        m_next = kStateDeMux;  // a copied or unknown slot has nothing to decode
        return 0;
    }
    // A packet is sent only when it has just arrived from demuxing or flushing. Coming back from a
    // later state, the step asks for further frames of the packet already sent.
    if (m.m_lastState == kStateDeMux || m.m_lastState == kStateFlush)
        decoder->SendPacket(m.m_packet);
    const int ret = decoder->ReceiveFrame(m.m_frame, &m.m_subtitle);
    // At the end of the stream, subtitles return to demuxing while other slots go to the flush
    // state.
    if (ret >= 0)
        m_next = kStateConvert;
    else if (ret == AVERROR_EOF)
        m_next = slot == AVMEDIA_TYPE_SUBTITLE ? kStateDeMux : kStateFlush;
    else
        m_next = kStateDeMux;  // EAGAIN, or a packet that did not decode: read on
    return ret;
}

// Passes one frame through the slot's converter, replacing m_frame with the output. Other slots,
// such as subtitles, go straight to encoding.
int StateConvert::StateHandle(ConvertStateMachine& m)
{
    const int slot = m.m_currentStream;
    // The default for the early returns below: a frame that yields nothing leads back to decoding.
    m_next = kStateDeCode;
    if (slot != AVMEDIA_TYPE_VIDEO && slot != AVMEDIA_TYPE_AUDIO) {
        m_next = kStateEnCode;
        return 0;
    }
    MCIImageConvert* image = slot == AVMEDIA_TYPE_VIDEO ? m.m_imageConverter.get() : nullptr;
    MCAudioConvertBase* audio = slot == AVMEDIA_TYPE_AUDIO ? m.m_audioConverter.get() : nullptr;
    // Doubles as the test for a converter: null means the slot has none, which is an internal
    // error.
    const EngineErrorRecord* record = image ? &image->m_error : audio ? &audio->m_error : nullptr;
    if (!record) {
        m.SetFallbackError(AVERROR_BUG, "StateConvert::StateHandle");
        m_next = kStateError;
        return AVERROR_BUG;
    }
    auto fail = [&](int code) {
        m.SetFailedRecord(record);
        m.SetFallbackError(code, "StateConvert::StateHandle");
        m_next = kStateError;
        return code;
    };
    // A frame goes in only when fresh from the decoder. When the encoder asks for more, this step
    // just drains the converter, as one input frame may yield several outputs.
    if (m.m_lastState == kStateDeCode) {
        const int ret = image ? image->SendFrameConvert(m.m_frame) : audio->SendFrameConvert(m.m_frame);
        if (ret == AVERROR(EINVAL) || ret == AVERROR(EAGAIN))
            return ret;  // refused or dropped: decode the next frame
        if (ret == AVERROR_EOF) {
            m_next = kStateFlush;
            return ret;
        }
        if (ret < 0)
            return fail(ret);
    }
    // EAGAIN means the converter needs more input before it can deliver.
    const int ret = image ? image->GetFrameConvert(m.m_frame) : audio->GetFrameConvert(m.m_frame);
    if (ret == AVERROR(EAGAIN))
        return ret;
    if (ret == AVERROR_EOF) {
        m_next = kStateFlush;
        return ret;
    }
    if (ret < 0)
        return fail(ret);
    if (audio) {
        // The converter counts in output samples.
        const AVCodecContext* enc = m.m_encoders[AVMEDIA_TYPE_AUDIO]->CodecContext();
        // At 48000 Hz with a time base of 1/1000, a count of 4800 becomes 100.
        m.m_frame->pts = av_rescale_q(m.m_frame->pts, AVRational{1, enc->sample_rate}, enc->time_base);
    }
    m_next = kStateEnCode;
    return ret;
}

// Feeds the encoder and fetches one packet. Entered from StateMux, it only fetches, so all packets
// of a frame are written before a new frame is asked for.
int StateEnCode::StateHandle(ConvertStateMachine& m)
{
    const int slot = m.m_currentStream;
    MCEnCoderBase* encoder = slot >= 0 && slot < kStreamSlots ? m.m_encoders[slot].get() : nullptr;
    if (!encoder) {
        m.SetFallbackError(AVERROR_BUG, "StateEnCode::StateHandle");
        m_next = kStateError;
        return AVERROR_BUG;
    }
    int ret = 0;
    if (m.m_lastState == kStateConvert)
        ret = encoder->SendFrame(m.m_frame, &m.m_subtitle);
    // A failed send skips the fetch, and its code chooses the next state below.
    if (ret == 0)
        ret = encoder->EnCodeFrame(m.m_packet);
    // Subtitles have no converter to drain, so they go back to decoding directly.
    if (ret == AVERROR(EAGAIN))
        m_next = slot == AVMEDIA_TYPE_SUBTITLE ? kStateDeCode : kStateConvert;
    else if (ret == AVERROR_EOF)
        m_next = kStateFlush;
    else if (ret >= 0)
        m_next = kStateMux;
    else {
        m.SetFailedRecord(&encoder->m_error);
        m.SetFallbackError(ret, "StateEnCode::StateHandle");
        m_next = kStateError;
    }
    return ret;
}

// Writes the packet to the slot's output stream, after a bitstream filter and a change of time
// base where these apply.
int StateMux::StateHandle(ConvertStateMachine& m)
{
    const int slot = m.m_currentStream;
    AVStream* ost = slot >= 0 && slot < kStreamSlots ? m.m_outputStreams[slot] : nullptr;
    AVPacket* pkt = m.m_packet;
    if (!ost) {
        m.SetFallbackError(AVERROR_BUG, "StateMux::StateHandle");
        m_next = kStateError;
        return AVERROR_BUG;
    }
    pkt->stream_index = ost->index;
    int ret = 0;
    if (AVBSFContext* bsf = m.m_bsfs[slot].get(); bsf && pkt->size > 4) {
        // The first four bytes as a big-endian number, which is either a start code or the length
        // of the unit that follows.
        const uint32_t v = uint32_t(pkt->data[0]) << 24 | uint32_t(pkt->data[1]) << 16 | uint32_t(pkt->data[2]) << 8 |
                           pkt->data[3];
        if (slot == AVMEDIA_TYPE_VIDEO && !m.m_annexB[slot]) {
            const AVCodecParameters* par = ost->codecpar;
            // Value 1 is the start code 00 00 00 01, and 0x100 to 0x1FF is 00 00 01 plus one byte.
            // A length of 300 (0x12C) falls in that range too, so extradata beginning with 1, the
            // mark of an avcC header, decides for lengths.
            const bool startCode = v == 1 || (v >= 0x100 && v <= 0x1FF);
            const bool avcConfig = par->extradata_size > 0 && par->extradata[0] == 1;
            // The flag is set once and sticks: later packets of the slot go to the filter without
            // being examined again.
            if (!(startCode && !avcConfig))
                m.m_annexB[slot] = 1;
        }
        if (m.m_annexB[slot]) {
            ret = av_bsf_send_packet(bsf, pkt);
            if (ret >= 0)
                ret = av_bsf_receive_packet(bsf, pkt);
            // The packet now holds the filter's output, so the index is set again.
            pkt->stream_index = ost->index;
        }
    }
    if (ret >= 0) {
        // Encoded packets carry the encoder's time base; copied ones skip this step.
        if (!m.m_copyFlags[slot] && m.m_encoders[slot])
            av_packet_rescale_ts(pkt, m.m_encoders[slot]->CodecContext()->time_base, ost->time_base);
        // The first packet of a cover picture is also kept on the stream. The reference is taken
        // before the write, which may consume the packet.
        if (slot == AVMEDIA_TYPE_VIDEO && (ost->disposition & AV_DISPOSITION_ATTACHED_PIC) && ost->attached_pic.size == 0)
            av_packet_ref(&ost->attached_pic, pkt);
        ret = m.m_muxer->WritePacket(pkt);
        if (ret >= 0)
            ++m.m_packetsWritten[slot];
    }
    // Unless the job asks for strictness, a copied stream survives a failed packet; a full disk
    // still ends the run.
    if (!m.m_options.failOnCopyWriteErrors && m.m_copyFlags[slot] && ret != AVERROR(ENOSPC))
        ret = 0;
    if (ret < 0) {
        m.m_error.SetError(ret, "StateMux::StateHandle");
        m.SetFailedRecord(&m.m_error);
        m_next = kStateError;
    } else {
        // A copied slot needs a new packet from the input, while an encoder may hold more packets
        // for the same frame.
        m_next = m.m_copyFlags[slot] ? kStateDeMux : kStateEnCode;
    }
    return ret;
}
