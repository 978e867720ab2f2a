#pragma once
// One subtitle file opened for burning in: its demuxer and decoder, and the
// timeline of canvases that the overlay graph lays over the video. Read
// forward only, in step with the main frames; times are microseconds from the
// file's start.
#include <cstdint>
#include <string>

#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "Sub2Video.h"

class SubtitleDemuxer {
public:
    explicit SubtitleDemuxer(std::string path);
    ~SubtitleDemuxer();
    SubtitleDemuxer(const SubtitleDemuxer&) = delete;
    SubtitleDemuxer& operator=(const SubtitleDemuxer&) = delete;

    // Opens the file; 0 or the demuxer's error (recorded in m_demuxer.m_error).
    // Every stream but the chosen subtitle stream is discarded, so that a video
    // file read for its subtitles does not have its pictures read as well.
    [[nodiscard]] int Open();
    bool HasSubtitleStream() const { return m_streamIndex >= 0; }
    // True when the subtitle stream is not marked as text (or has no codec
    // descriptor): it must then be drawn as bitmaps.
    bool IsNotTextSubtitle() const;
    // Opens the decoder for a canvas of that size. AVERROR_FILTER_NOT_FOUND when
    // the decoder does not give bitmaps; other failures as the decoder's.
    [[nodiscard]] int OpenDecoder(int canvasWidth, int canvasHeight);
    // The next decoded subtitle, pts made relative to the file's start. 0,
    // AVERROR_EOF after the last one, or a read error. The caller frees *sub.
    [[nodiscard]] int NextSubtitle(AVSubtitle* sub);
    // Makes the canvas show what is on screen at time t: a subtitle, or nothing
    // (transparent) between and after subtitles. *validUntil gets the time at
    // which that picture changes next (INT64_MAX when it never does). Returns
    // 0 or the error of reading or drawing; the canvas is redrawn only when
    // the picture changes.
    [[nodiscard]] int CanvasAt(int64_t t, AVFrame* canvas, int64_t* validUntil);

    const std::string& Path() const { return m_path; }

    MCDeMuxerBase m_demuxer;
    MCDeCoderBase m_decoder;

private:
    // Start and end of a subtitle on the file's timeline.
    void Span(const AVSubtitle& sub, int64_t* start, int64_t* end) const;

    SubtitleCanvasSize m_canvasSize;
    int m_streamIndex = -1;
    std::string m_path;
    int64_t m_startTime = 0;

    AVPacket* m_packet = nullptr;  // owned
    AVSubtitle m_current;          // the subtitle of the current span, when m_hasCurrent
    AVSubtitle m_next;             // read ahead, when m_hasNext
    bool m_hasCurrent = false;
    bool m_hasNext = false;
    bool m_ended = false;          // no subtitle left in the file
    bool m_drained = false;        // the decoder has been asked to drain
    bool m_canvasBlank = false;
    bool m_showSubtitle = false;   // the current span shows m_current
    int64_t m_spanEnd = INT64_MIN;
};
