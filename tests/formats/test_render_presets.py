#!/usr/bin/python3
"""The factory presets through the render command: every preset plays the test signal at a sane
level with its space audible, --set changes a preset, and a preset file that is not a whole
Tarnhollow preset is refused before anything is rendered.

ctest runs this with the built bundles, their preset files and the render command in the
environment: TARNHOLLOW_VST3_BUNDLE, TARNHOLLOW_LV2_BUNDLE, TARNHOLLOW_VST3_PRESETS, TARNHOLLOW_RENDER
"""

import os
import re
import subprocess
import tempfile
import unittest

import numpy as np
import scipy.io.wavfile as wavfile

VST3_BUNDLE = os.environ.get("TARNHOLLOW_VST3_BUNDLE", "")
LV2_BUNDLE = os.environ.get("TARNHOLLOW_LV2_BUNDLE", "")
PRESETS = os.environ.get("TARNHOLLOW_VST3_PRESETS", "")
RENDER = os.environ.get("TARNHOLLOW_RENDER", "")
RATE = 48000

# The test signal's noise burst ends at 3.68 s and nothing of the dry signal follows it: what
# plays in the next half second is the space (after a pre-delay of up to 200 ms) or nothing.
AFTER_BURST = slice(int(3.70 * RATE), int(4.20 * RATE))


def db(x):
    return 20 * np.log10(max(float(x), 1e-12))


def rms(x):
    return np.sqrt(np.mean(x**2))


def run(*args):
    return subprocess.run([RENDER, *args], capture_output=True, text=True, timeout=300)


def factory_presets():
    listed = run("--list-presets")
    assert listed.returncode == 0, listed.stderr
    return [re.split(r"\s{2,}", line.strip(), maxsplit=1)[0] for line in listed.stdout.splitlines() if line.strip()]


class RenderPresets(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)

    def render(self, *args, plugin=VST3_BUNDLE):
        out = os.path.join(self.scratch.name, "out.wav")
        if os.path.exists(out):
            os.remove(out)
        done = run("--plugin", plugin, "--out", out, *args)
        self.assertEqual(done.returncode, 0, done.stderr)
        rate, audio = wavfile.read(out)
        self.assertEqual(rate, RATE)
        return done.stdout, audio.astype(np.float64) / (2 ** 31 if audio.dtype == np.int32 else 1)

    def test_every_preset_plays_without_clipping_and_with_its_space_audible(self):
        names = factory_presets()
        self.assertGreaterEqual(len(names), 12)
        for name in names:
            with self.subTest(preset=name):
                stdout, audio = self.render("--preset", name)
                self.assertIn('factory preset "%s"' % name, stdout)
                peak = db(np.max(np.abs(audio)))
                self.assertLess(peak, -0.5, "the preset clips the test signal (peak %.1f dBFS)" % peak)
                # The mix is linear, (1 - r) dry + r wet: with the noise off (a new seed on every
                # run), the wet part is the render less (1 - r) times the render at reverb 0.
                reverb = float(re.search(r"reverb ([\d.]+)", stdout).group(1)) / 100
                _, quiet = self.render("--preset", name, "--set", "noise=0")
                _, dry = self.render("--preset", name, "--set", "noise=0", "--set", "reverb=0")
                wet = db(rms(quiet - (1 - reverb) * dry)) - db(rms((1 - reverb) * dry))
                self.assertGreater(wet, -20.0, "the reverb is %.1f dB under the dry signal: hardly heard" % wet)

    def test_set_after_a_preset_changes_just_that_parameter(self):
        _, dry = self.render("--preset", "Warm Chapel", "--set", "reverb=0")
        _, wet = self.render("--preset", "Warm Chapel")
        self.assertLess(db(np.max(np.abs(dry[AFTER_BURST]))), -90.0, "reverb=0 after the preset still plays a tail")
        self.assertGreater(db(np.max(np.abs(wet[AFTER_BURST]))), -40.0)

    def test_a_preset_file_plays_as_the_preset_of_its_name_in_either_format(self):
        # A preset without noise, whose seed differs on every run.
        name = "Warm Chapel"
        path = os.path.join(PRESETS, name + ".vstpreset")
        _, by_name = self.render("--preset", name)
        stdout, by_file = self.render("--preset", path)
        self.assertIn("preset file " + path, stdout)
        self.assertLess(np.max(np.abs(by_name - by_file)), 1e-4)
        _, through_lv2 = self.render("--preset", path, plugin=LV2_BUNDLE)
        self.assertLess(np.max(np.abs(by_name - through_lv2)), 1e-3, "the LV2 plug-in plays the preset otherwise")

    def test_files_that_are_not_a_whole_tarnhollow_preset_are_refused_naming_file_and_reason(self):
        with open(os.path.join(PRESETS, "Warm Chapel.vstpreset"), "rb") as f:
            good = f.read()
        foreign = bytearray(good)
        foreign[8:40] = b"0123456789ABCDEF0123456789ABCDEF"
        damaged_state = bytearray(good)
        damaged_state[48:52] = b"XXXX"  # the plug-in's own magic number at the start of its state
        cases = {
            "truncated.vstpreset": (good[: len(good) // 2], "truncated"),
            "header-only.vstpreset": (good[:30], "truncated"),
            "other-plugin.vstpreset": (bytes(foreign), "another plug-in"),
            "damaged-state.vstpreset": (bytes(damaged_state), "damaged"),
            "sound.wav": (b"RIFF\x24\x00\x00\x00WAVEfmt " + bytes(32), "not a VST3 preset"),
            "empty.vstpreset": (b"", "empty"),
        }
        out = os.path.join(self.scratch.name, "never.wav")
        for file_name, (content, reason) in cases.items():
            with self.subTest(file=file_name):
                path = os.path.join(self.scratch.name, file_name)
                with open(path, "wb") as f:
                    f.write(content)
                done = run("--plugin", VST3_BUNDLE, "--preset", path, "--out", out)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(path, done.stderr)
                self.assertIn(reason, done.stderr)
                self.assertFalse(os.path.exists(out), "a refused preset still rendered")

        missing = run("--preset", os.path.join(self.scratch.name, "gone.vstpreset"), "--out", out)
        self.assertNotEqual(missing.returncode, 0)
        self.assertIn("no such file", missing.stderr)
        unknown = run("--preset", "Cathedral of Nothing", "--out", out)
        self.assertNotEqual(unknown.returncode, 0)
        self.assertIn("Warm Chapel", unknown.stderr, "an unknown name should list the factory presets")

    def test_the_gallery_shows_every_preset(self):
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "docs", "presets.md")) as f:
            gallery = f.read()
        for name in factory_presets():
            self.assertIn("| **%s** |" % name, gallery, "docs/presets.md lacks %s: run tools/presets/gallery.py" % name)


if __name__ == "__main__":
    unittest.main()
