#!/usr/bin/python3
"""The design table of Tarnhollow's 30 spaces: the one source of truth.

Every space is a physical model with its parameters. The generator turns a
row into an impulse response; the measurement tool reads the same rows for
the values it expects (per-band decay times, partial decays). Only plain
physics lives here (geometry, absorption, air, mode formulas), never signal
processing, so the measurement stays independent of the generator's DSP.

Conventions: absorption and scattering are given per octave band
125 Hz .. 8 kHz; decay times are T60 in seconds; positions are metres in the
room's own frame (origin in a floor corner, x along the length, y across,
z up).
"""
import math

import numpy as np

OCTAVES = (125, 250, 500, 1000, 2000, 4000, 8000)

# index, name, channels, rate, bits, frames: fixed by the plug-in's catalogue
CATALOGUE = [
    (0, "Shallow Cave", 2, 44100, 24, 52446),
    (1, "Glacier Cathedral", 2, 48000, 24, 173557),
    (2, "Abandoned Shipyard", 2, 48000, 24, 421596),
    (3, "Airship Hangar", 2, 44100, 24, 97419),
    (4, "Desert Church Hall", 2, 44100, 16, 75259),
    (5, "Flooded Subway Platform", 2, 44100, 24, 93981),
    (6, "Empty Grain Silo", 2, 44100, 24, 128551),
    (7, "Old Water Reservoir", 2, 44100, 24, 74046),
    (8, "Concrete Stadium Tunnel", 2, 44100, 24, 100363),
    (9, "Graffiti Skate Bowl", 2, 44100, 24, 66365),
    (10, "Brick Alleyway", 2, 48000, 24, 90000),
    (11, "Rooftop Atrium", 2, 44100, 24, 63009),
    (12, "Railway Car Interior", 2, 96000, 24, 129690),
    (13, "Cargo Container", 2, 44100, 24, 65497),
    (14, "Boiler Room", 2, 44100, 24, 32746),
    (15, "Maintenance Shaft", 2, 44100, 24, 87501),
    (16, "Vinyl Listening Booth", 2, 44100, 24, 23620),
    (17, "Motel Bathroom", 2, 44100, 24, 43743),
    (18, "Carpeted Closet", 2, 48000, 24, 61114),
    (19, "Foam Whisper Room", 2, 48000, 24, 92145),
    (20, "Cardboard Box Fort", 2, 44100, 24, 17193),
    (21, "Shoe Box Practice Amp", 2, 48000, 24, 188953),
    (22, "Coffee Can Echo", 1, 44100, 24, 105344),
    (23, "Metal Lunch Pail", 1, 44100, 24, 88200),
    (24, "Plastic Bucket", 2, 48000, 24, 100134),
    (25, "Ceramic Pitcher", 1, 44100, 24, 176400),
    (26, "Glass Vase", 1, 44100, 24, 220500),
    (27, "Tin Can Telephone", 2, 44100, 24, 2313),
    (28, "Altoids Tin", 1, 44100, 24, 352800),
    (29, "Matchbox Chamber", 2, 48000, 24, 80572),
]


def file_name(name):
    return name.replace(" ", "_") + ".wav"


# ---------------------------------------------------------------------------
# Surface materials: random-incidence absorption per octave 125 Hz .. 8 kHz and
# a scattering coefficient per octave (rough surfaces scatter more at short
# wavelengths). Values are typical of published absorption tables.
# ---------------------------------------------------------------------------
MATERIALS = {
    "open":            dict(alpha=[1.0] * 7, scatter=[0.0] * 7),
    "limestone":       dict(alpha=[0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08],
                            scatter=[0.30, 0.45, 0.60, 0.70, 0.75, 0.80, 0.80]),
    "sand_gravel":     dict(alpha=[0.15, 0.30, 0.40, 0.50, 0.55, 0.60, 0.60],
                            scatter=[0.20, 0.30, 0.40, 0.50, 0.60, 0.60, 0.60]),
    "ice":             dict(alpha=[0.01, 0.01, 0.01, 0.015, 0.02, 0.02, 0.025],
                            scatter=[0.10, 0.15, 0.20, 0.25, 0.30, 0.30, 0.30]),
    "wind_packed_snow": dict(alpha=[0.10, 0.20, 0.30, 0.35, 0.40, 0.45, 0.45],
                             scatter=[0.10, 0.20, 0.30, 0.40, 0.50, 0.50, 0.50]),
    "corrugated_steel": dict(alpha=[0.10, 0.08, 0.06, 0.05, 0.05, 0.05, 0.06],
                             scatter=[0.10, 0.20, 0.40, 0.50, 0.40, 0.30, 0.30]),
    "steel_sheet":     dict(alpha=[0.12, 0.09, 0.06, 0.04, 0.03, 0.03, 0.03],
                            scatter=[0.05, 0.05, 0.05, 0.10, 0.10, 0.10, 0.10]),
    "concrete":        dict(alpha=[0.01, 0.01, 0.015, 0.02, 0.02, 0.02, 0.03],
                            scatter=[0.05, 0.05, 0.10, 0.10, 0.15, 0.20, 0.20]),
    "rough_concrete":  dict(alpha=[0.02, 0.03, 0.03, 0.03, 0.04, 0.07, 0.08],
                            scatter=[0.10, 0.15, 0.20, 0.30, 0.40, 0.50, 0.50]),
    "debris_concrete": dict(alpha=[0.04, 0.05, 0.07, 0.09, 0.10, 0.12, 0.12],
                            scatter=[0.20, 0.30, 0.50, 0.60, 0.70, 0.70, 0.70]),
    "pvc_membrane":    dict(alpha=[0.45, 0.40, 0.35, 0.30, 0.25, 0.20, 0.18],
                            scatter=[0.05, 0.05, 0.10, 0.10, 0.10, 0.10, 0.10]),
    "adobe":           dict(alpha=[0.05, 0.06, 0.08, 0.09, 0.10, 0.10, 0.10],
                            scatter=[0.10, 0.15, 0.20, 0.30, 0.40, 0.40, 0.40]),
    "reed_ceiling":    dict(alpha=[0.35, 0.35, 0.35, 0.35, 0.40, 0.40, 0.40],
                            scatter=[0.20, 0.30, 0.40, 0.50, 0.60, 0.60, 0.60]),
    "wooden_pews":     dict(alpha=[0.20, 0.25, 0.35, 0.40, 0.45, 0.45, 0.45],
                            scatter=[0.30, 0.40, 0.50, 0.60, 0.70, 0.70, 0.70]),
    "woven_rugs":      dict(alpha=[0.05, 0.12, 0.30, 0.45, 0.55, 0.60, 0.60],
                            scatter=[0.05, 0.05, 0.10, 0.10, 0.10, 0.10, 0.10]),
    "ceramic_tile":    dict(alpha=[0.01, 0.01, 0.01, 0.01, 0.02, 0.02, 0.02],
                            scatter=[0.05, 0.05, 0.05, 0.05, 0.10, 0.10, 0.10]),
    "water":           dict(alpha=[0.008, 0.008, 0.013, 0.015, 0.02, 0.025, 0.03],
                            scatter=[0.05, 0.05, 0.05, 0.10, 0.10, 0.10, 0.10]),
    "crumbling_plaster": dict(alpha=[0.10, 0.15, 0.20, 0.25, 0.30, 0.30, 0.30],
                              scatter=[0.20, 0.30, 0.40, 0.50, 0.60, 0.60, 0.60]),
    "grain_residue":   dict(alpha=[0.25, 0.45, 0.60, 0.70, 0.75, 0.75, 0.75],
                            scatter=[0.30, 0.40, 0.50, 0.60, 0.70, 0.70, 0.70]),
    "brick":           dict(alpha=[0.03, 0.03, 0.03, 0.04, 0.05, 0.07, 0.08],
                            scatter=[0.10, 0.15, 0.20, 0.30, 0.40, 0.50, 0.50]),
    "mossy_brick":     dict(alpha=[0.06, 0.08, 0.12, 0.15, 0.18, 0.20, 0.20],
                            scatter=[0.15, 0.20, 0.30, 0.40, 0.50, 0.50, 0.50]),
    "silt":            dict(alpha=[0.15, 0.25, 0.30, 0.35, 0.40, 0.45, 0.45],
                            scatter=[0.10, 0.10, 0.20, 0.20, 0.30, 0.30, 0.30]),
    "rubber_mat":      dict(alpha=[0.04, 0.06, 0.10, 0.15, 0.20, 0.20, 0.20],
                            scatter=[0.05, 0.05, 0.05, 0.10, 0.10, 0.10, 0.10]),
    "painted_concrete": dict(alpha=[0.01, 0.01, 0.01, 0.015, 0.02, 0.02, 0.02],
                             scatter=[0.05, 0.10, 0.15, 0.20, 0.20, 0.20, 0.20]),
    "asphalt":         dict(alpha=[0.02, 0.03, 0.03, 0.03, 0.03, 0.02, 0.02],
                            scatter=[0.10, 0.10, 0.10, 0.20, 0.20, 0.30, 0.30]),
    "glass_pane":      dict(alpha=[0.18, 0.06, 0.04, 0.03, 0.02, 0.02, 0.02],
                            scatter=[0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05]),
    "marble":          dict(alpha=[0.01, 0.01, 0.01, 0.01, 0.02, 0.02, 0.02],
                            scatter=[0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05]),
    "planters":        dict(alpha=[0.20, 0.30, 0.40, 0.50, 0.55, 0.60, 0.60],
                            scatter=[0.40, 0.50, 0.60, 0.70, 0.80, 0.80, 0.80]),
    "upholstered_seats": dict(alpha=[0.25, 0.40, 0.55, 0.65, 0.70, 0.70, 0.65],
                              scatter=[0.30, 0.40, 0.50, 0.60, 0.70, 0.70, 0.70]),
    "train_panels":    dict(alpha=[0.15, 0.10, 0.08, 0.06, 0.05, 0.05, 0.05],
                            scatter=[0.10, 0.10, 0.20, 0.30, 0.30, 0.30, 0.30]),
    "train_windows":   dict(alpha=[0.20, 0.10, 0.05, 0.03, 0.02, 0.02, 0.02],
                            scatter=[0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05]),
    "plywood_floor":   dict(alpha=[0.28, 0.22, 0.17, 0.09, 0.10, 0.11, 0.11],
                            scatter=[0.05, 0.05, 0.10, 0.10, 0.10, 0.10, 0.10]),
    "pipe_lagging":    dict(alpha=[0.25, 0.45, 0.70, 0.85, 0.85, 0.80, 0.75],
                            scatter=[0.40, 0.50, 0.60, 0.70, 0.80, 0.80, 0.80]),
    "acoustic_panel":  dict(alpha=[0.30, 0.65, 0.90, 0.95, 0.90, 0.85, 0.80],
                            scatter=[0.10, 0.10, 0.10, 0.20, 0.20, 0.20, 0.20]),
    "carpet":          dict(alpha=[0.08, 0.24, 0.57, 0.69, 0.71, 0.73, 0.73],
                            scatter=[0.05, 0.05, 0.05, 0.10, 0.10, 0.10, 0.10]),
    "record_shelves":  dict(alpha=[0.20, 0.30, 0.35, 0.40, 0.45, 0.45, 0.45],
                            scatter=[0.40, 0.60, 0.80, 0.90, 0.90, 0.90, 0.90]),
    "towels_curtain":  dict(alpha=[0.05, 0.10, 0.25, 0.45, 0.60, 0.65, 0.65],
                            scatter=[0.10, 0.20, 0.30, 0.30, 0.30, 0.30, 0.30]),
    "hanging_clothes": dict(alpha=[0.15, 0.35, 0.60, 0.80, 0.85, 0.85, 0.85],
                            scatter=[0.30, 0.40, 0.50, 0.60, 0.70, 0.70, 0.70]),
    "gypsum_board":    dict(alpha=[0.29, 0.10, 0.05, 0.04, 0.07, 0.09, 0.09],
                            scatter=[0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05]),
    "boiler_casing":   dict(alpha=[0.40, 0.30, 0.20, 0.12, 0.10, 0.10, 0.10],
                            scatter=[0.20, 0.30, 0.40, 0.50, 0.50, 0.50, 0.50]),
    "cable_trays":     dict(alpha=[0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25],
                            scatter=[0.30, 0.40, 0.60, 0.70, 0.70, 0.70, 0.70]),
    "insulated_roof":  dict(alpha=[0.35, 0.60, 0.80, 0.85, 0.80, 0.75, 0.70],
                            scatter=[0.10, 0.10, 0.20, 0.30, 0.30, 0.30, 0.30]),
    "moving_blankets": dict(alpha=[0.10, 0.25, 0.50, 0.70, 0.75, 0.75, 0.75],
                            scatter=[0.10, 0.20, 0.30, 0.30, 0.30, 0.30, 0.30]),
    "reed_bed":        dict(alpha=[0.30, 0.40, 0.50, 0.55, 0.60, 0.60, 0.60],
                            scatter=[0.40, 0.50, 0.60, 0.70, 0.80, 0.80, 0.80]),
    "drop_ceiling":    dict(alpha=[0.30, 0.35, 0.50, 0.60, 0.60, 0.60, 0.60],
                            scatter=[0.05, 0.05, 0.10, 0.10, 0.10, 0.10, 0.10]),
    "foam_wedges":     dict(alpha=[0.30, 0.70, 0.95, 0.99, 0.99, 0.99, 0.99],
                            scatter=[0.20, 0.30, 0.40, 0.50, 0.50, 0.50, 0.50]),
}


def octave_interp(values, f):
    """Per-octave values interpolated at frequencies f, linear in log-frequency,
    held flat outside 125 Hz .. 8 kHz."""
    f = np.clip(np.asarray(f, dtype=float), OCTAVES[0], OCTAVES[-1])
    return np.interp(np.log2(f), np.log2(OCTAVES), values)


# ---------------------------------------------------------------------------
# Air
# ---------------------------------------------------------------------------
def speed_of_sound(temp_c):
    return 331.3 * math.sqrt(1.0 + temp_c / 273.15)


def air_attenuation(f, temp_c=20.0, rh=50.0):
    """Energy attenuation coefficient m (1/m) of air, ISO 9613-1."""
    f = np.asarray(f, dtype=float)
    T = temp_c + 273.15
    T0, T01 = 293.15, 273.16
    psat_rel = 10 ** (-6.8346 * (T01 / T) ** 1.261 + 4.6151)
    h = rh * psat_rel  # molar concentration of water vapour, %, at 1 atm
    frO = 24 + 4.04e4 * h * (0.02 + h) / (0.391 + h)
    frN = (T / T0) ** -0.5 * (9 + 280 * h * np.exp(-4.170 * ((T / T0) ** (-1 / 3) - 1)))
    alpha_db = 8.686 * f ** 2 * (
        1.84e-11 * (T / T0) ** 0.5
        + (T / T0) ** -2.5 * (0.01275 * np.exp(-2239.1 / T) / (frO + f ** 2 / frO)
                              + 0.1068 * np.exp(-3352.0 / T) / (frN + f ** 2 / frN)))
    return alpha_db / (10 * math.log10(math.e))


# ---------------------------------------------------------------------------
# Rooms (shoebox geometry, each of the six surfaces a mix of materials)
# ---------------------------------------------------------------------------
WALLS = ("x0", "x1", "y0", "y1", "floor", "ceiling")


def wall_area(dims, wall):
    lx, ly, lz = dims
    return {"x0": ly * lz, "x1": ly * lz, "y0": lx * lz, "y1": lx * lz,
            "floor": lx * ly, "ceiling": lx * ly}[wall]


def wall_coefficients(room, wall, key, f):
    """Area-weighted absorption ('alpha') or scattering ('scatter') of one wall."""
    mix = room["walls"][wall]
    if isinstance(mix, str):
        mix = [(mix, 1.0)]
    total = sum(frac for _, frac in mix)
    leaves = room.get("leaves") or {}
    panels = room.get("panels") or {}
    return sum(frac * (leaf_alpha(room, m, f) if key == "alpha" and m in leaves
                       else panel_alpha(room, m, f) if key == "alpha" and m in panels
                       else octave_interp(MATERIALS[m][key], f)) for m, frac in mix) / total


def leaf_transmission(f, mass, temp_c):
    """Energy a limp leaf of 'mass' kg/m2 lets through from a diffuse field
    (the field-incidence mass law, ln(1 + a^2) / a^2 with a = pi f m / rho c)."""
    rho_c = 101325.0 / (287.05 * (temp_c + 273.15)) * speed_of_sound(temp_c)
    a2 = (math.pi * np.asarray(f, dtype=float) * mass / rho_c) ** 2
    return np.log1p(a2) / a2


def leaf_alpha(room, material, f):
    """Absorption of a material the room builds as a light leaf (its entry in
    room['leaves'] is the leaf's mass per square metre). The table stops at
    125 Hz, and holding it flat below would make sheet steel or glass as stiff
    to a 30 Hz wave as to a 125 Hz one; a leaf that light flexes with the
    wave and passes it out of the room. Below 125 Hz it therefore loses, on
    top of the table's value there, what the mass law lets through beyond
    its share at 125 Hz (which the table already counts)."""
    f = np.asarray(f, dtype=float)
    table = octave_interp(MATERIALS[material]["alpha"], f)
    mass = room["leaves"][material]
    through = leaf_transmission(np.minimum(f, OCTAVES[0]), mass, room["temp_c"])
    at_table = leaf_transmission(OCTAVES[0], mass, room["temp_c"])
    return np.where(f < OCTAVES[0], 1 - (1 - table) * (1 - through) / (1 - at_table), table)


def panel_absorption(f, mass, depth, loss, temp_c):
    """Random-incidence absorption of a limp panel of 'mass' kg/m2 on an air
    space 'depth' m deep, its own losses a resistance of 'loss' times rho c:
    the panel swings as a mass on the spring of the air behind it, so its
    impedance is loss + j(omega m / rho c - cot(k d)), averaged over the
    angles of a diffuse field as for any locally reacting surface (Paris)."""
    c = speed_of_sound(temp_c)
    rho_c = 101325.0 / (287.05 * (temp_c + 273.15)) * c
    f = np.atleast_1d(np.asarray(f, dtype=float))[:, None]
    w = 2 * math.pi * f
    z = loss + 1j * (w * mass / rho_c - 1 / np.tan(w * depth / c))
    theta = np.linspace(0.0, math.pi / 2, 91)[None, :]
    r = (z * np.cos(theta) - 1) / (z * np.cos(theta) + 1)
    return np.trapz((1 - np.abs(r) ** 2) * np.sin(2 * theta), theta[0], axis=1)


def panel_alpha(room, material, f):
    """Absorption of a material the room builds as a panel on an air space
    (its entry in room['panels']: mass kg/m2, depth m, loss). A timber roof,
    a ceiling hung under it, a boarded floor on joists: below 125 Hz, where
    the table stops, such a panel comes to its resonance on the air behind
    it and takes far more than a wall of masonry; it therefore absorbs, on
    top of the table's value at 125 Hz, what its resonance takes beyond its
    share at 125 Hz (which the table already counts)."""
    f = np.asarray(f, dtype=float)
    table = octave_interp(MATERIALS[material]["alpha"], f)
    p = room["panels"][material]
    taken = panel_absorption(np.minimum(f, OCTAVES[0]), p["mass"], p["depth"], p["loss"], room["temp_c"])
    at_table = float(panel_absorption(OCTAVES[0], p["mass"], p["depth"], p["loss"], room["temp_c"])[0])
    return np.where(f < OCTAVES[0], 1 - (1 - table) * (1 - taken.reshape(f.shape)) / (1 - at_table), table)


def panel_resonance(room, material):
    """Where a room's panel swings freely on its air space: omega m / rho c
    equals cot(k d), found by bisection (the difference rises with f)."""
    p = room["panels"][material]
    c = speed_of_sound(room["temp_c"])
    rho_c = 101325.0 / (287.05 * (room["temp_c"] + 273.15)) * c
    lo, hi = 1.0, c / (4 * p["depth"])
    for _ in range(60):
        f = 0.5 * (lo + hi)
        w = 2 * math.pi * f
        if w * p["mass"] / rho_c > 1 / math.tan(w * p["depth"] / c):
            hi = f
        else:
            lo = f
    return 0.5 * (lo + hi)


def room_geometry(room):
    lx, ly, lz = room["dims"]
    volume = lx * ly * lz
    surface = 2 * (lx * ly + lx * lz + ly * lz)
    return volume, surface


def mean_absorption(room, f):
    _, surface = room_geometry(room)
    return sum(wall_area(room["dims"], w) * wall_coefficients(room, w, "alpha", f)
               for w in WALLS) / surface


def mean_scattering(room, f):
    """Scattering averaged over the reflected (not absorbed) energy."""
    num = sum(wall_area(room["dims"], w) * wall_coefficients(room, w, "scatter", f)
              * (1 - wall_coefficients(room, w, "alpha", f)) for w in WALLS)
    den = sum(wall_area(room["dims"], w) * (1 - wall_coefficients(room, w, "alpha", f))
              for w in WALLS)
    return num / np.maximum(den, 1e-9)


def eyring_t60(room, f):
    """Design reverberation time per frequency: Eyring with air absorption."""
    volume, surface = room_geometry(room)
    c = speed_of_sound(room["temp_c"])
    a = mean_absorption(room, f)
    m = air_attenuation(f, room["temp_c"], room["rh"])
    return 24 * math.log(10) * volume / (c * (-surface * np.log(1 - a) + 4 * m * volume))


def schroeder_frequency(room):
    volume, _ = room_geometry(room)
    return 2000.0 * math.sqrt(float(eyring_t60(room, 500.0)) / volume)


def room_modes(room, f_max):
    """Rectangular-room modes below f_max: frequency, index triple and the
    amplitude decay rate from the surfaces each mode meets. A wall normal to
    an axis the mode varies along sees twice the room's mean-square pressure,
    a wall the mode runs parallel to sees the mean itself, so it absorbs half
    as much per square metre (Morse and Bolt); an oblique mode thus decays at
    the diffuse field's rate, an axial or tangential one somewhat slower, never
    without the walls it grazes (an open top or a row of seats damps a mode
    running past it)."""
    lx, ly, lz = room["dims"]
    volume, _ = room_geometry(room)
    c = speed_of_sound(room["temp_c"])
    nmax = [int(f_max * 2 * length / c) + 1 for length in room["dims"]]
    axis_walls = (("x0", "x1"), ("y0", "y1"), ("floor", "ceiling"))
    modes = []
    for nx in range(nmax[0] + 1):
        for ny in range(nmax[1] + 1):
            for nz in range(nmax[2] + 1):
                if nx == ny == nz == 0:
                    continue
                k = np.array([nx / lx, ny / ly, nz / lz])
                f = c / 2 * np.linalg.norm(k)
                if f > f_max:
                    continue
                absorbed = 0.0
                for axis, pair in enumerate(axis_walls):
                    weight = 2.0 if (nx, ny, nz)[axis] else 1.0
                    for w in pair:
                        a = np.minimum(wall_coefficients(room, w, "alpha", f), 0.99)
                        absorbed += weight * wall_area(room["dims"], w) * -np.log(1 - a)
                energy_rate = c / (8 * volume) * absorbed + c * air_attenuation(f, room["temp_c"], room["rh"])
                modes.append((f, (nx, ny, nz), float(energy_rate) / 2))
    return modes


def axial_reflection(room, axis, f=125.0):
    """Energy kept over one round trip between the two walls normal to an
    axis, at a low frequency."""
    w0, w1 = (("x0", "x1"), ("y0", "y1"), ("floor", "ceiling"))[axis]
    return float((1 - wall_coefficients(room, w0, "alpha", f)) * (1 - wall_coefficients(room, w1, "alpha", f)))


def lowest_supported_mode(room):
    """The lowest standing wave the space can hold: the lowest axial mode
    between two walls that send back at least a quarter of the energy on a
    round trip. Below it no wall pair can build a reverberant field."""
    c = speed_of_sound(room["temp_c"])
    held = [c / (2 * length) for axis, length in enumerate(room["dims"])
            if axial_reflection(room, axis) >= 0.25]
    return min(held) if held else c / (2 * min(room["dims"]))


def wall_cutoff(room, wall):
    """A finite, non-rigid wall returns little of a wave longer than twice its
    shorter side (the wave bends round it, and light walls yield to it): the
    frequency above which it reflects. Openings break a wall into narrower
    pieces, so a half-open wall reflects only from twice that frequency."""
    lx, ly, lz = room["dims"]
    sides = {"x0": (ly, lz), "x1": (ly, lz), "y0": (lx, lz), "y1": (lx, lz),
             "floor": (lx, ly), "ceiling": (lx, ly)}[wall]
    mix = room["walls"][wall]
    mix = [(mix, 1.0)] if isinstance(mix, str) else mix
    solid = sum(frac for m, frac in mix if m != "open") / sum(frac for _, frac in mix)
    return speed_of_sound(room["temp_c"]) / (2 * min(sides) * max(solid, 0.05))


def flutter_axes(room):
    """Axes along which two hard, parallel walls face each other with little
    else to hold the sound: the other four surfaces are mostly open or soft.
    Such a pair keeps a sound crossing back and forth, heard as a flutter."""
    out = []
    axis_walls = (("x0", "x1"), ("y0", "y1"), ("floor", "ceiling"))
    for axis, pair in enumerate(axis_walls):
        hard = all(float(wall_coefficients(room, w, "alpha", 1000.0)) <= 0.1 for w in pair)
        others = [w for w in WALLS if w not in pair]
        area = sum(wall_area(room["dims"], w) for w in others)
        soft = sum(wall_area(room["dims"], w) * float(wall_coefficients(room, w, "alpha", 1000.0))
                   for w in others) / area
        if hard and soft >= 0.5:
            out.append(axis)
    return out


def mic_positions(room):
    centre = np.array(room["mic"], dtype=float)
    axis = np.array(room.get("mic_axis", (0.0, 1.0, 0.0)), dtype=float)
    axis /= np.linalg.norm(axis)
    half = 0.5 * room["spacing"] * axis
    return [centre - half, centre + half]


def room(dims, walls, src, mic, spacing, temp_c=20.0, rh=50.0, mic_axis=(0, 1, 0),
         modal=False, seed=0, line="", bent="", leaves=None, panels=None):
    """'leaves': the materials this room builds as light leaves that flex at
    low frequencies, with their mass in kg/m2 (see leaf_alpha); 'panels':
    those it builds as panels on an air space, each with its mass, depth
    and loss (see panel_alpha)."""
    return dict(model="room", dims=dims, walls=walls, src=src, mic=mic, spacing=spacing,
                temp_c=temp_c, rh=rh, mic_axis=mic_axis, modal=modal, seed=seed,
                line=line, bent=bent, leaves=leaves or {}, panels=panels or {})


def walls(x0, x1, y0, y1, floor, ceiling):
    return dict(x0=x0, x1=x1, y0=y0, y1=y1, floor=floor, ceiling=ceiling)


# ---------------------------------------------------------------------------
# Objects: struck or sounded bodies, rendered as sums of decaying modes.
# A partial is (frequency Hz, T60 s, amplitude per pickup, beat Hz).
# ---------------------------------------------------------------------------
SOLIDS = {
    # Young's modulus Pa, density kg/m3, Poisson ratio
    "steel": (200e9, 7850.0, 0.29),
    "glass": (70e9, 2500.0, 0.22),
    "stoneware": (60e9, 2300.0, 0.22),
    "polypropylene": (1.5e9, 905.0, 0.42),
    "cardboard": (3.0e9, 700.0, 0.30),
}


def shell_ring_modes(radius, thickness, height, solid, n_range, m_range=(1,)):
    """Thin cylindrical shell (simply supported ends): frequencies of the
    (m axial, n circumferential) modes, Arnold-Warburg approximation."""
    e, rho, nu = SOLIDS[solid]
    cl = math.sqrt(e / (rho * (1 - nu ** 2)))
    out = []
    for m in m_range:
        lam = m * math.pi * radius / height
        for n in n_range:
            s = n ** 2 + lam ** 2
            omega2 = (1 - nu ** 2) * lam ** 4 / s ** 2 + thickness ** 2 / (12 * radius ** 2) * s ** 2
            out.append((cl * math.sqrt(omega2) / (2 * math.pi * radius), m, n))
    return out


def free_rim_modes(radius, thickness, solid, n_range, stiffening=1.0):
    """Inextensional bending modes of an open rim (glass, jug): f grows as
    n(n^2-1)/sqrt(n^2+1); 'stiffening' accounts for the closed base."""
    e, rho, nu = SOLIDS[solid]
    base = thickness / radius ** 2 * math.sqrt(e / (12 * rho * (1 - nu ** 2))) / (2 * math.pi)
    return [(stiffening * base * n * (n * n - 1) / math.sqrt(n * n + 1), n) for n in n_range]


def plate_modes(a, b, thickness, solid, count, clamp=1.0):
    """Rectangular plate modes, simply supported, scaled by 'clamp' for stiffer edges."""
    e, rho, nu = SOLIDS[solid]
    d = e * thickness ** 3 / (12 * (1 - nu ** 2))
    k = math.pi / 2 * math.sqrt(d / (rho * thickness))
    out = []
    for m in range(1, 12):
        for n in range(1, 12):
            out.append((clamp * k * ((m / a) ** 2 + (n / b) ** 2), m, n))
    out.sort()
    return out[:count]


def loss_t60(f, eta, extra_rate=0.0):
    """T60 of a mode with material loss factor eta plus an extra amplitude
    decay rate (radiation, hand or table contact), 1/s."""
    return 3 * math.log(10) / (math.pi * np.asarray(f, dtype=float) * eta + extra_rate)


def tube_modes(length, radius, temp_c=20.0, count=4):
    """Open-closed tube (can, bucket): quarter-wave modes with radiation loss at
    the mouth and visco-thermal loss along the wall."""
    c = speed_of_sound(temp_c)
    leff = length + 0.61 * radius
    out = []
    for k in range(1, count + 1):
        f = (2 * k - 1) * c / (4 * leff)
        ka = 2 * math.pi * f / c * radius
        refl = max(0.25, 1 - ka ** 2 / 2)
        rate = -math.log(refl) * c / (2 * leff) + 3e-5 * math.sqrt(f) / radius * c
        out.append((f, 3 * math.log(10) / rate))
    return out


def helmholtz(volume, neck_radius, neck_length, temp_c=20.0, extra_q=1.0):
    c = speed_of_sound(temp_c)
    area = math.pi * neck_radius ** 2
    leff = neck_length + 1.7 * neck_radius
    f = c / (2 * math.pi) * math.sqrt(area / (volume * leff))
    q = 2 * math.pi * math.sqrt(volume * (leff / area) ** 3) * extra_q
    return f, 3 * math.log(10) * q / (math.pi * f)


def box_cavity_modes(dims, material, f_max, temp_c=20.0):
    """Air modes of a closed box lined all round with one material: frequency,
    index triple and T60, damped like a room's modes."""
    box = room(dims, walls(*([material] * 6)), (0, 0, 0), (0, 0, 0), 0, temp_c=temp_c)
    return [(f, idx, 3 * math.log(10) / rate) for f, idx, rate in room_modes(box, f_max)]


def obj(kind, partials, pickups=1, body=None, seed=0, line="", bent="", **extra):
    """One body. Besides its partials: 'top', the highest octave band (centre,
    Hz) its strike or its sound physically reaches (the contact's hardness,
    a speaker's or a line's band edge); 'named', the frequency of the
    resonance the space is named for, which must not hide behind the rest."""
    d = dict(model=kind, partials=partials, pickups=pickups, body=body, seed=seed,
             line=line, bent=bent)
    d.update(extra)
    return d


# ---------------------------------------------------------------------------
# The rooms
# ---------------------------------------------------------------------------
ROOMS = {
    "Shallow Cave": room(
        (9.0, 6.0, 2.4),
        walls(x0=[("open", 0.5), ("limestone", 0.5)], x1="limestone", y0="limestone",
              y1=[("open", 0.6), ("limestone", 0.4)], floor=[("sand_gravel", 0.7), ("limestone", 0.3)],
              ceiling="limestone"),
        src=(2.0, 2.2, 1.2), mic=(6.5, 3.4, 1.5), spacing=0.6, temp_c=12, rh=85,
        modal=True, seed=100,
        line="9 x 6 x 2.4 m limestone overhang, sand floor, open along one side and one end"),
    "Glacier Cathedral": room(
        (24.0, 12.0, 14.0),
        walls(x0="open", x1="ice", y0="ice", y1="ice", floor="wind_packed_snow",
              ceiling=[("ice", 0.9), ("open", 0.1)]),
        src=(5.0, 5.0, 1.8), mic=(16.0, 6.5, 2.5), spacing=1.2, temp_c=-3, rh=90, seed=101,
        line="24 x 12 x 14 m ice vault over packed snow, open portal and a crevasse above",
        bent="a closed vault of bare ice would ring about 10 s; the open portal and "
             "crevasse bring 125 Hz to about 2.6 s so the tail fits 3.62 s"),
    "Abandoned Shipyard": room(
        (110.0, 36.0, 28.0),
        walls(x0=[("corrugated_steel", 0.8), ("open", 0.2)],
              x1=[("corrugated_steel", 0.8), ("open", 0.2)],
              y0=[("corrugated_steel", 0.8), ("open", 0.2)],
              y1=[("corrugated_steel", 0.8), ("open", 0.2)],
              floor="debris_concrete", ceiling=[("corrugated_steel", 0.9), ("open", 0.1)]),
        src=(30.0, 14.0, 2.0), mic=(55.0, 20.0, 3.0), spacing=2.0, temp_c=10, rh=70, seed=102,
        # single-skin profiled sheet, 0.7 mm on purlins
        leaves={"corrugated_steel": 6.0},
        line="110 x 36 x 28 m steel-clad assembly hall, a fifth of its glazing broken out"),
    "Airship Hangar": room(
        (50.0, 24.0, 18.0),
        walls(x0="open", x1="open", y0="pvc_membrane", y1="pvc_membrane", floor="concrete",
              ceiling="pvc_membrane"),
        src=(15.0, 10.0, 2.0), mic=(32.0, 13.0, 3.0), spacing=1.5, temp_c=15, rh=60, seed=103,
        line="50 x 24 x 18 m fabric-skinned hangar with both end doors open",
        bent="a closed steel hangar of this size rings 6-8 s; fabric skin and open doors "
             "bring it to about 1.4 s for the 2.21 s file"),
    "Desert Church Hall": room(
        (22.0, 11.0, 7.5),
        walls(x0="adobe", x1=[("adobe", 0.8), ("open", 0.2)], y0=[("adobe", 0.8), ("open", 0.2)],
              y1=[("adobe", 0.8), ("open", 0.2)],
              floor=[("wooden_pews", 0.5), ("woven_rugs", 0.5)], ceiling="reed_ceiling"),
        src=(4.0, 5.5, 1.6), mic=(13.0, 5.0, 1.6), spacing=0.8, temp_c=30, rh=15, seed=104,
        # reed mats in a skim of mud laid over the log beams, the roof boards
        # 0.4 m above them on battens: a light, lossy panel on its air space
        panels={"reed_ceiling": dict(mass=8.0, depth=0.4, loss=1.5)},
        line="22 x 11 x 7.5 m adobe hall, reed-and-beam ceiling, pews and rugs, open shutters",
        bent="doors and shutters stand open so 125 Hz stays near 1.15 s for the 1.71 s, 16-bit file"),
    "Flooded Subway Platform": room(
        (40.0, 8.0, 4.5),
        walls(x0="open", x1="open", y0="ceramic_tile", y1="ceramic_tile", floor="water",
              ceiling=[("crumbling_plaster", 0.85), ("open", 0.15)]),
        src=(12.0, 3.0, 1.6), mic=(20.0, 4.5, 1.6), spacing=0.8, mic_axis=(1, 0, 0),
        temp_c=14, rh=95, seed=105,
        line="40 x 8 x 4.5 m tiled platform over standing water, tunnel mouths and stairwells open",
        bent="a sealed tiled box this size would ring past 3 s; the tunnel mouths, stair "
             "openings and a crumbling ceiling hold it near 1.4 s for the 2.13 s file"),
    "Empty Grain Silo": room(
        (7.0, 7.0, 24.0),
        walls(x0="concrete", x1="concrete", y0=[("concrete", 0.9), ("open", 0.1)], y1="concrete",
              floor="grain_residue", ceiling="open"),
        src=(2.0, 2.5, 1.5), mic=(4.8, 4.0, 1.6), spacing=0.8, temp_c=18, rh=40, seed=106,
        line="7 x 7 x 24 m concrete bin, grain left on the floor, roof gone, clean-out door open",
        bent="a roofed, bare silo rings 8 s and more; the grain floor, the missing roof and the "
             "open door bring it to about 2 s for the 2.92 s file"),
    "Old Water Reservoir": room(
        (30.0, 20.0, 5.0),
        walls(x0="mossy_brick", x1="mossy_brick", y0="mossy_brick", y1="mossy_brick",
              floor=[("silt", 0.5), ("reed_bed", 0.5)], ceiling=[("mossy_brick", 0.75), ("open", 0.25)]),
        src=(8.0, 8.0, 1.5), mic=(18.0, 11.0, 1.5), spacing=1.0, temp_c=10, rh=95, seed=107,
        line="30 x 20 x 5 m brick-vaulted cistern, silt and reeds, moss, a quarter of the vault fallen in",
        bent="a clean, wet brick cistern rings 4-6 s; silt, reeds and the fallen vault hold it "
             "near 1.3 s for the 1.68 s file"),
    "Concrete Stadium Tunnel": room(
        (40.0, 5.0, 3.5),
        walls(x0="open", x1="open", y0=[("rough_concrete", 0.9), ("open", 0.1)], y1="rough_concrete",
              floor="rubber_mat", ceiling="concrete"),
        src=(14.0, 2.0, 1.6), mic=(22.0, 2.5, 1.6), spacing=0.8, mic_axis=(1, 0, 0), seed=108,
        line="40 x 5 x 3.5 m concrete players' tunnel, rubber matting, open at both ends and to a side room"),
    "Graffiti Skate Bowl": room(
        (25.0, 15.0, 7.0),
        walls(x0=[("painted_concrete", 0.5), ("open", 0.5)], x1="plywood_floor",
              y0="painted_concrete", y1=[("painted_concrete", 0.5), ("open", 0.5)],
              floor=[("painted_concrete", 0.6), ("plywood_floor", 0.4)],
              ceiling=[("insulated_roof", 0.8), ("corrugated_steel", 0.2)]),
        src=(8.0, 7.0, 1.0), mic=(15.0, 8.0, 1.8), spacing=1.0, seed=109,
        line="25 x 15 x 7 m warehouse skatepark, painted concrete bowl, plywood ramps, insulated roof, roller doors up",
        bent="under a bare metal roof it would ring 3.5 s; the roof insulation holds it near 1.1 s "
             "for the 1.50 s file"),
    "Brick Alleyway": room(
        (40.0, 3.0, 12.0),
        walls(x0="open", x1="open", y0="brick", y1="brick", floor="asphalt", ceiling="open"),
        src=(15.0, 1.2, 1.5), mic=(22.0, 1.5, 1.6), spacing=0.8, mic_axis=(1, 0, 0),
        temp_c=16, rh=70, seed=110,
        line="40 m long, 3 m wide canyon of 12 m brick walls, open to the sky and both ends"),
    "Rooftop Atrium": room(
        (20.0, 20.0, 15.0),
        walls(x0="glass_pane", x1=[("glass_pane", 0.3), ("open", 0.7)], y0="marble",
              y1=[("marble", 0.3), ("open", 0.7)],
              floor=[("marble", 0.3), ("planters", 0.7)], ceiling=[("glass_pane", 0.6), ("open", 0.4)]),
        # the listener at the middle of the court, the source 3 m out from the
        # facade: off the court's diagonal, where the facade's and the marble
        # wall's reflections arrived together a period of 30 Hz after the
        # direct sound and the floor's and stacked into a sub-bass comb tooth
        src=(3.0, 7.0, 1.6), mic=(10.0, 10.0, 1.8), spacing=1.0, temp_c=22, rh=60, seed=111,
        # 6 mm single glazing in the facade, the gallery screens and the roof lights
        leaves={"glass_pane": 15.0},
        line="20 x 20 x 15 m glass-roofed atrium, marble, planters, two sides open to galleries, roof lights open",
        bent="closed up, glass and marble ring 4 s; the open galleries and roof lights hold it "
             "near 1.1 s for the 1.43 s file"),
    "Railway Car Interior": room(
        (20.0, 2.8, 2.4),
        walls(x0="train_panels", x1="train_panels", y0=[("train_windows", 0.5), ("train_panels", 0.5)],
              y1=[("train_windows", 0.5), ("train_panels", 0.5)],
              floor=[("upholstered_seats", 0.6), ("rubber_mat", 0.4)], ceiling="train_panels"),
        src=(6.0, 1.4, 1.3), mic=(11.0, 1.4, 1.3), spacing=0.5, mic_axis=(1, 0, 0),
        modal=True, seed=112,
        line="20 x 2.8 x 2.4 m passenger coach, upholstered seats, windows down both sides"),
    "Cargo Container": room(
        (12.0, 2.35, 2.39),
        walls(x0="steel_sheet", x1=[("steel_sheet", 0.6), ("open", 0.4)], y0="steel_sheet",
              y1="steel_sheet", floor=[("plywood_floor", 0.6), ("moving_blankets", 0.4)],
              ceiling="steel_sheet"),
        src=(3.0, 1.0, 1.2), mic=(7.5, 1.2, 1.4), spacing=0.5, mic_axis=(1, 0, 0),
        modal=True, seed=113,
        line="40 ft steel box, 12 x 2.35 x 2.39 m, plywood floor, a pile of moving blankets, one door ajar",
        bent="empty with the doors shut it rings near 1.7 s at 2 kHz; blankets and the ajar door "
             "hold it near 0.65 s for the 1.49 s file"),
    "Boiler Room": room(
        (10.0, 8.0, 4.0),
        walls(x0="boiler_casing", x1="boiler_casing", y0=[("pipe_lagging", 0.9), ("concrete", 0.1)],
              y1=[("pipe_lagging", 0.9), ("concrete", 0.1)], floor=[("concrete", 0.6), ("boiler_casing", 0.4)],
              ceiling="pipe_lagging"),
        src=(3.0, 3.0, 1.5), mic=(6.5, 4.5, 1.6), spacing=0.6, temp_c=32, rh=30,
        modal=True, seed=114,
        line="10 x 8 x 4 m plant room, lagged pipe runs over ceiling and walls, two boiler fronts",
        bent="bare concrete would ring about 1.5 s; lagging and the boiler casings keep it "
             "near 0.55 s for the 0.74 s file"),
    "Maintenance Shaft": room(
        (3.0, 3.0, 30.0),
        walls(x0="rough_concrete", x1="cable_trays", y0="rough_concrete", y1="rough_concrete",
              floor="debris_concrete", ceiling="open"),
        src=(1.0, 1.2, 1.5), mic=(2.0, 1.5, 4.0), spacing=0.6, mic_axis=(0, 0, 1),
        modal=True, seed=115,
        line="3 x 3 x 30 m concrete shaft, cable trays up one wall, open grating at the top",
        bent="bare it would ring 3 s and more; the cable trays hold it near 1.1 s for the 1.98 s file"),
    "Vinyl Listening Booth": room(
        (2.0, 2.0, 2.3),
        walls(x0="record_shelves", x1="gypsum_board", y0="acoustic_panel", y1="gypsum_board",
              floor="carpet", ceiling="acoustic_panel"),
        src=(0.5, 0.6, 1.2), mic=(1.4, 1.2, 1.2), spacing=0.4, modal=True, seed=116,
        line="2 x 2 x 2.3 m booth, record shelves, carpet, treated ceiling and one wall"),
    "Motel Bathroom": room(
        (2.5, 1.8, 2.4),
        walls(x0="ceramic_tile", x1="gypsum_board", y0="ceramic_tile",
              y1=[("towels_curtain", 0.8), ("ceramic_tile", 0.2)], floor=[("ceramic_tile", 0.6), ("towels_curtain", 0.4)],
              ceiling="drop_ceiling"),
        src=(0.6, 0.6, 1.2), mic=(1.7, 1.0, 1.5), spacing=0.4, modal=True, seed=117,
        line="2.5 x 1.8 x 2.4 m tiled bathroom, mineral-fibre drop ceiling, shower curtain drawn, towels",
        bent="an all-tile bathroom rings over 1 s; drop ceiling, curtain, towels and bath mat hold "
             "it near 0.6 s "
             "for the 0.99 s file"),
    "Carpeted Closet": room(
        (1.5, 1.0, 2.4),
        walls(x0="gypsum_board", x1="hanging_clothes", y0="hanging_clothes", y1="gypsum_board",
              floor="carpet", ceiling="gypsum_board"),
        src=(0.4, 0.5, 1.3), mic=(1.0, 0.5, 1.4), spacing=0.4, mic_axis=(0, 0, 1),
        modal=True, seed=118,
        line="1.5 x 1 x 2.4 m walk-in closet, carpet, coats on two sides"),
    "Foam Whisper Room": room(
        (2.5, 2.0, 2.2),
        walls(x0=[("foam_wedges", 0.5), ("gypsum_board", 0.5)], x1=[("foam_wedges", 0.5), ("gypsum_board", 0.5)],
              y0=[("foam_wedges", 0.5), ("gypsum_board", 0.5)], y1=[("foam_wedges", 0.3), ("glass_pane", 0.7)],
              floor="carpet", ceiling=[("foam_wedges", 0.5), ("gypsum_board", 0.5)]),
        src=(0.7, 1.0, 1.2), mic=(1.7, 1.0, 1.2), spacing=0.4, modal=True, seed=119,
        line="2.5 x 2 x 2.2 m booth, foam wedges on half of every wall, a window, carpet"),
}


# ---------------------------------------------------------------------------
# The objects
# ---------------------------------------------------------------------------
MATERIALS.update({
    "tinplate_inside": dict(alpha=[0.01, 0.01, 0.02, 0.02, 0.03, 0.03, 0.04], scatter=[0.0] * 7),
    "paperboard":      dict(alpha=[0.10, 0.08, 0.06, 0.06, 0.06, 0.07, 0.08], scatter=[0.0] * 7),
    "corrugated_board": dict(alpha=[0.35, 0.30, 0.22, 0.18, 0.18, 0.20, 0.20], scatter=[0.0] * 7),
    "shoebox_board":   dict(alpha=[0.15, 0.12, 0.10, 0.10, 0.12, 0.15, 0.15], scatter=[0.0] * 7),
})


def partial(f, t60, amps, beat=0.0):
    """A mode; 'beat' splits it into a near-degenerate pair. Pairs beat at
    least three times over their ring, as real imperfect shells do."""
    if beat > 0:
        beat = max(beat, 3.0 / t60)
    return dict(f=float(f), t60=float(t60), amps=tuple(float(a) for a in amps), beat=float(beat))


def strike_spectrum(f, hardness_hz):
    """A tap lasts about 1/hardness seconds: softer taps excite high modes less."""
    return 1.0 / (1.0 + (f / hardness_hz) ** 2)


def coffee_can():
    radius, height, wall = 0.05, 0.15, 0.00022
    parts = []
    # a voice into the can drives its air column; the thin steel wall is shaken
    # only through that air, so its ring partials sit well below the column's
    coupling = 0.1
    for f, m, n in shell_ring_modes(radius, wall, height, "steel", range(3, 14), (1, 3)):
        if f < 8000:
            amp = 0.5 * math.sin(m * math.pi * 0.45) / m / n * strike_spectrum(f, 5000) * 6 * coupling
            parts.append(partial(f, loss_t60(f, 5e-4, 2.8), [amp], beat=f * 0.0012))
    for f, t60 in tube_modes(height, radius, count=4):
        parts.append(partial(f, t60, [0.9 * strike_spectrum(f, 3000)]))
    return parts


def lunch_pail():
    a, b, h, wall = 0.25, 0.17, 0.10, 0.0004
    parts = []
    for i, (f, m, n) in enumerate(plate_modes(a, b, wall, "steel", 28, clamp=1.6)):
        if f < 6000:
            shape = math.sin(m * math.pi * 0.37) * math.sin(n * math.pi * 0.41)
            amp = 0.35 * shape * strike_spectrum(f, PAIL_HARDNESS) * min(1.0, f / 300.0)
            parts.append(partial(f, loss_t60(f, PAIL_ETA, PAIL_EXTRA), [amp], beat=f * 0.002))
    for f, idx, t60 in box_cavity_modes((a, b, h), "tinplate_inside", 4000):
        amp = 0.4 * strike_spectrum(f, 4000) * (-1) ** sum(idx)
        parts.append(partial(f, t60, [amp]))
    return parts


# a metal spoon on tinplate: a short, hard contact
PAIL_HARDNESS, PAIL_ETA, PAIL_EXTRA = 7000.0, 8e-4, 4.0


def plastic_bucket():
    radius, height, wall = 0.14, 0.25, 0.0015
    parts = []
    # heard from inside, near the axis: an n-lobed ring mode of the wall reaches
    # a pickup at radius r as (r/a)^n cos(n theta); the two pickups sit half
    # way to the wall, 0.5 rad apart, off the strike's line
    pickups = [(0.5, 0.15), (0.5, -0.35)]
    # polypropylene damps the shell so hard that only its lowest ring modes speak
    for f, m, n in shell_ring_modes(radius, wall, height, "polypropylene", range(2, 7), (1,)):
        if f < 5000:
            amp = 0.6 / n / m * strike_spectrum(f, 2500) * 4
            parts.append(partial(f, loss_t60(f, 0.045, 6.0),
                                 [amp * r ** n * math.cos(n * th) for r, th in pickups], beat=f * 0.004))
    for k, (f, t60) in enumerate(tube_modes(height, radius, count=3)):
        parts.append(partial(f, t60, [1.0 / (k + 1), 0.9 / (k + 1)]))
    return parts


def ceramic_pitcher():
    parts = []
    for f, n in free_rim_modes(0.06, 0.005, "stoneware", range(2, 7), stiffening=1.6):
        amp = 0.8 / (n - 1) * strike_spectrum(f, 6000)
        parts.append(partial(f, loss_t60(f, 4.5e-4, 0.7), [amp], beat=f * 0.0008))
        f2 = f * 1.37  # the same ring pattern with one node up the belly
        parts.append(partial(f2, loss_t60(f2, 4.5e-4, 0.7), [0.35 * amp], beat=f2 * 0.0008))
    f, t60 = helmholtz(1.5e-3, 0.02, 0.03, extra_q=0.45)
    parts.append(partial(f, t60, [0.6]))
    return parts


def glass_vase():
    parts = []
    for f, n in free_rim_modes(0.05, 0.003, "glass", range(2, 7)):
        if f < 12000:
            amp = 1.0 / (n - 1) ** 1.3 * strike_spectrum(f, 8000)
            parts.append(partial(f, loss_t60(f, 3e-4, 1.45), [amp], beat=1.2 * (f / 800) ** 0.5))
            f2 = f * 1.21
            parts.append(partial(f2, loss_t60(f2, 3e-4, 1.45), [0.3 * amp], beat=1.5))
    return parts


# rolled seams, the hinge and the lacquer take ten times what bare tinplate loses
TIN_ETA, TIN_EXTRA = 2e-3, 10.0


def altoids_tin():
    a, b, h, wall = 0.095, 0.060, 0.020, 0.00025
    parts = []
    for f, m, n in plate_modes(a, b, wall, "steel", 14, clamp=2.2):
        shape = math.sin(m * math.pi * 0.33) * math.sin(n * math.pi * 0.42)
        amp = 0.5 * shape * strike_spectrum(f, 7000)
        parts.append(partial(f, loss_t60(f, TIN_ETA, TIN_EXTRA), [amp], beat=f * 0.0006))
    for f, idx, t60 in box_cavity_modes((a, b, h), "tinplate_inside", 9000):
        parts.append(partial(f, t60, [0.25 * (-1) ** sum(idx) * strike_spectrum(f, 7000)]))
    return parts


def matchbox():
    a, b, h = 0.053, 0.036, 0.015
    parts = []
    for f, m, n in plate_modes(a, b, 0.0004, "cardboard", 10, clamp=1.3):
        shape = math.sin(m * math.pi * 0.4) * math.sin(n * math.pi * 0.45)
        amp = 0.4 * shape * strike_spectrum(f, 4000)
        # below the drawer's first air mode its pressure is the same everywhere,
        # so both pickups hear a board mode alike
        parts.append(partial(f, loss_t60(f, 0.03, 4.0), [amp, 0.9 * amp]))
    # the two pickups lie along the drawer, one near its end and one a quarter
    # of the way in: apart enough for the air modes to differ between them, on
    # the same side of the lowest mode's node so no loud mode cancels in mono
    pickups = [0.08, 0.25]
    for f, idx, t60 in box_cavity_modes((a, b, h), "paperboard", 14000):
        parts.append(partial(f, t60, [0.6 * math.cos(idx[0] * math.pi * x) for x in pickups]))
    return parts


def box_fort_room():
    """The fort is a small room of corrugated board: the voice inside reaches
    the ears directly, then by early reflections off the board, then as a
    damped diffuse field above the box's Schroeder frequency and its air
    modes below, all in the same energy balance as any room."""
    return room((1.2, 1.0, 0.9), walls(*(["corrugated_board"] * 6)), src=(0.3, 0.35, 0.4),
                mic=(0.75, 0.3, 0.55), spacing=0.2, modal=True, seed=120)


def box_fort():
    box = box_fort_room()
    dims = box["dims"]
    mics = mic_positions(box)
    parts = []
    for f, idx, rate in room_modes(box, schroeder_frequency(box) * math.sqrt(2)):
        shape = lambda p: np.prod([math.cos(i * math.pi * p[k] / dims[k]) for k, i in enumerate(idx)])
        norm = np.prod([1.0 if i == 0 else 0.5 for i in idx])
        parts.append(partial(f, 3 * math.log(10) / rate, [shape(box["src"]) * shape(m) / norm for m in mics]))
    return parts


def shoe_box():
    dims = (0.33, 0.20, 0.12)
    mics = [(0.05, 0.05, 0.06), (0.28, 0.15, 0.06)]
    parts = []
    for f, idx, t60 in box_cavity_modes(dims, "shoebox_board", 2500):
        shape = lambda p: np.prod([math.cos(i * math.pi * p[k] / dims[k]) for k, i in enumerate(idx)])
        parts.append(partial(f, t60, [0.3 * shape(m) for m in mics]))
    return parts


def spring_t60(f):
    """The tank's springs lose more at high frequencies."""
    return 2.2 * (np.asarray(f, dtype=float) / 1000.0) ** -0.12


OBJECTS = {
    "Cardboard Box Fort": obj(
        "object", box_fort(), seed=120, room=box_fort_room(), top=8000,
        body=dict(material="corrugated_board", dims=(1.2, 1.0, 0.9),
                  lo=round(schroeder_frequency(box_fort_room()))),
        line="1.2 x 1 x 0.9 m corrugated-board box, heard from inside: direct sound, early "
             "reflections, its air modes below about 600 Hz, a damped diffuse field above"),
    "Shoe Box Practice Amp": obj(
        "object", shoe_box(), seed=121, top=4000,
        spring=dict(delays=(0.031, 0.037), t60=spring_t60, lo=90.0, hi=4500.0, mix=1.2,
                    dispersion=0.3),
        cone=dict(f=190.0, q=1.6), band=(110.0, 6000.0),
        line="4-inch speaker in a 33 x 20 x 12 cm shoebox, fed by a two-spring tank "
             "(31 and 37 ms, 2.2 s)"),
    "Coffee Can Echo": obj(
        "object", coffee_can(), seed=122, top=8000, named=475.0,
        line="10 cm x 15 cm steel can spoken into: quarter-wave air column at 470 Hz, the thin "
             "shell's ring modes near 1-5 kHz behind it"),
    "Metal Lunch Pail": obj(
        "object", lunch_pail(), seed=123, top=8000,
        dense=dict(lo=1500.0, hi=14000.0, eta=PAIL_ETA, extra=PAIL_EXTRA, hardness=PAIL_HARDNESS),
        strike=dict(hardness=PAIL_HARDNESS, level=0.5),
        line="25 x 17 x 10 cm tinplate pail struck with a spoon: a clank, panel modes from 90 Hz "
             "thickening into a dense metallic ring above 1.5 kHz, box air modes from 690 Hz",
        bent="the handle and hinge rattle take extra damping so no panel mode outlasts 1.7 s "
             "in the 2.00 s file"),
    "Plastic Bucket": obj(
        "object", plastic_bucket(), seed=124, top=8000, named=256.0,
        line="28 cm polypropylene bucket, heard from inside: 250 Hz air column, soft shell modes"),
    "Ceramic Pitcher": obj(
        "object", ceramic_pitcher(), seed=125, top=8000,
        line="stoneware jug: rim modes at 1.4 and 4 kHz ringing 2 s, Helmholtz neck resonance near 230 Hz"),
    "Glass Vase": obj(
        "object", glass_vase(), seed=126, top=8000, strike=dict(hardness=8000.0, level=1.0),
        line="10 cm glass vase, 3 mm wall: rim modes at 0.8, 2.3, 4.3 kHz with 1 Hz beats",
        bent="free glass rings near 9 s at 800 Hz; standing on a table it gets contact damping "
             "that brings it to 3.2 s for the 5.00 s file"),
    "Altoids Tin": obj(
        "object", altoids_tin(), seed=128, top=8000,
        line="95 x 60 x 20 mm tinplate tin, lid shut: lid plate modes from 500 Hz, damped by "
             "the seams, hinge and lacquer to about half a second, air modes from 1.8 kHz",
        bent="the 8.00 s file is far longer than the tin rings; the end is silence"),
    "Matchbox Chamber": obj(
        "object", matchbox(), seed=129, top=16000,
        line="53 x 36 x 15 mm paperboard matchbox: board modes near 0.5-2 kHz, air modes from 3.2 kHz"),
    "Tin Can Telephone": dict(
        model="string_line", seed=127, top=2000,
        lines=(dict(length=4.0, reflection=0.4), dict(length=4.6, reflection=0.4)),
        wave_speed=1300.0, string_loss_db_per_m=(0.05, 0.25), band=(300.0, 3400.0),
        membrane=dict(radius=0.035, thickness=0.0002, q=(2.0, 3.0, 3.0)),
        line="two waxed strings, 4 m and 4.6 m, from a mouth can to one can per ear; "
             "steel can bottoms, 300-3400 Hz line",
        bent=""),
}


def membrane_modes(m):
    """Clamped circular steel can bottom: only the axisymmetric modes couple
    to a string tied at the centre."""
    e, rho, nu = SOLIDS["steel"]
    d = e * m["thickness"] ** 3 / (12 * (1 - nu ** 2))
    base = math.sqrt(d / (rho * m["thickness"])) / (2 * math.pi * m["radius"] ** 2)
    return [lam2 * base for lam2 in (10.2158, 39.771, 89.104)]


def string_line_period(space, line):
    return 2 * line["length"] / space["wave_speed"]


def string_line_loss_db(space, line, f):
    """Loss per round trip: two can reflections and twice the string."""
    a0, a1 = space["string_loss_db_per_m"]
    per_m = a0 + a1 * (f / 1000.0) ** 2
    return -2 * 20 * math.log10(line["reflection"]) + 2 * line["length"] * per_m


SPACES = {**ROOMS, **OBJECTS}


# ---------------------------------------------------------------------------
# What the measurement expects
# ---------------------------------------------------------------------------
def analysis_bandwidth(f, t60):
    """Filter width for measuring one partial: three times the mode's
    half-power width (a Gaussian band leaves the slope of a decay alone once
    its own short response has passed), never under 1% of f."""
    return max(3 * 2.2 / t60, 0.01 * f, 3.0)


def main_partials(name, count=4):
    """The partials a measurement can isolate: the strongest by energy whose
    neighbours within two analysis widths are at least 15 dB weaker."""
    space = SPACES[name]
    parts = space["partials"]
    energy = [max(a * a for a in p["amps"]) * p["t60"] for p in parts]
    order = sorted(range(len(parts)), key=lambda i: -energy[i])
    chosen = []
    for i in order:
        p = parts[i]
        if p["t60"] < 0.015:
            continue
        bw = analysis_bandwidth(p["f"], p["t60"])
        clash = any(j != i and abs(parts[j]["f"] - p["f"]) < 1.5 * bw + 0.5 * parts[j]["beat"]
                    and energy[j] > energy[i] * 0.03 for j in range(len(parts)))
        if not clash:
            chosen.append(p)
        if len(chosen) == count:
            break
    return chosen


def octave_t30(t60_of, fc):
    """T30 an octave-band measurement sees when T60 varies inside the band
    (air absorption grows with f^2): the energy decays of all frequencies in
    the band, white-weighted, integrated backwards and fitted -5..-35 dB."""
    f = np.linspace(fc / math.sqrt(2), fc * math.sqrt(2), 64)
    t60 = t60_of(f)
    t = np.arange(0, 6 * float(np.max(t60)), 1e-3)
    k = 6 * math.log(10) / t60
    edc = np.sum(np.exp(-np.outer(t, k)) / k, axis=1)
    curve = 10 * np.log10(edc / edc[0])
    sel = (curve <= -5) & (curve >= -35)
    slope = np.polyfit(t[sel], curve[sel], 1)[0]
    return -60.0 / slope


def design_band_t60(name, bands=OCTAVES):
    """Expected T30 per octave for spaces judged by band (rooms, the spring
    tank); None for the others."""
    space = SPACES[name]
    if space["model"] == "room":
        return {fc: octave_t30(lambda f: eyring_t60(space, f), fc) for fc in bands}
    if "spring" in space:
        return {fc: octave_t30(space["spring"]["t60"], fc) for fc in bands}
    return None


def modal_band_t30(parts, fc, channel=0):
    """T30 of an octave band holding a sum of modes: each mode's energy
    integrated backwards, summed, fitted -5..-35 dB like a measurement."""
    inside = [p for p in parts if fc / math.sqrt(2) <= p["f"] < fc * math.sqrt(2)]
    if not inside:
        return None
    t60 = np.array([p["t60"] for p in inside])
    w = np.array([p["amps"][channel % len(p["amps"])] ** 2 for p in inside])
    t = np.arange(0, 6 * float(np.max(t60)), 1e-4)
    k = 6 * math.log(10) / t60
    edc = np.sum(w * np.exp(-np.outer(t, k)) / k, axis=1)
    curve = 10 * np.log10(edc / edc[0])
    sel = (curve <= -5) & (curve >= -35)
    return -60.0 / np.polyfit(t[sel], curve[sel], 1)[0]


def object_band_t30(name, channel=0, bands=OCTAVES):
    """Per-band expectation for modal bodies too dense to pick single partials
    from: the modes' summed decay, or the lined box's Eyring decay where a
    diffuse field is part of the design."""
    space = SPACES[name]
    out = {}
    body = space.get("body")
    dense = space.get("dense")
    for fc in bands:
        if dense and fc / math.sqrt(2) >= dense["lo"]:
            out[fc] = octave_t30(lambda f: loss_t60(f, dense["eta"], dense["extra"]), fc)
        elif body and fc / math.sqrt(2) >= body["lo"]:
            box = room(body["dims"], walls(*([body["material"]] * 6)), (0, 0, 0), (0, 0, 0), 0)
            out[fc] = octave_t30(lambda f: eyring_t60(box, f), fc)
        elif not body or fc * math.sqrt(2) <= body["lo"]:
            v = modal_band_t30(space["partials"], fc, channel)
            if v is not None:
                out[fc] = v
    return out


def diffuse_bands(name, bands=OCTAVES):
    """Octaves where a room's field is diffuse (entirely above the Schroeder
    frequency), so Eyring's decay applies."""
    space = SPACES[name]
    if space["model"] != "room":
        return list(bands)
    fsch = schroeder_frequency(space) * math.sqrt(2) if space["modal"] else 0.0
    return [fc for fc in bands if fc / math.sqrt(2) >= fsch]


def main_room_modes(name, count=3):
    """The small rooms' lowest modes that stand apart from their neighbours,
    with the T60 their walls give them, as partials (amplitude per mic)."""
    space = SPACES[name]
    if space["model"] != "room" or not space["modal"]:
        return []
    fsch = schroeder_frequency(space)
    dims = np.array(space["dims"])

    def shape(p, idx):
        return float(np.prod([math.cos(i * math.pi * p[a] / dims[a]) for a, i in enumerate(idx)]))

    parts = []
    for f, idx, rate in room_modes(space, fsch / math.sqrt(2)):
        norm = float(np.prod([1.0 if i == 0 else 0.5 for i in idx]))
        amps = [shape(space["src"], idx) * shape(m, idx) / norm for m in mic_positions(space)]
        parts.append(partial(f, 3 * math.log(10) / rate, amps))
    energy = [max(a * a for a in p["amps"]) * p["t60"] for p in parts]
    chosen = []
    for i in sorted(range(len(parts)), key=lambda i: -energy[i]):
        p = parts[i]
        bw = analysis_bandwidth(p["f"], p["t60"])
        if p["f"] < 40 or any(j != i and abs(parts[j]["f"] - p["f"]) < 2 * bw and energy[j] > energy[i] * 0.03
                              for j in range(len(parts))):
            continue
        chosen.append(p)
        if len(chosen) == count:
            break
    return chosen
