#!/usr/bin/python3
"""Trains the separator's refining stage on developer mixes with known stems.

    bv_sepeval --data MIXES --model FOLDER --methods ours --dump CUES
    tools/sepmodel/train_refine.py --train CUES:MIXES [--train CUES2:MIXES2 ...] \\
        --out models/2stems/refine.txt

The refining stage sees the first stage's mask (the learned mask) around each bin:
the frames before and after, the bins below and above, the bins an octave down and up,
its averages over the frames so far, and a few cues of the bin itself
(models/2stems/README.md lists them). The dump holds that mask as the separator of
the model FOLDER computed it (<song>_<layout>.mask beside the cues), the stereo blend
with the one-channel network included, so the stage is trained on what it will see:
dump with the first stage the refining stage will run after, and train it again
whenever that stage or its cues change. The target, the drawing of bins and the
network are train.py's.

With --save-samples the drawn bins are kept, so the dumps can be deleted set by set.
"""

import argparse
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import train as base  # noqa: E402  (the stage-1 trainer's readers, network and writer)

# The refining stage's inputs, in the library's order (RefineFeatureNames).
REFINE = ["mask", "mask_prev", "mask_prev2", "mask_next", "mask_next2",
          "mask_below", "mask_below2", "mask_above", "mask_above2",
          "mask_prev_below", "mask_prev_above", "mask_next_below", "mask_next_above",
          "mask_area", "mask_half", "mask_double",
          "residual", "level", "frequency", "voiced",
          "mask_trail", "mask_trail_long", "mask_frame", "mask_triple",
          "mask_trail_vlong", "mask_hold", "mask_frame_trail",
          "mask_trail_wide", "mask_hold_long", "residual_trail", "voiced_trail"]

# The averages over the frames so far: memories of about 8, 43 and 172 frames, and the
# hold's decay per frame (as the library).
TRAIL_STEP, TRAIL_LONG_STEP, TRAIL_VLONG_STEP = 0.1175, 0.02299, 0.005797
HOLD_DECAY, HOLD_LONG_DECAY = 0.8825, 0.9770


def holding(m, decay=HOLD_DECAY):
    """The mask of every bin held at its recent peak, decaying by `decay` a frame."""
    out = np.empty_like(m)
    a = m[0].copy()
    for t in range(len(m)):
        a = np.maximum(m[t], np.float32(decay) * a) if t else a
        out[t] = a
    return out


def trailing(m, step):
    """The mask of every bin averaged over the frames so far, from the first frame's."""
    out = np.empty_like(m)
    a = m[0].copy()
    for t in range(len(m)):
        if t:
            a += np.float32(step) * (m[t] - a)
        out[t] = a
    return out


def refine_inputs(m, cues, t, b, low, top):
    """The refining stage's inputs at frames t and bins b (edges clamped, as in the library)."""
    frames, bins = m.shape

    def at(dt, db):
        return m[np.clip(t + dt, 0, frames - 1), np.clip(b + db, 0, bins - 1)]

    area = np.zeros(len(t), np.float32)
    for dt in range(-2, 3):
        for db in range(-2, 3):
            area += at(dt, db)
    cols = {
        "mask": at(0, 0), "mask_prev": at(-1, 0), "mask_prev2": at(-2, 0),
        "mask_next": at(1, 0), "mask_next2": at(2, 0),
        "mask_below": at(0, -1), "mask_below2": at(0, -2),
        "mask_above": at(0, 1), "mask_above2": at(0, 2),
        "mask_prev_below": at(-1, -1), "mask_prev_above": at(-1, 1),
        "mask_next_below": at(1, -1), "mask_next_above": at(1, 1),
        "mask_area": area / 25.0,
        "mask_half": m[t, b // 2], "mask_double": m[t, np.minimum(2 * b, bins - 1)],
        "mask_trail": trailing(m, TRAIL_STEP)[t, b], "mask_trail_long": trailing(m, TRAIL_LONG_STEP)[t, b],
        "mask_frame": m[:, low:top].mean(axis=1)[t], "mask_triple": m[t, np.minimum(3 * b, bins - 1)],
        "mask_trail_vlong": trailing(m, TRAIL_VLONG_STEP)[t, b], "mask_hold": holding(m)[t, b],
        "mask_frame_trail": trailing(m[:, low:top].mean(axis=1, keepdims=True), TRAIL_LONG_STEP)[t, 0],
        "mask_hold_long": holding(m, HOLD_LONG_DECAY)[t, b],
        "residual_trail": trailing(cues[:, base.CUES.index("residual"), :], TRAIL_STEP)[t, b],
        "voiced_trail": trailing(cues[:, base.CUES.index("voiced"), :1], TRAIL_LONG_STEP)[t, 0],
    }
    wide = m.copy()
    wide[:, 1:] = np.maximum(wide[:, 1:], m[:, :-1])
    wide[:, :-1] = np.maximum(wide[:, :-1], m[:, 1:])
    cols["mask_trail_wide"] = trailing(wide, TRAIL_LONG_STEP)[t, b]
    for name in ("residual", "level", "frequency", "voiced"):
        cols[name] = cues[t, base.CUES.index(name), b]
    return np.stack([cols[n] for n in REFINE], axis=1).astype(np.float32)


def load_song(cue_path, song_dir, per_file, rng, low_hz):
    with open(cue_path, "rb") as f:
        count, bins, n, hop = struct.unpack("<4i", f.read(16))
        raw = np.frombuffer(f.read(), dtype="<f4")
    if count != len(base.CUES):
        sys.exit("train_refine: %s has %d cues, this script knows %d" % (cue_path, count, len(base.CUES)))
    frames = raw.size // (count * bins)
    cues = raw[:frames * count * bins].reshape(frames, count, bins)
    mask_path = cue_path[:-len(".cues")] + ".mask"
    with open(mask_path, "rb") as f:
        head = struct.unpack("<3i", f.read(12))
        m = np.frombuffer(f.read(), dtype="<f4")
    if head != (bins, n, hop) or m.size != frames * bins:
        sys.exit("train_refine: %s does not go with %s" % (mask_path, cue_path))
    m = m.reshape(frames, bins)
    low = int(np.ceil(low_hz * n / 44100.0))
    top = min(bins, int(np.ceil(12000.0 * n / 44100.0)) + 1)   # where the networks run
    voc = base.stft_power(base.read_wav(os.path.join(song_dir, "vocals.wav")), n, hop, frames)
    acc = base.stft_power(base.read_wav(os.path.join(song_dir, "accompaniment.wav")), n, hop, frames)
    mix = np.sqrt(base.stft_power(base.read_wav(os.path.join(song_dir, "mix.wav")), n, hop, frames))
    target = voc / (voc + acc + 1e-12)
    weight = mix.copy()
    weight[:, :low] = 0
    weight[:, top:] = 0
    p = weight.ravel() / weight.sum()
    pick = rng.choice(p.size, size=per_file, p=p)
    t, b = pick // bins, pick % bins
    return refine_inputs(m, cues, t, b, low, top), target[t, b].astype(np.float32)


def gather(sources, layout, per_file, rng, low_hz):
    xs, ys = [], []
    for source in sources:
        if len(source) == 1:
            with np.load(source[0]) as f:
                xs.append(f["x_" + layout])
                ys.append(f["y_" + layout])
            continue
        cue_dir, data_dir = source
        suffix = "_%s.cues" % layout
        for name in sorted(os.listdir(cue_dir)):
            if not name.endswith(suffix):
                continue
            song = name[:-len(suffix)]
            song_dir = os.path.join(data_dir, song, "mono" if layout == "mono" else "")
            x, y = load_song(os.path.join(cue_dir, name), song_dir, per_file, rng, low_hz)
            xs.append(x)
            ys.append(y)
    if not xs:
        sys.exit("train_refine: no %s cues found" % layout)
    return np.concatenate(xs), np.concatenate(ys)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--train", action="append", required=True,
                    help="CUEDIR:MIXDIR or a samples file from --save-samples (repeatable)")
    ap.add_argument("--valid", action="append", default=[], help="the same, held out for the loss")
    ap.add_argument("--out", help="the weights file to write")
    ap.add_argument("--save-samples", metavar="FILE.npz")
    ap.add_argument("--hidden", type=int, default=12)
    ap.add_argument("--epochs", type=int, default=8)
    ap.add_argument("--per-file", type=int, default=150000)
    ap.add_argument("--features", default=",".join(REFINE))
    ap.add_argument("--low-hz", type=float, default=100.0)
    ap.add_argument("--seed", type=int, default=5)
    args = ap.parse_args()
    feats = [f.strip() for f in args.features.split(",")]
    for f in feats:
        if f not in REFINE:
            sys.exit("train_refine: unknown input %s" % f)
    sources = [tuple(p.split(":", 1)) for p in args.train]
    valid = [tuple(p.split(":", 1)) for p in args.valid]
    rng = np.random.default_rng(args.seed)
    if args.save_samples:
        arrays = {}
        for layout in ("stereo", "mono"):
            arrays["x_" + layout], arrays["y_" + layout] = gather(sources, layout, args.per_file, rng, args.low_hz)
        np.savez(args.save_samples, **arrays)
        print("train_refine: wrote %s" % args.save_samples)
        return
    if not args.out:
        sys.exit("train_refine: --out or --save-samples is needed")
    cols = [REFINE.index(f) for f in feats]
    lines = ["# The refining stage's weights (format: models/2stems/README.md).",
             "# Trained by tools/sepmodel/train_refine.py: --hidden %d --epochs %d --per-file %d --seed %d"
             % (args.hidden, args.epochs, args.per_file, args.seed),
             "# on the first stage the cues were dumped with",
             "format_version = 1",
             "features = " + ", ".join(feats),
             "hidden = %d" % args.hidden]
    for layout in ("stereo", "mono"):
        x, y = gather(sources, layout, args.per_file, rng, args.low_hz)
        x = x[:, cols]
        mean, std = base.standardise(x)
        xs = (x - mean) / std
        held = None
        if valid:
            xv, yv = gather(valid, layout, args.per_file // 2, rng, args.low_hz)
            held = ((xv[:, cols] - mean) / std, yv)
        params = base.train(xs, y, args.hidden, args.epochs, rng, valid=held)
        first = REFINE.index("mask")
        s1 = np.clip(x[:, first], 1e-6, 1 - 1e-6)
        msg = "%s: %d bins, train loss %.4f mse %.4f (first stage: loss %.4f mse %.4f)" % (
            (layout, len(x)) + base.loss(params, xs, y, args.hidden) +
            (float(np.mean(-(y * np.log(s1) + (1 - y) * np.log(1 - s1)))), float(np.mean((s1 - y) ** 2))))
        if held is not None:
            msg += ", valid loss %.4f mse %.4f" % base.loss(params, held[0], held[1], args.hidden)
        print("train_refine: " + msg, flush=True)
        folded = base.fold(params, mean, std, args.hidden)
        if args.hidden > 0:
            w1, b1, w2, b2 = folded
            for j in range(args.hidden):
                lines.append("%s.unit%d = %s" % (layout, j + 1, base.fmt(list(w1[j]) + [b1[j]])))
            lines.append("%s.output = %s" % (layout, base.fmt(list(w2) + [b2[0]])))
        else:
            w, b = folded
            lines.append("%s.output = %s" % (layout, base.fmt(list(w) + [b[0]])))
    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("train_refine: wrote %s" % args.out)


if __name__ == "__main__":
    main()
