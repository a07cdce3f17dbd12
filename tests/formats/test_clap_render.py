#!/usr/bin/python3
"""The render command with the built CLAP (its --format clap), as users run it.

ctest runs this with the built plug-ins and the render command in the environment:
    TARNHOLLOW_CLAP, TARNHOLLOW_VST3_BUNDLE, TARNHOLLOW_RENDER
"""

import os
import subprocess
import tempfile
import unittest

import numpy as np
import scipy.io.wavfile as wavfile

CLAP = os.environ.get("TARNHOLLOW_CLAP", "")
VST3_BUNDLE = os.environ.get("TARNHOLLOW_VST3_BUNDLE", "")
RENDER = os.environ.get("TARNHOLLOW_RENDER", "")

SETTINGS = [("reverb", "80"), ("lofi", "35"), ("flutter", "25"), ("preamp", "6"),
            ("predelay", "12"), ("width", "60"), ("length", "70"), ("noise", "0")]


def render(fmt, plugin, out, extra=()):
    cmd = [RENDER, "--format", fmt, "--plugin", plugin, "--out", out, "--space", "Glass Vase"]
    for pid, value in SETTINGS:
        cmd += ["--set", "%s=%s" % (pid, value)]
    return subprocess.run(cmd + list(extra), capture_output=True, text=True, timeout=300)


@unittest.skipUnless(os.path.isfile(CLAP) and os.path.isfile(RENDER), "the CLAP or the render command is not built")
class ClapRenderTest(unittest.TestCase):
    def test_info_shows_what_a_clap_host_sees(self):
        out = subprocess.run([RENDER, "--plugin", CLAP, "--info"], capture_output=True, text=True, check=True).stdout
        self.assertIn("ID:        com.fenwrack.tarnhollow", out)
        self.assertIn("Features:  audio-effect, reverb, stereo", out)
        self.assertIn("Latency:   0 samples", out)
        for key in ("reverb", "lofi", "input", "predelay", "length", "width", "preamp", "noise", "flutter",
                    "space", "output"):
            self.assertRegex(out, r"\n\s+\d+\s+%s\s" % key)
        self.assertIn("default Shallow Cave", out)

    @unittest.skipUnless(os.path.isdir(VST3_BUNDLE), "the VST3 bundle is not built")
    def test_the_clap_renders_what_the_vst3_renders(self):
        with tempfile.TemporaryDirectory() as tmp:
            clap_out, vst3_out = os.path.join(tmp, "clap.wav"), os.path.join(tmp, "vst3.wav")
            done = render("clap", CLAP, clap_out)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("(CLAP, com.fenwrack.tarnhollow) from " + CLAP, done.stdout)
            done = render("vst3", VST3_BUNDLE, vst3_out)
            self.assertEqual(done.returncode, 0, done.stderr)
            rate_c, clap = wavfile.read(clap_out)
            rate_v, vst3 = wavfile.read(vst3_out)
        self.assertEqual(rate_c, rate_v)
        self.assertEqual(clap.shape, vst3.shape)
        self.assertGreater(np.abs(vst3).max(), 0.05 * 2**31)
        # Offline both, the same chain, the same values: to the last of the file's 24 bits, but for
        # the odd FFT plan one module's FFTW chose apart from the other's (far below that bit).
        self.assertLessEqual(np.abs(clap.astype(np.int64) - vst3.astype(np.int64)).max(), 256)

    def test_a_file_that_is_no_clap_is_reported_and_nothing_written(self):
        with tempfile.TemporaryDirectory() as tmp:
            fake = os.path.join(tmp, "Fake.clap")
            with open(fake, "w") as f:
                f.write("not a module")
            out = os.path.join(tmp, "out.wav")
            done = render("clap", fake, out)
            self.assertEqual(done.returncode, 1)
            self.assertIn("cannot load " + fake, done.stderr)
            self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
