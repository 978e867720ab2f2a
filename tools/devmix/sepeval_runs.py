"""bv_sepeval runs whose reports are kept per setting, for the scoring scripts."""
import hashlib
import os
import re
import subprocess
import sys
import tempfile


def add_run_arguments(ap):
    """The options every scoring script takes: bv_sepeval, where the reports go, the model
    folder, its --set overrides and how many runs go at once."""
    ap.add_argument("--bin", required=True, help="bv_sepeval")
    ap.add_argument("--out", required=True, help="folder for the reports")
    ap.add_argument("--model", default=os.path.join(os.path.dirname(__file__), "..", "..", "models", "2stems"))
    ap.add_argument("--set", action="append", default=[], dest="settings", metavar="KEY=VALUE")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)


def parse_run_args(ap, who):
    """Parses the command line and names the build the reports will belong to
    (args.build_tag), stopping with a message when bv_sepeval or the model folder is missing."""
    args = ap.parse_args()
    if not os.path.isfile(args.bin):
        sys.exit("%s: no bv_sepeval at %s" % (who, args.bin))
    if not os.path.isdir(args.model):
        sys.exit("%s: no model folder %s" % (who, args.model))
    args.build_tag = build_tag(args.bin, args.model)
    return args


def settings_tag(settings):
    """A folder name for a list of key=value settings ("model" for none)."""
    if not settings:
        return "model"
    text = " ".join(settings)
    return re.sub(r"[^A-Za-z0-9_.=-]", "_", text)[:60] + "-" + hashlib.sha1(text.encode()).hexdigest()[:8]


def without_gate(settings):
    """The settings of the run a gated one is set against: the same separation with the
    voice presence off, so that the two differ in the gate alone (the learned_presence_*
    settings act only through the gate and are left out, which lets every gate variant
    share one such run)."""
    return [s for s in settings if not s.split("=", 1)[0].strip().startswith("learned_presence")] + \
        ["learned_presence=none"]


def build_tag(bin_path, model):
    """Names what a report depends on besides the settings: the bv_sepeval executable, the
    libraries beside it and every file of the model folder but its notes, by a hash of
    their bytes."""
    h = hashlib.sha1()
    here = os.path.dirname(os.path.abspath(bin_path))
    files = [bin_path] + sorted(os.path.join(here, f) for f in os.listdir(here) if f.endswith(".so"))
    files += sorted(os.path.join(model, f) for f in os.listdir(model)
                    if os.path.isfile(os.path.join(model, f)) and not f.endswith(".md"))
    for path in files:
        h.update(os.path.basename(path).encode() + b"\0")
        with open(path, "rb") as f:
            h.update(f.read())
    return "build-" + h.hexdigest()[:10]


def run_kept(args, mode, folder, methods, settings, name, who, extra=()):
    """Runs args.bin on folder (mode "--data" or "--leak") with the methods, args.model,
    the --set settings and the extra options (["--decimals", "4"]), its report kept in
    args.out/<build>/<tag>/<name>-<place>.<methods>[.<extra>].txt (<build> from build_tag,
    <tag> from settings_tag, <place> from the folder's path); a report already there is
    reused, so a changed executable, library or model file is measured again, and so are
    other methods or options (args comes from parse_run_args). Returns the report's path."""
    # The folder's own place is in the name too: folders of one name elsewhere (the same
    # songs under another speaking voice, say) are other runs.
    place = hashlib.sha1(os.path.realpath(folder).encode()).hexdigest()[:8]
    parts = [name + "-" + place, methods.replace(",", "+")] + (["_".join(a.lstrip("-") for a in extra)] if extra else [])
    out = os.path.join(args.out, args.build_tag, settings_tag(settings), ".".join(parts) + ".txt")
    if os.path.exists(out):
        return out
    os.makedirs(os.path.dirname(out), exist_ok=True)
    cmd = [args.bin, mode, folder, "--methods", methods, "--model", args.model] + list(extra)
    for s in settings:
        cmd += ["--set", s]
    # Each run writes its own temporary file: two scripts side by side may measure the same
    # report at once (the run without the gate), and the second must not lose its output.
    fd, tmp = tempfile.mkstemp(prefix=os.path.basename(out) + ".", suffix=".tmp", dir=os.path.dirname(out))
    with os.fdopen(fd, "w") as f:
        if subprocess.run(cmd, stdout=f, stderr=subprocess.STDOUT).returncode != 0:
            sys.exit("%s: bv_sepeval failed on %s (its output: %s)" % (who, name, tmp))
    os.replace(tmp, out)
    return out


def report_lines(path, header):
    """Yields (the heading's match, the line) for every line under the headings of a
    bv_sepeval report that header matches."""
    section = None
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                section = header.match(line)
            elif section:
                yield section, line


def report_rows(path, header):
    """Yields (the heading's match, the row's stripped cells) for every row of the Markdown
    tables under the headings of a bv_sepeval report that header matches."""
    for section, line in report_lines(path, header):
        if line.startswith("| "):
            yield section, [c.strip() for c in line.strip().strip("|").split("|")]
