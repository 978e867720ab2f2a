/*
 * Converts milliseconds to a probed stream's ticks and compares a file's extension with its
 * container's format names.
 */
#include "MCMedia.h"

#include "MCString.h"

extern "C" {
#include <libavutil/mathematics.h>
}

int64_t MCMedia::MsToStreamTime(int64_t ms, int32_t selector) const
{
    const AVRational tb = selector < 0 ? audio.timeBase : video.timeBase;
    if (tb.num <= 0 || tb.den <= 0)
        return 0;
    // Rounds to the nearest tick: 1500 ms in a 1/90000 time base gives 135000.
    return av_rescale_q(ms, AVRational{1, 1000}, tb);
}

bool MCMedia::IsExtensionOfFormat() const
{
    std::wstring ext = MCAsciiLowerW(GetFileExtensionW(path));
    // Replaces extensions by the name to look for in formatNames.
    if (ext == L"m4r") ext = L"m4a";
    else if (ext == L"wma") ext = L"asf";
    else if (ext == L"aifc") ext = L"aiff";
    else if (ext == L"mp2") ext = L"mp3";
    for (const auto& n : formatNames)
        if (n == ext)
            return true;
    return false;
}

void DeleteMediaRecord(MCMedia* media) { delete media; }
