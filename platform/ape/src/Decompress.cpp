// APE files through FFmpeg: demux with the "ape" demuxer only (a file of another kind
// is refused, not decoded), decode every frame, write interleaved PCM into a WAV file.
#include "ape/APEDecompress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "win32/String.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

struct InputDeleter { void operator()(AVFormatContext* c) const noexcept { avformat_close_input(&c); } };
struct CodecDeleter { void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); } };
struct PacketDeleter { void operator()(AVPacket* p) const noexcept { av_packet_free(&p); } };
struct FrameDeleter { void operator()(AVFrame* f) const noexcept { av_frame_free(&f); } };
// Drops fclose's result, which suits only the early exits; Run takes the file out of its owner
// before the final close to see that result.
struct FileCloser { void operator()(FILE* f) const noexcept { std::fclose(f); } };

std::string Narrow(const wchar_t* text) { return Utf8Encode(text, std::wcslen(text)); }

// Low byte first, whatever the machine's order: 0x1234 in 2 bytes appends 34 12. The bytes
// argument may be at most 4, as shifting a 32-bit value by 32 is undefined.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The result is 44 bytes for any arguments, so the final header fits exactly over the first one.
// The 36 counts what follows the RIFF size field besides the samples: 4 for WAVE, 24 for the fmt
// chunk, 8 for the head of the data chunk. Stereo 16-bit at 44100 gives block 4 and 176400 bytes
// per second.
std::vector<uint8_t> WavHeader(int channels, int rate, int bits, uint32_t dataBytes)
{
    std::vector<uint8_t> h;
    const uint32_t block = static_cast<uint32_t>(channels * bits / 8);
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    PutLe(h, dataBytes + 36, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);  // PCM
    PutLe(h, static_cast<uint32_t>(channels), 2);
    PutLe(h, static_cast<uint32_t>(rate), 4);
    PutLe(h, static_cast<uint32_t>(rate) * block, 4);
    PutLe(h, block, 2);
    PutLe(h, static_cast<uint32_t>(bits), 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    PutLe(h, dataBytes, 4);
    return h;
}

// Appends one decoded frame as interleaved little-endian samples of `bits` bits.
void Interleave(const AVFrame* frame, int channels, int bits, std::vector<uint8_t>& out)
{
    const int bytes = bits / 8;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int inBytes = av_get_bytes_per_sample(format);
    out.clear();
    out.reserve(static_cast<size_t>(frame->nb_samples) * channels * bytes);
    for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            const uint8_t* plane = frame->extended_data[planar ? c : 0];
            // Sample 3 of channel 1 in stereo is index 3 of plane 1 when planar, and index 7 of
            // plane 0 when interleaved.
            const size_t index = planar ? size_t(i) : size_t(i) * channels + c;
            int32_t value = 0;
            // 8-bit samples are unsigned both in FFmpeg's U8 formats and in WAV, so they pass
            // without an offset.
            if (inBytes == 1) value = plane[index];
            else if (inBytes == 2) { int16_t v; std::memcpy(&v, plane + index * 2, 2); value = v; }
            else { std::memcpy(&value, plane + index * 4, 4); }
            // The decoder keeps 24-bit samples in the low bits of 32-bit ones.
            for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b)));
        }
    }
}

// State of one decompression. Run does not reset m_samples, so each job needs a new object;
// destroying it closes a target that is still open.
class Decompressor {
public:
    Decompressor(APE::IAPEProgressCallback* callback) : m_callback(callback) {}
    int Run(const std::string& source, const std::string& target);
    // Whether Run opened the target for writing: only then is it this run's to remove.
    bool TouchedTarget() const { return m_touchedTarget; }

private:
    // 0 go on, or APE_ERROR_USER_STOPPED_PROCESSING.
    int AskKillFlag();
    int WriteAll(const void* data, size_t size);
    int Drain(AVCodecContext* codec, AVFrame* frame, int channels, int bits);

    APE::IAPEProgressCallback* m_callback;
    std::unique_ptr<FILE, FileCloser> m_out;
    std::vector<uint8_t> m_pcm;
    // Samples per channel decoded so far, the same unit as m_total.
    uint64_t m_samples = 0;
    // Bytes written through WriteAll since Run reset the count after the first header.
    uint64_t m_dataBytes = 0;
    int64_t m_total = 0;
    bool m_touchedTarget = false;
};

// Whether two paths name the same file (a link or another spelling included).
bool SameFile(const std::string& a, const std::string& b)
{
    // A failing stat counts as different files, which lets a target that does not exist yet pass.
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A pause holds the thread in here, with both files open, until the callback answers something
// other than -1.
int Decompressor::AskKillFlag()
{
    if (!m_callback) return 0;
    for (;;) {
        int flag = m_callback->GetKillFlag();
        if (flag == 0) return 0;
        if (flag != -1) return APE_ERROR_USER_STOPPED_PROCESSING;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int Decompressor::WriteAll(const void* data, size_t size)
{
    if (size && std::fwrite(data, 1, size, m_out.get()) != size) return APE_ERROR_IO_WRITE;
    m_dataBytes += size;
    return 0;
}

// Empties the decoder after each packet. EAGAIN means it wants more input and AVERROR_EOF that
// draining is finished; both are success here. Run relies on no frame staying unread, since
// avcodec_send_packet may otherwise refuse the next packet with EAGAIN.
int Decompressor::Drain(AVCodecContext* codec, AVFrame* frame, int channels, int bits)
{
    for (;;) {
        int rc = avcodec_receive_frame(codec, frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) return APE_ERROR_INVALID_INPUT_FILE;
        Interleave(frame, channels, bits, m_pcm);
        // nb_samples must be read before av_frame_unref resets the frame.
        m_samples += static_cast<uint64_t>(frame->nb_samples);
        av_frame_unref(frame);
        if (int w = WriteAll(m_pcm.data(), m_pcm.size())) return w;
        // With 500 of 2000 samples done this reports 25000. The test of m_total also keeps a zero
        // or negative total out of the division.
        if (m_callback && m_total > 0)
            m_callback->Progress(static_cast<int>(std::min<uint64_t>(100000, m_samples * 100000 / uint64_t(m_total))));
    }
}

int Decompressor::Run(const std::string& source, const std::string& target)
{
    const AVInputFormat* apeFormat = av_find_input_format("ape");
    AVFormatContext* raw = nullptr;
    if (!apeFormat || avformat_open_input(&raw, source.c_str(), apeFormat, nullptr) < 0)
        return APE_ERROR_INVALID_INPUT_FILE;
    // avformat_open_input frees its context on failure, so ownership starts only here.
    std::unique_ptr<AVFormatContext, InputDeleter> input(raw);
    if (input->nb_streams < 1) return APE_ERROR_INVALID_INPUT_FILE;
    AVStream* stream = input->streams[0];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) return APE_ERROR_INVALID_INPUT_FILE;
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return APE_ERROR_INVALID_INPUT_FILE;
    const int channels = codec->ch_layout.nb_channels;
    const int bits = stream->codecpar->bits_per_coded_sample;
    if (bits != 8 && bits != 16 && bits != 24) return APE_ERROR_UNSUPPORTED_BIT_DEPTH;
    if (channels < 1 || codec->sample_rate <= 0) return APE_ERROR_INVALID_INPUT_FILE;
    m_total = stream->duration;  // every sample the header announces

    // Truncating the target would destroy the source when both name one file.
    if (SameFile(source, target)) return APE_ERROR_INVALID_OUTPUT_FILE;
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return APE_ERROR_INVALID_OUTPUT_FILE;
    // Set before fdopen: the file has already been created or truncated, so even a failure there
    // must lead to its removal.
    m_touchedTarget = true;
    m_out.reset(::fdopen(fd, "wb"));
    if (!m_out) { ::close(fd); return APE_ERROR_INVALID_OUTPUT_FILE; }
    // Holds the header's place with a data size of 0, because the real size is known only after
    // decoding.
    std::vector<uint8_t> header = WavHeader(channels, codec->sample_rate, bits, 0);
    if (int w = WriteAll(header.data(), header.size())) return w;
    // WriteAll has counted the header's 44 bytes, but m_dataBytes must hold sample data alone.
    m_dataBytes = 0;

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame) return APE_ERROR_UNDEFINED;
    for (;;) {
        if (int stop = AskKillFlag()) return stop;
        int rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF) break;
        if (rc < 0) return APE_ERROR_IO_READ;
        rc = avcodec_send_packet(codec.get(), packet.get());
        // Released before rc is looked at, so the error return leaves no packet data referenced
        // either.
        av_packet_unref(packet.get());
        if (rc < 0) return APE_ERROR_INVALID_INPUT_FILE;
        if (int d = Drain(codec.get(), frame.get(), channels, bits)) return d;
    }
    // The null packet makes the decoder hand over frames it still holds; without it the sample
    // count could fall short of m_total and fail an intact file.
    avcodec_send_packet(codec.get(), nullptr);
    if (int d = Drain(codec.get(), frame.get(), channels, bits)) return d;
    // A file cut short decodes fewer samples than its header announces: that is a damaged
    // source, not a shorter piece of music.
    if (m_total <= 0 || m_samples < static_cast<uint64_t>(m_total)) return APE_ERROR_INVALID_INPUT_FILE;
    // The RIFF size field holds the data size plus 36 in 32 bits, so the largest data size is
    // 4294967259 bytes.
    if (m_dataBytes > 0xFFFFFFFFull - 36) return APE_ERROR_IO_WRITE;

    header = WavHeader(channels, codec->sample_rate, bits, static_cast<uint32_t>(m_dataBytes));
    if (std::fseek(m_out.get(), 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), m_out.get()) != header.size())
        return APE_ERROR_IO_WRITE;
    // Buffered bytes may meet a full disk only at fclose; releasing the owner first lets the
    // result be checked and avoids a second close.
    FILE* out = m_out.release();
    if (std::fclose(out) != 0) return APE_ERROR_IO_WRITE;
    if (m_callback) m_callback->Progress(100000);
    return APE_ERROR_SUCCESS;
}

}  // namespace

int DecompressFileW2(const wchar_t* source, const wchar_t* target, APE::IAPEProgressCallback* callback)
{
    if (!source || !target || !*source || !*target) return APE_ERROR_BAD_PARAMETER;
    const std::string targetPath = Narrow(target);
    int rc = APE_ERROR_UNDEFINED;
    bool touched = false;
    {
        // The block ends the object's life, and so closes the target, before the unlink below.
        Decompressor work(callback);
        rc = work.Run(Narrow(source), targetPath);
        touched = work.TouchedTarget();
    }
    // A failed or aborted run leaves no partial WAV behind; a file it never opened (a
    // source refused before the target was touched) is not its to remove.
    if (rc != APE_ERROR_SUCCESS && touched) ::unlink(targetPath.c_str());
    return rc;
}
