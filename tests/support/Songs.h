#pragma once
// A small song for separation tests: a four-second accompaniment pattern (plucked tones
// left and right, a bass line, noise "hi-hats") repeated throughout, and a sung line in
// the centre whose melody never repeats. The voice is group 0 and every instrument group
// 1, so RenderGroups(mix).sources holds {true vocals, true accompaniment}.
//
// Usage:
//   Stems st = RenderGroups(bvtest::RepeatingSong(10));
//   double db = bvtest::VoiceToAccompanimentDb(output, st.sources[0], st.sources[1]);
#include "Signals.h"

namespace bvtest {

Mix RepeatingSong(double seconds, int channels = 2, int sampleRate = 44100);

// A clip of a voice speaking in syllables at 180 Hz (group 0) over two low tones panned
// apart and quiet pink noise (group 1): the separation jobs' short source.
Mix VoiceOverTones(double seconds, int channels = 2, int sampleRate = 44100);

// How much of y is voice and how much accompaniment: y is fitted channel by channel as
// a*voice + b*accompaniment (least squares over the common length); the energy ratio of
// the two fitted parts in dB. Higher means more voice.
double VoiceToAccompanimentDb(const AudioBuffer& y, const AudioBuffer& voice, const AudioBuffer& accompaniment);

}  // namespace bvtest
