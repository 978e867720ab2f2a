#pragma once
// Decompression of Monkey's Audio (.ape) files into WAV files, with the SDK's entry point
// and progress-callback interface. The work is done by FFmpeg's APE demuxer and decoder.
#include <cstdint>

namespace APE {

// Implemented by the caller; called on the decompressing thread.
class IAPEProgressCallback {
public:
    virtual ~IAPEProgressCallback() = default;
    // Done so far, in thousandths of a percent (0 to 100000).
    virtual void Progress(int percentDone) = 0;
    // Asked before each block: 0 continue, -1 pause (asked again every 50 ms), anything
    // else aborts.
    virtual int GetKillFlag() = 0;
    // The kind of source the APE file was made from ("aiff", "w64", "snd"), when known.
    virtual void SetSourceKind(const char* kind) = 0;
};

}  // namespace APE

// Result codes.
constexpr int APE_ERROR_SUCCESS = 0;
constexpr int APE_ERROR_IO_READ = 1000;
constexpr int APE_ERROR_IO_WRITE = 1001;
constexpr int APE_ERROR_INVALID_INPUT_FILE = 1002;
constexpr int APE_ERROR_INVALID_OUTPUT_FILE = 1003;
constexpr int APE_ERROR_UNSUPPORTED_BIT_DEPTH = 1005;
constexpr int APE_ERROR_USER_STOPPED_PROCESSING = 4000;
constexpr int APE_ERROR_BAD_PARAMETER = 5000;
constexpr int APE_ERROR_UNDEFINED = -1;

// Decompresses source into a PCM WAV file at target (created or replaced; a link there is
// not followed). Every sample the header announces must decode: a truncated or damaged
// file fails with APE_ERROR_INVALID_INPUT_FILE. A target that is the source itself is
// refused (APE_ERROR_INVALID_OUTPUT_FILE) and left alone. On a failure after the target
// was opened, and on an abort through the callback (APE_ERROR_USER_STOPPED_PROCESSING),
// the target is removed; a failure before that leaves an existing target untouched.
// callback may be null.
int DecompressFileW2(const wchar_t* source, const wchar_t* target, APE::IAPEProgressCallback* callback);
