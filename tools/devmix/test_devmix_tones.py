#!/usr/bin/python3
"""Checks devmix.py's --tones: each pitched part turns into plain additive tones at its
notes' pitches (one to six partials, nothing between them), panned where the part sits
and as loud as the soundfont plays it; the drums stay the soundfont's; and a whole song
rendered with the option keeps its stems summing to the mix and renders the same again."""
import hashlib
import os
import random
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DEVMIX = os.path.join(HERE, "devmix.py")
sys.path.insert(0, HERE)
import devmix  # noqa: E402
from wavio import RATE, read_wav  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"


def rms(x):
    return float(np.sqrt(np.mean(np.asarray(x, np.float64) ** 2)))


class RenderTones(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        # An electric piano left of the centre holding A3 for a second and a half, then
        # E4, and a kick drum.
        keys = devmix.Part("keys", 0, 4, -0.5)
        keys.note(0.1, 1.5, 57, 100)
        keys.note(1.8, 1.0, 64, 90)
        drums = devmix.Part("drums", 9, 0, 0.0)
        for t in (0.1, 0.6, 1.1, 1.6):
            drums.note(t, 0.1, 36, 110)
        cls.parts = [keys, drums]
        cls.frames = 3 * RATE
        cls.plain = devmix.render_parts(cls.parts, 120, cls.tmp.name, SOUNDFONT, cls.frames)
        cls.runs = [devmix.render_tones(cls.parts, 120, cls.tmp.name, SOUNDFONT, cls.frames, random.Random(seed))
                    for seed in range(8)]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_a_pitched_part_becomes_partials_of_its_notes(self):
        a3 = 440.0 / 2
        n = RATE   # the first held note alone, one second
        for tones in self.runs:
            seg = tones[0][0, int(0.3 * RATE):int(0.3 * RATE) + n]
            power = np.abs(np.fft.rfft(seg * np.hanning(n))) ** 2
            hz = np.fft.rfftfreq(n, 1.0 / RATE)
            near = np.zeros_like(power, dtype=bool)
            for h in range(1, 7):
                near |= np.abs(hz - a3 * h) < 4
            self.assertGreater(power[near].sum() / power.sum(), 0.999)
            self.assertGreater(power[np.abs(hz - a3) < 4].sum() / power.sum(), 0.3)

    def test_the_part_keeps_its_loudness_and_its_place(self):
        for tones in self.runs:
            self.assertAlmostEqual(rms(tones[0]), rms(self.plain[0]), delta=rms(self.plain[0]) * 1e-3)
            left, right = rms(tones[0][0]), rms(tones[0][1])
            self.assertGreater(left, 2 * right)   # panned left as the part is

    def test_the_drums_stay_the_soundfonts(self):
        for tones in self.runs:
            np.testing.assert_array_equal(tones[1], self.plain[1])

    def test_the_draws_vary_the_tones(self):
        shapes = {hashlib.md5(np.round(t[0], 5).tobytes()).hexdigest() for t in self.runs}
        self.assertGreater(len(shapes), 2)


class TonesSong(unittest.TestCase):
    def test_a_song_with_tones_sums_to_its_mix_and_renders_again(self):
        with tempfile.TemporaryDirectory() as tmp:
            digests = []
            for name in ("a", "b"):
                out = os.path.join(tmp, name)
                subprocess.run(["/usr/bin/python3", DEVMIX, "--set", "tune", "--tones", "--songs", "1",
                                "--seconds", "6", "--seed", "1101", "--out", out], check=True,
                               stdout=subprocess.DEVNULL)
                song = os.path.join(out, os.listdir(out)[0])
                for sub in ("", "mono"):
                    stems = [read_wav(os.path.join(song, sub, s)) for s in ("mix.wav", "vocals.wav", "accompaniment.wav")]
                    self.assertLess(np.max(np.abs(stems[0] - stems[1] - stems[2])), 1e-4)
                with open(os.path.join(song, "accompaniment.wav"), "rb") as f:
                    digests.append(hashlib.md5(f.read()).hexdigest())
            self.assertEqual(digests[0], digests[1])


if __name__ == "__main__":
    unittest.main()
