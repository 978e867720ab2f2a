#include "ProcessSetup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "DelayLoad.h"
#include "FileOps.h"
#include "FirstTexts.h"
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

namespace {

// The font map the warm-up thread fills, handed over once it is done with it. The lock
// and its condition are never destroyed: the thread is not joined, and it takes them once
// more after the program has seen it end (EndFontWarmUp), on its way out.
std::mutex& g_warmLock = *new std::mutex;
std::condition_variable& g_warmEnded = *new std::condition_variable;
PangoFontMap* g_warmMap = nullptr;
bool g_warming = false;
bool g_wanted = false;    // the UI thread waits for the map: stop after the text at hand
bool g_declined = false;  // asked for and not handed over in time: it keeps its map
// How long the UI thread waits at most for the warm-up to finish the text at hand.
constexpr auto kHandOverWait = std::chrono::seconds(2);

bool Wanted()
{
    std::lock_guard<std::mutex> lock(g_warmLock);
    return g_wanted;
}

}  // namespace

namespace {

// Lays out and draws each text in its font, so that pango picks and loads the fonts and
// cairo loads and renders the glyphs, as the window's first layout and paint would.
void LayOutAndDraw(PangoLayout* layout, const std::vector<SOUI::TextSample>& texts)
{
    // Wide enough for a line of the window's texts; glyphs past its edge may go unrendered.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 40);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (size_t i = 0; i < texts.size() && !Wanted(); ++i) {
        const SOUI::TextSample& t = texts[i];
        // A text that the next one in the same font begins with (an edit box measures
        // each start of its text) brings no glyph of its own.
        const SOUI::TextSample* next = i + 1 < texts.size() ? &texts[i + 1] : nullptr;
        if (next && next->font == t.font && next->text.rfind(t.text, 0) == 0) continue;
        PangoFontDescription* font = pango_font_description_from_string(t.font.c_str());
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, t.text.data(), static_cast<int>(t.text.size()));
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, layout);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The main window's fonts at 100 %, with a sample line: for a start without a record of
// the window's texts.
void LayOutSamples(PangoLayout* layout)
{
    const struct {
        int px;
        PangoWeight weight;
    } kFonts[] = {{14, PANGO_WEIGHT_NORMAL}, {14, PANGO_WEIGHT_BOLD}, {15, PANGO_WEIGHT_BOLD},
                  {18, PANGO_WEIGHT_NORMAL}, {13, PANGO_WEIGHT_NORMAL}, {15, PANGO_WEIGHT_NORMAL},
                  {16, PANGO_WEIGHT_NORMAL}, {12, PANGO_WEIGHT_NORMAL}};
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC,sans-serif");
    for (const auto& f : kFonts) {
        if (Wanted()) break;
        pango_font_description_set_absolute_size(font, f.px * PANGO_SCALE);
        pango_font_description_set_weight(font, f.weight);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, "人声分离 Orvelle 0123456789", -1);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
    }
    pango_font_description_free(font);
}

}  // namespace

void WarmUpFonts(const std::string& firstTexts)
{
    {
        std::lock_guard<std::mutex> lock(g_warmLock);
        if (g_warming || g_warmMap) return;
        g_warming = true;
        g_wanted = false;
        g_declined = false;
    }
    std::thread([firstTexts] {
        // A font map of this thread's own while it works (a font map serves one thread
        // at a time); what it loads (fontconfig's set-up, the CJK face) is shared anyway,
        // and the map itself, with its fonts chosen and loaded, goes to the UI thread.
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
        // pango picks and loads the fonts for each size and weight once, the first time
        // a text of it is laid out; the glyphs load with the first text that holds them.
        const std::vector<SOUI::TextSample> texts = ReadFirstTexts(firstTexts);
        if (texts.empty()) LayOutSamples(layout);
        else LayOutAndDraw(layout, texts);
        g_object_unref(layout);
        g_object_unref(context);
        std::lock_guard<std::mutex> lock(g_warmLock);
        if (g_declined) {
            g_object_unref(map);
        } else {
            g_warmMap = map;
        }
        g_warming = false;
        g_warmEnded.notify_all();
    }).detach();
}

void EndFontWarmUp()
{
    std::unique_lock<std::mutex> lock(g_warmLock);
    if (!g_warming) return;
    g_wanted = true;
    g_warmEnded.wait(lock, [] { return !g_warming; });
}

bool WarmedFontsReady()
{
    std::lock_guard<std::mutex> lock(g_warmLock);
    return g_warmMap != nullptr;
}

bool UseWarmedFonts()
{
    PangoFontMap* map = nullptr;
    {
        std::unique_lock<std::mutex> lock(g_warmLock);
        // Still at work: it stops after the text at hand and hands over what it has. The
        // fonts it is loading would otherwise be loaded twice, on both threads at once.
        if (g_warming) {
            g_wanted = true;
            g_warmEnded.wait_for(lock, kHandOverWait, [] { return !g_warming; });
        }
        map = std::exchange(g_warmMap, nullptr);
        // Not handed over in time: the caller goes on with a font map of its own (what the
        // warm-up loaded into fontconfig and cairo still serves it).
        g_declined = !map;
    }
    if (!map) return false;
    pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
    g_object_unref(map);
    return true;
}
