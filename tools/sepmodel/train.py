#!/usr/bin/python3
"""Trains the separator's learned mask on developer mixes with known stems.

    bv_sepeval --data MIXES --methods ours --dump CUES     # the runtime's own cues
    tools/sepmodel/train.py --train CUES:MIXES [--train CUES2:MIXES2 ...] \\
        --out models/2stems/learned_mask.txt [--hidden 12]

Every .cues file (one song and layout, written by bv_sepeval --dump) holds, per STFT
frame, each cue's value for every bin. The target is the ideal ratio mask of the same
frame, |vocals|^2 / (|vocals|^2 + |accompaniment|^2) summed over the channels (or,
with --target magnitude, the same ratio of the square roots), from the song folder's
stems; bins are drawn in proportion to the mix magnitude, so loud
bins (which decide the SDR) count most. A network with one ReLU layer (or a logistic
regression with --hidden 0) learns the mask with a cross-entropy loss, one for stereo
songs and one for mono, and its weights are written in the model folder's format
(models/2stems/README.md), with the cue normalisation folded into the first layer.

Needs only numpy (Debian's python3-numpy).
"""

import argparse
import os
import struct
import sys

import numpy as np

# The cues the separator computes, in its order (LearnedFeatureNames in the library).
CUES = ["residual", "residual_near", "residual_prev", "residual_prev2", "level",
        "peak", "residual_peak", "onset", "offset", "frame_residual",
        "frequency", "centre", "balance", "centre_near", "frame_centre",
        "comb", "voiced", "hand_mask", "residual_next", "residual_glide",
        "residual_wide", "voiced_near", "voice_level", "onset_wide", "frame_onset"]
STEREO_ONLY = {"centre", "balance", "centre_near", "frame_centre"}
PITCH = {"comb", "voiced", "voiced_near", "voice_level"}


def read_wav(path):
    """The float WAV files devmix writes: returns [channels, frames] float32."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit("train: %s is not a WAV file" % path)
    pos, channels, fmt = 12, 1, 1
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt, channels = struct.unpack("<HH", body[:4])
        elif tag == b"data":
            if fmt != 3:
                sys.exit("train: %s: only float WAV files are read" % path)
            return np.frombuffer(body, dtype="<f4").reshape(-1, channels).T
        pos += 8 + size + (size & 1)
    sys.exit("train: %s has no data chunk" % path)


def stft_power(x, n, hop, frames):
    """Power spectra summed over the channels, framed as the separator frames them:
    frame t covers samples [t*hop - (n-hop), t*hop + hop)."""
    win = np.sqrt(0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / n)).astype(np.float32)
    total = (frames - 1) * hop + n
    out = np.zeros((frames, n // 2 + 1), dtype=np.float32)
    for ch in x:
        pad = np.zeros(total, dtype=np.float32)
        m = min(len(ch), total - (n - hop))
        pad[n - hop:n - hop + m] = ch[:m]
        idx = np.arange(n)[None, :] + hop * np.arange(frames)[:, None]
        spec = np.fft.rfft(pad[idx] * win, axis=1)
        out += (spec.real ** 2 + spec.imag ** 2).astype(np.float32)
    return out


def load_song(cue_path, song_dir, per_file, rng, low_hz, target_kind, weighting):
    with open(cue_path, "rb") as f:
        count, bins, n, hop = struct.unpack("<4i", f.read(16))
        raw = np.frombuffer(f.read(), dtype="<f4")
    if count != len(CUES):
        sys.exit("train: %s has %d cues, this script knows %d" % (cue_path, count, len(CUES)))
    frames = raw.size // (count * bins)
    cues = raw[:frames * count * bins].reshape(frames, count, bins)
    voc = stft_power(read_wav(os.path.join(song_dir, "vocals.wav")), n, hop, frames)
    acc = stft_power(read_wav(os.path.join(song_dir, "accompaniment.wav")), n, hop, frames)
    mix = np.sqrt(stft_power(read_wav(os.path.join(song_dir, "mix.wav")), n, hop, frames))
    if target_kind == "magnitude":
        voc, acc = np.sqrt(voc), np.sqrt(acc)
    target = voc / (voc + acc + 1e-12)
    low = int(np.ceil(low_hz * n / 44100.0))
    weight = mix.copy()
    weight[:, :low] = 0
    if weighting == "second":
        # The scores are medians over one-second windows, so a quiet second counts as
        # much as a loud one: every second of the mix gets the same total weight
        # (silent ones, 60 dB below the loudest, none).
        span = max(1, int(round(44100.0 / hop)))
        for s0 in range(0, frames, span):
            total = weight[s0:s0 + span].sum()
            weight[s0:s0 + span] /= total + 1e-30
        energy = np.array([mix[s0:s0 + span].sum() for s0 in range(0, frames, span)])
        quiet = energy < energy.max() * 1e-3
        for k, s0 in enumerate(range(0, frames, span)):
            if quiet[k]:
                weight[s0:s0 + span] = 0
    p = weight.ravel() / weight.sum()
    pick = rng.choice(p.size, size=per_file, p=p)
    t, b = pick // bins, pick % bins
    # The bin's magnitude against the song's mean (above the low cut), for --emphasis.
    rel = mix[t, b] / (mix[:, low:].mean() + 1e-12)
    return cues[t, :, b].astype(np.float32), target[t, b].astype(np.float32), rel.astype(np.float32)


def gather(pairs, layout, per_file, rng, low_hz, target_kind, weighting):
    """The drawn bins of every song of the sources: a source is CUEDIR:MIXDIR, or a
    samples file written by --save-samples (its bins drawn once, so the dumps can go)."""
    xs, ys, rs = [], [], []
    for source in pairs:
        if len(source) == 1:
            with np.load(source[0]) as f:
                if "x_" + layout not in f:
                    sys.exit("train: %s holds no %s samples" % (source[0], layout))
                xs.append(f["x_" + layout])
                ys.append(f["y_" + layout])
                rs.append(f["r_" + layout] if "r_" + layout in f else np.ones(len(ys[-1]), np.float32))
            continue
        cue_dir, data_dir = source
        for name in sorted(os.listdir(cue_dir)):
            suffix = "_%s.cues" % layout
            if not name.endswith(suffix):
                continue
            song = name[:-len(suffix)]
            song_dir = os.path.join(data_dir, song, "mono" if layout == "mono" else "")
            x, y, r = load_song(os.path.join(cue_dir, name), song_dir, per_file, rng, low_hz, target_kind, weighting)
            xs.append(x)
            ys.append(y)
            rs.append(r)
    if not xs:
        sys.exit("train: no %s cue files found" % layout)
    return np.concatenate(xs), np.concatenate(ys), np.concatenate(rs)


def describe(source):
    """The mix folders a source stands for."""
    if len(source) == 2:
        return source[1]
    with np.load(source[0]) as f:
        return ", ".join(str(v) for v in f["sources"]) if "sources" in f else source[0]


def train(x, y, hidden, epochs, rng, lr=3e-3, batch=4096, l2=1e-5, valid=None, weights=None):
    """Minibatch Adam on the cross-entropy to the soft target, each bin's term times
    its weight (none: all alike). Returns the weights on the standardised inputs.
    valid: (x, y) whose loss is printed after every epoch."""
    d = x.shape[1]
    if hidden > 0:
        params = [rng.normal(0, np.sqrt(2.0 / d), (hidden, d)).astype(np.float32),
                  np.zeros(hidden, np.float32),
                  rng.normal(0, np.sqrt(1.0 / hidden), hidden).astype(np.float32),
                  np.zeros(1, np.float32)]
    else:
        params = [np.zeros(d, np.float32), np.zeros(1, np.float32)]
    m = [np.zeros_like(p) for p in params]
    v = [np.zeros_like(p) for p in params]
    step = 0
    stride = max(1, len(x) // 200000)   # the printed train loss: every stride-th bin
    for epoch in range(epochs):
        order = rng.permutation(len(x))
        rate = lr * (0.5 ** (epoch * 3.0 / epochs))
        for s in range(0, len(x), batch):
            i = order[s:s + batch]
            xb, yb = x[i], y[i]
            if hidden > 0:
                w1, b1, w2, b2 = params
                a = xb @ w1.T + b1
                h = np.maximum(a, 0)
                z = h @ w2 + b2[0]
            else:
                w, b = params
                z = xb @ w + b[0]
            pred = 1 / (1 + np.exp(-np.clip(z, -30, 30)))
            g = (pred - yb) / len(xb)          # d loss / d z
            if weights is not None:
                g = g * weights[i]
            if hidden > 0:
                gw2 = h.T @ g
                gb2 = np.array([g.sum()])
                gh = np.outer(g, w2) * (a > 0)
                gw1 = gh.T @ xb
                gb1 = gh.sum(0)
                grads = [gw1 + l2 * w1, gb1, gw2 + l2 * w2, gb2]
            else:
                grads = [xb.T @ g + l2 * w, np.array([g.sum()])]
            step += 1
            for k, (p, gk) in enumerate(zip(params, grads)):
                m[k] = 0.9 * m[k] + 0.1 * gk
                v[k] = 0.999 * v[k] + 0.001 * gk * gk
                mh = m[k] / (1 - 0.9 ** step)
                vh = v[k] / (1 - 0.999 ** step)
                p -= (rate * mh / (np.sqrt(vh) + 1e-8)).astype(np.float32)
        if valid is not None:
            print("train:   epoch %d: train loss %.4f, valid loss %.4f" % (
                epoch + 1, loss(params, x[::stride], y[::stride], hidden)[0], loss(params, valid[0], valid[1], hidden)[0]),
                flush=True)
    return params


def predict(params, x, hidden):
    if hidden > 0:
        w1, b1, w2, b2 = params
        z = np.maximum(x @ w1.T + b1, 0) @ w2 + b2[0]
    else:
        z = x @ params[0] + params[1][0]
    return 1 / (1 + np.exp(-np.clip(z, -30, 30)))


def loss(params, x, y, hidden):
    p = np.clip(predict(params, x, hidden), 1e-6, 1 - 1e-6)
    return float(np.mean(-(y * np.log(p) + (1 - y) * np.log(1 - p)))), float(np.mean((p - y) ** 2))


def standardise(x):
    """Each input's mean and spread, to scale it by before training (fold() takes the
    scaling back into the first layer). An input that carries nothing in this layout
    (mono reads as centred) gets a spread that keeps its weight at zero."""
    mean, std = x.mean(0), x.std(0) + 1e-6
    std[x.std(0) < 1e-6] = 1e30
    return mean, std


def fold(params, mean, std, hidden):
    """Weights on the raw cues: w' = w / std, b' = b - w . (mean / std)."""
    if hidden > 0:
        w1, b1, w2, b2 = params
        w = w1 / std
        return [w, b1 - w @ mean, w2, b2]
    w, b = params
    wf = w / std
    return [wf, b - wf @ mean]


def fmt(values):
    return " ".join("%.7g" % v for v in values)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--train", action="append", required=True,
                    help="CUEDIR:MIXDIR or a samples file from --save-samples (repeatable)")
    ap.add_argument("--valid", action="append", default=[], help="the same, held out for the loss")
    ap.add_argument("--out", help="the weights file to write")
    ap.add_argument("--save-samples", metavar="FILE.npz",
                    help="only draw the bins of the --train songs (every cue) and save them for later runs")
    ap.add_argument("--hidden", type=int, default=12)
    ap.add_argument("--epochs", type=int, default=8)
    ap.add_argument("--per-file", type=int, default=150000, help="bins drawn per song and layout")
    ap.add_argument("--features", default=",".join(c for c in CUES if c not in PITCH))
    ap.add_argument("--low-hz", type=float, default=100.0, help="the model's low_cut_hz")
    ap.add_argument("--seed", type=int, default=5)
    ap.add_argument("--target", choices=["power", "magnitude"], default="power",
                    help="ratio mask of the stems' powers or of their magnitudes")
    ap.add_argument("--weighting", choices=["magnitude", "second"], default="magnitude",
                    help="draw bins by magnitude, or by magnitude within each second of the song")
    ap.add_argument("--emphasis", type=float, default=0.0,
                    help="weight each drawn bin's loss by its magnitude (against the song's mean) to this "
                         "power: above 0 loud bins count more than their share of the draw already gives them "
                         "(needs samples drawn by this version)")
    ap.add_argument("--bias-shift", type=float, nargs=2, default=(0.0, 0.0), metavar=("STEREO", "MONO"),
                    help="added to each network's output bias after training: above 0 a mask that keeps "
                         "more of the voice, below 0 a stricter one (chosen on the validation set)")
    args = ap.parse_args()
    feats = [f.strip() for f in args.features.split(",")]
    for f in feats:
        if f not in CUES:
            sys.exit("train: unknown feature %s" % f)
    pairs = [tuple(p.split(":", 1)) for p in args.train]
    valid = [tuple(p.split(":", 1)) for p in args.valid]
    rng = np.random.default_rng(args.seed)
    if args.save_samples:
        arrays = {}
        for layout in ("stereo", "mono"):
            arrays["x_" + layout], arrays["y_" + layout], arrays["r_" + layout] = gather(
                pairs, layout, args.per_file, rng, args.low_hz, args.target, args.weighting)
        arrays["sources"] = np.array([describe(p) for p in pairs])
        np.savez(args.save_samples, **arrays)
        print("train: wrote %s" % args.save_samples)
        return
    if not args.out:
        sys.exit("train: --out or --save-samples is needed")
    cols = [CUES.index(f) for f in feats]
    lines = ["# The learned mask's weights (format: models/2stems/README.md).",
             "# Trained by tools/sepmodel/train.py: --hidden %d --epochs %d --per-file %d --seed %d --target %s --weighting %s"
             " --emphasis %g --bias-shift %g %g" % (args.hidden, args.epochs, args.per_file, args.seed, args.target,
                                                    args.weighting, args.emphasis, args.bias_shift[0],
                                                    args.bias_shift[1]),
             "# on the songs of " + ", ".join(describe(p) for p in pairs),
             "format_version = 1",
             "features = " + ", ".join(feats),
             "hidden = %d" % args.hidden]
    for layout in ("stereo", "mono"):
        x, y, rel = gather(pairs, layout, args.per_file, rng, args.low_hz, args.target, args.weighting)
        weights = None
        if args.emphasis != 0:
            weights = rel ** args.emphasis
            weights = (weights / weights.mean()).astype(np.float32)
        x = x[:, cols]
        mean, std = standardise(x)
        xs = (x - mean) / std
        held = None
        if valid:
            xv, yv, _ = gather(valid, layout, args.per_file // 2, rng, args.low_hz, args.target, args.weighting)
            held = ((xv[:, cols] - mean) / std, yv)
        params = train(xs, y, args.hidden, args.epochs, rng, valid=held, weights=weights)
        msg = "%s: %d bins, train loss %.4f mse %.4f" % ((layout, len(x)) + loss(params, xs, y, args.hidden))
        if held is not None:
            msg += ", valid loss %.4f mse %.4f" % loss(params, held[0], held[1], args.hidden)
        print("train: " + msg, flush=True)
        folded = fold(params, mean, std, args.hidden)
        folded[-1] = folded[-1] + args.bias_shift[0 if layout == "stereo" else 1]
        if args.hidden > 0:
            w1, b1, w2, b2 = folded
            for j in range(args.hidden):
                lines.append("%s.unit%d = %s" % (layout, j + 1, fmt(list(w1[j]) + [b1[j]])))
            lines.append("%s.output = %s" % (layout, fmt(list(w2) + [b2[0]])))
        else:
            w, b = folded
            lines.append("%s.output = %s" % (layout, fmt(list(w) + [b[0]])))
    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("train: wrote %s" % args.out)


if __name__ == "__main__":
    main()
