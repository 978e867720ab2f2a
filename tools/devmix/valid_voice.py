"""The validation set's voices: a third singer and a third speech source.

The singer shares no part with the tuning and report voices: an LF-model glottal
source (open quotient, asymmetry and return phase drawn per singer), cycle-to-cycle
jitter and shimmer, aspiration noise pulsed at the glottal closure, a cascade of five
two-pole formant resonators (the vocal tract's own resonance shape, with phase)
moving from block to block, a scooped onset, a vibrato whose rate wanders, with some
tremolo, and its own consonants (resonant fricatives, bursts with aspiration, nasal
onsets). The speech is Festival (a diphone and an HTS voice), shifted in pitch and
tempo by sox.
"""

import os
import random

import numpy as np

RATE = 44100
# Five formants of an alto-like voice: centres, then bandwidths, in Hz.
VOWELS = {"a": ((850, 1250, 2900, 3900, 4950), (90, 110, 150, 220, 280)),
          "e": ((560, 2050, 2850, 3900, 4950), (70, 120, 150, 220, 280)),
          "i": ((330, 2600, 3250, 4000, 5000), (60, 130, 170, 230, 290)),
          "o": ((550, 920, 2700, 3800, 4950), (80, 90, 150, 220, 280)),
          "u": ((370, 850, 2650, 3800, 4950), (65, 90, 150, 220, 280)),
          "ah": ((700, 1150, 2650, 3750, 4900), (90, 100, 150, 220, 280))}
NASAL = ((260, 1050, 2300, 3500, 4800), (80, 250, 300, 300, 300))
# Consonants: (kind, centre Hz, bandwidth Hz, seconds, level).
CONSONANTS = [("fric", 6500, 2500, 0.08, 0.3), ("fric", 3200, 1400, 0.10, 0.3), ("fric", 9000, 5000, 0.06, 0.12),
              ("burst", 1800, 2500, 0.03, 0.5), ("burst", 4000, 3000, 0.04, 0.4), ("nasal", 0, 0, 0.07, 0),
              (None, 0, 0, 0, 0)]
FESTIVAL_VOICES = ["voice_kal_diphone", "voice_cmu_us_slt_arctic_hts"]


class Singer:
    """One song's singer."""

    def __init__(self, seed):
        r = random.Random(seed * 23 + 11)
        self.rnd = r
        self.oq = r.uniform(0.45, 0.8)          # open quotient
        self.am = r.uniform(0.6, 0.8)           # asymmetry: the flow's peak within the open phase
        self.ta = r.uniform(0.01, 0.05)         # return phase, as a share of the period
        self.growth = r.uniform(1.5, 4.0)
        self.jitter = r.uniform(0.003, 0.012)
        self.shimmer_db = r.uniform(0.2, 0.8)
        self.aspiration = r.uniform(0.03, 0.25)
        self.vib_rate = r.uniform(5.0, 7.2)
        self.vib_depth = r.uniform(0.006, 0.028)
        self.tremolo = r.uniform(0.05, 0.15)
        self.tract = r.uniform(0.92, 1.1)
        self.widths = r.uniform(0.8, 1.4)

    def contour(self, n, f_from, f_target, rng):
        t = np.arange(n) / RATE
        r = self.rnd
        scoop = r.uniform(0.08, 0.15)
        w = np.clip(t / scoop, 0, 1)
        f0 = f_from + (f_target - f_from) * (3 * w * w - 2 * w * w * w)
        rate = self.vib_rate * (1 + 0.08 * np.cumsum(rng.normal(0, 1, n)) / np.sqrt(max(n, 1)))
        onset = np.clip((t - r.uniform(0.15, 0.6)) / 0.4, 0, 1)
        vib = np.sin(2 * np.pi * np.cumsum(rate / RATE) + r.uniform(0, 6.28))
        depth = self.vib_depth * r.uniform(0.8, 1.2)
        return f0 * (1 + depth * onset * vib), 1 + self.tremolo * onset * vib

    def source(self, f0, rng):
        """LF-model glottal flow derivative with jitter, shimmer and pulsed aspiration."""
        n = len(f0)
        first = np.cumsum(f0 / RATE).astype(np.int64)
        count = int(first[-1]) + 2 if n else 1
        f0 = f0 * (1 + self.jitter * rng.normal(0, 1, count))[first]
        cycles = np.cumsum(f0 / RATE)
        index = cycles.astype(np.int64)
        t = cycles - index
        te, tp, ta = self.oq, self.oq * self.am, self.ta
        open_part = np.exp(self.growth * t) * np.sin(np.pi * t / tp)
        ee = -np.exp(self.growth * te) * np.sin(np.pi * te / tp)   # the negative peak at closure
        ret = -ee * (np.exp(-(t - te) / ta) - np.exp(-(1 - te) / ta)) / (1 - np.exp(-(1 - te) / ta))
        du = np.where(t < te, open_part, -ret) / max(abs(ee), 1e-6)
        du = du * 10 ** (self.shimmer_db * rng.normal(0, 1, count + 1) / 20)[index]
        du -= np.mean(du)
        noise = np.fft.irfft(np.fft.rfft(rng.normal(0, 1, n)) * (np.fft.rfftfreq(n, 1 / RATE) > 800), n)
        pulse = np.exp(-((t - te) / 0.12) ** 2) + np.exp(-((t - te + 1) / 0.12) ** 2)
        level = np.sqrt(np.mean(du * du)) + 1e-9
        return du + level * self.aspiration * 3 * pulse * noise, f0


def cascade_response(freqs_hz, centres, widths):
    """Complex response of a cascade of two-pole resonators, unity gain at DC."""
    z1 = np.exp(-2j * np.pi * freqs_hz / RATE)
    h = np.ones_like(z1)
    for fc, bw in zip(centres, widths):
        r = np.exp(-np.pi * bw / RATE)
        c = 2 * r * np.cos(2 * np.pi * fc / RATE)
        h *= (1 - c + r * r) / (1 - c * z1 + r * r * z1 * z1)
    return h


def cascade_filter(x, tract_at, block=256, nfft=4096):
    """Filters x block by block with tract_at(w) -> (centres, widths), w from 0 to 1."""
    freqs = np.fft.rfftfreq(nfft, 1 / RATE)
    out = np.zeros(len(x) + nfft)
    for s in range(0, len(x), block):
        centres, widths = tract_at(s / max(1, len(x)))
        spec = np.fft.rfft(x[s:s + block], nfft) * cascade_response(freqs, centres, widths)
        out[s:s + nfft] += np.fft.irfft(spec, nfft)
    return out[:len(x)]


def band_noise(n, centre, width, rng):
    f = np.fft.rfftfreq(n, 1 / RATE)
    y = np.fft.irfft(np.fft.rfft(rng.normal(0, 1, n)) / (1 + ((f - centre) / (width / 2)) ** 2), n)
    return y / (np.sqrt(np.mean(y * y)) + 1e-9)


def render_note(singer, n, f_from, f_target, syl, rng):
    """One sung note: (signal, F0, consonant before it or None)."""
    r = singer.rnd
    names = list(VOWELS)
    va, vb = VOWELS[names[syl % len(names)]], VOWELS[names[(syl * 5 + 2) % len(names)]]
    kind, fc, bw, dur, level = r.choice(CONSONANTS)
    nasal = kind == "nasal"
    f0, trem = singer.contour(n, f_from, f_target, rng)
    src, f0 = singer.source(f0, rng)
    nasal_end = 0.07 * RATE / max(1, n) if nasal else 0.0

    def tract(w):
        if w < nasal_end:
            centres, widths = NASAL
        else:
            m = min(1.0, max(0.0, (w - 0.3) / 0.5))
            centres = [a + (b - a) * m for a, b in zip(va[0], vb[0])]
            widths = [a + (b - a) * m for a, b in zip(va[1], vb[1])]
        return [c * singer.tract for c in centres], [b * singer.widths for b in widths]

    y = cascade_filter(src, tract) * trem
    ramp = np.ones(n)
    a, rel = min(n, int(r.uniform(0.015, 0.05) * RATE)), min(n, int(r.uniform(0.05, 0.15) * RATE))
    ramp[:a] = np.linspace(0, 1, a) ** 0.5
    ramp[n - rel:] *= np.linspace(1, 0, rel) ** 2
    if nasal:
        k = min(n, int(0.07 * RATE))
        ramp[:k] *= np.linspace(0.35, 1, k)
    y *= ramp
    y /= np.sqrt(np.mean(y * y)) + 1e-9
    cons = None
    if kind in ("fric", "burst"):
        m = int(dur * r.uniform(0.8, 1.3) * RATE)
        cons = band_noise(m, fc, bw, rng) * level
        if kind == "burst":
            k = np.arange(m)
            cons *= np.where(k < 0.008 * RATE, 1.0, 0.35 * np.exp(-(k - 0.008 * RATE) / (0.4 * m)))
        else:
            cons *= np.minimum(1, np.minimum(np.arange(m), m - np.arange(m)) / (0.3 * m))
    return y, f0, cons


def render_speech_phrase(text, tmp, name, voice, rnd, run):
    """A phrase spoken by Festival (one of FESTIVAL_VOICES), shifted in pitch and
    tempo; the path of its WAV."""
    txt, raw, wav = (os.path.join(tmp, name + ext) for ext in (".txt", "_raw.wav", ".wav"))
    with open(txt, "w") as f:
        f.write(text + "\n")
    run(["text2wave", "-eval", "(%s)" % voice, "-o", raw, txt])
    # A float output: sox would dither a 16-bit one, and the mixes must render alike every time.
    run(["sox", raw, "-r", str(RATE), "-e", "floating-point", "-b", "32", wav, "pitch", "%d" % rnd.randint(-300, 400),
         "tempo", "%.2f" % rnd.uniform(0.85, 1.15)])
    return wav
