#!/usr/bin/python3
"""Scores the sung-voice families against the separation without the voice presence.

    tools/devmix/score_families.py --bin BUILD/bin/bv_sepeval --out RESULTS [--jobs N]
        [--model FOLDER] [--set key=value]... [--families muse,timgm] FAMILIES...

FAMILIES are folders that tools/devmix/sung_families.sh rendered (OUTDIR of any WHICH);
every <family>/ folder in them that --families names (all by default) is scored with
bv_sepeval twice: as the model folder stands (with the --set settings) and with the same
settings but learned_presence = none (those of the gate left out). Each run's report is kept in
RESULTS/<build>/<tag>/<set>_<family>-<place>.ours.decimals_4.txt, <build> naming the executable
and the model folder's files, <tag> the settings and <place> the folder's path, so a later call with the same build,
model and settings scores nothing again.
Prints per family and layout the mean vocals and accompaniment SDR without the gate and
with it, the songs whose vocals or accompaniment lose anything to the gate, and the
largest such loss of vocals; then the mean differences of the vocals' other figures (SIR,
SAR, SI-SDR), which tell whether a difference in SDR comes from music the gate took out of
the vocals (SIR) or from the gate's own changes over time (SAR); and the songs with a
one-second window whose vocals SDR the gate lowers by more than 1 dB, each with its worst
window (bv_sepeval --windows): a phrase the gate takes out lowers the windows it sings in,
which the song's median over all windows can hide. The songs' figures are
read with four decimals (bv_sepeval --decimals 4): each figure rounded to two is up to
half a hundredth of a dB off, which moves a set's mean by more than the differences
between the means.
"""
import argparse
import concurrent.futures
import os
import re
import sys

from sepeval_runs import add_run_arguments, parse_run_args, report_lines, report_rows, run_kept, without_gate

SONG = re.compile(r"### (\S+) \((stereo|mono)\), dB")
WINDOW_LOSS_DB = 1.0   # a window losing more than this to the gate is listed


# The columns of a bv_sepeval --data report's rows, after the method.
FIGURES = ("voc SDR", "voc SIR", "voc SAR", "voc SI-SDR", "acc SDR", "acc SIR", "acc SAR", "acc SI-SDR")
VOC, ACC = 0, 4


def parse_report(path):
    """{(song, layout): its eight figures, in the order of FIGURES} of a bv_sepeval --data report."""
    scores = {}
    for song, cells in report_rows(path, SONG):
        if cells[0] == "ours":
            scores[song.groups()] = tuple(float(c) for c in cells[1:1 + len(FIGURES)])
    return scores


def parse_windows(path):
    """{(song, layout): {window: vocals SDR}} of a bv_sepeval --data --windows report (the
    lines "windows ours: 5=1.2363 6=4.2441 ..." after each song's table)."""
    windows = {}
    for song, line in report_lines(path, SONG):
        if line.startswith("windows ours:"):
            pairs = (cell.split("=") for cell in line.split(":", 1)[1].split())
            windows[song.groups()] = {int(w): float(v) for w, v in pairs}
    return windows


def window_losses(name, gated, ungated):
    """[(loss, name, song, window, SDR without the gate, with it)]: each song's worst window
    against no gate, where it loses more than WINDOW_LOSS_DB (windows scored in both runs)."""
    losses = []
    for song, after in sorted(gated.items()):
        before = ungated.get(song, {})
        common = [(after[w] - before[w], w) for w in after if w in before]
        if common:
            loss, w = min(common)
            if loss < -WINDOW_LOSS_DB:
                losses.append((loss, name, song, w, before[w], after[w]))
    return losses


def score(args, folder, name, settings):
    return run_kept(args, "--data", folder, "ours", settings, name, "score_families", ["--decimals", "4", "--windows"])


def mean(values):
    return sum(values) / len(values)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_run_arguments(ap)
    ap.add_argument("--families", help="comma-separated family names (muse, timgm, fluid, gmbank, opl3, musefull1..3)")
    ap.add_argument("sets", nargs="+", metavar="FAMILIES")
    args = parse_run_args(ap, "score_families")
    wanted = set(args.families.split(",")) if args.families else None
    folders = []
    for root in args.sets:
        if not os.path.isdir(root):
            sys.exit("score_families: no folder " + root)
        set_name = os.path.basename(os.path.normpath(root))
        for family in sorted(os.listdir(root)):
            if os.path.isdir(os.path.join(root, family)) and not family.startswith(".") and (not wanted or family in wanted):
                folders.append((os.path.join(root, family), "%s_%s" % (set_name, family), family))
    if not folders:
        sys.exit("score_families: no family folders in " + " ".join(args.sets))
    base = without_gate(args.settings)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [(f, pool.submit(score, args, f[0], f[1], args.settings), pool.submit(score, args, f[0], f[1], base))
                for f in folders]
        reports = [(f, a.result(), b.result()) for f, a, b in jobs]
    results = [(f, parse_report(a), parse_report(b)) for f, a, b in reports]
    windows = [loss for f, a, b in reports for loss in window_losses(f[1], parse_windows(a), parse_windows(b))]
    for line in summary(results, windows):
        print(line)


def summary(results, window_loss=()):
    """The report's lines for [((folder, set_family, family), gated scores, scores without
    the gate)], each family and layout pooled over the sets, and the songs' window losses
    (window_losses' rows)."""
    rows, losses = {}, []
    for (_, name, family), gated, ungated in results:
        for song, figures in sorted(gated.items()):
            if song not in ungated:
                continue
            before = ungated[song]
            rows.setdefault((family, song[1]), []).append((before, figures))
            if figures[VOC] < before[VOC] or figures[ACC] < before[ACC]:
                losses.append((figures[VOC] - before[VOC], figures[ACC] - before[ACC], name, song))
    # Per family and layout: the songs, and the means of every figure without the gate and with it.
    pooled = [(key, len(r), [[mean(column) for column in zip(*side)] for side in zip(*r)])
              for key, r in sorted(rows.items())]
    lines = ["| family | layout | songs | vocals, no gate | vocals | accompaniment, no gate | accompaniment |",
             "|---|---|---|---|---|---|---|"]
    for (family, layout), n, (before, after) in pooled:
        v0, v, a0, a = before[VOC], after[VOC], before[ACC], after[ACC]
        lines.append("| %s | %s | %d | %.4f | %.4f (%+.4f) | %.4f | %.4f (%+.4f) |"
                     % (family, layout, n, v0, v, v - v0, a0, a, a - a0))
    lines.append("\nsongs that lose to the gate (vocals, accompaniment SDR against no gate, dB):")
    for dv, da, name, song in sorted(losses):
        lines.append("  %s %s %s: %+.4f %+.4f" % (name, song[0], song[1], dv, da))
    lines.append("largest vocals loss: %.4f dB" % min([0.0] + [x[0] for x in losses]))
    lines += ["\nthe vocals' other figures, mean difference against no gate (dB):",
              "| family | layout | SDR | SIR | SAR | SI-SDR |", "|---|---|---|---|---|---|"]
    for (family, layout), _, (before, after) in pooled:
        d = tuple(after[i] - before[i] for i in range(VOC, VOC + 4))
        lines.append("| %s | %s | %+.4f | %+.4f | %+.4f | %+.4f |" % ((family, layout) + d))
    lines.append("\nsongs with a one-second window that loses more than %g dB of vocals SDR to the gate"
                 " (the worst window: its second, SDR without the gate and with it, dB):" % WINDOW_LOSS_DB)
    for loss, name, song, w, before, after in sorted(window_loss):
        lines.append("  %s %s %s: %d s %.4f %.4f (%+.4f)" % (name, song[0], song[1], w, before, after, loss))
    lines.append("%d songs" % len(window_loss))
    return lines


if __name__ == "__main__":
    main()
