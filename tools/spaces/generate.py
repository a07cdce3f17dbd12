#!/usr/bin/python3
"""Synthesise Tarnhollow's impulse responses from the physical models in design.py.

    /usr/bin/python3 tools/spaces/generate.py                 # all 30 into resources/impulses/
    /usr/bin/python3 tools/spaces/generate.py -o /tmp/irs "Glass Vase" "Boiler Room"

Output is deterministic: every random draw comes from a generator seeded from
the design table, and the WAV writer adds nothing but the fmt and data chunks.
"""
import argparse
import math
import os
import struct
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import design  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_OUT = os.path.join(REPO, "resources", "impulses")

PEAK = 10 ** (-1.0 / 20)          # every file peaks at -1 dBFS
END_LIMIT = 10 ** (-90.0 / 20)    # the last samples must sit below this
DIRECT_LEAD = 0.001               # keep 1 ms before the first arrival
HANDOVER = 0.012                  # early->late crossfade length, s
SINC_TAPS = 16                    # fractional-delay kernel for image arrivals


# ---------------------------------------------------------------------------
# Frequency grid: third-octave synthesis bands whose cos^2 gains sum to one,
# so equal band signals recombine transparently.
# ---------------------------------------------------------------------------
def third_octave_centres(fs):
    centres = []
    k = -18  # 1000 * 2^(-18/3) = 15.6 Hz
    while True:
        fc = 1000.0 * 2 ** (k / 3)
        if fc > fs / 2:
            break
        centres.append(fc)
        k += 1
    return np.array(centres)


def band_gains(freqs, centres):
    """cos^2 crossovers in log-frequency; first and last bands run to DC and Nyquist."""
    lf = np.log2(np.maximum(freqs, 1e-3))
    lc = np.log2(centres)
    step = 1.0 / 3
    gains = np.zeros((len(centres), len(freqs)))
    for i, c in enumerate(lc):
        x = (lf - c) / step
        g = np.where(np.abs(x) < 1, np.cos(0.5 * np.pi * x) ** 2, 0.0)
        if i == 0:
            g = np.where(x <= 0, 1.0, g)
        if i == len(lc) - 1:
            g = np.where(x >= 0, 1.0, g)
        gains[i] = g
    return gains


def fft_len(n):
    m = 1
    while m < n:
        m *= 2
    return m


# ---------------------------------------------------------------------------
# Rooms
# ---------------------------------------------------------------------------
def image_sources(rm, mic, t_max, centres):
    """Image-source arrivals at one mic: delay (s) and amplitude per band for
    every specular path shorter than c*t_max. Each bounce keeps sqrt(1-alpha)
    of the amplitude and, being specular, a further sqrt(1-s); a wave longer
    than the wall it meets mostly passes it by (see design.wall_cutoff); air
    takes its share over the path, spreading 1/r. Without that low cut the
    early reflections, all positive pulses, would pile up into a sub-bass
    lobe under every transient that no leaky, yielding real room produces."""
    c = design.speed_of_sound(rm["temp_c"])
    dims = np.array(rm["dims"], dtype=float)
    src = np.array(rm["src"], dtype=float)
    r_max = c * t_max
    refl = {}
    for w in design.WALLS:
        a = design.wall_coefficients(rm, w, "alpha", centres)
        s = design.wall_coefficients(rm, w, "scatter", centres)
        low = 1.0 / (1.0 + (design.wall_cutoff(rm, w) / centres) ** 2)
        refl[w] = np.sqrt(np.clip((1 - a) * (1 - s) * low, 0.0, 1.0))
    axes = []
    for axis, (w0, w1) in enumerate((("x0", "x1"), ("y0", "y1"), ("floor", "ceiling"))):
        n = int(math.ceil(r_max / (2 * dims[axis]))) + 1
        q = np.arange(-n, n + 1)
        pos, n0, n1 = [], [], []
        for p in (0, 1):
            pos.append((1 - 2 * p) * src[axis] + 2 * q * dims[axis])
            n0.append(np.abs(q - p))
            n1.append(np.abs(q))
        pos, n0, n1 = np.concatenate(pos), np.concatenate(n0), np.concatenate(n1)
        # an open side returns nothing: drop its images before the grid multiplies them
        strength = np.max(refl[w0][None, :] ** n0[:, None] * refl[w1][None, :] ** n1[:, None], axis=1)
        keep = (strength > 1e-7) & (np.abs(pos - mic[axis]) <= r_max)
        axes.append((pos[keep], n0[keep], n1[keep], w0, w1))
    (x, ax0, ax1, _, _), (y, ay0, ay1, _, _), (z, az0, az1, _, _) = axes
    ix, iy, iz = np.meshgrid(np.arange(len(x)), np.arange(len(y)), np.arange(len(z)), indexing="ij")
    ix, iy, iz = ix.ravel(), iy.ravel(), iz.ravel()
    dist = np.sqrt((x[ix] - mic[0]) ** 2 + (y[iy] - mic[1]) ** 2 + (z[iz] - mic[2]) ** 2)
    keep = dist <= r_max
    ix, iy, iz, dist = ix[keep], iy[keep], iz[keep], dist[keep]
    counts = {"x0": ax0[ix], "x1": ax1[ix], "y0": ay0[iy], "y1": ay1[iy],
              "floor": az0[iz], "ceiling": az1[iz]}
    amp = np.ones((len(dist), len(centres)))
    for w, n in counts.items():
        amp *= refl[w][None, :] ** n[:, None]
    m = design.air_attenuation(centres, rm["temp_c"], rm["rh"])
    amp *= np.exp(-0.5 * m[None, :] * dist[:, None]) / dist[:, None]
    alive = amp.max(axis=1) > 1e-7
    return dist[alive] / c, amp[alive]


def flutter_envelope(rm, mic, t, c):
    """Power envelope (mean one) of the late field between two parallel hard
    walls: what stays in such a space is the sound crossing between them, so
    it passes the mic in bunches, once per crossing from each side, each
    bunch smeared a little more by the walls' roughness as it ages."""
    env = np.zeros(len(t))
    src = np.array(rm["src"], dtype=float)
    for axis in design.flutter_axes(rm):
        length = rm["dims"][axis]
        across = np.delete(src - mic, axis)
        reach = int(c * t[-1] / (2 * length)) + 2
        q = np.arange(-reach, reach + 1)
        pos = np.concatenate([src[axis] + 2 * q * length, -src[axis] + 2 * q * length])
        arrive = np.sqrt((pos - mic[axis]) ** 2 + np.sum(across ** 2)) / c
        for ta in np.sort(arrive):
            width = 0.0003 + 0.004 * ta
            lo, hi = np.searchsorted(t, [ta - 5 * width, ta + 5 * width])
            env[lo:hi] += np.exp(-0.5 * ((t[lo:hi] - ta) / width) ** 2) / width
    if not env.any():
        return None
    period = 2 * max(rm["dims"][a] for a in design.flutter_axes(rm)) / c
    span = max(3, int(round(2 * period / (t[1] - t[0]))))
    mean = np.convolve(env, np.ones(span) / span, mode="same")
    return env / np.maximum(mean, 1e-3 * np.max(mean))


def add_arrivals(trains, delays, amps, fs, offset):
    """Place each arrival with a windowed-sinc fractional delay into the band trains."""
    pos = delays * fs - offset
    base = np.floor(pos).astype(np.int64)
    frac = pos - base
    taps = np.arange(-SINC_TAPS // 2 + 1, SINC_TAPS // 2 + 1)
    t = taps[None, :] - frac[:, None]
    kern = np.sinc(t) * (0.5 + 0.5 * np.cos(np.pi * t / (SINC_TAPS / 2 + 1)))
    idx = base[:, None] + taps[None, :]
    ok = (idx >= 0) & (idx < trains.shape[1])
    flat_idx = idx[ok]
    for b in range(trains.shape[0]):
        w = (kern * amps[:, b][:, None])[ok]
        trains[b] += np.bincount(flat_idx, weights=w, minlength=trains.shape[1])


def diffuse_pair(n, fs, spacing, c, rng):
    """Two white noises whose coherence follows the diffuse field between two
    omni mics: sin(kd)/(kd)."""
    size = fft_len(n)
    freqs = np.fft.rfftfreq(size, 1 / fs)
    a = np.fft.rfft(rng.standard_normal(size))
    b = np.fft.rfft(rng.standard_normal(size))
    rho = np.sinc(2 * freqs * spacing / c)  # np.sinc(x) = sin(pi x)/(pi x), kd = 2 pi f d / c
    left = a
    right = rho * a + np.sqrt(np.maximum(0.0, 1 - rho ** 2)) * b
    return np.fft.irfft(left, size)[:n], np.fft.irfft(right, size)[:n]


def synth_room(rm, fs, frames, channels):
    c = design.speed_of_sound(rm["temp_c"])
    volume, surface = design.room_geometry(rm)
    rng = np.random.default_rng(rm["seed"])
    mics = design.mic_positions(rm)
    src = np.array(rm["src"], dtype=float)
    direct = [np.linalg.norm(m - src) / c for m in mics]
    offset = max(0, int(math.floor((min(direct) - DIRECT_LEAD) * fs)))
    t0 = offset / fs
    n = frames + 2 * SINC_TAPS
    t = t0 + np.arange(n) / fs  # time since emission

    centres = third_octave_centres(fs)
    t60 = design.eyring_t60(rm, centres)
    scatter = design.mean_scattering(rm, centres)
    mean_free_path = 4 * volume / surface
    t_mix = float(np.clip(math.sqrt(volume) * 1e-3, 0.010, 0.15))
    t_mix = max(t_mix, min(direct) + 0.01)
    size = fft_len(n + 4096)
    freqs = np.fft.rfftfreq(size, 1 / fs)
    gains = band_gains(freqs, centres)

    # early -> late hand-over: the image sources fade out around t_mix while the
    # diffuse field carries the energy that scattering and the cut have removed
    x = np.clip((t - (t_mix - HANDOVER / 2)) / HANDOVER, 0.0, 1.0)
    w_early = np.cos(0.5 * np.pi * x)
    bounces = c * t / mean_free_path
    first_refl = None

    noise = diffuse_pair(n, fs, rm["spacing"], c, rng)
    # no wall pair holds a wave below the lowest axial mode: no reverberant field there
    held = 1.0 / (1.0 + (design.lowest_supported_mode(rm) / centres) ** 4)
    early_specs, late_specs = [], []
    for mic_i, mic in enumerate(mics):
        delays, amps = image_sources(rm, mic, t_mix + HANDOVER, centres)
        order = np.argsort(delays)
        delays, amps = delays[order], amps[order]
        if first_refl is None:
            first_refl = delays[1] if len(delays) > 1 else delays[0]
        trains = np.zeros((len(centres), n))
        add_arrivals(trains, delays, amps, fs, offset)
        trains *= w_early[None, :]
        onset = np.clip((t - first_refl) / 0.002, 0.0, 1.0)
        field = noise[mic_i]
        flutter = flutter_envelope(rm, mic, t, c)
        if flutter is not None:
            field = field * np.sqrt(flutter)
        early = np.zeros(len(freqs), dtype=complex)
        late = np.zeros(len(freqs), dtype=complex)
        for b in range(len(centres)):
            decay = np.exp(-6 * math.log(10) * t / t60[b])
            # energy per second of the reverberant field, relative to the direct
            # sound at 1 m: 4 pi c / V, decaying as the room absorbs
            power = 4 * math.pi * c / volume * decay * held[b]
            spec_frac = (1 - scatter[b]) ** bounces
            late_gain = np.sqrt(np.maximum(0.0, 1 - spec_frac * w_early ** 2))
            early += np.fft.rfft(trains[b], size) * gains[b]
            late += np.fft.rfft(field * np.sqrt(power / fs) * late_gain * onset, size) * gains[b]
        early_specs.append(early)
        late_specs.append(late)

    if rm["modal"]:
        late_specs = swap_in_room_modes(rm, late_specs, freqs, n, t, w_early, first_refl, mics)

    sig = np.array([np.fft.irfft(e + l, size)[:n] for e, l in zip(early_specs, late_specs)])
    # nothing reaches a mic before the direct sound: the band filters are
    # zero-phase, and where the walls shape the bass differently band by band
    # their long low-band kernels would leak a faint pre-echo ahead of it
    first = min(direct) * fs - offset - SINC_TAPS
    sig *= np.clip((np.arange(n) - first) / (SINC_TAPS / 2), 0.0, 1.0)[None, :]
    return sig[:, :frames]


def swap_in_room_modes(rm, late_specs, freqs, n, t, w_early, first_refl, mics):
    """Below the Schroeder frequency a small room's late field is a handful of
    modes, not diffuse noise: swap the diffuse part there for the modal sum,
    calibrated to carry the same energy where the two overlap."""
    fsch = design.schroeder_frequency(rm)
    lo, hi = fsch / math.sqrt(2), fsch * math.sqrt(2)
    xf = np.clip((np.log2(np.maximum(freqs, 1e-3)) - math.log2(lo)) / (math.log2(hi) - math.log2(lo)), 0, 1)
    w_hi = np.sin(0.5 * np.pi * xf) ** 2
    w_lo = 1 - w_hi
    modes = design.room_modes(rm, hi * 1.2)
    dims = np.array(rm["dims"])
    src = np.array(rm["src"])
    late = np.sqrt(np.maximum(0.0, 1 - w_early ** 2))
    onset = np.clip((t - first_refl) / 0.002, 0.0, 1.0)
    size = (len(freqs) - 1) * 2

    def shape(p, idx):
        return np.prod([math.cos(i * math.pi * p[a] / dims[a]) for a, i in enumerate(idx)])

    modal_specs = []
    for mic in mics:
        sig = np.zeros(n)
        for f, idx, rate in modes:
            norm = np.prod([1.0 if i == 0 else 0.5 for i in idx])
            sig += shape(src, idx) * shape(mic, idx) / norm * np.cos(2 * math.pi * f * t) * np.exp(-rate * t)
        modal_specs.append(np.fft.rfft(sig * late * onset, size) * w_lo)
    band = (freqs > lo / 2) & (freqs < fsch)
    diffuse_e = sum(np.sum(np.abs(s[band] * w_lo[band]) ** 2) for s in late_specs)
    modal_e = sum(np.sum(np.abs(m[band]) ** 2) for m in modal_specs)
    scale = math.sqrt(diffuse_e / modal_e) if modal_e > 0 else 0.0
    return [s * w_hi + m * scale for s, m in zip(late_specs, modal_specs)]


# ---------------------------------------------------------------------------
# Objects: sums of decaying modes
# ---------------------------------------------------------------------------
LEAD = 0.001  # silence before the strike


def mode_sum(parts, t, channels):
    """Each partial rings as a pair split by its beat frequency (two nearly
    degenerate modes of a body that is not quite symmetric)."""
    out = np.zeros((channels, len(t)))
    for p in parts:
        span = np.searchsorted(t, 3.2 * p["t60"])  # 190 dB down: nothing left to add
        tt = t[:span]
        live = tt >= 0
        env = np.where(live, np.exp(-3 * math.log(10) * np.maximum(tt, 0) / p["t60"]), 0.0)
        if p["beat"] > 0:
            wave = 0.55 * np.cos(2 * math.pi * (p["f"] - p["beat"] / 2) * tt) \
                + 0.45 * np.cos(2 * math.pi * (p["f"] + p["beat"] / 2) * tt)
        else:
            wave = np.cos(2 * math.pi * p["f"] * tt)
        for ch in range(channels):
            out[ch, :span] += p["amps"][ch % len(p["amps"])] * env * wave
    return out


def decaying_noise(noise, t, t60_of, fs, lo, hi):
    """White noise shaped into third-octave bands, each decaying at its own T60."""
    n = noise.shape[-1]
    size = fft_len(n + 4096)
    freqs = np.fft.rfftfreq(size, 1 / fs)
    centres = third_octave_centres(fs)
    gains = band_gains(freqs, centres)
    t60 = t60_of(centres)
    window = np.clip((freqs - lo) / lo, 0, 1) * np.clip((hi - freqs) / hi * 4, 0, 1)
    out = []
    for x in np.atleast_2d(noise):
        spec = np.zeros(len(freqs), dtype=complex)
        for b in range(len(centres)):
            env = np.where(t >= 0, np.exp(-3 * math.log(10) * np.maximum(t, 0) / t60[b]), 0.0)
            spec += np.fft.rfft(x * env, size) * gains[b]
        out.append(np.fft.irfft(spec * window, size)[:n])
    return np.array(out)


def spring_tank(spring, t, fs, rng, channels):
    """A helical spring is dispersive: high frequencies outrun low ones, so each
    trip arrives as a falling chirp. Its modes sit where the one-way phase is a
    multiple of pi; summing them (with alternating sign) rebuilds the chirps."""
    out = np.zeros((channels, len(t)))
    disp = spring["dispersion"]
    for ch in range(channels):
        d0 = spring["delays"][ch % len(spring["delays"])]
        k = 2 * d0 * 1000.0 ** disp / (1 - disp)
        n_lo = int(math.ceil(k * spring["lo"] ** (1 - disp)))
        n_hi = int(k * spring["hi"] ** (1 - disp))
        n = np.arange(n_lo, n_hi + 1)
        f = (n / k) ** (1 / (1 - disp))
        f = f * (1 + 0.0015 * rng.standard_normal(len(f)))  # coils are never perfectly even
        tau = d0 * (f / 1000.0) ** -disp
        amp = np.where(n % 2 == 0, 1.0, -1.0) / tau
        amp *= np.sin(np.pi * np.clip((f - spring["lo"]) / spring["lo"], 0, 1) / 2) ** 2
        t60 = spring["t60"](f)
        live = t >= 0
        tt = np.maximum(t, 0)
        for i in range(0, len(f), 16):
            sl = slice(i, i + 16)
            block = amp[sl, None] * np.sin(2 * math.pi * f[sl, None] * tt[None, :]) \
                * np.exp(-3 * math.log(10) * tt[None, :] / t60[sl, None])
            out[ch] += np.where(live, block.sum(axis=0), 0.0)
    return out


def resonance(freqs, f0, q):
    """Second-order band-pass (causal, analog prototype) evaluated on a grid."""
    f = np.maximum(freqs, 1e-3)
    return 1.0 / (1.0 + 1j * q * (f / f0 - f0 / f))


def butter_band(freqs, lo, hi, order=2):
    """Causal Butterworth band edges (analog prototypes) on a frequency grid."""
    f = np.maximum(freqs, 1e-3)
    h = np.ones(len(f), dtype=complex)
    for k in range(order):
        pole = np.exp(1j * np.pi * (2 * k + order + 1) / (2 * order))
        h *= -pole / (1j * f / hi - pole)          # low-pass at hi
        h *= -pole / (lo / (1j * f) - pole)        # high-pass at lo
    return h


def dense_modes(dense, modal, t, fs, rng, channels):
    """Above the listed partials a shell's or panel's modes lie closer than
    their own bandwidths: they go on as noise decaying per band at the
    material's loss, started at the energy per hertz the listed modes have
    just below (the strike spectrum carried on), so the body does not go
    dark where the list ends."""
    lo, hi = dense["lo"], dense["hi"]

    def t60_of(f):
        return 3 * math.log(10) / (math.pi * np.asarray(f) * dense["eta"] + dense["extra"])
    noise = rng.standard_normal((channels, len(t)))
    field = decaying_noise(noise, t, t60_of, fs, lo, hi)
    size = fft_len(len(t))
    freqs = np.fft.rfftfreq(size, 1 / fs)
    tilt = design.strike_spectrum(freqs, dense["hardness"]) / design.strike_spectrum(lo, dense["hardness"])
    field = np.array([np.fft.irfft(np.fft.rfft(x, size) * tilt, size)[:len(t)] for x in field])
    field *= t >= 0  # the zero-phase shaping must not ring ahead of the strike

    def per_hz(x, a, b):
        power = np.abs(np.fft.rfft(x[0], size)) ** 2
        sel = (freqs >= a) & (freqs < b)
        return float(np.mean(power[sel]))
    # equal starting level: energy per hertz over T60 on both sides of lo
    below = per_hz(modal, lo / 2, lo) / float(t60_of(lo / math.sqrt(2)))
    above = per_hz(field, 2 * lo, 4 * lo) / float(t60_of(2 * math.sqrt(2) * lo)) \
        / float(design.strike_spectrum(2 * math.sqrt(2) * lo, dense["hardness"])
                / design.strike_spectrum(lo, dense["hardness"])) ** 2
    return field * math.sqrt(below / above) * dense.get("share", 1.0)


def contact_click(strike, modal, t, fs):
    """The strike itself: the hammer or fingernail meets the body for about
    1/hardness seconds and that contact radiates a click whose spectrum is
    the strike's (a gamma pulse, flat to 'hardness' and falling 12 dB per
    octave above), before any mode has built up."""
    w = 2 * math.pi * strike["hardness"]
    tt = np.maximum(t, 0.0)
    pulse = np.where(t >= 0, w * tt * np.exp(-w * tt), 0.0)
    pulse /= np.max(pulse)
    return strike["level"] * np.max(np.abs(modal)) * np.tile(pulse, (modal.shape[0], 1))


def synth_object(space, fs, frames, channels):
    if space.get("room"):
        # a body big enough to hold a listener is a small room
        return synth_room(space["room"], fs, frames, channels)
    rng = np.random.default_rng(space["seed"])
    t = (np.arange(frames) - round(LEAD * fs)) / fs
    sig = mode_sum(space["partials"], t, channels)
    if space.get("dense"):
        sig += dense_modes(space["dense"], sig, t, fs, rng, channels)
    if space.get("strike"):
        sig += contact_click(space["strike"], sig, t, fs)
    if space.get("body"):
        body = space["body"]
        box = design.room(body["dims"], design.walls(*([body["material"]] * 6)), (0, 0, 0), (0, 0, 0), 0)
        noise = rng.standard_normal((channels, frames))
        dense = decaying_noise(noise, t, lambda f: design.eyring_t60(box, f), fs, body["lo"], body["hi"])
        sig += body["level"] * dense / math.sqrt(fs / 1000.0)
    if space.get("spring"):
        # guitar -> tank (plus the dry path) -> speaker -> shoebox
        drive = np.zeros((channels, frames))
        drive[:, round(LEAD * fs)] = 1.0
        tank = spring_tank(space["spring"], t, fs, rng, channels)
        tank *= space["spring"]["mix"] * math.sqrt(np.sum(drive ** 2) / np.sum(tank ** 2))
        drive += tank
        size = fft_len(2 * frames)
        freqs = np.fft.rfftfreq(size, 1 / fs)
        box = np.zeros((channels, frames))
        box[:, round(LEAD * fs)] = 1.0
        box += sig
        cone = resonance(freqs, space["cone"]["f"], space["cone"]["q"]) * 0.8 + 0.6
        band = butter_band(freqs, *space["band"])
        # the box's own impulse sits at LEAD: take that delay back out once
        undo = np.exp(2j * np.pi * freqs * round(LEAD * fs) / fs)
        sig = np.array([np.fft.irfft(np.fft.rfft(d, size) * np.fft.rfft(b, size) * cone * band * undo,
                                     size)[:frames] for d, b in zip(drive, box)])
    return sig


def synth_string_line(spec, fs, frames, channels):
    """Mouth can -> string -> ear can, with the can bottoms reflecting part of
    each wave back along the string: H = M^2 S / (1 - R^2 S^2)."""
    size = fft_len(64 * frames)
    freqs = np.fft.rfftfreq(size, 1 / fs)
    mem = spec["membrane"]
    modes = design.membrane_modes(mem)
    m = sum(resonance(freqs, f0, q) / (k + 1) for k, (f0, q) in enumerate(zip(modes, mem["q"])))
    band = butter_band(freqs, *spec["band"])
    a0, a1 = spec["string_loss_db_per_m"]
    out = []
    first = min(line["length"] for line in spec["lines"]) / spec["wave_speed"]
    shift = first - LEAD
    for line in spec["lines"]:
        tau = line["length"] / spec["wave_speed"]
        loss = 10 ** (-(a0 + a1 * (freqs / 1000.0) ** 2) * line["length"] / 20)
        s = loss * np.exp(-2j * np.pi * freqs * (tau - shift))
        s_full = loss * np.exp(-2j * np.pi * freqs * tau)
        r2 = line["reflection"] ** 2
        h = m * m * s * band / (1 - r2 * s_full * s_full)
        out.append(np.fft.irfft(h, size)[:frames])
    return np.array(out)


# ---------------------------------------------------------------------------
# Finishing: DC blocking, level, quantisation, the WAV container
# ---------------------------------------------------------------------------
def block_dc(sig, fs, corner=18.0):
    """Second-order causal high-pass: no real source radiates DC, and a causal
    filter adds no ringing ahead of the direct sound."""
    from scipy.signal import butter, sosfilt
    sos = butter(2, corner, btype="highpass", fs=fs, output="sos")
    return sosfilt(sos, sig, axis=-1)


def quantise(sig, bits, rng):
    full = 2 ** (bits - 1)
    x = sig * full
    if bits == 16:
        # TPDF dither of +-1 LSB keeps the low-level tail free of distortion
        x = x + rng.random(x.shape) - rng.random(x.shape)
    q = np.round(x)
    return np.clip(q, -full, full - 1).astype(np.int32)


def wav_bytes(ints, fs, bits):
    """Plain RIFF/WAVE: a 16-byte PCM fmt chunk and the data chunk, nothing else."""
    channels = ints.shape[0]
    inter = ints.T.reshape(-1)
    if bits == 16:
        data = inter.astype("<i2").tobytes()
    else:
        u = inter.astype("<i4").view(np.uint8).reshape(-1, 4)
        data = u[:, :3].tobytes()
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, fs, fs * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        body += b"\0"
    return b"RIFF" + struct.pack("<I", len(body)) + body


def tail_frames(frames, fs):
    """The stretch that must already be silent: the last 10 ms, or the last
    5 % of a file too short for that."""
    return max(1, min(int(0.01 * fs), frames // 20))


def finish(sig, fs, bits, seed):
    sig = block_dc(np.atleast_2d(sig), fs)
    peak = np.max(np.abs(sig))
    sig = sig * (PEAK / peak)
    tail = np.max(np.abs(sig[:, -tail_frames(sig.shape[1], fs):]))
    if tail > END_LIMIT * 0.5:
        raise ValueError(f"tail still at {20 * math.log10(tail):.1f} dBFS at the end of the file")
    return quantise(sig, bits, np.random.default_rng(seed + 7919))


def render(name):
    idx, _, channels, fs, bits, frames = next(r for r in design.CATALOGUE if r[1] == name)
    spec = design.SPACES[name]
    synth = {"room": synth_room, "object": synth_object, "string_line": synth_string_line}[spec["model"]]
    sig = synth(spec, fs, frames, channels)
    sig = np.atleast_2d(sig)
    assert sig.shape == (channels, frames), (name, sig.shape)
    return wav_bytes(finish(sig, fs, bits, spec["seed"]), fs, bits)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("spaces", nargs="*", help="space names (default: all 30)")
    ap.add_argument("-o", "--out", default=DEFAULT_OUT, help="output folder (default resources/impulses)")
    args = ap.parse_args(argv)
    names = args.spaces or [r[1] for r in design.CATALOGUE]
    unknown = [n for n in names if n not in design.SPACES]
    if unknown:
        ap.error("unknown space(s): " + ", ".join(unknown))
    os.makedirs(args.out, exist_ok=True)
    total = time.time()
    for name in names:
        t = time.time()
        data = render(name)
        with open(os.path.join(args.out, design.file_name(name)), "wb") as f:
            f.write(data)
        print(f"{name:26s} {len(data) / 1e6:6.2f} MB  {time.time() - t:5.1f} s", flush=True)
    print(f"{len(names)} space(s) in {time.time() - total:.1f} s")


if __name__ == "__main__":
    main()
