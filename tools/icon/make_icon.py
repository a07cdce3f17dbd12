#!/usr/bin/python3
"""Renders the application icon (packaging/tarnhollow.png, 256x256) from the editor's own artwork:
the teal glow of the background behind the title's first letter, on a rounded square.
Reproducible byte for byte from resources/artwork/background.png."""
from pathlib import Path

from PIL import Image, ImageDraw

ROOT = Path(__file__).resolve().parents[2]
SIZE = 256
CORNER = 48
SUPERSAMPLE = 4


def title_initial(artwork):
    """The title's "T", cut from the artwork where its white strokes stand out of the dark."""
    strip = artwork.crop((400, 40, 760, 170)).convert("L")
    ink = strip.point(lambda v: 255 if v > 160 else 0)
    columns = [any(ink.getpixel((x, y)) for y in range(ink.height)) for x in range(ink.width)]
    left = columns.index(True)
    right = left
    while right < ink.width and columns[right]:
        right += 1
    box = ink.crop((left, 0, right, ink.height)).getbbox()
    glyph = strip.crop((left + box[0], box[1], left + box[2], box[3]))
    return glyph


def main():
    artwork = Image.open(ROOT / "resources/artwork/background.png").convert("RGB")
    # The glow sits low in the middle of the artwork; a square around it, brightest at the foot.
    # (The square stays clear of the knob labels on both sides and below.)
    glow = artwork.crop((450, 340, 1150, 1040)).resize((SIZE, SIZE), Image.LANCZOS)

    glyph = title_initial(artwork)
    height = int(SIZE * 0.56)
    width = round(glyph.width * height / glyph.height)
    # Enlarged at four times the size and cut at half intensity, the letter keeps sharp edges;
    # brought down to size, they are anti-aliased again.
    large = glyph.resize((width * SUPERSAMPLE, height * SUPERSAMPLE), Image.LANCZOS)
    alpha = large.point(lambda v: 255 if v >= 128 else 0).resize((width, height), Image.LANCZOS)
    glow.paste(Image.new("RGB", (width, height), (255, 255, 255)),
               ((SIZE - width) // 2, (SIZE - height) // 2), alpha)

    mask = Image.new("L", (SIZE * SUPERSAMPLE, SIZE * SUPERSAMPLE), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, mask.width - 1, mask.height - 1),
                                           radius=CORNER * SUPERSAMPLE, fill=255)
    mask = mask.resize((SIZE, SIZE), Image.LANCZOS)
    icon = glow.convert("RGBA")
    icon.putalpha(mask)
    icon.save(ROOT / "packaging/tarnhollow.png", optimize=True)


if __name__ == "__main__":
    main()
