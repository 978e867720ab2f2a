#pragma once
// QAE — the audio effect library: named argument sets, effects and the effect
// chain ("linker") that converts FFmpeg frames from one sample format, channel
// count and rate to another while running the effects in between.
//
// Section index
//   1. Enumerations (effect types, sample formats)
//   2. IAEArg        — argument set of named values
//   3. IAEEffect     — one effect; takes its arguments through its sink
//   4. IAELinker     — the chain; IAELinkerFfmpeg feeds and drains it with AVFrames
//   5. Factory and release functions
//
// Ownership in one place:
//   * __gnrArg / __gnrEffect / __gnrLinkerFfmpeg return new objects the caller owns.
//   * __releaseArg, __releaseEffect and __releaseLinker take the ADDRESS of the
//     pointer, release the object and set the pointer to null (null is accepted).
//   * IAELinker::AddEffect takes ownership of the effect, whatever it returns.
//   * IAELinkerFfmpeg::ReceiveFrame returns a new AVFrame the caller frees with
//     av_frame_free.
//   * Effects copy their argument values; the set may be released right after
//     it has been handed to the sink.
//
// Threads: objects are not shared between threads by the library; two chains
// may run at the same time on different threads (no mutable state is shared).
//
// Errors: functions returning int give 0 on success and a negative value on
// failure. The reason of the last failure of a chain (for example an argument
// out of range refused by Start(true)) is readable with IAELinker::GetLastError,
// and, on the thread that made the failing call, with QAE::__lastError().
// A conversion or an effect that fails while frames flow loses samples, so it
// fails the stream: the call returns FFmpeg's negative error code (-1 when there
// is none), and from then on SendFrame and Start(false) answer the same code,
// ReceiveFrame answers null, and GetLastError keeps the reason.
//
// Argument names per effect type (values are copied at SetArg; range checks run
// at Start(true), which refuses the whole chain with a message):
//   5  AE_EFFECT_SPEED       "sox_ratio" (float, 0.1..10): tape-speed change; the
//                            duration becomes 1/ratio and the pitch moves by ratio.
//   6  AE_EFFECT_VOLUME      "volume_ratio" (float, 0..100): linear gain (default 1).
//                            Mixing another audio file into the stream:
//                            "mix_file_name" (UTF-8 path), "mix_start" (int64,
//                            microseconds of the stream where the file's first
//                            sample lands, >= 0, default 0), "mix_nmb" (int64,
//                            length of the mixed span in microseconds, >= 0;
//                            larger than the rest of the stream means "to the
//                            end"; default: to the end), "mix_repeat" (bool: the
//                            file loops while the span lasts; default false).
//                            The file is converted to the chain's format as it
//                            plays (its layout and rate may change midway); its
//                            NaN and infinite samples are mixed as silence.
//   8  AE_EFFECT_TEMPO_PITCH "st_tempo" (float, 0.1..10: duration becomes
//                            1/tempo, pitch kept), "st_pitch" (float, 0.1..10:
//                            frequency ratio, duration kept). Either may be absent
//                            (then 1).
//   9  AE_EFFECT_NOISE_SUPPRESSION "webrtc_ns_level" (int, 0..3: low, moderate,
//                            high, very high).
//   10 AE_EFFECT_SEPARATION  "spleeter_type" (int: 0 keeps the vocals, 1 keeps the
//                            accompaniment), "spleeter_model_path" (UTF-8 folder
//                            of the two-stem model, "models/2stems"). Test hook:
//                            "qae_test_unity_mask" (bool) forces the kept stem's
//                            mask to one, so the output equals the input; it
//                            shows the block framing adds no clicks.
// Numeric arguments may be stored with any numeric setter; a value of the wrong
// kind (text for a number) is refused at Start(true) like an out-of-range one.

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#if defined(__GNUC__)
#define QAE_API __attribute__((visibility("default")))
#else
#define QAE_API
#endif

namespace QAE {

// ---------------------------------------------------------------------------
// 1. Enumerations
// ---------------------------------------------------------------------------

// The effect kinds (a 32-bit value in the engine's records).
enum AEEffectType : int32_t {
    AE_EFFECT_NONE = 0,
    AE_EFFECT_SPEED = 5,
    AE_EFFECT_VOLUME = 6,
    AE_EFFECT_TEMPO_PITCH = 8,
    AE_EFFECT_NOISE_SUPPRESSION = 9,
    AE_EFFECT_SEPARATION = 10,
};

// The argument names listed at the top of this header, for callers that set them.
inline constexpr const char kArgSpeedRatio[] = "sox_ratio";
inline constexpr const char kArgVolumeRatio[] = "volume_ratio";
inline constexpr const char kArgMixFileName[] = "mix_file_name";
inline constexpr const char kArgMixStart[] = "mix_start";
inline constexpr const char kArgMixLength[] = "mix_nmb";
inline constexpr const char kArgSeparationType[] = "spleeter_type";
inline constexpr const char kArgSeparationModelPath[] = "spleeter_model_path";

// The library's sample formats. The numbering follows FFmpeg's AVSampleFormat,
// but only __FffmtToAefmt / __AefmtToFffmt may be relied on to translate.
enum AESmplFmt : int32_t {
    AE_SMPL_NONE = -1,
    AE_SMPL_U8 = 0,
    AE_SMPL_S16,
    AE_SMPL_S32,
    AE_SMPL_FLT,
    AE_SMPL_DBL,
    AE_SMPL_U8P,
    AE_SMPL_S16P,
    AE_SMPL_S32P,
    AE_SMPL_FLTP,
    AE_SMPL_DBLP,
    AE_SMPL_S64,
    AE_SMPL_S64P,
};

// Kind of a value stored in an argument set.
enum AEArgKind : int32_t {
    AE_ARG_NONE = 0,   // no value under that name
    AE_ARG_STRING,
    AE_ARG_BOOL,
    AE_ARG_FLOAT,
    AE_ARG_INT64,
    AE_ARG_INT,
};

// ---------------------------------------------------------------------------
// 2. IAEArg — a set of named values. Names are narrow texts (case-sensitive).
// Setting a name again replaces the value (and its kind). Copies never share
// storage. Setters return 0, or -1 for a null name (null text value = "").
// ---------------------------------------------------------------------------
class QAE_API IAEArg {
public:
    // Replaces every value of this set by a copy of src's values (src may be
    // null: the set is emptied). Returns 0.
    virtual int CopyFrom(const IAEArg* src) = 0;
    virtual int SetString(const char* name, const char* value) = 0;
    virtual int SetBool(const char* name, bool value) = 0;
    virtual int SetFloat(const char* name, float value) = 0;
    virtual int SetInt64(const char* name, int64_t value) = 0;
    virtual int SetInt(const char* name, int32_t value) = 0;

    // Getters. Each returns true and writes *value when a value of a fitting
    // kind is stored: GetFloat/GetDouble accept every numeric kind and bool;
    // GetInt64/GetInt accept integer kinds and bool (GetInt refuses values out
    // of 32-bit range); GetBool accepts bool and integer kinds (non-zero is
    // true); GetString accepts only text (the pointer stays valid until the
    // set is changed or released). Otherwise false, *value untouched.
    virtual AEArgKind GetKind(const char* name) const = 0;
    virtual bool GetString(const char* name, const char** value) const = 0;
    virtual bool GetBool(const char* name, bool* value) const = 0;
    virtual bool GetFloat(const char* name, float* value) const = 0;
    virtual bool GetDouble(const char* name, double* value) const = 0;
    virtual bool GetInt64(const char* name, int64_t* value) const = 0;
    virtual bool GetInt(const char* name, int32_t* value) const = 0;
    // Number of stored values, and the name of the i-th (in name order), or null.
    virtual int Count() const = 0;
    virtual const char* NameAt(int index) const = 0;

protected:
    ~IAEArg() = default;   // released with QAE::__releaseArg only
};

// ---------------------------------------------------------------------------
// 3. IAEEffect
// ---------------------------------------------------------------------------

// The sink through which an effect receives its arguments. Its first slot takes
// an argument set and copies the values the effect knows (unknown names are
// ignored; a null set is ignored). Returns 0. Can be called again before
// Start(true); later values replace earlier ones.
class QAE_API IAEArgSink {
public:
    virtual int SetArg(const IAEArg* args) = 0;

protected:
    ~IAEArgSink() = default;
};

class QAE_API IAEEffect {
public:
    // The effect's argument sink; owned by the effect, lives as long as it.
    virtual IAEArgSink* GetArgSink() = 0;
    virtual AEEffectType GetType() const = 0;

protected:
    ~IAEEffect() = default;   // owned by a linker, or released with __releaseEffect
};

// ---------------------------------------------------------------------------
// 4. IAELinker — the effect chain
//
// Life cycle: AddEffect* and Configure (in any order), Start(true) validates
// everything (formats, channels, rates, each effect's arguments, the separation
// model) and prepares; then frames are sent and received; Start(false) drains:
// every effect is flushed and the remaining output becomes available. After the
// drain the total output length is the total input length x outRate/inRate,
// divided by each speed ratio and tempo of the chain (rounded to a sample).
// ---------------------------------------------------------------------------
class QAE_API IAELinker {
public:
    // Appends an effect at the end of the chain (reserved must be 0; the value
    // is ignored). Takes ownership of the effect in every case. Returns 0, or
    // -1 for a null effect or after Start(true) (the effect is then released).
    virtual int AddEffect(int reserved, IAEEffect* effect) = 0;
    // Sets the input and output formats. Values are checked at Start(true).
    // Channel layouts are the default layouts of the channel counts. Returns 0.
    virtual int Configure(int reserved, AESmplFmt inFmt, int inChannels, int inRate,
                          AESmplFmt outFmt, int outChannels, int outRate) = 0;
    // Output samples (per channel) ready to be taken.
    virtual int AvailableSamples() = 0;
    // Start(true): validate and prepare; 0, or -1 with GetLastError() set (the
    // chain then refuses frames). Start(false): drain; 0, -1 when the chain
    // was never started, or the negative code of a failed stream (see Errors).
    virtual int Start(bool run) = 0;
    // Text of the last failure of this chain ("" when none).
    virtual const char* GetLastError() const = 0;

protected:
    ~IAELinker() = default;   // released with QAE::__releaseLinker
};

class QAE_API IAELinkerFfmpeg : public virtual IAELinker {
public:
    // Queues one input frame (its data is copied; the caller keeps the frame).
    // The frame's sample format and channel count are taken from the frame when
    // set, otherwise from Configure; the rate is the configured input rate. Its
    // pts (in frame->time_base when that is valid, else in 1/inRate) sets the
    // time of the first output sample. NaN and infinite samples are replaced by
    // silence. Returns 0, or a negative value when the chain is not running, the
    // frame is unusable or a conversion or effect failed (see GetLastError).
    virtual int SendFrame(int reserved, const AVFrame* frame) = 0;
    // Takes count samples of output as a new frame in the output format, or
    // null. With allowPartial false a frame comes only when count samples are
    // ready. With allowPartial true and fewer (but some) samples ready, the
    // frame still holds count samples: the tail is silence. pts is in
    // 1/outRate, counted in samples, strictly increasing; time_base is set.
    // Null too when the conversion to the output format failed: GetLastError
    // then says why, and the stream has failed (see Errors).
    virtual AVFrame* ReceiveFrame(int count, bool allowPartial) = 0;

protected:
    ~IAELinkerFfmpeg() = default;
};

// ---------------------------------------------------------------------------
// 5. Factory and release functions
// ---------------------------------------------------------------------------
QAE_API IAEArg* __gnrArg();
QAE_API void __releaseArg(IAEArg** arg);

// A new effect of the given type, or null for a type the library does not know.
QAE_API IAEEffect* __gnrEffect(AEEffectType type);
// Releases an effect that was never handed to a linker.
QAE_API void __releaseEffect(IAEEffect** effect);

QAE_API IAELinkerFfmpeg* __gnrLinkerFfmpeg();
// Releases the chain with its effects and nulls the pointer.
QAE_API void __releaseLinker(IAELinkerFfmpeg** linker);
QAE_API void __releaseLinker(IAELinker** linker);

// FFmpeg sample format number -> library format (AE_SMPL_NONE when unknown).
QAE_API AESmplFmt __FffmtToAefmt(int avSampleFormat);
// Library format -> FFmpeg AVSampleFormat number (-1, AV_SAMPLE_FMT_NONE, when unknown).
QAE_API int __AefmtToFffmt(AESmplFmt fmt);

// Text of the last failure reported by a library call on the calling thread
// ("" when none). Valid until the next failing call on this thread.
QAE_API const char* __lastError();

}  // namespace QAE
