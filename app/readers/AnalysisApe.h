#pragma once
// The APE reader: decompresses a Monkey's Audio file into a WAV file through the SDK's
// entry point, answering the SDK's kill-flag query from its own run flag.
#include <atomic>
#include <string>

#include "ape/APEDecompress.h"
#include "readers/AnalysisReader.h"

class CAnalysisApe : public ISAAnalysis, public APE::IAPEProgressCallback {
public:
    int Open(const char* path) override;
    int Reserved(void* data, uint32_t count) override { return 0; }
    int Check() override { return 0; }  // any file named .ape is taken
    // True when the decompression succeeded; a truncated or damaged source, or a stop,
    // gives false and LastError names the reason.
    bool Convert(const char* target) override;
    const char* OutputExtension() override { return "wav"; }
    const char* LastError() override { return m_lastError.c_str(); }
    int SetStop(bool stop) override;

    void Progress(int percentDone) override {}
    int GetKillFlag() override { return m_running.load() ? 0 : 1; }
    void SetSourceKind(const char* kind) override {}

    // The SDK's result of the last Convert.
    int LastResult() const { return m_lastResult; }

private:
    std::string m_source;
    std::atomic<bool> m_running{true};
    std::string m_lastError;
    int m_lastResult = APE_ERROR_SUCCESS;
};
