#pragma once
// Opens one media file with the engine's demuxer and turns what FFmpeg (and,
// where FFmpeg is silent, MediaInfo) reports into an MCMedia record. One probe
// object serves one file.
#include <memory>
#include <string>

class MCDeMuxerBase;
class MCMedia;
struct AVStream;

class MediaProbe {
public:
    MediaProbe();
    ~MediaProbe();
    MediaProbe(const MediaProbe&) = delete;
    MediaProbe& operator=(const MediaProbe&) = delete;

    // A new record owned by the caller, or null for a file that cannot be
    // opened or has no usable stream.
    [[nodiscard]] MCMedia* Probe(const char* path);

    // Why the last Probe gave no record: AVERROR(EPERM) for a file that is a
    // list of other files to open (a playlist, refused before anything reads
    // it), the demuxer's error for a file it could not open, 0 for a file
    // without a usable stream.
    int FailureCode() const { return m_failure; }

    AVStream* GetAudioStream() const;
    AVStream* GetVideoStream() const;
    AVStream* GetSubtitleStream() const;
    const MCDeMuxerBase& Demuxer() const { return *m_demuxer; }

private:
    [[nodiscard]] MCMedia* BuildMediaInfo();
    AVStream* StreamAt(int index) const;
    // Whether the stream has a packet with data; reads on from where the
    // demuxer stands, so it comes after everything else is taken from it.
    bool StreamHoldsPackets(int index);

    std::unique_ptr<MCDeMuxerBase> m_demuxer;
    std::wstring m_path;
    int m_failure = 0;
};
