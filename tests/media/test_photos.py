#!/usr/bin/python3
"""The space photographs compiled into the plug-in.

Run from the repository root:
    /usr/bin/python3 -m unittest discover -s tests/media -p 'test_photos*.py'
"""

import importlib.util
import os
import re
import shutil
import struct
import tempfile
import unittest
import zlib

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PHOTO_DIR = os.path.join(ROOT, "resources", "photos")
RENDER_SCRIPT = os.path.join(ROOT, "tools", "photos", "render.py")

# The catalogue as the editor knows it: index order, name, photo edge in px.
# Kept here on its own (not imported from the render script) so a renamed or
# resized photo in the script shows up as a failure.
CATALOGUE = [
    ("Shallow Cave", 1200), ("Glacier Cathedral", 1024), ("Abandoned Shipyard", 1024),
    ("Airship Hangar", 1024), ("Desert Church Hall", 1024), ("Flooded Subway Platform", 1024),
    ("Empty Grain Silo", 1024), ("Old Water Reservoir", 1024), ("Concrete Stadium Tunnel", 1024),
    ("Graffiti Skate Bowl", 1024), ("Brick Alleyway", 1024), ("Rooftop Atrium", 1024),
    ("Railway Car Interior", 1024), ("Cargo Container", 1024), ("Boiler Room", 1024),
    ("Maintenance Shaft", 1024), ("Vinyl Listening Booth", 1024), ("Motel Bathroom", 1024),
    ("Carpeted Closet", 1024), ("Foam Whisper Room", 1024), ("Cardboard Box Fort", 1024),
    ("Shoe Box Practice Amp", 1024), ("Coffee Can Echo", 1024), ("Metal Lunch Pail", 1024),
    ("Plastic Bucket", 1024), ("Ceramic Pitcher", 1024), ("Glass Vase", 1024),
    ("Tin Can Telephone", 1024), ("Altoids Tin", 1024), ("Matchbox Chamber", 1024),
]
BUDGET_BYTES = 16 * 1000 * 1000
# Cheapest scene to re-render (a few tens of seconds on one thread).
REPRO_SCENE = "Cargo Container"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
FORBIDDEN_CHUNKS = {b"tEXt", b"zTXt", b"iTXt", b"tIME"}


def photo_path(name):
    return os.path.join(PHOTO_DIR, name.replace(" ", "_") + ".png")


def juce_resource_name(file_name):
    # JUCE's resource compiler: every character that cannot stand in a C++
    # identifier becomes "_".
    return re.sub(r"[^A-Za-z0-9_]", "_", file_name)


def read_chunks(path):
    """(type, data) of every chunk; fails on a bad signature, CRC or tail."""
    with open(path, "rb") as f:
        blob = f.read()
    if not blob.startswith(PNG_SIGNATURE):
        raise AssertionError("%s: not a PNG signature" % path)
    chunks, pos = [], len(PNG_SIGNATURE)
    while pos < len(blob):
        if pos + 12 > len(blob):
            raise AssertionError("%s: truncated chunk header" % path)
        length, ctype = struct.unpack(">I4s", blob[pos:pos + 8])
        data = blob[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", blob[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(ctype + data) & 0xFFFFFFFF != crc:
            raise AssertionError("%s: CRC mismatch in %r" % (path, ctype))
        chunks.append((ctype, data))
        pos += 12 + length
        if ctype == b"IEND":
            break
    if pos != len(blob):
        raise AssertionError("%s: bytes after IEND" % path)
    return chunks


def load_render_module():
    spec = importlib.util.spec_from_file_location("photo_render", RENDER_SCRIPT)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


class PhotoFilesTest(unittest.TestCase):
    def test_every_space_has_a_photo_the_editor_can_look_up(self):
        for index, (name, _) in enumerate(CATALOGUE):
            with self.subTest(index=index, name=name):
                path = photo_path(name)
                self.assertTrue(os.path.isfile(path), "missing %s" % path)
                self.assertEqual(juce_resource_name(os.path.basename(path)),
                                 name.replace(" ", "_") + "_png")

    def test_resource_names_follow_the_lookup_rule_for_awkward_names(self):
        cases = [
            ("Altoids Tin", "Altoids_Tin_png"),
            ("Flooded Subway Platform", "Flooded_Subway_Platform_png"),
            ("Shallow Cave", "Shallow_Cave_png"),
        ]
        for name, resource in cases:
            with self.subTest(name=name):
                self.assertEqual(juce_resource_name(os.path.basename(photo_path(name))), resource)

    def test_photos_are_plain_rgb_pngs_of_catalogue_size(self):
        for name, edge in CATALOGUE:
            path = photo_path(name)
            if not os.path.isfile(path):
                continue  # reported by the look-up test
            with self.subTest(name=name):
                chunks = read_chunks(path)
                self.assertEqual(chunks[0][0], b"IHDR")
                width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
                self.assertEqual((width, height), (edge, edge))
                self.assertEqual((depth, colour), (8, 2), "8-bit RGB without alpha expected")
                self.assertEqual(interlace, 0)
                types = {t for t, _ in chunks}
                self.assertFalse(types & FORBIDDEN_CHUNKS, "text/time chunks: %s" % (types & FORBIDDEN_CHUNKS))
                with Image.open(path) as img:
                    img.load()  # full decode: catches a broken IDAT stream
                    self.assertEqual((img.mode, img.size), ("RGB", (edge, edge)))

    def test_photos_are_not_blank(self):
        # A scene whose lights failed renders as a flat colour and still
        # passes every format check.
        for name, _ in CATALOGUE:
            path = photo_path(name)
            if not os.path.isfile(path):
                continue
            with self.subTest(name=name), Image.open(path) as img:
                small = img.convert("L").resize((64, 64))
                lo, hi = small.getextrema()
                self.assertGreater(hi - lo, 40, "almost uniform image")
                self.assertGreater(sum(small.getdata()) / 4096.0, 12, "almost black image")

    def test_all_photos_together_fit_the_budget(self):
        pngs = [f for f in os.listdir(PHOTO_DIR) if f.lower().endswith(".png")]
        expected = {os.path.basename(photo_path(n)) for n, _ in CATALOGUE}
        # a stray photo would be compiled in too and eat the budget
        self.assertEqual(set(pngs), expected)
        total = sum(os.path.getsize(os.path.join(PHOTO_DIR, f)) for f in pngs)
        self.assertLessEqual(total, BUDGET_BYTES, "photos take %d bytes" % total)


class RenderReproducibilityTest(unittest.TestCase):
    @unittest.skipUnless(os.path.exists("/usr/bin/povray"),
                         "POV-Ray is not installed (Debian package povray): cannot re-render")
    def test_rerendering_a_scene_gives_the_committed_pixels(self):
        render = load_render_module()
        work = tempfile.mkdtemp(prefix="photo-test-")
        try:
            render.render(REPRO_SCENE, work)
            fresh = os.path.join(work, REPRO_SCENE.replace(" ", "_") + ".png")
            with Image.open(fresh) as a, Image.open(photo_path(REPRO_SCENE)) as b:
                self.assertEqual(a.size, b.size)
                self.assertEqual(a.mode, b.mode)
                self.assertTrue(a.tobytes() == b.tobytes(),
                                "re-rendered %s differs from the committed photo" % REPRO_SCENE)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
