#!/usr/bin/python3
"""The standalone application on a machine with no sound card, under Xvfb, and where it can open
no window at all.

ctest runs this inside xvfb-run with TARNHOLLOW_STANDALONE set to the built program.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import numpy as np
from PIL import Image

APP = os.environ.get("TARNHOLLOW_STANDALONE", "")
GOLDEN = os.environ.get("TARNHOLLOW_EDITOR_GOLDEN", "")


def find_window(name, timeout):
    """(x, y, width, height) of the top-level window with this title, once it is mapped."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        m = re.search(r'^\s*(0x[0-9a-f]+) "%s":.*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)' % name, tree, re.M)
        if m:
            w, h, x, y = (int(v) for v in m.group(2, 3, 4, 5))
            if w >= 800 and h >= 600:
                return x, y, w, h
        time.sleep(0.2)
    return None


def best_match(shot, golden):
    """Smallest mean difference of the golden editor over every place it could sit in the shot."""
    gh, gw = golden.shape[:2]
    best = None
    for dy in range(0, shot.shape[0] - gh + 1):
        for dx in range(0, shot.shape[1] - gw + 1):
            diff = np.abs(shot[dy:dy + gh, dx:dx + gw] - golden).mean()
            if best is None or diff < best[0]:
                best = (diff, dx, dy)
    return best


def display_without_server():
    """A display name no X server listens at (neither its socket file nor the abstract socket)."""
    with open("/proc/net/unix") as f:
        sockets = f.read()
    for number in range(1000, 1100):
        socket = "/tmp/.X11-unix/X%d" % number
        if not os.path.exists(socket) and socket not in sockets and not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise RuntimeError("no free display number between :1000 and :1099")


@unittest.skipUnless(os.path.isfile(APP), "needs the built program")
class CommandLineTest(unittest.TestCase):
    """What the program says before it opens a window: its options, answered with no display, and
    a clear stop (never a crash) where no window can be opened."""

    def run_app(self, args, display):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["HOME"] = self.home
        if display is not None:
            env["DISPLAY"] = display
        return subprocess.run([APP, *args], env=env, capture_output=True, text=True, timeout=30)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarnhollow-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def test_help_and_version_need_no_display(self):
        for display in (None, display_without_server()):
            with self.subTest(display=display):
                result = self.run_app(["--version"], display)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout, r"^Tarnhollow \d+\.\d+\.\d+\n$")

                result = self.run_app(["--help"], display)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("Usage: tarnhollow", result.stdout)
                self.assertIn("--version", result.stdout)

    def test_without_a_usable_display_it_says_so_and_stops(self):
        for display in (None, "", display_without_server()):
            with self.subTest(display=display):
                result = self.run_app([], display)
                # A negative code is a signal: the crash this guards against.
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn("no X display: set DISPLAY or run it from a desktop session", result.stderr)
                if display:
                    self.assertIn("DISPLAY is '%s'" % display, result.stderr)
                # Nothing was started, so nothing was saved.
                self.assertFalse(os.path.exists(os.path.join(self.home, ".config")))

    def test_an_unknown_argument_is_refused(self):
        result = self.run_app(["--verbose"], None)
        self.assertEqual(result.returncode, 2)
        self.assertIn("unknown argument '--verbose'", result.stderr)


@unittest.skipUnless(os.path.isfile(APP) and os.environ.get("DISPLAY"), "needs the built program and a display")
class StandaloneTest(unittest.TestCase):
    jack = None

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarnhollow-home-")
        self.env = dict(os.environ, HOME=self.home)
        # No sound card here, and no JACK server unless a test starts its own.
        self.env["JACK_DEFAULT_SERVER"] = "tarnhollow-test-%d" % os.getpid()
        self.env["JACK_NO_START_SERVER"] = "1"
        self.log = open(os.path.join(self.home, "app.log"), "w+")

    def start_app(self):
        self.app = subprocess.Popen([APP], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)

    def tearDown(self):
        if self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if self.jack is not None:
            self.jack.terminate()
            self.jack.wait()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def app_output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def test_shows_the_editor_on_the_dummy_device_and_quits_cleanly_on_sigterm(self):
        self.start_app()
        where = find_window("Tarnhollow", timeout=30)
        self.assertIsNotNone(where, "no window appeared; output:\n" + self.app_output())
        self.assertIsNone(self.app.poll(), "the application exited early")
        time.sleep(1.5)  # first paint

        x, y, w, h = where
        shot_path = os.path.join(self.home, "shot.png")
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), shot_path], check=True)
        shot = np.asarray(Image.open(shot_path).convert("RGB"), np.float32)
        golden = np.asarray(Image.open(GOLDEN).convert("RGB"), np.float32)

        # The window is the editor under the window's title bar and the notice about muted input.
        # Search a band of offsets: the bars' heights depend on the look-and-feel.
        band = shot[: min(h, 600 + 80), :]
        diff, dx, dy = best_match(band, golden)
        self.assertLess(diff, 4.0, "the window does not show the editor (best offset %d,%d)" % (dx, dy))

        self.assertIn("dummy device", self.app_output())

        self.app.send_signal(signal.SIGTERM)
        try:
            code = self.app.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("the application did not quit within 15 s of SIGTERM")
        self.assertEqual(code, 0, self.app_output())

        # Quitting saves the plug-in's state, as a closed window does; the dummy device stood in
        # for a sound card and was never chosen, so the next start looks for one again.
        settings = open(os.path.join(self.home, ".config", "Tarnhollow.settings")).read()
        self.assertIn('name="filterState"', settings)
        self.assertNotIn('deviceType="Dummy"', settings)


    @unittest.skipUnless(shutil.which("jackd") and shutil.which("jack_lsp"), "needs jackd2")
    def test_plays_through_a_running_jack_server(self):
        # A private JACK server on the dummy back end stands in for a studio's.
        self.jack = subprocess.Popen(["jackd", "-n", self.env["JACK_DEFAULT_SERVER"], "-d", "dummy",
                                      "-r", "48000", "-p", "256"], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ports = ""
        deadline = time.monotonic() + 10
        while "system:playback_1" not in ports and time.monotonic() < deadline:
            time.sleep(0.2)
            ports = subprocess.run(["jack_lsp"], env=self.env, capture_output=True, text=True).stdout
        self.assertIn("system:playback_1", ports, "the test's JACK server did not start")

        self.start_app()
        self.assertIsNotNone(find_window("Tarnhollow", timeout=30), self.app_output())

        deadline = time.monotonic() + 10
        while "Tarnhollow:out_2" not in ports and time.monotonic() < deadline:
            time.sleep(0.2)
            ports = subprocess.run(["jack_lsp"], env=self.env, capture_output=True, text=True).stdout
        for port in ("Tarnhollow:in_1", "Tarnhollow:in_2", "Tarnhollow:out_1", "Tarnhollow:out_2"):
            self.assertIn(port, ports)
        self.assertNotIn("dummy device", self.app_output())

        self.app.send_signal(signal.SIGTERM)
        self.assertEqual(self.app.wait(timeout=15), 0, self.app_output())


if __name__ == "__main__":
    unittest.main()
