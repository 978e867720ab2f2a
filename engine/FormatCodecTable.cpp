/*
 * Answers codec questions in two ways. The allowed-codec queries normalise the container name and
 * look it up in one of two constant maps, video or audio, through the shared helpers Holds and
 * ListOf; a container without a row allows nothing. The other queries ask FFmpeg:
 * IsOutputFormatUsable has it pick a muxer for a made-up file name and judges that muxer's default
 * video codec, and the encoder and decoder queries search its registered codecs by name.
 */
#include "FormatCodecTable.h"

#include "MCMuxerBase.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using Table = std::map<std::string, std::vector<int>>;

// Built during static initialisation and never changed afterwards, so any
// thread may read them without a lock.
const Table kVideoTable = {
    {"webm", {AV_CODEC_ID_VP9, AV_CODEC_ID_VP8, AV_CODEC_ID_AV1}},
    {"f4v", {AV_CODEC_ID_H264, AV_CODEC_ID_VP6A, AV_CODEC_ID_VP6F}},
    {"ogv", {AV_CODEC_ID_VP8, AV_CODEC_ID_THEORA}},
    {"3gp", {AV_CODEC_ID_H263, AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4}},
    {"avi", {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MSMPEG4V1, AV_CODEC_ID_MSMPEG4V2,
             AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_WMV1, AV_CODEC_ID_WMV2, AV_CODEC_ID_WMV3, AV_CODEC_ID_DVVIDEO,
             AV_CODEC_ID_FLV1, AV_CODEC_ID_MJPEG, AV_CODEC_ID_LJPEG, AV_CODEC_ID_H264, AV_CODEC_ID_H263,
             AV_CODEC_ID_HUFFYUV, AV_CODEC_ID_THEORA, AV_CODEC_ID_VP6, AV_CODEC_ID_VC1}},
    {"flv", {AV_CODEC_ID_FLV1, AV_CODEC_ID_FLASHSV2, AV_CODEC_ID_FLASHSV, AV_CODEC_ID_VP6, AV_CODEC_ID_VP6A,
             AV_CODEC_ID_VP6F, AV_CODEC_ID_H264}},
    {"mkv", {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4, AV_CODEC_ID_VP9, AV_CODEC_ID_VP8,
             AV_CODEC_ID_AV1, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG1VIDEO}},
    {"mov", {AV_CODEC_ID_MJPEG, AV_CODEC_ID_SVQ1, AV_CODEC_ID_SVQ3, AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,
             AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_DVVIDEO,
             AV_CODEC_ID_VP3, AV_CODEC_ID_CINEPAK, AV_CODEC_ID_SHEERVIDEO}},
    {"mp4", {AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,
             AV_CODEC_ID_MJPEG, AV_CODEC_ID_VC1, AV_CODEC_ID_DIRAC, AV_CODEC_ID_TSCC2, AV_CODEC_ID_VP9,
             AV_CODEC_ID_AV1}},
    {"vob", {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO}},
    {"mpg", {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO}},
    {"swf", {AV_CODEC_ID_MJPEG, AV_CODEC_ID_FLV1, AV_CODEC_ID_VP6F}},
    {"wmv", {AV_CODEC_ID_MPEG4, AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_WMV1, AV_CODEC_ID_WMV2, AV_CODEC_ID_WMV3,
             AV_CODEC_ID_VC1}},
    {"wtv", {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264}},
    {"mpegts", {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_CAVS,
                AV_CODEC_ID_DIRAC, AV_CODEC_ID_AVS2, AV_CODEC_ID_VC1}},
    {"mxf", {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_DVVIDEO, AV_CODEC_ID_DNXHD}},
};

// The keys match those of the video table except that vob and mxf have no row here, so a name that
// normalises to either finds video codecs but an empty audio list.
const Table kAudioTable = {
    {"webm", {AV_CODEC_ID_VORBIS, AV_CODEC_ID_OPUS}},
    {"f4v", {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC}},
    {"ogv", {AV_CODEC_ID_VORBIS, AV_CODEC_ID_FLAC, AV_CODEC_ID_OPUS}},
    {"3gp", {AV_CODEC_ID_AAC, AV_CODEC_ID_AMR_NB, AV_CODEC_ID_AMR_WB}},
    {"avi", {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_AC3, AV_CODEC_ID_FLAC, AV_CODEC_ID_WMAV1,
             AV_CODEC_ID_WMAV2, AV_CODEC_ID_VORBIS, AV_CODEC_ID_AMR_NB, AV_CODEC_ID_MP2}},
    {"flv", {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_SPEEX, AV_CODEC_ID_ADPCM_SWF}},
    {"mkv", {AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_AC3, AV_CODEC_ID_FLAC}},
    {"mov", {AV_CODEC_ID_AAC, AV_CODEC_ID_AC3, AV_CODEC_ID_ALAC, AV_CODEC_ID_AMR_NB, AV_CODEC_ID_MP3,
             AV_CODEC_ID_MP2, AV_CODEC_ID_FLAC}},
    {"mp4", {AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_MP2, AV_CODEC_ID_AC3}},
    {"mpg", {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3}},
    {"swf", {AV_CODEC_ID_MP3}},
    {"wmv", {AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO, AV_CODEC_ID_WMALOSSLESS}},
    {"wtv", {AV_CODEC_ID_MP1, AV_CODEC_ID_AC3}},
    {"mpegts", {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_AC3}},
};

// Default video codecs that make an output format count as usable, whatever the tables above say
// about the container. AV_CODEC_ID_NONE is not among them, so a format reported without a default
// video codec is refused.
const int kUsableDefaultVideo[] = {AV_CODEC_ID_VP8, AV_CODEC_ID_VP9, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC,
                                   AV_CODEC_ID_MPEG4, AV_CODEC_ID_FLV1, AV_CODEC_ID_MPEG1VIDEO,
                                   AV_CODEC_ID_MPEG2VIDEO};

// With the key "webm", AV_CODEC_ID_VP9 is found in the video row and gives true, while
// AV_CODEC_ID_H264 is not listed there and gives false.
bool Holds(const Table& t, int codecId, const char* name)
{
    const auto it = t.find(NormalizeFormatName(name));
    // The end() test must come first: without a row there is no it->second to search.
    return it != t.end() && std::find(it->second.begin(), it->second.end(), codecId) != it->second.end();
}

// Hands out a copy, so a caller may sort or trim it without touching the shared table. No row is
// empty, hence an empty result means that the container has none.
std::vector<int> ListOf(const Table& t, const char* name)
{
    const auto it = t.find(NormalizeFormatName(name));
    return it == t.end() ? std::vector<int>() : it->second;
}

} // namespace

bool IsVideoCodecAllowed(int codecId, const char* containerName) { return Holds(kVideoTable, codecId, containerName); }
bool IsAudioCodecAllowed(int codecId, const char* containerName) { return Holds(kAudioTable, codecId, containerName); }
std::vector<int> GetAllowedVideoCodecs(const char* containerName) { return ListOf(kVideoTable, containerName); }
std::vector<int> GetAllowedAudioCodecs(const char* containerName) { return ListOf(kAudioTable, containerName); }
// The reference stays valid until the program's static objects are destroyed. Static initialisers
// in other source files must not rely on it, as the map may not be built yet. Keys are in
// normalised form, so a caller searching the map itself has to normalise the name first.
const std::map<std::string, std::vector<int>>& VideoCodecTable() { return kVideoTable; }
const std::map<std::string, std::vector<int>>& AudioCodecTable() { return kAudioTable; }

// Creates no file on disk: the context is only allocated to learn which muxer FFmpeg picks, then
// freed with the local muxer object.
bool IsOutputFormatUsable(const char* extension)
{
    // FFmpeg guesses the format from the ending, so "mp4" is tried as "1.mp4". A null extension
    // leaves "1.", which has no ending to match.
    const std::string file = std::string("1.") + (extension ? extension : "");
    AVFormatContext* ctx = nullptr;
    // Returning here leaks nothing, because FFmpeg leaves ctx null when it fails.
    if (avformat_alloc_output_context2(&ctx, nullptr, nullptr, file.c_str()) < 0 || !ctx)
        return false;
    MCMuxerBase muxer;
    muxer.Adopt(ctx);  // the muxer frees the context
    int video = 0, audio = 0, text = 0, bitmap = 0;
    // All four results are fetched, but only the video codec decides.
    muxer.GetDefaultCodecs(&video, &audio, &text, &bitmap);
    return std::find(std::begin(kUsableDefaultVideo), std::end(kUsableDefaultVideo), video) !=
           std::end(kUsableDefaultVideo);
}

// The name is that of an implementation, not of the codec: "libx264" gives AV_CODEC_ID_H264 when
// FFmpeg was built with it. A null name is answered here and never reaches FFmpeg.
int GetEncoderCodecId(const char* encoderName)
{
    const AVCodec* c = encoderName ? avcodec_find_encoder_by_name(encoderName) : nullptr;
    return c ? int(c->id) : 0;
}

// Searches decoders only, so an encoder's name such as "libx264" gives 0 here.
int GetDecoderCodecId(const char* decoderName)
{
    const AVCodec* c = decoderName ? avcodec_find_decoder_by_name(decoderName) : nullptr;
    return c ? int(c->id) : 0;
}
