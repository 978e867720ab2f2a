#pragma once
// One subtitle file opened for burning in: its demuxer and decoder, and the
// timeline of canvases that the overlay graph lays over the video. Read
// forward only, in step with the main frames; times are microseconds from the
// file's start.
#include <cstdint>
#include <string>

#include "AvHandles.h"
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
    // Moves the canvas on to the next picture of the file's timeline, which
    // runs from 0: a subtitle, or nothing (transparent) before, between and
    // after subtitles. The canvas's pts and pkt_duration (microseconds) give
    // where that picture starts and how long it lasts; after the last
    // subtitle it lasts up to INT64_MAX. The caller steps on while the canvas
    // ends at or before the time of the next main frame. Returns 0 or the
    // error of reading or drawing; a transparent canvas keeps its buffer.
    [[nodiscard]] int NextCanvas(AVFrame* canvas);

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

    AVPacketPtr m_packet;
    AVSubtitle m_current;          // the subtitle of the current span, when m_hasCurrent
    AVSubtitle m_next;             // read ahead, when m_hasNext
    bool m_hasCurrent = false;
    bool m_hasNext = false;
    bool m_ended = false;          // no subtitle left in the file
    bool m_drained = false;        // the decoder has been asked to drain
    bool m_canvasBlank = false;
    int64_t m_spanEnd = 0;         // where the picture on the canvas ends
};
