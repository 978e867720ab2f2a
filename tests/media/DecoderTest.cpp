/*
 * Drives the decoder wrapper with real media: each test but the first writes a small file, opens
 * it through a demuxer and decoder pair, and moves packets from one to the other. SendPacket hands
 * a packet over, then ReceiveFrame is called until it returns EAGAIN (more input needed) or EOF. A
 * null packet or one without a buffer marks the end of the input and brings out what is still held
 * back. Subtitles take the same path but lag by one packet. The tests also cover a failed open,
 * aborting, and a caller that never takes its frames.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "MediaStages.h"
#include "MediaTestUtil.h"

using namespace bvtest;

TEST(Decoder, UnknownCodecIsRecorded)
{
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_NONE;
    AVDictionary* opts = nullptr;
    // A filled dictionary shows who owns the options: InitDeCoder must leave opts null even when
    // it fails, so the caller has nothing to free.
    av_dict_set(&opts, "threads", "1", 0);
    MCDeCoderBase d;
    EXPECT_EQ(d.InitDeCoder(par, {1, 44100}, &opts), AVERROR_DECODER_NOT_FOUND);
    EXPECT_EQ(opts, nullptr);
    // A failed open also leaves its place and message in m_error, and no codec context behind.
    EXPECT_EQ(d.m_error.where, "MCDeCoderBase::InitDeCoder");
    EXPECT_EQ(d.m_error.message, "未找到解码器");
    EXPECT_EQ(d.CodecContext(), nullptr);
    EXPECT_EQ(d.InitDeCoder(nullptr, {1, 1}, nullptr), AVERROR(EINVAL));
    avcodec_parameters_free(&par);
}

TEST(Decoder, AudioTimestampsCountSamplesAcrossStamplessPackets)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("a.flac"), ToneMix(1.0), {}, &err)) << err;
    // Two passes with the same file: in the first only the opening packet has a time, in the
    // second none has. The expected times are the same, as the file starts at 0.
    for (bool keepFirst : {true, false}) {
        DecodedInput o;
        ASSERT_EQ(OpenDecodedInput(o, dir.File("a.flac"), AVMEDIA_TYPE_AUDIO, &err), 0) << err;
        auto pkt = NewPacket();
        auto frame = NewFrame();
        int64_t expected = 0, samples = 0;
        bool first = true;
        int ret;
        while (o.demuxer.GetStreamPacket(pkt.get()) == 0) {
            // Only the first packet keeps its stamp (or none does): the decoder
            // must continue from the last known time, or start at 0.
            if (!(first && keepFirst))
                pkt->pts = pkt->dts = AV_NOPTS_VALUE;
            first = false;
            o.decoder.SendPacket(pkt.get());
            EXPECT_EQ(pkt->size, 0);  // the packet was taken over
            while ((ret = o.decoder.ReceiveFrame(frame.get(), nullptr)) == 0) {
                // Times count in samples here: a frame of 4096 samples at 0 makes the next one due
                // at 4096. A gap or overlap shows up at once.
                EXPECT_EQ(frame->pts, expected);
                EXPECT_EQ(frame->best_effort_timestamp, frame->pts);
                expected = frame->pts + frame->nb_samples;
                samples += frame->nb_samples;
                av_frame_unref(frame.get());
            }
            // The loop must end because the decoder wants more input; any other code would be a
            // real decoding error.
            EXPECT_EQ(ret, AVERROR(EAGAIN));
        }
        // Null starts draining. That state lasts until ReceiveFrame reports EOF, which resets the
        // decoder for further input.
        o.decoder.SendPacket(nullptr);
        EXPECT_TRUE(o.decoder.IsDraining());
        while ((ret = o.decoder.ReceiveFrame(frame.get(), nullptr)) == 0) {
            EXPECT_EQ(frame->pts, expected);
            expected += frame->nb_samples;
            samples += frame->nb_samples;
            av_frame_unref(frame.get());
        }
        EXPECT_EQ(ret, AVERROR_EOF);
        EXPECT_FALSE(o.decoder.IsDraining());  // EOF flushed the decoder
        // One second at 44100 Hz: nothing was lost or repeated, including the frames that came out
        // while draining.
        EXPECT_EQ(samples, 44100);
    }
}

TEST(Decoder, VideoFramesGetTheirTimesAndDecodingGoesOnAfterTheEnd)
{
    TempDir dir;
    WriteOptions v;
    v.video.width = 64;
    v.video.height = 48;
    v.video.codec = "mpeg4";  // no edit list that would hide a frame
    std::string err;
    ASSERT_TRUE(WriteVideoOnly(dir.File("v.avi"), 1.0, v, &err)) << err;
    DecodedInput o;
    ASSERT_EQ(OpenDecodedInput(o, dir.File("v.avi"), AVMEDIA_TYPE_VIDEO, &err), 0) << err;
    auto pkt = NewPacket();
    auto frame = NewFrame();
    std::vector<int64_t> times;
    // Takes all frames that are ready and returns the code that ended the loop, so callers can
    // tell EAGAIN from EOF.
    auto drainFrames = [&] {
        int ret;
        while ((ret = o.decoder.ReceiveFrame(frame.get(), nullptr)) == 0) {
            EXPECT_NE(frame->pts, AV_NOPTS_VALUE);
            EXPECT_EQ(frame->width, 64);
            times.push_back(frame->pts);
            av_frame_unref(frame.get());
        }
        return ret;
    };
    size_t sent = 0;
    while (o.demuxer.GetStreamPacket(pkt.get()) == 0) {
        if (pkt->stream_index != o.index)
            continue;
        ++sent;
        o.decoder.SendPacket(pkt.get());
        EXPECT_EQ(drainFrames(), AVERROR(EAGAIN));
    }
    AVPacket empty{};  // no buffer: the end of the input
    o.decoder.SendPacket(&empty);
    EXPECT_EQ(drainFrames(), AVERROR_EOF);
    // One second of video gives 25 packets, and the next check wants exactly one picture for each.
    EXPECT_EQ(sent, 25u);
    EXPECT_EQ(times.size(), sent);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));

    // After the end a new packet decodes without re-opening.
    ASSERT_EQ(o.demuxer.SeekStream(o.index, 0), 0);
    times.clear();
    while (o.demuxer.GetStreamPacket(pkt.get()) == 0 && times.empty()) {
        o.decoder.SendPacket(pkt.get());
        drainFrames();
    }
    // The decoder may still hold a picture back for lack of input, so it is drained before the
    // result is checked.
    o.decoder.SendPacket(nullptr);
    drainFrames();
    EXPECT_FALSE(times.empty());
}

TEST(Decoder, AbortIsAFlagThatCanBeCleared)
{
    TempDir dir;
    std::string err;
    ASSERT_TRUE(WriteMedia(dir.File("a.wav"), ToneMix(0.3), {}, &err)) << err;
    DecodedInput o;
    ASSERT_EQ(OpenDecodedInput(o, dir.File("a.wav"), AVMEDIA_TYPE_AUDIO, &err), 0) << err;
    // Set before the first send, to show that the flag neither blocks SendPacket nor discards the
    // packet.
    o.decoder.Abort();
    auto pkt = NewPacket();
    auto frame = NewFrame();
    ASSERT_EQ(o.demuxer.GetStreamPacket(pkt.get()), 0);
    // A send while aborted returns; the frame it produced is still there.
    o.decoder.SendPacket(pkt.get());
    EXPECT_EQ(o.decoder.ReceiveFrame(frame.get(), nullptr), 0);
    o.decoder.ClearAbort();
    // The frame still refers to the first buffer and is released before it is used again.
    av_frame_unref(frame.get());
    ASSERT_EQ(o.demuxer.GetStreamPacket(pkt.get()), 0);
    o.decoder.SendPacket(pkt.get());
    EXPECT_EQ(o.decoder.ReceiveFrame(frame.get(), nullptr), 0);
}

TEST(Decoder, SubtitlesAreHeldBackOneStep)
{
    TempDir dir;
    ASSERT_TRUE(WriteText(dir.File("s.srt"),
                          "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n"
                          "2\n00:00:03,000 --> 00:00:04,500\nsecond\n\n"
                          "3\n00:00:05,000 --> 00:00:06,000\nthird\n\n"));
    DecodedInput o;
    std::string err;
    ASSERT_EQ(OpenDecodedInput(o, dir.File("s.srt"), AVMEDIA_TYPE_SUBTITLE, &err), 0) << err;
    auto pkt = NewPacket();
    AVSubtitle sub{};
    std::vector<int64_t> starts;
    std::vector<std::string> texts;
    // The caller owns each subtitle it receives, so the text is copied before avsubtitle_free
    // releases it. An ASSERT in here leaves only the lambda, not the test.
    auto take = [&] {
        starts.push_back(sub.pts);
        ASSERT_EQ(sub.num_rects, 1u);
        texts.push_back(sub.rects[0]->ass ? sub.rects[0]->ass : "");
        avsubtitle_free(&sub);
    };
    int packets = 0;
    while (o.demuxer.GetStreamPacket(pkt.get()) == 0) {
        o.decoder.SendPacket(pkt.get());
        const int ret = o.decoder.ReceiveFrame(nullptr, &sub);
        // Shows the lag: packet 1 yields nothing, packet 2 yields "first", packet 3 yields
        // "second", and "third" comes out only after the null packet. EOF on the first call
        // therefore means nothing to give yet, not the end of the stream.
        if (packets++ == 0) {
            EXPECT_EQ(ret, AVERROR_EOF);  // the first one is held
            EXPECT_TRUE(o.decoder.HoldsSubtitle());
            continue;
        }
        ASSERT_EQ(ret, 0);
        take();
    }
    EXPECT_EQ(packets, 3);
    o.decoder.SendPacket(nullptr);
    ASSERT_EQ(o.decoder.ReceiveFrame(nullptr, &sub), 0);  // the last held one
    take();
    EXPECT_EQ(o.decoder.ReceiveFrame(nullptr, &sub), AVERROR_EOF);
    ASSERT_EQ(starts.size(), 3u);
    // Subtitle times are in microseconds, so the cue at 00:00:01,000 reads 1000000.
    EXPECT_EQ(starts[0], 1000000);
    EXPECT_EQ(starts[1], 3000000);
    EXPECT_EQ(starts[2], 5000000);
    EXPECT_NE(texts[0].find("first"), std::string::npos);
    EXPECT_NE(texts[2].find("third"), std::string::npos);
}

// A decoder whose frames are never taken keeps answering EAGAIN; each packet is
// offered a bounded number of times and then given up, so a send never holds
// the conversion (a send that loops for ever fails here after 20 s, and is
// released by Abort).
TEST(Decoder, ASendThatKeepsGettingEagainGivesThePacketUp)
{
    TempDir dir;
    WriteOptions v;
    v.video.width = 64;
    v.video.height = 48;
    v.video.codec = "mpeg4";
    std::string err;
    ASSERT_TRUE(WriteVideoOnly(dir.File("v.avi"), 1.0, v, &err)) << err;
    DecodedInput o;
    ASSERT_EQ(OpenDecodedInput(o, dir.File("v.avi"), AVMEDIA_TYPE_VIDEO, &err), 0) << err;
    auto pkt = NewPacket();
    size_t sent = 0;
    // Sends from another thread so that the test can stop waiting. Until get returns, pkt, sent
    // and the demuxer belong to that thread.
    auto sendAll = std::async(std::launch::async, [&] {
        while (o.demuxer.GetStreamPacket(pkt.get()) == 0) {
            if (pkt->stream_index != o.index)
                continue;
            ++sent;
            o.decoder.SendPacket(pkt.get());  // no frame is taken in between
        }
    });
    if (sendAll.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "SendPacket kept retrying";
        // Needed before get, which would otherwise wait for ever on a send that does not return.
        o.decoder.Abort();
    }
    // Joins the work, so sent can be read without a lock and the decoder is used by one thread
    // again.
    sendAll.get();
    EXPECT_EQ(sent, 25u);
    // The packets given up were dropped: fewer pictures than packets come out.
    AVPacket empty{};
    o.decoder.SendPacket(&empty);
    auto frame = NewFrame();
    size_t frames = 0;
    while (o.decoder.ReceiveFrame(frame.get(), nullptr) == 0) {
        ++frames;
        av_frame_unref(frame.get());
    }
    EXPECT_GT(frames, 0u);
    // Some pictures must survive, yet fewer than the 25 packets sent: equality would mean that no
    // packet had been given up.
    EXPECT_LT(frames, sent);
}
