#!/usr/bin/python3
"""Render the space photographs from tools/photos/scenes into resources/photos.

    tools/photos/render.py                      # all 30 spaces
    tools/photos/render.py "Glass Vase" Matchbox_Chamber
    tools/photos/render.py --size 256 --out /tmp/preview Boiler_Room
    tools/photos/render.py --sheet              # contact sheet from the PNGs

The same scene always gives the same pixels: POV-Ray runs on one thread with
fixed, unjittered antialiasing, and nothing in the scenes is seeded from the
clock. The PNGs are 8-bit RGB without ancillary text or time chunks, so the
bytes only change when a scene does.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PHOTO_DIR = os.path.join(ROOT, "tools", "photos")
SCENE_DIR = os.path.join(PHOTO_DIR, "scenes")
OUT_DIR = os.path.join(ROOT, "resources", "photos")
SHEET = os.path.join(ROOT, "docs", "photos-contact-sheet.jpg")

# Catalogue order; the editor looks a photo up by the name with blanks as "_".
SPACES = [
    "Shallow Cave", "Glacier Cathedral", "Abandoned Shipyard", "Airship Hangar",
    "Desert Church Hall", "Flooded Subway Platform", "Empty Grain Silo",
    "Old Water Reservoir", "Concrete Stadium Tunnel", "Graffiti Skate Bowl",
    "Brick Alleyway", "Rooftop Atrium", "Railway Car Interior", "Cargo Container",
    "Boiler Room", "Maintenance Shaft", "Vinyl Listening Booth", "Motel Bathroom",
    "Carpeted Closet", "Foam Whisper Room", "Cardboard Box Fort",
    "Shoe Box Practice Amp", "Coffee Can Echo", "Metal Lunch Pail",
    "Plastic Bucket", "Ceramic Pitcher", "Glass Vase", "Tin Can Telephone",
    "Altoids Tin", "Matchbox Chamber",
]
SIZES = {"Shallow Cave": 1200}
DEFAULT_SIZE = 1024

# Antialiasing is part of the picture: changing it changes every PNG.
POVRAY_AA = ["+A0.1", "+AM2", "+R2", "-J"]

POVRAY = "/usr/bin/povray"
CONVERT = "/usr/bin/convert"
OPTIPNG = "/usr/bin/optipng"


def file_stem(name):
    return name.replace(" ", "_")


def photo_size(name):
    return SIZES.get(name, DEFAULT_SIZE)


def resolve(arg):
    for name in SPACES:
        if arg in (name, file_stem(name), file_stem(name) + ".pov"):
            return name
    raise SystemExit("unknown space: %r" % arg)


def render(name, out_dir, size=None, nice=10):
    """Render one space into out_dir/<Name>.png; returns seconds spent."""
    size = size or photo_size(name)
    stem = file_stem(name)
    scene = os.path.join(SCENE_DIR, stem + ".pov")
    os.makedirs(out_dir, exist_ok=True)
    target = os.path.join(out_dir, stem + ".png")
    # POV-Ray's I/O policy only reads from the working directory and a few
    # system paths, so the scene renders from a private copy under /tmp.
    with tempfile.TemporaryDirectory(prefix="photo-") as work:
        shutil.copy(os.path.join(PHOTO_DIR, "common.inc"), work)
        shutil.copy(scene, os.path.join(work, "scene.pov"))
        cmd = ["nice", "-n", str(nice), POVRAY, "+Iscene.pov", "+Oraw.png",
               "+W%d" % size, "+H%d" % size, "+FN8", "-UA", "+WT1",
               "-D", "-V"] + POVRAY_AA
        t0 = time.monotonic()
        proc = subprocess.run(cmd, cwd=work, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True,
                              env=dict(os.environ, HOME=work))
        seconds = time.monotonic() - t0
        raw = os.path.join(work, "raw.png")
        if proc.returncode != 0 or not os.path.exists(raw):
            sys.stderr.write(proc.stdout[-4000:])
            raise SystemExit("povray failed on %s" % name)
        packed = os.path.join(work, "packed.png")
        subprocess.run([CONVERT, raw, "-strip", "-alpha", "off",
                        "-define", "png:color-type=2", "-define", "png:bit-depth=8",
                        "-define", "png:exclude-chunks=date,time", packed], check=True)
        if os.path.exists(OPTIPNG):
            # -nx: keep colour type 2 even where a palette would be smaller.
            subprocess.run(["nice", "-n", str(nice), OPTIPNG, "-quiet", "-o2", "-nx",
                            "-strip", "all", packed], check=True)
        shutil.move(packed, target)
    return seconds


def contact_sheet(src_dir, path, cols=6, thumb=220):
    from PIL import Image, ImageDraw, ImageFont
    label_h = 30
    rows = (len(SPACES) + cols - 1) // cols
    pad = 10
    sheet = Image.new("RGB", (cols * (thumb + pad) + pad, rows * (thumb + label_h + pad) + pad),
                      (24, 24, 26))
    draw = ImageDraw.Draw(sheet)
    try:
        font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 13)
    except OSError:
        font = ImageFont.load_default()
    for i, name in enumerate(SPACES):
        x = pad + (i % cols) * (thumb + pad)
        y = pad + (i // cols) * (thumb + label_h + pad)
        img = Image.open(os.path.join(src_dir, file_stem(name) + ".png")).convert("RGB")
        sheet.paste(img.resize((thumb, thumb), Image.LANCZOS), (x, y))
        label = "%d  %s" % (i, name)
        w = draw.textlength(label, font=font)
        draw.text((x + (thumb - w) / 2, y + thumb + 7), label, fill=(225, 225, 225), font=font)
    sheet.save(path, quality=85, optimize=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("spaces", nargs="*", help="space names (blanks or underscores); default all")
    ap.add_argument("--out", default=OUT_DIR, help="output folder (default resources/photos)")
    ap.add_argument("--size", type=int, help="preview size instead of the catalogue size")
    ap.add_argument("--sheet", action="store_true", help="write the contact sheet and stop")
    args = ap.parse_args()
    if args.sheet:
        contact_sheet(args.out, SHEET)
        print("wrote", SHEET, os.path.getsize(SHEET), "bytes")
        return
    names = [resolve(a) for a in args.spaces] or SPACES
    total = 0.0
    for name in names:
        secs = render(name, args.out, args.size)
        total += secs
        png = os.path.join(args.out, file_stem(name) + ".png")
        print("%-26s %7.1f s %9d bytes" % (name, secs, os.path.getsize(png)), flush=True)
    print("%-26s %7.1f s" % ("total", total))


if __name__ == "__main__":
    main()
