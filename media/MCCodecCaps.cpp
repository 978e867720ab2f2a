/*
 * Answers what encoders, decoders and streams can do, partly from fixed tables and partly from
 * FFmpeg's own codec descriptions. The encoder queries return lists to offer, and
 * AdjustAudioEncoderParams then bends a chosen bit rate, sample rate and channel count into a
 * combination that fits the codec. The frame-rate functions share AgreeWith, which uses the
 * stream's real rate to spot a rate given upside down. Hardware queries probe the machine on each
 * call by loading a runtime or creating a device, and nothing is cached between calls.
 */
#include "MCCodecCaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <set>

#include "DelayLoad.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
}

namespace {

bool NameIs(const AVCodec* c, const char* name) { return c && c->name && std::strcmp(c->name, name) == 0; }

const std::vector<int> kDefaultRates{8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000};

} // namespace

namespace {
// The major version comes from the FFmpeg headers used for the build, so the name asked for
// matches the ABI this code was compiled against.
const char* const kCodecLibrary = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
}  // namespace

bool EncoderCapsAtHand() { return DelayLoadIsLoaded(kCodecLibrary); }

// The result of the load is dropped; EncoderCapsAtHand tells afterwards whether the library is
// there.
void LoadEncoderCaps() { (void)DelayLoadLibrary(kCodecLibrary); }

std::vector<int> GetEncoderSampleRates(const AVCodec* encoder)
{
    if (!encoder)
        return {};
    std::vector<int> rates;
    // The named encoders are tested before supported_samplerates, so their fixed lists win even
    // when the codec publishes one of its own.
    if (NameIs(encoder, "libopencore_amrnb"))
        rates = {8000};
    else if (NameIs(encoder, "ac3"))
        rates = {32000, 44100, 48000};
    else if (NameIs(encoder, "wmav2"))
        rates = {8000, 11025, 16000, 22050, 44100, 48000};
    else if (NameIs(encoder, "mp2"))
        rates = {16000, 22050, 24000, 32000, 44100, 48000};
    else if (encoder->supported_samplerates) {
        // FFmpeg ends this list with a 0 entry, which is the only sign of its length.
        for (const int* r = encoder->supported_samplerates; *r; ++r)
            rates.push_back(*r);
    } else
        rates = kDefaultRates;
    // A codec may list its rates in descending order, so sorting is what keeps the ascending order
    // promised to callers.
    std::sort(rates.begin(), rates.end());
    return rates;
}

std::vector<int> GetEncoderSampleRates(const char* encoderName)
{
    return GetEncoderSampleRates(encoderName ? avcodec_find_encoder_by_name(encoderName) : nullptr);
}

std::vector<int> GetEncoderChannelCounts(const AVCodec* encoder)
{
    if (!encoder)
        return {};
    if (NameIs(encoder, "libopencore_amrnb"))
        return {1};
    if (NameIs(encoder, "libopus"))
        return {1, 2, 5, 6, 7, 8};
    if (encoder->ch_layouts) {
        // The set both sorts and removes duplicates: 5.1 and 5.1(side) are separate layouts with 6
        // channels each, yet give a single 6. Layouts with more than 8 channels are left out, and
        // the entry with 0 channels ends the list.
        std::set<int> counts;
        for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels; ++l)
            if (l->nb_channels >= 0 && l->nb_channels <= 8)
                counts.insert(l->nb_channels);
        return std::vector<int>(counts.begin(), counts.end());
    }
    return {1, 2};
}

std::vector<int> GetEncoderChannelCounts(const char* encoderName)
{
    return GetEncoderChannelCounts(encoderName ? avcodec_find_encoder_by_name(encoderName) : nullptr);
}

bool IsAmfRuntimeAvailable()
{
    // Linux has no version resource: the runtime reports its own version
    // (major << 48 | minor << 32 | subminor << 16 | build) through AMFQueryVersion.
    void* h = dlopen("libamfrt64.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return false;
    bool ok = false;
    using QueryVersion = int (*)(uint64_t*);
    // A runtime without this symbol, or one whose query returns non-zero, counts as not available
    // because ok stays false.
    if (auto fn = reinterpret_cast<QueryVersion>(dlsym(h, "AMFQueryVersion"))) {
        uint64_t v = 0;
        if (fn(&v) == 0) {
            // Version 1.4.30 arrives as 0x00010004001E0000 and splits into a = 1, b = 4 and c =
            // 30; the build number in the low 16 bits is ignored.
            const unsigned a = unsigned(v >> 48), b = unsigned((v >> 32) & 0xFFFF), c = unsigned((v >> 16) & 0xFFFF);
            ok = a >= 1 && b >= 4 && c >= 4;
        }
    }
    // The function pointer is dead after this, so the version has to be read before the library is
    // closed.
    dlclose(h);
    return ok;
}

std::vector<std::string> GetHardwareEncoderNames(int codecId)
{
    const bool amf = IsAmfRuntimeAvailable();
    std::vector<std::string> names;
    // The order of the names is the order of preference: NVENC, then AMF if its runtime was found,
    // then QSV. A codec without a case gives an empty list.
    switch (codecId) {
    case AV_CODEC_ID_MPEG2VIDEO: names = {"mpeg2_qsv"}; break;
    case AV_CODEC_ID_MJPEG: names = {"mjpeg_qsv"}; break;
    case AV_CODEC_ID_H264:
        names.push_back("h264_nvenc");
        if (amf) names.push_back("h264_amf");
        names.push_back("h264_qsv");
        break;
    case AV_CODEC_ID_VP9: names = {"vp9_qsv"}; break;
    case AV_CODEC_ID_HEVC:
        names.push_back("hevc_nvenc");
        if (amf) names.push_back("hevc_amf");
        names.push_back("hevc_qsv");
        break;
    default: break;
    }
    return names;
}

// Changes the three values in place; codecs without a case keep them as they are.
void AdjustAudioEncoderParams(int codecId, int64_t& bitRate, int& sampleRate, int& channels)
{
    switch (codecId) {
    case AV_CODEC_ID_AMR_NB:
        channels = 1;
        sampleRate = 8000;
        break;
    case AV_CODEC_ID_MP2: {
        static const int kMpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        static const int kMpeg1[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
        struct Row { const int* rates; int n; int lo; int hi; };
        // Each row ties a set of bit rates in kbit/s to the sample rates it may be used with; lo
        // and hi are both inclusive.
        const Row mpeg2{kMpeg2, 14, 0, 24000}, mpeg1{kMpeg1, 14, 31999, 48000};
        if (bitRate > 384000)
            bitRate = 384000;
        const int64_t k = bitRate / 1000;
        const Row& own = sampleRate >= 32000 ? mpeg1 : mpeg2;
        const Row& other = sampleRate >= 32000 ? mpeg2 : mpeg1;
        auto holds = [k](const Row& r) { return std::find(r.rates, r.rates + r.n, int(k)) != r.rates + r.n; };
        const Row* bound;
        if (holds(own)) {
            // The row of the current sample rate is asked first, so 128 kbit/s at 44100 Hz passes
            // unchanged although both rows hold 128.
            bound = &own;
        } else if (holds(other)) {
            // The bit rate wins over the sample rate here: 144 kbit/s at 44100 Hz is found only in
            // the mpeg2 row, so the sample rate drops to 24000 below.
            bound = &other;
        } else {
            // Neither row holds the value, so it is rounded up within the other row, or down to
            // that row's largest entry. 100 kbit/s at 44100 Hz becomes 112 kbit/s at 24000 Hz, and
            // 200 kbit/s at 48000 Hz becomes 160 kbit/s at 24000 Hz.
            int pick = other.rates[other.n - 1];
            for (int i = 0; i < other.n; ++i)
                if (other.rates[i] >= k) { pick = other.rates[i]; break; }
            bitRate = int64_t(pick) * 1000;
            bound = &other;
        }
        // A sample rate outside the row goes to its upper end, not to the nearest one: 22050 under
        // the mpeg1 row becomes 48000.
        if (sampleRate < bound->lo || sampleRate > bound->hi)
            sampleRate = bound->hi;
        break;
    }
    case AV_CODEC_ID_MP3:
        // 144000 must be tested first, or the last branch would raise its sample rate instead of
        // capping it. Exactly 64000 matches no branch and leaves the rate alone; 48000 bit/s at
        // 44100 Hz comes down to 32000 Hz.
        if (bitRate == 144000)
            sampleRate = std::min(sampleRate, 24000);
        else if (bitRate < 32000)
            sampleRate = std::min(sampleRate, 8000);
        else if (bitRate < 64000)
            sampleRate = std::min(sampleRate, 32000);
        else if (bitRate > 64000)
            sampleRate = std::max(sampleRate, 32000);
        break;
    case AV_CODEC_ID_AC3:
        // The two tests build on each other only through the bit rate: 32000 bit/s at 48000 Hz
        // with 6 channels ends as 32000 Hz with 4 channels.
        if (bitRate <= sampleRate)
            sampleRate = 32000;
        if (bitRate <= 32000)
            channels = std::min(channels, 4);
        break;
    default:
        break;
    }
}

double RationalToDouble(AVRational r) { return r.den ? double(r.num) / double(r.den) : 0.0; }
// Turning round a zero rate yields a zero denominator, so AgreeWith tests num before it calls
// this.
AVRational InvertRational(AVRational r) { return AVRational{r.den, r.num}; }

namespace {
// A rate and the stream's real rate that disagree on which side of 1 they lie
// mean the rate was given as a period; it is turned round. A zero rate stays
// zero rather than becoming 1/0.
AVRational AgreeWith(AVRational rate, AVRational real)
{
    const double r = RationalToDouble(rate), s = RationalToDouble(real);
    // With a rate of 1/25 and a real rate of 25/1, r is 0.04 and s is 25; they lie on different
    // sides of 1, so 25/1 is returned.
    const bool keep = (r < 1 && s < 1) || (r > 1 && s > 1);
    if (keep || rate.num == 0)
        return rate;
    return InvertRational(rate);
}
} // namespace

AVRational SanitizeFrameRate(const AVStream* stream, AVRational rate)
{
    if (!stream)
        return rate;
    const double r = RationalToDouble(rate);
    AVRational out = AgreeWith(rate, stream->r_frame_rate);
    // The limit is applied to the rate as it was passed in and overrides AgreeWith: 1000/1 becomes
    // 30/1.
    if (r > 240)
        out = AVRational{30, 1};
    return out;
}

AVRational SanitizeCodecFrameRate(const AVStream* stream, const AVCodecContext* ctx)
{
    if (!stream || !ctx)
        return AVRational{0, 1};
    return AgreeWith(ctx->framerate, stream->r_frame_rate);
}

AVRational NearestSupportedFrameRate(const AVCodec* encoder, AVRational rate)
{
    if (!encoder || !encoder->supported_framerates)
        return rate;
    const AVRational* list = encoder->supported_framerates;
    // A list holding only its 0/0 terminator offers nothing, which is reported as 0/1; a missing
    // list, by contrast, means that any rate is accepted.
    if (!list[0].num && !list[0].den)
        return AVRational{0, 1};
    const double want = RationalToDouble(rate);
    const AVRational* below = nullptr;
    const AVRational* above = nullptr;
    for (const AVRational* p = list; p->num || p->den; ++p) {
        const double v = RationalToDouble(*p);
        // av_cmp_q compares the fractions exactly, so 50/2 matches a listed 25/1 without any
        // rounding.
        if (av_cmp_q(*p, rate) == 0)
            return *p;
        if (v < want && (!below || v > RationalToDouble(*below)))
            below = p;
        if (v > want && (!above || v < RationalToDouble(*above)))
            above = p;
    }
    if (!below)
        return above ? *above : rate;
    if (!above)
        return *below;
    // For 27 between 25 and 30 the distances are 2 and 3, so 25 is taken; a tie goes to the higher
    // rate.
    return (want - RationalToDouble(*below)) < (RationalToDouble(*above) - want) ? *below : *above;
}

double GetStreamRotation(const AVStream* stream)
{
    if (!stream)
        return 0;
    double theta = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix) {
        // FFmpeg reports the angle counterclockwise, so the sign is turned to get a clockwise one.
        // A singular matrix gives NaN, which is read as no rotation.
        theta = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        if (!std::isfinite(theta))
            theta = 0;
    }
    // Brings the angle into a single turn: -90 becomes 270. The 0.9 degree margin keeps a tiny
    // negative angle such as -0.5 as it is, where a plain wrap would make it 359.5.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // Only warns when the angle is more than 2 degrees from a quarter turn; 45 is still returned
    // as 45.
    if (std::fabs(theta - 90 * std::round(theta / 90)) > 2)
        av_log(nullptr, AV_LOG_WARNING, "Odd rotation angle.\n");
    return theta;
}

bool IsHwDeviceAvailable(AVHWDeviceType type)
{
    AVBufferRef* dev = nullptr;
    // The device is really created, since that is what shows that driver and hardware respond; it
    // is released again at once.
    if (av_hwdevice_ctx_create(&dev, type, nullptr, nullptr, 0) < 0)
        return false;
    av_buffer_unref(&dev);
    return true;
}

std::vector<std::string> GetHardwareDecoderNames(int codecId)
{
    const AVCodec* sw = avcodec_find_decoder(AVCodecID(codecId));
    if (!sw)
        return {};
    std::vector<std::string> names;
    const struct { AVHWDeviceType type; const char* suffix; } kinds[] = {
        {AV_HWDEVICE_TYPE_QSV, "_qsv"}, {AV_HWDEVICE_TYPE_CUDA, "_cuvid"}};
    for (const auto& k : kinds) {
        // A decoder can be built into FFmpeg on a machine without the device, so the device is
        // checked before the name is looked up.
        if (!IsHwDeviceAvailable(k.type))
            continue;
        const std::string name = std::string(sw->name) + k.suffix;
        if (avcodec_find_decoder_by_name(name.c_str()))
            names.push_back(name);
    }
    // The software decoder comes last as the fallback, so a known codec never yields an empty
    // list.
    names.push_back(sw->name);
    return names;
}

bool IsTextSubtitleCodec(int codecId)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(AVCodecID(codecId));
    return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

bool IsAttachedPicStream(const AVStream* stream)
{
    return stream && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}
