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
    ]
    for idx, name, channels, rate, bits, frames in design.CATALOGUE:
        res = results[name]
        space = design.SPACES[name]
        lines += [f"## {idx}. {name}", ""]
        lines.append(f"*{space['model'].replace('_', ' ')}*: {space['line']}.  ")
        lines.append(f"{'stereo' if channels == 2 else 'mono'}, {rate} Hz, {bits}-bit, "
                     f"{frames} frames ({frames / rate:.2f} s).")
        if space.get("bent"):
            lines.append(f"Bent to fit its length: {space['bent']}.")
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
        if res["correlation"]:
            lines.append("Late-field correlation between the channels: " + ", ".join(
                f"{fc if fc < 1000 else str(fc // 1000) + 'k'}: {r:+.2f}" for fc, r in res["correlation"].items())
                + ".")
        if res.get("lines") or res["correlation"]:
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
