#!/usr/bin/python3
"""The built LV2 bundle as Debian's LV2 tools (lilv-utils) see and run it.

ctest runs this with the built bundle and the render command in the environment:
    TARNHOLLOW_LV2_BUNDLE, TARNHOLLOW_VST3_BUNDLE, TARNHOLLOW_RENDER
"""

import os
import re
import subprocess
import tempfile
import unittest

import numpy as np
import scipy.io.wavfile as wavfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
URI = "https://fenwrack.example/plugins/tarnhollow"
LV2_BUNDLE = os.environ.get("TARNHOLLOW_LV2_BUNDLE", "")
VST3_BUNDLE = os.environ.get("TARNHOLLOW_VST3_BUNDLE", "")
RENDER = os.environ.get("TARNHOLLOW_RENDER", "")


def parameter_table():
    """(id, minimum, maximum, default) in host order, read from the processor's own table."""
    text = open(os.path.join(ROOT, "source", "Parameters.h")).read()
    rows = re.findall(r'\{\s*"(\w+)",\s*"[^"]*",\s*([-\d.]+)f,\s*([-\d.]+)f,\s*([-\d.]+)f\s*[,}]', text)
    table = [(i, float(lo), float(hi), float(d)) for i, lo, hi, d in rows]
    space_at = int(re.search(r"spaceIndexInHostOrder\s*=\s*(\d+)", text).group(1))
    table.insert(space_at, ("space", 0.0, 29.0, 0.0))
    return table


def lv2_env():
    # Only the built bundle: an installed copy in ~/.lv2 must not stand in for it.
    env = dict(os.environ)
    env["LV2_PATH"] = os.path.dirname(LV2_BUNDLE)
    return env


def parse_lv2info(text):
    ports = []
    for block in re.split(r"\n\s*Port \d+:\n", text)[1:]:
        port = {"types": re.findall(r"lv2core#(\w+)", block)}
        for key in ("Symbol", "Name", "Minimum", "Maximum", "Default"):
            m = re.search(r"^\s*%s:\s*(.+)$" % key, block, re.M)
            if m:
                port[key.lower()] = m.group(1).strip()
        ports.append(port)
    return ports


def write_input(path, rate=48000, seconds=0.5):
    """Clicks, a tone burst and a little noise: enough to excite every stage."""
    n = int(rate * seconds)
    t = np.arange(n) / rate
    x = np.zeros((n, 2), np.float32)
    x[50, 0] = 0.9
    x[4000, 1] = -0.7
    burst = slice(6000, 12000)
    x[burst, 0] = 0.25 * np.sin(2 * np.pi * 330 * t[burst])
    x[burst, 1] = 0.25 * np.sin(2 * np.pi * 495 * t[burst])
    x[15000:16000] += np.random.default_rng(7).uniform(-0.2, 0.2, (1000, 2)).astype(np.float32)
    wavfile.write(path, rate, x)
    return x


def read_float(path):
    rate, data = wavfile.read(path)
    if data.dtype == np.int32:
        data = data.astype(np.float64) / 2**31
    return rate, data.astype(np.float64)


@unittest.skipUnless(os.path.isdir(LV2_BUNDLE), "the LV2 bundle is not built")
class Lv2ToolsTest(unittest.TestCase):
    def test_lv2info_lists_the_parameters_as_control_ports_and_a_stereo_pair(self):
        out = subprocess.run(["lv2info", URI], env=lv2_env(), capture_output=True, text=True, check=True).stdout
        self.assertIn("Name:              Tarnhollow", out)
        self.assertIn("Author:            Fenwrack", out)
        self.assertIn("Has latency:       no", out)

        ports = parse_lv2info(out)
        # The host's free-wheeling flag comes after the audio ports and is no parameter.
        freewheel = [p for p in ports if p["symbol"] == "freewheel"]
        self.assertEqual(len(freewheel), 1)
        self.assertEqual(ports.index(freewheel[0]), 15)
        self.assertIn("InputPort", freewheel[0]["types"])
        self.assertIn("ControlPort", freewheel[0]["types"])
        ttl = open(os.path.join(LV2_BUNDLE, "Tarnhollow.ttl")).read()
        self.assertRegex(ttl, r'lv2:symbol "freewheel" ;\s*lv2:name "Freewheel" ;\s*lv2:designation lv2:freeWheeling')
        controls = [p for p in ports if "ControlPort" in p["types"] and p is not freewheel[0]]
        audio_in = [p for p in ports if "AudioPort" in p["types"] and "InputPort" in p["types"]]
        audio_out = [p for p in ports if "AudioPort" in p["types"] and "OutputPort" in p["types"]]

        self.assertEqual(len(ports), 16)
        self.assertEqual((len(audio_in), len(audio_out)), (2, 2))
        self.assertTrue(all("InputPort" in p["types"] for p in controls))

        table = parameter_table()
        self.assertEqual([p["symbol"] for p in controls], [row[0] for row in table])
        for port, (pid, lo, hi, default) in zip(controls, table):
            with self.subTest(parameter=pid):
                self.assertAlmostEqual(float(port["minimum"]), lo, places=4)
                self.assertAlmostEqual(float(port["maximum"]), hi, places=4)
                self.assertAlmostEqual(float(port["default"]), default, places=4)

    def test_the_space_port_names_all_thirty_spaces(self):
        ttl = open(os.path.join(LV2_BUNDLE, "Tarnhollow.ttl")).read()
        labels = re.findall(r'rdfs:label "([^"]+)" ; rdf:value (\d+)', ttl)
        self.assertEqual([int(v) for _, v in labels], list(range(30)))
        self.assertEqual(labels[0][0], "Shallow Cave")
        self.assertIn(("Glass Vase", "26"), labels)

    @unittest.skipUnless(os.path.isfile(RENDER) and os.path.isdir(VST3_BUNDLE), "no render command")
    def test_lv2apply_renders_what_the_vst3_renders(self):
        settings = [("reverb", "80"), ("lofi", "35"), ("flutter", "25"), ("preamp", "6"),
                    ("predelay", "12"), ("width", "60"), ("length", "70"), ("noise", "0")]
        with tempfile.TemporaryDirectory() as tmp:
            src, lv2_out, vst3_out = (os.path.join(tmp, n) for n in ("in.wav", "lv2.wav", "vst3.wav"))
            dry = write_input(src)

            cmd = ["lv2apply", "-i", src, "-o", lv2_out, "-c", "space", "26"]
            for pid, value in settings:
                cmd += ["-c", pid, value]
            subprocess.run(cmd + [URI], env=lv2_env(), check=True, capture_output=True)

            cmd = [RENDER, "--format", "vst3", "--plugin", VST3_BUNDLE, "--in", src, "--out", vst3_out,
                   "--space", "Glass Vase"]
            for pid, value in settings:
                cmd += ["--set", "%s=%s" % (pid, value)]
            subprocess.run(cmd, check=True, capture_output=True)

            _, lv2 = read_float(lv2_out)
            _, vst3 = read_float(vst3_out)

        self.assertEqual(lv2.shape, dry.shape)
        vst3 = vst3[: len(lv2)]
        peak = np.abs(vst3).max()
        self.assertGreater(peak, 0.05)
        # The VST3 render is written with 24 bits; beyond that the two must agree.
        self.assertLess(np.abs(lv2 - vst3).max(), 1e-5 * max(peak, 1.0))
        # And the result is the reverb, not the dry signal passed through.
        self.assertGreater(np.abs(lv2 - dry).max(), 0.01)


if __name__ == "__main__":
    unittest.main()
