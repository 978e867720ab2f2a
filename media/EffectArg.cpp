/*
 * Creates, copies, moves and releases the argument sets so that each has one owner; moves hand the
 * pointer over and null the source, which keeps the destructor from releasing it twice.
 */
#include "EffectArg.h"

#include <utility>

void ReleaseAEArg(IAEArg*& holder)
{
    if (holder)
        QAE::__releaseArg(&holder);
    holder = nullptr;
}

void NewAEArg(IAEArg*& holder)
{
    ReleaseAEArg(holder);
    holder = QAE::__gnrArg();
}

void ReleaseEffectArg(EffectArg& effect) { ReleaseAEArg(effect.arg); }

EffectArg::EffectArg(const EffectArg& other) : type(other.type)
{
    if (other.arg) {
        NewAEArg(arg);
        if (arg)
            arg->CopyFrom(other.arg);
    }
}

EffectArg& EffectArg::operator=(const EffectArg& other)
{
    if (this != &other) {
        // The new set is complete before the move releases the old one; the emptied copy then has
        // nothing left to release.
        EffectArg copy(other);
        *this = std::move(copy);
    }
    return *this;
}

EffectArg::EffectArg(EffectArg&& other) noexcept : type(other.type), arg(other.arg) { other.arg = nullptr; }

EffectArg& EffectArg::operator=(EffectArg&& other) noexcept
{
    if (this != &other) {
        ReleaseAEArg(arg);
        type = other.type;
        arg = other.arg;
        other.arg = nullptr;
    }
    return *this;
}

EffectArg::~EffectArg() { ReleaseAEArg(arg); }
