#!/usr/bin/python3
"""Acoustic measurements of impulse-response WAV files.

Reads only the files themselves (and, for what to expect, the design table in
tools/spaces/design.py); none of the generator's signal processing is used, so
a fault in the generator cannot hide itself here.

    /usr/bin/python3 tools/measure/measure.py                  # table for all 30 spaces
    /usr/bin/python3 tools/measure/measure.py "Glass Vase"     # one space, in detail

Methods (ISO 3382 style): octave bands 125 Hz-8 kHz from 6th-order Butterworth
band-passes run over the time-reversed response (so the filter's own ringing
does not lengthen short decays), Schroeder backward integration with the noise
floor subtracted and the integral cut where the decay meets it, least-squares
lines over -5..-25 dB (T20), -5..-35 dB (T30) and 0..-10 dB (EDT).
"""
import math
import os
import struct
import sys

import numpy as np
from scipy.signal import butter, sosfilt

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tools", "spaces"))
import design  # noqa: E402  (expected values only)

IMPULSES = os.path.join(REPO, "resources", "impulses")
OCTAVES = design.OCTAVES


# ---------------------------------------------------------------------------
# WAV reading
# ---------------------------------------------------------------------------
class Wav:
    def __init__(self, path):
        raw = open(path, "rb").read()
        if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
            raise ValueError(f"{path}: not RIFF/WAVE")
        self.riff_size = struct.unpack("<I", raw[4:8])[0]
        self.file_size = len(raw)
        self.chunks = []
        pos = 12
        fmt = data = None
        while pos + 8 <= len(raw):
            cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
            body = raw[pos + 8:pos + 8 + size]
            self.chunks.append(cid.decode("latin-1"))
            if cid == b"fmt ":
                fmt = body
            elif cid == b"data":
                data = body
            pos += 8 + size + (size & 1)
        if fmt is None or data is None:
            raise ValueError(f"{path}: fmt or data chunk missing")
        (self.format_tag, self.channels, self.rate, self.byte_rate, self.block_align,
         self.bits) = struct.unpack("<HHIIHH", fmt[:16])
        self.fmt_size = len(fmt)
        width = self.bits // 8
        self.frames = len(data) // (width * self.channels)
        b = np.frombuffer(data[:self.frames * width * self.channels], np.uint8).reshape(-1, width)
        if width == 2:
            ints = b[:, 0].astype(np.int32) | (b[:, 1].astype(np.int32) << 8)
        elif width == 3:
            ints = b[:, 0].astype(np.int32) | (b[:, 1].astype(np.int32) << 8) | (b[:, 2].astype(np.int32) << 16)
        else:
            raise ValueError(f"{path}: {self.bits}-bit samples not handled")
        top = 1 << (self.bits - 1)
        ints = np.where(ints >= top, ints - 2 * top, ints)
        self.ints = ints.reshape(-1, self.channels).T
        self.samples = self.ints / float(top)


def load(name_or_path):
    path = name_or_path if name_or_path.endswith(".wav") else os.path.join(IMPULSES, design.file_name(name_or_path))
    return Wav(path)


def db(x):
    return 10 * np.log10(np.maximum(x, 1e-300))


# ---------------------------------------------------------------------------
# Decay analysis
# ---------------------------------------------------------------------------
def octave_band(x, fs, fc):
    lo, hi = fc / math.sqrt(2), fc * math.sqrt(2)
    if hi >= fs / 2:
        sos = butter(3, lo, btype="highpass", fs=fs, output="sos")
    else:
        sos = butter(3, [lo, hi], btype="bandpass", fs=fs, output="sos")
    return sosfilt(sos, x[..., ::-1], axis=-1)[..., ::-1]


def schroeder(energy, fs):
    """Backward-integrated energy decay curve in dB (0 dB at the start), with
    the noise floor estimated from the last tenth, subtracted, and the
    integral cut where the smoothed decay reaches it."""
    n = len(energy)
    noise = np.mean(energy[-max(n // 10, 1):])
    block = max(1, int(0.005 * fs))
    nb = n // block
    env = energy[:nb * block].reshape(nb, block).mean(axis=1)
    cut = n
    if noise > 0 and env.max() > noise * 1e3:
        above = np.nonzero(env > noise * 10 ** 0.5)[0]  # 5 dB over the floor
        cut = min(n, (above[-1] + 1) * block) if len(above) else n
    e = np.maximum(energy[:cut] - noise, 0.0)
    edc = np.cumsum(e[::-1])[::-1]
    curve = db(edc / edc[0]) if edc[0] > 0 else np.full(cut, -300.0)
    return curve, db(max(noise, 1e-300) * n / max(np.sum(energy), 1e-300))


def fit_decay(curve, fs, top, bottom):
    """Slope of a least-squares line over [top, bottom] dB of a decay curve.
    Returns (T60 s, r^2) or (nan, nan) when the curve never gets there."""
    idx = np.nonzero((curve <= top) & (curve >= bottom))[0]
    if len(idx) < 8 or curve.min() > bottom:
        return float("nan"), float("nan")
    i0, i1 = idx[0], idx[-1]
    t = np.arange(i0, i1 + 1) / fs
    y = curve[i0:i1 + 1]
    slope, icpt = np.polyfit(t, y, 1)
    r = np.corrcoef(t, y)[0, 1]
    return (-60.0 / slope if slope < 0 else float("nan")), r * r


def band_decay(x, fs, fc):
    """T20, T30, EDT plus ISO 3382-2's linearity figures for one octave band:
    xi (per mille, from the T30 regression) and curvature C = 100 (T30/T20 - 1)."""
    y = octave_band(x, fs, fc)
    curve, floor_db = schroeder(y ** 2, fs)
    t20, _ = fit_decay(curve, fs, -5, -25)
    t30, r2 = fit_decay(curve, fs, -5, -35)
    edt, _ = fit_decay(curve, fs, 0, -10)
    xi = 1000 * (1 - r2) if r2 == r2 else float("nan")
    curv = 100 * (t30 / t20 - 1) if t20 == t20 and t30 == t30 else float("nan")
    return dict(T20=t20, T30=t30, EDT=edt, xi=xi, C=curv, curve=curve)


def is_linear(d):
    """The band's decay is a straight line: ISO 3382-2 calls xi above 10 per
    mille or a curvature beyond 10 % doubtful."""
    return d["T30"] == d["T30"] and d["xi"] <= 10 and abs(d["C"]) <= 10


def gaussian_band(x, fs, f, bw):
    """Zero-phase Gaussian band-pass of full width bw at half power, as an
    analytic (complex) signal so its magnitude is the envelope."""
    n = x.shape[-1]
    size = 1 << int(math.ceil(math.log2(n + int(4 * fs / bw) + 16)))
    spec = np.fft.fft(x, size)
    freqs = np.fft.fftfreq(size, 1 / fs)
    sigma = bw / (2 * math.sqrt(2 * math.log(2))) * math.sqrt(2)  # power FWHM -> amplitude sigma
    g = np.exp(-0.5 * ((freqs - f) / sigma) ** 2) * 2
    return np.fft.ifft(spec * g)[:n]


def partial_decay(x, fs, p):
    """T60 of one partial. A Gaussian band isolates it (width from the
    design's expected decay); from when the band's own response has passed
    (three time-spreads), over about 35 dB of decay, its energy envelope in
    dB is fitted with a straight decay plus, for a split pair, the beating
    of two equal-decay components: 10 log10(1 + r cos(2 pi beat t + phi))."""
    from scipy.optimize import least_squares
    bw = design.analysis_bandwidth(p["f"], p["t60"])
    env2 = np.abs(gaussian_band(x, fs, p["f"], bw)) ** 2
    spread = 3 * 2 * math.sqrt(math.log(2)) / (2 * math.pi * bw)
    start = int(np.argmax(env2)) + int(spread * fs)
    stop = min(len(env2), start + int(p["t60"] * 35 / 60 * fs))
    step = max(1, (stop - start) // 4000)
    t = np.arange(start, stop, step) / fs
    level = db(env2[start:stop:step])
    slope, icpt = np.polyfit(t, level, 1)
    if p["beat"] > 0:
        w = 2 * math.pi * p["beat"]

        def resid(q):
            return q[0] + q[1] * t + 10 * np.log10(1 + q[2] * np.cos(w * t + q[3])) - level
        best = min((least_squares(resid, [icpt, slope, 0.5, phi], bounds=(
            [-np.inf, -np.inf, 0.0, -10], [np.inf, 0.0, 0.999, 10])) for phi in np.linspace(-3, 3, 7)),
            key=lambda r: r.cost)
        slope = best.x[1]
    return -60.0 / slope if slope < 0 else float("nan")


def late_correlation(left, right, fs, fc):
    """Pearson correlation of the two channels in one octave band over the
    late part: from 20 ms after the direct sound, or from where the band has
    fallen 10 dB if that is later, until it has fallen 50 dB."""
    a, b = octave_band(left, fs, fc), octave_band(right, fs, fc)
    curve, _ = schroeder(a ** 2 + b ** 2, fs)
    first = int(np.argmax(np.abs(left) + np.abs(right)))
    start = max(first + int(0.02 * fs), int(np.argmax(curve <= -10)))
    stop = int(np.argmax(curve <= -50)) or len(a)
    a, b = a[start:stop], b[start:stop]
    return float(np.sum(a * b) / math.sqrt(np.sum(a * a) * np.sum(b * b)))


def power_spectrum(x, fs):
    """Energy per frequency bin of the whole response, channels summed."""
    x = np.atleast_2d(x)
    size = 1 << int(math.ceil(math.log2(2 * x.shape[-1])))
    return np.fft.rfftfreq(size, 1 / fs), np.sum(np.abs(np.fft.rfft(x, size, axis=-1)) ** 2, axis=0)


def spectral_level(freqs, power, lo, hi):
    """Mean energy per hertz between lo and hi, in dB."""
    sel = (freqs >= lo) & (freqs < hi)
    return float(db(np.mean(power[sel])))


def low_frequency_excess(x, fs, top):
    """How far the response's sub-bass, 16 Hz up to 'top', stands above its
    mid band (250 Hz-4 kHz), in dB of energy per hertz."""
    freqs, power = power_spectrum(x, fs)
    return spectral_level(freqs, power, 16.0, top) - spectral_level(freqs, power, 250.0, 4000.0)


SUB_BASS_THIRDS = (16.0, 20.0, 25.0, 31.5, 40.0)


def sub_bass_lobe(x, fs):
    """The response's 16-40 Hz against its 250 Hz-4 kHz, in dB of energy per
    hertz, channels summed: the whole band ('level') and its loudest
    third-octave, centred 16 to 40 Hz ('peak', centred at 'at' Hz)."""
    freqs, power = power_spectrum(x, fs)
    mid = spectral_level(freqs, power, 250.0, 4000.0)
    level = spectral_level(freqs, power, 16.0, 40.0) - mid
    thirds = {fc: spectral_level(freqs, power, fc * 2 ** (-1 / 6), fc * 2 ** (1 / 6)) - mid
              for fc in SUB_BASS_THIRDS}
    at = max(thirds, key=thirds.get)
    return dict(level=level, peak=thirds[at], at=at)


def third_octave_band(x, fs, fc):
    lo, hi = fc * 2 ** (-1 / 6), fc * 2 ** (1 / 6)
    if hi >= fs / 2:
        sos = butter(3, lo, btype="highpass", fs=fs, output="sos")
    else:
        sos = butter(3, [lo, hi], btype="bandpass", fs=fs, output="sos")
    return sosfilt(sos, x[..., ::-1], axis=-1)[..., ::-1]


def mono_correlations(left, right, fs, floor_db=30.0):
    """Correlation of the two channels over the whole response in every
    third-octave band from 63 Hz that carries energy within floor_db of the
    loudest: (centre, r, level dB). r = -1 cancels in a mono sum, r = -0.5
    loses 3 dB of that band."""
    out = []
    k = -12  # 63 Hz
    while 1000 * 2 ** (k / 3) * 2 ** (1 / 6) < fs / 2:
        fc = 1000 * 2 ** (k / 3)
        a, b = third_octave_band(left, fs, fc), third_octave_band(right, fs, fc)
        ea, eb = float(np.sum(a * a)), float(np.sum(b * b))
        out.append((fc, float(np.sum(a * b) / math.sqrt(max(ea * eb, 1e-300))), float(db(ea + eb))))
        k += 1
    top = max(level for _, _, level in out)
    return [(fc, r, level - top) for fc, r, level in out if level >= top - floor_db]


def flutter_strength(x, fs, period):
    """How regularly the 2 kHz octave's energy returns after one round trip
    between two walls: the normalised autocorrelation, at lags within 4 % of
    the period, of the energy envelope's fluctuation about its own running
    mean, over the late part (from 20 ms after the direct sound until the
    band has fallen 30 dB). About zero for a diffuse tail, near one for a
    clean train of echoes."""
    e = octave_band(x, fs, 2000) ** 2
    block = max(1, int(0.0005 * fs))
    nb = len(e) // block
    env = e[:nb * block].reshape(nb, block).mean(axis=1)
    dt = block / fs
    curve, _ = schroeder(e, fs)
    first = int(np.argmax(np.abs(x))) // block
    start = first + int(0.02 / dt)
    stop = min(nb, int(np.argmax(curve <= -30)) // block or nb)
    span = max(3, int(round(2 * period / dt)))
    trend = np.convolve(env, np.ones(span) / span, mode="same")
    r = env[start:stop] / np.maximum(trend[start:stop], 1e-300) - 1
    if len(r) < 4 * period / dt:
        return 0.0
    lags = range(max(1, int(0.96 * period / dt)), int(1.04 * period / dt) + 2)
    norm = float(np.sum(r * r))
    return max(float(np.sum(r[:-lag] * r[lag:])) / norm for lag in lags)


def strike_octaves(x, fs, length=0.02):
    """Energy per octave band (63 Hz up) of the first 'length' seconds from
    the onset, in dB relative to the loudest octave: what the strike puts
    out before the body settles into its ring."""
    x = np.atleast_2d(x)
    level = np.max(np.abs(x), axis=0)
    onset = int(np.argmax(level > 0.01 * np.max(level)))
    seg = x[:, max(0, onset - int(0.001 * fs)):onset + int(length * fs)]
    freqs, power = power_spectrum(seg, fs)
    out = {}
    fc = 62.5
    while fc * math.sqrt(2) <= fs / 2:
        sel = (freqs >= fc / math.sqrt(2)) & (freqs < fc * math.sqrt(2))
        out[int(round(fc)) if fc >= 125 else 63] = float(db(np.sum(power[sel])))
        fc *= 2
    top = max(out.values())
    return {fc: v - top for fc, v in out.items()}


def resonance_level(x, fs, f, width=0.06):
    """Energy of the response within a Gaussian band of relative width
    'width' around f, in dB."""
    y = gaussian_band(np.atleast_2d(x)[0], fs, f, width * f)
    return float(db(np.sum(np.abs(y) ** 2)))


def echo_loss(x, fs, period, trips=5):
    """dB lost per round trip of a line: a line through the 1 kHz octave's
    energy peaks at the first arrival and the following echoes."""
    e = octave_band(x, fs, 1000) ** 2
    first = int(np.argmax(e))
    p, half = period * fs, int(period * fs / 4)
    peaks = []
    for k in range(trips):
        c = first + int(round(k * p))
        if c + half >= len(e):
            break
        peaks.append(db(np.max(e[max(0, c - half):c + half])))
    return -float(np.polyfit(np.arange(len(peaks)), peaks, 1)[0])


def echo_period(x, fs, expect):
    """Round-trip time of a line: the strongest autocorrelation peak, within
    +-30 % of the expected period, of the 2 kHz octave (above the can
    bottom's fundamental, whose own ringing would blur the echoes)."""
    y = octave_band(x, fs, 2000)
    ac = np.correlate(y, y, mode="full")[len(y) - 1:]
    a, b = int(0.7 * expect * fs), int(1.3 * expect * fs) + 1
    return (a + int(np.argmax(ac[a:b]))) / fs


# ---------------------------------------------------------------------------
# Per-space report
# ---------------------------------------------------------------------------
def measure_space(name):
    """Everything the tests and the gallery need about one space."""
    wav = load(name)
    space = design.SPACES[name]
    fs = wav.rate
    x = wav.samples
    res = dict(name=name, wav=wav, bands={}, partials=[], correlation={}, model=space["model"])
    for fc in OCTAVES:
        if fc * math.sqrt(2) < fs / 2:
            res["bands"][fc] = [band_decay(x[ch], fs, fc) for ch in range(wav.channels)]
    # what the design expects, per band, and which bands it vouches for
    res["design_bands"] = design.design_band_t60(name) or {}
    res["checked_bands"] = [fc for fc in design.diffuse_bands(name) if fc in res["bands"]]
    parts = design.main_partials(name) if space["model"] == "object" and not space.get("spring") \
        else design.main_room_modes(name)
    if space["model"] == "object" and not space.get("spring"):
        res["design_bands"] = design.object_band_t30(name)
        # bodies judged by their partials; the dense ones, with none to pick, by band
        res["checked_bands"] = [] if parts else [fc for fc in res["design_bands"] if fc in res["bands"]]
    if space["model"] == "room":
        top = max(40.0, design.lowest_supported_mode(space) * 2 ** (-1 / 6))
        mids = np.array([250.0, 500.0, 1000.0, 2000.0, 4000.0])
        # a room whose bass decays longer may carry that much more bass energy
        tilt = 10 * math.log10(float(design.eyring_t60(space, 31.5)) / float(np.mean(design.eyring_t60(space, mids))))
        res["sub_bass"] = dict(top=top, excess=low_frequency_excess(x, fs, top), allowed=3.0 + max(0.0, tilt))
        # what the file's own bass decay accounts for: the late field's energy
        # grows with its decay time, plus 3 dB for the floor's reflection
        t30 = {fc: np.mean([b["T30"] for b in res["bands"][fc] if b["T30"] == b["T30"]]) for fc in (125, 1000)}
        res["lobe"] = dict(sub_bass_lobe(x, fs), allowed=3.0 + 10 * math.log10(t30[125] / t30[1000]))
        c = design.speed_of_sound(space["temp_c"])
        res["flutter"] = [dict(period=2 * space["dims"][axis] / c,
                               strength=[flutter_strength(x[ch], fs, 2 * space["dims"][axis] / c)
                                         for ch in range(wav.channels)])
                          for axis in design.flutter_axes(space)]
    if wav.channels == 2:
        res["mono"] = mono_correlations(x[0], x[1], fs, floor_db=15.0)
    if space.get("top"):
        res["strike"] = strike_octaves(x, fs)
    if space["model"] == "room" and wav.channels == 2:
        for fc in OCTAVES:
            if fc >= 500 and fc in res["bands"]:
                res["correlation"][fc] = late_correlation(x[0], x[1], fs, fc)
    for p in parts:
        res["partials"].append((p, [partial_decay(x[ch], fs, p) for ch in range(wav.channels)
                                    if abs(p["amps"][ch % len(p["amps"])]) >= 0.3 * max(map(abs, p["amps"]))]))
    if space["model"] == "string_line":
        res["lines"] = []
        for ch, line in enumerate(space["lines"]):
            period = design.string_line_period(space, line)
            res["lines"].append(dict(period=period, measured_period=echo_period(x[ch], fs, period),
                                     loss=design.string_line_loss_db(space, line, 1000.0),
                                     measured_loss=echo_loss(x[ch], fs, period)))
    return res


def fmt(v, width=5, prec=2):
    return f"{v:{width}.{prec}f}" if v == v else " " * (width - 1) + "-"


def print_report(res):
    print(f"== {res['name']} ({res['model']}, {res['wav'].channels} ch, {res['wav'].rate} Hz)")
    if res["bands"]:
        print("   band   " + " ".join(f"{fc:>7}" for fc in res["bands"]))
        print("   design " + " ".join(
            (fmt(float(res["design_bands"][fc]), 6) if fc in res["design_bands"] else "     -")
            + (" " if fc in res["checked_bands"] else "~") for fc in res["bands"]))
        for ch in range(res["wav"].channels):
            print(f"   T30 {ch}  " + " ".join(
                fmt(res["bands"][fc][ch]["T30"], 6) + (" " if is_linear(res["bands"][fc][ch]) else "*")
                for fc in res["bands"]))
        print("   (* decay not linear, ~ band not judged against the design)")
    for fc, r in res["correlation"].items():
        print(f"   late correlation {fc} Hz: {r:+.2f}")
    for p, got in res["partials"]:
        print(f"   partial {p['f']:7.1f} Hz  design T60 {p['t60']:.3f}  measured " + " ".join(fmt(g, 6, 3) for g in got))
    for line in res.get("lines", []):
        print(f"   line: round trip {line['period'] * 1e3:.2f} ms (measured {line['measured_period'] * 1e3:.2f}), "
              f"loss at 1 kHz {line['loss']:.1f} dB per trip (measured {line['measured_loss']:.1f})")


def main(argv):
    names = argv or [r[1] for r in design.CATALOGUE]
    for name in names:
        print_report(measure_space(name))


if __name__ == "__main__":
    main(sys.argv[1:])
