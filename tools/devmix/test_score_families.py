#!/usr/bin/python3
"""Checks score_families.py's summary on two small reports of bv_sepeval's form: each
figure read from its own column, the families pooled over the sets, the losing songs, and
the songs with a one-second window the gate lowers by more than 1 dB."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from score_families import parse_report, parse_windows, summary, window_losses  # noqa: E402

HEADER = ("| method     | voc SDR | voc SIR | voc SAR | voc SI-SDR | acc SDR | acc SIR | acc SAR | acc SI-SDR |\n"
          "|------------|--------:|--------:|--------:|-----------:|--------:|--------:|--------:|-----------:|\n")


def report(songs, windows=None):
    """A bv_sepeval --data report: {(song, layout): eight figures}; with --windows, each
    song's table followed by its windows' line ({(song, layout): {window: SDR}})."""
    text = ""
    for (song, layout), figures in songs.items():
        text += "### %s (%s), dB\n\n%s| ours       | %s |\n\n" % (
            song, layout, HEADER, " | ".join("%.4f" % v for v in figures))
        if windows is not None:
            text += "windows ours:%s\n\n" % "".join(
                " %d=%.4f" % wv for wv in sorted(windows[(song, layout)].items()))
    # The mean over the songs closes a layout's report, without a windows line.
    return text + "### Mean over %d songs (mono), dB\n\n%s| ours       | %s |\n" % (
        len(songs), HEADER, " | ".join(["0.0000"] * 8))


class FamilySummary(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def parsed(self, name, songs, windows=None):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w") as f:
            f.write(report(songs, windows))
        return parse_report(path) if windows is None else (parse_report(path), parse_windows(path))

    def test_figures_pooled_over_sets_and_losses_listed(self):
        # Two sets of one family; every figure of a song differs, so a column read from
        # the wrong place, or a set left out of the pool, changes a printed figure.
        ungated_a = {("s1", "mono"): (6.0, 10.0, 8.0, 5.0, 11.0, 15.0, 13.0, 10.5),
                     ("s2", "mono"): (2.0, 6.0, 4.0, 1.0, 9.0, 14.0, 12.0, 8.5)}
        gated_a = {("s1", "mono"): (6.5, 11.0, 7.5, 5.25, 11.25, 15.5, 13.5, 10.75),
                   ("s2", "mono"): (1.75, 7.0, 3.0, 1.5, 9.5, 14.0, 12.0, 8.5)}
        ungated_b = {("s3", "mono"): (4.0, 9.0, 6.0, 3.0, 10.0, 12.0, 11.0, 9.0)}
        gated_b = {("s3", "mono"): (4.0, 9.5, 5.5, 3.75, 9.875, 12.0, 11.0, 9.0)}
        results = [(("a/muse", "a_muse", "muse"), self.parsed("ga", gated_a), self.parsed("ua", ungated_a)),
                   (("b/muse", "b_muse", "muse"), self.parsed("gb", gated_b), self.parsed("ub", ungated_b))]
        lines = summary(results)
        # Vocals SDR: (6 + 2 + 4) / 3 = 4 without the gate, (6.5 + 1.75 + 4) / 3 = 4.0833 with it;
        # the accompaniment 10 and 10.2083.
        self.assertIn("| muse | mono | 3 | 4.0000 | 4.0833 (+0.0833) | 10.0000 | 10.2083 (+0.2083) |", lines)
        # s2 loses vocals, s3 accompaniment; the largest vocals loss is s2's.
        self.assertIn("  a_muse s2 mono: -0.2500 +0.5000", lines)
        self.assertIn("  b_muse s3 mono: +0.0000 -0.1250", lines)
        self.assertNotIn("s1", " ".join(line for line in lines if line.startswith("  ")))
        self.assertIn("largest vocals loss: -0.2500 dB", lines)
        # The vocals' SIR, SAR and SI-SDR: mean differences (1 + 1 + 0.5) / 3, (-0.5 - 1 - 0.5) / 3
        # and (0.25 + 0.5 + 0.75) / 3.
        self.assertIn("| muse | mono | +0.0833 | +0.8333 | -0.6667 | +0.5000 |", lines)

    def test_a_song_scored_only_with_the_gate_is_left_out(self):
        gated = {("s1", "stereo"): (5.0,) * 8, ("s9", "stereo"): (1.0,) * 8}
        ungated = {("s1", "stereo"): (4.0,) * 8}
        lines = summary([(("a/timgm", "a_timgm", "timgm"), self.parsed("g", gated), self.parsed("u", ungated))])
        self.assertIn("| timgm | stereo | 1 | 4.0000 | 5.0000 (+1.0000) | 4.0000 | 5.0000 (+1.0000) |", lines)
        self.assertIn("largest vocals loss: 0.0000 dB", lines)

    def test_a_window_the_gate_lowers_by_more_than_a_db_is_listed(self):
        # s1's median does not move, but its window 7 loses 2.5 dB; s2 loses 0.75 dB in one
        # window (under the mark); s3's window 9 is scored with the gate only (left out),
        # its window 8 with both.
        songs = {("s1", "mono"): (5.0,) * 8, ("s2", "mono"): (4.0,) * 8, ("s3", "mono"): (3.0,) * 8}
        ungated_w = {("s1", "mono"): {5: 4.0, 6: 5.0, 7: 6.5}, ("s2", "mono"): {3: 4.0, 4: 4.5},
                     ("s3", "mono"): {8: 3.0}}
        gated_w = {("s1", "mono"): {5: 4.25, 6: 5.0, 7: 4.0}, ("s2", "mono"): {3: 3.25, 4: 4.5},
                   ("s3", "mono"): {8: 3.0, 9: -5.0}}
        gated, gated_windows = self.parsed("g", songs, gated_w)
        ungated, ungated_windows = self.parsed("u", songs, ungated_w)
        self.assertEqual(gated_windows, gated_w)
        self.assertEqual(ungated_windows, ungated_w)
        losses = window_losses("a_muse", gated_windows, ungated_windows)
        self.assertEqual(losses, [(-2.5, "a_muse", ("s1", "mono"), 7, 6.5, 4.0)])
        lines = summary([(("a/muse", "a_muse", "muse"), gated, ungated)], losses)
        self.assertIn("  a_muse s1 mono: 7 s 6.5000 4.0000 (-2.5000)", lines)
        self.assertIn("1 songs", lines)
        self.assertIn("largest vocals loss: 0.0000 dB", lines)   # no median moved


if __name__ == "__main__":
    unittest.main()
