#pragma once
// The common base of the analysis and separation tasks: a running flag the UI thread can
// clear, the last error text, and the shared first step of both jobs, AnalyseInput:
// prepare the source (an input reader turns an APE or CD-audio source into WAV) and probe
// it. Prepared inputs live in the private temporary folder <data folder>/Brevindo/tmp/.
//
// Every exit of PrepareInput and AnalyseInput that does not hand a prepared file to the
// caller deletes it, and a media record that is not handed out is freed. A stop that
// comes while a reader is being created reaches it: the running flag is tested under the
// task mutex when the reader is stored.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "MCMedia.h"
#include "TaskManager.h"
#include "tags/CoverArtIO.h"

class ISAAnalysis;
class MCKuxParser;

struct MediaRecordDeleter {
    void operator()(MCMedia* media) const noexcept { DeleteMediaRecord(media); }
};
using MediaRecordPtr = std::unique_ptr<MCMedia, MediaRecordDeleter>;

// AnalyseInput's answers.
constexpr int AnalyseUsable = 0;
constexpr int AnalyseRefused = -1;
constexpr int AnalyseStopped = 102;

class CqTaskAudioBase : public ITask {
public:
    CqTaskAudioBase();
    ~CqTaskAudioBase() override;

    // UI thread: clears the running flag and stops the reader at work, if any. false.
    bool Stop() override;

    // 0 usable (media holds the record; its path is the probed file, which the caller
    // deletes when it differs from the source), -1 refused (the last error says why),
    // 102 stopped. A record is usable only with an audio stream.
    int AnalyseInput(const std::wstring& source, MediaRecordPtr& media, std::unique_ptr<CoverPicture>* cover);
    // A prepared temporary file, or empty: the source is used as it is (no reader for
    // it) or the preparation failed (the last error is set then).
    std::wstring PrepareInput(const std::wstring& source);

    bool IsRunning() const { return m_running.load() != 0; }
    const std::wstring& LastError() const { return m_lastError; }

protected:
    std::atomic<uint8_t> m_running{1};
    std::wstring m_lastError;

private:
    // False when the task was stopped before the reader could be stored.
    bool StoreReader(ISAAnalysis* reader);
    void ReleaseReader();
    // A KUX source remuxed into a temporary MP4 (or Matroska, for codecs MP4
    // cannot hold); empty when stopped or failed.
    std::wstring RemuxKux(const std::wstring& source);

    std::mutex m_taskMutex;  // guards m_reader and m_kux against Stop
    ISAAnalysis* m_reader = nullptr;
    std::shared_ptr<MCKuxParser> m_kux;  // set while a KUX source is remuxed
};

// The format id of a path's extension (lower-cased), 97 without one.
int GetFormatIdByPath(const std::wstring& path);
// The id lies in 53..95.
bool IsVideoFormatPath(const std::wstring& path);
// <data folder>/Brevindo/tmp/ (private, never a link); empty without a data folder.
std::wstring GetTempFolder();
// A reserved, empty, unique file in the temporary folder; empty when none can be made.
std::wstring MakeTempFilePath(const std::wstring& extension);
// Deletes the files directly in the temporary folder (links as links, subfolders kept).
// 0, or -1 when there is no temporary folder or it cannot be listed.
int ClearTempFolder();
// Deletes a prepared input: a file directly in the temporary folder that is not the
// source itself. Anything else is left alone.
void DeletePreparedInput(const std::wstring& prepared, const std::wstring& source);
