// A generated file read packet by packet, decoded, converted to what the
// muxer's container rules settled on, encoded and written back through the
// muxer: the path a conversion takes, with FFmpeg's encoder and resampler used
// directly where the engine's own stages are not part of this library.
#include <gtest/gtest.h>

#include "AvHandles.h"
#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "MCMuxerBase.h"
#include "MediaStages.h"
#include "MediaTestUtil.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

using namespace bvtest;

namespace {

// Decodes the input's audio and writes it to `out` with the given encoder;
// returns the sample rate and channel count the output stream got.
void Transcode(const std::string& in, const std::string& out, const char* encoderName, int& rate, int& channels,
               int64_t& samplesWritten)
{
    // Results leave through references because the ASSERT macros need a void function. A failed
    // ASSERT ends only Transcode; the caller goes on with whatever values were set by then.
    DecodedInput input;
    std::string err;
    ASSERT_EQ(OpenDecodedInput(input, in, AVMEDIA_TYPE_AUDIO, &err), 0) << err;
    MCDeMuxerBase& demuxer = input.demuxer;
    MCDeCoderBase& decoder = input.decoder;
    const AVStream* ist = demuxer.FormatContext()->streams[input.index];

    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(out.c_str(), nullptr), 0);
    const AVCodec* enc = avcodec_find_encoder_by_name(encoderName);
    ASSERT_NE(enc, nullptr) << encoderName;

    // The muxer settles the stream parameters first; the encoder opens with them.
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = enc->id;
    par->sample_rate = ist->codecpar->sample_rate;
    av_channel_layout_copy(&par->ch_layout, &ist->codecpar->ch_layout);
    AVRational tb{1, par->sample_rate};
    // AddStream may rewrite par, for example 48000 Hz and six channels to 44100 Hz and two for
    // FLV. Rate and channels are therefore read after this call, not from the source.
    const int index = muxer.AddStream(par, &tb);
    ASSERT_GE(index, 0);
    rate = par->sample_rate;
    channels = par->ch_layout.nb_channels;

    AVCodecContextPtr ec(avcodec_alloc_context3(enc));
    ec->sample_rate = rate;
    av_channel_layout_copy(&ec->ch_layout, &par->ch_layout);
    ec->sample_fmt = enc->sample_fmts ? enc->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    // A time base of one sample lets pts simply count samples, which is what nextPts supplies.
    ec->time_base = {1, rate};
    ec->bit_rate = 128000;
    // Such containers keep the codec's setup data in the file header. The flag has to be set
    // before avcodec_open2, which produces that data.
    if (muxer.FormatContext()->oformat->flags & AVFMT_GLOBALHEADER)
        ec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ASSERT_EQ(avcodec_open2(ec.get(), enc, nullptr), 0);
    AVStream* ost = muxer.FormatContext()->streams[index];
    // Gives the stream what the opened encoder settled on, including its extradata; the header
    // written below needs it.
    ASSERT_GE(avcodec_parameters_from_context(ost->codecpar, ec.get()), 0);
    avcodec_parameters_free(&par);
    ASSERT_EQ(muxer.WriteHead(nullptr), 0) << muxer.m_error.message;

    SwrContext* swrRaw = nullptr;
    // swr takes the output side first, then the input: the container's layout, format and rate,
    // followed by the source's.
    ASSERT_EQ(swr_alloc_set_opts2(&swrRaw, &ec->ch_layout, ec->sample_fmt, rate, &ist->codecpar->ch_layout,
                                  AVSampleFormat(ist->codecpar->format), ist->codecpar->sample_rate, 0, nullptr),
              0);
    SwrContextPtr swr(swrRaw);
    ASSERT_EQ(swr_init(swr.get()), 0);
    // Resampled blocks rarely match the encoder's frame size, so samples collect here until a
    // whole frame is ready. The FIFO grows when 4096 is not enough.
    AVAudioFifo* fifo = av_audio_fifo_alloc(ec->sample_fmt, channels, 4096);
    // A frame_size of 0 means that the encoder accepts any length, and 1024 is then used.
    const int frameSize = ec->frame_size > 0 ? ec->frame_size : 1024;
    int64_t nextPts = 0;
    auto pkt = NewPacket();
    auto frame = NewFrame();
    // A null frame drains the encoder. The receive loop ends when the encoder wants more input or
    // has nothing left.
    auto encodeAndWrite = [&](AVFrame* f) {
        ASSERT_GE(avcodec_send_frame(ec.get(), f), 0);
        AVPacketPtr out = NewPacket();
        while (avcodec_receive_packet(ec.get(), out.get()) == 0) {
            out->stream_index = index;
            // Writing the header may change the stream's time base, so it is read here for each
            // packet. From 1/44100 to FLV's 1/1000, pts 1152 becomes 26.
            av_packet_rescale_ts(out.get(), ec->time_base, ost->time_base);
            ASSERT_EQ(muxer.WritePacket(out.get()), 0) << muxer.m_error.message;
        }
    };
    auto pushConverted = [&](AVFrame* decoded, bool flush) {
        // An upper bound that includes samples still held by the resampler, plus some spare room.
        // With no frame it covers just that remainder, which the null input below draws out.
        const int maxOut = int(swr_get_out_samples(swr.get(), decoded ? decoded->nb_samples : 0)) + 32;
        uint8_t** buf = nullptr;
        av_samples_alloc_array_and_samples(&buf, nullptr, channels, maxOut, ec->sample_fmt, 0);
        const int got = swr_convert(swr.get(), buf, maxOut, decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                                    decoded ? decoded->nb_samples : 0);
        if (got > 0)
            av_audio_fifo_write(fifo, reinterpret_cast<void**>(buf), got);
        // There are two allocations: the sample block, reached through buf[0], and the pointer
        // array. The block goes first, as its address is stored in the array.
        av_freep(&buf[0]);
        av_freep(&buf);
        // Without flush only whole frames leave: 3000 waiting samples with a frame size of 1152
        // give two frames and keep 696. The flush sends that rest as one short frame.
        while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
            AVFramePtr ef = NewFrame();
            ef->nb_samples = std::min(frameSize, av_audio_fifo_size(fifo));
            ef->format = ec->sample_fmt;
            ef->sample_rate = rate;
            av_channel_layout_copy(&ef->ch_layout, &ec->ch_layout);
            av_frame_get_buffer(ef.get(), 0);
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(ef->data), ef->nb_samples);
            ef->pts = nextPts;
            nextPts += ef->nb_samples;
            encodeAndWrite(ef.get());
        }
    };
    while (demuxer.GetStreamPacket(pkt.get()) == 0) {
        if (pkt->stream_index != demuxer.m_audioIndex)
            continue;
        decoder.SendPacket(pkt.get());
        while (decoder.ReceiveFrame(frame.get(), nullptr) == 0) {
            pushConverted(frame.get(), false);
            av_frame_unref(frame.get());
        }
    }
    // The stages are drained in the order of the data: decoder, then resampler and FIFO, then
    // encoder, then the trailer. Draining the encoder earlier would lose the tail, since it takes
    // no frames after a null one.
    decoder.SendPacket(nullptr);
    while (decoder.ReceiveFrame(frame.get(), nullptr) == 0) {
        pushConverted(frame.get(), false);
        av_frame_unref(frame.get());
    }
    pushConverted(nullptr, true);
    encodeAndWrite(nullptr);
    av_audio_fifo_free(fifo);
    ASSERT_EQ(muxer.WriteTrailer(), 0);
    // Counts samples per channel at the output rate, so dividing by rate gives seconds.
    samplesWritten = nextPts;
}

} // namespace

TEST(Pipeline, ContainerAudioRulesReachTheWrittenFile)
{
    TempDir dir;
    Mix six;
    six.sampleRate = 48000;
    six.channels = 2;
    six.Add(Sine(440).LevelDb(-12).For(2.0));
    WriteOptions o;
    // The mix is stereo, while the written file gets six channels; the conversions start from the
    // file.
    o.channels = 6;
    o.audioCodec = "ac3";
    o.format = "ac3";
    std::string err;
    // A 48 kHz 5.1 source, as a film soundtrack would be.
    ASSERT_TRUE(WriteMedia(dir.File("src.ac3"), six, o, &err)) << err;

    const struct { const char* out; const char* encoder; int wantRate, wantChannels; } kCases[] = {
        {"out.flv", "libmp3lame", 44100, 2},  // FLV: 44.1 kHz, at most stereo
        {"out.mkv", "aac", 48000, 6},         // no rule: as the source
        {"out.wtv", "ac3", 48000, 6},         // WTV raises only rates below 44.1 kHz
    };
    for (const auto& c : kCases) {
        int rate = 0, channels = 0;
        int64_t samples = 0;
        Transcode(dir.File("src.ac3"), dir.File(c.out), c.encoder, rate, channels, samples);
        EXPECT_EQ(rate, c.wantRate) << c.out;
        EXPECT_EQ(channels, c.wantChannels) << c.out;
        ProbeInfo info;
        ASSERT_TRUE(Probe(dir.File(c.out), info, &err)) << c.out << ": " << err;
        const StreamInfo* a = info.First(StreamKind::Audio);
        ASSERT_NE(a, nullptr) << c.out;
        EXPECT_EQ(a->sampleRate, c.wantRate) << c.out;
        EXPECT_EQ(a->channels, c.wantChannels) << c.out;
        // Two seconds are 88200 samples at 44100 Hz and 96000 at 48000 Hz. The tolerance leaves
        // room for codec padding, and so does the wider one for the decoded file.
        EXPECT_NEAR(double(samples) / rate, 2.0, 0.1) << c.out;
        AudioBuffer decoded;
        ASSERT_TRUE(DecodeAudio(dir.File(c.out), decoded, &err)) << err;
        EXPECT_NEAR(decoded.Duration(), 2.0, 0.15) << c.out;
    }
}
