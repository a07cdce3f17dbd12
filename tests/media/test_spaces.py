#!/usr/bin/python3
"""The 30 impulse responses: right format, clean ends, and the acoustics their
physical designs promise, measured from the committed files.

    /usr/bin/python3 -m unittest discover -s tests/media -p 'test_spaces*.py'
"""
import math
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tools", "measure"))
import measure  # noqa: E402
from measure import design  # noqa: E402

TOLERANCE = 0.20          # measured decay within +-20 % of the design
MID_BANDS = (500, 1000, 2000)
ROOMS = [r for r in design.CATALOGUE if design.SPACES[r[1]]["model"] == "room"]
OBJECTS = [r for r in design.CATALOGUE if design.SPACES[r[1]]["model"] == "object"]

_results = {}


def result(name):
    """Measurements are costly; every test of a space shares one."""
    if name not in _results:
        _results[name] = measure.measure_space(name)
    return _results[name]


def off_by(measured, expected):
    return abs(measured / expected - 1)


class FileFormat(unittest.TestCase):
    """Each file is exactly its catalogue row, as a plain PCM WAVE."""

    def test_every_file_matches_its_catalogue_row(self):
        for idx, name, channels, rate, bits, frames in design.CATALOGUE:
            with self.subTest(space=name):
                w = measure.load(name)
                self.assertEqual(w.chunks, ["fmt ", "data"], "only the fmt and data chunks")
                self.assertEqual((w.format_tag, w.fmt_size), (1, 16), "integer PCM, no extensible header")
                self.assertEqual((w.channels, w.rate, w.bits, w.frames), (channels, rate, bits, frames))
                self.assertEqual(w.block_align, channels * bits // 8)
                self.assertEqual(w.byte_rate, rate * w.block_align)
                self.assertEqual(w.riff_size, w.file_size - 8)

    def test_level_dc_and_end(self):
        for idx, name, channels, rate, bits, frames in design.CATALOGUE:
            with self.subTest(space=name):
                w = measure.load(name)
                x = w.samples
                peak_db = 20 * math.log10(np.max(np.abs(x)))
                self.assertLess(peak_db, 0.0, "a full-scale sample would clip")
                self.assertGreater(peak_db, -3.0, "the file should use its headroom")
                for ch in range(channels):
                    self.assertLess(abs(np.mean(x[ch])), 1e-4, f"DC offset in channel {ch}")
                tail = max(1, min(int(0.01 * rate), frames // 20))
                end_db = 20 * math.log10(max(np.max(np.abs(x[:, -tail:])), 1e-12))
                self.assertLess(end_db, -90.0, "the tail is cut off and would click")

    def test_silence_before_the_first_arrival(self):
        # a pre-echo ahead of the direct sound or the strike smears every attack
        for idx, name, channels, rate, bits, frames in design.CATALOGUE:
            with self.subTest(space=name):
                level = np.max(np.abs(measure.load(name).samples), axis=0)
                onset = int(np.argmax(level > 0.1 * np.max(level)))
                ahead = np.max(level[:max(1, onset - int(0.0005 * rate))])
                self.assertLess(20 * math.log10(max(ahead, 1e-12)), -60.0,
                                "a faint pre-echo leads the attack")

    def test_sixteen_bit_file_is_dithered(self):
        # undithered, a 16-bit tail truncates to hard zeros with distortion on
        # the way down; dithered, its last stretch is a +-1 LSB hiss
        for name in [r[1] for r in design.CATALOGUE if r[4] == 16]:
            with self.subTest(space=name):
                tail = measure.load(name).ints[:, -4410:]
                self.assertLessEqual(np.max(np.abs(tail)), 1)
                self.assertGreater(np.mean(tail != 0), 0.2)


class RoomAcoustics(unittest.TestCase):
    """Rooms decay as Eyring says for their volume, surface and materials,
    and their two microphones hear a decorrelated late field."""

    def test_most_diffuse_bands_can_be_judged(self):
        # without this the band check below could pass by skipping everything;
        # very short decays fluctuate past the linearity limits now and then,
        # so at least half of the (band, channel) pairs, and a mid band, must qualify
        for row in ROOMS:
            res = result(row[1])
            pairs = [(fc, ch) for fc in res["checked_bands"] for ch in range(len(res["bands"][fc]))]
            usable = [(fc, ch) for fc, ch in pairs if measure.is_linear(res["bands"][fc][ch])]
            with self.subTest(space=row[1]):
                self.assertGreaterEqual(len(usable), max(4, len(pairs) / 2), f"only {usable} can be judged")
                self.assertTrue(any(fc in MID_BANDS for fc, _ in usable), "no mid band can be judged")

    def test_t30_follows_the_design_in_every_diffuse_band(self):
        for row in ROOMS:
            res = result(row[1])
            for fc in res["checked_bands"]:
                expected = res["design_bands"][fc]
                for ch, band in enumerate(res["bands"][fc]):
                    if not measure.is_linear(band):
                        continue
                    with self.subTest(space=row[1], band=fc, channel=ch):
                        self.assertLess(off_by(band["T30"], expected), TOLERANCE,
                                        f"T30 {band['T30']:.3f} s, design {expected:.3f} s")

    def test_small_room_modes_ring_as_their_walls_allow(self):
        for row in ROOMS:
            for p, got in result(row[1])["partials"]:
                for t60 in got:
                    with self.subTest(space=row[1], mode=round(p["f"], 1)):
                        self.assertLess(off_by(t60, p["t60"]), TOLERANCE,
                                        f"mode decays in {t60:.3f} s, design {p['t60']:.3f} s")

    def test_no_sub_bass_under_the_lowest_mode(self):
        # below the lowest standing wave its walls hold, a room returns nothing
        # but the direct sound; sums of early reflections must not pile up there
        for row in ROOMS:
            sub = result(row[1])["sub_bass"]
            with self.subTest(space=row[1]):
                self.assertLessEqual(sub["excess"], sub["allowed"],
                                     f"a sub-bass woof under every transient: 16-{sub['top']:.0f} Hz stands "
                                     f"{sub['excess']:+.1f} dB over the mid band")

    def test_sub_bass_is_what_the_bass_decay_explains(self):
        # a longer bass decay rightly carries more energy, 10 log10 of T30 at
        # 125 Hz over T30 at 1 kHz, and the floor's reflection adds up to 3 dB
        # down there; a 16-40 Hz lobe beyond that booms under every kick and
        # bass line that goes through a long wet send
        for row in ROOMS:
            lobe = result(row[1])["lobe"]
            with self.subTest(space=row[1]):
                self.assertLessEqual(lobe["level"], lobe["allowed"],
                                     f"16-40 Hz stands {lobe['level']:+.1f} dB over the mid band, its bass "
                                     f"decay explains {lobe['allowed']:+.1f} dB")

    def test_flutter_between_parallel_hard_walls(self):
        flutter_rooms = [row for row in ROOMS if design.flutter_axes(design.SPACES[row[1]])]
        self.assertTrue(flutter_rooms, "the design table no longer has a pair of facing hard walls")
        for row in flutter_rooms:
            for fl in result(row[1])["flutter"]:
                for ch, strength in enumerate(fl["strength"]):
                    with self.subTest(space=row[1], period_ms=round(fl["period"] * 1e3, 1), channel=ch):
                        self.assertGreater(strength, 0.25, "the walls' flutter echo is smeared into a plain tail")

    def test_modal_bass_does_not_boom(self):
        # a small room's bass octaves are modal and may ring somewhat longer
        # than the diffuse design, never twice as long
        for row in ROOMS:
            res = result(row[1])
            for fc, expected in res["design_bands"].items():
                if fc in res["checked_bands"] or fc not in res["bands"]:
                    continue
                for ch, band in enumerate(res["bands"][fc]):
                    with self.subTest(space=row[1], band=fc, channel=ch):
                        self.assertLess(band["T30"], 2 * expected,
                                        f"one mode booms on for {band['T30']:.2f} s; the room is done "
                                        f"in {expected:.2f} s")

    def test_late_field_is_decorrelated_above_500_hz(self):
        for row in ROOMS:
            for fc, r in result(row[1])["correlation"].items():
                with self.subTest(space=row[1], band=fc):
                    self.assertLess(abs(r), 0.5, "the stereo image would collapse to the middle")


class ObjectAcoustics(unittest.TestCase):
    """Bodies ring with the partials and decays of their material and shape."""

    def test_main_partials_decay_as_designed(self):
        for row in OBJECTS:
            res = result(row[1])
            for p, got in res["partials"]:
                for t60 in got:
                    with self.subTest(space=row[1], partial=round(p["f"], 1)):
                        self.assertLess(off_by(t60, p["t60"]), TOLERANCE,
                                        f"partial decays in {t60:.3f} s, design {p['t60']:.3f} s")

    def test_every_object_is_judged(self):
        for row in OBJECTS:
            res = result(row[1])
            with self.subTest(space=row[1]):
                self.assertTrue(res["partials"] or res["checked_bands"], "nothing was measured")

    def test_band_decays_of_dense_bodies_and_the_spring_tank(self):
        for row in OBJECTS:
            res = result(row[1])
            spring = "spring" in design.SPACES[row[1]]
            for fc in res["checked_bands"]:
                expected = res["design_bands"][fc]
                for ch, band in enumerate(res["bands"][fc]):
                    if spring and not measure.is_linear(band):
                        continue
                    with self.subTest(space=row[1], band=fc, channel=ch):
                        self.assertLess(off_by(band["T30"], expected), TOLERANCE,
                                        f"T30 {band['T30']:.3f} s, design {expected:.3f} s")

    def test_strike_reaches_the_octaves_the_body_has(self):
        for row in [r for r in design.CATALOGUE if design.SPACES[r[1]].get("top")]:
            top = design.SPACES[row[1]]["top"]
            strike = result(row[1])["strike"]
            for fc in [fc for fc in strike if 1000 <= fc <= top]:
                with self.subTest(space=row[1], octave=fc):
                    self.assertGreater(strike[fc], -20.0,
                                       f"a muffled strike: the {fc} Hz octave is {strike[fc]:.0f} dB "
                                       "under the loudest")

    def test_named_resonance_is_in_front(self):
        for row in [r for r in OBJECTS if design.SPACES[r[1]].get("named")]:
            space = design.SPACES[row[1]]
            x, fs = result(row[1])["wav"].samples, result(row[1])["wav"].rate
            named = measure.resonance_level(x, fs, space["named"])
            for p in space["partials"]:
                if abs(p["f"] / space["named"] - 1) < 0.1:
                    continue
                with self.subTest(space=row[1], partial=round(p["f"])):
                    level = measure.resonance_level(x, fs, p["f"])
                    self.assertGreaterEqual(named, level, f"the {space['named']:.0f} Hz resonance the space "
                                            f"is named for sits {level - named:.1f} dB behind this partial")

    def test_tin_can_line_echoes(self):
        for row in [r for r in design.CATALOGUE if design.SPACES[r[1]]["model"] == "string_line"]:
            for ch, line in enumerate(result(row[1])["lines"]):
                with self.subTest(space=row[1], channel=ch):
                    self.assertLess(off_by(line["measured_period"], line["period"]), 0.05,
                                    "the echo comes back at the wrong time for this string length")
                    self.assertLess(off_by(line["measured_loss"], line["loss"]), TOLERANCE,
                                    "the echoes die at the wrong rate")


class MonoCompatibility(unittest.TestCase):
    """Stereo spaces fold down to mono without a hollow band."""

    def test_no_loud_band_cancels_in_mono(self):
        # r below -0.7 loses more than 5 dB of that band in a mono sum; only
        # bands within 15 dB of the loudest carry the sound
        for row in [r for r in design.CATALOGUE if r[2] == 2]:
            for fc, r, level in result(row[1])["mono"]:
                with self.subTest(space=row[1], band=round(fc)):
                    self.assertGreater(r, -0.7, f"the channels are out of phase (r={r:+.2f}) at {fc:.0f} Hz, "
                                       f"{-level:.0f} dB under the loudest band: it collapses in mono")


class MeasuringStick(unittest.TestCase):
    """The measurement itself, on fixtures with a known answer."""

    def test_t30_of_exponentially_decaying_noise(self):
        fs, t60 = 48000, 0.8
        rng = np.random.default_rng(1)
        t = np.arange(int(2.0 * fs)) / fs
        x = rng.standard_normal(len(t)) * 10 ** (-3 * t / t60)
        for fc in (500, 1000, 4000):
            with self.subTest(band=fc):
                band = measure.band_decay(x, fs, fc)
                self.assertAlmostEqual(band["T30"], t60, delta=0.08 * t60)
                self.assertTrue(measure.is_linear(band))

    def test_two_slope_decay_is_not_linear(self):
        fs = 48000
        rng = np.random.default_rng(2)
        t = np.arange(int(3.0 * fs)) / fs
        x = rng.standard_normal(len(t)) * (10 ** (-3 * t / 0.2) + 0.03 * 10 ** (-3 * t / 2.0))
        self.assertFalse(measure.is_linear(measure.band_decay(x, fs, 1000)))

    def test_partial_decay_through_beating(self):
        fs = 44100
        t = np.arange(3 * fs) / fs
        p = dict(f=1000.0, t60=1.5, beat=2.0, amps=(1.0,))
        env = 10 ** (-3 * t / p["t60"])
        x = env * (0.55 * np.cos(2 * np.pi * 999 * t) + 0.45 * np.cos(2 * np.pi * 1001 * t))
        self.assertAlmostEqual(measure.partial_decay(x, fs, p), 1.5, delta=0.03)

    def test_identical_channels_correlate_fully(self):
        fs = 44100
        rng = np.random.default_rng(3)
        t = np.arange(fs) / fs
        x = rng.standard_normal(fs) * 10 ** (-3 * t / 0.5)
        self.assertAlmostEqual(measure.late_correlation(x, x, fs, 1000), 1.0, places=6)
        self.assertLess(abs(measure.late_correlation(x, rng.standard_normal(fs) * 10 ** (-3 * t / 0.5), fs, 1000)), 0.2)


    def test_flutter_reads_echo_trains_not_noise(self):
        fs, period = 48000, 0.0176
        rng = np.random.default_rng(4)
        t = np.arange(fs) / fs
        decay = 10 ** (-3 * t / 0.9)
        tail = rng.standard_normal(fs) * decay
        train = np.exp(-0.5 * (((t + period / 2) % period - period / 2) / 0.0004) ** 2)
        for label, x, expect_flutter in (("diffuse tail", tail, False), ("echo train", tail * train, True)):
            with self.subTest(fixture=label):
                strength = measure.flutter_strength(x, fs, period)
                if expect_flutter:
                    self.assertGreater(strength, 0.5)
                else:
                    self.assertLess(strength, 0.1)

    def test_sub_bass_of_piled_up_reflections(self):
        # a hundred positive pulses within 30 ms add up below 40 Hz; a single
        # click is flat
        fs = 44100
        rng = np.random.default_rng(5)
        x = np.zeros(fs // 2)
        np.add.at(x, rng.integers(0, int(0.03 * fs), 100), 1.0)
        self.assertGreater(measure.low_frequency_excess(x, fs, 40.0), 6.0)
        click = np.zeros(fs // 2)
        click[100] = 1.0
        self.assertAlmostEqual(measure.low_frequency_excess(click, fs, 40.0), 0.0, delta=0.5)

    def test_sub_bass_lobe_reads_energy_a_longer_decay_explains(self):
        # noise whose part under 40 Hz decays twice as slowly carries more
        # energy per hertz there, by the ratio of the two decays' energies, in
        # every third-octave; raised 6 dB it stands 6 dB higher; raised 6 dB
        # in the 31.5 Hz third-octave alone it is a lobe that the whole band
        # waters down to under 3 dB and the loudest third-octave still reads
        # in full. The decays are slow beside the 30 s fixture: a fast one
        # holds only a few independent values per third-octave, each swinging
        # a few dB, and even these slow ones leave the narrow 16 Hz
        # third-octave half a dB of swing.
        fs = 11025
        rng = np.random.default_rng(7)
        t = np.arange(30 * fs) / fs
        noise = np.fft.rfft(rng.standard_normal((2, len(t))), axis=-1)
        freqs = np.fft.rfftfreq(len(t), 1 / fs)
        below = freqs < 40.0
        third = (freqs >= 31.5 * 2 ** (-1 / 6)) & (freqs < 31.5 * 2 ** (1 / 6))
        slow, fast = 10 ** (-6 * t / 240.0), 10 ** (-6 * t / 120.0)
        shelf = 10 * math.log10(np.sum(slow) / np.sum(fast))
        rest = np.fft.irfft(noise * ~below, len(t), axis=-1) * np.sqrt(fast)
        cases = (("shelf", below * 1.0, shelf, shelf),
                 ("whole band raised 6 dB", below * 2.0, shelf + 6.0, shelf + 6.0),
                 ("31.5 Hz raised 6 dB", below * (1.0 + third), shelf + 10 * math.log10(1 + 3 * 7.3 / 24), shelf + 6.0))
        for label, gain, level, peak in cases:
            with self.subTest(fixture=label):
                low = np.fft.irfft(noise * gain, len(t), axis=-1) * np.sqrt(slow)
                lobe = measure.sub_bass_lobe(low + rest, fs)
                self.assertAlmostEqual(lobe["level"], level, delta=0.5)
                self.assertAlmostEqual(lobe["peak"], peak, delta=1.0)
                if label.startswith("31.5"):
                    self.assertEqual(lobe["at"], 31.5)

    def test_mono_correlation_finds_an_antiphase_mode(self):
        fs = 48000
        rng = np.random.default_rng(6)
        t = np.arange(fs // 2) / fs
        common = rng.standard_normal(len(t)) * 10 ** (-3 * t / 0.3)
        mode = np.cos(2 * np.pi * 630 * t) * 10 ** (-3 * t / 0.3)
        bands = measure.mono_correlations(common + mode, common - mode, fs, 40)

        def near(f):
            return min(bands, key=lambda b: abs(math.log(b[0] / f)))[1]
        self.assertLess(near(630), -0.9)
        self.assertGreater(near(2000), 0.9)


class Reproducibility(unittest.TestCase):
    """Regenerating gives the committed bytes: the tiny line, the box fort's
    small room, a struck body with its dense ring and click, a modal room, the
    flutter alley and the dithered 16-bit hall."""

    SPACES = ("Tin Can Telephone", "Cardboard Box Fort", "Metal Lunch Pail", "Vinyl Listening Booth",
              "Brick Alleyway", "Desert Church Hall")

    def test_regenerated_files_are_byte_identical(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(REPO, "tools", "spaces", "generate.py"),
                            "-o", out, *self.SPACES], check=True, stdout=subprocess.DEVNULL)
            for name in self.SPACES:
                with self.subTest(space=name):
                    fresh = open(os.path.join(out, design.file_name(name)), "rb").read()
                    committed = open(os.path.join(measure.IMPULSES, design.file_name(name)), "rb").read()
                    self.assertTrue(fresh == committed, "the generator no longer makes the committed file")


if __name__ == "__main__":
    unittest.main()
