#pragma once
// One effect of the effect library with its argument set, and the ordered list
// of them that a job carries. Each element owns its argument set: copies get a
// new set from the library with the values copied in, so copies never share.
#include <vector>

#include <qae/QAE.h>

using AEEffectType = QAE::AEEffectType;
using IAEArg = QAE::IAEArg;

struct EffectArg {
    EffectArg() = default;
    // Takes over arg (may be null).
    EffectArg(AEEffectType t, IAEArg* a) : type(t), arg(a) {}
    EffectArg(const EffectArg& other);
    EffectArg& operator=(const EffectArg& other);
    EffectArg(EffectArg&& other) noexcept;
    EffectArg& operator=(EffectArg&& other) noexcept;
    ~EffectArg();

    AEEffectType type = QAE::AE_EFFECT_NONE;
    IAEArg* arg = nullptr;  // owned; released with QAE::__releaseArg
};

using EffectArgList = std::vector<EffectArg>;

// Releases the argument set of one element (nothing when it is already null).
void ReleaseEffectArg(EffectArg& effect);
// Releases the set a holder points to and nulls it.
void ReleaseAEArg(IAEArg*& holder);
// Fills the holder with a new, empty set (releasing what it held).
void NewAEArg(IAEArg*& holder);
