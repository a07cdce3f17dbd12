#!/usr/bin/python3
"""Write the space gallery: docs/spaces.md and one picture per space in
docs/spaces/, every figure measured from the committed WAV files.

    /usr/bin/python3 tools/measure/gallery.py
"""
import io
import os
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402
from scipy.signal import stft  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402
from measure import design  # noqa: E402

DOCS = os.path.join(measure.REPO, "docs")

# what a listener should hear from each space, in one line
HEAR = {
    "Shallow Cave": "a short, stony wash that opens to one side; the sand floor takes the top off, no boom",
    "Glacier Cathedral": "a long, bright, glassy bloom that darkens as it fades; clean, deep but not woolly bass",
    "Abandoned Shipyard": "a huge, slow, metallic roar nearly nine seconds long, the highs thinning first",
    "Airship Hangar": "a big, even, soft-edged space; the fabric skin keeps it from ringing",
    "Desert Church Hall": "a warm, wooden hall of under two seconds, dry in the highs from rugs and pews",
    "Flooded Subway Platform": "hard tiled slap-back and a damp, hissing tail along the platform",
    "Empty Grain Silo": "a tall, hollow concrete ring with a long mid-range tail; the grain floor softens it",
    "Old Water Reservoir": "a murky brick vault, strong in the lows, dull in the highs from silt and reeds",
    "Concrete Stadium Tunnel": "a hard, fast concrete corridor with a bright early sting",
    "Graffiti Skate Bowl": "a lively warehouse with a hard bowl bounce and a tamed roof",
    "Brick Alleyway": "the buzzing flutter of two brick walls a few paces apart, fading in a quarter second",
    "Rooftop Atrium": "a glassy, open space with a clean tail, the galleries letting sound out",
    "Railway Car Interior": "a boxy, upholstered coach: short, close, no boom under the voice",
    "Cargo Container": "a tight steel box with a metallic edge, tamed by blankets",
    "Boiler Room": "a short, thick plant-room sound; the lagging soaks up the highs",
    "Maintenance Shaft": "a narrow concrete chimney whose tail rises away up the shaft, no single humming note",
    "Vinyl Listening Booth": "almost dry, a little box colour, quiet and close",
    "Motel Bathroom": "the hard tile slap of a small bathroom, curtain and towels keeping it brief",
    "Carpeted Closet": "very dead and close, coats swallowing the highs",
    "Foam Whisper Room": "dead with a faint window sheen",
    "Cardboard Box Fort": "a papery, close little box: direct voice first, then a short, bright, boxy wash",
    "Shoe Box Practice Amp": "a tiny spring reverb through a small speaker: drip and boing, midrange only",
    "Coffee Can Echo": "a hollow can 'oo' at 470 Hz with a faint metallic shimmer behind it",
    "Metal Lunch Pail": "a clank, then a tinny, dense metallic ring that dies within two seconds",
    "Plastic Bucket": "a dull, hollow 'bonk' at 250 Hz, short and plasticky",
    "Ceramic Pitcher": "a tick and a clear, bell-like stoneware ring with a soft low hoot from the neck",
    "Glass Vase": "a glassy tap and a pure, slowly beating ring that lasts about three seconds",
    "Tin Can Telephone": "a thin, nasal telephone band with quick string echoes",
    "Altoids Tin": "a short, dry 'tink' of a lacquered tin, gone in half a second",
    "Matchbox Chamber": "a tiny papery tick with a hissy high-frequency box colour",
}
PICTURES = os.path.join(DOCS, "spaces")
COLOURS = 48  # a palette PNG keeps each picture small


def picture(res, path):
    wav = res["wav"]
    fs = wav.rate
    x = wav.samples[0]
    fig, (left, right) = plt.subplots(1, 2, figsize=(8.0, 2.6), dpi=80,
                                      gridspec_kw=dict(width_ratios=(1, 1.3)))
    cmap = plt.get_cmap("viridis")
    for i, fc in enumerate(res["bands"]):
        curve = res["bands"][fc][0]["curve"]
        t = np.arange(len(curve)) / fs
        step = max(1, len(curve) // 600)
        left.plot(t[::step], curve[::step], color=cmap(i / 6), lw=1.1,
                  label=f"{fc // 1000}k" if fc >= 1000 else str(fc))
    left.set_ylim(-65, 2)
    left.set_xlim(0, min(wav.frames / fs, 1.3 * max(
        (b[0]["T30"] for b in res["bands"].values() if b[0]["T30"] == b[0]["T30"]), default=1.0)))
    left.set_xlabel("s")
    left.set_ylabel("decay, dB")
    left.grid(alpha=0.3)
    left.legend(fontsize=6, ncol=2, loc="upper right", frameon=False)
    left.set_title("Schroeder decay per octave (left channel)", fontsize=8)

    nper = 512 if fs <= 48000 else 1024
    f, t, z = stft(x, fs, nperseg=nper, noverlap=nper * 3 // 4)
    level = 20 * np.log10(np.abs(z) + 1e-12)
    level -= level.max()
    keep = f <= 16000
    t_keep = t <= wav.frames / fs
    right.pcolormesh(t[t_keep], f[keep] / 1000, level[keep][:, t_keep], vmin=-90, vmax=0,
                     cmap="magma", shading="auto", rasterized=True)
    right.set_xlabel("s")
    right.set_ylabel("kHz")
    right.set_title("spectrogram (dB, left channel)", fontsize=8)
    for ax in (left, right):
        ax.tick_params(labelsize=7)
    fig.suptitle(res["name"], fontsize=9, y=0.99)
    fig.tight_layout()
    buf = io.BytesIO()
    fig.savefig(buf, format="png", metadata={"Software": None})
    plt.close(fig)
    img = Image.open(buf).convert("RGB").quantize(colors=COLOURS, method=Image.Quantize.MEDIANCUT)
    img.save(path, optimize=True)


def t30_cell(res, fc):
    if fc not in res["bands"]:
        return "-"
    vals = [b["T30"] for b in res["bands"][fc] if b["T30"] == b["T30"]]
    if not vals:
        return "-"
    cell = f"{np.mean(vals):.2f}"
    if not all(measure.is_linear(b) for b in res["bands"][fc]):
        cell += "*"
    return cell


def design_cell(res, fc):
    v = res["design_bands"].get(fc)
    if v is None:
        return "-"
    return f"{v:.2f}" if fc in res["checked_bands"] else f"({v:.2f})"


def write_page(results):
    lines = [
        "# The spaces",
        "",
        "Every impulse response of Tarnhollow is synthesised from a physical model by",
        "`tools/spaces/generate.py`; each model and its parameters live in one table,",
        "`tools/spaces/design.py`. Everything on this page is measured from the committed",
        "WAV files by `tools/measure/measure.py` (octave bands, Schroeder integration,",
        "T30 fitted from -5 to -35 dB) and drawn by `tools/measure/gallery.py`.",
        "",
        "How to read it: *design* is the decay the physics predicts for that octave:",
        "Eyring with air absorption for rooms, integrated over the octave as a measurement",
        "sees it; for small rooms the octaves below the Schroeder frequency are modal, not",
        "diffuse, and their design value is shown in brackets and not judged. *Measured*",
        "is the T30 of the file (mean of the channels); `*` marks a band whose decay is",
        "not a straight line (ISO 3382-2: non-linearity above 10 per mille or curvature",
        "beyond 10 %). Objects are judged by the decay of their main partials instead,",
        "the spring tank of the practice amp by band, the tin-can line by its echoes.",
        "",
        "The room model in short: image sources for the early reflections, each bounce",
        "keeping what the wall's absorption and scattering leave and losing the waves",
        "longer than the wall (so the reflections do not pile up into a sub-bass lobe);",
        "a diffuse Eyring tail with the two mics' diffuse-field coherence, holding no",
        "reverberant field below the lowest axial mode the walls support; light leaves",
        "(sheet steel, glass) that flex below 125 Hz and let the sub-bass out as the mass",
        "law says, both in the reflections and in the decay; panels on an air space (a",
        "reed ceiling under a roof) that come to their resonance below 125 Hz and take",
        "the sub-bass there; in small rooms",
        "the modes below the Schroeder frequency, each damped by the walls it meets and,",
        "at half weight, by those it runs along (Morse and Bolt); between two parallel",
        "hard walls with little else around, a late field that passes the mics in bunches",
        "once per crossing (the flutter echo).",
        "",
        "Also measured: rooms' sub-bass from 16 Hz up to their lowest supported mode",
        "(the lowest axial mode between two walls that hold it; at least 40 Hz) against",
        "the 250 Hz-4 kHz band, in energy per hertz, which may exceed it by 3 dB plus what",
        "a longer bass decay accounts for; the same for 16-40 Hz as a whole and for its",
        "loudest third-octave, against 3 dB plus 10 log10 of the measured T30 at 125 Hz",
        "over that at 1 kHz (the tests hold the whole band to it; the loudest",
        "third-octave is shown beside it, since a lobe one third-octave wide booms and the",
        "whole band waters it down, but below 40 Hz one third-octave of a single response",
        "swings 3-4 dB either way); the flutter echo",
        "between parallel hard walls (autocorrelation of the 2 kHz octave's envelope at",
        "the round-trip time); the lowest inter-channel correlation of any third-octave",
        "band within 15 dB of the loudest (below -0.7 a mono sum would hollow it out);",
        "and for objects the octave levels of the first 20 ms, which must reach the top",
        "octaves the body has.",
        "",
    ]
    for idx, name, channels, rate, bits, frames in design.CATALOGUE:
        res = results[name]
        space = design.SPACES[name]
        lines += [f"## {idx}. {name}", ""]
        lines.append(f"*{space['model'].replace('_', ' ')}*: {space['line']}.  ")
        lines.append(f"{'stereo' if channels == 2 else 'mono'}, {rate} Hz, {bits}-bit, "
                     f"{frames} frames ({frames / rate:.2f} s).  ")
        if space.get("bent"):
            lines.append(f"Bent to fit its length: {space['bent']}.  ")
        lines.append(f"**What you hear:** {HEAR[name]}.")
        lines.append("")
        heads = [f"{fc} Hz" if fc < 1000 else f"{fc // 1000} kHz" for fc in design.OCTAVES]
        lines.append("| T30 (s) | " + " | ".join(heads) + " |")
        lines.append("|---|" + "---|" * len(heads))
        if res["design_bands"]:
            lines.append("| design | " + " | ".join(design_cell(res, fc) for fc in design.OCTAVES) + " |")
        lines.append("| measured | " + " | ".join(t30_cell(res, fc) for fc in design.OCTAVES) + " |")
        lines.append("")
        if res["partials"]:
            lines.append("| partial / mode | design T60 | measured T60 |")
            lines.append("|---|---|---|")
            for p, got in res["partials"]:
                lines.append(f"| {p['f']:.0f} Hz | {p['t60']:.3f} s | "
                             + ", ".join(f"{g:.3f} s" for g in got) + " |")
            lines.append("")
        for ch, line in enumerate(res.get("lines", [])):
            lines.append(f"String line {ch + 1}: round trip {line['period'] * 1e3:.2f} ms "
                         f"(measured {line['measured_period'] * 1e3:.2f} ms), loss at 1 kHz "
                         f"{line['loss']:.1f} dB per trip (measured {line['measured_loss']:.1f} dB).  ")
        notes = []
        if res["correlation"]:
            notes.append("Late-field correlation between the channels: " + ", ".join(
                f"{fc if fc < 1000 else str(fc // 1000) + 'k'}: {r:+.2f}" for fc, r in res["correlation"].items())
                + ".")
        if res.get("sub_bass"):
            sub = res["sub_bass"]
            notes.append(f"Sub-bass, 16-{sub['top']:.0f} Hz, against the mid band: {sub['excess']:+.1f} dB "
                         f"(bound {sub['allowed']:+.1f} dB).")
        if res.get("lobe"):
            lobe = res["lobe"]
            notes.append(f"16-40 Hz against the mid band: {lobe['level']:+.1f} dB, loudest third-octave "
                         f"{lobe['peak']:+.1f} dB at {lobe['at']:g} Hz; its bass decay explains "
                         f"{lobe['allowed']:+.1f} dB.")
        if space.get("leaves"):
            notes.append("Light leaves that flex below 125 Hz: " + ", ".join(
                f"{m.replace('_', ' ')} {mass:g} kg/m2" for m, mass in space["leaves"].items()) + ".")
        if space.get("panels"):
            notes.append("Panels on an air space that resonate below 125 Hz: " + ", ".join(
                f"{m.replace('_', ' ')} {p['mass']:g} kg/m2 on {p['depth']:g} m of air (near "
                f"{design.panel_resonance(space, m):.0f} Hz)" for m, p in space["panels"].items()) + ".")
        for fl in res.get("flutter", []):
            notes.append(f"Flutter echo every {fl['period'] * 1e3:.1f} ms, strength "
                         + ", ".join(f"{v:.2f}" for v in fl["strength"]) + " (a diffuse tail reads near 0).")
        if res.get("mono"):
            fc, r, level = min(res["mono"], key=lambda m: m[1])
            notes.append(f"Mono fold-down: lowest third-octave correlation {r:+.2f} at {fc:.0f} Hz.")
        if res.get("strike"):
            notes.append("First 20 ms per octave, dB under the loudest: " + ", ".join(
                f"{fc if fc < 1000 else str(fc // 1000) + 'k'}: {v:.0f}" for fc, v in res["strike"].items()) + ".")
        if notes:
            lines += [n + "  " for n in notes[:-1]] + [notes[-1]]
        if res.get("lines") or notes:
            lines.append("")
        stem = design.file_name(name)[:-4]
        lines += [f"![{name}](spaces/{stem}.png)", ""]
    with open(os.path.join(DOCS, "spaces.md"), "w") as f:
        f.write("\n".join(lines))


def main():
    os.makedirs(PICTURES, exist_ok=True)
    t0 = time.time()
    results = {}
    for row in design.CATALOGUE:
        name = row[1]
        res = measure.measure_space(name)
        results[name] = res
        picture(res, os.path.join(PICTURES, design.file_name(name)[:-4] + ".png"))
        print(f"{name:26s} {os.path.getsize(os.path.join(PICTURES, design.file_name(name)[:-4] + '.png')) // 1024} KB")
    write_page(results)
    print(f"gallery in {time.time() - t0:.1f} s")


if __name__ == "__main__":
    main()
