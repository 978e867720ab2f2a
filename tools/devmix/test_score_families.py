#!/usr/bin/python3
"""Checks score_families.py's summary on two small reports of bv_sepeval's form: each
figure read from its own column, the families pooled over the sets, the losing songs."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from score_families import parse_report, summary  # noqa: E402

HEADER = ("| method     | voc SDR | voc SIR | voc SAR | voc SI-SDR | acc SDR | acc SIR | acc SAR | acc SI-SDR |\n"
          "|------------|--------:|--------:|--------:|-----------:|--------:|--------:|--------:|-----------:|\n")


def report(songs):
    """A bv_sepeval --data report: {(song, layout): eight figures}."""
    text = ""
    for (song, layout), figures in songs.items():
        text += "### %s (%s), dB\n\n%s| ours       | %s |\n\n" % (
            song, layout, HEADER, " | ".join("%.4f" % v for v in figures))
    return text


class FamilySummary(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def parsed(self, name, songs):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w") as f:
            f.write(report(songs))
        return parse_report(path)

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


if __name__ == "__main__":
    unittest.main()
