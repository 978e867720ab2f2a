#pragma once
// Remuxes a KUX file (a row of FLV segments behind an index) into one MP4 file
// without re-encoding; streams that MP4 cannot hold make it a Matroska file
// under the same name. A stop from another thread ends the run; a stopped or
// failed remux leaves no output file behind.
#include <memory>
#include <string>

#include "EngineError.h"

class MergeOneFileVideo;

class MCKuxParser {
public:
    explicit MCKuxParser(std::wstring sourcePath = std::wstring());
    ~MCKuxParser();
    MCKuxParser(const MCKuxParser&) = delete;
    MCKuxParser& operator=(const MCKuxParser&) = delete;

    // True when every segment was written.
    bool Convert(const std::wstring& input, const std::wstring& output);
    // Callable from any thread: a running Convert stops at its next step.
    void Stop();
    // The record of the last Convert (blank after a success).
    const EngineErrorRecord& LastError() const { return m_error; }

    std::wstring m_sourcePath;
    std::unique_ptr<MergeOneFileVideo> m_hook;

private:
    EngineErrorRecord m_error;
};
