/*
 * Swaps FFmpeg's log callback for one that gathers messages into finished lines, held in
 * file-level state under one mutex. Constructing a capture empties that state, sets the threshold
 * and installs the callback; destroying it restores FFmpeg's default. The query methods take the
 * lock and return copies or counts, so they can run while FFmpeg logs from other threads.
 */
#include "FfmpegLogCapture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace bvtest {

namespace {

// FFmpeg's log callback is a plain function, so the capture's state is too.
struct Line {
    int level;
    std::string text;
};
std::mutex g_lock;
std::vector<Line> g_lines;
std::string g_partial;  // a line that FFmpeg writes in several calls
int g_level = AV_LOG_ERROR;

void Collect(void* object, int level, const char* format, va_list args)
{
    // FFmpeg's levels grow as importance falls, so a larger number is dropped.
    if (level > g_level)
        return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> hold(g_lock);
    // Only the start of a line gets the prefix. A loggable object's first member is its AVClass
    // pointer, hence the double indirection.
    if (g_partial.empty() && object) {
        const AVClass* cls = *static_cast<AVClass* const*>(object);
        if (cls && cls->item_name)
            g_partial = std::string("[") + cls->item_name(object) + "] ";
    }
    g_partial += text;
    if (!g_partial.empty() && g_partial.back() == '\n') {
        g_partial.pop_back();
        // A line built from several calls takes the level of the call that ended it.
        g_lines.push_back({level, g_partial});
        g_partial.clear();
    }
}

}  // namespace

FfmpegLogCapture::FfmpegLogCapture(int mostVerboseLevel)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_lines.clear();
        g_partial.clear();
        g_level = mostVerboseLevel;
    }
    av_log_set_callback(&Collect);
}

FfmpegLogCapture::~FfmpegLogCapture() { av_log_set_callback(&av_log_default_callback); }

std::vector<std::string> FfmpegLogCapture::Lines() const
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<std::string> all;
    for (const Line& line : g_lines)
        all.push_back(line.text);
    // An unfinished line is listed here, but Count looks at finished lines only.
    if (!g_partial.empty())
        all.push_back(g_partial);
    return all;
}

std::string FfmpegLogCapture::Text() const
{
    std::string all;
    // Lines takes the lock itself; holding it here too would deadlock, as std::mutex is not
    // recursive.
    for (const std::string& line : Lines())
        all += line + "\n";
    return all;
}

size_t FfmpegLogCapture::Count(const std::string& part, int mostVerboseLevel) const
{
    std::lock_guard<std::mutex> hold(g_lock);
    size_t n = 0;
    for (const Line& line : g_lines)
        n += line.level <= mostVerboseLevel && line.text.find(part) != std::string::npos ? 1 : 0;
    return n;
}

void FfmpegLogCapture::Clear()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.clear();
    g_partial.clear();
}

}  // namespace bvtest
