/*
 * The builders only write filter text: each adds to m_chain and moves m_currentLabel on, so the
 * order of calls is the order in which the picture is processed. Nothing reaches the graph until
 * ConfigureGraph closes the text, parses it between m_last and the sink and configures the whole.
 * The text filters therefore run after the node steps made through the base class, and a graph
 * start must come before ConfigureGraph. Crop, scale, pad and rotate also update m_width and
 * m_height, which AddRotate reads, so a rotation works from the size left by the calls before it.
 */
#include "MCVideoFilterPlus.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "FilterText.h"

extern "C" {
#include <libavutil/mem.h>
}

MCVideoFilterPlus::MCVideoFilterPlus() = default;
MCVideoFilterPlus::~MCVideoFilterPlus() = default;

std::string MCVideoFilterPlus::NextLabel(const char* filter)
{
    return filter + std::to_string(m_labelCounter++);
}

void MCVideoFilterPlus::Append(const char* filter, const FilterOptionList& options)
{
    std::string out = NextLabel(filter);
    // The old label is the input and must be read before it is replaced. A first yadif reads "in"
    // and writes "yadif0"; an eq after it reads "yadif0" and writes "eq1".
    m_chain.AddFilter({m_currentLabel}, filter, options, {out});
    m_currentLabel = std::move(out);
}

int MCVideoFilterPlus::AddDeinterlace()
{
    Append("yadif", {});
    return 0;
}

int MCVideoFilterPlus::AddColorBalance(double red, double green, double blue)
{
    const std::string r = FormatFilterReal(red), g = FormatFilterReal(green), b = FormatFilterReal(blue);
    // The same value goes to shadows, midtones and highlights of a channel, which shifts it evenly
    // over the whole brightness range.
    Append("colorbalance",
           {{"rs", r}, {"rm", r}, {"rh", r}, {"gs", g}, {"gm", g}, {"gh", g}, {"bs", b}, {"bm", b}, {"bh", b}});
    return 0;
}

int MCVideoFilterPlus::AddEq(double contrast, double brightness, double saturation)
{
    Append("eq", {{"contrast", FormatFilterReal(contrast)},
                  {"brightness", FormatFilterReal(brightness)},
                  {"saturation", FormatFilterReal(saturation)}});
    return 0;
}

int MCVideoFilterPlus::AddRotate(double degrees)
{
    int w, h;
    // The box comes from the size before the turn and is stored at the end only if a filter was
    // appended.
    RotatedBoundingBox(degrees, m_width, m_height, &w, &h);
    // Angles less than a degree off a right angle take the exact filters, so 89.5 becomes a
    // transpose. Angles are not normalised: -90 and 360 match none of these cases and go through
    // rotate.
    if (std::fabs(degrees - 90) < 1) {
        Append("transpose", {{"dir", "clock"}});
    } else if (std::fabs(degrees - 180) < 1) {
        // Mirroring both ways equals a half turn and keeps width and height in place.
        Append("hflip", {});
        Append("vflip", {});
    } else if (std::fabs(degrees - 270) < 1) {
        Append("transpose", {{"dir", "cclock"}});
    } else if (std::fabs(degrees) > 1) {
        Append("rotate", {{"angle", FormatFilterFixed(degrees) + "*PI/180"},
                          {"out_w", std::to_string(w)},
                          {"out_h", std::to_string(h)}});
    } else {
        // Within a degree of 0 the chain and the tracked size stay as they are.
        return 0;
    }
    m_width = w;
    m_height = h;
    return 0;
}

int MCVideoFilterPlus::AddRotate(const std::string& degrees)
{
    // Like atof (leading blanks skipped, text that is no number gives 0), but
    // a point is the decimal separator in every locale.
    const char* first = degrees.c_str();
    while (*first == ' ' || *first == '\t')
        ++first;
    // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over first.
    if (*first == '+')
        ++first;
    double value = 0;
    // Parsing stops at the first character that does not fit, so "90deg" gives 90; an out-of-range
    // number counts as 0.
    if (std::from_chars(first, degrees.c_str() + degrees.size(), value).ec != std::errc())
        value = 0;
    return AddRotate(value);
}

int MCVideoFilterPlus::AddCrop(int width, int height, int x, int y)
{
    // Clearing the lowest bit turns 641x361 into 640x360. The offsets are passed on unchanged, and
    // the tracked size takes the even values.
    width -= width & 1;
    height -= height & 1;
    Append("crop", {{"w", std::to_string(width)},
                    {"h", std::to_string(height)},
                    {"x", std::to_string(x)},
                    {"y", std::to_string(y)}});
    m_width = width;
    m_height = height;
    return 0;
}

int MCVideoFilterPlus::AddSetPts(double speed)
{
    // Timestamps are multiplied by the inverse of the speed: speed 2 gives the factor 0.5, so
    // frames come twice as fast. The speed is a divisor and must not be 0.
    Append("setpts", {{"", FormatFilterFixed(1.0 / speed) + "*PTS"}});
    return 0;
}

int MCVideoFilterPlus::AddScale(int width, int height)
{
    // Pass real pixel sizes, because the arguments also become the tracked size that a later
    // AddRotate computes from.
    Append("scale", {{"w", std::to_string(width)}, {"h", std::to_string(height)}});
    m_width = width;
    m_height = height;
    return 0;
}

int MCVideoFilterPlus::AddPad(int width, int height, int x, int y)
{
    Append("pad", {{"w", std::to_string(width)},
                   {"h", std::to_string(height)},
                   {"x", std::to_string(x)},
                   {"y", std::to_string(y)},
                   {"color", "#000000"}});
    m_width = width;
    m_height = height;
    return 0;
}

int MCVideoFilterPlus::AddPalette(bool hasPaletteFile, const std::string& paletteFile)
{
    const std::string in = m_currentLabel;
    std::string out;
    if (hasPaletteFile) {
        // movie is a source without inputs. paletteuse expects the picture on its first input and
        // the palette on its second, so the label order matters.
        const std::string movie = NextLabel("movie");
        m_chain.AddFilter({}, "movie", {{"filename", EscapeFilterArgument(paletteFile)}}, {movie});
        out = NextLabel("paletteuse");
        m_chain.AddFilter({in, movie}, "paletteuse", {{"diff_mode", "rectangle"}}, {out});
    } else {
        // A label can be read only once, yet the frames are needed both to make the palette and to
        // be mapped to it, hence the split. From counter 0 the labels are split0, split1,
        // palettegen2 and paletteuse3. "single" makes a palette for each frame, and "new" makes
        // paletteuse take up each one.
        const std::string toGen = NextLabel("split");
        const std::string toUse = NextLabel("split");
        m_chain.AddFilter({in}, "split", {}, {toGen, toUse});
        const std::string palette = NextLabel("palettegen");
        m_chain.AddFilter({toGen}, "palettegen", {{"stats_mode", "single"}, {"reserve_transparent", "0"}}, {palette});
        out = NextLabel("paletteuse");
        m_chain.AddFilter({toUse, palette}, "paletteuse", {{"new", "1"}}, {out});
    }
    m_currentLabel = out;
    return 0;
}

int MCVideoFilterPlus::AddDrawText(const std::string& text, const std::string& fontFile, int fontSize, int x, int y)
{
    Append("drawtext", {{"fontfile", EscapeFilterArgument(fontFile)},
                        {"text", text},
                        {"fontsize", std::to_string(fontSize)},
                        {"x", std::to_string(x)},
                        {"y", std::to_string(y)}});
    return 0;
}

int MCVideoFilterPlus::AddMovieOverlay(const std::string& file, int width, int height, int x, int y)
{
    // The main label is kept aside because the movie branch starts a second path. overlay takes
    // the main picture first and keeps its size, so the tracked size does not change.
    const std::string main = m_currentLabel;
    const std::string movie = NextLabel("movie");
    m_chain.AddFilter({}, "movie", {{"filename", EscapeFilterArgument(file)}}, {movie});
    const std::string scaled = NextLabel("scale");
    m_chain.AddFilter({movie}, "scale", {{"w", std::to_string(width)}, {"h", std::to_string(height)}}, {scaled});
    const std::string out = NextLabel("overlay");
    m_chain.AddFilter({main, scaled}, "overlay", {{"x", std::to_string(x)}, {"y", std::to_string(y)}}, {out});
    m_currentLabel = out;
    return 0;
}

AVFilterGraph* MCVideoFilterPlus::ConfigureGraph()
{
    if (!m_graph || !m_last || !m_sink)
        return nullptr;
    if (m_chain.Finish({"in"}, m_currentLabel, m_description) != 0)
        return nullptr;
    const unsigned before = m_graph->nb_filters;
    int ret;
    AVFilterInOut* outputs = nullptr;
    AVFilterInOut* inputs = nullptr;
    if (!m_description.empty()) {
        // The names are seen from the existing graph: `outputs` is the open output of m_last,
        // which feeds the text's "in", and `inputs` is the sink, which takes the text's last
        // label.
        outputs = avfilter_inout_alloc();
        inputs = avfilter_inout_alloc();
        ret = outputs && inputs ? 0 : AVERROR(ENOMEM);
        if (ret == 0) {
            // The names must come from av_strdup, since avfilter_inout_free releases them together
            // with the entries.
            outputs->name = av_strdup("in");
            outputs->filter_ctx = m_last;
            outputs->pad_idx = 0;
            outputs->next = nullptr;
            inputs->name = av_strdup(m_currentLabel.c_str());
            inputs->filter_ctx = m_sink;
            inputs->pad_idx = 0;
            inputs->next = nullptr;
            if (!outputs->name || !inputs->name)
                ret = AVERROR(ENOMEM);
        }
        if (ret == 0)
            ret = avfilter_graph_parse_ptr(m_graph, m_description.c_str(), &inputs, &outputs, nullptr);
    } else {
        // Without any text the last node feeds the sink directly.
        ret = avfilter_link(m_last, 0, m_sink, 0);
    }
    if (ret >= 0) {
        // The text's filters go to the front of the graph's list in the order
        // they were made, so that they are configured before the node steps.
        const unsigned made = m_graph->nb_filters - before;
        // With three filters a, b, c before and two new ones, a b c T0 T1 becomes T0 T1 c a b.
        // Only list positions change, not links. After a plain link `made` is 0 and nothing moves.
        for (unsigned i = 0; i < made && before > 0; ++i)
            std::swap(m_graph->filters[i], m_graph->filters[before + i]);
        ret = avfilter_graph_config(m_graph, nullptr);
    }
    // The parser may consume entries and update both pointers; what is left is freed here on
    // success and failure alike, and null pointers are accepted.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (ret < 0)
        return nullptr;
    m_configured = 1;
    return m_graph;
}
