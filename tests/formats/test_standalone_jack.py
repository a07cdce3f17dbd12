#!/usr/bin/python3
"""The standalone application under a JACK server that stops and starts again, as a musician's does
when they change its period or it dies; the device choice it saves and opens; the muted input's
notice. Under Xvfb, with private JACK servers on the dummy back end and jackd2's own clients
(jack_metro feeds, jack_rec records, jack_lsp reads the graph).

ctest runs this inside xvfb-run with TARNHOLLOW_STANDALONE set to the built program.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
from test_standalone import find_window  # noqa: E402
from test_standalone_hidpi import saved_parameters  # noqa: E402

APP = os.environ.get("TARNHOLLOW_STANDALONE", "")
TOOLS = ("jackd", "jack_lsp", "jack_connect", "jack_metro", "jack_rec", "xdotool")

EDITOR_W, EDITOR_H = 800, 600
NOTICE_H = 30
# What the user is told, one line each.
SERVER_STOPPED = "The JACK server stopped: Tarnhollow plays silently until it is back"
NO_SERVER = "No JACK server is running: Tarnhollow plays silently until one starts"

SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
%s
</PROPERTIES>
"""
UNMUTED = '  <VALUE name="shouldMuteInput" val="0"/>'


def device_setup(device_type, device):
    return ('  <VALUE name="audioSetup">\n    <DEVICESETUP deviceType="%s" audioOutputDeviceName="%s" '
            'audioInputDeviceName="%s"/>\n  </VALUE>' % (device_type, device, device))


@unittest.skipUnless(os.path.isfile(APP) and os.environ.get("DISPLAY") and all(shutil.which(t) for t in TOOLS),
                     "needs the built program, a display and jackd2's clients")
class JackRestartTest(unittest.TestCase):

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tarnhollow-home-")
        self.env = dict(os.environ, HOME=self.home)
        self.env["JACK_DEFAULT_SERVER"] = "tarnhollow-jack-%d" % os.getpid()
        self.env["JACK_NO_START_SERVER"] = "1"
        self.log = None
        self.app = None
        self.jack = None
        self.clients = []

    def tearDown(self):
        for process in [self.app] + self.clients + [self.jack]:
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        if self.log is not None:
            self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    # -- the JACK graph --------------------------------------------------------------------------

    def start_server(self, period):
        self.jack = subprocess.Popen(["jackd", "-n", self.env["JACK_DEFAULT_SERVER"], "-d", "dummy",
                                      "-r", "48000", "-p", str(period)], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(self.wait_for(lambda: "system:playback_1" in self.ports()), "the test's JACK server did not start")
        return time.monotonic()

    def stop_server(self, how):
        self.jack.send_signal(how)
        self.jack.wait(timeout=10)
        for client in self.clients:  # jack_metro outlives its server
            client.kill()
            client.wait()
        self.clients = []

    def ports(self):
        return subprocess.run(["jack_lsp"], env=self.env, capture_output=True, text=True).stdout.split("\n")

    def connections(self):
        """(port, peer) pairs of the application's ports, as jack_lsp -c shows them."""
        pairs, port = set(), None
        for line in subprocess.run(["jack_lsp", "-c"], env=self.env, capture_output=True, text=True).stdout.split("\n"):
            if line.startswith(" "):
                if port is not None and port.startswith("Tarnhollow:"):
                    pairs.add((port, line.strip()))
            elif line:
                port = line
        return pairs

    def start_feeder(self):
        """A metronome's clicks, twice a second, as the signal the reverb plays."""
        feeder = subprocess.Popen(["jack_metro", "-n", "feeder", "-b", "120", "-D", "20"], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.clients.append(feeder)
        self.assertTrue(self.wait_for(lambda: "feeder:120_bpm" in self.ports()), "jack_metro did not start")

    def record(self, seconds):
        path = os.path.join(self.home, "out.wav")
        subprocess.run(["jack_rec", "-f", path, "-d", str(seconds), "Tarnhollow:out_1", "Tarnhollow:out_2"],
                       env=self.env, check=True, capture_output=True, timeout=seconds + 20)
        with wave.open(path) as f:
            frames = np.frombuffer(f.readframes(f.getnframes()), np.int16)
        return frames.astype(np.float64) / 32768.0

    # -- the application -------------------------------------------------------------------------

    def write_settings(self, *values):
        os.makedirs(os.path.join(self.home, ".config"), exist_ok=True)
        with open(self.settings_path(), "w") as f:
            f.write(SETTINGS % "\n".join(values))

    def settings_path(self):
        return os.path.join(self.home, ".config", "Tarnhollow.settings")

    def start_app(self):
        if self.log is not None:
            self.log.close()
        self.log = tempfile.TemporaryFile("w+", dir=self.home)
        self.app = subprocess.Popen([APP], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        self.assertIsNotNone(find_window("Tarnhollow", timeout=30), "no window appeared:\n" + self.app_output())
        time.sleep(1.0)

    def quit_app(self):
        self.app.send_signal(signal.SIGTERM)
        self.assertEqual(self.app.wait(timeout=15), 0, self.app_output())
        with open(self.settings_path()) as f:
            return f.read()

    def app_output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def window(self):
        return find_window("Tarnhollow", timeout=5)

    def notices(self):
        """How many one-line notices stand above the editor: the window grows by one line each."""
        _, _, _, h = self.window()
        return round((h - self.base_height) / NOTICE_H)

    def measure_base_height(self, notices_now):
        _, _, _, h = self.window()
        self.base_height = h - notices_now * NOTICE_H

    def wait_for(self, condition, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.1)
        return condition()

    def drag_lofi_knob(self):
        """Drags the Lo-Fi knob (its centre at 656, 313 in the editor) right, as a user would."""
        x, y, w, h = self.window()
        cx, cy = x + (w - EDITOR_W) // 2 + 656, y + h - 1 - EDITOR_H + 313
        args = ["xdotool", "mousemove", str(cx), str(cy), "sleep", "0.2", "mousedown", "1"]
        for i in range(1, 11):
            args += ["sleep", "0.03", "mousemove", str(cx + 8 * i), str(cy)]
        subprocess.run(args + ["sleep", "0.2", "mouseup", "1"], check=True)

    # -- the tests -------------------------------------------------------------------------------

    def test_stopping_and_starting_the_server_never_leaves_it_silent(self):
        self.write_settings(UNMUTED)
        self.start_server(period=256)
        self.start_app()
        self.measure_base_height(notices_now=0)
        self.assertTrue(self.wait_for(lambda: ("Tarnhollow:out_2", "system:playback_2") in self.connections()),
                        "the application did not connect to the system's ports:\n" + self.app_output())
        self.start_feeder()
        for port in ("Tarnhollow:in_1", "Tarnhollow:in_2"):
            subprocess.run(["jack_connect", "feeder:120_bpm", port], env=self.env, check=True)
        self.assertTrue(self.wait_for(lambda: ("Tarnhollow:in_2", "feeder:120_bpm") in self.connections()))
        before = self.connections()

        # Terminated as a control program stops it to change the period, then killed as a crash.
        for how, period in ((signal.SIGTERM, 64), (signal.SIGKILL, 256)):
            with self.subTest(server=how.name):
                said = self.app_output().count(SERVER_STOPPED)
                self.stop_server(how)
                self.assertTrue(self.wait_for(lambda: self.app_output().count(SERVER_STOPPED) > said, timeout=5),
                                "the application said nothing when the server stopped:\n" + self.app_output())
                self.assertIsNone(self.app.poll(), "the application exited with the server")
                self.assertEqual(self.notices(), 1, "the window shows no notice about the server")

                started = self.start_server(period)
                self.assertTrue(self.wait_for(lambda: before - {p for p in before if "feeder" in p[1]}
                                              <= self.connections(), timeout=10),
                                "the application did not return to the new server with its connections: %s\n%s"
                                % (sorted(self.connections()), self.app_output()))
                reconnect = time.monotonic() - started
                print("period %d: back on the new server, connected, %.2f s after it started" % (period, reconnect))
                self.assertLess(reconnect, 5.0)
                self.assertTrue(self.wait_for(lambda: self.notices() == 0, timeout=3), "the notice stayed")

                # The feeder comes back under its name; the application connects it again itself.
                self.start_feeder()
                self.assertTrue(self.wait_for(lambda: before <= self.connections(), timeout=5),
                                "the feeder's connections did not come back: %s" % sorted(self.connections()))

                out = self.record(seconds=2)
                self.assertTrue(np.all(np.isfinite(out)))
                self.assertGreater(np.abs(out).max(), 0.01, "silence from the application after the restart")
                self.assertLess(np.abs(out).max(), 0.999, "clipping after the restart")
                print("period %d: recorded peak %.3f" % (period, np.abs(out).max()))

        # Editor usable while JACK is away: a drag on a knob lands in the state saved at the end.
        self.stop_server(signal.SIGTERM)
        self.assertTrue(self.wait_for(lambda: self.notices() == 1, timeout=5))
        self.drag_lofi_knob()
        time.sleep(0.5)
        settings = self.quit_app()
        # What was chosen (nothing: JACK was what there was) is saved, never the stand-in device.
        self.assertNotIn('deviceType="Dummy"', settings)
        self.assertIn('name="filterState"', settings)
        self.assertGreater(saved_parameters(settings).get("lofi", 0.0), 5.0, "a drag on the editor while JACK was away did nothing")

    def test_the_saved_device_choice_is_what_opens(self):
        # (saved choice, server running at the start, what the application should do)
        cases = (("Dummy", True), ("JACK", False))
        for device_type, server_first in cases:
            with self.subTest(saved=device_type, server=server_first):
                self.write_settings(device_setup(device_type, "system" if device_type == "JACK"
                                                 else "Dummy (no sound card)"), UNMUTED)
                if server_first:
                    self.start_server(period=256)
                self.start_app()
                if device_type == "Dummy":
                    # The dummy device chosen: JACK running beside it is left alone.
                    self.assertFalse(self.wait_for(lambda: any(p.startswith("Tarnhollow") for p in self.ports()),
                                                   timeout=3),
                                     "the application opened JACK though the dummy device was chosen")
                    self.assertNotIn("JACK", self.app_output())
                else:
                    # JACK chosen and not running: the application says so and takes it when it starts.
                    self.assertIn(NO_SERVER, self.app_output())
                    self.measure_base_height(notices_now=1)
                    started = self.start_server(period=256)
                    self.assertTrue(self.wait_for(lambda: ("Tarnhollow:out_1", "system:playback_1") in self.connections()),
                                    "the application did not take JACK once it started:\n" + self.app_output())
                    print("JACK chosen: connected %.2f s after the server started" % (time.monotonic() - started))
                    self.assertTrue(self.wait_for(lambda: self.notices() == 0, timeout=3))
                settings = self.quit_app()
                self.assertIn('deviceType="%s"' % device_type, settings)
                self.stop_server(signal.SIGTERM)

    def test_the_muted_input_says_what_to_do_and_the_choice_is_kept(self):
        self.start_app()
        self.measure_base_height(notices_now=1)
        x, y, w, h = self.window()
        # The notice's button, at its right end, just above the editor.
        bx, by = x + (w - EDITOR_W) // 2 + EDITOR_W - 5 - 40, y + h - 1 - EDITOR_H - NOTICE_H // 2
        subprocess.run(["xdotool", "mousemove", str(bx), str(by), "sleep", "0.2", "click", "1"], check=True)
        self.assertTrue(self.wait_for(lambda: self.notices() == 0, timeout=3), "Unmute left the notice up")
        self.assertIn('name="shouldMuteInput" val="0"', self.quit_app())

        self.start_app()
        self.assertEqual(self.notices(), 0, "the input was muted again at the next start")
        self.assertIn('name="shouldMuteInput" val="0"', self.quit_app())


if __name__ == "__main__":
    unittest.main()
