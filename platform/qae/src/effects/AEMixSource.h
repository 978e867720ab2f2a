#pragma once
// Reads another audio file for mixing, decoded on demand and converted to the
// chain's processing format (planar float, channels, rate). Memory stays
// bounded: only what one decoded packet yields is held.
#include "AEFifo.h"

#include <memory>
#include <string>

namespace QAE {

class AEMixSource {
public:
    AEMixSource();
    ~AEMixSource();
    // False with a message when the file cannot be opened or has no audio.
    [[nodiscard]] bool Open(const std::string& path, int channels, int rate, std::string& error);
    // Writes the next n samples per channel into out[c]. Past the end of the file the output is silence unless
    // loop is set, in which case the file starts again. NaN and infinite samples of the file come out as silence.
    // False when the file's audio could not be converted to the chain's format (FailureCode and Failure say
    // why); the mix cannot go on then.
    [[nodiscard]] bool Read(float* const* out, int n, bool loop);
    int FailureCode() const;           // negative FFmpeg error of the failure, 0 when none
    const std::string& Failure() const;

private:
    bool Fill(int want, bool loop);
    [[nodiscard]] bool Rewind();
    bool DecodeSome();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace QAE
