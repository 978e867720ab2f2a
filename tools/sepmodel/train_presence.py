#!/usr/bin/python3
"""Trains the separator's learned voice presence (models/2stems/README.md).

The network reads, per frame, the mean and the spread of the frame cues over about a
second (what `bv_sepeval --dump-presence` writes from a model folder that has a presence
network, any weights: its inputs do not depend on them) and says whether a voice is
there. Frames of developer songs are labelled from their stems: voice where the
vocals' energy in the frame is within --voice-db of the mix's, no voice where it is
below --silent-db (the frames between are left out). Frames of recordings with no
voice (--instrumental: recorded instrumentals, or the songs' accompaniment stems cut
as .wav files and measured with `bv_sepeval --leak`) are all "no voice".

    train_presence.py --songs PRESDIR:MIXDIR ... --instrumental PRESDIR ... \\
        [--valid-songs PRESDIR:MIXDIR ...] [--valid-instrumental PRESDIR ...] \\
        --hidden 12 --out models/2stems/presence.txt

The inputs are standardised while training and the scaling folded into the first
layer, so the file's weights read the raw inputs, as the separator gives them.
"""

import argparse
import glob
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "devmix"))
import wavio  # noqa: E402

FRAME_CUES = ["share", "level", "flux", "high", "high_rel", "ceps1", "ceps2", "ceps3", "ceps4", "ceps5", "ceps6",
              "voiced", "move", "height", "harmonic", "centre", "onset", "mix_onset",
              "syllable", "formant_mod", "vibrato", "hiss_onset", "high_flat", "off_peaks", "slow_swing", "fast_swing"]
NAMES = [n + s for s in ("_mean", "_dev", "_long") for n in FRAME_CUES]


def read_presence(path):
    with open(path, "rb") as f:
        count, fft, hop = struct.unpack("<3i", f.read(12))
        x = np.frombuffer(f.read(), dtype=np.float32)
    if count != len(NAMES) or x.size % count:
        raise SystemExit("%s: %d inputs, expected %d" % (path, count, len(NAMES)))
    return x.reshape(-1, count), fft, hop


def frame_energy(audio, frames, fft, hop):
    """Energy of frame t: samples [t*hop - (fft-hop), t*hop + hop) under a Hann window,
    summed over the channels (the separator's framing)."""
    x = np.asarray(audio, dtype=np.float64)
    if x.ndim == 1:
        x = x[:, None]
    pad = np.concatenate([np.zeros((fft - hop, x.shape[1])), x, np.zeros((fft * 2 + frames * hop, x.shape[1]))])
    win = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(fft) / fft)
    e = np.empty(frames)
    for t in range(frames):
        seg = pad[t * hop:t * hop + fft]
        e[t] = np.sum((seg * win[:, None]) ** 2)
    return e


LAYOUTS = ("stereo", "mono")


def song_samples(spec, voice_db, silent_db):
    pres_dir, mix_dir = spec.split(":", 1)
    xs, ys = [], []
    for song in sorted(os.listdir(mix_dir)):
        for layout in LAYOUTS:
            path = os.path.join(pres_dir, "%s_%s.presence" % (song, layout))
            if not os.path.exists(path):
                continue
            x, fft, hop = read_presence(path)
            folder = os.path.join(mix_dir, song, "mono" if layout == "mono" else "")
            voc = wavio.read_wav(os.path.join(folder, "vocals.wav")).T
            mix = wavio.read_wav(os.path.join(folder, "mix.wav")).T
            ev = frame_energy(voc, len(x), fft, hop)
            em = frame_energy(mix, len(x), fft, hop)
            ratio = 10 * np.log10((ev + 1e-12) / (em + 1e-12))
            y = np.full(len(x), -1.0)
            y[ratio > voice_db] = 1.0
            y[ratio < silent_db] = 0.0
            keep = y >= 0
            xs.append(x[keep])
            ys.append(y[keep])
    if not xs:
        raise SystemExit("no .presence files for the songs of " + spec)
    return np.concatenate(xs), np.concatenate(ys)


def instrumental_samples(pres_dir):
    xs = [read_presence(p)[0] for p in sorted(glob.glob(os.path.join(pres_dir, "*.presence")))
          if p.endswith(tuple("_%s.presence" % layout for layout in LAYOUTS))]
    if not xs:
        raise SystemExit("no .presence files in " + pres_dir)
    x = np.concatenate(xs)
    return x, np.zeros(len(x))


def gather(songs, instrumentals, voice_db, silent_db, instrumental_weight, voice_weight=1.0, leak_weight=0.0):
    xs, ys, ws = [], [], []
    for spec in songs:
        x, y = song_samples(spec, voice_db, silent_db)
        xs.append(x), ys.append(y), ws.append(np.ones(len(x)))
    for d in instrumentals:
        x, y = instrumental_samples(d)
        # A frame of an instrumental weighs the more, the louder its vocal estimate
        # against the mix's recent level: those frames are what the gate lets leak.
        loud = 10.0 ** x[:, NAMES.index("level_mean")].astype(np.float64)
        xs.append(x), ys.append(y), ws.append(instrumental_weight * (1.0 + leak_weight * loud))
    x, y, w = np.concatenate(xs), np.concatenate(ys), np.concatenate(ws)
    # Voice and no voice weigh alike overall (voice times --voice-weight: a missed
    # voice costs the vocals more than a kept instrument costs the accompaniment).
    total = w.sum()
    for c, share in ((0, 1.0), (1, voice_weight)):
        sel = y == c
        if sel.any():
            w[sel] *= share * 0.5 * total / w[sel].sum()
    return x.astype(np.float64), y, w / w.mean()


def forward(params, x):
    w1, b1, w2, b2 = params
    if w1 is None:
        return None, x @ w2 + b2
    h = np.maximum(0, x @ w1 + b1)
    return h, h @ w2 + b2


def loss_of(z, y, w):
    p = 1 / (1 + np.exp(-np.clip(z, -30, 30)))
    eps = 1e-7
    return float(np.mean(w * -(y * np.log(p + eps) + (1 - y) * np.log(1 - p + eps))))


def train(x, y, w, hidden, epochs, lr, seed, batch, l2, valid=None):
    rng = np.random.default_rng(seed)
    n, d = x.shape
    params = [None, None, None, None]
    if hidden > 0:
        params[0] = rng.normal(0, np.sqrt(2.0 / d), (d, hidden))
        params[1] = np.zeros(hidden)
        params[2] = rng.normal(0, np.sqrt(1.0 / hidden), hidden)
    else:
        params[2] = np.zeros(d)
    params[3] = 0.0
    m = [np.zeros_like(p) if p is not None else None for p in params[:3]] + [0.0]
    v = [np.zeros_like(p) if p is not None else None for p in params[:3]] + [0.0]
    step = 0
    for ep in range(epochs):
        order = rng.permutation(n)
        for i in range(0, n, batch):
            idx = order[i:i + batch]
            xb, yb, wb = x[idx], y[idx], w[idx]
            h, z = forward(params, xb)
            p = 1 / (1 + np.exp(-np.clip(z, -30, 30)))
            g = wb * (p - yb) / len(idx)
            grads = [None, None, None, None]
            if hidden > 0:
                grads[2] = h.T @ g + l2 * params[2]
                grads[3] = g.sum()
                gh = np.outer(g, params[2]) * (h > 0)
                grads[0] = xb.T @ gh + l2 * params[0]
                grads[1] = gh.sum(0)
            else:
                grads[2] = xb.T @ g + l2 * params[2]
                grads[3] = g.sum()
            step += 1
            for k in range(4):
                if grads[k] is None:
                    continue
                m[k] = 0.9 * m[k] + 0.1 * grads[k]
                v[k] = 0.999 * v[k] + 0.001 * grads[k] ** 2
                mh = m[k] / (1 - 0.9 ** step)
                vh = v[k] / (1 - 0.999 ** step)
                params[k] = params[k] - lr * mh / (np.sqrt(vh) + 1e-8)
        msg = "epoch %d: loss %.4f" % (ep + 1, loss_of(forward(params, x)[1], y, w))
        if valid is not None:
            msg += ", valid %.4f" % loss_of(forward(params, valid[0])[1], valid[1], valid[2])
        print(msg, flush=True)
    return params


def report(name, params, x, y):
    z = forward(params, x)[1]
    p = 1 / (1 + np.exp(-z))
    for c, what in ((1, "voice"), (0, "no voice")):
        sel = y == c
        if sel.any():
            q = np.percentile(p[sel], [10, 25, 50, 75, 90])
            print("%s %s frames %d: p at 10/25/50/75/90%% = %s" % (name, what, sel.sum(),
                                                                 " ".join("%.2f" % v for v in q)))


def carried_stereo(path, feats, hidden):
    """The stereo network of the weights file PATH as lines for the inputs FEATS: each
    unit keeps its weights by input name, the inputs it did not read get zero."""
    lines = open(path).read().splitlines()
    theirs = [f.strip() for line in lines if line.startswith("features =") for f in line.split("=", 1)[1].split(",")]
    missing = [f for f in theirs if f not in feats]
    if missing:
        raise SystemExit("%s: reads inputs this network has not: %s" % (path, ", ".join(missing)))
    units = [line for line in lines if line.startswith("stereo.unit")]
    if len(units) != hidden:
        raise SystemExit("%s: its stereo network has %d units, not %d" % (path, len(units), hidden))
    out = []
    for line in units:
        key, vals = line.split("=", 1)
        v = [float(t) for t in vals.split()]
        row = [0.0] * len(feats) + [v[-1]]
        for f, wv in zip(theirs, v[:-1]):
            row[feats.index(f)] = wv
        out.append("%s= %s\n" % (key, " ".join("%.7g" % t for t in row)))
    out += [line + "\n" for line in lines if line.startswith("stereo.output")]
    return out


def joined(paths, mono_only=False):
    """One weights file whose networks give the mean of the named files' networks' outputs
    before the sigmoid (their hidden units side by side, the output weights and bias
    divided by their count): an ensemble of runs of the same inputs, e.g. seeds. With
    mono_only the stereo network is the first file's as it is (units of weight zero in
    place of the others'), only the one-channel networks are averaged."""
    files = [open(p).read().splitlines() for p in paths]
    feats = [line for line in files[0] if line.startswith("features =")]
    for p, lines in zip(paths, files):
        if [line for line in lines if line.startswith("features =")] != feats:
            raise SystemExit("%s: reads other inputs than %s" % (p, paths[0]))
    out = ["# The learned voice presence's weights (format: models/2stems/README.md).\n",
           "# Joined by tools/sepmodel/train_presence.py %s: %s\n"
           % ("--join-mono" if mono_only else "--join", " ".join(os.path.basename(p) for p in paths)),
           "format_version = 1\n", feats[0] + "\n"]
    rows = {"stereo": [], "mono": []}
    outputs = {"stereo": [], "mono": []}
    for k, lines in enumerate(files):
        stereo_units = 0
        for line in lines:
            key, _, vals = line.partition("=")
            key = key.strip()
            for net in rows:
                if key.startswith(net + ".unit"):
                    stereo_units += net == "stereo"
                    if net == "mono" or k == 0 or not mono_only:
                        rows[net].append(vals.split())
                elif key == net + ".output":
                    outputs[net].append(vals.split())
        if mono_only and k > 0:   # this file's stereo units: zero (the output is the first file's)
            rows["stereo"] += [["0"] * len(rows["stereo"][0])] * stereo_units
    hidden = len(rows["stereo"])
    if hidden == 0 or len(rows["mono"]) != hidden:
        raise SystemExit("--join wants networks with hidden units")
    out.append("hidden = %d\n" % hidden)
    n = len(files)
    for net in ("stereo", "mono"):
        out += ["%s.unit%d = %s\n" % (net, j + 1, " ".join(r)) for j, r in enumerate(rows[net])]
        if net == "stereo" and mono_only:   # the first file's weights and bias as they stand
            first = outputs[net][0]
            out.append("%s.output = %s\n" % (net, " ".join(first[:-1] + ["0"] * (hidden - len(first) + 1) + first[-1:])))
            continue
        weights = [float(w) / n for o in outputs[net] for w in o[:-1]]
        bias = sum(float(o[-1]) for o in outputs[net]) / n
        out.append("%s.output = %s\n" % (net, " ".join("%.7g" % v for v in weights + [bias])))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--songs", action="append", default=[], help="PRESDIR:MIXDIR")
    ap.add_argument("--instrumental", action="append", default=[], help="PRESDIR of recordings with no voice")
    ap.add_argument("--valid-songs", action="append", default=[])
    ap.add_argument("--valid-instrumental", action="append", default=[])
    ap.add_argument("--voice-db", type=float, default=-20.0)
    ap.add_argument("--silent-db", type=float, default=-30.0)
    ap.add_argument("--instrumental-weight", type=float, default=1.0)
    ap.add_argument("--voice-weight", type=float, default=1.0)
    ap.add_argument("--leak-weight", type=float, default=0.0,
                    help="an instrumental frame weighs 1 + this times its vocal estimate's energy against the "
                         "mix's recent level (10^level_mean)")
    ap.add_argument("--features", default=",".join(NAMES))
    ap.add_argument("--hidden", type=int, default=12)
    ap.add_argument("--epochs", type=int, default=30)
    ap.add_argument("--lr", type=float, default=0.003)
    ap.add_argument("--batch", type=int, default=256)
    ap.add_argument("--l2", type=float, default=1e-4)
    ap.add_argument("--seed", type=int, default=5)
    ap.add_argument("--layout", choices=["both", "stereo", "mono"], default="both",
                    help="train on the stereo or the mono runs only (default both)")
    ap.add_argument("--mono-from", default=None,
                    help="a weights file (same features and hidden units, trained with --layout mono) "
                         "whose mono network replaces this one's")
    ap.add_argument("--stereo-from", default=None,
                    help="a weights file (same hidden units; its inputs among this one's) whose stereo network "
                         "replaces this one's, with weight zero on the inputs it does not read")
    ap.add_argument("--join", action="append", default=[],
                    help="instead of training: join these weights files (same inputs and hidden units each) into "
                         "one whose output is the mean of theirs before the sigmoid")
    ap.add_argument("--join-mono", action="append", default=[],
                    help="as --join for the one-channel networks; the stereo network is the first file's")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    if args.join or args.join_mono:
        if args.join and args.join_mono:
            raise SystemExit("--join or --join-mono, not both")
        with open(args.out, "w") as f:
            f.writelines(joined(args.join or args.join_mono, mono_only=bool(args.join_mono)))
        print("wrote " + args.out)
        return
    global LAYOUTS
    LAYOUTS = ("stereo", "mono") if args.layout == "both" else (args.layout,)

    feats = [f.strip() for f in args.features.split(",")]
    cols = [NAMES.index(f) for f in feats]
    x, y, w = gather(args.songs, args.instrumental, args.voice_db, args.silent_db, args.instrumental_weight,
                     args.voice_weight, args.leak_weight)
    x = x[:, cols]
    mean, std = x.mean(0), x.std(0) + 1e-6
    xn = (x - mean) / std
    valid = None
    if args.valid_songs or args.valid_instrumental:
        vx, vy, vw = gather(args.valid_songs, args.valid_instrumental, args.voice_db, args.silent_db,
                            args.instrumental_weight)
        valid = ((vx[:, cols] - mean) / std, vy, vw)
    print("training frames: %d (%d voice)" % (len(y), int(y.sum())), flush=True)
    params = train(xn, y, w, args.hidden, args.epochs, args.lr, args.seed, args.batch, args.l2, valid)
    report("train", params, xn, y)
    if valid is not None:
        report("valid", params, valid[0], valid[1])

    # Fold the standardisation into the first layer: w . (x - mean) / std + b.
    w1, b1, w2, b2 = params
    if args.hidden > 0:
        w1f = w1 / std[:, None]
        b1f = b1 - (mean / std) @ w1
        rows = ["%s.unit%d = %s" % ("{net}", j + 1, " ".join("%.7g" % v for v in list(w1f[:, j]) + [b1f[j]]))
                for j in range(args.hidden)]
        out = " ".join("%.7g" % v for v in list(w2) + [b2])
    else:
        w2f = w2 / std
        rows = []
        out = " ".join("%.7g" % v for v in list(w2f) + [b2 - (mean / std) @ w2])
    stereo = [r.format(net="stereo") + "\n" for r in rows] + ["stereo.output = %s\n" % out]
    if args.stereo_from:
        stereo = carried_stereo(args.stereo_from, feats, args.hidden)
    with open(args.out, "w") as f:
        f.write("# The learned voice presence's weights (format: models/2stems/README.md).\n")
        f.write("# Trained by tools/sepmodel/train_presence.py: %s\n" % " ".join(
            a if a.startswith("--") else os.path.basename(a.rstrip("/")) if "/" in a else a for a in sys.argv[1:]))
        f.write("format_version = 1\nfeatures = %s\nhidden = %d\n" % (", ".join(feats), args.hidden))
        f.writelines(stereo)
        if args.mono_from:
            mono = [line for line in open(args.mono_from) if line.startswith("mono.")]
            if len(mono) != len(rows) + 1:
                raise SystemExit("%s: its mono network does not match (%d rows)" % (args.mono_from, len(mono)))
            f.writelines(mono)
        else:
            for r in rows:
                f.write(r.format(net="mono") + "\n")
            f.write("mono.output = %s\n" % out)
    print("wrote " + args.out)


if __name__ == "__main__":
    main()
