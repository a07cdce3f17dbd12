#!/usr/bin/python3
"""The LV2 editor in a real host: jalv on a JACK dummy server, in a virtual X server, as GTK and as
Qt host (suil's X11-in-GTK and X11-in-Qt embeddings). jalv.gtk3 sets controls given on the command
line and reports them to the UI through port events; a drag and typing made with xdotool move
knobs as a user's mouse and keyboard would, and what the plug-in plays (recorded from JACK) shows
that the host passed the knob on.

ctest runs this under xvfb-run with the built bundle in TARNHOLLOW_LV2_BUNDLE. With
TARNHOLLOW_LV2_JALV_SCREENSHOT set, the window as jalv shows it is saved there.
"""

import math
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import numpy as np
import scipy.io.wavfile as wavfile
from PIL import Image

URI = "https://fenwrack.example/plugins/tarnhollow"
LV2_BUNDLE = os.environ.get("TARNHOLLOW_LV2_BUNDLE", "")
GOLDEN = os.environ.get("TARNHOLLOW_EDITOR_GOLDEN", "")
W, H = 800, 600


def large_knob_dot(centre_x, proportion):
    """The dot of a large knob: 144 degrees either side of twelve o'clock, 78 pixels out."""
    angle = math.radians(-144.0 + 288.0 * proportion)
    return round(centre_x + 78.0 * math.sin(angle)), round(313.0 - 78.0 * math.cos(angle))


def peak(image, x, y, radius=2):
    area = image[y - radius:y + radius + 1, x - radius:x + radius + 1].astype(float)
    return area.mean(axis=2).max()


def off_golden(image, golden, box):
    x, y, w, h = box
    a = image[y:y + h, x:x + w].astype(int)
    b = golden[y:y + h, x:x + w].astype(int)
    return int((np.abs(a - b).max(axis=2) > 8).sum())


def editor_windows():
    """Absolute top-left corners of the 800 x 600 windows on the display, outermost first."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return [(int(x), int(y)) for x, y in re.findall(r"800x600\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", tree)]


def screen():
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        subprocess.run(["import", "-window", "root", f.name], check=True)
        return np.asarray(Image.open(f.name).convert("RGB"))


@unittest.skipUnless(shutil.which("jalv.gtk3") and shutil.which("jalv.qt5") and shutil.which("jackd")
                     and shutil.which("jack_rec") and shutil.which("xdotool"),
                     "jalv, jackd or xdotool missing (scripts/setup-debian.sh test)")
class JalvShowsTheEditor(unittest.TestCase):
    def setUp(self):
        self.server = "tarnhollow-%d" % os.getpid()
        self.env = dict(os.environ, LV2_PATH=os.path.dirname(LV2_BUNDLE), JACK_DEFAULT_SERVER=self.server,
                        JACK_NO_AUDIO_RESERVATION="1")
        self.jackd = subprocess.Popen(["jackd", "--no-realtime", "-n", self.server, "-d", "dummy", "-r", "48000",
                                       "-p", "256"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.jalv = None
        self.golden = np.asarray(Image.open(GOLDEN).convert("RGB"))

    def tearDown(self):
        for p in (self.jalv, self.jackd):
            if p is not None and p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if self.jalv is not None and self.jalv.stdout is not None:
            self.jalv.stdout.close()

    def start_jalv(self, program, *controls):
        """jalv with the plug-in's own UI, up to the moment the editor shows."""
        arguments = [program]
        for c in controls:
            arguments += ["-c", c]
        deadline = time.time() + 20
        while time.time() < deadline:
            # The JACK server may still be starting: jalv then exits at once, and is started again.
            self.jalv = subprocess.Popen(arguments + [URI], env=self.env, stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT, text=True)
            while self.jalv.poll() is None and time.time() < deadline:
                windows = editor_windows()
                # jalv's socket and the editor itself, nested at one place.
                if len(windows) >= 2 and len(set(windows[-2:])) == 1:
                    return windows[-1]
                time.sleep(0.2)
            if self.jalv.poll() is None:
                break
            self.jalv.stdout.close()
            time.sleep(0.5)
        self.fail("jalv showed no 800 x 600 editor: %s" % (self.jalv.communicate(timeout=5)[0] if self.jalv else ""))

    def shot(self, check, timeout=8):
        """The editor's area of the screen once check passes (or the last one after timeout). The
        host may still move the editor while it lays out its window (a menu bar arriving), so its
        place is looked up for every picture."""
        deadline = time.time() + timeout
        while True:
            x, y = editor_windows()[-1]
            image = screen()[y:y + H, x:x + W]
            if check(image) or time.time() > deadline:
                return image
            time.sleep(0.2)

    def test_controls_set_in_the_host_show_in_the_editor_and_the_mouse_and_keyboard_turn_knobs(self):
        self.start_jalv("jalv.gtk3", "reverb=0", "space=17")

        def shows_host_values(image):
            return peak(image, *large_knob_dot(144, 0.0)) > 220 and off_golden(image, self.golden, (238, 176, 324, 324)) > 1000

        image = self.shot(shows_host_values)

        if os.environ.get("TARNHOLLOW_LV2_JALV_SCREENSHOT"):
            origin = editor_windows()[-1]
            Image.fromarray(screen()[:origin[1] + H, :origin[0] + W]).save(
                os.environ["TARNHOLLOW_LV2_JALV_SCREENSHOT"])

        # jalv's values, sent as port events: reverb at 0 % (its dot at seven o'clock), another
        # space in the frame; everything else as in the default picture.
        self.assertGreater(peak(image, *large_knob_dot(144, 0.0)), 220)
        self.assertLess(image[235, 144].mean(), 20, "reverb dot still at twelve o'clock")
        self.assertGreater(off_golden(image, self.golden, (84, 185, 120, 20)), 20, "reverb label unchanged")
        self.assertGreater(off_golden(image, self.golden, (238, 176, 324, 324)), 1000, "photo unchanged")
        self.assertEqual(off_golden(image, self.golden, (0, 504, 800, 96)), 0, "small knobs moved")
        self.assertEqual(off_golden(image, self.golden, (566, 213, 190, 200)), 0, "lo-fi knob moved")

        self.use_the_editor_and_close()

    def test_the_qt_host_shows_the_default_editor_and_the_mouse_and_keyboard_turn_knobs(self):
        # jalv.qt5 takes no control values on its command line: the defaults, pixel for pixel.
        self.start_jalv("jalv.qt5")
        image = self.shot(lambda i: off_golden(i, self.golden, (0, 0, W, H)) == 0)
        self.assertEqual(off_golden(image, self.golden, (0, 0, W, H)), 0)
        self.use_the_editor_and_close()

    def drag_up(self, x, y, pixels):
        steps = ["mousemove", str(x), str(y), "sleep", "0.2", "mousedown", "1"]
        for dy in range(5, pixels + 5, 5):
            steps += ["sleep", "0.03", "mousemove", str(x), str(y - dy)]
        steps += ["sleep", "0.2", "mouseup", "1"]
        subprocess.run(["xdotool"] + steps, env=self.env, check=True)

    def output_level(self):
        """RMS of one second of what the plug-in plays (its inputs unconnected: silence in)."""
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "out.wav")
            subprocess.run(["jack_rec", "-f", path, "-d", "1", "-b", "16", "Tarnhollow:out_left",
                            "Tarnhollow:out_right"], env=self.env, check=True, capture_output=True, timeout=20)
            _, data = wavfile.read(path)
        return float(np.sqrt(np.mean((data.astype(float) / 32768.0) ** 2)))

    def use_the_editor_and_close(self):
        origin = editor_windows()[-1]
        # The knob reaches the plug-in through the host: with the noise turned up from nothing,
        # silence in gives noise out.
        self.assertEqual(self.output_level(), 0.0)
        self.drag_up(origin[0] + 557, origin[1] + 543, 40)
        time.sleep(0.5)
        self.assertGreater(self.output_level(), 1e-4, "the plug-in did not hear the noise knob")

        # A user drags the lo-fi knob up by 50 pixels: its dot leaves seven o'clock.
        self.drag_up(origin[0] + 656, origin[1] + 313, 50)

        image = self.shot(lambda i: i[376, 610].mean() < 20)
        self.assertLess(image[376, 610].mean(), 20, "lo-fi dot still at seven o'clock")
        self.assertGreater(off_golden(image, self.golden, (596, 185, 120, 20)), 20, "lo-fi label unchanged")

        # A value typed into the reverb knob's label: the keyboard reaches the embedded window.
        x, y = origin[0] + 144, origin[1] + 195
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "sleep", "0.2", "click", "1", "sleep", "0.5",
                        "type", "--delay", "50", "25"], env=self.env, check=True)
        subprocess.run(["xdotool", "key", "Return"], env=self.env, check=True)
        dot = large_knob_dot(144, 0.25)
        image = self.shot(lambda i: peak(i, *dot) > 220)
        self.assertGreater(peak(image, *dot), 220, "reverb dot not at 25 %")
        self.assertIsNone(self.jalv.poll(), "jalv ended")

        # Closing jalv cleans the UI up inside a live window system: a clean exit.
        self.jalv.send_signal(signal.SIGTERM)
        output = self.jalv.communicate(timeout=20)[0]
        self.assertEqual(self.jalv.returncode, 0, output)
        self.assertNotIn("X Window System error", output)


if __name__ == "__main__":
    unittest.main()
