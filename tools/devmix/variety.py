"""Voice variety for the tuning set's glottal singer and espeak-ng speech.

With devmix.py --voice-variety every song draws a singer of its own from wide ranges,
so that a model trained on the tuning set sees more than one kind of voice: the
glottal pulse's open and speed quotients (and so the spectral tilt), an extra tilt,
vibrato depth (0.3 to 3.5 %), rate and onset, cycle-to-cycle jitter and shimmer,
aspiration noise pulsed with the glottal cycle, steady breath noise, the vocal
tract's length (all formants scaled together) and the formants' bandwidths, and the
voice's level against the music. Each note varies again around the song's singer.
The generator family stays the tuning set's: Rosenberg-type pulses through the same
three moving formant resonators.
"""

import random

import numpy as np

RATE = 44100

# espeak-ng variants for the speech songs; the plain tuning set uses four of them.
SPEECH_VARIANTS = ["m1", "m2", "m3", "m4", "m5", "m6", "m7", "f1", "f2", "f3", "f4", "f5",
                   "klatt", "klatt2", "klatt3", "klatt4", "croak", "Andy", "Annie", "Michael", "steph",
                   "iven2", "linda", "max", "paul", "robert", "whisperf"]


class VoiceProfile:
    """One song's singer: fixed ranges around which every note is drawn."""

    def __init__(self, seed):
        r = random.Random(seed * 17 + 5)
        self.rnd = r
        self.open_quotient = r.uniform(0.35, 0.85)
        self.speed_quotient = r.uniform(1.2, 4.0)      # opening over closing time
        self.tilt_db_per_octave = r.uniform(-3.0, 3.0)  # above 500 Hz, on top of the pulse's own
        self.vib_rate = r.uniform(4.3, 6.8)
        self.vib_depth = np.exp(r.uniform(np.log(0.003), np.log(0.035)))
        self.vib_delay = r.uniform(0.05, 0.5)
        self.jitter = r.uniform(0.0, 0.015)               # relative period change, per cycle
        self.shimmer_db = r.uniform(0.0, 1.5)             # level change, per cycle
        self.aspiration = r.uniform(0.0, 0.35)            # pulsed noise, relative to the pulses
        self.breath = r.uniform(0.0, 0.15)                # steady noise, relative to the pulses
        self.tract = r.uniform(0.88, 1.18)               # formant frequencies scaled together
        self.bandwidth = r.uniform(0.7, 1.8)
        self.drift_cents = r.uniform(4, 25)
        self.level_db = r.uniform(-4.0, 2.0)              # voice against the music, on top of the usual

    def vibrato(self):
        """(rate Hz, depth, delay s) of one note."""
        r = self.rnd
        depth = min(0.035, max(0.003, self.vib_depth * r.uniform(0.7, 1.3)))
        return self.vib_rate * r.uniform(0.92, 1.08), depth, self.vib_delay * r.uniform(0.6, 1.4)

    def formants(self, vowel):
        """The vowel's (centres, widths, gains) for this singer's tract."""
        centres, widths, gains = vowel
        return (tuple(c * self.tract for c in centres), tuple(w * self.bandwidth for w in widths), gains)

    def tilt(self, freqs):
        return (np.maximum(freqs, 500.0) / 500.0) ** (self.tilt_db_per_octave / 6.02)

    def note_level(self):
        return 10 ** (self.rnd.uniform(-4.0, 2.0) / 20)

    def source(self, f0, rng):
        """Glottal pulses for the F0 contour: (source, F0 with the jitter)."""
        n = len(f0)
        cycles = np.cumsum(f0 / RATE)
        index = cycles.astype(np.int64)
        count = int(index[-1]) + 2 if n else 1
        oq = np.clip(self.open_quotient + rng.normal(0, 0.04, count), 0.25, 0.95)[index]
        f0 = f0 * (1.0 + self.jitter * rng.normal(0, 1, count))[index]
        amp = 10 ** (self.shimmer_db * rng.normal(0, 1, count) / 20)[index]
        phase = np.cumsum(f0 / RATE) % 1.0
        t_open = oq * self.speed_quotient / (1.0 + self.speed_quotient)
        t_close = oq - t_open
        flow = np.where(phase < t_open, 0.5 - 0.5 * np.cos(np.pi * phase / t_open),
                        np.where(phase < oq, np.cos(0.5 * np.pi * (phase - t_open) / t_close), 0.0))
        pulses = np.diff(flow, prepend=0.0) * 20.0 * amp
        level = np.sqrt(np.mean(pulses * pulses)) + 1e-9
        noise = rng.normal(0, 1, n)
        # Aspiration is turbulence at the open glottis, so it comes and goes with the flow.
        src = pulses + level * (self.aspiration * 2.0 * flow * noise + self.breath * noise)
        return src + 0.06 * rng.uniform(-1, 1, n), f0


def speech_args(rnd, variant):
    """espeak-ng arguments for one phrase of a song's speaker (variant): pitch, speed
    and word gap."""
    return ["-v", "en+" + variant, "-p", str(rnd.randint(15, 85)),
            "-s", str(rnd.randint(110, 200)), "-g", str(rnd.randint(0, 8))]
