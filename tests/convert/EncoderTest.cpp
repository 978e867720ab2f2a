// Encoder set-up: output parameters from the job, the per-codec tuning of the
// context, hardware options and fallback, and what SendFrame accepts.
#include "AvHandles.h"
#include "ConvertTestUtil.h"
#include "MCEnCoderBase.h"
#include "OutputStreamParams.h"

#include <cmath>

namespace {

using CtxPtr = AVCodecContextPtr;
struct DictFree { void operator()(AVDictionary* d) const noexcept { av_dict_free(&d); } };

// Parameters of a decoded input with the default layout for the channel count, such as stereo for
// 2. The caller owns the result and must release it with avcodec_parameters_free.
AVCodecParameters* AudioIn(int rate, int channels)
{
    AVCodecParameters* p = avcodec_parameters_alloc();
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->format = AV_SAMPLE_FMT_FLTP;
    p->sample_rate = rate;
    av_channel_layout_default(&p->ch_layout, channels);
    return p;
}

// Starts from AudioIn and overrides the sample format, so the caller has the same duty to free it.
// A bit rate of 0 leaves the rate unset.
AVCodecParameters* AudioOut(AVCodecID codec, AVSampleFormat format, int rate, int channels, int64_t bitRate = 0)
{
    AVCodecParameters* p = AudioIn(rate, channels);
    p->codec_id = codec;
    p->format = format;
    p->bit_rate = bitRate;
    return p;
}

TEST(OutputParams, DefaultAudioBitRatesFollowTheCodecAndRate)
{
    // The AAC values fit eight bits per stereo sample, rounded down: 44100 * 8 = 352800 becomes
    // 352000. Vorbis and Opus get half of that. In the last case the raised rate counts: 8000 * 8
    // = 64000, where 6000 would give 48000.
    const struct { AVCodecID codec; int rate; int64_t bitRate; int wantRate; } kCases[] = {
        {AV_CODEC_ID_MP3, 44100, 320000, 44100},
        {AV_CODEC_ID_MP3, 22050, 160000, 22050},
        {AV_CODEC_ID_MP3, 8000, 64000, 44100},  // not an MPEG rate: taken as 44.1 kHz
        {AV_CODEC_ID_MP2, 48000, 384000, 48000},
        {AV_CODEC_ID_AAC, 44100, 352000, 44100},
        {AV_CODEC_ID_VORBIS, 44100, 176000, 44100},
        {AV_CODEC_ID_OPUS, 48000, 192000, 48000},
        {AV_CODEC_ID_AAC, 6000, 64000, 8000},   // below 8 kHz the rate is raised
    };
    for (const auto& c : kCases) {
        AVCodecParameters* in = AudioIn(c.rate, 2);
        AVCodecParameters* out = avcodec_parameters_alloc();
        // The codec is the only field set beforehand; everything checked below has to be filled in
        // from it, the job and the input.
        out->codec_id = c.codec;
        AVRational tb{0, 1};
        AVDictionary* opts = nullptr;
        JobOptions job;
        EXPECT_EQ(SetupAudioStreamParams(job, out, in, &tb, &opts), 0);
        EXPECT_EQ(out->bit_rate, c.bitRate) << avcodec_get_name(c.codec) << " " << c.rate;
        EXPECT_EQ(out->sample_rate, c.wantRate) << avcodec_get_name(c.codec) << " " << c.rate;
        // The time base starts as 0/1 and must end up counting samples of the output rate, not of
        // the input rate: 44100 for the MP3 case that came in at 8000.
        EXPECT_EQ(tb.den, out->sample_rate);
        av_dict_free(&opts);
        avcodec_parameters_free(&in);
        avcodec_parameters_free(&out);
    }
}

TEST(OutputParams, TheChannelCountSetsTheLayoutAndTheCodecOptionsFollowTheJob)
{
    AVCodecParameters* in = AudioIn(44100, 6);
    // A channel count of -1 keeps the input's six channels; -1 for FLAC and 0 for Vorbis leave
    // that option out. The Vorbis quality is scaled by FFmpeg's lambda factor of 118: 3 * 118 =
    // 354.
    const struct { AVCodecID codec; int channels; int flac; int vorbis; const char* key; const char* value; } kCases[] = {
        {AV_CODEC_ID_FLAC, 1, 5, 0, "compression_level", "5"},
        {AV_CODEC_ID_VORBIS, 2, -1, 3, "global_quality", "354"},
        {AV_CODEC_ID_AAC, -1, -1, 0, nullptr, nullptr},
    };
    for (const auto& c : kCases) {
        AVCodecParameters* out = avcodec_parameters_alloc();
        out->codec_id = c.codec;
        AVRational tb{0, 1};
        AVDictionary* opts = nullptr;
        JobOptions job;
        job.channels = c.channels;
        job.flacCompressionLevel = c.flac;
        job.vorbisQuality = c.vorbis;
        ASSERT_EQ(SetupAudioStreamParams(job, out, in, &tb, &opts), 0);
        const int want = c.channels > 0 ? c.channels : 6;
        EXPECT_EQ(out->ch_layout.nb_channels, want);
        AVChannelLayout def;
        av_channel_layout_default(&def, want);
        // Zero means equal. The layout must be the default one for the new count, since a changed
        // count with the old six-channel layout would contradict itself.
        EXPECT_EQ(av_channel_layout_compare(&out->ch_layout, &def), 0);
        if (c.key) {
            const AVDictionaryEntry* e = av_dict_get(opts, c.key, nullptr, 0);
            ASSERT_NE(e, nullptr) << c.key;
            EXPECT_STREQ(e->value, c.value);
        }
        if (c.vorbis) {
            // libavcodec heeds global_quality only when the qscale flag is set, so the two options
            // must come together. The plus sign adds the flag without clearing others.
            EXPECT_STREQ(av_dict_get(opts, "flags", nullptr, 0)->value, "+qscale");
        }
        av_dict_free(&opts);
        avcodec_parameters_free(&out);
    }
    avcodec_parameters_free(&in);
}

TEST(OutputParams, AnUnknownFrameRateNeverGivesAZeroTimeBase)
{
    AVFormatContext* ic = avformat_alloc_context();
    // A bare stream with no file behind it, so that the frame rate can be set to values that a
    // container seldom gives.
    AVStream* st = avformat_new_stream(ic, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = 320;
    st->codecpar->height = 240;
    st->time_base = {1, 90000};
    // Both 0/0 and 0/1 mean that the rate is unknown and fall back to 25 a second; a known rate of
    // 30/1 is inverted to a time base of 1/30.
    const struct { AVRational rate; int den; } kCases[] = {{{0, 0}, 25}, {{0, 1}, 25}, {{30, 1}, 30}};
    for (const auto& c : kCases) {
        // Both rate fields get the same value, so that neither can stand in for the other when the
        // rate is unknown.
        st->r_frame_rate = c.rate;
        st->avg_frame_rate = c.rate;
        JobOptions job;
        // Starts as null: SetupOutputStreamParams allocates the parameters and the caller frees
        // them, as it does the options.
        AVCodecParameters* par = nullptr;
        AVDictionary* opts = nullptr;
        AVRational tb{0, 0};
        ASSERT_EQ(SetupOutputStreamParams(job, AV_CODEC_ID_H264, st, &par, &opts, &tb), 0);
        EXPECT_EQ(tb.num, 1);
        EXPECT_EQ(tb.den, c.den) << c.rate.num << "/" << c.rate.den;
        EXPECT_STREQ(av_dict_get(opts, "crf", nullptr, 0)->value, "23");
        av_dict_free(&opts);
        avcodec_parameters_free(&par);
    }
    // Frees the stream and its parameters as well.
    avformat_free_context(ic);
}

TEST(EncoderOptions, GroupOfPicturesFollowsThePictureSize)
{
    // Larger pictures get shorter groups, 21 frames at 7680 x 4320 against 250 at 1920 x 1080. An
    // unknown size of 0 x 0 has its own value of 60.
    const struct { int w, h, gop; } kCases[] = {{1920, 1080, 250}, {7680, 4320, 21}, {0, 0, 60}};
    for (const auto& c : kCases) {
        CtxPtr ctx(avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_H264)));
        ctx->codec_type = AVMEDIA_TYPE_VIDEO;
        ctx->codec_id = AV_CODEC_ID_H264;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->width = c.w;
        ctx->height = c.h;
        ctx->time_base = {1, 25};
        AVDictionary* opts = nullptr;
        // The context is never opened: the settings are read straight after the set-up, before an
        // encoder could adjust them.
        MCEnCoderBase::SetupEncoderOptions(ctx.get(), &opts);
        EXPECT_EQ(ctx->gop_size, c.gop) << c.w << "x" << c.h;
        EXPECT_EQ(ctx->max_b_frames, 2);
        av_dict_free(&opts);
    }
}

TEST(EncoderOptions, MpegVideoGetsAtLeast24FramesAndQuantisersFromTheQuality)
{
    // The upper quantiser is the quality less 2 in all four cases: 17 gives 15 and 23 gives 21.
    // The lower one is the quality less 15, as in 17 to 2 and 29 to 14, except for MPEG-4, which
    // takes off 12: 23 gives 11.
    const struct { AVCodecID codec; const char* crf; int qmin, qmax; } kCases[] = {
        {AV_CODEC_ID_MPEG2VIDEO, "17", 2, 15}, {AV_CODEC_ID_MPEG1VIDEO, "29", 14, 27},
        {AV_CODEC_ID_MPEG4, "23", 11, 21}, {AV_CODEC_ID_H263, "23", 8, 21},
    };
    for (const auto& c : kCases) {
        CtxPtr ctx(avcodec_alloc_context3(avcodec_find_encoder(c.codec)));
        ctx->codec_type = AVMEDIA_TYPE_VIDEO;
        ctx->codec_id = c.codec;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->width = 352;
        ctx->height = 288;
        // 15 frames a second, below the minimum of 24, so the time base has to be raised to 1/24
        // for the codecs checked below.
        ctx->time_base = {1, 15};
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "crf", c.crf, 0);
        MCEnCoderBase::SetupEncoderOptions(ctx.get(), &opts);
        EXPECT_EQ(ctx->qmin, c.qmin) << avcodec_get_name(c.codec);
        EXPECT_EQ(ctx->qmax, c.qmax) << avcodec_get_name(c.codec);
        // The quality has been turned into quantisers, so it must leave the dictionary: these
        // encoders have no such option of their own.
        EXPECT_EQ(av_dict_get(opts, "crf", nullptr, 0), nullptr);
        if (c.codec != AV_CODEC_ID_H263) {
            EXPECT_EQ(ctx->time_base.num, 1);
            EXPECT_EQ(ctx->time_base.den, 24);
        }
        av_dict_free(&opts);
    }
}

TEST(EncoderOptions, HardwareEncodersGetTheirOwnPresetAndQuantisers)
{
    // NVENC brackets the quality from 2 below to 3 above, so 23 gives 21 to 26 and 17 gives 15 to
    // 20, while Quick Sync takes it as global_quality. A qmin of -1 marks a row without bounds.
    // The preset "slow" is mapped for NVENC, but a name it does not know, "own", passes through
    // unchanged.
    const struct { const char* encoder; const char* preset; int crf; const char* wantPreset; const char* refs; int qmin, qmax, quality; } kCases[] = {
        {"h264_nvenc", "slow", 23, "medium", nullptr, 21, 26, 0},
        {"h264_qsv", "veryslow", 23, "veryslow", "16", -1, -1, 23},
        {"h264_nvenc", "own", 17, "own", nullptr, 15, 20, 0},
    };
    for (const auto& c : kCases) {
        const AVCodec* codec = avcodec_find_encoder_by_name(c.encoder);
        // Whether a hardware encoder exists depends on how FFmpeg was built, so a row without one
        // is passed over rather than failed.
        if (!codec)
            continue;
        CtxPtr ctx(avcodec_alloc_context3(codec));
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "preset", c.preset, 0);
        av_dict_set_int(&opts, "crf", c.crf, 0);
        av_dict_set(&opts, "tune", "film", 0);
        SetupHwEncoderOptions(ctx.get(), &opts);
        EXPECT_STREQ(av_dict_get(opts, "preset", nullptr, 0)->value, c.wantPreset) << c.encoder;
        EXPECT_EQ(av_dict_get(opts, "crf", nullptr, 0), nullptr);
        const AVDictionaryEntry* refs = av_dict_get(opts, "refs", nullptr, 0);
        if (c.refs)
            EXPECT_STREQ(refs ? refs->value : "", c.refs);
        else
            EXPECT_EQ(refs, nullptr);
        if (c.qmin >= 0) {
            EXPECT_EQ(ctx->qmin, c.qmin);
            EXPECT_EQ(ctx->qmax, c.qmax);
            // "film" is a tuning of x264 that NVENC does not know, so it must not reach that
            // encoder.
            EXPECT_EQ(av_dict_get(opts, "tune", nullptr, 0), nullptr);
        } else {
            EXPECT_EQ(ctx->global_quality, c.quality);
        }
        av_dict_free(&opts);
    }
}

// Picture parameters for H.264 in 4:2:0; tests for other codecs overwrite codec_id before use. The
// caller frees the result.
AVCodecParameters* VideoOut(int w, int h)
{
    AVCodecParameters* p = avcodec_parameters_alloc();
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = AV_CODEC_ID_H264;
    p->format = AV_PIX_FMT_YUV420P;
    p->width = w;
    p->height = h;
    return p;
}

TEST(Encoder, WithoutTheHardwareTheSoftwareEncoderOpensWithTheQuality)
{
    AVCodecParameters* par = VideoOut(160, 120);
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "crf", "23", 0);
    MCEnCoderHw enc;
    ASSERT_EQ(enc.InitEnCoder(par, AVRational{1, 25}, &opts, nullptr), 0) << enc.m_error.message;
    // No GPU in the test machines: the last resort is the software encoder.
    const std::string name = enc.CodecContext()->codec->name;
    if (name == "libx264") {
        // Hardware set-up removes "crf" from the options, so the fallback needs a saved copy;
        // without it the software encoder would run at its own default quality.
        const AVDictionaryEntry* crf = av_dict_get(enc.m_savedOptions, "crf", nullptr, 0);
        ASSERT_NE(crf, nullptr);
        EXPECT_STREQ(crf->value, "23");
    }
    av_dict_free(&opts);
    avcodec_parameters_free(&par);
}

TEST(Encoder, VideoFramesThatDoNotAdvanceAreRefusedAndFramesWithoutTimeGetTheNext)
{
    AVCodecParameters* par = VideoOut(64, 48);
    par->codec_id = AV_CODEC_ID_MPEG2VIDEO;
    MCEnCoderBase enc;
    ASSERT_EQ(enc.InitEnCoder(par, AVRational{1, 25}, nullptr, nullptr), 0) << enc.m_error.message;
    // Builds a grey 64 x 48 picture. In 4:2:0 the two chroma planes have half the rows, hence 24
    // against 48. Rows are filled by linesize, which may be wider than the picture. Size and
    // format must be set before the buffer is allocated.
    auto frame = [&](int64_t pts) {
        AVFrame* f = av_frame_alloc();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = 64;
        f->height = 48;
        av_frame_get_buffer(f, 0);
        av_frame_make_writable(f);
        for (int p = 0; p < 3; ++p)
            memset(f->data[p], 128, size_t(f->linesize[p]) * (p ? 24 : 48));
        f->pts = pts;
        return f;
    };
    const int64_t tb = enc.CodecContext()->time_base.den;  // 1/24 or finer: frames count in ticks
    ASSERT_GT(tb, 0);
    AVFrame* f = frame(0);
    EXPECT_EQ(enc.SendFrame(f, nullptr), 0);
    // SendFrame drops the picture data but not the AVFrame itself, which still belongs to the
    // caller and has to be freed.
    EXPECT_EQ(f->buf[0], nullptr);  // always unreferenced
    FreeHandle<AVFramePtr>(f);
    // The same time as the frame before does not advance, so the frame is refused with EAGAIN and
    // never reaches the encoder.
    EXPECT_EQ(enc.SendFrame(f = frame(0), nullptr), AVERROR(EAGAIN));
    FreeHandle<AVFramePtr>(f);
    EXPECT_EQ(enc.SendFrame(f = frame(AV_NOPTS_VALUE), nullptr), 0);
    FreeHandle<AVFramePtr>(f);
    // The last accepted time was 0 and the refused frame did not move it, so the frame without a
    // time became 0 + 1.
    EXPECT_EQ(enc.m_lastPts, 1);
    FreeHandle<AVFramePtr>(f);
    avcodec_parameters_free(&par);
}

TEST(Encoder, NonFiniteSamplesAreEncodedAsSilenceWithoutTouchingASharedFrame)
{
    // Float PCM stores the samples as they are, so the packet can be compared with the input value
    // by value, without tolerance.
    AVCodecParameters* par = AudioOut(AV_CODEC_ID_PCM_F32LE, AV_SAMPLE_FMT_FLT, 8000, 1);
    MCEnCoderBase enc;
    ASSERT_EQ(enc.InitEnCoder(par, AVRational{1, 8000}, nullptr, nullptr), 0) << enc.m_error.message;
    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_FLT;
    f->sample_rate = 8000;
    f->nb_samples = 4;
    av_channel_layout_default(&f->ch_layout, 1);
    ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
    float* s = reinterpret_cast<float*>(f->data[0]);
    s[0] = 0.25f;
    s[1] = NAN;
    s[2] = INFINITY;
    s[3] = -0.5f;
    f->pts = 0;
    // The clone shares the sample buffer. The encoder therefore has to copy the data before it
    // replaces NaN and infinity with zero, or the change would show up here as well.
    AVFrame* other = av_frame_clone(f);  // another holder of the same samples
    ASSERT_EQ(enc.SendFrame(f, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    ASSERT_EQ(enc.EnCodeFrame(pkt), 0);
    // Four mono samples of four bytes each.
    ASSERT_EQ(pkt->size, 16);
    const float* got = reinterpret_cast<const float*>(pkt->data);
    EXPECT_EQ(got[0], 0.25f);
    EXPECT_EQ(got[1], 0.0f);
    EXPECT_EQ(got[2], 0.0f);
    EXPECT_EQ(got[3], -0.5f);
    // NaN is unequal even to itself, so isnan is needed to show that the other holder's sample was
    // left alone.
    EXPECT_TRUE(std::isnan(reinterpret_cast<float*>(other->data[0])[1]));
    FreeHandle<AVPacketPtr>(pkt);
    FreeHandle<AVFramePtr>(other);
    FreeHandle<AVFramePtr>(f);
    avcodec_parameters_free(&par);
}

TEST(Encoder, APcmBitRateAboveTheUncompressedRateIsLowered)
{
    AVCodecParameters* par = AudioOut(AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16, 44100, 2, 10000000);
    MCEnCoderBase enc;
    ASSERT_EQ(enc.InitEnCoder(par, AVRational{1, 44100}, nullptr, nullptr), 0);
    // Channels * rate * bytes per sample * 8 = 1411200 bits a second, which replaces the 10000000
    // that was asked for.
    EXPECT_EQ(enc.CodecContext()->bit_rate, 2 * 44100 * 2 * 8);
    avcodec_parameters_free(&par);
    // AMR-NB is 8 kHz mono 16-bit whatever was asked.
    if (avcodec_find_encoder_by_name("libopencore_amrnb")) {
        AVCodecParameters* amr = AudioOut(AV_CODEC_ID_AMR_NB, AV_SAMPLE_FMT_FLTP, 44100, 2, 12200);
        MCEnCoderBase a;
        ASSERT_EQ(a.InitEnCoder(amr, AVRational{1, 44100}, nullptr, nullptr), 0) << a.m_error.message;
        EXPECT_EQ(a.CodecContext()->sample_rate, 8000);
        EXPECT_EQ(a.CodecContext()->ch_layout.nb_channels, 1);
        EXPECT_EQ(a.CodecContext()->sample_fmt, AV_SAMPLE_FMT_S16);
        avcodec_parameters_free(&amr);
    }
}

TEST(Encoder, Mpeg4OpensLibxvid)
{
    AVCodecParameters* par = VideoOut(64, 48);
    par->codec_id = AV_CODEC_ID_MPEG4;
    MCEnCoderBase enc;
    const int ret = enc.InitEnCoder(par, AVRational{1, 25}, nullptr, nullptr);
    // Without libxvid the open must fail as encoder not found. FFmpeg's own MPEG-4 encoder is not
    // accepted as a replacement.
    if (avcodec_find_encoder_by_name("libxvid")) {
        ASSERT_EQ(ret, 0) << enc.m_error.message;
        EXPECT_STREQ(enc.CodecContext()->codec->name, "libxvid");
    } else {
        EXPECT_EQ(ret, AVERROR_ENCODER_NOT_FOUND);
    }
    avcodec_parameters_free(&par);
}

}  // namespace
