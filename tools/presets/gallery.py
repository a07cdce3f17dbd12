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


def db(x):
    return 20 * np.log10(max(float(x), 1e-12))


def presets():
    out = subprocess.run([RENDER, "--list-presets"], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        name, rest = re.split(r"\s{2,}", line.strip(), maxsplit=1)
        purpose, space = re.match(r"(.*) \(([^()]*)\)$", rest).groups()
        yield name, purpose, space


def render(folder, *args):
    out = os.path.join(folder, "p.wav")
    done = subprocess.run([RENDER, "--plugin", VST3, "--out", out, *args], check=True, capture_output=True, text=True)
    return done.stdout, wavfile.read(out)[1].astype(np.float64) / 2**31


def measure(name, folder):
    """The render's peak, and the reverb's level against the dry signal's in the same render.

    The mix is linear: a render is (1 - r) dry + r wet, so with the noise off (its seed differs
    on every run) the wet part is the render less (1 - r) times the render at reverb 0."""
    stdout, audio = render(folder, "--preset", name)
    reverb = float(re.search(r"reverb ([\d.]+)", stdout).group(1)) / 100
    _, quiet = render(folder, "--preset", name, "--set", "noise=0")
    _, dry = render(folder, "--preset", name, "--set", "noise=0", "--set", "reverb=0")
    wet = quiet - (1 - reverb) * dry
    rms = lambda x: np.sqrt(np.mean(x**2))
    return db(np.max(np.abs(audio))), db(rms(wet)) - db(rms((1 - reverb) * dry))


def main():
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        for name, purpose, space in presets():
            peak, wet = measure(name, folder)
            rows.append("| **%s** | %s | %s | %.1f | %+.1f |" % (name, purpose, space, peak, wet))

    text = """# The factory presets

Each preset is one row of `source/presets/FactoryPresets.cpp`, the only place they are defined;
the build writes them from there into the LV2 bundle (`presets.ttl`), into VST3 preset files
(`~/.vst3/presets/Fenwrack/Tarnhollow/*.vstpreset` once installed) and into the render command
(`tarnhollow-render --preset NAME`). Each sets all eleven parameters.

The figures are measured by `tools/presets/gallery.py` from `tarnhollow-render --preset NAME`
through the VST3 plug-in with its built-in test signal (clicks, a chord and a noise burst, peaks
at 0 dBFS): *peak* is the loudest sample of the render (none may clip); *wet* is the reverb's
level against the dry signal's in the same render (RMS over the whole render, noise off): around
−15 dB a room sits behind the sound, around −5 dB it is half the sound, above 0 it is the effect.
`formats.render-presets` holds every preset to a peak below −0.5 dBFS and a wet level above −20 dB.

| Preset | What it is for | Space | Peak (dBFS) | Wet (dB) |
|---|---|---|---|---|
""" + "\n".join(rows) + "\n"
    with open(os.path.join(REPO, "docs", "presets.md"), "w") as f:
        f.write(text)
    print("\n".join(rows))


if __name__ == "__main__":
    main()
