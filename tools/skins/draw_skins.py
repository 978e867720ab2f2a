#!/usr/bin/env python3
"""Draws every picture that the program's skins name, in the program's dark palette (the
white dialogs' buttons in a light one), into resources/<TYPE>/<NAME>.png at 1x and
resources/<TYPE>/<NAME>@2x.png at 2x (the skins take the 2x picture at 200 %, so edges
and glyphs stay sharp), plus the program icon at its own sizes (ICON_LOGO@16, @24, @29,
@32). Run it from anywhere; it needs Python, and pango-view (Debian's pango1.0-tools)
with the Noto CJK fonts for the pictures that carry a text. Arguments: names to draw
(default: all).

Pictures of several states hold them side by side (normal, hover, pushed, disabled).
Shapes are drawn at 4x and reduced, which gives smooth edges without a drawing library.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# ---- palette ---------------------------------------------------------------------------
BG = (0x1A, 0x1B, 0x26, 255)        # window background
ROW = (0x1F, 0x21, 0x30, 255)       # rows, panels
ROW2 = (0x22, 0x24, 0x35, 255)      # second rows
HOVER = (0x2A, 0x2C, 0x3C, 255)
PRESS = (0x34, 0x36, 0x4A, 255)
BORDER = (0x3A, 0x3C, 0x50, 255)
TRACK = (0x44, 0x46, 0x5C, 255)     # an empty progress track, on rows, hovered or not
ACCENT = (0x7C, 0x5C, 0xFF, 255)    # purple
ACCENT_HI = (0x95, 0x7A, 0xFF, 255)
ACCENT_LO = (0x63, 0x48, 0xD6, 255)
TEXT = (0xE6, 0xE7, 0xEE, 255)
MUTED = (0x8A, 0x8C, 0xA0, 255)
DISABLED = (0x4A, 0x4C, 0x5C, 255)
RED = (0xE5, 0x48, 0x4D, 255)
GREEN = (0x3D, 0xD6, 0x8C, 255)
WHITE = (0xFF, 0xFF, 0xFF, 255)
LIGHT_BORDER = (0xD0, 0xD0, 0xD0, 255)  # the white dialogs' buttons
LIGHT_HOVER = (0xF2, 0xF2, 0xF5, 255)
LIGHT_PRESS = (0xE6, 0xE6, 0xEC, 255)
CLEAR = (0, 0, 0, 0)
SS = 4  # supersampling factor
SCALE = 1  # device pixels per logical pixel: 1 for NAME.png, 2 for NAME@2x.png


class Canvas:
    """An RGBA canvas of w x h logical pixels (SCALE device pixels each), drawn at SS x
    the final size. Drawing coordinates are logical pixels."""

    def __init__(self, w, h):
        self.k = SS * SCALE  # samples per logical pixel
        self.w, self.h = w * SCALE, h * SCALE
        self.W, self.H = w * self.k, h * self.k
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.W * self.H)]  # premultiplied

    def blend(self, x, y, c, cover=1.0):
        if x < 0 or y < 0 or x >= self.W or y >= self.H:
            return
        a = c[3] / 255.0 * cover
        p = self.px[y * self.W + x]
        for i in range(3):
            p[i] = c[i] / 255.0 * a + p[i] * (1 - a)
        p[3] = a + p[3] * (1 - a)

    def fill(self, inside, c, box=None):
        """Fills the points (in logical-pixel units) for which inside(x, y) is true."""
        k = self.k
        x0, y0, x1, y1 = box or (0, 0, self.W / k, self.H / k)
        for Y in range(max(0, int(y0 * k)), min(self.H, int(math.ceil(y1 * k)))):
            fy = (Y + 0.5) / k
            for X in range(max(0, int(x0 * k)), min(self.W, int(math.ceil(x1 * k)))):
                if inside((X + 0.5) / k, fy):
                    self.blend(X, Y, c)

    def round_rect(self, x0, y0, x1, y1, r, c):
        def inside(x, y):
            if x < x0 or x >= x1 or y < y0 or y >= y1:
                return False
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        self.fill(inside, c, (x0, y0, x1, y1))

    def ring_rect(self, x0, y0, x1, y1, r, width, c):
        def inside(x, y):
            if x < x0 or x >= x1 or y < y0 or y >= y1:
                return False
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            d = math.hypot(x - cx, y - cy)
            if r > 0 and (x < x0 + r or x > x1 - r) and (y < y0 + r or y > y1 - r):
                return r - width <= d <= r
            return x < x0 + width or x >= x1 - width or y < y0 + width or y >= y1 - width
        self.fill(inside, c, (x0, y0, x1, y1))

    def circle(self, cx, cy, r, c):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, c, (cx - r, cy - r, cx + r, cy + r))

    def ring(self, cx, cy, r, width, c):
        self.fill(lambda x, y: r - width <= math.hypot(x - cx, y - cy) <= r, c, (cx - r, cy - r, cx + r, cy + r))

    def line(self, xa, ya, xb, yb, width, c):
        dx, dy = xb - xa, yb - ya
        length2 = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / length2))
            return math.hypot(x - (xa + t * dx), y - (ya + t * dy)) <= width / 2
        pad = width
        self.fill(inside, c, (min(xa, xb) - pad, min(ya, yb) - pad, max(xa, xb) + pad, max(ya, yb) + pad))

    def polygon(self, pts, c):
        def inside(x, y):
            hit = False
            j = len(pts) - 1
            for i in range(len(pts)):
                (xi, yi), (xj, yj) = pts[i], pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self.fill(inside, c, (min(xs), min(ys), max(xs) + 1, max(ys) + 1))

    def text(self, x0, y0, h, text, c, size):
        """Lays a text of size px in the program's font (as the toolkit renders it, through
        pango) over the canvas, left at x0 and centred in the rows y0..y0 + h."""
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "text.png")
            subprocess.run(["pango-view", "-q", "--pixels", "--margin=0", "--background=transparent",
                            "--foreground=#%02X%02X%02X" % c[:3], "--font=Noto Sans CJK SC %dpx" % (size * SCALE),
                            "--hinting=slight", "-o", out, "--text", text], check=True)
            with open(out, "rb") as f:
                w, h_px, alpha = read_png_alpha(f.read())
        dx0 = int(round(x0 * SCALE))
        dy0 = int(round((y0 + h / 2) * SCALE - h_px / 2))
        for y in range(h_px):
            for x in range(w):
                a = alpha[y * w + x] / 255.0
                if a <= 0:
                    continue
                for sy in range(SS):
                    for sx in range(SS):
                        self.blend((dx0 + x) * SS + sx, (dy0 + y) * SS + sy, c, a)

    def png(self):
        rows = []
        for y in range(self.h):
            row = bytearray([0])
            for x in range(self.w):
                acc = [0.0] * 4
                for sy in range(SS):
                    base = (y * SS + sy) * self.W + x * SS
                    for sx in range(SS):
                        p = self.px[base + sx]
                        for i in range(4):
                            acc[i] += p[i]
                a = acc[3] / (SS * SS)
                if a <= 0:
                    row += bytes(4)
                    continue
                # Stored straight (PNG is not premultiplied).
                row += bytes(int(round(min(255, acc[i] / (SS * SS) / a * 255))) for i in range(3))
                row.append(int(round(a * 255)))
            rows.append(bytes(row))
        raw = zlib.compress(b"".join(rows), 9)

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def read_png_alpha(data):
    """The width, height and alpha samples of an 8-bit RGBA, non-interlaced PNG."""
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n, tag = struct.unpack(">I", data[pos:pos + 4])[0], data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if tag == b"IHDR":
            w, h, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and kind == 6 and interlace == 0, "not an 8-bit RGBA PNG"
        elif tag == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, prev, alpha = zlib.decompress(idat), w * 4, bytearray(w * 4), []
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, cc = prev[i], prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - cc
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - cc)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else cc)) & 0xFF
        alpha += list(line[3::4])
        prev = line
    return w, h, alpha


# ---- glyphs (drawn into a box x0, y0, size s) ----------------------------------------------
def glyph(cv, kind, x0, y0, s, c):
    cx, cy = x0 + s / 2, y0 + s / 2
    w = max(1.2, s / 10)
    k = s * 0.28
    if kind == "close":
        cv.line(cx - k, cy - k, cx + k, cy + k, w, c)
        cv.line(cx - k, cy + k, cx + k, cy - k, w, c)
    elif kind == "min":
        cv.line(cx - k, cy, cx + k, cy, w, c)
    elif kind == "max":
        cv.ring_rect(cx - k, cy - k, cx + k, cy + k, 1, w, c)
    elif kind == "restore":
        cv.ring_rect(cx - k + 2, cy - k, cx + k, cy + k - 2, 1, w, c)
        cv.ring_rect(cx - k, cy - k + 2, cx + k - 2, cy + k, 1, w, c)
    elif kind == "menu":
        for dy in (-k * 0.8, 0, k * 0.8):
            cv.line(cx - k, cy + dy, cx + k, cy + dy, w, c)
    elif kind == "down":
        cv.polygon([(cx - k, cy - k / 2), (cx + k, cy - k / 2), (cx, cy + k / 2)], c)
    elif kind == "up":
        cv.polygon([(cx - k, cy + k / 2), (cx + k, cy + k / 2), (cx, cy - k / 2)], c)
    elif kind == "right":
        cv.polygon([(cx - k / 2, cy - k), (cx - k / 2, cy + k), (cx + k / 2, cy)], c)
    elif kind == "left":
        cv.polygon([(cx + k / 2, cy - k), (cx + k / 2, cy + k), (cx - k / 2, cy)], c)
    elif kind == "check":
        cv.line(cx - k, cy, cx - k / 4, cy + k * 0.7, w * 1.2, c)
        cv.line(cx - k / 4, cy + k * 0.7, cx + k, cy - k * 0.7, w * 1.2, c)
    elif kind == "plus":
        cv.line(cx - k, cy, cx + k, cy, w, c)
        cv.line(cx, cy - k, cx, cy + k, w, c)
    elif kind == "play":
        cv.polygon([(cx - k * 0.7, cy - k), (cx - k * 0.7, cy + k), (cx + k, cy)], c)
    elif kind == "pause":
        cv.round_rect(cx - k * 0.8, cy - k, cx - k * 0.2, cy + k, 1, c)
        cv.round_rect(cx + k * 0.2, cy - k, cx + k * 0.8, cy + k, 1, c)
    elif kind == "stop":
        cv.round_rect(cx - k * 0.8, cy - k * 0.8, cx + k * 0.8, cy + k * 0.8, 1.5, c)
    elif kind == "folder":
        cv.round_rect(cx - k * 1.1, cy - k * 0.7, cx - k * 0.1, cy - k * 0.2, 1, c)
        cv.round_rect(cx - k * 1.1, cy - k * 0.45, cx + k * 1.1, cy + k * 0.9, 1.5, c)
    elif kind == "trash":
        cv.line(cx - k, cy - k * 0.7, cx + k, cy - k * 0.7, w, c)
        cv.ring_rect(cx - k * 0.7, cy - k * 0.5, cx + k * 0.7, cy + k, 1.5, w, c)
    elif kind == "note":  # audio
        cv.circle(cx - k * 0.4, cy + k * 0.6, k * 0.4, c)
        cv.line(cx, cy + k * 0.6, cx, cy - k, w, c)
        cv.line(cx, cy - k, cx + k * 0.7, cy - k * 0.6, w, c)
    elif kind == "film":  # video
        cv.ring_rect(cx - k * 1.1, cy - k * 0.8, cx + k * 1.1, cy + k * 0.8, 1.5, w, c)
        cv.polygon([(cx - k * 0.3, cy - k * 0.4), (cx - k * 0.3, cy + k * 0.4), (cx + k * 0.4, cy)], c)
    elif kind == "mic":
        cv.round_rect(cx - k * 0.35, cy - k, cx + k * 0.35, cy + k * 0.3, k * 0.35, c)
        cv.line(cx, cy + k * 0.55, cx, cy + k, w, c)
    elif kind == "gear":
        cv.ring(cx, cy, k * 0.95, w * 1.6, c)
        cv.circle(cx, cy, k * 0.3, c)
    elif kind == "tag":
        cv.polygon([(cx - k, cy - k), (cx + k * 0.2, cy - k), (cx + k, cy - k * 0.2), (cx - k * 0.2, cy + k), (cx - k, cy + k * 0.2)], c)
    elif kind == "globe":
        cv.ring(cx, cy, k, w, c)
        cv.line(cx - k, cy, cx + k, cy, w * 0.8, c)
        cv.line(cx, cy - k, cx, cy + k, w * 0.8, c)
    elif kind == "person":
        cv.circle(cx, cy - k * 0.45, k * 0.45, c)
        cv.round_rect(cx - k * 0.8, cy + k * 0.1, cx + k * 0.8, cy + k, k * 0.4, c)
    elif kind == "refresh":
        cv.ring(cx, cy, k * 0.9, w, c)
        cv.polygon([(cx + k * 0.5, cy - k * 1.2), (cx + k * 1.2, cy - k * 0.6), (cx + k * 0.3, cy - k * 0.3)], c)
    elif kind == "question":
        cv.ring(cx, cy, k * 1.1, w, c)
        cv.circle(cx, cy + k * 0.6, w * 0.7, c)
        cv.line(cx, cy + k * 0.25, cx, cy - k * 0.05, w, c)
        cv.ring(cx, cy - k * 0.35, k * 0.35, w, c)
    elif kind == "dot":
        cv.circle(cx, cy, k * 0.5, c)


STATE_FILL = [HOVER, PRESS, ACCENT_LO, ROW]  # normal, hover, pushed, disabled of plain buttons


def states_canvas(w, h, n=4):
    return Canvas(w * n, h)


def button(w, h, glyph_kind=None, strong=False, radius=4, glyph_size=None, flat=False, glyph_left=None):
    """A four-state button: a filled rounded rectangle (or nothing when flat) and a glyph,
    centred, or glyph_left pixels from the left edge when the button also shows a text."""
    cv = states_canvas(w, h)
    for i in range(4):
        x0 = i * w
        if strong:
            fill = [ACCENT, ACCENT_HI, ACCENT_LO, DISABLED][i]
        elif flat:
            fill = [None, HOVER, PRESS, None][i]
        else:
            fill = STATE_FILL[i]
        if fill:
            cv.round_rect(x0, 0, x0 + w, h, radius, fill)
        if glyph_kind:
            gs = glyph_size or min(w, h)
            col = [TEXT if strong else MUTED, WHITE, WHITE, DISABLED][i]
            gx = x0 + (glyph_left if glyph_left is not None else (w - gs) / 2)
            glyph(cv, glyph_kind, gx, (h - gs) / 2, gs, col)
    return cv


def light_button(w, h, radius=4):
    """A four-state button for the white dialogs: white (a light grey when hovered or
    pushed) inside a grey one-pixel ring; black text goes on it."""
    cv = states_canvas(w, h)
    looks = [(WHITE, LIGHT_BORDER), (LIGHT_HOVER, ACCENT_HI), (LIGHT_PRESS, ACCENT), (LIGHT_HOVER, LIGHT_BORDER)]
    for i, (fill, ring) in enumerate(looks):
        cv.round_rect(i * w, 0, i * w + w, h, radius, fill)
        cv.ring_rect(i * w, 0, i * w + w, h, radius, 1, ring)
    return cv


def drop_field(w, h):
    cv = states_canvas(w, h)
    looks = [(ROW, BORDER), (ROW2, HOVER), (HOVER, ACCENT), (ROW, BORDER)]
    for i, (fill, border) in enumerate(looks):
        cv.round_rect(i * w, 0, i * w + w, h, 12, fill)
        cv.ring_rect(i * w, 0, i * w + w, h, 12, 2 if i == 2 else 1, border)
    return cv


def panel(w, h, fill, border=None, radius=4, n=1):
    cv = states_canvas(w, h, n)
    for i in range(n):
        cv.round_rect(i * w, 0, i * w + w, h, radius, fill)
        if border:
            cv.ring_rect(i * w, 0, i * w + w, h, radius, 1, border)
    return cv


def item_states(w, h, fills, radius=4):
    """A row background of one state per fill (normal, hot, selected...); None is clear."""
    cv = states_canvas(w, h, len(fills))
    for i, fill in enumerate(fills):
        if fill:
            cv.round_rect(i * w, 0, i * w + w, h, radius, fill)
    return cv


def header(w, h, kind, title):
    """A panel's heading: its icon, and its title in white right of it."""
    cv = Canvas(w, h)
    glyph(cv, kind, 2, (h - 16) / 2, 16, MUTED)
    cv.text(28, 0, h, title, WHITE, 15)
    return cv


def solid(w, h, c):
    cv = Canvas(w, h)
    cv.fill(lambda x, y: True, c)
    return cv


def icon(size, kind, bg=None, fg=TEXT):
    cv = Canvas(size, size)
    if bg:
        cv.circle(size / 2, size / 2, size / 2, bg)
    glyph(cv, kind, size * 0.1, size * 0.1, size * 0.8, fg)
    return cv


def scrollbar(t=8, length=24):
    """A scroll-bar picture: rows of parts (arrow up, arrow down, thumb, rail), columns of
    states (normal, hover, pushed, disabled); each cell t x length or t x t."""
    cv = Canvas(t * 4, t * 2 + length * 2)
    for i in range(4):
        x0 = i * t
        col = [MUTED, TEXT, ACCENT_HI, DISABLED][i]
        glyph(cv, "up", x0, 0, t, col)
        glyph(cv, "down", x0, t, t, col)
        cv.round_rect(x0 + 1.5, 2 * t + 1, x0 + t - 1.5, 2 * t + length - 1, (t - 3) / 2,
                      [BORDER, MUTED, ACCENT, DISABLED][i])
        cv.round_rect(x0 + 2.5, 2 * t + length, x0 + t - 2.5, 2 * t + 2 * length, (t - 5) / 2, ROW)
    return cv


def progress_bar(w, h, fill):
    return panel(w, h, fill, radius=h / 2)


def slider_thumb(d=14):
    cv = states_canvas(d, d)
    for i in range(4):
        cv.circle(i * d + d / 2, d / 2, d / 2 - 0.5, [TEXT, WHITE, ACCENT_HI, DISABLED][i])
        cv.circle(i * d + d / 2, d / 2, d / 4, [ACCENT, ACCENT, WHITE, ROW][i])
    return cv


def checkbox(d=16, radio=False, focus=False):
    """Eight states: unchecked normal, hover, pushed, disabled; then checked."""
    cv = Canvas(d * 8, d)
    for i in range(8):
        x0 = i * d
        checked, st = i >= 4, i % 4
        ring = [BORDER, ACCENT_HI, ACCENT, DISABLED][st] if not focus else ACCENT_HI
        if radio:
            cv.ring(x0 + d / 2, d / 2, d / 2 - 0.5, 1.5, ring)
            if checked:
                cv.circle(x0 + d / 2, d / 2, d / 4, ACCENT if st != 3 else DISABLED)
        else:
            if checked:
                cv.round_rect(x0 + 0.5, 0.5, x0 + d - 0.5, d - 0.5, 3, ACCENT if st != 3 else DISABLED)
                glyph(cv, "check", x0 + 1, 1, d - 2, WHITE)
            else:
                cv.ring_rect(x0 + 0.5, 0.5, x0 + d - 0.5, d - 0.5, 3, 1.5, ring)
    return cv


# ---- the pictures, by resource type and name ------------------------------------------------
def caption_button(kind, strong=False):
    # Caption buttons: 28 x 28, flat until hovered; the close button turns red.
    cv = states_canvas(28, 28)
    for i in range(4):
        x0 = i * 28
        if i in (1, 2):
            cv.round_rect(x0, 0, x0 + 28, 28, 4, (RED if kind == "close" else HOVER) if i == 1 else (RED if kind == "close" else PRESS))
        glyph(cv, kind, x0 + 6, 6, 16, [MUTED, WHITE, WHITE, DISABLED][i])
    return cv


def link_icon(kind, colours=(MUTED, WHITE, WHITE, DISABLED), w=24, h=28, gs=20):
    """A link's icon in four states, at the left of a clear strip: the skin of a text
    link whose text starts after the icon (the strip's middle stretches, clear)."""
    cv = states_canvas(w, h)
    for i in range(4):
        glyph(cv, kind, i * w + 2, (h - gs) / 2, gs, colours[i])
    return cv


def logo(size):
    cv = Canvas(size, size)
    cv.round_rect(0, 0, size, size, size * 0.22, ACCENT)
    # A voice wave over the accompaniment's baseline.
    k = size / 32
    for i, hgt in enumerate((6, 12, 18, 12, 6)):
        x = size * 0.24 + i * size * 0.13
        cv.line(x, size / 2 - hgt * k, x, size / 2 + hgt * k, 2.6 * k, WHITE)
    return cv


def banner(w, h):
    """The import banner: an accent panel with a waveform split into two stems."""
    cv = Canvas(w, h)
    bands = 24
    for i in range(bands):
        t = i / (bands - 1)
        col = tuple(int(ACCENT_LO[c] + (ACCENT[c] - ACCENT_LO[c]) * t) for c in range(3)) + (255,)
        y0, y1 = h * i / bands, h * (i + 1) / bands + 0.5
        cv.round_rect(0, max(0, y0 - 10), w, min(h, y1 + 10), 10, col) if i in (0, bands - 1) else \
            cv.fill(lambda x, y, y0=y0, y1=y1: y0 <= y < y1 and 0 <= x < w, col, (0, y0, w, y1))
    # A symmetric waveform: the voice above the midline, the accompaniment below.
    mid = h / 2
    n = 38
    for i in range(n):
        x = w * 0.12 + i * (w * 0.76) / (n - 1)
        a = abs(math.sin(i * 0.55)) * 0.7 + 0.3 * abs(math.sin(i * 1.7 + 1))
        cv.line(x, mid - 4 - a * h * 0.28, x, mid - 4, 3.2, (255, 255, 255, 235))
        b = abs(math.cos(i * 0.35)) * 0.6 + 0.2
        cv.line(x, mid + 4, x, mid + 4 + b * h * 0.2, 3.2, (0xC9, 0xBC, 0xFF, 200))
    return cv


def pictures():
    P = {}
    # The toolkit's system skins.
    P["PNGSYSTEM"] = {
        "SYS_BORDER": panel(8, 8, CLEAR, BORDER, radius=0),
        "SYS_CHECKBOX": checkbox(), "SYS_RADIO": checkbox(radio=True),
        "SYS_FOCUS_CHECKBOX": checkbox(focus=True), "SYS_FOCUS_RADIO": checkbox(radio=True, focus=True),
        "SYS_DROPBTN": button(16, 16, "down", flat=True),
        "SYS_SCROLLBAR": scrollbar(),
        "SYS_TREE_CHECKBOX": checkbox(14), "SYS_TREE_TOGGLE": button(12, 12, "right", flat=True),
        "SYS_TREE_LINES": solid(4, 4, BORDER),
        "SYS_HEADER": panel(16, 24, ROW2, None, radius=0, n=4),
        "SYS_SPLIT_VERT": solid(4, 8, BORDER), "SYS_SPLIT_HORZ": solid(8, 4, BORDER),
        "SYS_PROG_BKGND": progress_bar(16, 6, ROW2), "SYS_PROG_BAR": progress_bar(16, 6, ACCENT),
        "SYS_VERT_PROG_BKGND": progress_bar(6, 16, ROW2), "SYS_VERT_PROG_BAR": progress_bar(6, 16, ACCENT),
        "SYS_SLIDER_THUMB": slider_thumb(),
        "SYS_TAB_PAGE": panel(16, 24, ROW, None, radius=3, n=4),
        "SYS_BTN_MINIMIZE": caption_button("min"), "SYS_BTN_RESTORE": caption_button("restore"),
        "SYS_BTN_CLOSE": caption_button("close"), "SYS_BTN_MAXIMIZE": caption_button("max"),
        "SYS_MENU_CHECK": icon(16, "check"), "SYS_MENU_ARROW": icon(16, "right", fg=MUTED),
        "SYS_MENU_SEP": solid(8, 1, BORDER), "SYS_MENU_BORDER": panel(12, 12, ROW, BORDER, radius=4),
        "SYS_MENU_SKIN": panel(16, 24, HOVER, None, radius=3, n=2),
        "SYS_ICONS": icon(16, "dot"), "SYS_WND_BKGND": solid(8, 8, BG),
        "SYS_BTN_PREV": button(20, 20, "left", flat=True), "SYS_BTN_NEXT": button(20, 20, "right", flat=True),
        "SYS_SPIN_DOWN": button(16, 10, "down", flat=True), "SYS_SPIN_UP": button(16, 10, "up", flat=True),
    }
    # The program's shared pictures.
    G = {
        "COLOR_WHITE": solid(4, 4, WHITE), "COLOR_GRAY": solid(4, 4, MUTED), "COLOR_GRAY_LIGHT": solid(4, 4, HOVER),
        "BG_MENU": panel(16, 16, ROW, BORDER, radius=4), "bg_menu_round": panel(24, 24, ROW, BORDER, radius=8),
        "bg_menu_item_round": panel(24, 24, HOVER, None, radius=4, n=2),
        "BG_CHECKBOX": checkbox(), "BG_RADIO": checkbox(radio=True), "BG_RADIO_FOCUS": checkbox(radio=True, focus=True),
        "BTN_COMBOBOX_PNG": button(20, 20, "down", flat=True), "BG_CBB_LISTITEM": panel(16, 24, HOVER, None, radius=3, n=2),
        "SCROLL_BAR": scrollbar(), "sb_no_bkgnd": scrollbar(),
        "BG_PROGRESS_EMPTY": progress_bar(16, 6, ROW2), "BG_PROGRESS_POS": progress_bar(16, 6, ACCENT),
        "BG_SLIDERBAR": progress_bar(16, 4, ROW2), "BG_POS_SLIDERBAR": progress_bar(16, 4, ACCENT),
        "BTN_SLIDERBAR": slider_thumb(),
        "BTN_NORMAL": button(24, 28), "BTN_STRONG": button(24, 28, strong=True),
        "BTN_DEGREE": slider_thumb(12), "BG_DEGREE_EMPTY": progress_bar(16, 4, ROW2),
        "BG_DEGREE_SELECT": progress_bar(16, 4, ACCENT_HI), "BG_DEGREE_POS": progress_bar(16, 4, ACCENT),
        "BG_SHADOWROUND": panel(32, 32, (0, 0, 0, 90), None, radius=12),
        "BG_SHADOWBORDER": panel(24, 24, BG, BORDER, radius=6),
        "BG_BORDER_GRAY": panel(12, 12, CLEAR, BORDER, radius=3),
        "BG_LINE_BOTTOM": solid(8, 2, BORDER), "BG_LINE_BOTTOM_GRAY_LIGHT": solid(8, 1, HOVER),
        "loading_dotted": icon(24, "refresh", fg=ACCENT), "loading_dotted_black": icon(24, "refresh", fg=MUTED),
        "btn_normal_v2": button(24, 32, radius=6), "btn_strong_v2": button(24, 32, strong=True, radius=6),
        "btn_normal_blackv2": button(24, 32, radius=6), "btn_strong_blackv2": button(24, 32, strong=True, radius=6),
        "bkg_load_fail": icon(48, "question", fg=MUTED), "bkg_load_fail_black": icon(48, "question", fg=MUTED),
        "btn_loadclose": caption_button("close"), "btn_loadclose_black": caption_button("close"),
        "ICON_YES": icon(40, "check", ACCENT, WHITE), "ICON_SUCCESS": icon(40, "check", GREEN, WHITE),
        "ICON_FAIL": icon(40, "close", RED, WHITE),
    }
    for suffix in ("", "_v3"):
        G["BTN_MAIN_CLOSE" + suffix] = caption_button("close")
        G["BTN_MAXIMIZE" + suffix] = caption_button("max")
        G["BTN_MINIMIZE" + suffix] = caption_button("min")
        G["BTN_RESTORE" + suffix] = caption_button("restore")
        G["BTN_MENU" + suffix] = caption_button("menu")
    for name, kind in (("main_close", "close"), ("max", "max"), ("min", "min"), ("restore", "restore"), ("menu", "menu"),
                       ("web", "globe"), ("customer", "person"), ("update", "refresh")):
        G["btn_%s_black" % name] = caption_button(kind)
    G["BTN_WEB"], G["BTN_CUSTOMER"], G["BTN_UPDATE"] = caption_button("globe"), caption_button("person"), caption_button("refresh")
    P["PNGGLOBAL"] = G

    P["PNG"] = {
        "FLOW_BG": panel(24, 24, ROW, BORDER, radius=8), "FLOW_MENU_ITEM": panel(24, 28, HOVER, None, radius=4, n=2),
        "FLOW_MENU_BG": panel(24, 24, ROW, BORDER, radius=6), "FLOW_MENU_ICON": icon(16, "menu", fg=MUTED),
        "TRAY_ITEM": panel(24, 28, HOVER, None, radius=4, n=2), "TRAY_BG": panel(24, 24, ROW, BORDER, radius=6),
        "BTN_SELECT_ACCOMP": button(56, 56, "note", radius=10, glyph_size=30),
        "BTN_SELECT_VOCALS": button(56, 56, "mic", radius=10, glyph_size=30),
        "BTN_ADD_FILE": button(112, 36, "plus", strong=True, radius=6, glyph_size=16, glyph_left=12),
        "BTN_ADD_FOLDER": button(112, 36, "folder", radius=6, glyph_size=16, glyph_left=12),
        # The start button shows its text only ("开始提取", "结束任务").
        "BTN_TASK_START_ALL": button(112, 36, strong=True, radius=6),
        "BTN_TASK_STOP_ALL": button(112, 36, "stop", radius=6, glyph_size=16),
        # The drop field: normal, hover, highlighted (a drag over it, shown as its pushed
        # and checked state) and disabled.
        "BTN_AREA_IDENTIFY_FILE": drop_field(48, 48),
        "IMG_AREA_UPLOAD": icon(48, "plus", HOVER, ACCENT_HI),
        "BTN_AREA_IDENTIFY_FILE_DROP": panel(48, 48, HOVER, ACCENT, radius=10),
        "IMG_DELIMITER": solid(1, 16, BORDER), "BKG_DARK": solid(8, 8, BG),
        "IMG_ID3TAG": header(164, 22, "tag", "ID3信息"), "IMG_SETTINGS": icon(20, "gear", fg=MUTED),
        "BKG_EDIT_INPUT": panel(16, 28, ROW2, BORDER, radius=4, n=4),
        "BKG_EDIT2_INPUT": panel(16, 28, ROW2, None, radius=4, n=4),
        "BTN_TASK_CLEAR": button(84, 36, "trash", flat=True, glyph_size=16, glyph_left=6),
        "BTN_TASK_START": button(28, 28, "play", flat=True, glyph_size=16),
        "BTN_TASK_PAUSE": button(28, 28, "pause", flat=True, glyph_size=16),
        "BTN_TASK_DELETE": button(28, 28, "close", flat=True, glyph_size=16),
        "BTN_OPEN_FOLDER": button(28, 28, "folder", flat=True, glyph_size=18),
        "BKG_DROPDOWN_BOX": panel(16, 28, ROW2, BORDER, radius=4, n=4),
        "BTN_DROPDOWN": button(32, 32, "down", flat=True, glyph_size=12),
        "BKG_DROPDOWN_ITEM": panel(16, 28, HOVER, None, radius=3, n=2),
        "BKG_DROPDOWN_ITEM_CHECK": item_states(16, 28, [None, HOVER, ACCENT_LO]),
        "BTN_SET_OUTPUT_DIR": button(28, 28, "folder", glyph_size=18),
        "BTN_SCROLLBAR": scrollbar(), "BKG_BLANK": solid(4, 4, CLEAR), "IMG_LINE": solid(8, 1, BORDER),
        "IMG_TASK_SUCCESS": icon(16, "check", GREEN, WHITE), "IMG_TASK_FAILED": icon(16, "close", RED, WHITE),
        "IMG_FINISHED": icon(48, "check", GREEN, WHITE), "IMG_FAILED": icon(48, "close", RED, WHITE),
        "BTN_PURPLE": button(24, 32, strong=True, radius=6), "BKG_PROGRESS": progress_bar(16, 6, TRACK),
        "IMG_PROGRESS": progress_bar(16, 6, ACCENT), "BKG_WHITE": solid(4, 4, ROW),
        "BTN_WHITE": light_button(24, 32, radius=6), "BTN_CLOSE_GREY": caption_button("close"),
        "BTN_HELP": button(20, 20, "question", flat=True),
    }
    P["dlg_main"] = {
        # The mode buttons show their text right of the glyph (50 px text padding).
        "btn_gnr_bkgnd": button(140, 44, "note", radius=8, glyph_size=20, glyph_left=18),
        "btn_gnr_vocal": button(140, 44, "mic", radius=8, glyph_size=20, glyph_left=18),
        "btn_supress_vocal": button(140, 44, "mic", radius=8, glyph_size=20, glyph_left=18),
        "btn_supress_bkgnd": button(140, 44, "note", radius=8, glyph_size=20, glyph_left=18),
        "sldr_full": progress_bar(16, 4, ACCENT), "sldr_empty": progress_bar(16, 4, ROW2), "sldr_thumb": slider_thumb(),
        "btn_up": button(16, 12, "up", flat=True), "btn_down": button(16, 12, "down", flat=True),
        "btn_close_task": button(28, 28, "stop", flat=True, glyph_size=18),
        "btn_restart_task": button(28, 28, "refresh", flat=True, glyph_size=16),
        "img_list_audio": icon(32, "note", HOVER, ACCENT_HI), "img_list_video": icon(32, "film", HOVER, ACCENT_HI),
        # The bottom bar's links and update button: an icon left of the text.
        "btn_weburl": link_icon("globe"), "btn_customer": link_icon("person"),
        "btn_update": link_icon("refresh", (ACCENT_HI, WHITE, WHITE, DISABLED)),
    }
    P["main_part_option"] = {
        "icon_audio": icon(20, "note", fg=ACCENT_HI), "icon_id3": icon(20, "tag", fg=ACCENT_HI),
        "icon_option": icon(20, "gear", fg=ACCENT_HI), "icon_video": icon(20, "film", fg=ACCENT_HI),
    }
    P["dlg_tip_initialize"] = {
        "bg_banner": banner(396, 120), "pgrs_empty": progress_bar(16, 6, LIGHT_PRESS),
        "pgrs_full": progress_bar(16, 6, ACCENT),
    }
    # The program icon, also drawn at the sizes windows and the caption ask for.
    P["ICON"] = {"ICON_LOGO": logo(64)}
    if SCALE == 1:
        for size in (16, 24, 29, 32):
            P["ICON"]["ICON_LOGO@%d" % size] = logo(size)
    return P


def main():
    global SCALE
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
    only = set(sys.argv[1:])
    count = 0
    for SCALE, suffix in ((1, ""), (2, "@2x")):
        for rtype, items in pictures().items():
            if SCALE != 1 and rtype == "ICON":
                continue  # icons are made at each size they are asked for
            folder = os.path.join(root, rtype)
            os.makedirs(folder, exist_ok=True)
            for name, cv in sorted(items.items()):
                if only and name not in only:
                    continue
                with open(os.path.join(folder, name + suffix + ".png"), "wb") as f:
                    f.write(cv.png())
                count += 1
    print("drew %d pictures into %s" % (count, os.path.normpath(root)))


if __name__ == "__main__":
    main()
