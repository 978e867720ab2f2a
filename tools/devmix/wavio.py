"""WAV files and programs for the developer mixes: every program runs from an
argument vector, never through a shell; audio is float32 [channels, frames] at RATE."""

import struct
import subprocess
import sys

import numpy as np

RATE = 44100


def run(args):
    """Runs a program from an argument vector (never through a shell)."""
    res = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if res.returncode != 0:
        sys.exit("devmix: %s failed: %s" % (args[0], res.stderr.decode(errors="replace").strip()[-400:]))
    return res.stdout.decode(errors="replace") + res.stderr.decode(errors="replace")


def read_wav(path):
    """Any WAV that sox reads, as float32 [channels, frames] at RATE."""
    raw = run_bytes(["sox", path, "-t", "raw", "-r", str(RATE), "-e", "floating-point", "-b", "32",
                     "-L", "-"])
    chans = int(run_bytes(["soxi", "-c", path]).decode().split()[0])
    return np.frombuffer(raw, dtype="<f4").reshape(-1, chans).T.copy()


def run_bytes(args):
    res = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if res.returncode != 0:
        sys.exit("devmix: %s failed: %s" % (args[0], res.stderr.decode(errors="replace").strip()[-400:]))
    return res.stdout


def write_wav(path, x):
    """x: [channels, frames] float; written as 32-bit float WAV."""
    x = np.asarray(x, dtype="<f4")
    data = x.T.tobytes()
    with open(path, "wb") as f:
        # A float format chunk carries cbSize and is followed by a fact chunk.
        f.write(b"RIFF" + struct.pack("<I", 50 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHHH", 18, 3, x.shape[0], RATE, RATE * 4 * x.shape[0],
                                      4 * x.shape[0], 32, 0))
        f.write(b"fact" + struct.pack("<II", 4, x.shape[1]))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def fit(x, frames):
    out = np.zeros((x.shape[0], frames), dtype=np.float32)
    n = min(frames, x.shape[1])
    out[:, :n] = x[:, :n]
    return out
