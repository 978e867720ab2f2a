// Failures end through the error state with the record of the step that really
// failed; Convert prints its message and then its step name, and returns its
// negative code. A failed run never reports success.
#include "AvHandles.h"
#include "ConvertTestUtil.h"
#include "FfmpegLogCapture.h"

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace bvtest;
using namespace convtest;

namespace {

class ConvertFailure : public testing::Test {
protected:
    static void SetUpTestSuite() { QuietFfmpegLog(); }

    std::string Tone(const char* name, double seconds = 2.0)
    {
        const Mix mix = ToneMix(seconds);
        std::string err;
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteMedia(path, mix, {}, &err)) << err;
        return path;
    }

    static JobOptions NoCopy()
    {
        JobOptions job;
        job.allowStreamCopy = 0;
        return job;
    }

    TempDir dir;
};

TEST_F(ConvertFailure, EachFailingStepIsReportedWithItsOwnRecord)
{
    const std::string src = Tone("src.wav");
    ASSERT_TRUE(WriteText(dir.File("plain.txt"), "not a folder"));
    JobOptions videoCodecForAudio = NoCopy();
    videoCodecForAudio.codecIds[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_H264;
    JobOptions vorbisInMp3 = NoCopy();
    vorbisInMp3.codecIds[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_VORBIS;
    const struct {
        const char* what;
        std::string in, out;
        JobOptions job;
        int code;
        const char* step;
    } kCases[] = {
        {"missing input", dir.File("none.wav"), dir.File("o1.mp3"), NoCopy(), AVERROR(ENOENT), "MCDeMuxerBase::InitDeMuxer"},
        {"output folder missing", src, dir.File("no/such/o2.mp3"), NoCopy(), AVERROR(ENOENT), "MCMuxerBase::WriteHead"},
        {"output below a file", src, dir.File("plain.txt/o3.mp3"), NoCopy(), AVERROR(ENOTDIR), "MCMuxerBase::WriteHead"},
        {"unknown output format", src, dir.File("o4.nosuchformat"), NoCopy(), AVERROR(EINVAL), "MCMuxerBase::InitOutputFmt"},
        {"codec of another kind", src, dir.File("o5.mp3"), videoCodecForAudio, AVERROR(EINVAL), "SetupOutputStreamParams"},
        {"codec the container refuses", src, dir.File("o6.mp3"), vorbisInMp3, AVERROR(EINVAL), "MCMuxerBase::WriteHead"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const ConvertResult r = RunConvert(c.in, c.out, c.job);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.error.code, c.code);
        EXPECT_EQ(r.error.where, c.step);
        EXPECT_FALSE(r.error.message.empty());
        EXPECT_EQ(r.printed, c.in + ": " + r.error.message + " (" + c.step + ")\n");  // one line per failed file
    }
}

TEST_F(ConvertFailure, AFullDiskEndsTheRunAtTheWrite)
{
    const std::string src = Tone("long.wav", 20.0);
    JobOptions job = NoCopy();
    job.muxerName = "wav";
    const ConvertResult r = RunConvert(src, "/dev/full", job);
    EXPECT_EQ(r.code, AVERROR(ENOSPC));
    EXPECT_EQ(r.printed, src + ": 硬件(磁盘)存储空间不足 (" + r.error.where + ")\n");
    EXPECT_TRUE(r.error.where == "StateMux::StateHandle" || r.error.where == "MCMuxerBase::WriteHead") << r.error.where;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));  // only a file the run made is removed
}

TEST_F(ConvertFailure, AnEffectChainThatRefusesToStartLogsItsOwnReason)
{
    const std::string src = Tone("sep.wav");
    JobOptions job = NoCopy();
    job.edits.effects.push_back(SeparationEffect(0, dir.File("no-model")));
    FfmpegLogCapture log(AV_LOG_ERROR);
    const ConvertResult r = RunConvert(src, dir.File("sep.mp3"), job);
    EXPECT_EQ(r.code, AVERROR(EIO));
    EXPECT_EQ(r.error.where, "MCAudioConvertBase::ConfigureFilter");
    EXPECT_EQ(r.error.message, "IO端口异常");
    EXPECT_EQ(log.Count("no-model"), 1u) << log.Text();  // the chain's reason, for the developer
    EXPECT_FALSE(std::filesystem::exists(dir.File("sep.mp3")));  // the header written was removed again
}

TEST_F(ConvertFailure, ARunThatWouldWriteNoStreamFails)
{
    WriteOptions v;
    v.video.width = 160;
    v.video.height = 120;
    std::string err;
    ASSERT_TRUE(WriteVideoOnly(dir.File("silent.mp4"), 1.0, v, &err)) << err;
    JobOptions job = NoCopy();
    job.keepVideo = 0;
    const ConvertResult r = RunConvert(dir.File("silent.mp4"), dir.File("silent.mp3"), job);
    EXPECT_EQ(r.code, AVERROR_STREAM_NOT_FOUND);
    EXPECT_EQ(r.error.where, "ConvertStateMachine::OpenStreams");
}

TEST_F(ConvertFailure, ACutOffInputGivesWhatItHolds)
{
    // A partial download: the end of the file is missing. Matroska declares
    // its duration up front, MP3 does not, and this MP4 keeps its index in
    // front of the samples; each converts to the half it holds, as the ffmpeg
    // program does.
    const std::string whole = Tone("whole.mp4", 10.0);
    const std::string fast = dir.File("fast.mp4");
    const std::string remux = "ffmpeg -nostdin -v error -y -i '" + whole + "' -c copy -movflags +faststart '" + fast + "'";
    ASSERT_EQ(std::system(remux.c_str()), 0);
    const std::string kSources[] = {Tone("whole.mka", 10.0), Tone("whole.mp3", 10.0), fast};
    int n = 0;
    for (const std::string& src : kSources) {
        SCOPED_TRACE(src);
        const std::string cut = dir.File("cut" + std::to_string(n) + std::filesystem::path(src).extension().string());
        const std::string out = dir.File("cut" + std::to_string(n++) + ".wav");
        ASSERT_TRUE(WriteTruncatedCopy(src, cut, 0.5));
        const ConvertResult r = RunConvert(cut, out, NoCopy());
        ASSERT_EQ(r.code, 0) << r.printed;
        AudioBuffer got;
        std::string err;
        ASSERT_TRUE(DecodeAudio(out, got, &err)) << err;
        EXPECT_GT(got.Duration(), 4.0);
        EXPECT_LT(got.Duration(), 6.0);
        EXPECT_GT(Rms(got.channels[0]), 0.1);
    }
}

TEST_F(ConvertFailure, GarbageIsRefusedAtTheDemuxer)
{
    ASSERT_TRUE(WriteGarbage(dir.File("junk.mp3"), 8192, 3));
    const ConvertResult r = RunConvert(dir.File("junk.mp3"), dir.File("junk.wav"), NoCopy());
    EXPECT_LT(r.code, 0);
    EXPECT_FALSE(r.printed.empty());
}

// Copies the video of `in` into a new MP4 beside an audio stream that FFmpeg can
// read but not decode (MPEG-H 3D audio has no decoder): the audio the job asks
// for cannot be produced from it.
bool WriteWithUndecodableAudio(const std::string& in, const std::string& out, std::string* error)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, in.c_str(), nullptr, nullptr) != 0 || avformat_find_stream_info(ic, nullptr) < 0) {
        FreeHandle<AVInputFormatContextPtr>(ic);
        *error = "cannot read " + in;
        return false;
    }
    AVFormatContext* oc = nullptr;
    bool ok = avformat_alloc_output_context2(&oc, nullptr, nullptr, out.c_str()) >= 0;
    AVStream* vs = ok ? avformat_new_stream(oc, nullptr) : nullptr;
    AVStream* as = ok ? avformat_new_stream(oc, nullptr) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    ok = vs && as && pkt && ic->nb_streams == 1 && avcodec_parameters_copy(vs->codecpar, ic->streams[0]->codecpar) >= 0;
    if (ok) {
        vs->codecpar->codec_tag = 0;
        vs->time_base = ic->streams[0]->time_base;
        as->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        as->codecpar->codec_id = AV_CODEC_ID_MPEGH_3D_AUDIO;
        as->codecpar->sample_rate = 48000;
        av_channel_layout_default(&as->codecpar->ch_layout, 2);
        as->time_base = AVRational{1, 48000};
        ok = avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    }
    for (int64_t audioPts = 0; ok && av_read_frame(ic, pkt) >= 0; audioPts += 1920) {
        av_packet_rescale_ts(pkt, ic->streams[0]->time_base, vs->time_base);
        pkt->stream_index = 0;
        ok = av_interleaved_write_frame(oc, pkt) >= 0 && av_new_packet(pkt, 64) >= 0;
        if (ok) {
            std::fill(pkt->data, pkt->data + 64, uint8_t(0xA5));
            pkt->pts = pkt->dts = audioPts;
            pkt->duration = 1920;
            pkt->stream_index = 1;
            pkt->flags = AV_PKT_FLAG_KEY;
            ok = av_interleaved_write_frame(oc, pkt) >= 0;
        }
    }
    ok = ok && av_write_trailer(oc) >= 0;
    FreeHandle<AVPacketPtr>(pkt);
    if (oc)
        avio_closep(&oc->pb);
    avformat_free_context(oc);
    FreeHandle<AVInputFormatContextPtr>(ic);
    if (!ok)
        *error = "cannot write " + out;
    return ok;
}

// The job keeps the audio and the output takes it, but the input's audio cannot
// be decoded: the run fails with the decoder's reason instead of writing the
// picture alone, and leaves no output; with the audio dropped by the job it runs.
TEST_F(ConvertFailure, AudioTheJobAsksForThatCannotBeProducedFailsTheRun)
{
    WriteOptions v;
    v.video.width = 96;
    v.video.height = 64;
    std::string err;
    ASSERT_TRUE(WriteVideoOnly(dir.File("picture.mp4"), 1.0, v, &err)) << err;
    ASSERT_TRUE(WriteWithUndecodableAudio(dir.File("picture.mp4"), dir.File("mpegh.mp4"), &err)) << err;

    JobOptions job = NoCopy();
    const ConvertResult r = RunConvert(dir.File("mpegh.mp4"), dir.File("out.mp4"), job);
    EXPECT_EQ(r.code, AVERROR_DECODER_NOT_FOUND);
    EXPECT_EQ(r.error.where, "ConvertStateMachine::OpenStreams");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp4")));

    job.keepAudio = 0;
    const ConvertResult video = RunConvert(dir.File("mpegh.mp4"), dir.File("video.mp4"), job);
    EXPECT_EQ(video.code, 0) << video.printed;
    ProbeInfo info;
    ASSERT_TRUE(Probe(dir.File("video.mp4"), info));
    EXPECT_EQ(info.Count(StreamKind::Audio), 0);
    EXPECT_EQ(info.Count(StreamKind::Video), 1);
}

}  // namespace
