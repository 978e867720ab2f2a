#!/usr/bin/python3
"""Checks devmix.py's --speaker-set: the speaking voice is the named set's program and no
other's, the song is otherwise the one the --set and seed make, and --voice-variety is
refused with another set's speaker. The speech programs are stand-ins on PATH that note
their call and write a short tone, so the check needs no speech synthesizer's output."""
import hashlib
import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
DEVMIX = os.path.join(HERE, "devmix.py")

# Each stand-in writes a tone of its own pitch to the file its real program would write.
STAND_IN = """#!/bin/bash
echo "$0" >> "$SPOKE_LOG"
while [ $# -gt 0 ]; do
    case $1 in -w|-o) out=$2; shift;; *.wav) out=$1;; esac
    shift
done
exec sox -D -n -r 16000 -c 1 -b 16 "$out" synth 0.6 sine {hz}
"""


class SpeakerSet(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        bin_dir = os.path.join(self.tmp.name, "bin")
        os.mkdir(bin_dir)
        for name, hz in (("espeak-ng", 300), ("flite", 500), ("text2wave", 700)):
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(STAND_IN.format(hz=hz))
            os.chmod(path, 0o755)
        self.log = os.path.join(self.tmp.name, "spoke.log")
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], SPOKE_LOG=self.log)

    def tearDown(self):
        self.tmp.cleanup()

    def render(self, name, *options):
        """Renders one short speech song of the report set; returns (speakers called,
        {stem: md5 of the stereo file})."""
        if os.path.exists(self.log):
            os.remove(self.log)
        out = os.path.join(self.tmp.name, name)
        subprocess.run(["/usr/bin/python3", DEVMIX, "--set", "report", "--kind", "speech", "--songs", "1",
                        "--seconds", "12", "--seed", "1201", "--out", out] + list(options),
                       env=self.env, check=True, stdout=subprocess.DEVNULL)
        song = os.path.join(out, os.listdir(out)[0])
        sums = {}
        for stem in ("mix.wav", "vocals.wav", "accompaniment.wav"):
            with open(os.path.join(song, stem), "rb") as f:
                sums[stem] = hashlib.md5(f.read()).hexdigest()
        with open(self.log) as f:
            called = {os.path.basename(line.strip()) for line in f}
        return called, sums

    def test_the_named_set_speaks_and_the_song_stays(self):
        own_called, own = self.render("own")
        self.assertEqual(own_called, {"flite"})
        same_called, same = self.render("same", "--speaker-set", "report")
        self.assertEqual((same_called, same), (own_called, own))
        for speaker_set, program in (("tune", "espeak-ng"), ("valid", "text2wave")):
            called, other = self.render(speaker_set, "--speaker-set", speaker_set)
            self.assertEqual(called, {program}, speaker_set)
            self.assertNotEqual(other["vocals.wav"], own["vocals.wav"], speaker_set)

    def test_voice_variety_is_refused_with_another_sets_speaker(self):
        run = subprocess.run(["/usr/bin/python3", DEVMIX, "--set", "tune", "--voice-variety", "--speaker-set", "report",
                              "--out", os.path.join(self.tmp.name, "refused")],
                             env=self.env, capture_output=True, text=True)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("--voice-variety varies the tuning set's voices only", run.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.tmp.name, "refused")))


if __name__ == "__main__":
    unittest.main()
