#pragma once
// Duration fixers for the two input formats whose probed duration FFmpeg gets
// wrong: raw AAC in ADTS framing and SWF. The demuxer runs the one registered
// for the input format's short name right after reading the stream information.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

struct AVFormatContext;

// Seconds of the media at a UTF-8 path, 0 when unknown. The engine hands in its
// MediaInfo query; the media layer itself knows no such library.
using MediaDurationQuery = std::function<double(const char* utf8Path)>;

class IFmtBugfixer {
public:
    virtual ~IFmtBugfixer() = default;
    // True when a duration was measured and written into the context and its
    // streams; false leaves FFmpeg's own estimate untouched.
    virtual bool Fix(AVFormatContext* ctx) = 0;
    virtual std::string FormatName() = 0;
};

class MCaacFmtBugfixer : public IFmtBugfixer {
public:
    bool Fix(AVFormatContext* ctx) override;
    std::string FormatName() override { return "aac"; }
};

// Takes the duration from the query it was given: FFmpeg's SWF demuxer has no
// way to know it. Without a query it measures nothing.
class MCswfFmtBugfixer : public IFmtBugfixer {
public:
    explicit MCswfFmtBugfixer(MediaDurationQuery query = {}) : m_query(std::move(query)) {}
    bool Fix(AVFormatContext* ctx) override;
    std::string FormatName() override { return "swf"; }

private:
    MediaDurationQuery m_query;
};

class FmtBugfixerRegistry {
public:
    // The query goes to the fixers that need a measured duration.
    explicit FmtBugfixerRegistry(MediaDurationQuery query = {});
    // Exact, case-sensitive lookup of the whole name; null when not registered.
    [[nodiscard]] std::unique_ptr<IFmtBugfixer> Create(const std::string& formatName) const;

private:
    std::map<std::string, std::function<std::unique_ptr<IFmtBugfixer>()>> m_factories;
};

// Sampling rate of an ADTS sampling-frequency index; 0 for the reserved ones.
int AdtsSampleRate(unsigned index);

// Result of walking an ADTS file: the frames counted and the rate of the last
// header read (0 when none could be trusted).
struct AdtsScan {
    int64_t firstFrame = -1;  // offset of the first trusted frame, -1 when none
    int64_t frames = 0;
    int sampleRate = 0;
};

// Skips an ID3v2 prefix by its declared size, finds the first sync word that
// starts a chain of frames and counts the frames from there.
AdtsScan ScanAdtsFile(FILE* f);
// Offset of the first trusted ADTS frame of an open file, -1 when none.
int64_t FindAdtsSync(FILE* f);
// Duration in microseconds for a frame count at a rate; 0 for rate 0.
int64_t AdtsDurationUs(int64_t frames, int sampleRate);
