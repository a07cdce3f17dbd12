#!/usr/bin/python3
"""Render the editor's background artwork, resources/artwork/background.png.

The editor draws this 1600 x 1200 image stretched behind its controls, so at
the fixed 800 x 600 window every artwork pixel is half a window pixel. All
static lettering lives here; nothing of it may sit under a control, so the
keep-out boxes below are checked before the file is written.

Run by hand from the repository root and commit the result:

    /usr/bin/python3 tools/artwork/make_artwork.py

The output is byte-for-byte reproducible: no randomness, no timestamps and
no text chunks in the PNG.
"""

import argparse
import pathlib
import sys
import zlib
import struct

import numpy as np
from PIL import Image, ImageDraw, ImageFont

# --------------------------------------------------------------------------
# Layout, in window coordinates (x, y, w, h) unless marked as artwork.
# Everything drawn below is derived from this table.
# --------------------------------------------------------------------------
WINDOW_W, WINDOW_H = 800, 600
SCALE = 2                                   # artwork pixels per window pixel

LAYOUT = {
    #  name        knob rect (window)     caption      caption centre y (artwork)
    "reverb":   ((44, 213, 200, 200),   "REVERB",   875),
    "lofi":     ((556, 213, 200, 200),  "LO-FI",    875),
    "input":    ((67, 524, 38, 38),     "Input",    1150),
    "predelay": ((145, 524, 38, 38),    "PreDelay", 1150),
    "length":   ((224, 524, 38, 38),    "Length",   1150),
    "width":    ((302, 524, 38, 38),    "Width",    1150),
    "preamp":   ((459, 524, 38, 38),    "Preamp",   1150),
    "noise":    ((538, 524, 38, 38),    "Noise",    1150),
    "flutter":  ((616, 524, 38, 38),    "Flutter",  1150),
    "output":   ((695, 524, 38, 38),    "Output",   1150),
}
LARGE_LABELS = [(84, 185, 120, 20), (596, 185, 120, 20)]
SMALL_LABEL_W, SMALL_LABEL_H = 68, 18       # centred on the knob, right above it
SELECTOR = (239, 111, 320, 44)
PHOTO_FRAME_ART = (474.1, 349.1, 651.9, 651.9)   # artwork coordinates
PHOTO_CORNER_ART = 26.0

MARGIN_ART = 64                             # left inset of the maker's wordmark
TITLE_CAP_TOP_ART = 62                      # top of the title's capitals
KEEP_CLEAR_ART = 6                          # extra gap lettering keeps from any box

# Colours (sRGB 0..255)
BACKDROP = (0, 0, 0)
GLOW = (14, 150, 140)                       # teal
TEAL_LIGHT = (120, 214, 204)
WHITE = (255, 255, 255)
CAPTION_GREY = (222, 226, 226)

FONT_DIR = pathlib.Path("/usr/share/fonts/truetype/manrope")  # Debian: fonts-manrope

OUT_DEFAULT = pathlib.Path(__file__).resolve().parents[2] / "resources/artwork/background.png"

ART_W, ART_H = WINDOW_W * SCALE, WINDOW_H * SCALE


def art_rect(rect):
    x, y, w, h = rect
    return (x * SCALE, y * SCALE, w * SCALE, h * SCALE)


def knob_centre_x_art(rect):
    # the editor centres on knob x + w / 2 with integer division
    x, _, w, _ = rect
    return (x + w // 2) * SCALE


def keep_out_boxes():
    """Artwork rectangles (x0, y0, x1, y1) that lettering must stay clear of."""
    boxes = [PHOTO_FRAME_ART[:2] + (PHOTO_FRAME_ART[0] + PHOTO_FRAME_ART[2],
                                    PHOTO_FRAME_ART[1] + PHOTO_FRAME_ART[3])]
    rects = [SELECTOR] + LARGE_LABELS
    for knob, _, _ in LAYOUT.values():
        rects.append(knob)
        if knob[2] < 100:
            cx = knob[0] + knob[2] // 2
            rects.append((cx - SMALL_LABEL_W // 2, knob[1] - SMALL_LABEL_H,
                          SMALL_LABEL_W, SMALL_LABEL_H))
    for r in rects:
        x, y, w, h = art_rect(r)
        boxes.append((x, y, x + w, y + h))
    return boxes


# --------------------------------------------------------------------------
# Text
# --------------------------------------------------------------------------
def font(weight, size):
    path = FONT_DIR / f"Manrope-{weight}.ttf"
    if not path.exists():
        sys.exit(f"missing font {path}: install the Debian package fonts-manrope")
    return ImageFont.truetype(str(path), size)


def cap_height(f):
    _, top, _, bottom = f.getbbox("H", anchor="ls")
    return bottom - top


def text_mask(text, f, tracking):
    """Coverage mask (float 0..1) of tracked text, cropped to its ink.

    Returns (mask, baseline_row): the row of the mask that is the baseline.
    Glyphs are placed at their kerned positions plus `tracking` per letter.
    """
    pad = f.size
    width = int(f.getlength(text) + tracking * len(text)) + 2 * pad
    height = 3 * f.size
    img = Image.new("L", (width, height), 0)
    d = ImageDraw.Draw(img)
    baseline = 2 * f.size
    for i, ch in enumerate(text):
        x = pad + f.getlength(text[:i]) + tracking * i
        d.text((round(x), baseline), ch, font=f, fill=255, anchor="ls")
    x0, y0, x1, y1 = img.getbbox()
    mask = np.asarray(img.crop((x0, y0, x1, y1)), dtype=np.float32) / 255.0
    return mask, baseline - y0


class Canvas:
    def __init__(self, rgb):
        self.rgb = rgb                      # float32, H x W x 3, 0..255
        self.ink = []                       # artwork boxes of everything drawn on top

    def blend(self, mask, x0, y0, colour, opacity=1.0):
        h, w = mask.shape
        a = (mask * opacity)[..., None]
        region = self.rgb[y0:y0 + h, x0:x0 + w]
        region[:] = region * (1.0 - a) + np.asarray(colour, np.float32) * a
        self.ink.append((x0, y0, x0 + w, y0 + h))

    def text(self, text, f, colour, *, centre_x=None, left=None, cap_centre_y=None,
             cap_top=None, tracking=0.0):
        """Draw text with its ink centred on centre_x (or starting at left) and
        its capitals centred on cap_centre_y (or starting at cap_top)."""
        mask, base = text_mask(text, f, tracking)
        ch = cap_height(f)
        baseline = cap_centre_y + ch / 2 if cap_top is None else cap_top + ch
        y0 = int(round(baseline - base))
        x0 = int(round(centre_x - mask.shape[1] / 2)) if left is None else int(left)
        self.blend(mask, x0, y0, colour)
        return (x0, y0, x0 + mask.shape[1], y0 + mask.shape[0])


# --------------------------------------------------------------------------
# Backdrop
# --------------------------------------------------------------------------
def backdrop():
    y, x = np.mgrid[0:ART_H, 0:ART_W].astype(np.float32)
    # Main glow: a wide ellipse whose centre sits below the photo frame, so it
    # rises out of the bottom edge between the two groups of small knobs.
    cx, cy = ART_W / 2, ART_H * 0.93
    r2 = ((x - cx) / 620.0) ** 2 + ((y - cy) / 430.0) ** 2
    glow = np.exp(-r2 * 1.35)
    # A fainter, broader haze so the glow fades out instead of stopping.
    r2b = ((x - cx) / 1100.0) ** 2 + ((y - cy) / 760.0) ** 2
    haze = np.exp(-r2b * 1.6) * 0.22
    k = np.clip(glow * 0.62 + haze, 0.0, 1.0)[..., None]
    rgb = np.asarray(BACKDROP, np.float32) * (1 - k) + np.asarray(GLOW, np.float32) * k
    return rgb.astype(np.float32)


def to_uint8(rgb):
    # A fixed 4x4 ordered dither keeps the dark gradient free of bands without
    # adding the randomness (and PNG size) of noise.
    bayer = (np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]],
                      np.float32) + 0.5) / 16.0 - 0.5
    tile = np.tile(bayer, (ART_H // 4, ART_W // 4))[..., None]
    return np.clip(np.floor(rgb + 0.5 + tile), 0, 255).astype(np.uint8)


# --------------------------------------------------------------------------
# Artwork
# --------------------------------------------------------------------------
def draw_maker_mark(canvas, left, cap_top, size):
    """Fenwrack's mark: a ring with a level line through it (a pool seen from
    the side), then the name."""
    r = size / 2
    cx, cy = left + r, cap_top + size * 0.5
    n = int(size) + 8
    yy, xx = np.mgrid[0:n, 0:n].astype(np.float32)
    ox, oy = int(cx - n / 2), int(cy - n / 2)
    d = np.hypot(xx + ox + 0.5 - cx, yy + oy + 0.5 - cy)
    stroke = 4.0
    ring = np.clip(stroke / 2 - np.abs(d - (r - stroke / 2)) + 0.5, 0, 1)
    lower = np.clip(r - stroke - 3.0 - d + 0.5, 0, 1) * np.clip(yy + oy + 0.5 - cy + 0.5, 0, 1)
    mask = np.maximum(ring, lower)
    canvas.blend(mask, ox, oy, TEAL_LIGHT)


def render():
    canvas = Canvas(backdrop())

    # Maker's wordmark, top left, its capitals level with the title's.
    maker = font("Bold", 40)
    ch = cap_height(maker)
    mark = ch + 6
    draw_maker_mark(canvas, MARGIN_ART, TITLE_CAP_TOP_ART - 3, mark)
    canvas.text("Fenwrack", maker, WHITE, left=MARGIN_ART + mark + 14,
                cap_top=TITLE_CAP_TOP_ART, tracking=0.5)

    # Product title, centred above the selector.
    title = font("ExtraBold", 66)
    canvas.text("TARNHOLLOW", title, WHITE, centre_x=ART_W / 2,
                cap_top=TITLE_CAP_TOP_ART, tracking=16)
    sub = font("SemiBold", 22)
    sub_top = TITLE_CAP_TOP_ART + cap_height(title) + 34
    box = canvas.text("LO-FI CONVOLUTION REVERB", sub, TEAL_LIGHT, centre_x=ART_W / 2,
                      cap_top=sub_top, tracking=8.5)
    # hairlines either side of the descriptor
    rule_y = int(sub_top + cap_height(sub) / 2) - 1
    for x0, x1 in ((box[0] - 30 - 70, box[0] - 30), (box[2] + 30, box[2] + 30 + 70)):
        canvas.blend(np.ones((2, x1 - x0), np.float32), x0, rule_y, TEAL_LIGHT, 0.7)

    # Captions under the knobs.
    large = font("Bold", 38)
    small = font("SemiBold", 27)
    for knob, caption, cap_y in LAYOUT.values():
        if knob[2] >= 100:
            canvas.text(caption, large, WHITE, centre_x=knob_centre_x_art(knob),
                        cap_centre_y=cap_y, tracking=9)
        else:
            canvas.text(caption, small, CAPTION_GREY, centre_x=knob_centre_x_art(knob),
                        cap_centre_y=cap_y, tracking=1)

    for ink in canvas.ink:
        for box in keep_out_boxes():
            if (ink[0] < box[2] + KEEP_CLEAR_ART and box[0] - KEEP_CLEAR_ART < ink[2] and
                    ink[1] < box[3] + KEEP_CLEAR_ART and box[1] - KEEP_CLEAR_ART < ink[3]):
                sys.exit(f"lettering at {ink} runs into the control area {box}")
        if ink[0] < 0 or ink[1] < 0 or ink[2] > ART_W or ink[3] > ART_H:
            sys.exit(f"lettering at {ink} leaves the artwork")

    return to_uint8(canvas.rgb)


def png_bytes(rgb):
    """Minimal PNG: IHDR, one IDAT, IEND. Written by hand so no encoder adds
    metadata and the bytes depend only on the pixels and zlib."""
    h, w, _ = rgb.shape
    raw = bytearray()
    prev = np.zeros(w * 3, np.int16)
    for row in rgb.reshape(h, w * 3).astype(np.int16):
        # PNG "up" filter: the backdrop changes slowly down the image
        raw.append(2)
        raw += ((row - prev) & 0xFF).astype(np.uint8).tobytes()
        prev = row

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)   # 8-bit, colour type 2 (RGB)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("-o", "--out", type=pathlib.Path, default=OUT_DEFAULT)
    args = ap.parse_args()
    data = png_bytes(render())
    args.out.parent.mkdir(parents=True, exist_ok=True)
    args.out.write_bytes(data)
    print(f"{args.out}: {ART_W}x{ART_H}, {len(data)} bytes")


if __name__ == "__main__":
    main()
