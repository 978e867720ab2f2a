#pragma once
// The separator's private state, shared by its two sources (Separator.cpp: framing and
// streaming; Masks.cpp: the mask of one frame). Not part of the library's interface.

#include "separation/Separator.h"

#include <cstdint>
#include <fftw3.h>
#include <utility>
#include <vector>

namespace QAE::sep {

struct Separator::Impl
{
    ~Impl();
    void Release();
    void ResetStream();
    void ScratchInit();
    size_t ScratchBytes() const;
    int Latency() const;
    void NextFrame();
    void Advance();
    void Analyse(int64_t k);
    void ComputeMask(int64_t u);
    void Synthesise(int64_t t);
    void ResetSpatial();
    void Wiener(size_t slot, const float* mv, fftwf_complex* yL, fftwf_complex* yR);

    ModelParams p;
    bool opened = false;
    bool prepared = false;
    std::string error;
    int stem = 0;
    bool unity = false;

    // Sizes, fixed by Prepare. A, B, D, S are in frames: look-ahead, look-back,
    // minimum distance between repeating frames, smoothing half-width; R frames are kept.
    int C = 0, rate = 0, N = 0, H = 0, K = 0, Kp = 0, F = 0;
    int A = 0, B = 0, D = 0, S = 0, R = 0, lowBin = 0;
    bool centreCue = false;   // two channels, mask times the centre weight
    bool mwf = false;         // two channels, multichannel Wiener filter
    float olaScale = 0;
    float logScale = 0;
    bool logFeatures = true;
    std::vector<int> bandEdge;

    fftwf_plan fwd = nullptr, inv = nullptr;
    float* win = nullptr;
    float* tbuf = nullptr;
    fftwf_complex* cbuf = nullptr;
    fftwf_complex* cbuf2 = nullptr;
    fftwf_complex* spec = nullptr;   // R x C x Kp spectra of the frames in the ring
    float* mag = nullptr;            // R x K magnitude, averaged over the channels
    float* feat = nullptr;           // R x F unit-length band features
    float* mask = nullptr;           // R x K raw vocal masks

    std::vector<std::vector<float>> frame;   // per channel, the next analysis frame
    int have = 0;                            // samples of it filled
    std::vector<std::vector<float>> ola;     // per channel, overlap-add of the vocals
    std::vector<std::vector<float>> dry;     // per channel, ring of the input (for input - vocals)
    size_t dryCap = 0;
    std::vector<std::vector<float>> outq;    // per channel, ready output
    size_t outHead = 0;

    int64_t inCount = 0, emitted = 0;
    int64_t nAnalysed = 0, nMasked = 0, nSynth = 0, totalFrames = -1;
    bool draining = false;

    // Spatial covariance of the accompaniment, per bin: the running mask-weighted sums
    // of x x^H (LL, RR, re LR, im LR) and of the weights times the power.
    std::vector<float> covA, denA;
    float forget = 0;

    // Scratch, sized in ScratchInit.
    std::vector<float> smooth, smoothTmp, sims, background;
    static constexpr int kMaxNet = 256;                 // the model allows 200 frames
    int netSize = 0;                                    // sorting network width
    std::vector<std::pair<short, short>> network;       // its compare-exchange steps
    std::vector<int64_t> cand, picked;
};

using Impl = Separator::Impl;

} // namespace QAE::sep
