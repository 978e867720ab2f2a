#pragma once
// Set-ups over the media library's own stages (demuxer, decoder, muxer) that
// the media and engine tests share. Each returns 0 or the negative FFmpeg code
// of the step that failed, with that step's name and message in *error when
// given.
#include <functional>
#include <string>

#include "MCDeCoderBase.h"
#include "MCDeMuxerBase.h"
#include "MCMuxerBase.h"

namespace bvtest {

// A demuxer and a decoder for its chosen stream of one kind.
struct DecodedInput {
    MCDeMuxerBase demuxer;
    MCDeCoderBase decoder;
    int index = -1;  // the stream the decoder reads
};

// Opens the file and a decoder for its chosen stream of that kind;
// AVERROR_STREAM_NOT_FOUND when the file has none.
int OpenDecodedInput(DecodedInput& input, const std::string& path, AVMediaType type, std::string* error = nullptr);

struct StreamCopyOptions {
    const char* format = nullptr;       // output format name; null: from the path
    const AVDictionary* metadata = nullptr;  // copied into the output's container metadata
    // Called for each output stream after the muxer settled it, before the
    // header is written (to add side data, for one).
    std::function<void(AVStream* out, const AVStream* in)> onStream;
};

// Copies every packet of the input's chosen video and audio streams into a new
// output through the muxer, as a stream-copy conversion does. Returns the
// number of streams copied, or a negative code.
int CopyStreams(const std::string& in, const std::string& out, const StreamCopyOptions& options = {},
                std::string* error = nullptr);

// Copies a file's streams into a new MP4 whose video carries a display matrix
// for the given clockwise angle (the way phones mark portrait clips). Returns
// what CopyStreams returns.
int WriteRotatedCopy(const std::string& in, const std::string& out, double clockwise, std::string* error = nullptr);

}  // namespace bvtest
