#include "ProcessSetup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "DelayLoad.h"
#include "FileOps.h"
#include "core/SResProvider.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
}

namespace {

bool Empty(const char* value) { return !value || !*value; }

// A session bus that GIO would find: the address it is given, or the socket in the
// runtime folder that it looks for without one.
bool SessionBusReachable()
{
    if (!Empty(std::getenv("DBUS_SESSION_BUS_ADDRESS"))) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (Empty(runtime)) return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool ChooseSettingsBackend()
{
    if (!Empty(std::getenv("GSETTINGS_BACKEND")) || SessionBusReachable()) return false;
    return ::setenv("GSETTINGS_BACKEND", "memory", 1) == 0;
}

void QuietFfmpegLogs()
{
    // Set once FFmpeg is loaded, which may be well after the start (it is delay-loaded).
    DelayLoadWhenLoaded("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), [] { av_log_set_level(AV_LOG_ERROR); });
}

void InstallResourceLookup()
{
    SetResourceLookup([](int id, const std::wstring& type, const void*& data, std::size_t& size) {
        const SOUI::EmbeddedResource* row = SOUI::FindEmbeddedResource(type.c_str(), std::to_wstring(id).c_str());
        if (!row) return false;
        data = row->data;
        size = row->size;
        return true;
    });
}
