#pragma once
// Helpers for the effect-library tests: chains built the way the engine builds
// them, frames in every sample format (converted here by hand, independently of
// the library's resampler), and a driver that feeds and drains a chain the way
// the engine's audio converter does.
#include <qae/QAE.h>

#include "AvHandles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace qaetest {

using Planar = std::vector<std::vector<float>>;

struct LinkerDeleter { void operator()(QAE::IAELinkerFfmpeg* l) const { QAE::__releaseLinker(&l); } };
using LinkerPtr = std::unique_ptr<QAE::IAELinkerFfmpeg, LinkerDeleter>;
using FramePtr = AVFramePtr;

// One effect entry: type plus a function that fills its argument set.
struct EffectSpec {
    int type;
    std::function<void(QAE::IAEArg*)> fill;
};

struct Format {
    AVSampleFormat fmt = AV_SAMPLE_FMT_FLTP;
    int channels = 2;
    int rate = 44100;
};

// Builds a chain as the engine does: a fresh argument set per entry, handed to
// the effect's sink and released at once; unknown types skipped.
inline LinkerPtr MakeChain(const std::vector<EffectSpec>& effects, Format in, Format out)
{
    LinkerPtr l(QAE::__gnrLinkerFfmpeg());
    for (const auto& e : effects) {
        QAE::IAEArg* a = QAE::__gnrArg();
        if (e.fill) e.fill(a);
        QAE::IAEEffect* fx = QAE::__gnrEffect(QAE::AEEffectType(e.type));
        if (fx) {
            fx->GetArgSink()->SetArg(a);
            static_cast<QAE::IAELinker*>(l.get())->AddEffect(0, fx);
        }
        QAE::__releaseArg(&a);
    }
    QAE::IAELinker* base = l.get();
    base->Configure(0, QAE::__FffmtToAefmt(in.fmt), in.channels, in.rate, QAE::__FffmtToAefmt(out.fmt), out.channels,
                    out.rate);
    return l;
}

inline double Clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Writes float samples (nominal range [-1, 1]) into a frame of any format.
inline FramePtr MakeFrame(Format f, const Planar& src, size_t offset, int n, int64_t pts)
{
    FramePtr fr(av_frame_alloc());
    fr->format = f.fmt;
    av_channel_layout_default(&fr->ch_layout, f.channels);
    fr->sample_rate = f.rate;
    fr->nb_samples = n;
    fr->pts = pts;
    if (av_frame_get_buffer(fr.get(), 0) < 0) return nullptr;
    bool planar = av_sample_fmt_is_planar(f.fmt);
    AVSampleFormat packed = av_get_packed_sample_fmt(f.fmt);
    for (int c = 0; c < f.channels; ++c) {
        for (int i = 0; i < n; ++i) {
            double v = src[size_t(c)][offset + size_t(i)];
            uint8_t* base = planar ? fr->extended_data[c] : fr->extended_data[0];
            size_t idx = planar ? size_t(i) : size_t(i) * size_t(f.channels) + size_t(c);
            switch (packed) {
            case AV_SAMPLE_FMT_U8: base[idx] = uint8_t(std::lround(Clamp(v * 128.0 + 128.0, 0, 255))); break;
            case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(base)[idx] = int16_t(std::lround(Clamp(v * 32768.0, -32768, 32767))); break;
            case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(base)[idx] = int32_t(std::llround(Clamp(v * 2147483648.0, -2147483648.0, 2147483647.0))); break;
            case AV_SAMPLE_FMT_S64: reinterpret_cast<int64_t*>(base)[idx] = int64_t(std::llround(Clamp(v, -1.0, 1.0) * 9223372036854775807.0 * 0.999999)); break;
            case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(base)[idx] = float(v); break;
            case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(base)[idx] = v; break;
            default: break;
            }
        }
    }
    return fr;
}

// Reads any frame back as float samples.
inline Planar FrameToFloat(const AVFrame* fr)
{
    AVSampleFormat fmt = AVSampleFormat(fr->format);
    int ch = fr->ch_layout.nb_channels;
    bool planar = av_sample_fmt_is_planar(fmt);
    AVSampleFormat packed = av_get_packed_sample_fmt(fmt);
    Planar out(static_cast<size_t>(ch), std::vector<float>(static_cast<size_t>(fr->nb_samples)));
    for (int c = 0; c < ch; ++c)
        for (int i = 0; i < fr->nb_samples; ++i) {
            const uint8_t* base = planar ? fr->extended_data[c] : fr->extended_data[0];
            size_t idx = planar ? size_t(i) : size_t(i) * size_t(ch) + size_t(c);
            double v = 0;
            switch (packed) {
            case AV_SAMPLE_FMT_U8: v = (base[idx] - 128.0) / 128.0; break;
            case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(base)[idx] / 32768.0; break;
            case AV_SAMPLE_FMT_S32: v = reinterpret_cast<const int32_t*>(base)[idx] / 2147483648.0; break;
            case AV_SAMPLE_FMT_S64: v = double(reinterpret_cast<const int64_t*>(base)[idx]) / 9223372036854775808.0; break;
            case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(base)[idx]; break;
            case AV_SAMPLE_FMT_DBL: v = reinterpret_cast<const double*>(base)[idx]; break;
            default: break;
            }
            out[size_t(c)][size_t(i)] = float(v);
        }
    return out;
}

struct RunResult {
    int startResult = 0;
    Planar out;                  // everything received, in order
    std::vector<int64_t> pts;    // pts of each received frame
    std::vector<int> sizes;      // nb_samples of each received frame
    bool formatOk = true;        // every frame had the configured output format
    int64_t length = 0;          // real output length (padding of the last frame excluded)
};

// Feeds `in` in blocks of `block` samples (first pts `firstPts` in 1/inRate)
// and takes frames of `frameSize` as the engine does: while running only
// when more than a frame is waiting, after Start(false) the rest with
// partial frames allowed.
inline RunResult RunChain(QAE::IAELinkerFfmpeg* l, Format in, Format out, const Planar& src, int block, int frameSize,
                     int64_t firstPts = 0)
{
    RunResult r;
    r.out.assign(size_t(out.channels), {});
    QAE::IAELinker* base = l;
    r.startResult = base->Start(true);
    if (r.startResult != 0) return r;
    auto take = [&](bool partial) {
        FramePtr f(l->ReceiveFrame(frameSize, partial));
        if (!f) return false;
        if (f->format != out.fmt || f->ch_layout.nb_channels != out.channels || f->sample_rate != out.rate ||
            f->nb_samples != frameSize)
            r.formatOk = false;
        Planar p = FrameToFloat(f.get());
        for (int c = 0; c < out.channels && c < int(p.size()); ++c)
            r.out[size_t(c)].insert(r.out[size_t(c)].end(), p[size_t(c)].begin(), p[size_t(c)].end());
        r.pts.push_back(f->pts);
        r.sizes.push_back(f->nb_samples);
        return true;
    };
    size_t total = src.empty() ? 0 : src[0].size();
    for (size_t at = 0; at < total; at += size_t(block)) {
        int n = int(std::min(total - at, size_t(block)));
        FramePtr fr = MakeFrame(in, src, at, n, firstPts + int64_t(at));
        // A chain that stops taking frames would show only as a short output.
        const int sent = l->SendFrame(0, fr.get());
        EXPECT_EQ(sent, 0) << "at sample " << at << ": " << base->GetLastError();
        if (sent != 0) return r;
        while (base->AvailableSamples() > frameSize) take(false);
    }
    EXPECT_EQ(base->Start(false), 0) << base->GetLastError();
    r.length = (r.out.empty() ? 0 : int64_t(r.out[0].size())) + base->AvailableSamples();
    while (base->AvailableSamples() > 0)
        if (!take(true)) break;
    for (auto& ch : r.out)
        if (int64_t(ch.size()) > r.length) ch.resize(size_t(r.length));
    return r;
}

inline Planar Sine(int channels, int rate, double seconds, double freq, double amp = 0.5)
{
    size_t n = size_t(std::llround(seconds * rate));
    Planar p(static_cast<size_t>(channels), std::vector<float>(n));
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < n; ++i) p[size_t(c)][i] = float(amp * std::sin(2 * M_PI * freq * double(i) / rate + c * 0.3));
    return p;
}

inline double Rms(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, x.size());
    if (to <= from) return 0;
    double s = 0;
    for (size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

// Frequency of the strongest zero-crossing rate estimate: counts upward zero
// crossings with linear interpolation between samples.
inline double ZeroCrossFreq(const std::vector<float>& x, int rate, size_t from, size_t to)
{
    to = std::min(to, x.size());
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0) first = t; else ++count;
            last = t;
        }
    if (count < 1) return 0;
    return count * rate / (last - first);
}

inline double MaxDiff(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min({to, a.size(), b.size()});
    double m = 0;
    for (size_t i = from; i < to; ++i) m = std::max(m, double(std::fabs(a[i] - b[i])));
    return m;
}

}  // namespace qaetest
