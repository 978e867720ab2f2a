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

Three sets that share nothing but the arrangement rules:
  --set tune    FluidR3_GM (fluid-soundfont-gm); "singer" is a glottal pulse train
                through time-varying formant resonators; "speech" is espeak-ng;
                with --voice-variety each song's singer and speaker are drawn from
                wide ranges (variety.py)
  --set valid   MuseScore_General_Lite (musescore-general-soundfont-small); "singer"
                is an LF-model source through cascade formant resonators with pulsed
                aspiration (valid_voice.py); "speech" is Festival
  --set report  TimGM6mb (timgm6mb-soundfont); "singer" is an additive source-filter
                voice with five formants, jitter, shimmer and breath noise, and other
                vowels, vibrato and consonant settings; "speech" is flite
Train and tune the separator on the first, choose among trained models on the
second, and report scores on the third only.

Every song has a voice kind ("singer", "speech" over the music, "choir": the
soundfont's choir singing the melody) and a stereo layout ("wide", "narrow", or
"mono": both channels equal).

Output, for every song, under OUT/<song>/:
  mix.wav, vocals.wav, accompaniment.wav         stereo, 32-bit float, 44.1 kHz
  mono/mix.wav, mono/vocals.wav, mono/accompaniment.wav   the same folded to mono
  lead_f0.txt (sung songs)   the lead line's true F0 every 1024 samples, 0 in rests
mix = vocals + accompaniment sample for sample (to float rounding).

Sections: WAV files; MIDI files; the song (form, drums, arrangement, lead instrument,
melody); the mix bus and main. The voices are in voices.py (with valid_voice.py and
variety.py), WAV files and programs in wavio.py.

--soundfont FILE renders the instruments (and the choir) from another General MIDI
soundfont instead of the set's own, the voices and everything else unchanged: more
accompaniment and choir timbres to train on (sf_GMbank of csound-soundfont and
OPL-3_FM_128M of opl3-soundfont are used neither by the validation nor the report set).

--speaker-set SET has another set's speaking voice speak (espeak-ng, flite or Festival),
the song and everything else as the --set and seed make them: the same song with a
voice the separator has heard and with one it has not.

Usage: devmix.py [--out DIR] [--set tune|report|valid] [--songs N] [--seconds S]
                 [--seed K] [--voice-variety] [--soundfont FILE] [--kind singer|speech|choir]
                 [--choir-program P] [--choir-vibrato] [--choir-speech] [--speaker-set tune|report|valid]
Nothing is downloaded; only programs and data from Debian packages are used
(fluidsynth, fluid-soundfont-gm, timgm6mb-soundfont, musescore-general-soundfont-small,
csound-soundfont and opl3-soundfont for --soundfont, sox, espeak-ng, flite, festival
with festvox-kallpc16k and festvox-us-slt-hts, python3-numpy).
"""

import argparse
import os
import random
import shutil
import struct
import sys
import tempfile

import numpy as np

import variety as variety_mod
from voices import render_singer, render_speech
from wavio import RATE, read_wav, run, write_wav, fit

SOUNDFONTS = {"tune": "/usr/share/sounds/sf2/FluidR3_GM.sf2", "report": "/usr/share/sounds/sf2/TimGM6mb.sf2",
              "valid": "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3"}
# (voice kind, stereo layout, lead instrument, extra voice line) per song, cycled.
SONG_PLANS = [("singer", "wide", True, "double"), ("speech", "narrow", False, None),
              ("singer", "mono", True, "harmony"), ("choir", "wide", False, None),
              ("singer", "narrow", False, "harmony"), ("speech", "wide", True, None)]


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


def render_tones(parts, bpm, tmp, soundfont, frames, rnd):
    """Each part but the drums as plain additive tones (one to six partials, held or
    dying away), panned where the part sits and as loud as the soundfont renders it:
    simple electronic accompaniment, whose steady tones are not a voice. [parts][2, frames]."""
    stems = render_parts(parts, bpm, tmp, soundfont, frames)
    for k, p in enumerate(parts):
        if p.ch == 9:
            continue
        partials, slope = rnd.choice([1, 1, 2, 3, 6]), rnd.choice([1.0, 2.0])
        decay = rnd.choice([None, None, 0.4, 1.2])
        position, line, held = 0.0, np.zeros(frames), {}
        for t, msg in sorted(p.events, key=lambda e: e[0]):
            kind = msg[0] & 0xF0
            if kind == 0xB0 and msg[1] == 10:
                position = (msg[2] - 64) / 63.0
            elif kind == 0x90:
                held[msg[1]] = (t, msg[2])
            elif kind == 0x80 and msg[1] in held:
                t0, vel = held.pop(msg[1])
                a, b = int(t0 * RATE), min(frames, int(t * RATE))
                if b - a < 64:
                    continue
                n = np.arange(b - a) / RATE
                f0 = 440.0 * 2 ** ((msg[1] - 69) / 12.0)
                tone = sum(np.sin(2 * np.pi * f0 * h * n) / h ** slope
                           for h in range(1, partials + 1) if f0 * h < RATE / 2 - 1000)
                env = np.minimum(1.0, np.minimum(n / 0.01, (n[-1] - n) / 0.03 + 1e-9))
                if decay:
                    env = env * np.exp(-n / decay)
                line[a:b] += tone * env * (vel / 127.0) ** 2
        if np.any(line):
            tones = pan(line, position)
            stems[k] = tones * (rms(stems[k]) / rms(tones))
    return stems


def sox_effect(x, tmp, name, effect):
    """Runs a linear sox effect on a stereo signal (so it can be applied to every stem)."""
    src, dst = os.path.join(tmp, name + "_in.wav"), os.path.join(tmp, name + "_out.wav")
    write_wav(src, x)
    run(["sox", src, "-e", "floating-point", "-b", "32", dst] + effect)
    return fit(read_wav(dst), x.shape[1])


def rms(x):
    """Root mean square, never zero (a safe divisor)."""
    return np.sqrt(np.mean(x * x)) + 1e-12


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


# General MIDI programs that carry a melody as a singer would: violin, cello, trumpet,
# alto and tenor sax, oboe, clarinet, flute, harmonica, distorted guitar, square and
# sawtooth leads.
MELODY_PROGRAMS = [40, 42, 56, 65, 66, 68, 71, 73, 22, 30, 80, 81]


def make_voice(song, kind, extra, layout, gen, speaker, soundfont, tmp, seed, seconds, frames, variety=False,
               choir_program=None, choir_vibrato=False, choir_speech=False):
    """The voice stem (and the lead's F0, for a singer); speaker: the set whose speaking
    voice speaks."""
    rnd = random.Random(seed * 7 + 3)
    spread = {"wide": 1.0, "narrow": 0.4, "mono": 0.0}[layout]
    if kind == "speech":
        return pan(fit(render_speech(song, seconds, speaker, tmp, seed, variety)[None, :], frames)[0], 0.0), None
    notes = melody(song, random.Random(seed * 13 + 1))
    if kind == "choir":
        program = choir_program if choir_program is not None else 53 if gen == "report" else 52
        choir = Part("choir", 4, program, 0.0, 110, 0)
        if choir_vibrato:
            # The modulation wheel: the soundfont's vibrato, its depth drawn per song.
            choir.events.append((0.0, bytes([0xB4, 1, random.Random(seed * 19 + 2).randint(50, 127)])))
        for (t0, dur, pitch, _) in notes:
            choir.note(t0, dur, pitch, 95)
        voice = render_parts([choir], song["bpm"], tmp, soundfont, frames)[0]
        if choir_speech:
            # Someone speaks over the choir, a little quieter than it, in the centre.
            speech = fit(render_speech(song, seconds, speaker, tmp, seed, variety)[None, :], frames)[0]
            voice = voice + pan(speech, 0.0) * (rms(voice) / rms(speech) * 10 ** (rnd.uniform(-6, -2) / 20))
        return voice, None
    lead, lead_f0 = render_singer(notes, seconds, gen, seed, 0.0, seed, variety)
    voice = pan(lead, 0.0)
    if extra == "double":
        # The same line sung again: a little late, a little out of tune, to both sides.
        shifted = [(t + rnd.gauss(0.012, 0.01), d, p, s) for (t, d, p, s) in notes]
        for side, det in ((-1, 7), (1, -6)):
            dbl, _ = render_singer(shifted, seconds, gen, seed + 101 + side, det, seed, variety)
            voice += pan(dbl, side * 0.3 * spread) * 10 ** (-7 / 20)
    elif extra == "harmony":
        harm, _ = render_singer(harmony(notes, song["key"]), seconds, gen, seed + 211, 0.0, seed, variety)
        voice += pan(harm, rnd.choice([-0.15, 0.15]) * spread) * 10 ** (-5 / 20)
    return voice, lead_f0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default="/work/devmix-tune")
    ap.add_argument("--set", choices=["tune", "report", "valid"], default="tune")
    ap.add_argument("--songs", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=35.0)
    ap.add_argument("--seed", type=int, default=None, help="default: 1 for tune, 1001 for report, 2001 for valid")
    ap.add_argument("--voice-variety", action="store_true",
                    help="tune set: every song's singer and speaker drawn from wide ranges (variety.py)")
    ap.add_argument("--melody-instrument", action="store_true",
                    help="no voice: a centred lead instrument plays the voice's melody (vocals.wav is silent)")
    ap.add_argument("--kind", choices=["singer", "speech", "choir"], default=None,
                    help="only songs of this voice kind (the plans of that kind, cycled)")
    ap.add_argument("--choir-program", type=int, default=None,
                    help="the General MIDI program of the choir (default 52, choir aahs; 53 in the report set)")
    ap.add_argument("--choir-vibrato", action="store_true",
                    help="the choir sings with the soundfont's vibrato (modulation wheel, depth drawn per song)")
    ap.add_argument("--choir-speech", action="store_true",
                    help="someone speaks over the choir (the set's speech voice)")
    ap.add_argument("--speaker-set", choices=["tune", "report", "valid"], default=None,
                    help="the speaking voice of this set instead of the --set's own")
    ap.add_argument("--soundfont", default=None,
                    help="a General MIDI soundfont to render the instruments from instead of the set's own")
    ap.add_argument("--tones", action="store_true",
                    help="every instrument but the drums played as plain additive tones (the melody instrument too)")
    args = ap.parse_args()
    gen = args.set
    if args.choir_program is not None and not 0 <= args.choir_program <= 127:
        sys.exit("devmix: --choir-program takes a General MIDI program (0..127)")
    plans = [pl for pl in SONG_PLANS if args.kind is None or pl[0] == args.kind]
    speaker = args.speaker_set or gen
    if args.voice_variety and (gen != "tune" or speaker != "tune"):
        sys.exit("devmix: --voice-variety varies the tuning set's voices only")
    soundfont = args.soundfont or SOUNDFONTS[gen]
    if args.soundfont and not os.path.isfile(soundfont):
        sys.exit("devmix: the soundfont %s does not exist" % soundfont)
    if not os.path.exists(soundfont):
        sys.exit("devmix: %s is missing (install fluid-soundfont-gm, timgm6mb-soundfont and "
                 "musescore-general-soundfont-small)" % soundfont)
    speech_tools = {"tune": "espeak-ng", "report": "flite", "valid": "text2wave"}
    for tool in ("fluidsynth", "sox", "soxi", speech_tools[gen], speech_tools[speaker]):
        if not shutil.which(tool):
            sys.exit("devmix: %s is not installed" % tool)
    base_seed = args.seed if args.seed is not None else {"tune": 1, "report": 1001, "valid": 2001}[gen]
    frames = int(args.seconds * RATE)
    # The sets start elsewhere in the plans, so they do not line up either.
    offset = {"tune": 0, "report": 3, "valid": 5}[gen]
    for s in range(args.songs):
        seed = base_seed + s
        kind, layout, with_lead, extra = plans[(s + offset) % len(plans)]
        if args.melody_instrument:
            kind, extra = "melody", None
        name = "song%d_%s_%s%s%s" % (s + 1, kind, layout, "_lead" if with_lead else "",
                                      "_" + extra if extra and kind == "singer" else "")
        outdir = os.path.join(args.out, name)
        os.makedirs(os.path.join(outdir, "mono"), exist_ok=True)
        with tempfile.TemporaryDirectory(prefix="devmix") as tmp:
            song = make_song(seed, args.seconds)
            rnd = random.Random(seed * 31 + 7)
            render = render_parts
            if args.tones:
                tone_rnd = random.Random(seed * 7 + 3)
                render = lambda parts, *a: render_tones(parts, *a, tone_rnd)
            acc = sum(render(arrange(song, layout, with_lead), song["bpm"], tmp, soundfont, frames))
            if kind == "melody":
                # The hard case for a separator: the melody a singer would sing, played by
                # an instrument in the centre as loud as the voice would be, and no voice.
                player = Part("melody", 6, random.Random(seed * 17 + 5).choice(MELODY_PROGRAMS), 0.0, 110, 40)
                for (t0, dur, pitch, _) in melody(song, random.Random(seed * 13 + 1)):
                    player.note(t0, dur, pitch + 12 * (pitch < 55), 92)
                line = render([player], song["bpm"], tmp, soundfont, frames)[0]
                acc = acc + line * (rms(acc) / rms(line) * 10 ** (rnd.uniform(-3, 0) / 20))
                voice, lead_f0 = np.zeros_like(acc), None
            else:
                voice, lead_f0 = make_voice(song, kind, extra, layout, gen, speaker, soundfont, tmp, seed, args.seconds,
                                            frames, args.voice_variety, args.choir_program,
                                            args.choir_vibrato, args.choir_speech)
            # The voice's own reverb, then its level: from 3 dB under the music to level with it.
            verb = {"tune": ["reverb", "45", "50", "80", "100", "15", "-4"],
                    "report": ["reverb", "60", "35", "100", "90", "30", "-6"],
                    "valid": ["reverb", "35", "65", "60", "100", "25", "-3"]}[gen]
            if kind != "melody":
                voice = sox_effect(voice, tmp, "voice", verb)
                voice *= rms(acc) / rms(voice) * 10 ** (rnd.uniform(-3, 0) / 20)
            if args.voice_variety:
                voice *= 10 ** (variety_mod.VoiceProfile(seed).level_db / 20)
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
        print("devmix: wrote %s (%d BPM, %s set%s)" % (outdir, song["bpm"], gen,
                                                       ", " + os.path.basename(soundfont) if args.soundfont else ""))


if __name__ == "__main__":
    main()
