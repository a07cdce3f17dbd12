#!/usr/bin/python3
"""The standalone application on a scaled desktop, under Xvfb.

The desktop's scale reaches the application the way GNOME and KDE pass it on: an XSETTINGS
daemon (xsettingsd) with Gdk/WindowScalingFactor and Xft/DPI, or GDK_SCALE in the environment.
ctest runs this inside xvfb-run with TARNHOLLOW_STANDALONE set to the built program and
TARNHOLLOW_EDITOR_GOLDEN_2X to the editor's reference picture at scale 2.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_standalone import find_window  # noqa: E402

APP = os.environ.get("TARNHOLLOW_STANDALONE", "")
GOLDEN_2X = os.environ.get("TARNHOLLOW_EDITOR_GOLDEN_2X", "")

# Mean difference (0 to 255) of the worst 40 x 40 tile between the editor at a fractional scale and
# the 2x reference resampled to its size, as editor.window and formats.lv2-ui measure it (where it
# is explained). Measured here: 6.0 at 1.5 and 9.0 at 1.25.
TILE_TOLERANCE = 12.0


def juce_base64_decode(text):
    """MemoryBlock::fromBase64Encoding: "<size>.<chars>", six bits a character, least significant first."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, chars = text.split(".", 1)
    bits = 0
    count = 0
    for c in chars:
        bits |= table.index(c) << count
        count += 6
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def saved_parameters(settings_text):
    """The parameter values in the state the application saved on quitting."""
    m = re.search(r'name="filterState" val="([^"]+)"', settings_text)
    if m is None:
        return {}
    state = juce_base64_decode(m.group(1)).decode("utf-8", "replace")
    return {k: float(v) for k, v in re.findall(r'<PARAM id="(\w+)" value="([^"]+)"', state)}


def find_editor(shot, golden):
    """(mean difference, dx, dy) of the best place for the reference in the shot: searched on a
    coarse grid of the pictures first (the window's bars above the editor have sizes of their own)."""
    gh, gw = golden.shape[:2]
    best = None
    step = 4
    small_golden = golden[::step, ::step]
    for dy in range(0, shot.shape[0] - gh + 1):
        for dx in range(0, shot.shape[1] - gw + 1):
            diff = np.abs(shot[dy:dy + gh:step, dx:dx + gw:step] - small_golden).mean()
            if best is None or diff < best[0]:
                best = (diff, dx, dy)
    _, dx, dy = best
    return np.abs(shot[dy:dy + gh, dx:dx + gw] - golden).mean(), dx, dy


def worst_tile(a, b, tile=40):
    worst = 0.0
    for y in range(0, a.shape[0], tile):
        for x in range(0, a.shape[1], tile):
            worst = max(worst, float(np.abs(a[y:y + tile, x:x + tile] - b[y:y + tile, x:x + tile]).mean()))
    return worst


def screenshot(x, y, w, h, path):
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), path], check=True)
    return np.asarray(Image.open(path).convert("RGB"), np.float32)


@unittest.skipUnless(os.path.isfile(APP) and os.environ.get("DISPLAY") and shutil.which("xsettingsd"),
                     "needs the built program, a display and xsettingsd")
class ScaledDesktopTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarnhollow-home-")
        self.env = dict(os.environ, HOME=self.home)
        self.env.pop("GDK_SCALE", None)
        self.env["JACK_DEFAULT_SERVER"] = "tarnhollow-test-%d" % os.getpid()
        self.env["JACK_NO_START_SERVER"] = "1"
        self.log = open(os.path.join(self.home, "app.log"), "w+")
        self.app = None
        self.xsettingsd = None
        if not os.path.isfile(GOLDEN_2X):
            self.fail("no reference at %s; editor.Render.GoldenPictureAtScaleTwo makes one with "
                      "TARNHOLLOW_REGENERATE_GOLDEN=1" % GOLDEN_2X)
        self.golden = np.asarray(Image.open(GOLDEN_2X).convert("RGB"), np.float32)

    def tearDown(self):
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if self.xsettingsd is not None:
            self.xsettingsd.terminate()
            self.xsettingsd.wait()
        subprocess.run(["xprop", "-root", "-remove", "_NET_WORKAREA"], check=False, stderr=subprocess.DEVNULL)
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def desktop(self, window_scale=None, xft_dpi=None, work_area=False):
        """The desktop's settings, as a session's settings daemon publishes them; with the work
        area a window manager publishes (through which JUCE reads the scale by itself)."""
        lines = []
        if window_scale is not None:
            lines.append("Gdk/WindowScalingFactor %d" % window_scale)
        if xft_dpi is not None:
            lines.append("Xft/DPI %d" % (xft_dpi * 1024))
        if lines:
            conf = os.path.join(self.home, "xsettingsd.conf")
            with open(conf, "w") as f:
                f.write("\n".join(lines) + "\n")
            self.xsettingsd = subprocess.Popen(["xsettingsd", "-c", conf], stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
            time.sleep(1.0)
            self.assertIsNone(self.xsettingsd.poll(), "xsettingsd did not start")
        if work_area:
            subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                            "0, 0, 2560, 1600"], check=True)

    def start_app(self):
        self.app = subprocess.Popen([APP], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        where = find_window("Tarnhollow", timeout=30)
        self.assertIsNotNone(where, "no window appeared; output:\n" + self.app_output())
        time.sleep(2.0)  # first paint
        return where

    def app_output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def quit_app(self):
        self.app.send_signal(signal.SIGTERM)
        self.assertEqual(self.app.wait(timeout=15), 0, self.app_output())
        with open(os.path.join(self.home, ".config", "Tarnhollow.settings")) as f:
            return f.read()

    def shot(self, where):
        x, y, w, h = where
        return screenshot(x, y, w, h, os.path.join(self.home, "shot.png"))

    def check_scale_two(self, work_area):
        # The window scale as GNOME sets it at 200 %, read by the application where JUCE finds
        # no window manager, and by JUCE itself where it does: either way the editor is drawn
        # once at 2, never at 4.
        self.desktop(window_scale=2, xft_dpi=192, work_area=work_area)
        where = self.start_app()
        x, y, w, h = where
        self.assertGreaterEqual(w, 1600)
        self.assertLess(w, 1700, "the window is not the editor at scale 2 (%dx%d)" % (w, h))
        diff, dx, dy = find_editor(self.shot(where), self.golden)
        self.assertLess(diff, 2.0, "the window does not show the editor at scale 2 (best offset %d,%d)" % (dx, dy))
        # Which of the two applied the scale: the application says when it did.
        if work_area:
            self.assertNotIn("desktop's scale", self.app_output())
        else:
            self.assertIn("drawn at the desktop's scale 2, of which JUCE found 1", self.app_output())
        self.quit_app()

    def test_at_scale_two_the_application_draws_the_editor_at_1600_by_1200(self):
        self.check_scale_two(work_area=False)

    def test_at_scale_two_that_juce_reads_itself_the_editor_is_not_scaled_twice(self):
        self.check_scale_two(work_area=True)

    def test_at_scale_two_a_drag_on_a_knob_moves_that_knobs_parameter_only(self):
        self.desktop(window_scale=2)
        where = self.start_app()
        x, y, w, h = where
        _, dx, dy = find_editor(self.shot(where), self.golden)

        # The lo-fi knob's centre, (656, 313) in the editor's own pixels, at twice that on the
        # screen, dragged right by 100 screen pixels.
        cx, cy = x + dx + 1312, y + dy + 626
        args = ["xdotool", "mousemove", str(cx), str(cy), "sleep", "0.2", "mousedown", "1"]
        for i in range(1, 11):
            args += ["sleep", "0.03", "mousemove", str(cx + 10 * i), str(cy)]
        args += ["sleep", "0.2", "mouseup", "1"]
        subprocess.run(args, check=True)
        time.sleep(0.5)

        values = saved_parameters(self.quit_app())
        self.assertGreater(values.get("lofi", 0.0), 5.0, values)
        defaults = {"reverb": 50.0, "input": 0.0, "predelay": 20.0, "length": 100.0, "width": 100.0,
                    "preamp": 0.0, "noise": 0.0, "flutter": 0.0, "space": 0.0, "output": 0.0}
        for name, value in defaults.items():
            self.assertAlmostEqual(values.get(name), value, places=3, msg=name)

    def check_fractional(self, ew, eh):
        where = self.start_app()
        x, y, w, h = where
        self.assertGreaterEqual(w, ew)
        self.assertLess(w, ew + 50, "the window is not the editor at %dx%d (%dx%d)" % (ew, eh, w, h))

        # The window shows the 2x reference brought down to this size everywhere. Its bars put
        # the editor a fraction of a pixel off the screen's grid (57 editor pixels down are 85.5
        # screen pixels at 1.5), so the reference is resampled at each quarter-pixel phase and the
        # best taken.
        shot = self.shot(where)
        plain = np.asarray(Image.fromarray(self.golden.astype(np.uint8)).resize((ew, eh), Image.LANCZOS), np.float32)
        _, dx, dy = find_editor(shot, plain)
        window = shot[dy:dy + eh, dx:dx + ew]
        reference = Image.fromarray(self.golden.astype(np.uint8))
        step = 1600.0 / ew
        phases = [p / 4.0 for p in range(-3, 4)]
        worst = min(worst_tile(window, np.asarray(reference.transform((ew, eh), Image.AFFINE,
                                                                      (step, 0, px * step, 0, step, py * step),
                                                                      resample=Image.BICUBIC), np.float32))
                    for px in phases for py in phases)
        print("%dx%d: worst 40-pixel tile differs by %.2f on average" % (ew, eh, worst))
        self.assertLess(worst, TILE_TOLERANCE)
        self.quit_app()

    def test_kde_at_150_percent_gives_the_editor_at_1200_by_900_with_every_control_in_place(self):
        # KDE passes a fractional scale to X11 programs only as the fonts' resolution.
        self.desktop(window_scale=1, xft_dpi=144)
        self.check_fractional(1200, 900)

    def test_gdk_scale_of_one_and_a_quarter_gives_the_editor_at_1000_by_750_with_every_control_in_place(self):
        self.env["GDK_SCALE"] = "1.25"
        self.check_fractional(1000, 750)


if __name__ == "__main__":
    unittest.main()
