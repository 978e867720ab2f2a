#!/usr/bin/python3
"""Renders developer mixes for judging the vocal separation.

Each song is written from a seed: a tempo, a key, sections (intro, verse, chorus,
bridge) with their own chord progressions and arrangements, humanised timing and
velocities, drum fills and varied bass and keyboard patterns, so that no two bars
repeat exactly. Bass, kick and snare sit in the centre as on real records; some songs
have a lead instrument near the centre that answers the voice and overlaps it. The
instruments are rendered one by one with FluidSynth from a General MIDI soundfont;
the voice goes in the centre with its own stereo reverb (doubled or with a harmony
line in some songs); the mix bus adds a stereo reverb and a compressor. The bus is
applied to every stem alike (the compressor's gain comes from the whole mix), so the
stems still sum to the mix and every separation can be scored against the truth.

Two sets that share nothing but the arrangement rules:
  --set tune    FluidR3_GM (fluid-soundfont-gm); "singer" is a glottal pulse train
                through time-varying formant resonators; "speech" is espeak-ng
  --set report  TimGM6mb (timgm6mb-soundfont); "singer" is an additive source-filter
                voice with five formants, jitter, shimmer and breath noise, and other
                vowels, vibrato and consonant settings; "speech" is flite
Tune the separator on the first and report scores on the second only.

Every song has a voice kind ("singer", "speech" over the music, "choir": the
soundfont's choir singing the melody) and a stereo layout ("wide", "narrow", or
"mono": both channels equal).

Output, for every song, under OUT/<song>/:
  mix.wav, vocals.wav, accompaniment.wav         stereo, 32-bit float, 44.1 kHz
  mono/mix.wav, mono/vocals.wav, mono/accompaniment.wav   the same folded to mono
  lead_f0.txt (sung songs)   the lead line's true F0 every 1024 samples, 0 in rests
mix = vocals + accompaniment sample for sample (to float rounding).

Sections: WAV files; MIDI files; the song (form, drums, arrangement, lead instrument,
melody); voices (the two singers, consonants, speech); the mix bus and main.

Usage: devmix.py [--out DIR] [--set tune|report] [--songs N] [--seconds S] [--seed K]
Nothing is downloaded; only programs and data from Debian packages are used
(fluidsynth, fluid-soundfont-gm, timgm6mb-soundfont, sox, espeak-ng, flite,
python3-numpy).
"""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np

RATE = 44100
SOUNDFONTS = {"tune": "/usr/share/sounds/sf2/FluidR3_GM.sf2", "report": "/usr/share/sounds/sf2/TimGM6mb.sf2"}
# (voice kind, stereo layout, lead instrument, extra voice line) per song, cycled.
SONG_PLANS = [("singer", "wide", True, "double"), ("speech", "narrow", False, None),
              ("singer", "mono", True, "harmony"), ("choir", "wide", False, None),
              ("singer", "narrow", False, "harmony"), ("speech", "wide", True, None)]


def run(args):
    """Runs a program from an argument vector (never through a shell)."""
    res = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if res.returncode != 0:
        sys.exit("devmix: %s failed: %s" % (args[0], res.stderr.decode(errors="replace").strip()[-400:]))
    return res.stdout.decode(errors="replace") + res.stderr.decode(errors="replace")


# ------------------------------------------------------------------ WAV files

def read_wav(path):
    """Any WAV that sox reads, as float32 [channels, frames] at RATE."""
    raw = run_bytes(["sox", path, "-t", "raw", "-r", str(RATE), "-e", "floating-point", "-b", "32",
                     "-L", "-"])
    chans = int(run_bytes(["soxi", "-c", path]).decode().split()[0])
    return np.frombuffer(raw, dtype="<f4").reshape(-1, chans).T.copy()


def run_bytes(args):
    res = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if res.returncode != 0:
        sys.exit("devmix: %s failed: %s" % (args[0], res.stderr.decode(errors="replace").strip()[-400:]))
    return res.stdout


def write_wav(path, x):
    """x: [channels, frames] float; written as 32-bit float WAV."""
    x = np.asarray(x, dtype="<f4")
    data = x.T.tobytes()
    with open(path, "wb") as f:
        # A float format chunk carries cbSize and is followed by a fact chunk.
        f.write(b"RIFF" + struct.pack("<I", 50 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHHH", 18, 3, x.shape[0], RATE, RATE * 4 * x.shape[0],
                                      4 * x.shape[0], 32, 0))
        f.write(b"fact" + struct.pack("<II", 4, x.shape[1]))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def fit(x, frames):
    out = np.zeros((x.shape[0], frames), dtype=np.float32)
    n = min(frames, x.shape[1])
    out[:, :n] = x[:, :n]
    return out


# ------------------------------------------------------------------ MIDI files

def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    return bytes(reversed(out))


def write_midi(path, events, tempo_bpm, ppq=480):
    """events: (seconds, bytes) pairs on one track; written as a format-0 file."""
    us_per_beat = int(60_000_000 / tempo_bpm)
    ticks_per_sec = ppq * tempo_bpm / 60.0
    evs = sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 == 0x90))
    body = bytearray()
    body += b"\x00\xFF\x51\x03" + struct.pack(">I", us_per_beat)[1:]
    last = 0
    for t, msg in evs:
        tick = max(0, int(round(t * ticks_per_sec)))
        body += vlq(tick - last) + msg
        last = tick
    body += b"\x00\xFF\x2F\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq))
        f.write(b"MTrk" + struct.pack(">I", len(body)) + body)


class Part:
    """One instrument on one MIDI channel, rendered to its own stem."""

    def __init__(self, name, channel, program, pan, volume=100, reverb=40):
        self.name, self.ch = name, channel
        self.events = []
        if channel != 9:
            self.events.append((0.0, bytes([0xC0 | channel, program])))
        cc_pan = max(0, min(127, int(round(64 + pan * 63))))
        self.events.append((0.0, bytes([0xB0 | channel, 10, cc_pan])))
        self.events.append((0.0, bytes([0xB0 | channel, 7, volume])))
        self.events.append((0.0, bytes([0xB0 | channel, 91, reverb])))

    def note(self, t, dur, pitch, vel):
        vel = max(1, min(127, int(vel)))
        t = max(0.0, t)
        self.events.append((t, bytes([0x90 | self.ch, pitch, vel])))
        self.events.append((t + max(0.02, dur), bytes([0x80 | self.ch, pitch, 0])))


# ------------------------------------------------------------------ the song

MAJOR = [0, 2, 4, 5, 7, 9, 11]
PROGRESSIONS = {
    "verse": [[0, 5, 3, 4], [0, 3, 4, 4], [5, 3, 0, 4], [0, 4, 5, 3]],
    "chorus": [[3, 4, 0, 5], [0, 4, 5, 3], [3, 0, 4, 4]],
    "bridge": [[5, 4, 3, 4], [1, 4, 0, 5]],
    "intro": [[0, 3, 0, 4]],
}


def chord_notes(key, degree, octave=4):
    root = key + MAJOR[degree % 7] + 12 * octave
    third = key + MAJOR[(degree + 2) % 7] + 12 * octave + (12 if (degree + 2) >= 7 else 0)
    fifth = key + MAJOR[(degree + 4) % 7] + 12 * octave + (12 if (degree + 4) >= 7 else 0)
    return [root, third, fifth]


def make_song(seed, seconds):
    rnd = random.Random(seed)
    bpm = rnd.choice([78, 86, 92, 100, 108, 116, 124, 132])
    key = rnd.randrange(0, 12) - 5
    beat = 60.0 / bpm
    bar = 4 * beat
    plan = ["intro", "verse", "chorus", "bridge", "verse", "chorus", "chorus"]
    lengths = {"intro": 2, "verse": 4, "chorus": 4, "bridge": 2}
    sections = []
    t = 0.0
    while t < seconds:
        for name in plan:
            prog = rnd.choice(PROGRESSIONS[name])
            n = lengths[name]
            for b in range(n):
                # The last bar of a section carries the drum fill.
                sections.append((t, name, prog[b % len(prog)], b == n - 1))
                t += bar
                if t >= seconds:
                    break
            if t >= seconds:
                break
    return {"bpm": bpm, "key": key, "beat": beat, "bar": bar, "bars": sections, "rnd": rnd}


def humanise(rnd, t, ms=12):
    return t + rnd.gauss(0, ms / 1000.0)


def arrange_drums(song, drums):
    rnd, beat = song["rnd"], song["beat"]
    for i, (t0, sec, deg, last) in enumerate(song["bars"]):
        loud = 1.15 if sec == "chorus" else 0.9 if sec in ("intro", "bridge") else 1.0
        fill_from = 4 if not last else rnd.choice([2, 3, 3])
        for b in range(4):
            tb = t0 + b * beat
            if b >= fill_from:
                # A fill on toms and snare, in sixteenths or triplets.
                steps = rnd.choice([4, 3, 4, 2])
                for s in range(steps):
                    drum = rnd.choice([38, 45, 47, 48, 50, 38])
                    drums.note(humanise(rnd, tb + s * beat / steps, 5), 0.1, drum, 85 + 25 * s / steps + rnd.gauss(0, 8))
                continue
            if b in (0, 2) or (sec == "chorus" and b == 3 and rnd.random() < 0.4) or rnd.random() < 0.12:
                drums.note(humanise(rnd, tb + (beat / 2 if b == 3 else 0), 6), 0.1, 36, 100 * loud + rnd.gauss(0, 6))
            if b in (1, 3) and sec != "intro":
                drums.note(humanise(rnd, tb, 6), 0.1, 38, 95 * loud + rnd.gauss(0, 8))
            elif rnd.random() < 0.2:
                drums.note(humanise(rnd, tb + beat * 0.75, 6), 0.05, 38, 35 + rnd.gauss(0, 6))   # ghost note
            for h in range(2):
                hat = 46 if (sec == "chorus" and h == 1 and rnd.random() < 0.3) else 42
                if sec == "bridge":
                    hat = 51   # ride
                drums.note(humanise(rnd, tb + h * beat / 2, 8), 0.05, hat, 70 * loud + rnd.gauss(0, 10))
        if i == 0 or (i > 0 and song["bars"][i - 1][3] and rnd.random() < 0.8):
            drums.note(t0, 1.0, rnd.choice([49, 57]), 100)   # crash where a section starts


def arrange(song, layout, with_lead):
    rnd = song["rnd"]
    beat, bars, key = song["beat"], song["bars"], song["key"]
    spread = {"wide": 1.0, "narrow": 0.3, "mono": 0.0}[layout]
    drums = Part("drums", 9, 0, 0.0, 110, 30)
    bass = Part("bass", 0, rnd.choice([33, 34, 38, 35]), 0.0, 110, 10)
    keys = Part("keys", 1, rnd.choice([0, 4, 5, 2]), -0.55 * spread, 90, 50)
    guitar = Part("guitar", 2, rnd.choice([25, 27, 29, 28]), 0.6 * spread, 85, 45)
    strings = Part("strings", 3, rnd.choice([48, 49, 89, 50]), 0.35 * spread, 70, 70)
    parts = [drums, bass, keys, guitar, strings]
    arrange_drums(song, drums)
    for (t0, sec, deg, last) in bars:
        notes = chord_notes(key, deg, 4)
        loud = 1.15 if sec == "chorus" else 0.9 if sec in ("intro", "bridge") else 1.0
        # bass: one of a few patterns per bar, with passing notes
        style = rnd.choice(["eighths", "eighths", "syncopated", "walk"])
        steps = {"eighths": [(e * 0.5, 0.45) for e in range(8)],
                 "syncopated": [(0, 1.2), (1.5, 0.4), (2, 0.9), (3, 0.4), (3.5, 0.45)],
                 "walk": [(b, 0.9) for b in range(4)]}[style]
        for j, (at, dur) in enumerate(steps):
            p = notes[0] - 24
            if style == "walk":
                p += [0, 4 if MAJOR[deg % 7] in (0, 5, 7) else 3, 7, rnd.choice([9, 10, 5])][j]
            elif rnd.random() < 0.25:
                p += rnd.choice([7, 12, 5])
            bass.note(humanise(rnd, t0 + at * beat, 8), dur * beat, p, 90 * loud + rnd.gauss(0, 6))
        # keys: chords on beats, or broken chords; inversions vary
        inv = rnd.randrange(3)
        voicing = sorted(n + (12 if i < inv else 0) for i, n in enumerate(notes))
        if sec in ("intro", "bridge") or rnd.random() < 0.2:
            for e in range(8):
                p = voicing[(e + rnd.randrange(2)) % 3] + (12 if e >= 4 else 0)
                keys.note(humanise(rnd, t0 + e * beat / 2, 10), beat * 0.9, p, 70 + rnd.gauss(0, 8))
        else:
            for b in range(4):
                if rnd.random() < 0.1:
                    continue
                for p in voicing:
                    keys.note(humanise(rnd, t0 + b * beat, 10), beat * 0.8, p, 65 * loud + rnd.gauss(0, 6))
        # guitar: strums in the chorus and on the offbeats in the verse
        if sec in ("verse", "chorus"):
            hits = [e for e in range(8) if rnd.random() < 0.85] if sec == "chorus" else (1, 3, 5, 7)
            for e in hits:
                ts = t0 + e * beat / 2
                up = e % 2 == 1 and rnd.random() < 0.5
                chord = notes + [notes[0] + 12]
                for i, p in enumerate(reversed(chord) if up else chord):
                    guitar.note(humanise(rnd, ts + i * 0.012, 6), beat * 0.45, p - 12, 75 * loud + rnd.gauss(0, 8))
        # strings: held chords in the chorus and bridge
        if sec in ("chorus", "bridge"):
            for p in notes:
                strings.note(t0 + 0.02, song["bar"] * 0.98, p, 70)
    if with_lead:
        lead = Part("lead", 5, rnd.choice([65, 66, 56, 73, 81, 26, 71]), rnd.uniform(-0.12, 0.12) * spread, 88, 50)
        parts.append(lead)
        arrange_lead(song, lead)
    return parts


def arrange_lead(song, lead):
    """A lead instrument near the centre: answers in the voice's rests and now and then
    plays along with it, in the voice's register."""
    rnd, beat, key = song["rnd"], song["beat"], song["key"]
    scale = [key + 60 + s for s in MAJOR] + [key + 72 + s for s in MAJOR]
    for (t0, sec, deg, last) in song["bars"]:
        if sec == "verse" and rnd.random() < 0.6:
            continue
        if rnd.random() < 0.35:
            continue
        start = rnd.choice([0, 2, 2.5, 1])
        t = start
        p = rnd.choice(scale[3:10])
        while t < 4:
            dur = rnd.choice([0.5, 0.5, 1, 0.25, 1.5])
            lead.note(humanise(rnd, t0 + t * beat, 10), dur * beat * 0.9, p, 80 + rnd.gauss(0, 8))
            near = [s for s in scale if 0 < abs(s - p) <= 4]
            p = rnd.choice(near)
            t += dur


def melody(song, rnd):
    """(start, duration, midi pitch, syllable index) notes of the lead line, sung in
    phrases of one to three bars with rests between them."""
    beat, key = song["beat"], song["key"]
    out = []
    syl = 0
    rest_left = 0
    for i, (t0, sec, deg, last) in enumerate(song["bars"]):
        if sec == "intro":
            continue
        if rest_left > 0:
            rest_left -= 1
            continue
        if rnd.random() < 0.2:   # a breath between phrases
            rest_left = rnd.choice([0, 0, 0, 1])
            continue
        notes = chord_notes(key, deg, 5)
        scale = [key + 60 + s for s in MAJOR] + [key + 72 + s for s in MAJOR]
        rhythm = rnd.choice([[1, 1, 1, 1], [1.5, 0.5, 1, 1], [0.5, 0.5, 1, 2], [2, 1, 1], [1, 0.5, 0.5, 2],
                             [0.5, 0.5, 0.5, 0.5, 2], [1, 1, 2]])
        t = t0 + (beat * 0.5 if rnd.random() < 0.3 else 0)
        prev = rnd.choice(notes)
        for r in rhythm:
            if t + r * beat > t0 + 4 * beat + 0.01:
                break
            if rnd.random() < 0.5:
                p = rnd.choice(notes)
            else:
                near = [s for s in scale if abs(s - prev) <= 4]
                p = rnd.choice(near) if near else prev
            p += 12 if sec == "chorus" and p < key + 64 else 0
            legato = rnd.uniform(0.8, 0.97)
            if rnd.random() > 0.12:   # now and then a note is left out (a rest inside the phrase)
                out.append((humanise(rnd, t, 15), r * beat * legato, p - 12, syl))
                syl += 1
            prev = p
            t += r * beat
    return out


def harmony(notes, key):
    """A diatonic third above each note."""
    scale = sorted({key + o * 12 + s for o in range(2, 9) for s in MAJOR})
    out = []
    for (t0, dur, p, syl) in notes:
        above = [s for s in scale if s > p]
        out.append((t0, dur, above[1] if len(above) > 1 else p + 4, syl))
    return out


# ------------------------------------------------------------------ voices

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


def render_singer(notes, seconds, gen, seed, detune_cents=0.0):
    """The sung line and its F0 sample by sample (0 where it rests). gen "tune": a
    Rosenberg glottal pulse train through time-varying formant resonators; gen
    "report": additive harmonics under a five-formant envelope with jitter, shimmer
    and breath noise."""
    rnd = random.Random(seed)
    rng = np.random.default_rng(seed)
    n_all = int(seconds * RATE)
    out = np.zeros(n_all + RATE)
    f0_line = np.zeros(n_all + RATE)
    table = VOWELS_TUNE if gen == "tune" else VOWELS_REPORT
    names = list(table)
    cons_table = CONSONANTS_TUNE if gen == "tune" else CONSONANTS_REPORT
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
        if gen == "tune":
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
        out[start:start + n] += y[:len(out) - start]
        f0_line[start:start + n] = f0[:len(out) - start]
        c = consonant(cons_table, rnd, rng) if not legato else None
        if c is not None:
            cs = max(0, start - len(c) + int(0.01 * RATE))
            out[cs:cs + len(c)] += c[:len(out) - cs]
    return out[:n_all], f0_line[:n_all]


LYRICS = ["we walk the line between the night and day", "the city sleeps but we are wide awake",
          "hold on to every word you never said", "the river runs and carries us away",
          "I see the light across the empty sky", "and all the roads are leading back to you",
          "we sing it loud until the morning comes", "a little closer every time we try"]


def render_speech(song, seconds, gen, tmp, seed):
    """Phrases of the lyrics spoken over the music: espeak-ng for the tuning set, flite
    for the report set."""
    rnd = random.Random(seed)
    out = np.zeros(int(seconds * RATE))
    bars = [b for b in song["bars"] if b[1] != "intro"]
    voice = rnd.choice(["en+m3", "en+f3", "en+m5", "en+f2"] if gen == "tune" else ["slt", "rms", "awb", "kal16"])
    for i in range(0, len(bars), 2):
        t0 = bars[i][0] + rnd.uniform(0.0, 0.3)
        if t0 > seconds - 1.5:
            break
        text = LYRICS[(i // 2 + seed) % len(LYRICS)]
        wav = os.path.join(tmp, "phrase%03d.wav" % i)
        if gen == "tune":
            run(["espeak-ng", "-v", voice, "-p", str(rnd.randint(30, 70)), "-s", str(rnd.randint(130, 170)),
                 "-w", wav, text])
        else:
            run(["flite", "-voice", voice, "--setf", "duration_stretch=%.2f" % rnd.uniform(0.9, 1.3),
                 "--setf", "int_f0_target_mean=%d" % rnd.randint(95, 190), "-t", text, "-o", wav])
        y = read_wav(wav)[0]
        s = int(t0 * RATE)
        out[s:s + len(y)] += y[:max(0, len(out) - s)]
    return out


# ------------------------------------------------------------------ the mix bus and main

def render_parts(parts, bpm, tmp, soundfont, frames):
    """Each part rendered alone: [parts][2, frames]."""
    stems = []
    for p in parts:
        mid = os.path.join(tmp, p.name + ".mid")
        wav = os.path.join(tmp, p.name + ".wav")
        write_midi(mid, p.events, bpm)
        run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(RATE), "-O", "float", "-T", "wav",
             "-F", wav, soundfont, mid])
        stems.append(fit(read_wav(wav), frames))
    return stems


def sox_effect(x, tmp, name, effect):
    """Runs a linear sox effect on a stereo signal (so it can be applied to every stem)."""
    src, dst = os.path.join(tmp, name + "_in.wav"), os.path.join(tmp, name + "_out.wav")
    write_wav(src, x)
    run(["sox", src, "-e", "floating-point", "-b", "32", dst] + effect)
    return fit(read_wav(dst), x.shape[1])


def pan(mono, position):
    """Constant-power pan of a mono signal, position -1 (left) .. 1 (right)."""
    a = (position + 1) * np.pi / 4
    return np.stack([mono * np.cos(a), mono * np.sin(a)]) * np.sqrt(2)


def compressor_gain(mix, rnd):
    """Gain of a bus compressor keyed from the whole mix (peak detector, attack and
    release), applied to every stem alike."""
    block = 64
    level = np.max(np.abs(mix), axis=0)
    nb = len(level) // block + 1
    peaks = np.zeros(nb)
    for i in range(nb):
        seg = level[i * block:(i + 1) * block]
        peaks[i] = seg.max() if len(seg) else 0.0
    thr = np.max(peaks) * 10 ** (rnd.uniform(-14, -8) / 20)
    ratio = rnd.uniform(2.5, 5.0)
    att = np.exp(-block / (0.005 * RATE))
    rel = np.exp(-block / (0.15 * RATE))
    env, g = 0.0, np.ones(nb)
    for i in range(nb):
        p = peaks[i]
        env = att * env + (1 - att) * p if p > env else rel * env + (1 - rel) * p
        if env > thr:
            g[i] = (thr * (env / thr) ** (1.0 / ratio)) / env
    return np.interp(np.arange(mix.shape[1]), np.arange(nb) * block + block / 2, g)


def make_voice(song, kind, extra, layout, gen, soundfont, tmp, seed, seconds, frames):
    rnd = random.Random(seed * 7 + 3)
    spread = {"wide": 1.0, "narrow": 0.4, "mono": 0.0}[layout]
    if kind == "speech":
        return pan(fit(render_speech(song, seconds, gen, tmp, seed)[None, :], frames)[0], 0.0), None
    notes = melody(song, random.Random(seed * 13 + 1))
    if kind == "choir":
        choir = Part("choir", 4, 52 if gen == "tune" else 53, 0.0, 110, 0)
        for (t0, dur, pitch, _) in notes:
            choir.note(t0, dur, pitch, 95)
        return render_parts([choir], song["bpm"], tmp, soundfont, frames)[0], None
    lead, lead_f0 = render_singer(notes, seconds, gen, seed)
    voice = pan(lead, 0.0)
    if extra == "double":
        # The same line sung again: a little late, a little out of tune, to both sides.
        shifted = [(t + rnd.gauss(0.012, 0.01), d, p, s) for (t, d, p, s) in notes]
        for side, det in ((-1, 7), (1, -6)):
            dbl, _ = render_singer(shifted, seconds, gen, seed + 101 + side, det)
            voice += pan(dbl, side * 0.3 * spread) * 10 ** (-7 / 20)
    elif extra == "harmony":
        harm, _ = render_singer(harmony(notes, song["key"]), seconds, gen, seed + 211)
        voice += pan(harm, rnd.choice([-0.15, 0.15]) * spread) * 10 ** (-5 / 20)
    return voice, lead_f0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default="/work/devmix-tune")
    ap.add_argument("--set", choices=["tune", "report"], default="tune")
    ap.add_argument("--songs", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=35.0)
    ap.add_argument("--seed", type=int, default=None, help="default: 1 for tune, 1001 for report")
    args = ap.parse_args()
    gen = args.set
    soundfont = SOUNDFONTS[gen]
    if not os.path.exists(soundfont):
        sys.exit("devmix: %s is missing (install fluid-soundfont-gm and timgm6mb-soundfont)" % soundfont)
    for tool in ("fluidsynth", "sox", "soxi", "espeak-ng" if gen == "tune" else "flite"):
        if not shutil.which(tool):
            sys.exit("devmix: %s is not installed" % tool)
    base_seed = args.seed if args.seed is not None else (1 if gen == "tune" else 1001)
    frames = int(args.seconds * RATE)
    # The report set starts elsewhere in the plans, so the two sets do not line up either.
    offset = 0 if gen == "tune" else 3
    for s in range(args.songs):
        seed = base_seed + s
        kind, layout, with_lead, extra = SONG_PLANS[(s + offset) % len(SONG_PLANS)]
        name = "song%d_%s_%s%s%s" % (s + 1, kind, layout, "_lead" if with_lead else "",
                                      "_" + extra if extra and kind == "singer" else "")
        outdir = os.path.join(args.out, name)
        os.makedirs(os.path.join(outdir, "mono"), exist_ok=True)
        with tempfile.TemporaryDirectory(prefix="devmix") as tmp:
            song = make_song(seed, args.seconds)
            rnd = random.Random(seed * 31 + 7)
            acc = sum(render_parts(arrange(song, layout, with_lead), song["bpm"], tmp, soundfont, frames))
            voice, lead_f0 = make_voice(song, kind, extra, layout, gen, soundfont, tmp, seed, args.seconds, frames)
            # The voice's own reverb, then its level: from 3 dB under the music to level with it.
            verb = ["reverb", "45", "50", "80", "100", "15", "-4"] if gen == "tune" else \
                   ["reverb", "60", "35", "100", "90", "30", "-6"]
            voice = sox_effect(voice, tmp, "voice", verb)
            rms = lambda x: np.sqrt(np.mean(x * x)) + 1e-12
            voice *= rms(acc) / rms(voice) * 10 ** (rnd.uniform(-3, 0) / 20)
            # The mix bus: a stereo reverb (linear, so applied to each stem) and a
            # compressor whose gain comes from the whole mix.
            bus = ["reverb", "%d" % rnd.randint(25, 50), "50", "70", "100", "10", "-10"]
            voice = sox_effect(voice, tmp, "busv", bus)
            acc = sox_effect(acc, tmp, "busa", bus)
            if layout != "wide":
                width = 0.0 if layout == "mono" else 0.5
                for x in (voice, acc):
                    mid, side = (x[0] + x[1]) / 2, (x[0] - x[1]) / 2 * width
                    x[0], x[1] = mid + side, mid - side
            gain = compressor_gain(voice + acc, rnd)
            voice, acc = voice * gain, acc * gain
            mix = voice + acc
            norm = 0.9 / max(1e-9, np.max(np.abs(mix)))
            voice, acc = (voice * norm).astype(np.float32), (acc * norm).astype(np.float32)
            mix = voice + acc
            for x, dst in ((mix, "mix.wav"), (voice, "vocals.wav"), (acc, "accompaniment.wav")):
                write_wav(os.path.join(outdir, dst), x)
                write_wav(os.path.join(outdir, "mono", dst), ((x[0] + x[1]) * 0.5)[None, :])
        if lead_f0 is not None:
            # The lead line's true F0 every 1024 samples (0 in its rests), for
            # measuring a pitch tracker; doubles and harmonies are not in it.
            with open(os.path.join(outdir, "lead_f0.txt"), "w") as f:
                f.write("# F0 of the lead voice in Hz at samples 0, 1024, 2048, ... (0 = rest)\n")
                for k in range(0, frames, 1024):
                    f.write("%.2f\n" % lead_f0[k])
        print("devmix: wrote %s (%d BPM, %s set)" % (outdir, song["bpm"], gen))


if __name__ == "__main__":
    main()
