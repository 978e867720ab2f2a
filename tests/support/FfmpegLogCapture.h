#pragma once
// Collects what FFmpeg's log would print, for tests that check what a run
// writes to the log. While an object lives, every av_log line at or above the
// given importance (AV_LOG_ERROR: what the program, whose level is ERROR,
// would print) is kept instead of printed; the default printer comes back when
// it goes. One at a time per process.
//
//   FfmpegLogCapture log(AV_LOG_ERROR);
//   RunSomething();
//   EXPECT_EQ(log.Count("nvenc"), 0u) << log.Text();
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

namespace bvtest {

class FfmpegLogCapture {
public:
    explicit FfmpegLogCapture(int mostVerboseLevel);
    ~FfmpegLogCapture();
    FfmpegLogCapture(const FfmpegLogCapture&) = delete;
    FfmpegLogCapture& operator=(const FfmpegLogCapture&) = delete;

    // The lines so far, each prefixed with its object's name as FFmpeg prints
    // it ("[h264_nvenc] Cannot load ...").
    std::vector<std::string> Lines() const;
    std::string Text() const;
    // Lines that contain `part`, of those at or above `mostVerboseLevel` in
    // importance (their level after the object's own offset, as FFmpeg
    // judges it).
    size_t Count(const std::string& part, int mostVerboseLevel = INT_MAX) const;
    void Clear();
};

}  // namespace bvtest
