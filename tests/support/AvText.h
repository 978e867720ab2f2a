#pragma once
// FFmpeg's text for an error code, for the messages of the fixture helpers.
extern "C" {
#include <libavutil/error.h>
}

#include <string>

namespace bvtest::av {

inline std::string AvError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

}  // namespace bvtest::av
