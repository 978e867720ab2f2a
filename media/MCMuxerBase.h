#pragma once
// Writes the output file through FFmpeg's muxers, with the per-container rules
// for audio parameters, time bases and cover art. Owns its output context: the
// destructor closes the file (avio_closep) and frees the context, also when no
// trailer was written.
#include <string>

#include "EngineError.h"

extern "C" {
#include <libavformat/avformat.h>
}

class MCMuxerBase {
public:
    MCMuxerBase() = default;
    virtual ~MCMuxerBase();
    MCMuxerBase(const MCMuxerBase&) = delete;
    MCMuxerBase& operator=(const MCMuxerBase&) = delete;

    // Chooses the output format by name, or from the path when name is null.
    [[nodiscard]] virtual int InitOutputFmt(const char* path, const char* formatName);
    // The new stream's index, or a negative error. Parameters and time base
    // come back as the muxer settled them.
    [[nodiscard]] virtual int AddStream(AVCodecParameters* par, AVRational* timeBase);
    // Packet in the output stream's time base with its stream index set; the
    // muxer takes over its data. Packets above 1 GiB are refused (ENOSPC).
    [[nodiscard]] virtual int WritePacket(AVPacket* packet);
    [[nodiscard]] virtual int WriteHead(AVDictionary* options);
    [[nodiscard]] virtual int WriteTrailer();

    // Writes only the outputs the format has a default for; callers preset 0.
    void GetDefaultCodecs(int* video, int* audio, int* textSubtitle, int* bitmapSubtitle) const;
    void ApplyVideoStreamQuirks(AVStream* stream);
    void ApplyAudioStreamQuirks(AVStream* stream);

    // Takes over an output context made elsewhere (the codec tables wrap one to
    // ask for its defaults); the muxer then owns and frees it.
    void Adopt(AVFormatContext* ctx) { m_fmtCtx = ctx; }
    AVFormatContext* FormatContext() const { return m_fmtCtx; }

    EngineErrorRecord m_error;
    AVFormatContext* m_fmtCtx = nullptr;
    std::string m_path;
};

// True when the video stream of this output is a cover picture: "mp3" and
// "flac" outputs, and "asf" outputs whose file name ends in "wma".
bool IsCoverArtOutput(const AVFormatContext* ctx);

// Largest packet the muxer accepts.
constexpr int64_t kMaxMuxPacketSize = 0x40000000;
