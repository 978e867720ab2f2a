#pragma once
// The hook of MediaConverter::Segment: writes each listed time range of one
// input into its own output file, one complete run of the machine per part,
// each run cut by its own CutHook.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CutHook.h"

class MediaConverter;

// The output path of one part: (caller data, input path, naming text, part
// start and end in microseconds, extension).
using SegmentNameFn = std::string (*)(void* callerData, const std::string& input, const std::string& namingText,
                                      int64_t start, int64_t end, const std::string& extension);

// What the caller gives the default naming: a text put between the input's
// name and the part's times.
struct SegmentNaming {
    std::string text;
};

// <input folder>/<input name><text>_<start>_<end>.<extension>: the folder is
// kept and the two times stay apart, so no two ranges share a name.
std::string DefaultSegmentName(void* callerData, const std::string& input, const std::string& namingText,
                               int64_t start, int64_t end, const std::string& extension);

class SegMentHook : public IStateMachineHook {
public:
    int StatePrepare(ConvertStateMachine& machine) override;
    // Prepares the machine for the next part. 0 or a negative error.
    int StartPart(ConvertStateMachine& machine);

    std::vector<TimeRange> m_ranges{TimeRange{0, INT64_MAX}};
    void* m_callerData = nullptr;
    SegmentNameFn m_nameFn = nullptr;
    std::string m_extension = "mp4";
    std::string m_namingText;
    std::wstring m_name;
    MediaConverter* m_owner = nullptr;  // not owned
    int64_t m_totalLength = 0;
    int64_t m_partStart = 0;
    int32_t m_writeCountdown = 0;
    int32_t m_partIndex = 0;
    std::unique_ptr<CutHook> m_part;
    int64_t m_timeBefore = 0;
};
