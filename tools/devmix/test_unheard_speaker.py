#!/usr/bin/python3
"""A choir sung right after and under the speech of a voice the voice presence never
learned from (flite) keeps its vocals: the gate may not take the phrase for no voice.

    test_unheard_speaker.py BV_SEPEVAL MODEL_FOLDER

Renders one developer song (OPL-3's Choir Aahs with vibrato, spoken over by flite; the
song that lost 1.84 dB of vocals SDR in one channel when every network had heard only
espeak-ng speak), separates it with the model folder as it stands and with the gate left
out, and compares the vocals SDR of the song and of every one-second window, per layout.
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from score_families import VOC, WINDOW_LOSS_DB, parse_report, parse_windows, window_losses  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OPL3 = "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"
SONG_LOSS_DB = 0.1   # the song's vocals SDR may lose this much to the gate, no more


class UnheardSpeaker(unittest.TestCase):
    BIN = MODEL = None

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        songs = os.path.join(cls.tmp.name, "songs")
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "devmix.py"), "--set", "tune", "--speaker-set", "report",
                        "--soundfont", OPL3, "--kind", "choir", "--choir-program", "52", "--choir-speech",
                        "--choir-vibrato", "--out", songs, "--songs", "1", "--seconds", "30", "--seed", "41021"],
                       check=True, stdout=subprocess.DEVNULL)
        cls.reports = {}
        for name, extra in (("gated", []), ("ungated", ["--set", "learned_presence=none"])):
            path = os.path.join(cls.tmp.name, name + ".txt")
            with open(path, "w") as f:
                subprocess.run([cls.BIN, "--data", songs, "--model", cls.MODEL, "--methods", "ours", "--decimals", "4",
                                "--windows"] + extra, check=True, stdout=f)
            cls.reports[name] = path

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_song_keeps_its_vocals_in_each_layout(self):
        gated, ungated = (parse_report(self.reports[n]) for n in ("gated", "ungated"))
        self.assertEqual(sorted(layout for _, layout in gated), ["mono", "stereo"])
        for song, figures in gated.items():
            with self.subTest(layout=song[1]):
                self.assertGreater(ungated[song][VOC], 2.0, "the separation without the gate finds the choir")
                self.assertGreaterEqual(figures[VOC], ungated[song][VOC] - SONG_LOSS_DB)

    def test_no_sung_second_loses_more_than_a_db(self):
        gated, ungated = (parse_windows(self.reports[n]) for n in ("gated", "ungated"))
        for run in (gated, ungated):   # both layouts, the choir singing through most of the song
            self.assertEqual(sorted(layout for _, layout in run), ["mono", "stereo"])
            self.assertTrue(all(len(windows) > 20 for windows in run.values()))
        self.assertEqual(WINDOW_LOSS_DB, 1.0)
        self.assertEqual(window_losses("unheard speaker", gated, ungated), [])


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    UnheardSpeaker.BIN, UnheardSpeaker.MODEL = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
