#pragma once
// What an encoder accepts and how stream facts are read: sample rates and
// channel counts offered per encoder, hardware encoder candidates, audio
// parameter corrections, frame-rate sanitising and display rotation.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
}

// Whether the encoders can be asked without loading FFmpeg's codec library first (a
// program may delay-load it; see platform/delayload).
bool EncoderCapsAtHand();
// Makes them so: loads the codec library now where it is delay-loaded.
void LoadEncoderCaps();
// Ascending; empty for a null encoder or an unknown name.
std::vector<int> GetEncoderSampleRates(const AVCodec* encoder);
std::vector<int> GetEncoderSampleRates(const char* encoderName);
std::vector<int> GetEncoderChannelCounts(const AVCodec* encoder);
std::vector<int> GetEncoderChannelCounts(const char* encoderName);

// Candidate names in the order they are tried; asking FFmpeg for one that this
// build lacks simply finds nothing.
std::vector<std::string> GetHardwareEncoderNames(int codecId);
// Whether AMD's AMF runtime (libamfrt64.so.1) is present in version 1.4.4 or later.
bool IsAmfRuntimeAvailable();

void AdjustAudioEncoderParams(int codecId, int64_t& bitRate, int& sampleRate, int& channels);

// Rational helpers that never divide by zero: a zero denominator reads as 0.
double RationalToDouble(AVRational r);
AVRational InvertRational(AVRational r);

AVRational SanitizeFrameRate(const AVStream* stream, AVRational rate);
AVRational SanitizeCodecFrameRate(const AVStream* stream, const AVCodecContext* ctx);
AVRational NearestSupportedFrameRate(const AVCodec* encoder, AVRational rate);
// Degrees in [-0.9, 359.1), 0 without a display matrix.
double GetStreamRotation(const AVStream* stream);

std::vector<std::string> GetHardwareDecoderNames(int codecId);
bool IsHwDeviceAvailable(AVHWDeviceType type);
bool IsTextSubtitleCodec(int codecId);
bool IsAttachedPicStream(const AVStream* stream);
