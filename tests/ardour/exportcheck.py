#!/usr/bin/python3
"""Helpers of export-check.sh: the test signal, the region Ardour's Lua cannot import, and the
comparison of the exports.

  exportcheck.py signal DIR                writes tone.wav (stereo) and tone-L.wav, tone-R.wav
  exportcheck.py inject SESSION.ardour AUDIOFILES_DIR TRACK
  exportcheck.py compare --switch S --block N --ref-a A.wav --ref-b B.wav RUN.wav...
  exportcheck.py space NAME                prints the space's index and the number of spaces
"""

import argparse
import re
import shutil
import sys
import warnings
import xml.etree.ElementTree as ET
from pathlib import Path

import numpy as np
import scipy.io.wavfile as wavfile

RATE = 48000
SECONDS = 6.0
BURSTS = (1.0, 5.0)
BURST_SECONDS = 0.15
# A quiet bed under the bursts keeps the plug-in's output alive between them, so the first sample
# where a run leaves the first space's reference is where the switch landed, wherever that is.
BED_LEVEL = 0.003
BURST_LEVEL = 0.4

# Ardour 7 writes timeline positions in superclock ticks (282240000 a second).
SUPERCLOCK_RATE = 282240000


def make_signal(directory: Path) -> None:
    rng = np.random.default_rng(20261217)
    n = int(SECONDS * RATE)
    signal = BED_LEVEL * rng.uniform(-1.0, 1.0, (n, 2))
    ramp = int(0.002 * RATE)
    length = int(BURST_SECONDS * RATE)
    window = np.ones(length)
    window[:ramp] = 0.5 - 0.5 * np.cos(np.pi * np.arange(ramp) / ramp)
    window[-ramp:] = window[:ramp][::-1]
    for at in BURSTS:
        start = int(at * RATE)
        signal[start:start + length] += BURST_LEVEL * window[:, None] * rng.uniform(-1.0, 1.0, (length, 2))
    signal = signal.astype(np.float32)
    directory.mkdir(parents=True, exist_ok=True)
    wavfile.write(directory / "tone.wav", RATE, signal)
    wavfile.write(directory / "tone-L.wav", RATE, signal[:, 0].copy())
    wavfile.write(directory / "tone-R.wav", RATE, signal[:, 1].copy())


def read_wav(path: Path) -> tuple[int, np.ndarray]:
    with warnings.catch_warnings():
        # Ardour's broadcast-wave chunk is not one scipy knows; the samples are all we need.
        warnings.simplefilter("ignore", wavfile.WavFileWarning)
        rate, data = wavfile.read(path)
    if data.ndim == 1:
        data = data[:, None]
    return rate, data.astype(np.float64)


REGION_ATTRIBUTES = (
    'muted="0" opaque="1" locked="0" video-locked="0" whole-file="{whole}" import="0" external="0" '
    'sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" '
    'valid-transients="0" start="a0" length="a{length}@a0" sync-position="a0" ancestral-start="a0" '
    'ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" contents="0" '
    'envelope-active="0" default-fade-in="0" default-fade-out="0" fade-in-active="0" '
    'fade-out-active="0" scale-amplitude="1" type="audio" first-edit="nothing" channels="2"'
)


def region_element(name: str, region_id: int, sources: tuple[int, int], samples: int, whole: bool) -> ET.Element:
    attributes = ET.fromstring(
        "<Region " + REGION_ATTRIBUTES.format(whole=1 if whole else 0, length=samples * SUPERCLOCK_RATE // RATE) + "/>"
    ).attrib
    region = ET.Element("Region", {"name": name, "automatic": "1" if whole else "0", **attributes})
    region.set("id", str(region_id))
    for i, source in enumerate(sources):
        region.set(f"source-{i}", str(source))
        region.set(f"master-source-{i}", str(source))
    return region


def inject(session_file: Path, audiofiles: Path, track: str, signal_dir: Path) -> None:
    """Puts the test signal on the track as Ardour would after an import: one mono source per
    channel in the session's audio folder, a whole-file region and its copy in the playlist."""
    tree = ET.parse(session_file)
    session = tree.getroot()
    counter = int(session.get("id-counter"))
    left_id, right_id, whole_id, region_id = counter, counter + 1, counter + 2, counter + 3
    session.set("id-counter", str(counter + 4))

    audiofiles.mkdir(parents=True, exist_ok=True)
    samples = 0
    for channel in ("L", "R"):
        name = f"tone-{channel}.wav"
        shutil.copyfile(signal_dir / name, audiofiles / name)
        samples = read_wav(audiofiles / name)[1].shape[0]

    sources = session.find("Sources")
    for source_id, channel in ((left_id, "L"), (right_id, "R")):
        ET.SubElement(sources, "Source", {
            "name": f"tone-{channel}.wav", "type": "audio", "flags": "", "id": str(source_id),
            "natural-position": "a0", "captured-for": "", "channel": "0", "origin": "", "gain": "1",
        })
    session.find("Regions").append(region_element("tone", whole_id, (left_id, right_id), samples, True))

    route = next(r for r in session.iter("Route") if r.get("name") == track)
    playlist_id = route.get("audio-playlist")
    playlist = next(p for p in session.find("Playlists") if p.get("id") == playlist_id)
    playlist.append(region_element("tone.1", region_id, (left_id, right_id), samples, False))
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def first_departure(run: np.ndarray, reference: np.ndarray, tolerance: float) -> int | None:
    n = min(run.shape[0], reference.shape[0])
    apart = np.flatnonzero(np.max(np.abs(run[:n] - reference[:n]), axis=1) > tolerance)
    return int(apart[0]) if apart.size else None


def level_db(x: np.ndarray) -> float:
    rms = float(np.sqrt(np.mean(np.square(x)))) if x.size else 0.0
    return 20.0 * np.log10(rms) if rms > 0 else -np.inf


def compare(args: argparse.Namespace) -> int:
    rate_a, ref_a = read_wav(args.ref_a)
    rate_b, ref_b = read_wav(args.ref_b)
    runs = [read_wav(p) for p in args.runs]
    rate = rate_a
    faults = []
    if rate_b != rate or any(r != rate for r, _ in runs):
        faults.append("sample rates differ")
    switch = int(round(args.switch * rate))
    burst = slice(int(BURSTS[1] * rate), int((BURSTS[1] + 0.5) * rate))
    peak = max(np.max(np.abs(ref_a)), np.max(np.abs(ref_b)))
    # 120 dB below the peak: far below the bed's output through either space, far above what
    # float rounding in the plug-in or the mix leaves.
    tolerance = 1e-6 * peak

    print(f"references: space A peak {np.max(np.abs(ref_a)):.4f}, space B peak {np.max(np.abs(ref_b)):.4f}, "
          f"A and B apart from sample {first_departure(ref_a, ref_b, tolerance)}")
    if first_departure(ref_a, ref_b, tolerance) is None:
        faults.append("the two spaces' references are identical: the space parameter does nothing in the export")

    for path, (_, run) in zip(args.runs, runs):
        landed = first_departure(run, ref_a, tolerance)
        against_a = level_db(run[burst] - ref_a[burst]) - level_db(ref_a[burst])
        against_b = level_db(run[burst] - ref_b[burst]) - level_db(ref_b[burst])
        heard = "B" if against_b < against_a else "A"
        where = "never" if landed is None else f"sample {landed} ({landed / rate:.4f} s, {landed - switch:+d} from the automation point)"
        print(f"{path.name}: {run.shape[0]} samples, peak {np.max(np.abs(run)):.4f}; leaves space A at {where}; "
              f"burst at {BURSTS[1]:.1f} s vs A {against_a:.1f} dB, vs B {against_b:.1f} dB -> space {heard}")
        if np.max(np.abs(run)) == 0.0:
            faults.append(f"{path.name} is silent")
        # Ardour splits its cycle at an LV2 plug-in's automation points but hands a VST3 plug-in
        # the whole block with the change inside it, which JUCE applies from the block's start:
        # either way the switch is within one block of the point. A space built in the
        # background, as in real time, or a sweep through the spaces in between lands further.
        if landed is None or abs(landed - switch) >= args.block:
            faults.append(f"{path.name}: the switch is not within one block ({args.block}) of the automation point")
        if heard != "B":
            faults.append(f"{path.name}: the burst at {BURSTS[1]:.1f} s is not in space B")

    # Bit-identical is what an off-line render should give; differences of a few units in the last
    # place are reported but pass, while anything the ear or a null test could find fails.
    first = runs[0][1]
    largest = 0.0
    for path, (_, run) in zip(args.runs[1:], runs[1:]):
        if run.shape != first.shape:
            faults.append(f"{path.name} has {run.shape[0]} samples, {args.runs[0].name} {first.shape[0]}")
            largest = np.inf
            continue
        apart = np.flatnonzero(np.max(np.abs(run - first), axis=1) > 0.0)
        if apart.size:
            difference = float(np.max(np.abs(run - first)))
            largest = max(largest, difference)
            print(f"{path.name} differs from {args.runs[0].name} in {apart.size} samples from {apart[0]} to {apart[-1]}, "
                  f"by at most {difference:.3g} ({20 * np.log10(difference / peak):.1f} dB below the references' peak)")
    if largest == 0.0:
        identical = "yes"
    elif largest <= tolerance:
        identical = "no (within rounding)"
    else:
        identical = "no"
        faults.append("the exports differ between runs beyond rounding")
    print(f"identical={identical}")
    for fault in faults:
        print(f"FAULT: {fault}")
    return 1 if faults else 0


def space_index(name: str) -> tuple[int, int]:
    """The space's number as the plug-in saves and automates it: its place in the catalogue."""
    catalogue = Path(__file__).resolve().parents[2] / "source" / "SpaceCatalogue.cpp"
    names = re.findall(r'^\s*TARNHOLLOW_SPACE \("([^"]+)"', catalogue.read_text(), re.MULTILINE)
    return names.index(name), len(names)


def main() -> int:
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("signal")
    p.add_argument("directory", type=Path)
    p = sub.add_parser("inject")
    p.add_argument("session_file", type=Path)
    p.add_argument("audiofiles", type=Path)
    p.add_argument("track")
    p.add_argument("signal_dir", type=Path)
    p = sub.add_parser("space")
    p.add_argument("name")
    p = sub.add_parser("compare")
    p.add_argument("--switch", type=float, required=True)
    p.add_argument("--block", type=int, required=True)
    p.add_argument("--ref-a", type=Path, required=True)
    p.add_argument("--ref-b", type=Path, required=True)
    p.add_argument("runs", type=Path, nargs="+")
    args = parser.parse_args()
    if args.command == "signal":
        make_signal(args.directory)
        return 0
    if args.command == "space":
        index, count = space_index(args.name)
        print(index, count)
        return 0
    if args.command == "inject":
        inject(args.session_file, args.audiofiles, args.track, args.signal_dir)
        return 0
    return compare(args)


if __name__ == "__main__":
    sys.exit(main())
