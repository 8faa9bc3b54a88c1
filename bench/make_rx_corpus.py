#!/usr/bin/python3
"""make_rx_corpus: a corpus of SSTV recordings to measure the receiver on, laid out as sstv-samples.

    bench/make_rx_corpus.py OUT [--encoder PATH]

Writes into OUT the pictures (ImageMagick's built-in pictures and a plasma scene, each filled to
its mode's size), their SSTV audio and a manifest.json that bench/rx_recordings.py reads:

  - through our own encoder (encode_wav), and
  - through the small independent encoder below, with the timing and colour conventions measured
    on other encoders' lines: Scottie scans that end one porch early and fill with 1,500 Hz (the
    scan start stays on time), full-range YCbCr in Robot and PD modes (scored range-corrected),
    studio range and the nominal layout elsewhere; every tone switched at the sample where it
    starts, colour levels at 800/255 Hz per step.

Each file has 0.5 s of silence before and 2 s after, scaled to a -1 dBFS peak, mono 16-bit, as the
recordings are. These pictures are not the recordings' pictures: use them as cases held back from
tuning. Needs numpy and ImageMagick's convert.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
PEAK = 0.891
LEAD_S, TRAIL_S = 0.5, 2.0

# name: (width, height, VIS code, layout, segments of one line group). A segment is a fixed tone
# (hz, ms) or a scan ("G", ms) / ("Y0", ms) / ("Y1", ms) / ("RY", ms) / ("BY", ms).
MODES = {
    "Martin 1": (320, 256, 44, "gbr", [(1200, 4.862), (1500, 0.572), ("G", 146.432), (1500, 0.572),
                                       ("B", 146.432), (1500, 0.572), ("R", 146.432), (1500, 0.572)]),
    "Martin 2": (320, 256, 40, "gbr", [(1200, 4.862), (1500, 0.572), ("G", 73.216), (1500, 0.572),
                                       ("B", 73.216), (1500, 0.572), ("R", 73.216), (1500, 0.572)]),
    "Scottie 1": (320, 256, 60, "gbr", [(1500, 1.5), ("G", 138.24), (1500, 1.5), ("B", 138.24),
                                        (1200, 9.0), (1500, 1.5), ("R", 138.24)]),
    "Scottie 2": (320, 256, 56, "gbr", [(1500, 1.5), ("G", 88.064), (1500, 1.5), ("B", 88.064),
                                        (1200, 9.0), (1500, 1.5), ("R", 88.064)]),
    "ScottieDX": (320, 256, 76, "gbr", [(1500, 1.5), ("G", 345.6), (1500, 1.5), ("B", 345.6),
                                        (1200, 9.0), (1500, 1.5), ("R", 345.6)]),
    "Robot 36": (320, 240, 8, "robot36", None),
    "PD90": (320, 256, 99, "pd", [(1200, 20.0), (1500, 2.08), ("Y0", 170.24), ("RY", 170.24),
                                  ("BY", 170.24), ("Y1", 170.24)]),
    "PD120": (640, 496, 95, "pd", [(1200, 20.0), (1500, 2.08), ("Y0", 121.6), ("RY", 121.6),
                                   ("BY", 121.6), ("Y1", 121.6)]),
}
SCOTTIE_PREFIX = [(1200, 9.0)]

# (file stem, mode, picture, encoder, rate): "ours" is encode_wav, "other" the encoder below.
CORPUS = [
    ("martin1_ours_wizard", "Martin 1", "wizard:", "ours", 44100),
    ("scottie2_ours_logo", "Scottie 2", "logo:", "ours", 44100),
    ("robot36_ours_rose", "Robot 36", "rose:", "ours", 44100),
    ("pd120_ours_plasma", "PD120", "plasma", "ours", 22050),
    ("scottie1_other_wizard", "Scottie 1", "wizard:", "other", 44100),
    ("scottiedx_other_granite", "ScottieDX", "granite:", "other", 22050),
    ("martin2_other_rose", "Martin 2", "rose:", "other", 44100),
    ("pd90_other_logo", "PD90", "logo:", "other", 22050),
]


def make_picture(source, width, height, path):
    """ImageMagick's built-in picture (or a seeded plasma), centre-cropped to fill width x height."""
    if source == "plasma":
        command = ["convert", "-seed", "7", "-size", "%dx%d" % (width, height), "plasma:fractal"]
    else:
        command = ["convert", source, "-resize", "%dx%d^" % (width, height), "-gravity", "center",
                   "-extent", "%dx%d" % (width, height)]
    subprocess.run(command + ["-depth", "8", "-type", "TrueColor", "PNG24:" + path], check=True)


def read_rgb(path, width, height):
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    pixels = np.frombuffer(ppm[-width * height * 3:], dtype=np.uint8)
    return pixels.reshape(height, width, 3).astype(np.float64)


def ycbcr(rgb, full_range):
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    if full_range:
        y = 0.299 * r + 0.587 * g + 0.114 * b
        return y, 128 + 0.713 * (r - y), 128 + 0.564 * (b - y)
    y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255
    cb = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255
    cr = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255
    return y, cr, cb


def level_hz(values):
    return 1500.0 + np.clip(values, 0, 255) * 800.0 / 255.0


class Schedule:
    """Tones as (end time in s, frequency or per-pixel frequencies) in order."""

    def __init__(self):
        self.t = 0.0
        self.ends = []
        self.hz = []

    def tone(self, hz, ms):
        self.t += ms / 1000.0
        self.ends.append(self.t)
        self.hz.append(float(hz))

    def scan(self, pixels_hz, ms):
        step = ms / 1000.0 / len(pixels_hz)
        start = self.t
        for i, hz in enumerate(pixels_hz):
            self.ends.append(start + (i + 1) * step)
            self.hz.append(float(hz))
        self.t = start + ms / 1000.0

    def render(self, rate):
        n = int(math.ceil(self.t * rate))
        times = (np.arange(n) + 0.5) / rate
        index = np.minimum(np.searchsorted(np.array(self.ends), times, side="right"), len(self.hz) - 1)
        phase = np.cumsum(np.array(self.hz)[index] / rate)
        return np.sin(2 * np.pi * phase)


def header(schedule, vis):
    schedule.tone(1900, 300)
    schedule.tone(1200, 10)
    schedule.tone(1900, 300)
    schedule.tone(1200, 30)
    bits = [(vis >> i) & 1 for i in range(7)]
    for bit in bits + [sum(bits) % 2]:
        schedule.tone(1100 if bit else 1300, 30)
    schedule.tone(1200, 30)


def other_encoder(mode, rgb, rate):
    """The independent encoder: other encoders' timing and colour conventions (see the top)."""
    width, height, vis, layout, segments = MODES[mode]
    s = Schedule()
    header(s, vis)
    full_range = layout in ("robot36", "pd")
    y, cr, cb = ycbcr(rgb, full_range)
    if mode.startswith("Scottie"):
        for hz, ms in SCOTTIE_PREFIX:
            s.tone(hz, ms)
    if layout == "gbr":
        channel = {"R": rgb[..., 0], "G": rgb[..., 1], "B": rgb[..., 2]}
        for row in range(height):
            for kind, ms in segments:
                if isinstance(kind, str):
                    short = 1.5 if mode.startswith("Scottie") else 0.0
                    s.scan(level_hz(channel[kind][row]), ms - short)
                    if short:
                        s.tone(1500, short)
                else:
                    s.tone(kind, ms)
    elif layout == "pd":
        for pair in range(0, height, 2):
            planes = {"Y0": y[pair], "Y1": y[pair + 1], "RY": (cr[pair] + cr[pair + 1]) / 2,
                      "BY": (cb[pair] + cb[pair + 1]) / 2}
            for kind, ms in segments:
                if isinstance(kind, str):
                    s.scan(level_hz(planes[kind]), ms)
                else:
                    s.tone(kind, ms)
    else:
        for row in range(height):
            odd = row % 2 == 1
            s.tone(1200, 9.0)
            s.tone(1500, 3.0)
            s.scan(level_hz(y[row]), 88.0)
            s.tone(2300 if odd else 1500, 4.5)
            s.tone(1900, 1.5)
            s.scan(level_hz(cb[row] if odd else cr[row]), 44.0)
    return s.render(rate)


def our_encoder(encoder, mode, picture, rate, work):
    raw = os.path.join(work, "raw.wav")
    subprocess.run([encoder, "--mode", mode, "--rate", str(rate), picture, raw], check=True,
                   capture_output=True)
    with wave.open(raw) as w:
        samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
    os.remove(raw)
    loud = np.flatnonzero(np.abs(samples) > 0.01 * np.max(np.abs(samples)))
    return samples[loud[0]:loud[-1] + 1]


def write_recording(path, samples, rate):
    padded = np.concatenate([np.zeros(int(LEAD_S * rate)), samples, np.zeros(int(TRAIL_S * rate))])
    padded *= PEAK / np.max(np.abs(padded))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.clip(np.round(padded * 32767), -32768, 32767).astype("<i2").tobytes())


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out", help="the folder to write")
    ap.add_argument("--encoder", default=os.path.join(HERE, "..", "build", "bench", "encode_wav"))
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    files = []
    for stem, mode, source, encoder, rate in CORPUS:
        width, height, _, layout, _ = MODES[mode]
        reference = "ref_%s_%s.png" % (stem, "%dx%d" % (width, height))
        picture = os.path.join(args.out, reference)
        make_picture(source, width, height, picture)
        if encoder == "ours":
            samples = our_encoder(args.encoder, mode, picture, rate, args.out)
        else:
            samples = other_encoder(mode, read_rgb(picture, width, height), rate)
        name = stem + ".wav"
        write_recording(os.path.join(args.out, name), samples, rate)
        files.append({"file": name, "mode": mode, "reference": reference, "rate": rate,
                      "encoder": encoder,
                      "range_correct": encoder == "other" and layout in ("robot36", "pd")})
        print("made %s" % name, flush=True)
    with open(os.path.join(args.out, "manifest.json"), "w") as f:
        json.dump({"files": files}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
