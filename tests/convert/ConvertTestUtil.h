#pragma once
// Shared by the conversion tests: a progress recorder, a Convert that captures
// what the engine prints, and effect-list builders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "MediaConverter.h"
#include "MediaFixture.h"

namespace convtest {

struct ProgressStep {
    int64_t done, total;
};

// Records every report; may clear the converter's run flag at a given report
// (from the converting thread, as a stop request would arrive between steps).
class ProgressLog : public IProgressHandler {
public:
    bool OnReadProgress(const std::wstring& name, int64_t position, int64_t duration) override
    {
        reads.push_back({position, duration});
        return true;
    }
    bool OnProgress(const std::wstring& name, int64_t done, int64_t total) override
    {
        names.push_back(name);
        steps.push_back({done, total});
        if (stopAfter > 0 && int(steps.size()) == stopAfter && converter)
            converter->m_runFlag.exchange(0);
        return true;
    }
    void OnMergeStep(int32_t, int32_t) override {}

    std::vector<ProgressStep> steps, reads;
    std::vector<std::wstring> names;
    int stopAfter = 0;
    MediaConverter* converter = nullptr;
};

struct ConvertResult {
    int code = 0;
    std::string printed;  // what the engine wrote to standard output
    EngineErrorRecord error;
};

inline ConvertResult RunConvert(const std::string& in, const std::string& out, const JobOptions& options,
                                IProgressHandler* listener = nullptr)
{
    MediaConverter converter;
    converter.m_listener = listener;
    testing::internal::CaptureStdout();
    ConvertResult r;
    r.code = converter.Convert(in, out, options);
    r.printed = testing::internal::GetCapturedStdout();
    r.error = converter.GetError();
    return r;
}

inline std::string ModelDir()
{
    const char* src = std::getenv("BV_TEST_SOURCE_DIR");
    if (src && *src)
        return std::string(src) + "/models/2stems";
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/models/2stems";
}

inline EffectArg VolumeEffect(float ratio)
{
    IAEArg* a = QAE::__gnrArg();
    a->SetFloat(QAE::kArgVolumeRatio, ratio);
    return EffectArg(QAE::AE_EFFECT_VOLUME, a);
}

inline EffectArg SeparationEffect(int type, const std::string& model)
{
    IAEArg* a = QAE::__gnrArg();
    a->SetInt(QAE::kArgSeparationType, type);
    a->SetString(QAE::kArgSeparationModelPath, model.c_str());
    return EffectArg(QAE::AE_EFFECT_SEPARATION, a);
}

// Progress must never go backwards and never pass its total.
inline void ExpectMonotonic(const std::vector<ProgressStep>& steps)
{
    double last = 0;
    for (const auto& s : steps) {
        ASSERT_GT(s.total, 0);
        EXPECT_LE(s.done, s.total);
        EXPECT_GE(s.done, 0);
        const double f = double(s.done) / double(s.total);
        EXPECT_GE(f, last);
        last = f;
    }
}

}  // namespace convtest
