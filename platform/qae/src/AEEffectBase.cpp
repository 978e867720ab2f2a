/*
 * Supplies what the effects share: the per-thread error text, the range check for numeric
 * arguments, creation and release by type, and the mapping between the library's sample formats
 * and FFmpeg's. The two format functions mirror each other, so a new format needs a case in both.
 */
#include "AEEffectBase.h"

#include <cmath>
#include <cstdio>

namespace QAE {

namespace {
// One text per thread, so a failure on one thread does not overwrite the message another is about
// to read. The pointer from __lastError lasts until its thread sets a new text.
thread_local std::string t_lastError;
}

void SetThreadError(const std::string& text) { t_lastError = text; }
const char* __lastError() { return t_lastError.c_str(); }

bool ReadRangedNumber(const AEArg& args, const char* effect, const char* name, double lo, double hi,
                      double& value, bool& present, std::string& error)
{
    present = args.GetKind(name) != AE_ARG_NONE;
    // An absent argument is no error; value stays untouched, so a default put there by the caller
    // survives.
    if (!present) return true;
    double v = 0;
    if (!args.GetDouble(name, &v)) {
        error = std::string(effect) + ": argument \"" + name + "\" is not a number";
        return false;
    }
    // NaN compares false with both bounds and would pass the range test alone, hence the isfinite
    // check.
    if (!std::isfinite(v) || v < lo || v > hi) {
        char text[256];
        std::snprintf(text, sizeof text, "%s: argument \"%s\" = %g is out of range [%g, %g]", effect, name, v, lo, hi);
        error = text;
        return false;
    }
    value = v;
    return true;
}

IAEEffect* __gnrEffect(AEEffectType type)
{
    switch (int(type)) {
    case AE_EFFECT_SPEED: return NewSpeedEffect();
    case AE_EFFECT_VOLUME: return NewVolumeEffect();
    case AE_EFFECT_TEMPO_PITCH: return NewTempoPitchEffect();
    case AE_EFFECT_NOISE_SUPPRESSION: return NewNoiseSuppressEffect();
    case AE_EFFECT_SEPARATION: return NewSeparationEffect();
    default: return nullptr;
    }
}

void __releaseEffect(IAEEffect** effect)
{
    if (!effect || !*effect) return;
    // The effect must come from this library's factories. One already given to a linker belongs to
    // that linker and must not be released here.
    delete static_cast<AEEffectBase*>(*effect);
    *effect = nullptr;
}

AESmplFmt __FffmtToAefmt(int f)
{
    switch (f) {
    case AV_SAMPLE_FMT_U8: return AE_SMPL_U8;
    case AV_SAMPLE_FMT_S16: return AE_SMPL_S16;
    case AV_SAMPLE_FMT_S32: return AE_SMPL_S32;
    case AV_SAMPLE_FMT_FLT: return AE_SMPL_FLT;
    case AV_SAMPLE_FMT_DBL: return AE_SMPL_DBL;
    case AV_SAMPLE_FMT_U8P: return AE_SMPL_U8P;
    case AV_SAMPLE_FMT_S16P: return AE_SMPL_S16P;
    case AV_SAMPLE_FMT_S32P: return AE_SMPL_S32P;
    case AV_SAMPLE_FMT_FLTP: return AE_SMPL_FLTP;
    case AV_SAMPLE_FMT_DBLP: return AE_SMPL_DBLP;
    case AV_SAMPLE_FMT_S64: return AE_SMPL_S64;
    case AV_SAMPLE_FMT_S64P: return AE_SMPL_S64P;
    default: return AE_SMPL_NONE;
    }
}

int __AefmtToFffmt(AESmplFmt f)
{
    switch (f) {
    case AE_SMPL_U8: return AV_SAMPLE_FMT_U8;
    case AE_SMPL_S16: return AV_SAMPLE_FMT_S16;
    case AE_SMPL_S32: return AV_SAMPLE_FMT_S32;
    case AE_SMPL_FLT: return AV_SAMPLE_FMT_FLT;
    case AE_SMPL_DBL: return AV_SAMPLE_FMT_DBL;
    case AE_SMPL_U8P: return AV_SAMPLE_FMT_U8P;
    case AE_SMPL_S16P: return AV_SAMPLE_FMT_S16P;
    case AE_SMPL_S32P: return AV_SAMPLE_FMT_S32P;
    case AE_SMPL_FLTP: return AV_SAMPLE_FMT_FLTP;
    case AE_SMPL_DBLP: return AV_SAMPLE_FMT_DBLP;
    case AE_SMPL_S64: return AV_SAMPLE_FMT_S64;
    case AE_SMPL_S64P: return AV_SAMPLE_FMT_S64P;
    default: return AV_SAMPLE_FMT_NONE;
    }
}

}  // namespace QAE
