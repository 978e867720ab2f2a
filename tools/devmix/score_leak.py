#!/usr/bin/python3
"""Scores folders of recorded instrumentals: the vocals stem's leak, per package and pooled.

    tools/devmix/score_leak.py --bin BUILD/bin/bv_sepeval --out RESULTS [--jobs N]
        [--model FOLDER] [--set key=value]... LEAKDIRS...

LEAKDIRS are folders that bench/separation/leak_set.sh cut (files named
<package>_<track>.wav). Each is measured with bv_sepeval --leak twice: as the model folder
stands (with the --set settings), beside REPET-SIM, and with the same settings but
learned_presence = none (those of the gate left out). The
reports are kept in RESULTS/<build>/<tag>/<folder>-<place>.<methods>.txt, <build> naming the
executable and the model folder's files, <tag> the settings and <place> the folder's path, so a later call with the
same build, model, settings and methods measures nothing again. Prints per layout, for
every package (a package in two folders counts as two), every folder and all of them
pooled: the energy mean of the vocals stem against the mix (10 log10 of the mean energy
ratio, in dB), the same without the gate and for REPET-SIM, the margin under REPET-SIM,
the mean of the files' dB and the loudest file, and marks the groups that miss -11 dB or a
4 dB margin.
"""
import argparse
import concurrent.futures
import math
import os
import re
import sys

from sepeval_runs import add_run_arguments, parse_run_args, report_rows, run_kept, without_gate

SECTION = re.compile(r"### Vocals stem of recordings with no voice \((stereo|mono)\)")
SUMMARY_ROWS = ("mean", "energy mean", "largest")
MARK_DB, MARGIN_DB = -11.0, 4.0


def parse_report(path):
    """{layout: {file: [dB per method column]}} of a bv_sepeval --leak report; n/a is nan."""
    rows = {}
    for section, cells in report_rows(path, SECTION):
        if cells[0] != "file" and cells[0] not in SUMMARY_ROWS:
            rows.setdefault(section.group(1), {})[cells[0]] = [float("nan") if c == "n/a" else float(c) for c in cells[1:]]
    return rows


def measure(args, folder, settings, methods):
    name = os.path.basename(os.path.normpath(folder))
    return run_kept(args, "--leak", folder, methods, settings, name, "score_leak")


def energy_mean(values):
    return 10.0 * math.log10(sum(10.0 ** (v / 10.0) for v in values) / len(values))


def print_group(name, files):
    """files: [(ours, no gate, repet-sim)] in dB."""
    ours, nogate, repet = ([f[i] for f in files] for i in range(3))
    em, rp = energy_mean(ours), energy_mean(repet)
    miss = em > MARK_DB or rp - em < MARGIN_DB
    print("| %s | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |%s" % (
        name, len(files), em, energy_mean(nogate), rp, rp - em, sum(ours) / len(ours), max(ours),
        " misses" if miss else ""))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_run_arguments(ap)
    ap.add_argument("folders", nargs="+", metavar="LEAKDIRS")
    args = parse_run_args(ap, "score_leak")
    names = [os.path.basename(os.path.normpath(f)) for f in args.folders]
    for folder in args.folders:
        if not os.path.isdir(folder):
            sys.exit("score_leak: no folder " + folder)
    if len(set(names)) != len(names):
        sys.exit("score_leak: two folders share a name; the reports are kept by name")

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [(name, pool.submit(measure, args, f, args.settings, "ours,repet-sim"),
                 pool.submit(measure, args, f, without_gate(args.settings), "ours"))
                for name, f in zip(names, args.folders)]
        results = [(name, parse_report(a.result()), parse_report(b.result())) for name, a, b in jobs]

    for layout in ("stereo", "mono"):
        packages, folders, pooled = {}, {}, []
        for name, gated, ungated in results:
            for file, cells in sorted(gated.get(layout, {}).items()):
                plain = ungated.get(layout, {}).get(file, [float("nan")])
                row = (cells[0], plain[0], cells[1])
                if any(math.isnan(v) for v in row):
                    continue  # a file this layout does not measure (one-channel files in stereo)
                packages.setdefault("%s: %s" % (name, file.split("_")[0]), []).append(row)
                folders.setdefault(name, []).append(row)
                pooled.append(row)
        if not pooled:
            continue
        print("\n%s: vocals stem against the mix, dB (misses: above %g dB, or less than %g dB under REPET-SIM)\n"
              % (layout, MARK_DB, MARGIN_DB))
        print("| group | files | energy mean | no gate | REPET-SIM | margin | mean | loudest |")
        print("|---|---|---|---|---|---|---|---|")
        for group in (packages, folders):
            for name, files in group.items():
                print_group(name, files)
        print_group("all", pooled)


if __name__ == "__main__":
    main()
