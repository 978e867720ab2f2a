#include "ProcessSetup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <thread>
#include <string>

#include "DelayLoad.h"
#include "FileOps.h"
#include "core/SResProvider.h"

#include <cairo.h>
#include <pango/pangocairo.h>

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

void SetToolkitEnvironment()
{
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("GDK_GL", "disable", 0);
}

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

void WarmUpFonts()
{
    std::thread([] {
        // A font map of this thread's own (pango's default one is per thread); it stays,
        // so that what it loaded stays shared.
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* context = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(context, 96.0);
        PangoLayout* layout = pango_layout_new(context);
        PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC,sans-serif");
        pango_font_description_set_absolute_size(font, 14 * PANGO_SCALE);
        for (PangoWeight weight : {PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_BOLD}) {
            pango_font_description_set_weight(font, weight);
            pango_layout_set_font_description(layout, font);
            pango_layout_set_text(layout, "人声分离 Orvelle 0123456789", -1);
            int width = 0, height = 0;
            pango_layout_get_pixel_size(layout, &width, &height);
        }
        pango_font_description_free(font);
        g_object_unref(layout);
        g_object_unref(context);
    }).detach();
}
