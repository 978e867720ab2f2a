#include "jobs/TaskAudioProcess.h"

#include <malloc.h>

#include <algorithm>

#include "DelayLoad.h"
#include "TextUtil.h"
#include "formats/FormatTable.h"
#include "win32/File.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

const wchar_t* const kConvertFailed = L"转换失败";
const wchar_t* const kNoEffectLibrary = L"无法加载效果库：";

// Covers larger than this are halved until they fit, as most players show them small.
constexpr int kLargestCoverSide = 1000;

}  // namespace

CqTaskAudioProcess::CqTaskAudioProcess() = default;

CqTaskAudioProcess::~CqTaskAudioProcess()
{
    bool finished = false;
    {
        std::lock_guard<std::mutex> hold(m_outcomeLock);
        finished = m_finished;
    }
    if (!finished) {
        // Stopped before it ran (or never run): the reserved name is freed again.
        status = {sourcePath, key, this, TaskStateStopped, L"", {}};
        if (!outputPath.empty()) DeleteFileW(outputPath.c_str());
    }
    Report();
}

void CqTaskAudioProcess::Report()
{
    status.outputPath = outputPath;
    if (statusCallback) statusCallback(0, 0, reinterpret_cast<int64_t>(&status));
}

bool CqTaskAudioProcess::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_outcomeLock);
        if (m_finished) return true;
        CqTaskAudioBase::Stop();
        converter.m_runFlag.exchange(0);
    }
    return true;
}

bool CqTaskAudioProcess::OnProgress(const std::wstring& name, int64_t done, int64_t total)
{
    if (!IsRunning() || !percent || total <= 0 || done < 0) return true;
    const double ratio = static_cast<double>(done) / static_cast<double>(total);
    if (ratio > 1.0) return true;
    const int32_t value = std::clamp(static_cast<int32_t>(ratio * 100.0), 0, 100);
    int32_t seen = percent->load();
    while (value > seen && !percent->compare_exchange_weak(seen, value)) {
    }
    return true;
}

void CqTaskAudioProcess::Finish(int32_t state, const std::wstring& error)
{
    std::lock_guard<std::mutex> hold(m_outcomeLock);
    if (!IsRunning()) state = TaskStateStopped;
    status = {sourcePath, key, this, state, state == TaskStateFailed ? error : L"", {}};
    m_finished = true;
    if (state != TaskStateDone && !outputPath.empty()) DeleteFileW(outputPath.c_str());
}

bool CqTaskAudioProcess::Run()
{
    status = {sourcePath, key, this, TaskStateRunning, L"", {}};
    Report();
    // The effect library loads with its first use, which could only end the program if
    // it cannot be loaded: it is bound here, so that such a library fails this job.
    if (!DelayLoadBind(reinterpret_cast<const void*>(&QAE::__gnrArg))) {
        Finish(TaskStateFailed, kNoEffectLibrary + Utf8ToWide(DelayLoadLastError()));
        return false;
    }
    const std::string output = WideToUtf8(outputPath);
    MediaRecordPtr media;
    const int code = AnalyseInput(sourcePath, media, nullptr);
    if (code != AnalyseUsable || !media) {
        Finish(TaskStateFailed, LastError());
        return false;
    }
    if (media->path.empty()) {
        Finish(TaskStateFailed, LastError());
        return false;
    }
    // In a video mode a source without a picture (a WAV, or a .wv, .voc, .m4b or .aif
    // file, which the format table counts as video) still gives its separated sound: the
    // output container then holds the audio stream alone.
    const std::wstring prepared = media->path;
    FillJobOptions(jobOptions, *media, options);
    converter.m_listener = this;
    const int result = converter.Convert(WideToUtf8(prepared), output, jobOptions);
    std::wstring error;
    if (result != 0) {
        const EngineErrorRecord record = converter.GetError();
        error = record.message.empty() ? std::wstring(kConvertFailed) : Utf8ToWide(record.message);
    }
    converter.Release();
    if (result == 0 && IsRunning()) OnProgress(sourcePath, 100, 100);
    DeletePreparedInput(prepared, sourcePath);
    Finish(result == 0 ? TaskStateDone : TaskStateFailed, error);
    // A video job frees hundreds of megabytes of frames in many small blocks, which the
    // allocator keeps for reuse; an idle program gives them back to the system.
    malloc_trim(0);
    return true;
}

bool FillJobOptions(JobOptions& job, MCMedia& m, const OutputOptions& o)
{
    job.muxerName = o.formatId == FormatIdM4r ? "ipod" : "";
    job.sampleRate = o.sampleRate;
    job.channels = o.channels;
    job.allowStreamCopy = 0;
    if (o.formatId >= FirstVideoFormatId) {
        job.keepVideo = m.hasVideo ? 1 : 0;
        job.keepAudio = m.hasAudio ? 1 : 0;
        if (!o.audioCodec.empty()) {
            const AVCodec* encoder = avcodec_find_encoder_by_name(WideToUtf8(o.audioCodec).c_str());
            job.codecIds[AVMEDIA_TYPE_AUDIO] = encoder ? encoder->id : 0;
        }
        if (o.width > 0) job.width = o.width;
        if (o.height > 0) job.height = o.height;
        if (o.fps > 0) {
            job.frameRateNum = o.fps;
            job.frameRateDen = 1;
        }
    } else if (GetFormatIdByPath(m.path) > FirstVideoFormatId) {
        job.keepVideo = 0;
    } else if ((o.formatId == FormatIdMp3 || o.formatId == FormatIdFlac || o.formatId == FormatIdWma) && m.video.width >= 1 &&
               m.video.height >= 1) {
        // The cover travels as a video stream; a large one is halved until it fits, and
        // neither side ever drops below one pixel.
        job.keepVideo = 1;
        while (m.video.width > kLargestCoverSide || m.video.height > kLargestCoverSide) {
            m.video.width = std::max(1, m.video.width / 2);
            m.video.height = std::max(1, m.video.height / 2);
            job.width = m.video.width;
            job.height = m.video.height;
        }
    } else {
        job.keepVideo = 0;
    }
    const FormatInfo format = FindFormatById(o.formatId);
    job.tags.SetFormatNames(WideToUtf8(format.extension).c_str());
    job.tags.SetAlbum(o.tags.album);
    job.tags.SetGenre(o.tags.genre);
    job.tags.SetArtist(o.tags.artist);
    job.tags.SetDate(o.tags.date);
    job.tags.SetTitle(o.tags.title);
    job.edits.effects = o.effects.BuildEffectList();
    switch (o.formatId) {
    case FormatIdWav:
        if (m.audio.bitsPerSample == 8) job.codecIds[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_PCM_U8;
        else if (m.audio.bitsPerSample == 24) job.codecIds[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_PCM_S24LE;
        else if (m.audio.bitsPerSample == 32) job.codecIds[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_PCM_S32LE;
        break;
    case FormatIdOgg: {
        const int q = o.quality / 1000;
        job.vorbisQuality = q <= 0 ? 2 : q;
        break;
    }
    case FormatIdFlac: {
        const int q = o.quality / 1000;
        job.flacCompressionLevel = q <= 0 ? 2 : q;
        break;
    }
    default:
        job.audioBitRate = o.quality / 1000.0;
        break;
    }
    return true;
}
