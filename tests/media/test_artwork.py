"""Checks of the editor's background artwork and the tool that renders it.

The geometry below is the editor's window layout, typed in here on purpose
rather than imported from the generator, so a slip in the generator's own
table shows up as lettering in the wrong place.
"""

import io
import pathlib
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import PIL
from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parents[2]
ARTWORK = ROOT / "resources/artwork/background.png"
TOOL = ROOT / "tools/artwork/make_artwork.py"
# The committed background was made with Debian 12's Pillow; with it, regenerating gives the same bytes.
COMMITTED_WITH_PILLOW = "9."

# Window geometry (x, y, w, h); the artwork is twice the window in each direction.
LARGE_KNOBS = {"REVERB": (44, 213, 200, 200), "LO-FI": (556, 213, 200, 200)}
SMALL_KNOB_XS = {"Input": 67, "PreDelay": 145, "Length": 224, "Width": 302,
                 "Preamp": 459, "Noise": 538, "Flutter": 616, "Output": 695}
SMALL_KNOB_Y, SMALL_KNOB_SIZE = 524, 38
LARGE_LABELS = [(84, 185, 120, 20), (596, 185, 120, 20)]
SELECTOR = (239, 111, 320, 44)
PHOTO_FRAME_ART = (474.1, 349.1, 651.9, 651.9)

LARGE_CAPTION_Y, SMALL_CAPTION_Y = 875, 1150

# The backdrop is black fading into teal, so its red channel stays near zero;
# lettering is white, light grey or pale teal and lifts red well above this.
LETTERING_RED = 40


def window_to_art(rect):
    return tuple(v * 2 for v in rect)


def small_knob(x):
    return (x, SMALL_KNOB_Y, SMALL_KNOB_SIZE, SMALL_KNOB_SIZE)


def centre_x_art(rect):
    return (rect[0] + rect[2] // 2) * 2


def control_boxes():
    """Artwork rectangles (name, x0, y0, x1, y1) that must show no lettering."""
    fx, fy, fw, fh = PHOTO_FRAME_ART
    boxes = [("photo frame", int(fx), int(fy), int(np.ceil(fx + fw)), int(np.ceil(fy + fh)))]
    rects = [("selector", SELECTOR)]
    rects += [(f"{n} knob", r) for n, r in LARGE_KNOBS.items()]
    rects += [(f"large label {i}", r) for i, r in enumerate(LARGE_LABELS)]
    for name, x in SMALL_KNOB_XS.items():
        rects.append((f"{name} knob", small_knob(x)))
        cx = x + SMALL_KNOB_SIZE // 2
        rects.append((f"{name} label", (cx - 34, SMALL_KNOB_Y - 18, 68, 18)))
    for name, r in rects:
        x, y, w, h = window_to_art(r)
        boxes.append((name, x, y, x + w, y + h))
    return boxes


def png_chunks(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, chunks = 8, []
    while pos < len(data):
        length, = struct.unpack(">I", data[pos:pos + 4])
        chunks.append((data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]))
        pos += 12 + length
    return chunks


class ArtworkTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = ARTWORK.read_bytes()
        with Image.open(ARTWORK) as im:
            cls.size, cls.mode = im.size, im.mode
            cls.rgb = np.asarray(im.convert("RGB"), dtype=np.int16)
        cls.lettering = cls.rgb[..., 0] > LETTERING_RED

    def ink_box(self, x0, y0, x1, y1):
        """Bounding box of lettering inside a search window, which must hold
        it whole (no lettering on the window's border)."""
        sub = self.lettering[y0:y1, x0:x1]
        self.assertTrue(sub.any(), f"no lettering in {(x0, y0, x1, y1)}")
        border = np.concatenate([sub[0], sub[-1], sub[:, 0], sub[:, -1]])
        self.assertFalse(border.any(), f"lettering runs out of {(x0, y0, x1, y1)}")
        rows, cols = np.nonzero(sub.any(axis=1))[0], np.nonzero(sub.any(axis=0))[0]
        return x0 + cols[0], y0 + rows[0], x0 + cols[-1] + 1, y0 + rows[-1] + 1

    def test_format_is_plain_8bit_rgb_1600x1200(self):
        self.assertEqual(self.size, (1600, 1200))
        self.assertEqual(self.mode, "RGB")
        chunks = png_chunks(self.data)
        ihdr = chunks[0][1]
        self.assertEqual(chunks[0][0], b"IHDR")
        self.assertEqual(ihdr[8:10], bytes([8, 2]), "bit depth 8, colour type 2")
        tags = {tag for tag, _ in chunks}
        self.assertLessEqual(tags, {b"IHDR", b"IDAT", b"IEND"},
                             "no text, time or other metadata chunks")
        self.assertLess(len(self.data), 1_000_000)

    def test_regenerating_reproduces_the_committed_bytes(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = pathlib.Path(tmp) / "background.png"
            subprocess.run([sys.executable, str(TOOL), "--out", str(out)], check=True,
                           stdout=subprocess.DEVNULL)
            fresh = out.read_bytes()
            if fresh != self.data and not PIL.__version__.startswith(COMMITTED_WITH_PILLOW):
                # Another Pillow (Debian 13's) compresses differently and rasterises text a shade
                # differently: the picture must still be the same but for edge antialiasing.
                ours = np.asarray(Image.open(io.BytesIO(self.data)).convert("RGB"), dtype=np.int16)
                theirs = np.asarray(Image.open(out).convert("RGB"), dtype=np.int16)
                changed = (np.abs(ours - theirs).max(axis=2) > 0).mean()
                self.assertLess(changed, 0.001,
                                "resources/artwork/background.png is stale: %.3f %% of its pixels "
                                "differ from what tools/artwork/make_artwork.py makes" % (100 * changed))
                return
        self.assertTrue(fresh == self.data,
                        "resources/artwork/background.png is stale or the tool is not "
                        "deterministic: rerun tools/artwork/make_artwork.py and compare")

    def test_no_lettering_under_controls_or_photo(self):
        for name, x0, y0, x1, y1 in control_boxes():
            with self.subTest(name):
                count = int(self.lettering[y0:y1, x0:x1].sum())
                self.assertEqual(count, 0, f"{count} lettering pixels under the {name}")

    def test_captions_centred_under_their_knobs_and_legible(self):
        cases = [(n, r, LARGE_CAPTION_Y, 180, 45, 12) for n, r in LARGE_KNOBS.items()]
        cases += [(n, small_knob(x), SMALL_CAPTION_Y, 76, 0, 9)
                  for n, x in SMALL_KNOB_XS.items()]
        for name, knob, cap_y, half_w, half_h, min_window_px in cases:
            with self.subTest(name):
                cx = centre_x_art(knob)
                knob_bottom = (knob[1] + knob[3]) * 2
                # search between the knob and the next thing below it
                y1 = 1200 if half_h == 0 else cap_y + half_h
                y0 = knob_bottom + 1 if half_h == 0 else cap_y - half_h
                bx0, by0, bx1, by1 = self.ink_box(cx - half_w, y0, cx + half_w, y1)
                self.assertLessEqual(abs((bx0 + bx1) / 2 - cx), 3, (bx0, bx1))
                self.assertLessEqual(abs((by0 + by1) / 2 - cap_y), 16, (by0, by1))
                # readable once the window draws the artwork at half size
                self.assertGreaterEqual((by1 - by0) / 2, min_window_px)
                self.assertGreaterEqual(int(self.rgb[by0:by1, bx0:bx1].min(axis=2).max()), 200,
                                        "caption is not light")

    def test_title_centred_and_wordmark_top_left(self):
        # title and descriptor: everything between the wordmark and the right margin
        tx0, ty0, tx1, ty1 = self.ink_box(340, 20, 1260, 222)
        self.assertLessEqual(abs((tx0 + tx1) / 2 - 800), 3)
        self.assertGreater(ty1 - ty0, 60, "expected two lines of title")
        wx0, wy0, wx1, wy1 = self.ink_box(10, 10, 340, 222)
        self.assertLess(wx0, 120)
        self.assertLess(wy1, 160)

    def test_teal_glow_towards_lower_middle(self):
        def mean(x0, y0, x1, y1):
            return self.rgb[y0:y1, x0:x1].reshape(-1, 3).mean(axis=0)
        # below the photo frame, between the two groups of small knobs
        r, g, b = mean(760, 1130, 840, 1190)
        self.assertGreater(g - r, 60)
        self.assertGreater(b - r, 60)
        for corner in [(0, 0, 40, 40), (1560, 0, 1600, 40)]:
            self.assertLess(mean(*corner).max(), 12, f"corner {corner} is not near black")
        self.assertGreater(mean(700, 1100, 900, 1200)[1], mean(700, 300, 900, 400)[1] + 40,
                           "the glow should rise from the bottom")


if __name__ == "__main__":
    unittest.main()
