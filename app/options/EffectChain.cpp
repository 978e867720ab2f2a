// The effect chain of a job: which effects of the effect library run, in which order,
// with which arguments. The engine builds one library effect per entry, in list order.
#include "TextUtil.h"
#include "options/OutputOptions.h"

namespace {

// Percent values reach the library as ratios (100 gives 1.0).
float Ratio(int32_t percent) { return static_cast<float>(percent) / 100.0f; }

}  // namespace

EffectArgList EffectSettings::BuildEffectList() const
{
    EffectArgList list;
    const int64_t bits = flags & 0xFF;
    auto append = [&list](AEEffectType type, IAEArg* arg) {
        // The list entry owns a copy of the set; the one filled here is released at once.
        EffectArg temporary(type, arg);
        list.push_back(temporary);
    };
    if (bits & EffectTempo) {
        IAEArg* a = QAE::__gnrArg();
        a->SetFloat("st_tempo", Ratio(tempo));
        append(QAE::AE_EFFECT_TEMPO_PITCH, a);
    }
    if (bits & EffectPitch) {
        IAEArg* a = QAE::__gnrArg();
        a->SetFloat("st_pitch", Ratio(pitch));
        append(QAE::AE_EFFECT_TEMPO_PITCH, a);
    }
    if (bits & EffectVolume) {
        IAEArg* a = QAE::__gnrArg();
        a->SetFloat(QAE::kArgVolumeRatio, Ratio(volume));
        append(QAE::AE_EFFECT_VOLUME, a);
    }
    if (bits & EffectSpeed) {
        IAEArg* a = QAE::__gnrArg();
        a->SetFloat(QAE::kArgSpeedRatio, Ratio(speed));
        append(QAE::AE_EFFECT_SPEED, a);
    }
    if (bits & EffectNoiseSuppression) {
        IAEArg* a = QAE::__gnrArg();
        a->SetInt("webrtc_ns_level", noiseLevel);
        append(QAE::AE_EFFECT_NOISE_SUPPRESSION, a);
    }
    if (bits & EffectSeparation) {
        IAEArg* a = QAE::__gnrArg();
        a->SetInt(QAE::kArgSeparationType, separateType);
        a->SetString(QAE::kArgSeparationModelPath, WideToUtf8(modelPath).c_str());
        append(QAE::AE_EFFECT_SEPARATION, a);
    }
    return list;
}
