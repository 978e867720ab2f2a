/*
 * Checks the answers about codec abilities that the conversion settings depend on: sample rates,
 * channel counts, hardware names, frame rates and rotation. Some expectations are fixed tables;
 * others are rebuilt from what the linked FFmpeg declares, by walking its encoders and applying
 * the same rule a second time. Encoders with a fixed answer are tested by name and skipped in
 * those walks. The results therefore depend on the FFmpeg build, and partly on the machine, as
 * with the AMD runtime. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "MCCodecCaps.h"

extern "C" {
#include <libavutil/display.h>
}

using V = std::vector<int>;

TEST(CodecCaps, FixedSampleRateLists)
{
    // These four encoders have a fixed list that the walk over all encoders below leaves out. A
    // change to one of these lists has to be made here, and a new special case also has to be
    // added to that walk's skip list.
    EXPECT_EQ(GetEncoderSampleRates("mp2"), (V{16000, 22050, 24000, 32000, 44100, 48000}));
    EXPECT_EQ(GetEncoderSampleRates("ac3"), (V{32000, 44100, 48000}));
    EXPECT_EQ(GetEncoderSampleRates("wmav2"), (V{8000, 11025, 16000, 22050, 44100, 48000}));
    // AMR-NB output needs Debian's libavcodec-extra.
    ASSERT_NE(avcodec_find_encoder_by_name("libopencore_amrnb"), nullptr);
    EXPECT_EQ(GetEncoderSampleRates("libopencore_amrnb"), (V{8000}));
    // The cast picks the overload that takes a codec, as a bare nullptr could also match the one
    // taking a name. Null and an unknown name both give an empty list, not the default rates.
    EXPECT_TRUE(GetEncoderSampleRates(static_cast<const AVCodec*>(nullptr)).empty());
    EXPECT_TRUE(GetEncoderSampleRates("no_such_encoder").empty());
}

// This test program links FFmpeg directly: the codec library is loaded from the start,
// so the encoders can be asked at once (the name checked is the library's soname).
TEST(CodecCaps, EncodersCanBeAskedWhenTheCodecLibraryIsLinked)
{
    EXPECT_TRUE(EncoderCapsAtHand());
}

TEST(CodecCaps, DeclaredAndDefaultSampleRates)
{
    // Every audio encoder of this FFmpeg: declared rates (sorted) or the default list.
    void* it = nullptr;
    // The list expected for an encoder that declares no rates, in ascending order like the sorted
    // declared ones, since the vectors are compared element by element.
    const V defaults{8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000};
    int checked = 0;
    // The iterator keeps its position in the void pointer, which must start as null.
    while (const AVCodec* c = av_codec_iterate(&it)) {
        if (!av_codec_is_encoder(c) || c->type != AVMEDIA_TYPE_AUDIO)
            continue;
        const std::string name = c->name;
        if (name == "mp2" || name == "ac3" || name == "wmav2" || name == "libopencore_amrnb")
            continue;
        V want;
        if (c->supported_samplerates) {
            // FFmpeg ends this array with a 0, and its order varies between encoders, hence the
            // sort.
            for (const int* r = c->supported_samplerates; *r; ++r)
                want.push_back(*r);
            std::sort(want.begin(), want.end());
        } else {
            want = defaults;
        }
        EXPECT_EQ(GetEncoderSampleRates(c), want) << name;
        ++checked;
    }
    // Guards against a walk that finds no audio encoders and so passes without checking anything.
    EXPECT_GT(checked, 10);
    // aac declares its list; flac declares none.
    const V aac = GetEncoderSampleRates("aac");
    EXPECT_NE(std::find(aac.begin(), aac.end(), 7350), aac.end());
    EXPECT_EQ(GetEncoderSampleRates("pcm_s16le"), defaults);
}

TEST(CodecCaps, ChannelCounts)
{
    // 3 and 4 are absent from the libopus answer, so a caller cannot assume that every count up to
    // the maximum is offered.
    EXPECT_EQ(GetEncoderChannelCounts("libopus"), (V{1, 2, 5, 6, 7, 8}));
    EXPECT_EQ(GetEncoderChannelCounts("libopencore_amrnb"), (V{1}));
    EXPECT_EQ(GetEncoderChannelCounts("pcm_s16le"), (V{1, 2}));  // declares no layouts
    EXPECT_TRUE(GetEncoderChannelCounts(static_cast<const AVCodec*>(nullptr)).empty());
    // ac3 declares mono, stereo, ... 5.1 layouts: counts 1..6 that occur among them.
    const V ac3 = GetEncoderChannelCounts("ac3");
    EXPECT_EQ(ac3.front(), 1);
    EXPECT_EQ(ac3.back(), 6);
    EXPECT_TRUE(std::is_sorted(ac3.begin(), ac3.end()));
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate(&it)) {
        if (!av_codec_is_encoder(c) || c->type != AVMEDIA_TYPE_AUDIO || !c->ch_layouts)
            continue;
        if (!std::strcmp(c->name, "libopus") || !std::strcmp(c->name, "libopencore_amrnb"))
            continue;
        // The set drops duplicates and sorts: layouts that differ only in speaker placement, such
        // as 5.1 and 5.1(side), both count as 6. Counts above 8 are left out.
        std::set<int> want;
        // The layout array ends with an entry whose nb_channels is 0.
        for (const AVChannelLayout* l = c->ch_layouts; l->nb_channels; ++l)
            if (l->nb_channels <= 8)
                want.insert(l->nb_channels);
        EXPECT_EQ(GetEncoderChannelCounts(c), V(want.begin(), want.end())) << c->name;
    }
}

TEST(CodecCaps, HardwareEncoderNames)
{
    using S = std::vector<std::string>;
    // The lists below contain no AMF names, so the test stops here on a machine that has the AMD
    // runtime. Order matters in them too: the nvenc name is expected before the qsv one.
    ASSERT_FALSE(IsAmfRuntimeAvailable());  // no AMD runtime on this machine
    EXPECT_EQ(GetHardwareEncoderNames(AV_CODEC_ID_H264), (S{"h264_nvenc", "h264_qsv"}));
    EXPECT_EQ(GetHardwareEncoderNames(AV_CODEC_ID_HEVC), (S{"hevc_nvenc", "hevc_qsv"}));
    EXPECT_EQ(GetHardwareEncoderNames(AV_CODEC_ID_MPEG2VIDEO), (S{"mpeg2_qsv"}));
    EXPECT_EQ(GetHardwareEncoderNames(AV_CODEC_ID_MJPEG), (S{"mjpeg_qsv"}));
    EXPECT_EQ(GetHardwareEncoderNames(AV_CODEC_ID_VP9), (S{"vp9_qsv"}));
    EXPECT_TRUE(GetHardwareEncoderNames(AV_CODEC_ID_VP8).empty());
    // Asking for an encoder this build lacks finds nothing and does no harm.
    EXPECT_EQ(avcodec_find_encoder_by_name("h264_amf"), nullptr);
}

TEST(CodecCaps, AdjustAudioEncoderParams)
{
    // Each row gives a codec with the requested bit rate, sample rate and channels, then the three
    // values expected back. For MP2, 100000 becomes 112000 and 500000 is cut to 384000, while MP3
    // rows keep their bit rate and change the sample rate. AC3 at 32000 with 6 channels drops to
    // 32000 Hz and 4 channels, AMR-NB is forced to 8000 Hz mono, and FLAC passes through
    // unchanged.
    const struct { int codec; int64_t br; int sr; int ch; int64_t wantBr; int wantSr; int wantCh; } kCases[] = {
        {AV_CODEC_ID_MP2, 64000, 44100, 2, 64000, 44100, 2},
        {AV_CODEC_ID_MP2, 8000, 44100, 2, 8000, 24000, 2},
        {AV_CODEC_ID_MP2, 100000, 44100, 2, 112000, 24000, 2},
        {AV_CODEC_ID_MP2, 500000, 44100, 2, 384000, 44100, 2},
        {AV_CODEC_ID_MP2, 384000, 22050, 2, 384000, 48000, 2},
        {AV_CODEC_ID_MP3, 128000, 22050, 2, 128000, 32000, 2},
        {AV_CODEC_ID_MP3, 24000, 44100, 2, 24000, 8000, 2},
        {AV_CODEC_ID_MP3, 144000, 44100, 2, 144000, 24000, 2},
        {AV_CODEC_ID_MP3, 48000, 44100, 2, 48000, 32000, 2},
        {AV_CODEC_ID_MP3, 64000, 44100, 2, 64000, 44100, 2},
        {AV_CODEC_ID_AC3, 32000, 48000, 6, 32000, 32000, 4},
        {AV_CODEC_ID_AC3, 192000, 48000, 6, 192000, 48000, 6},
        {AV_CODEC_ID_AMR_NB, 12200, 44100, 2, 12200, 8000, 1},
        {AV_CODEC_ID_FLAC, 1, 44100, 2, 1, 44100, 2},
    };
    for (const auto& c : kCases) {
        // The function changes its arguments in place, so it gets copies and the row stays intact
        // for the messages.
        int64_t br = c.br;
        int sr = c.sr, ch = c.ch;
        AdjustAudioEncoderParams(c.codec, br, sr, ch);
        EXPECT_EQ(br, c.wantBr) << avcodec_get_name(AVCodecID(c.codec)) << " " << c.br << " " << c.sr;
        EXPECT_EQ(sr, c.wantSr) << avcodec_get_name(AVCodecID(c.codec)) << " " << c.br << " " << c.sr;
        EXPECT_EQ(ch, c.wantCh) << avcodec_get_name(AVCodecID(c.codec)) << " " << c.br << " " << c.sr;
    }
}

TEST(CodecCaps, SanitizeFrameRate)
{
    AVStream st{};
    // The stream's own rate affects the answer: with 25/1 here, a requested 1/25 becomes 25/1, but
    // once the stream itself says 1/2, a requested 1/2 is kept.
    st.r_frame_rate = {25, 1};
    // Compares by value, so an equal rate with other terms, such as 50/2 for 25/1, would also
    // pass.
    auto eq = [](AVRational a, AVRational b) { return av_cmp_q(a, b) == 0; };
    EXPECT_TRUE(eq(SanitizeFrameRate(&st, {1, 25}), {25, 1}));
    EXPECT_TRUE(eq(SanitizeFrameRate(&st, {25, 1}), {25, 1}));
    EXPECT_TRUE(eq(SanitizeFrameRate(&st, {1000, 1}), {30, 1}));
    st.r_frame_rate = {1, 2};
    EXPECT_TRUE(eq(SanitizeFrameRate(&st, {1, 2}), {1, 2}));
    // A zero rate never turns into 1/0.
    const AVRational zero = SanitizeFrameRate(&st, {0, 1});
    EXPECT_EQ(zero.num, 0);
    EXPECT_NE(zero.den, 0);
    // A zero denominator gives 0.0 rather than infinity.
    EXPECT_EQ(RationalToDouble({3, 0}), 0.0);
}

TEST(CodecCaps, StreamRotation)
{
    AVFormatContext* ctx = avformat_alloc_context();
    ASSERT_NE(ctx, nullptr);
    // The matrix angle is counter-clockwise, the answer clockwise and brought into 0 to 360: -90
    // gives 90, 45 gives 360 - 45 = 315, and 90 gives 270.
    const struct { double matrixAngle; double want; } kCases[] = {{-90, 90}, {45, 315}, {0, 0}, {90, 270}, {180, 180}};
    for (const auto& c : kCases) {
        AVStream* st = avformat_new_stream(ctx, nullptr);
        ASSERT_NE(st, nullptr);
        // A display matrix is nine 32-bit integers. The stream owns this memory, and freeing the
        // context at the end releases it together with the streams.
        auto* m = reinterpret_cast<int32_t*>(av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        ASSERT_NE(m, nullptr);
        // av_display_rotation_set takes the clockwise angle; the matrix then
        // reads back as the counter-clockwise one.
        av_display_rotation_set(m, -c.matrixAngle);
        if (c.matrixAngle != 180) {  // reads back as +180 or -180
            ASSERT_NEAR(av_display_rotation_get(m), c.matrixAngle, 1e-6);
        }
        EXPECT_NEAR(GetStreamRotation(st), c.want, 1e-6) << c.matrixAngle;
    }
    AVStream* plain = avformat_new_stream(ctx, nullptr);
    EXPECT_EQ(GetStreamRotation(plain), 0.0);
    avformat_free_context(ctx);
}

TEST(CodecCaps, SmallQueries)
{
    EXPECT_TRUE(IsTextSubtitleCodec(AV_CODEC_ID_SUBRIP));
    EXPECT_FALSE(IsTextSubtitleCodec(AV_CODEC_ID_DVD_SUBTITLE));
    // -5 is no codec id; the query must answer false instead of using a missing descriptor.
    EXPECT_FALSE(IsTextSubtitleCodec(-5));
    EXPECT_FALSE(IsAttachedPicStream(nullptr));
    const auto names = GetHardwareDecoderNames(AV_CODEC_ID_H264);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "h264");  // the software decoder comes last
    EXPECT_TRUE(GetHardwareDecoderNames(-5).empty());
    const AVCodec* mpeg2 = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    auto eq = [](AVRational a, AVRational b) { return av_cmp_q(a, b) == 0; };
    EXPECT_TRUE(eq(NearestSupportedFrameRate(mpeg2, {25, 1}), {25, 1}));
    // 26 is not an MPEG-2 rate. 25 is one away and 29.97 almost four, so 25 wins. Without an
    // encoder there is no list to choose from, and the rate comes back as given.
    EXPECT_TRUE(eq(NearestSupportedFrameRate(mpeg2, {26, 1}), {25, 1}));
    EXPECT_TRUE(eq(NearestSupportedFrameRate(nullptr, {7, 1}), {7, 1}));
}
