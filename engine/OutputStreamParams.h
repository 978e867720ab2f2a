#pragma once
// From the job options to an output stream: codec parameters, encoder options
// and time base of each stream, and the tags written to the output.
#include "JobOptions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

class MCDeMuxerBase;
class MCMuxerBase;

// New output parameters (*par, the caller frees them with
// avcodec_parameters_free), encoder options (*options, the caller frees them)
// and the output time base for one input stream. 0, AVERROR(EINVAL) for a codec
// that is missing or of another media type, AVERROR(ENOMEM).
[[nodiscard]] int SetupOutputStreamParams(const JobOptions& job, int defaultCodecId, const AVStream* input,
                                          AVCodecParameters** par, AVDictionary** options, AVRational* timeBase);
// The audio branch of the above. Returns 0.
int SetupAudioStreamParams(const JobOptions& job, AVCodecParameters* out, const AVCodecParameters* in,
                           AVRational* timeBase, AVDictionary** options);
// Default bit rate (bits per second) of MP2 or MP3 at a sample rate; a rate the
// format cannot take is replaced by 44100 in *sampleRate.
int64_t DefaultMpegAudioBitRate(int codecId, int* sampleRate);
// Lends the input stream's parameters to the output stream of a copied slot
// (no decoder or encoder is made for it). 0 or a negative error.
[[nodiscard]] int CopyInputToStream(const AVStream* input, AVStream* output, AVRational timeBase);
// The input's tags under the job's (the job's win), written to the container;
// the input audio stream's tags to the output audio stream. 0 or the error of
// the last dictionary copy.
[[nodiscard]] int ApplyOutputMetadata(JobOptions& job, MCDeMuxerBase& demuxer, MCMuxerBase& muxer);
