#pragma once
// Remuxes a KUX file (a row of FLV segments behind an index) into one MP4 file
// without re-encoding; streams that MP4 cannot hold make it a Matroska file
// under the same name. A stop from another thread ends the run; a stopped or
// failed remux leaves no output file behind. A stop is no failure: Convert then
// answers true unless a step had failed before it, and the caller, who asked
// for the stop, knows that there is no output.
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

    // True when no step failed: every segment was written, or the run was
    // stopped (and its output removed).
    bool Convert(const std::wstring& input, const std::wstring& output);
    // Callable from any thread: a running Convert stops at its next step, and
    // so does every later Convert of this object.
    void Stop();
    // The record of the last Convert (blank after a success).
    const EngineErrorRecord& LastError() const { return m_error; }

    std::wstring m_sourcePath;
    std::unique_ptr<MergeOneFileVideo> m_hook;

private:
    EngineErrorRecord m_error;
};
