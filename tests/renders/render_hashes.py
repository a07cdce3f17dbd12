#!/usr/bin/python3
"""Every space through the built VST3 and LV2 bundles with tarnhollow-render, at blocks 64 and 512
in three settings, hashed to the bit (SHA-256 of the 32-bit float samples) and compared with the
hashes kept for this platform in tests/data/renders/.

What a render's last bits are depends on the compiler, JUCE and the processor's instruction set
(the engine's AVX2 and FMA code, FFTW's AVX code), so each platform keeps its own file, named by
those three: gcc-12.2.0-juce-7.0.5-x86-64-v3.tsv. On a platform without a file, the renders are
still checked for what holds everywhere: the VST3 and the LV2 give the same bits, and a render
made again gives the same bits again. The summary line says which of the two checks ran.

    render_hashes.py [--cases all|ci] [--write] [--jobs N]

--cases all (or TARNHOLLOW_RENDER_CASES=all) renders all 180 cases in both formats; --cases ci,
the default and what CI runs, a subset that still passes through every stage, space and format
(see ci_cases). --write (or TARNHOLLOW_REGENERATE_FIXTURES=1) renders all the cases and writes
this platform's file from them, after the same checks.

ctest runs it with TARNHOLLOW_RENDER, TARNHOLLOW_VST3_BUNDLE, TARNHOLLOW_LV2_BUNDLE,
TARNHOLLOW_CPU_CLASS (tests/renders/CpuClass.cpp) and TARNHOLLOW_TOOLCHAIN (compiler and JUCE,
e.g. gcc-12.2.0-juce-7.0.5) in the environment.
"""

import argparse
import concurrent.futures
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, "tests", "data", "renders")
RENDER = os.environ.get("TARNHOLLOW_RENDER", "")
BUNDLES = {"vst3": os.environ.get("TARNHOLLOW_VST3_BUNDLE", ""), "lv2": os.environ.get("TARNHOLLOW_LV2_BUNDLE", "")}
TOOLCHAIN = os.environ.get("TARNHOLLOW_TOOLCHAIN", "")
CPU_CLASS = os.environ.get("TARNHOLLOW_CPU_CLASS", "")

BLOCKS = (64, 512)
# Noise stays at 0 in every setting (its default): the noise generator takes a new seed from the
# system on every start, as it always has.
SETTINGS = {
    "defaults": [],
    "length40-lofi60-preamp12-flutter50-noise0": ["length=40", "lofi=60", "preamp=12", "flutter=50", "noise=0"],
    "width30-predelay150": ["width=30", "predelay=150"],
}
# The shortest, a middle and the longest space: the engine's partitionings from a few partitions
# of the block up to four-step levels of 131072 samples.
SPAN_OF_SPACES = ("Tin Can Telephone", "Shoe Box Practice Amp", "Abandoned Shipyard")


def cpu_class():
    """The instruction set the renders' last bits follow here (tests/renders/CpuClass.cpp)."""
    return subprocess.run([CPU_CLASS], capture_output=True, text=True, check=True).stdout.strip()


def platform_key():
    return "%s-%s" % (TOOLCHAIN, cpu_class())


def space_names():
    """The spaces in the order of their index, as each format lists them to a host."""
    listed = {}
    for fmt, bundle in BUNDLES.items():
        done = subprocess.run([RENDER, "--format", fmt, "--plugin", bundle, "--list-spaces"],
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            sys.exit("render_hashes: the %s lists no spaces:\n%s" % (fmt.upper(), done.stderr))
        listed[fmt] = done.stdout.splitlines()
    if listed["vst3"] != listed["lv2"] or len(listed["vst3"]) != 30:
        sys.exit("render_hashes: the formats list other spaces:\nVST3: %s\nLV2:  %s" % (listed["vst3"], listed["lv2"]))
    return listed["vst3"]


def all_cases(spaces):
    return [(setting, block, space) for setting in SETTINGS for block in BLOCKS for space in spaces]


def ci_cases(spaces):
    """Every space once (defaults at block 512), and every setting at both blocks on the span of
    spaces: each stage, each space and each kind of partitioning, in both formats, in 45 of the
    180 cases."""
    chosen = [("defaults", 512, space) for space in spaces]
    chosen += [(setting, block, space) for setting in SETTINGS for block in BLOCKS for space in SPAN_OF_SPACES]
    return sorted(set(chosen), key=chosen.index)


def sample_hash(path):
    """SHA-256 of the data chunk of a WAV file: the samples as written, nothing of the header."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s is not a WAV file" % path)
    at = 12
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"data":
            return hashlib.sha256(data[at + 8:at + 8 + size]).hexdigest()
        at += 8 + size + (size & 1)
    raise ValueError("%s has no data chunk" % path)


def render(case, fmt, scratch, attempt=0):
    setting, block, space = case
    out = os.path.join(scratch, "%s-%d-%s-%s-%d.wav" % (setting, block, re.sub(r"\W", "_", space), fmt, attempt))
    command = [RENDER, "--format", fmt, "--plugin", BUNDLES[fmt], "--space", space, "--block", str(block),
               "--float", "--out", out]
    for assignment in SETTINGS[setting]:
        command += ["--set", assignment]
    done = subprocess.run(command, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise RuntimeError("%s failed:\n%s%s" % (" ".join(command), done.stdout, done.stderr))
    if "Space: %s\n" % space not in done.stdout:
        raise RuntimeError("%s played another space:\n%s" % (" ".join(command), done.stdout))
    try:
        return sample_hash(out)
    finally:
        os.remove(out)


def render_all(jobs, work):
    """{(case, format, attempt): hash} for every (case, format, attempt) in work, `jobs` at a time."""
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {pool.submit(render, case, fmt, scratch, attempt): (case, fmt, attempt) for case, fmt, attempt in work}
        return {futures[f]: f.result() for f in concurrent.futures.as_completed(futures)}


def read_fixture(path):
    hashes = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            setting, block, space, digest = line.rstrip("\n").split("\t")
            hashes[(setting, int(block), space)] = digest
    return hashes


def write_fixture(path, hashes):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("# SHA-256 of the 32-bit float samples of tarnhollow-render's test signal through the\n"
                "# VST3 and the LV2 (the same bits), written by tests/renders/render_hashes.py --write.\n"
                "# setting\tblock\tspace\tsha256\n")
        for case in sorted(hashes, key=lambda c: (list(SETTINGS).index(c[0]), c[1], c[2])):
            f.write("%s\t%d\t%s\t%s\n" % (case + (hashes[case],)))


def describe(case, fmt=None):
    setting, block, space = case
    return "%s, block %d, %s%s" % (space, block, setting, "" if fmt is None else " (%s)" % fmt.upper())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cases", choices=("all", "ci"), default=os.environ.get("TARNHOLLOW_RENDER_CASES", "ci"))
    parser.add_argument("--write", action="store_true", default=os.environ.get("TARNHOLLOW_REGENERATE_FIXTURES") == "1")
    parser.add_argument("--jobs", type=int, default=max(2, os.cpu_count() or 2))
    args = parser.parse_args()

    for what, path in (("TARNHOLLOW_RENDER", RENDER), ("TARNHOLLOW_VST3_BUNDLE", BUNDLES["vst3"]),
                       ("TARNHOLLOW_LV2_BUNDLE", BUNDLES["lv2"]), ("TARNHOLLOW_TOOLCHAIN", TOOLCHAIN),
                       ("TARNHOLLOW_CPU_CLASS", CPU_CLASS)):
        if not path:
            sys.exit("render_hashes: %s is not set (ctest sets it)" % what)
    if args.write:
        args.cases = "all"

    started = time.monotonic()
    key = platform_key()
    fixture_path = os.path.join(FIXTURES, key + ".tsv")
    spaces = space_names()
    cases = all_cases(spaces) if args.cases == "all" else ci_cases(spaces)
    fixture = None if args.write or not os.path.exists(fixture_path) else read_fixture(fixture_path)

    # Without a fixture, the span of spaces is rendered once more, at the same time as the rest:
    # a render repeats to the bit in another process, whatever runs beside it.
    work = [(case, fmt, 0) for case in cases for fmt in BUNDLES]
    repeated = [case for case in cases if case[2] in SPAN_OF_SPACES] if fixture is None else []
    work += [(case, "vst3", 1) for case in repeated]
    hashes = render_all(args.jobs, work)

    faults = []
    for case in cases:
        if hashes[(case, "vst3", 0)] != hashes[(case, "lv2", 0)]:
            faults.append("%s: the VST3 and the LV2 differ" % describe(case))
    for case in repeated:
        if hashes[(case, "vst3", 1)] != hashes[(case, "vst3", 0)]:
            faults.append("%s: rendered again, differs" % describe(case, "vst3"))
    if fixture is not None:
        for case in cases:
            for fmt in BUNDLES:
                if case not in fixture:
                    faults.append("%s: not in %s" % (describe(case), os.path.relpath(fixture_path, ROOT)))
                elif hashes[(case, fmt, 0)] != fixture[case]:
                    faults.append("%s: differs from %s" % (describe(case, fmt), os.path.relpath(fixture_path, ROOT)))

    seconds = time.monotonic() - started
    if faults:
        print("render_hashes: %d of %d checks failed on %s:" % (len(faults), len(work), key))
        print("\n".join("  " + f for f in faults))
        return 1

    if args.write:
        write_fixture(fixture_path, {case: hashes[(case, "vst3", 0)] for case in cases})
        print("render_hashes: wrote %s (%d cases, the VST3 and the LV2 alike) in %.1f s"
              % (os.path.relpath(fixture_path, ROOT), len(cases), seconds))
    elif fixture is not None:
        print("render_hashes: %d renders (%d cases in VST3 and LV2) equal to %s, in %.1f s with %d jobs"
              % (len(work), len(cases), os.path.relpath(fixture_path, ROOT), seconds, args.jobs))
    else:
        print("render_hashes: no fixture for %s (tests/data/renders/%s.tsv); checked only that the VST3 and the"
              " LV2 agree to the bit in all %d cases and that %d renders made again repeat to the bit, in %.1f s."
              " TARNHOLLOW_REGENERATE_FIXTURES=1 writes this platform's fixture." % (key, key, len(cases), len(repeated), seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
