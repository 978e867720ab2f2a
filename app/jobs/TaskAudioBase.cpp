#include "jobs/TaskAudioBase.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "AppFolders.h"
#include "MCKuxParser.h"
#include "MediaProbe.h"
#include "PathUtil.h"
#include "TextUtil.h"
#include "formats/FormatTable.h"
#include "readers/AnalysisReader.h"
#include "win32/File.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

const wchar_t* const kNoSoundVideo = L"该视频播放没有声音，无法转音频，请播放核查，谢谢！";
const wchar_t* const kNoSound = L"该文件没有声音，无法进行人声分离";
const wchar_t* const kKuxFailed = L"KUX文件转换失败";
const wchar_t* const kNoTempFile = L"无法创建临时文件";
const wchar_t* const kPlaylist = L"该文件是播放列表（列出其他文件），不是音视频文件，无法读取";

bool UsesReader(int id) { return id == 0 || id == 1 || id == 3 || id == 5 || id == 15 || id == 51; }

}  // namespace

int GetFormatIdByPath(const std::wstring& path)
{
    std::wstring extension = GetPathExtension(path);
    if (extension.empty()) return FormatIdNone;
    return FindFormatByExtension(extension).id;
}

bool IsVideoFormatPath(const std::wstring& path)
{
    const int id = GetFormatIdByPath(path);
    return id >= 53 && id <= 95;
}

std::wstring GetTempFolder() { return GetAppTempFolder(); }

std::wstring MakeTempFilePath(const std::wstring& extension)
{
    const std::wstring folder = GetTempFolder();
    if (folder.empty()) return std::wstring();
    return MakeUniqueFileName(folder + NextCounterText() + L"." + extension);
}

int ClearTempFolder()
{
    const std::wstring folder = GetTempFolder();
    if (folder.empty()) return -1;
    const std::string native = WideToUtf8(folder);
    DIR* dir = ::opendir(native.c_str());
    if (!dir) return -1;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // lstat: a link is removed as a link, whatever it points to.
        if (::lstat((native + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        DeleteFileW(Utf8ToWide(native + name).c_str());
    }
    ::closedir(dir);
    return 0;
}

void DeletePreparedInput(const std::wstring& prepared, const std::wstring& source)
{
    if (prepared.empty() || prepared == source) return;
    // Prepared inputs are made directly in the temporary folder and nowhere else. A path
    // outside it is a source whose name was spelt differently on the way through UTF-8
    // (a wide character that is no Unicode scalar value becomes U+FFFD), never ours.
    const std::wstring folder = GetTempFolder();
    if (folder.empty() || prepared.compare(0, folder.size(), folder) != 0 ||
        prepared.find(L'/', folder.size()) != std::wstring::npos)
        return;
    DeleteFileW(prepared.c_str());
}

CqTaskAudioBase::CqTaskAudioBase() = default;

CqTaskAudioBase::~CqTaskAudioBase() { ReleaseReader(); }

bool CqTaskAudioBase::Stop()
{
    m_running.exchange(0);
    std::lock_guard<std::mutex> hold(m_taskMutex);
    if (m_reader) m_reader->SetStop(true);
    if (m_kux) m_kux->Stop();
    return false;
}

std::wstring CqTaskAudioBase::RemuxKux(const std::wstring& source)
{
    auto parser = std::make_shared<MCKuxParser>();
    {
        std::lock_guard<std::mutex> hold(m_taskMutex);
        // A stop that came before the remuxer existed reaches it here.
        if (!IsRunning()) return std::wstring();
        m_kux = parser;
    }
    const std::wstring target = MakeTempFilePath(L"mp4");
    bool converted = false;
    if (target.empty())
        m_lastError = kNoTempFile;
    else if (!(converted = parser->Convert(source, target)))
        m_lastError = kKuxFailed;
    {
        std::lock_guard<std::mutex> hold(m_taskMutex);
        m_kux.reset();
    }
    if (converted && IsRunning()) return target;
    if (!target.empty()) DeleteFileW(target.c_str());
    return std::wstring();
}

bool CqTaskAudioBase::StoreReader(ISAAnalysis* reader)
{
    std::lock_guard<std::mutex> hold(m_taskMutex);
    m_reader = reader;
    // A stop that came before the reader existed has nobody to tell but the reader itself.
    if (!IsRunning() && m_reader) m_reader->SetStop(true);
    return IsRunning();
}

void CqTaskAudioBase::ReleaseReader()
{
    std::lock_guard<std::mutex> hold(m_taskMutex);
    DeleteAnalysis(&m_reader);
}

std::wstring CqTaskAudioBase::PrepareInput(const std::wstring& source)
{
    const int id = GetFormatIdByPath(source);
    if (id == 66) return RemuxKux(source);
    if (!UsesReader(id)) return source;

    ISAAnalysis* reader = CreateAnalysisForFile(WideToUtf8(source).c_str());
    if (!reader) return std::wstring();
    if (!StoreReader(reader)) {
        ReleaseReader();
        return std::wstring();
    }
    const std::wstring target = MakeTempFilePath(Utf8ToWide(reader->OutputExtension()));
    bool converted = false;
    if (target.empty())
        m_lastError = kNoTempFile;
    else {
        converted = reader->Convert(WideToUtf8(target).c_str());
        if (!converted) m_lastError = Utf8ToWide(reader->LastError());
    }
    ReleaseReader();
    if (converted && IsRunning()) return target;
    if (!target.empty()) DeleteFileW(target.c_str());
    return std::wstring();
}

int CqTaskAudioBase::AnalyseInput(const std::wstring& source, MediaRecordPtr& media,
                                  std::unique_ptr<CoverPicture>* cover)
{
    media.reset();
    m_lastError.clear();
    const std::wstring prepared = PrepareInput(source);
    if (!IsRunning()) {
        DeletePreparedInput(prepared, source);
        return AnalyseStopped;
    }
    // A failed preparation leaves the source itself to the probe: a file named .kux that
    // is a plain FLV or MP4, or an APE file the reader cannot decode but FFmpeg can, is
    // still read. When the probe fails too, the preparation's reason stands.
    const std::wstring probePath = prepared.empty() ? source : prepared;
    MediaRecordPtr probed;
    {
        MediaProbe probe;
        probed.reset(probe.Probe(WideToUtf8(probePath).c_str()));
        if (!probed && probe.FailureCode() == AVERROR(EPERM)) m_lastError = kPlaylist;
    }
    // FFmpeg reads a KUX file as its first segment alone. A KUX file the remuxer refused
    // (damaged: its index lists segments the file does not hold) stays refused, rather
    // than being separated short; a file that only bears the name is read as what it is.
    if (probed && prepared.empty() && GetFormatIdByPath(source) == 66 &&
        std::count(probed->formatNames.begin(), probed->formatNames.end(), L"kux") > 0)
        probed.reset();
    if (probed && !probed->hasAudio) {
        // Without sound there is nothing to separate, whatever the container.
        m_lastError = IsVideoFormatPath(source) || probed->hasVideo ? kNoSoundVideo : kNoSound;
        probed.reset();
    }
    if (!probed) {
        DeletePreparedInput(prepared, source);
        return IsRunning() ? AnalyseRefused : AnalyseStopped;
    }
    if (!IsRunning()) {
        DeletePreparedInput(prepared, source);
        return AnalyseStopped;
    }
    m_lastError.clear();
    if (cover) {
        TagFile tags;
        tags.Open(probePath);
        *cover = CoverArtIO::Read(tags);
    }
    media = std::move(probed);
    return AnalyseUsable;
}
