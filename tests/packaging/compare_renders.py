#!/usr/bin/python3
"""compare_renders.py REFERENCE.wav OTHER.wav: fails unless the two renders are the same sound,
channel by channel (normalised correlation above 0.9999, the same length and rate)."""
import sys
import warnings

import numpy as np
from scipy.io import wavfile

# lv2apply's files carry chunks scipy does not read; the samples are all that is compared.
warnings.simplefilter("ignore", wavfile.WavFileWarning)

THRESHOLD = 0.9999


def main():
    reference_rate, reference = wavfile.read(sys.argv[1])
    rate, other = wavfile.read(sys.argv[2])
    if rate != reference_rate or other.shape != reference.shape:
        sys.exit(f"{sys.argv[2]}: {rate} Hz {other.shape}, the reference {reference_rate} Hz "
                 f"{reference.shape}")
    reference = reference.astype(np.float64).reshape(len(reference), -1)
    other = other.astype(np.float64).reshape(len(other), -1)
    worst = 1.0
    for channel in range(reference.shape[1]):
        a, b = reference[:, channel], other[:, channel]
        energy = np.sqrt(np.dot(a, a) * np.dot(b, b))
        if energy == 0.0:
            sys.exit(f"channel {channel} is silent: nothing was rendered")
        worst = min(worst, float(np.dot(a, b) / energy))
    print(f"normalised correlation with the reference: {worst:.7f}")
    if worst <= THRESHOLD:
        sys.exit(f"the render differs from the build machine's (correlation {worst:.7f}, "
                 f"needs > {THRESHOLD})")


if __name__ == "__main__":
    main()
