#pragma once
// Opens an input through FFmpeg's demuxers, chooses the streams to convert and
// hands out the input's packets. Owns its AVFormatContext (freed as an input
// context, AVInputFormatContextPtr's way, by the destructor).
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "EngineError.h"
#include "MCFmtBugfixer.h"

struct AVFormatContext;
struct AVDictionary;
struct AVPacket;

class MCDeMuxerBase {
public:
    MCDeMuxerBase() = default;
    virtual ~MCDeMuxerBase();
    MCDeMuxerBase(const MCDeMuxerBase&) = delete;
    MCDeMuxerBase& operator=(const MCDeMuxerBase&) = delete;

    // 0 or a negative FFmpeg error. The options dictionary is consumed: it is
    // freed and null when the call returns, whatever the outcome. Only the
    // local file the URL names is read (see InputPolicy.h): a playlist or
    // concatenation script fails with AVERROR(EPERM).
    [[nodiscard]] virtual int InitDeMuxer(const char* url, AVDictionary** options);
    // Makes FFmpeg's blocking reads give up; there is no way back.
    virtual void Abort();
    // The next packet of any stream (av_read_frame); 0 with an empty packet when
    // nothing is open. A packet without pts takes its dts.
    [[nodiscard]] virtual int GetStreamPacket(AVPacket* packet);
    // A new reference to the cover picture, or 0 with an empty packet.
    [[nodiscard]] virtual int GetAttachedPic(AVPacket* packet);
    virtual void DiscardStream(unsigned int streamIndex);
    // Nearest key point at or before the timestamp (stream time base).
    [[nodiscard]] virtual int SeekStream(int streamIndex, int64_t timestamp);

    // The measurement the format bug-fixers may fall back on (the SWF fixer
    // does); without one their estimate stays FFmpeg's. Set before InitDeMuxer.
    void SetDurationQuery(MediaDurationQuery query) { m_durationQuery = std::move(query); }

    AVFormatContext* FormatContext() const { return m_fmtCtx; }
    bool IsAborted() const { return m_abort.load(std::memory_order_relaxed) != 0; }

    EngineErrorRecord m_error;
    AVFormatContext* m_fmtCtx = nullptr;
    int32_t m_videoIndex = -1;    // negative: no such stream
    int32_t m_audioIndex = -1;
    int32_t m_subtitleIndex = -1;
    std::string m_url;

protected:
    // A format context with the interrupt callback installed, or null.
    [[nodiscard]] AVFormatContext* AllocContext();
    // Picks the best video, audio and subtitle streams of a freshly opened
    // context (the earlier choices as wishes), after clearing the end-of-file
    // mark that probing may have left on its I/O.
    void ChooseStreams(AVFormatContext* ctx);

    // Written by Abort from any thread, read by FFmpeg's interrupt callback.
    std::atomic<uint8_t> m_abort{0};
    MediaDurationQuery m_durationQuery;

    friend int DeMuxerInterruptCallback(void* demuxer);
};

// Installed in every format context the demuxer allocates: non-zero makes
// FFmpeg's blocking reads give up.
int DeMuxerInterruptCallback(void* demuxer);
