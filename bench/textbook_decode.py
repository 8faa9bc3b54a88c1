#!/usr/bin/python3
"""textbook_decode: a plain SSTV decoder, a stand-in for how a conventional decoder reads a signal.

    bench/textbook_decode.py --mode NAME IN.wav OUT.png

No cleverness on purpose: the instantaneous frequency from the analytic signal (FFT Hilbert
transform), the picture placed with the nominal line period at the offset where the sync pulses
of all lines together are strongest, every pixel the mean frequency over its whole duration,
1,500 to 2,300 Hz read as 0 to 255 and studio-range YCbCr (BT.601) where the mode sends Y.
No VIS decoding (the mode is given), no slant correction, no noise handling. Prints one JSON line
(mode, start_s). Needs numpy, scipy and Pillow.
"""

import argparse
import json
import sys

import numpy as np
from PIL import Image
from scipy import signal

# name: (width, height, lines per group, [segments of one group], prefix ms). A segment is a tone
# (hz, ms) or a scan (channel, ms); channels G, B, R, Y0, Y1, RY, BY, C (Robot 36's alternating
# colour difference).
def _martin(scan):
    return [(1200, 4.862), (1500, 0.572), ("G", scan), (1500, 0.572), ("B", scan), (1500, 0.572),
            ("R", scan), (1500, 0.572)]


def _scottie(scan):
    return [(1500, 1.5), ("G", scan), (1500, 1.5), ("B", scan), (1200, 9.0), (1500, 1.5), ("R", scan)]


def _pd(scan):
    return [(1200, 20.0), (1500, 2.08), ("Y0", scan), ("RY", scan), ("BY", scan), ("Y1", scan)]


MODES = {
    "Robot 36": (320, 240, 1, [(1200, 9.0), (1500, 3.0), ("Y0", 88.0), (1900, 4.5), (1900, 1.5),
                                ("C", 44.0)], 0.0),
    "Robot 72": (320, 240, 1, [(1200, 9.0), (1500, 3.0), ("Y0", 138.0), (1500, 4.5), (1900, 1.5),
                                ("RY", 69.0), (2300, 4.5), (1900, 1.5), ("BY", 69.0)], 0.0),
    "Scottie 1": (320, 256, 1, _scottie(138.24), 9.0),
    "Scottie 2": (320, 256, 1, _scottie(88.064), 9.0),
    "ScottieDX": (320, 256, 1, _scottie(345.6), 9.0),
    "Martin 1": (320, 256, 1, _martin(146.432), 0.0),
    "Martin 2": (320, 256, 1, _martin(73.216), 0.0),
    "PD50": (320, 256, 2, _pd(91.52), 0.0),
    "PD90": (320, 256, 2, _pd(170.24), 0.0),
    "PD120": (640, 496, 2, _pd(121.6), 0.0),
    "PD160": (512, 400, 2, _pd(195.584), 0.0),
    "PD180": (640, 496, 2, _pd(183.04), 0.0),
    "PD240": (640, 496, 2, _pd(244.48), 0.0),
    "PD290": (800, 616, 2, _pd(228.8), 0.0),
}


def find_mode(name):
    for key in MODES:
        if key.replace(" ", "").lower() == name.replace(" ", "").lower():
            return key
    raise SystemExit("no mode is named %s" % name)


def instantaneous_frequency(x, rate):
    """Frequency in Hz per sample, and whether the sample has sound (a tenth of the median level)."""
    z = signal.hilbert(x)
    phase = np.unwrap(np.angle(z))
    magnitude = np.abs(z)
    sound = magnitude > 0.1 * np.median(magnitude[magnitude > 0.01 * np.max(magnitude)])
    return np.concatenate([[0.0], np.diff(phase)]) * rate / (2 * np.pi), sound


def picture_start(frequency, sound, rate, group_s, groups, sync_offset_s, sync_s):
    """The sample where group 0 begins: the offset at which the sync windows of all groups hold
    the most sounding samples below 1,350 Hz, searched over the file's first seconds."""
    low = np.concatenate([[0.0], np.cumsum((frequency < 1350.0) & sound)])
    period = group_s * rate
    sync = int(round(sync_s * rate))
    last = len(frequency) - int(np.ceil(groups * period)) - 1
    if last < 0:
        raise SystemExit("the recording is shorter than one picture")
    candidates = np.arange(0, min(last, int(3.5 * rate + 2 * period)) + 1)
    offsets = np.round(np.arange(groups) * period + sync_offset_s * rate).astype(np.int64)
    best, best_score = 0, -1.0
    for chunk in np.array_split(candidates, max(1, len(candidates) // 4096)):
        at = chunk[:, None] + offsets[None, :]
        score = (low[at + sync] - low[at]).sum(axis=1)
        i = int(np.argmax(score))
        if score[i] > best_score:
            best, best_score = int(chunk[i]), float(score[i])
    return best


def level(mean_hz):
    return np.clip((mean_hz - 1500.0) / 800.0 * 255.0, 0.0, 255.0)


def studio_rgb(y, cr, cb):
    yy = (y - 16.0) * 255.0 / 219.0
    r = yy + 1.402 * 255.0 / 224.0 * (cr - 128.0)
    g = yy - 0.344136 * 255.0 / 224.0 * (cb - 128.0) - 0.714136 * 255.0 / 224.0 * (cr - 128.0)
    b = yy + 1.772 * 255.0 / 224.0 * (cb - 128.0)
    return np.clip(np.round(np.stack([r, g, b], -1)), 0, 255)


def decode(x, rate, mode):
    width, height, per_group, segments, prefix_ms = MODES[mode]
    frequency, sound = instantaneous_frequency(x, rate)
    group_s = sum(ms for _, ms in segments) / 1000.0
    groups = height // per_group
    offset = 0.0
    sync_offset, sync_s = None, None
    for kind, ms in segments:
        if kind == 1200 and sync_offset is None:
            sync_offset, sync_s = offset, ms / 1000.0
        offset += ms / 1000.0
    start = picture_start(frequency, sound, rate, group_s, groups, sync_offset, sync_s)
    prefix = np.concatenate([[0.0], np.cumsum(frequency)])
    planes = {}
    for g in range(groups):
        t = start + g * group_s * rate
        for kind, ms in segments:
            length = ms / 1000.0 * rate
            if isinstance(kind, str):
                edges = np.round(t + np.arange(width + 1) * length / width).astype(np.int64)
                edges = np.clip(edges, 0, len(frequency))
                counts = np.maximum(edges[1:] - edges[:-1], 1)
                planes.setdefault(kind, np.zeros((groups, width)))[g] = level(
                    (prefix[edges[1:]] - prefix[edges[:-1]]) / counts)
            t += length
    if "G" in planes:
        rgb = np.stack([planes["R"], planes["G"], planes["B"]], -1)
    elif "Y1" in planes:
        y = np.empty((height, width))
        y[0::2], y[1::2] = planes["Y0"], planes["Y1"]
        cr = np.repeat(planes["RY"], 2, axis=0)
        cb = np.repeat(planes["BY"], 2, axis=0)
        rgb = studio_rgb(y, cr, cb)
    elif "C" in planes:
        chroma = planes["C"]
        cr = np.repeat(chroma[0::2], 2, axis=0)[:height]
        cb = np.repeat(chroma[1::2], 2, axis=0)[:height]
        rgb = studio_rgb(planes["Y0"], cr, cb)
    else:
        rgb = studio_rgb(planes["Y0"], planes["RY"], planes["BY"])
    return np.clip(np.round(rgb), 0, 255).astype(np.uint8), start / rate


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--mode", required=True)
    ap.add_argument("input")
    ap.add_argument("output")
    args = ap.parse_args(argv)
    import soundfile
    x, rate = soundfile.read(args.input, dtype="float64", always_2d=True)
    mode = find_mode(args.mode)
    picture, start = decode(x[:, 0], rate, mode)
    Image.fromarray(picture, "RGB").save(args.output)
    print(json.dumps({"mode": mode, "start_s": round(start, 6)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
