#!/usr/bin/env python3
"""Renders developer mixes for judging the vocal separation.

Each song is written from a seed: a tempo, a key, sections (intro, verse, chorus,
bridge) with their own chord progressions and arrangements, humanised timing and
velocities. The instruments are rendered one by one with FluidSynth and the General
MIDI soundfont of fluid-soundfont-gm (real sampled timbres), panned around the stereo
field; a vocal stand-in is panned to the centre with a stereo reverb. The stems are
kept, so every separation can be scored against the truth.

Vocal stand-ins, one kind per song so the judgement does not hinge on one timbre:
  "singer"  a synthesised sung line (glottal pulses through moving vowel formants,
            vibrato, portamento, syllables) that follows the song's melody;
  "speech"  espeak-ng speaking the lyrics phrase by phrase at changing pitches;
  "choir"   the soundfont's "Choir Aahs" singing the melody.

Output, for every song, under OUT/<song>/:
  mix.wav, vocals.wav, accompaniment.wav         stereo, 32-bit float, 44.1 kHz
  mono/mix.wav, mono/vocals.wav, mono/accompaniment.wav   the same folded to mono
mix = vocals + accompaniment sample for sample (to float rounding).

Usage: devmix.py [--out DIR] [--songs N] [--seconds S] [--seed K]
Nothing is downloaded; only programs and data from Debian packages are used
(fluidsynth, fluid-soundfont-gm, sox, espeak-ng).
"""

import argparse
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

RATE = 44100
SOUNDFONT_CANDIDATES = ["/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2"]


def run(args):
    """Runs a program from an argument vector (never through a shell)."""
    res = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if res.returncode != 0:
        sys.exit("devmix: %s failed: %s" % (args[0], res.stderr.strip()[-400:]))
    return res.stdout + res.stderr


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
    "verse": [[0, 5, 3, 4], [0, 3, 4, 4], [5, 3, 0, 4]],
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
    bpm = rnd.choice([84, 92, 100, 108, 116, 124])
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
            for b in range(lengths[name]):
                sections.append((t, name, prog[b % len(prog)]))
                t += bar
                if t >= seconds:
                    break
            if t >= seconds:
                break
    song = {"bpm": bpm, "key": key, "beat": beat, "bar": bar, "bars": sections, "rnd": rnd}
    return song


def humanise(rnd, t, ms=12):
    return t + rnd.gauss(0, ms / 1000.0)


def arrange(song):
    rnd = song["rnd"]
    beat, bars, key = song["beat"], song["bars"], song["key"]
    drums = Part("drums", 9, 0, 0.0, 110, 30)
    bass = Part("bass", 0, rnd.choice([33, 34, 38]), -0.15, 110, 10)
    keys = Part("keys", 1, rnd.choice([0, 4, 5]), -0.55, 90, 50)
    guitar = Part("guitar", 2, rnd.choice([25, 27, 29]), 0.6, 85, 45)
    strings = Part("strings", 3, rnd.choice([48, 49, 89]), 0.35, 70, 70)
    for (t0, sec, deg) in bars:
        notes = chord_notes(key, deg, 4)
        loud = 1.15 if sec == "chorus" else 0.9 if sec in ("intro", "bridge") else 1.0
        # drums: kick, snare, hats; fuller in the chorus
        for b in range(4):
            tb = t0 + b * beat
            if b in (0, 2) or (sec == "chorus" and b == 3 and rnd.random() < 0.4):
                drums.note(humanise(rnd, tb, 6), 0.1, 36, 100 * loud + rnd.gauss(0, 6))
            if b in (1, 3) and sec != "intro":
                drums.note(humanise(rnd, tb, 6), 0.1, 38, 95 * loud + rnd.gauss(0, 8))
            for h in range(2):
                hat = 46 if (sec == "chorus" and h == 1 and b == 3) else 42
                drums.note(humanise(rnd, tb + h * beat / 2, 8), 0.05, hat, 70 * loud + rnd.gauss(0, 10))
        if sec == "chorus" and bars.index((t0, sec, deg)) % 4 == 0:
            drums.note(t0, 1.0, 49, 100)
        # bass: root in eighths, a fifth now and then
        for e in range(8):
            p = notes[0] - 24 + (7 if e in (3, 7) and rnd.random() < 0.5 else 0)
            bass.note(humanise(rnd, t0 + e * beat / 2, 8), beat / 2 * 0.85, p, 90 * loud + rnd.gauss(0, 6))
        # keys: chords on beats (verse) or a broken-chord pattern (intro, bridge)
        if sec in ("intro", "bridge"):
            for e in range(8):
                p = notes[e % 3] + (12 if e >= 4 else 0)
                keys.note(humanise(rnd, t0 + e * beat / 2, 10), beat * 0.9, p, 70 + rnd.gauss(0, 8))
        else:
            for b in range(4):
                for p in notes:
                    keys.note(humanise(rnd, t0 + b * beat, 10), beat * 0.8, p, 65 * loud + rnd.gauss(0, 6))
        # guitar: strums in the chorus and on the offbeats in the verse
        if sec in ("verse", "chorus"):
            hits = range(8) if sec == "chorus" else (1, 3, 5, 7)
            for e in hits:
                ts = t0 + e * beat / 2
                for i, p in enumerate(notes + [notes[0] + 12]):
                    guitar.note(humanise(rnd, ts + i * 0.012, 6), beat * 0.45, p - 12, 75 * loud + rnd.gauss(0, 8))
        # strings: held chords in the chorus and bridge
        if sec in ("chorus", "bridge"):
            for p in notes:
                strings.note(t0 + 0.02, song["bar"] * 0.98, p, 70)
    return [drums, bass, keys, guitar, strings]


def melody(song):
    """(start, duration, midi pitch, syllable index) notes of the lead line."""
    rnd = song["rnd"]
    beat, key = song["beat"], song["key"]
    out = []
    syl = 0
    for i, (t0, sec, deg) in enumerate(song["bars"]):
        if sec == "intro":
            continue
        if i % 2 == 1 and rnd.random() < 0.35:   # breathe now and then
            continue
        notes = chord_notes(key, deg, 5)
        scale = [key + 60 + s for s in MAJOR] + [key + 72 + s for s in MAJOR]
        rhythm = rnd.choice([[1, 1, 1, 1], [1.5, 0.5, 1, 1], [0.5, 0.5, 1, 2], [2, 1, 1], [1, 0.5, 0.5, 2]])
        t = t0
        prev = rnd.choice(notes)
        for r in rhythm:
            if rnd.random() < 0.5:
                p = rnd.choice(notes)
            else:
                near = [s for s in scale if abs(s - prev) <= 4]
                p = rnd.choice(near) if near else prev
            p += 12 if sec == "chorus" and p < key + 64 else 0
            out.append((humanise(rnd, t, 15), r * beat * 0.92, p - 12, syl))
            syl += 1
            prev = p
            t += r * beat
    return out


# ------------------------------------------------------------------ vocal stand-ins

VOWELS = {"a": (800, 1200, 2500), "e": (500, 1900, 2600), "i": (300, 2300, 3000),
          "o": (500, 900, 2400), "u": (330, 800, 2300)}


def render_singer(notes, seconds, path, seed):
    """A glottal pulse train through three moving formant resonators, at 22.05 kHz
    (the vocal energy that matters lies below 8 kHz), then resampled by sox."""
    rate = 22050
    rnd = random.Random(seed)
    n = int(seconds * rate)
    out = [0.0] * n
    vowels = "aeiouaeoia"
    for (t0, dur, pitch, syl) in notes:
        start = int(t0 * rate)
        length = int(dur * rate)
        if start >= n or length <= 0:
            continue
        length = min(length, n - start)
        f_target = 440.0 * 2 ** ((pitch - 69) / 12.0)
        f_from = f_target * 2 ** (rnd.uniform(-1.5, 1.0) / 12.0)
        fa = VOWELS[vowels[syl % len(vowels)]]
        fb = VOWELS[vowels[(syl + 1) % len(vowels)]]
        vib_rate = 5.0 + rnd.uniform(-0.5, 0.8)
        vib_depth = 0.012 + rnd.uniform(0, 0.01)
        phase = 0.0
        g_prev = 0.0
        # resonator states
        st = [[0.0, 0.0] for _ in range(3)]
        coefs_cache = None
        att = int(0.04 * rate)
        rel = int(0.06 * rate)
        cons = int(0.03 * rate)  # a short noisy onset stands in for a consonant
        for i in range(length):
            tt = i / rate
            glide = min(1.0, tt / 0.06)
            f0 = f_from + (f_target - f_from) * glide
            f0 *= 1.0 + vib_depth * min(1.0, tt / 0.3) * math.sin(2 * math.pi * vib_rate * tt)
            phase += f0 / rate
            if phase >= 1.0:
                phase -= 1.0
            # Rosenberg-like pulse: open phase rise and fall, closed phase silence
            if phase < 0.4:
                g = 0.5 - 0.5 * math.cos(math.pi * phase / 0.4)
            elif phase < 0.6:
                g = math.cos(0.5 * math.pi * (phase - 0.4) / 0.2)
            else:
                g = 0.0
            # The flow's derivative excites the tract: its sharp closure gives the
            # bright, harmonic-rich spectrum of a real voice.
            dg = (g - g_prev) * 20.0
            g_prev = g
            src = dg + 0.08 * rnd.uniform(-1, 1)
            if i < cons:
                src = 0.3 * src + 0.6 * rnd.uniform(-1, 1)
            if i % 64 == 0:
                w = min(1.0, i / max(1, length - 1))
                fs = [fa[k] + (fb[k] - fa[k]) * w * w for k in range(3)]
                coefs_cache = []
                for k, fk in enumerate(fs):
                    bw = 80 + 40 * k
                    r = math.exp(-math.pi * bw / rate)
                    c1 = 2 * r * math.cos(2 * math.pi * fk / rate)
                    c2 = -r * r
                    coefs_cache.append((c1, c2, (1 - r) * (1.0 if k == 0 else 0.8 if k == 1 else 0.6)))
            y = 0.0
            for k in range(3):
                c1, c2, gain = coefs_cache[k]
                s = st[k]
                v = gain * src + c1 * s[0] + c2 * s[1]
                s[1] = s[0]
                s[0] = v
                y += v
            env = 1.0
            if i < att:
                env = i / att
            elif i > length - rel:
                env = max(0.0, (length - i) / rel)
            out[start + i] += y * env
    peak = max(1e-9, max(abs(v) for v in out))
    raw = path + ".22k.raw"
    with open(raw, "wb") as f:
        f.write(struct.pack("<%df" % n, *[v / peak * 0.8 for v in out]))
    run(["sox", "-t", "raw", "-r", str(rate), "-e", "floating-point", "-b", "32", "-c", "1", raw,
         "-r", str(RATE), "-e", "floating-point", "-b", "32", path])
    os.remove(raw)


LYRICS = ["we walk the line between the night and day", "the city sleeps but we are wide awake",
          "hold on to every word you never said", "the river runs and carries us away",
          "I see the light across the empty sky", "and all the roads are leading back to you",
          "we sing it loud until the morning comes", "a little closer every time we try"]


def render_speech(song, seconds, path, tmp, seed):
    rnd = random.Random(seed)
    pieces = []
    bars = [b for b in song["bars"] if b[1] != "intro"]
    voice = rnd.choice(["en+m3", "en+f3", "en+m5", "en+f2"])
    for i in range(0, len(bars), 2):
        t0 = bars[i][0] + rnd.uniform(0.0, 0.3)
        if t0 > seconds - 1.5:
            break
        text = LYRICS[(i // 2 + seed) % len(LYRICS)]
        wav = os.path.join(tmp, "phrase%03d.wav" % i)
        run(["espeak-ng", "-v", voice, "-p", str(rnd.randint(30, 70)), "-s", str(rnd.randint(130, 170)),
             "-w", wav, text])
        pieces.append((t0, wav))
    # Place each phrase at its time on a silent track of the song's length.
    base = os.path.join(tmp, "silence.wav")
    run(["sox", "-n", "-r", str(RATE), "-c", "1", "-e", "floating-point", "-b", "32", base,
         "trim", "0", "%ds" % int(seconds * RATE)])
    args = ["sox", "-m", "-v", "1", base]
    for (t0, wav) in pieces:
        padded = wav + ".pad.wav"
        run(["sox", wav, "-r", str(RATE), "-e", "floating-point", "-b", "32", padded, "pad", "%.4f" % t0])
        args += ["-v", "1", padded]
    run(args + ["-e", "floating-point", "-b", "32", path, "trim", "0", "%ds" % int(seconds * RATE)])


def render_parts(parts, bpm, tmp, soundfont):
    wavs = []
    for p in parts:
        mid = os.path.join(tmp, p.name + ".mid")
        wav = os.path.join(tmp, p.name + ".wav")
        write_midi(mid, p.events, bpm)
        run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(RATE), "-O", "float", "-T", "wav",
             "-F", wav, soundfont, mid])
        wavs.append(wav)
    return wavs


def stat(path, what):
    text = run(["sox", path, "-n", "stat"])
    for line in text.splitlines():
        if line.startswith(what):
            return float(line.split(":")[1])
    sys.exit("devmix: no %s from sox stat" % what)


def fixlen(src, dst, frames, gain=1.0, channels=2):
    run(["sox", "-v", "%.6f" % gain, src, "-r", str(RATE), "-c", str(channels), "-e", "floating-point", "-b", "32",
         dst, "pad", "0", "%ds" % frames, "trim", "0", "%ds" % frames])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default="/work/devmix-data")
    ap.add_argument("--songs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=45.0)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    soundfont = next((s for s in SOUNDFONT_CANDIDATES if os.path.exists(s)), None)
    if not soundfont:
        sys.exit("devmix: no General MIDI soundfont (install fluid-soundfont-gm)")
    for tool in ("fluidsynth", "sox", "espeak-ng"):
        if not shutil.which(tool):
            sys.exit("devmix: %s is not installed" % tool)
    kinds = ["singer", "speech", "choir"]
    frames = int(args.seconds * RATE)
    for s in range(args.songs):
        seed = args.seed + s
        kind = kinds[s % len(kinds)]
        name = "song%d_%s" % (s + 1, kind)
        outdir = os.path.join(args.out, name)
        os.makedirs(os.path.join(outdir, "mono"), exist_ok=True)
        with tempfile.TemporaryDirectory(prefix="devmix") as tmp:
            song = make_song(seed, args.seconds)
            parts = arrange(song)
            wavs = render_parts(parts, song["bpm"], tmp, soundfont)
            acc_raw = os.path.join(tmp, "acc_raw.wav")
            margs = ["sox", "-m"]
            for w in wavs:
                margs += ["-v", "1", w]
            run(margs + ["-e", "floating-point", "-b", "32", acc_raw])
            acc = os.path.join(tmp, "acc.wav")
            fixlen(acc_raw, acc, frames)

            vmono = os.path.join(tmp, "voice_mono.wav")
            if kind == "singer":
                render_singer(melody(song), args.seconds, vmono, seed)
            elif kind == "speech":
                render_speech(song, args.seconds, vmono, tmp, seed)
            else:
                choir = Part("choir", 4, 52, 0.0, 110, 0)
                for (t0, dur, pitch, _) in melody(song):
                    choir.note(t0, dur, pitch, 95)
                cw = render_parts([choir], song["bpm"], tmp, soundfont)[0]
                run(["sox", cw, "-e", "floating-point", "-b", "32", vmono, "remix", "1v0.5,2v0.5"])
            # Centre, with a stereo reverb whose tail spreads across the field.
            vst_raw = os.path.join(tmp, "voice_st.wav")
            run(["sox", vmono, "-c", "2", "-e", "floating-point", "-b", "32", vst_raw,
                 "reverb", "45", "50", "80", "100", "15", "-4"])
            vst = os.path.join(tmp, "voice.wav")
            # The voice sits about 1 dB under the accompaniment, as in much pop music.
            g = stat(acc, "RMS     amplitude") / max(1e-9, stat(vst_raw, "RMS     amplitude")) * 10 ** (-1 / 20)
            fixlen(vst_raw, vst, frames, g)
            mix = os.path.join(tmp, "mix.wav")
            run(["sox", "-m", "-v", "1", vst, "-v", "1", acc, "-e", "floating-point", "-b", "32", mix])
            norm = 0.9 / max(1e-9, stat(mix, "Maximum amplitude"), -stat(mix, "Minimum amplitude"))
            for src, dst in ((mix, "mix.wav"), (vst, "vocals.wav"), (acc, "accompaniment.wav")):
                fixlen(src, os.path.join(outdir, dst), frames, norm)
                run(["sox", os.path.join(outdir, dst), "-e", "floating-point", "-b", "32",
                     os.path.join(outdir, "mono", dst), "remix", "1v0.5,2v0.5"])
        print("devmix: wrote %s (%d BPM, %s voice)" % (outdir, song["bpm"], kind))


if __name__ == "__main__":
    main()
