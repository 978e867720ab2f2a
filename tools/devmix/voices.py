"""The tuning and report sets' voices: the sung line (with the validation set's
singer from valid_voice.py and the tuning singer's variety from variety.py) and the
spoken phrases."""

import os
import random

import numpy as np

import valid_voice
import variety as variety_mod
from wavio import RATE, read_wav, run


# Formant frequencies, bandwidths and gains per vowel. The two sets use different
# voices: three formants of a male voice for tuning, five of a higher voice for the report.
VOWELS_TUNE = {"a": ((800, 1200, 2500), (80, 90, 120), (1.0, 0.6, 0.3)),
               "e": ((500, 1900, 2600), (70, 100, 120), (1.0, 0.5, 0.35)),
               "i": ((300, 2300, 3000), (60, 100, 140), (1.0, 0.35, 0.3)),
               "o": ((500, 900, 2400), (70, 80, 120), (1.0, 0.7, 0.2)),
               "u": ((330, 800, 2300), (60, 80, 120), (1.0, 0.5, 0.15))}
VOWELS_REPORT = {"a": ((950, 1400, 2800, 3700, 4600), (110, 120, 160, 250, 300), (1.0, 0.8, 0.4, 0.25, 0.15)),
                 "ae": ((700, 1800, 2900, 3800, 4700), (100, 120, 160, 250, 300), (1.0, 0.7, 0.45, 0.25, 0.15)),
                 "i": ((400, 2700, 3300, 4100, 4900), (70, 130, 170, 250, 300), (1.0, 0.45, 0.4, 0.2, 0.1)),
                 "o": ((580, 950, 2700, 3600, 4500), (90, 100, 160, 250, 300), (1.0, 0.8, 0.2, 0.15, 0.1)),
                 "oo": ((420, 950, 2600, 3500, 4400), (80, 100, 160, 250, 300), (1.0, 0.4, 0.15, 0.1, 0.08)),
                 "er": ((500, 1500, 1900, 3500, 4500), (90, 110, 130, 250, 300), (1.0, 0.6, 0.5, 0.2, 0.1))}
# Consonants: (kind, lowest Hz, highest Hz, seconds, level). Fricatives are shaped
# noise that leads into the vowel, plosives a short burst.
CONSONANTS_TUNE = [("fric", 4000, 10000, 0.09, 0.25), ("fric", 2000, 6000, 0.11, 0.2),
                   ("plos", 1500, 8000, 0.02, 0.5), ("plos", 800, 3000, 0.025, 0.45), (None, 0, 0, 0, 0)]
CONSONANTS_REPORT = [("fric", 5000, 12000, 0.07, 0.3), ("fric", 1000, 8000, 0.06, 0.15),
                     ("fric", 2500, 5000, 0.12, 0.25), ("plos", 500, 5000, 0.015, 0.6),
                     ("plos", 2500, 9000, 0.03, 0.4), (None, 0, 0, 0, 0), (None, 0, 0, 0, 0)]


def lorentz_envelope(freqs, formants):
    centres, widths, gains = formants
    env = np.zeros_like(freqs)
    for fc, bw, g in zip(centres, widths, gains):
        env += g / (1.0 + ((freqs - fc) / (bw / 2.0)) ** 2)
    return env


def blend(fa, fb, w):
    return tuple(tuple(a + (b - a) * w for a, b in zip(xa, xb)) for xa, xb in zip(fa, fb))


def f0_contour(n, f_from, f_target, vib_rate, vib_depth, vib_delay, rnd, drift_cents):
    t = np.arange(n) / RATE
    glide = np.minimum(1.0, t / 0.06)
    f0 = f_from + (f_target - f_from) * glide
    onset = np.clip((t - vib_delay) / 0.25, 0.0, 1.0)
    f0 = f0 * (1.0 + vib_depth * onset * np.sin(2 * np.pi * vib_rate * t + rnd.uniform(0, 6.28)))
    # a slow wander of pitch, as a held note never stays exactly in tune
    drift = np.cumsum(np.random.default_rng(rnd.randrange(1 << 30)).normal(0, 1, n))
    drift = drift / (np.max(np.abs(drift)) + 1e-9) * drift_cents
    return f0 * 2 ** (drift / 1200.0)


def envelope(n, attack, release):
    env = np.ones(n)
    a, r = min(n, int(attack * RATE)), min(n, int(release * RATE))
    if a > 0:
        env[:a] = np.linspace(0, 1, a)
    if r > 0:
        env[n - r:] *= np.linspace(1, 0, r)
    return env


def stft_filter(x, envelope_at, frame=1024, hop=256):
    """Filters x with a time-varying magnitude response: envelope_at(freqs, w) for
    w from 0 (start) to 1 (end)."""
    win = np.hanning(frame + 1)[:frame]
    pad = np.concatenate([np.zeros(frame), x, np.zeros(frame)])
    out = np.zeros_like(pad)
    freqs = np.fft.rfftfreq(frame, 1.0 / RATE)
    norm = np.zeros_like(pad)
    count = max(1, (len(pad) - frame) // hop + 1)
    for k in range(count):
        s = k * hop
        seg = pad[s:s + frame] * win
        w = min(1.0, max(0.0, (s - frame) / max(1, len(x))))
        y = np.fft.irfft(np.fft.rfft(seg) * envelope_at(freqs, w), frame)
        out[s:s + frame] += y * win
        norm[s:s + frame] += win * win
    return (out / np.maximum(norm, 1e-3))[frame:frame + len(x)]


def shaped_noise(n, lo, hi, rng):
    spec = np.fft.rfft(rng.normal(0, 1, n))
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    band = 1.0 / (1.0 + ((f - (lo + hi) / 2) / ((hi - lo) / 2)) ** 4)
    y = np.fft.irfft(spec * band, n)
    return y / (np.sqrt(np.mean(y * y)) + 1e-9)


def consonant(table, rnd, rng):
    kind, lo, hi, dur, level = rnd.choice(table)
    if kind is None:
        return None
    n = int(dur * rnd.uniform(0.8, 1.3) * RATE)
    y = shaped_noise(n, lo, hi, rng) * level
    if kind == "plos":
        y *= np.exp(-np.arange(n) / (0.3 * n))
    else:
        y *= envelope(n, 0.4 * dur, 0.15 * dur)
    return y


def render_singer(notes, seconds, gen, seed, detune_cents=0.0, singer_seed=None, variety=False):
    """The sung line and its F0 sample by sample (0 where it rests). gen "tune": a
    Rosenberg glottal pulse train through time-varying formant resonators (with
    variety, a singer drawn from wide ranges, see variety.py); gen "report": additive
    harmonics under a five-formant envelope with jitter, shimmer and breath noise; gen
    "valid": see valid_voice.py. singer_seed (default seed) chooses the singer of
    the varied and the validation voices, so a double is sung by the same one."""
    rnd = random.Random(seed)
    rng = np.random.default_rng(seed)
    who = seed if singer_seed is None else singer_seed
    profile = variety_mod.VoiceProfile(who) if variety and gen == "tune" else None
    singer = valid_voice.Singer(who) if gen == "valid" else None
    n_all = int(seconds * RATE)
    out = np.zeros(n_all + RATE)
    f0_line = np.zeros(n_all + RATE)
    table = VOWELS_REPORT if gen == "report" else VOWELS_TUNE
    names = list(table)
    cons_table = CONSONANTS_REPORT if gen == "report" else CONSONANTS_TUNE
    prev_f = None
    for (t0, dur, pitch, syl) in notes:
        start, n = int(t0 * RATE), int(dur * RATE)
        if start >= n_all or n <= 0:
            continue
        f_target = 440.0 * 2 ** ((pitch - 69 + detune_cents / 100.0) / 12.0)
        legato = prev_f is not None and rnd.random() < 0.5
        f_from = prev_f if legato else f_target * 2 ** (rnd.uniform(-1.0, 0.3) / 12.0)
        prev_f = f_target
        fa, fb = table[names[syl % len(names)]], table[names[(syl * 3 + 1) % len(names)]]
        c = None
        if gen == "valid":
            y, f0, c = valid_voice.render_note(singer, n, f_from, f_target, syl, rng)
        elif gen == "tune" and profile is not None:
            rate, depth, delay = profile.vibrato()
            f0 = f0_contour(n, f_from, f_target, rate, depth, delay, rnd, profile.drift_cents)
            src, f0 = profile.source(f0, rng)
            pa, pb = profile.formants(fa), profile.formants(fb)
            y = stft_filter(src, lambda f, w: lorentz_envelope(f, blend(pa, pb, w * w)) * profile.tilt(f))
            y *= envelope(n, rnd.uniform(0.02, 0.08), rnd.uniform(0.04, 0.12))
        elif gen == "tune":
            f0 = f0_contour(n, f_from, f_target, rnd.uniform(4.8, 5.8), rnd.uniform(0.010, 0.022), 0.3, rnd, 8)
            phase = np.cumsum(f0 / RATE) % 1.0
            g = np.where(phase < 0.4, 0.5 - 0.5 * np.cos(np.pi * phase / 0.4),
                         np.where(phase < 0.6, np.cos(0.5 * np.pi * (phase - 0.4) / 0.2), 0.0))
            src = np.diff(g, prepend=0.0) * 20.0 + 0.06 * rng.uniform(-1, 1, n)
            y = stft_filter(src, lambda f, w: lorentz_envelope(f, blend(fa, fb, w * w)))
            y *= envelope(n, 0.04, 0.06)
        else:
            f0 = f0_contour(n, f_from, f_target, rnd.uniform(4.3, 6.6), rnd.uniform(0.004, 0.03),
                            rnd.uniform(0.1, 0.5), rnd, 15)
            jitter = 1.0 + 0.004 * np.convolve(rng.normal(0, 1, n), np.ones(200) / 200 ** 0.5, "same") / 14
            f0 = f0 * jitter
            phase = 2 * np.pi * np.cumsum(f0 / RATE)
            y = np.zeros(n)
            w = np.linspace(0, 1, n) ** 1.5
            shimmer = 1.0 + 0.08 * np.convolve(rng.normal(0, 1, n), np.ones(400) / 400, "same") * 20
            for h in range(1, int(11000 / f_target) + 1):
                fh = h * f0
                amp = (lorentz_envelope(fh, fa) * (1 - w) + lorentz_envelope(fh, fb) * w) * h ** -0.7
                amp[fh > 11000] = 0.0
                y += amp * np.sin(h * phase + rnd.uniform(0, 6.28))
            y *= shimmer
            breath = shaped_noise(n, 500, 6000, rng) * 0.04 * (np.sqrt(np.mean(y * y)) + 1e-9)
            y += breath
            y *= envelope(n, rnd.uniform(0.02, 0.08), rnd.uniform(0.04, 0.12))
        y /= np.sqrt(np.mean(y * y)) + 1e-9
        y *= 0.6 + 0.4 * rnd.random()   # phrasing: some notes louder than others
        if profile is not None:
            y *= profile.note_level()
        out[start:start + n] += y[:len(out) - start]
        f0_line[start:start + n] = f0[:len(out) - start]
        if legato:
            c = None
        elif gen != "valid":
            c = consonant(cons_table, rnd, rng)
        if c is not None:
            cs = max(0, start - len(c) + int(0.01 * RATE))
            out[cs:cs + len(c)] += c[:len(out) - cs]
    return out[:n_all], f0_line[:n_all]


LYRICS = ["we walk the line between the night and day", "the city sleeps but we are wide awake",
          "hold on to every word you never said", "the river runs and carries us away",
          "I see the light across the empty sky", "and all the roads are leading back to you",
          "we sing it loud until the morning comes", "a little closer every time we try"]


def render_speech(song, seconds, gen, tmp, seed, variety=False):
    """Phrases of the lyrics spoken over the music: espeak-ng for the tuning set (with
    variety, any of many variants, pitches and speeds), flite for the report set,
    Festival for the validation set."""
    rnd = random.Random(seed)
    out = np.zeros(int(seconds * RATE))
    bars = [b for b in song["bars"] if b[1] != "intro"]
    voice = rnd.choice({"tune": ["en+m3", "en+f3", "en+m5", "en+f2"], "report": ["slt", "rms", "awb", "kal16"],
                        "valid": valid_voice.FESTIVAL_VOICES}[gen])
    variant = rnd.choice(variety_mod.SPEECH_VARIANTS) if variety else None
    for i in range(0, len(bars), 2):
        t0 = bars[i][0] + rnd.uniform(0.0, 0.3)
        if t0 > seconds - 1.5:
            break
        text = LYRICS[(i // 2 + seed) % len(LYRICS)]
        wav = os.path.join(tmp, "phrase%03d.wav" % i)
        if gen == "valid":
            wav = valid_voice.render_speech_phrase(text, tmp, "phrase%03d" % i, voice, rnd, run)
        elif gen == "tune" and variety:
            run(["espeak-ng"] + variety_mod.speech_args(rnd, variant) + ["-w", wav, text])
        elif gen == "tune":
            run(["espeak-ng", "-v", voice, "-p", str(rnd.randint(30, 70)), "-s", str(rnd.randint(130, 170)),
                 "-w", wav, text])
        else:
            run(["flite", "-voice", voice, "--setf", "duration_stretch=%.2f" % rnd.uniform(0.9, 1.3),
                 "--setf", "int_f0_target_mean=%d" % rnd.randint(95, 190), "-t", text, "-o", wav])
        y = read_wav(wav)[0]
        s = int(t0 * RATE)
        out[s:s + len(y)] += y[:max(0, len(out) - s)]
    return out
