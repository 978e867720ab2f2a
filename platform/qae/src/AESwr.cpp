#include "AESwr.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace QAE {

void SwrDeleter::operator()(SwrContext* s) const noexcept { swr_free(&s); }

SwrContext* MakeSwr(int inFmt, int inCh, int inRate, int outFmt, int outCh, int outRate)
{
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, inCh);
    av_channel_layout_default(&outLayout, outCh);
    SwrContext* swr = nullptr;
    int ret = swr_alloc_set_opts2(&swr, &outLayout, AVSampleFormat(outFmt), outRate,
                                  &inLayout, AVSampleFormat(inFmt), inRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // A downmix sums channels: its matrix is scaled so that no output sample
    // can pass full scale, as it is for integer formats.
    if (ret >= 0 && swr && outCh < inCh) ret = av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
    if (ret < 0 || !swr || swr_init(swr) < 0) { swr_free(&swr); return nullptr; }
    return swr;
}

int SwrToFifo(SwrContext* swr, const uint8_t* const* in, int n, AEFifo& out)
{
    if (!in) n = 0;
    int cap = swr_get_out_samples(swr, n);
    if (cap <= 0 && !in) return 0;
    // With no room for output the input still goes in: the resampler keeps it.
    cap = std::max(cap, 0);
    float* const* w = out.Reserve(std::max(cap, 1));
    int got = swr_convert(swr, AsBytes(w), cap, const_cast<const uint8_t**>(in), n);
    if (got < 0) return got;
    out.Commit(got);
    return got;
}

std::string AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace QAE
