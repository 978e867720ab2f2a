/*
 * Draws two recordings as stacked heat maps in one PNG. Windowed FFTs of the summed channels give
 * levels in dB, which become colours written straight into cairo's pixel buffer before the labels
 * are drawn on top. The reference sets the width, the bin count and the loudest level for both
 * panels, so the estimate needs the same sample rate and at least the same length.
 */
#include "Spectrogram.h"

#include "WavIo.h"

#include <cairo.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace sepbench {

namespace {

constexpr int kFrame = 2048;
// Half a frame, so neighbouring windows overlap by 50%. Each hop becomes one pixel column, about
// 43 per second at 44100 Hz.
constexpr int kHop = 1024;
constexpr int kPanelHeight = 300;
constexpr int kLabel = 18;
constexpr double kRangeDb = 90.0;

// These deleters let unique_ptr release the C handles on every return path, including the early
// error returns.
struct SurfaceFree
{
    void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
struct CairoFree
{
    void operator()(cairo_t* c) const noexcept { cairo_destroy(c); }
};
struct FftwFree
{
    void operator()(void* p) const noexcept { fftwf_free(p); }
};
struct PlanFree
{
    void operator()(fftwf_plan p) const noexcept { fftwf_destroy_plan(p); }
};

// Level in dB per (frame, bin) of the channel sum, bins up to `bins`.
std::vector<float> LevelsDb(const Audio& a, int bins)
{
    std::unique_ptr<float[], FftwFree> t(fftwf_alloc_real(kFrame));
    std::unique_ptr<fftwf_complex[], FftwFree> X(fftwf_alloc_complex(kFrame / 2 + 1));
    // The plan is tied to the t and X buffers, so they must outlive it; being declared last, it is
    // destroyed first.
    std::unique_ptr<std::remove_pointer_t<fftwf_plan>, PlanFree> plan(
        fftwf_plan_dft_r2c_1d(kFrame, t.get(), X.get(), FFTW_ESTIMATE));
    // A tail shorter than a hop gets no column. The last window can run past the end and is filled
    // with zeros: 10240 samples give 10 frames, the last covering 9216 to 11263.
    const size_t frames = a.Frames() / kHop;
    std::vector<float> out(frames * size_t(bins));
    for (size_t f = 0; f < frames; ++f) {
        for (int i = 0; i < kFrame; ++i) {
            size_t k = f * kHop + size_t(i);
            float s = 0;
            if (k < a.Frames())
                for (const auto& c : a.ch)
                    s += c[k];
            // The Hann window fades the frame's edges, which keeps a strong tone from smearing
            // over distant bins.
            t[size_t(i)] = s * float(0.5 - 0.5 * std::cos(2 * M_PI * i / kFrame));
        }
        fftwf_execute(plan.get());
        for (int b = 0; b < bins; ++b) {
            double p = double(X[size_t(b)][0]) * X[size_t(b)][0] + double(X[size_t(b)][1]) * X[size_t(b)][1];
            // The small offset keeps the logarithm finite: a silent bin comes out at -200 dB, the
            // value the search for the loudest bin starts from.
            out[f * size_t(bins) + size_t(b)] = float(10.0 * std::log10(p + 1e-20));
        }
    }
    return out;
}

// Black through purple, red and yellow to white.
void Colour(double x, unsigned char* rgb)
{
    x = std::clamp(x, 0.0, 1.0);
    const double stops[5][3] = {{0, 0, 0}, {0.35, 0.0, 0.45}, {0.85, 0.1, 0.1}, {1.0, 0.8, 0.1}, {1, 1, 1}};
    double pos = x * 4;
    // Five stops make four spans. The cap at 3 keeps i + 1 in range for x = 1, where w is 1 and
    // the result is pure white.
    int i = std::min(3, int(pos));
    double w = pos - i;
    for (int c = 0; c < 3; ++c)
        rgb[c] = (unsigned char)std::lround(255 * (stops[i][c] * (1 - w) + stops[i + 1][c] * w));
}

} // namespace

bool WriteSpectrogramPng(const std::string& path, const Audio& reference, const Audio& estimate,
                         const std::string& title, std::string& error, double maxHz,
                         const std::string& referenceLabel, const std::string& estimateLabel)
{
    // 8000 Hz at a rate of 44100 gives 371 bins. The upper cap leaves out the Nyquist bin.
    const int bins = std::max(2, std::min(kFrame / 2, int(maxHz * kFrame / reference.rate)));
    const std::vector<float> ref = LevelsDb(reference, bins), est = LevelsDb(estimate, bins);
    const int width = std::max(1, int(ref.size() / size_t(bins)));
    const int height = 2 * (kPanelHeight + kLabel);
    float top = -200;
    for (float v : ref)
        top = std::max(top, v);
    std::unique_ptr<cairo_surface_t, SurfaceFree> surf(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surf.get()) != CAIRO_STATUS_SUCCESS) {
        error = path + ": cannot make the picture";
        return false;
    }
    // Cairo needs a flush before its pixels are touched directly and a mark_dirty afterwards, or
    // later drawing may work from stale contents.
    cairo_surface_flush(surf.get());
    unsigned char* px = cairo_image_surface_get_data(surf.get());
    const int stride = cairo_image_surface_get_stride(surf.get());
    std::fill(px, px + size_t(stride) * height, 0);
    const std::vector<float>* panels[2] = {&ref, &est};
    for (int p = 0; p < 2; ++p) {
        const int y0 = p * (kPanelHeight + kLabel) + kLabel;
        for (int y = 0; y < kPanelHeight; ++y) {
            // Row 0 is the top of the panel, so the bins are flipped: with 371 bins, row 299 shows
            // bin 0 and row 0 shows bin 369.
            const int b = int(double(kPanelHeight - 1 - y) / kPanelHeight * bins);
            for (int x = 0; x < width; ++x) {
                const float v = (*panels[p])[size_t(x) * bins + size_t(b)];
                unsigned char rgb[3];
                // The reference's loudest bin maps to 1 and anything 90 dB or more below it to 0.
                // Louder bins in the estimate are clamped to white.
                Colour((v - (top - kRangeDb)) / kRangeDb, rgb);
                unsigned char* o = px + size_t(y0 + y) * stride + size_t(x) * 4;
                // RGB24 is a 32-bit word with blue in its lowest byte, so on a little-endian
                // machine blue comes first in memory.
                o[0] = rgb[2];
                o[1] = rgb[1];
                o[2] = rgb[0];
            }
        }
    }
    cairo_surface_mark_dirty(surf.get());
    std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surf.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr.get(), 13);
    const std::string labels[2] = {title + ": " + referenceLabel + " (0-" + std::to_string(int(maxHz)) + " Hz)",
                                   title + ": " + estimateLabel};
    for (int p = 0; p < 2; ++p) {
        cairo_move_to(cr.get(), 4, p * (kPanelHeight + kLabel) + 14);
        cairo_show_text(cr.get(), labels[p].c_str());
    }
    if (cairo_surface_write_to_png(surf.get(), path.c_str()) != CAIRO_STATUS_SUCCESS) {
        error = path + ": cannot write the PNG";
        return false;
    }
    return true;
}

} // namespace sepbench
