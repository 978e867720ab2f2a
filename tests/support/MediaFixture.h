#pragma once
// Media fixtures for tests: audio and video files written through FFmpeg's
// libraries from synthetic signals (see Signals.h), read back for checking, plus
// broken files and a temporary folder per test.
//
// Usage:
//   #include "MediaFixture.h"
//   using namespace bvtest;
//   TempDir dir;                                      // removed with everything in it
//   Mix mix;
//   mix.Add(Voice().LevelDb(-6).For(3)).Add(Sine(220).LevelDb(-20).For(3).Panned(0.5));
//   WriteOptions o;
//   o.tags.title = "Song";
//   o.cover = CoverKind::Png;
//   std::string err;
//   ASSERT_TRUE(WriteMedia(dir.File("song.mp3"), mix, o, &err)) << err;   // MP3 by its extension
//   WriteOptions v;  v.withVideo = true;  v.video.width = 160;  v.video.height = 120;
//   ASSERT_TRUE(WriteMedia(dir.File("clip.mp4"), mix, v, &err)) << err;    // H.264 (or MPEG-4) + AAC
//   ASSERT_TRUE(WriteVideoOnly(dir.File("silent.avi"), 2.0, v, &err)) << err;
//   WriteTruncatedCopy(dir.File("song.mp3"), dir.File("cut.mp3"), 0.5);
//   WriteGarbage(dir.File("junk.flac"), 4096, 7);
//   ProbeInfo info;  ASSERT_TRUE(Probe(dir.File("clip.mp4"), info, &err)) << err;
//   EXPECT_EQ(info.Count(StreamKind::Video), 1);  EXPECT_EQ(info.Tag("title"), "Song");
//   AudioBuffer decoded;  ASSERT_TRUE(DecodeAudio(dir.File("song.mp3"), decoded, &err)) << err;
//   std::vector<uint8_t> rgb;  ASSERT_TRUE(DecodeVideoFrame(dir.File("clip.mp4"), 1.0, rgb, &err)) << err;
//
// Link the test folder with bv_testsupport. QuietFfmpegLog() once keeps encoder
// statistics out of the test output. Writing replaces a file already at the path.
// Extensions and what they get by default (muxer, audio codec / video codec):
//   .wav  wav       pcm_s16le (pcm_s24le, pcm_f32le... by WriteOptions::audioCodec)
//   .mp3  mp3       libmp3lame          .flac flac      flac
//   .m4a  ipod      aac                 .aac  adts      aac
//   .ogg  ogg       libvorbis           .opus ogg       libopus (48 kHz)
//   .wma  asf       wmav2               .wmv  asf       wmav2 / wmv2
//   .mkv  matroska  aac / libx264       .mka  matroska  aac
//   .mp4  mp4       aac / libx264       .mov  mov       aac / libx264
//   .avi  avi       libmp3lame / mpeg4  .amr  amr       libopencore_amrnb (8 kHz mono)
// libx264 is used when present, otherwise mpeg4. A codec or format that this
// FFmpeg build lacks gives false with a message naming it; nothing throws.
// Files are written bit-exact (no encoder version strings or random serials), so
// the same input gives the same bytes. Tags read back under FFmpeg's generic keys
// except where the demuxer keeps its own: AVI gives the album as "product", and
// ADTS and AMR keep no tags at all.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Signals.h"

namespace bvtest {

// ---------------------------------------------------------------------------
// Writing media files
// ---------------------------------------------------------------------------

struct Tags {
    std::string title, artist, album, genre, date;  // empty ones are not written
};

enum class VideoPattern {
    Bars,          // colour bars with a white square moving across them
    MovingSquare,  // a grey field with a moving coloured square
    Texture,       // a scrolling fine random texture: costly to encode, so the bit rate shows
};

struct VideoSpec {
    int width = 320;
    int height = 240;
    int fps = 25;
    VideoPattern pattern = VideoPattern::Bars;
    std::string codec;     // encoder name; empty: libx264 where the container takes it, else mpeg4
    int64_t bitRate = 0;   // bits per second; 0: the encoder's default
};

enum class CoverKind { None, Png, Jpeg };

struct WriteOptions {
    std::string format;      // FFmpeg muxer name ("wav", "ipod", "matroska"...); empty: by extension
    std::string audioCodec;  // encoder name; empty: the format's usual one (see the table above)
    int sampleRate = 0;      // 0: the buffer's rate, or the nearest one the encoder takes
    int channels = 0;        // 0: the buffer's count, or one the encoder takes
    int64_t bitRate = 0;     // audio bits per second; 0: 128 kb/s for lossy encoders
    bool withVideo = false;  // add a synthetic video stream as long as the audio
    VideoSpec video;
    Tags tags;               // container metadata
    CoverKind cover = CoverKind::None;  // attached picture: mp3, flac, m4a/mp4/mov, mkv (others: an error)
    int coverSize = 64;      // the cover is coverSize x coverSize pixels
};

// Writes `audio` into `path`. An explicitly asked sample rate or channel count
// that the encoder does not take is an error; 0 adapts. Returns false with a
// message in *error (when given) and removes any partial file on failure.
bool WriteMedia(const std::string& path, const AudioBuffer& audio, const WriteOptions& options = {},
                std::string* error = nullptr);
// Renders the mix and writes it.
bool WriteMedia(const std::string& path, const Mix& mix, const WriteOptions& options = {},
                std::string* error = nullptr);
// A file with only the synthetic video stream (options.video, tags, format);
// audio settings are ignored.
bool WriteVideoOnly(const std::string& path, double seconds, const WriteOptions& options = {},
                    std::string* error = nullptr);

// One bitmap subtitle: a filled opaque white box shown from start to end
// (seconds) at x, y with size w x h on the canvas.
struct BitmapSubtitle {
    double start = 0, end = 1;
    int x = 0, y = 0, w = 16, h = 16;
};
// A Matroska file with one DVD subtitle stream for a canvas of that size
// (the ffmpeg program cannot render text into bitmaps). False with a message
// on failure, leaving no file.
bool WriteDvdSubtitles(const std::string& path, const std::vector<BitmapSubtitle>& events, int canvasWidth,
                       int canvasHeight, std::string* error = nullptr);

// Option presets the container tests share. SmallVideoOptions: a 64 x 48 video
// track beside the audio, by the container's usual codecs. SwfOptions: a Flash
// file as FFmpeg writes one (MP3 at 22.05 kHz beside a small FLV1 video).
WriteOptions SmallVideoOptions();
WriteOptions SwfOptions();
// A video track of width x height at fps beside the audio, by the container's
// usual codecs.
WriteOptions VideoOptions(int width, int height, int fps = 25);
// The tone most media tests use: 440 Hz at -12 dBFS for `seconds`.
Mix ToneMix(double seconds, int channels = 2, int sampleRate = 44100);

// Whether this FFmpeg build has an encoder or a muxer of that name.
bool HasEncoder(const std::string& name);
bool HasMuxer(const std::string& name);
// Lowers FFmpeg's process-wide log level to errors only, so that encoder
// statistics do not flood a test's output. Call it once, e.g. from a test's set-up.
void QuietFfmpegLog();

// ---------------------------------------------------------------------------
// Reading back
// ---------------------------------------------------------------------------

enum class StreamKind { Audio, Video, Subtitle, Data, Attachment, Other };

struct StreamInfo {
    StreamKind kind = StreamKind::Other;
    std::string codec;         // FFmpeg codec name ("mp3", "aac", "h264", "png"...)
    int channels = 0;          // audio
    int sampleRate = 0;        // audio
    int64_t bitRate = 0;       // as the container states it; 0 when unknown
    int width = 0, height = 0; // video
    bool attachedPicture = false;
    double duration = 0;       // seconds; 0 when unknown
};

struct ProbeInfo {
    std::string format;        // demuxer name ("wav", "mp3", "mov,mp4,m4a,3gp,3g2,mj2"...)
    double duration = 0;       // seconds; 0 when unknown
    std::vector<StreamInfo> streams;
    std::map<std::string, std::string> tags;  // container tags, then first-audio-stream tags; keys lower-case

    int Count(StreamKind kind) const;  // attached pictures count as Video
    const StreamInfo* First(StreamKind kind, bool attachedPicture = false) const;
    std::string Tag(const std::string& key) const;  // "" when absent
};

bool Probe(const std::string& path, ProbeInfo& info, std::string* error = nullptr);
// Decodes the first audio stream to float planar at its own rate and channel count.
bool DecodeAudio(const std::string& path, AudioBuffer& out, std::string* error = nullptr);
// The first frame of the first (non-cover) video stream at or after `seconds`,
// as packed RGB24 rows (width * height * 3 bytes; width and height optional).
bool DecodeVideoFrame(const std::string& path, double seconds, std::vector<uint8_t>& rgb,
                      std::string* error = nullptr, int* width = nullptr, int* height = nullptr);

// ---------------------------------------------------------------------------
// Plain files
// ---------------------------------------------------------------------------

// A unique folder under $TMPDIR (or /tmp), removed with its contents when the
// object goes (symbolic links inside are removed, never followed). Set
// BV_KEEP_TEMP=1 to keep it for a look after a failure. Throws
// std::runtime_error when no folder can be made, which fails the test plainly.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "bvtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Writes exactly these bytes (an empty vector makes an empty file).
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteText(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadBytes(const std::string& path);  // empty when unreadable
// The first `fraction` (0..1) of `source`'s bytes, for truncated files.
bool WriteTruncatedCopy(const std::string& source, const std::string& dest, double fraction);
bool WriteTruncatedCopyBytes(const std::string& source, const std::string& dest, size_t keepBytes);
// Seeded random bytes, e.g. with a media extension to pose as a broken file.
bool WriteGarbage(const std::string& path, size_t size, uint32_t seed = 1);

}  // namespace bvtest
