#!/usr/bin/python3
"""Write the preset gallery, docs/presets.md: every factory preset with what it is for, its
settings and what it does to the render command's test signal, all from the built render
command (which carries the presets' table, source/presets/FactoryPresets.cpp).

    /usr/bin/python3 tools/presets/gallery.py [BUILD]      (BUILD defaults to ./build)
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
import scipy.io.wavfile as wavfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build"))
RENDER = os.path.join(BUILD, "tools", "render", "tarnhollow-render")
VST3 = os.path.join(BUILD, "Tarnhollow_artefacts", "Release", "VST3", "Tarnhollow.vst3")
RATE = 48000
AFTER_BURST = slice(int(3.70 * RATE), int(4.20 * RATE))  # the space alone, after the noise burst


def db(x):
    return 20 * np.log10(max(float(x), 1e-12))


def presets():
    out = subprocess.run([RENDER, "--list-presets"], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        name, rest = re.split(r"\s{2,}", line.strip(), maxsplit=1)
        purpose, space = re.match(r"(.*) \(([^()]*)\)$", rest).groups()
        yield name, purpose, space


def measure(name, folder):
    out = os.path.join(folder, "p.wav")
    subprocess.run([RENDER, "--plugin", VST3, "--preset", name, "--out", out], check=True, capture_output=True)
    rate, audio = wavfile.read(out)
    audio = audio.astype(np.float64) / 2**31
    return db(np.max(np.abs(audio))), db(np.sqrt(np.mean(audio[AFTER_BURST] ** 2)))


def main():
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        for name, purpose, space in presets():
            peak, tail = measure(name, folder)
            rows.append("| **%s** | %s | %s | %.1f | %.1f |" % (name, purpose, space, peak, tail))

    text = """# The factory presets

Each preset is one row of `source/presets/FactoryPresets.cpp`, the only place they are defined;
the build writes them from there into the LV2 bundle (`presets.ttl`), into VST3 preset files
(`~/.vst3/presets/Fenwrack/Tarnhollow/*.vstpreset` once installed) and into the render command
(`tarnhollow-render --preset NAME`). Each sets all eleven parameters.

The figures are measured by `tools/presets/gallery.py` from `tarnhollow-render --preset NAME`
through the VST3 plug-in with its built-in test signal (clicks, a chord and a noise burst, peaks
at 0 dBFS): *peak* is the loudest sample of the render (none may clip), *space* the level in
the half second after the noise burst, where only the reverb plays (every preset must be heard
there; the dry signal is silent).

| Preset | What it is for | Space | Peak (dBFS) | Space (dBFS RMS) |
|---|---|---|---|---|
""" + "\n".join(rows) + "\n"
    with open(os.path.join(REPO, "docs", "presets.md"), "w") as f:
        f.write(text)
    print("\n".join(rows))


if __name__ == "__main__":
    main()
