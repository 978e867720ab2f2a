#!/usr/bin/python3
"""Checks that the scoring scripts' kept reports answer the run that was asked for:
a stand-in bv_sepeval writes its arguments as its report and counts its runs."""
import argparse
import concurrent.futures
import glob
import os
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sepeval_runs import build_tag, run_kept, settings_tag, without_gate  # noqa: E402

FAKE = """#!/bin/sh
echo run >> "$(dirname "$0")/runs.log"
echo "$@"
"""

# A stand-in that answers only once a second run has started beside it (or after a minute).
FAKE_PAIR = """#!/bin/sh
d="$(dirname "$0")"
echo run >> "$d/runs.log"
n=0
while [ "$(wc -l < "$d/runs.log")" -lt 2 ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
echo "$@"
"""


class KeptReports(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = self.tmp.name
        self.bin = os.path.join(root, "bin", "bv_sepeval")
        os.makedirs(os.path.dirname(self.bin))
        with open(self.bin, "w") as f:
            f.write(FAKE)
        os.chmod(self.bin, os.stat(self.bin).st_mode | stat.S_IXUSR)
        model = os.path.join(root, "model")
        os.makedirs(model)
        with open(os.path.join(model, "separation.conf"), "w") as f:
            f.write("format_version = 1\n")
        self.args = argparse.Namespace(bin=self.bin, model=model, out=os.path.join(root, "out"),
                                       build_tag=build_tag(self.bin, model))
        self.folder = os.path.join(root, "leak-set")
        os.makedirs(self.folder)

    def tearDown(self):
        self.tmp.cleanup()

    def runs(self):
        with open(os.path.join(os.path.dirname(self.bin), "runs.log")) as f:
            return len(f.read().split())

    def report(self, methods, settings, extra=()):
        path = run_kept(self.args, "--leak", self.folder, methods, settings, "leak-set", "test", extra)
        with open(path) as f:
            return f.read().split()

    def test_each_method_list_and_setting_has_its_own_report(self):
        cases = [  # (methods, settings) in the order asked; none may answer with another's report
            ("ours", ["learned_presence=none"]),
            ("ours,repet-sim", ["learned_presence=none"]),
            ("ours,repet-sim", []),
            ("ours", []),
        ]
        for methods, settings in cases:
            words = self.report(methods, settings)
            self.assertEqual(words[words.index("--methods") + 1], methods)
            self.assertEqual([words[i + 1] for i, w in enumerate(words) if w == "--set"], settings)
        self.assertEqual(self.runs(), len(cases))

    def test_folders_of_one_name_in_two_places_each_get_their_own_report(self):
        # e.g. .../flite/round1 and .../festival/round1: the same songs spoken by two voices
        words = []
        for parent in ("flite", "festival"):
            folder = os.path.join(self.tmp.name, parent, "round1")
            os.makedirs(folder)
            path = run_kept(self.args, "--data", folder, "ours", [], "round1_fluid", "test")
            with open(path) as f:
                words.append(f.read().split())
        self.assertEqual([w[w.index("--data") + 1] for w in words],
                         [os.path.join(self.tmp.name, p, "round1") for p in ("flite", "festival")])
        self.assertEqual(self.runs(), 2)

    def test_extra_options_are_passed_and_get_their_own_report(self):
        plain = self.report("ours", [])
        precise = self.report("ours", [], ["--decimals", "4"])
        self.assertNotIn("--decimals", plain)
        self.assertEqual(precise[precise.index("--decimals") + 1], "4")
        self.assertEqual(self.report("ours", [], ["--decimals", "4"]), precise)
        self.assertEqual(self.runs(), 2)

    def test_the_same_run_again_is_read_back(self):
        first = self.report("ours,repet-sim", ["learned_presence_floor=0.1"])
        again = self.report("ours,repet-sim", ["learned_presence_floor=0.1"])
        self.assertEqual(first, again)
        self.assertEqual(self.runs(), 1)

    def test_a_changed_model_file_is_measured_again(self):
        self.report("ours", [])
        with open(os.path.join(self.args.model, "separation.conf"), "a") as f:
            f.write("learned_presence_floor = 0.1\n")
        self.args.build_tag = build_tag(self.bin, self.args.model)
        self.report("ours", [])
        self.assertEqual(self.runs(), 2)

    def test_a_failed_run_stops_and_keeps_no_report(self):
        with open(self.bin, "a") as f:
            f.write("exit 3\n")
        with self.assertRaises(SystemExit) as stop:
            self.report("ours", [])
        self.assertIn("bv_sepeval failed on leak-set", str(stop.exception.code))
        kept = os.path.join(self.args.out, self.args.build_tag, "model", "leak-set.ours.txt")
        self.assertFalse(os.path.exists(kept))
        # Asked again, it runs again rather than reading back the failed output.
        with self.assertRaises(SystemExit):
            self.report("ours", [])
        self.assertEqual(self.runs(), 2)

    def test_the_same_report_asked_twice_at_once_answers_both(self):
        # Two scoring scripts running side by side share the run without the gate: both
        # measure it, and neither may lose its report to the other's.
        with open(self.bin, "w") as f:
            f.write(FAKE_PAIR)
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            asked = [pool.submit(self.report, "ours", ["learned_presence=none"]) for _ in range(2)]
            first, second = [a.result() for a in asked]
        self.assertEqual(first, second)
        self.assertEqual(first[first.index("--set") + 1], "learned_presence=none")
        self.assertEqual(self.runs(), 2)
        self.assertEqual(glob.glob(os.path.join(self.args.out, "**", "*.tmp"), recursive=True), [])

    def test_both_scripts_set_the_gate_against_the_same_separation(self):
        # Each script runs the stand-in twice per folder; the settings it passed are in the
        # kept reports. A setting of the separation itself must reach both runs.
        families = os.path.join(self.tmp.name, "families")
        os.makedirs(os.path.join(families, "muse"))
        here = os.path.dirname(os.path.abspath(__file__))
        for script, folder in (("score_families.py", families), ("score_leak.py", self.folder)):
            subprocess.run([sys.executable, os.path.join(here, script), "--bin", self.bin, "--out", self.args.out,
                            "--model", self.args.model, "--jobs", "1", "--set", "learned_refine=none",
                            "--set", "learned_presence_floor=0.1", folder],
                           check=True, stdout=subprocess.DEVNULL)
        runs = set()
        for root, _, files in os.walk(self.args.out):
            for name in files:
                with open(os.path.join(root, name)) as f:
                    words = f.read().split()
                runs.add((words[1], tuple(words[i + 1] for i, w in enumerate(words) if w == "--set")))
        gated = ("learned_refine=none", "learned_presence_floor=0.1")
        ungated = ("learned_refine=none", "learned_presence=none")
        self.assertEqual(runs, {(families + "/muse", gated), (families + "/muse", ungated),
                                (self.folder, gated), (self.folder, ungated)})


class RunWithoutTheGate(unittest.TestCase):
    def test_only_the_gate_differs(self):
        cases = [  # (settings of the gated run, those of the run it is set against)
            ([], ["learned_presence=none"]),
            (["learned_presence_floor=0.1", "learned_presence_mono_veto=0"], ["learned_presence=none"]),
            (["learned_refine=none"], ["learned_refine=none", "learned_presence=none"]),
            (["learned_presence=other.txt", "mono_share=0.5", "presence_floor=0.1"],
             ["mono_share=0.5", "presence_floor=0.1", "learned_presence=none"]),
        ]
        for settings, expected in cases:
            self.assertEqual(without_gate(settings), expected, settings)
        # Every gate variant of the model as it stands shares one run without the gate,
        # the one kept before any setting was carried over.
        self.assertEqual(settings_tag(without_gate(["learned_presence_low=0.3"])),
                         settings_tag(["learned_presence=none"]))


if __name__ == "__main__":
    unittest.main()
