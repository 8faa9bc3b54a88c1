#!/usr/bin/env python3
"""Measures the transmit signal on its own terms, without the program's receive side.

For every sendable mode at 48,000, 44,100 and 11,025 Hz it encodes a test picture with
encode_wav and checks what another SSTV decoder relies on: the total length, the frequencies of
the preamble, the VIS header and the FSK ID tones, the VIS byte, sync pulses on a fixed line
period with no drift, a waveform without phase steps, the peak level and the FSK ID symbols.
The expected values come from the on-air format, not from the program.
"""

import argparse
import math
import os
import struct
import subprocess
import sys
import warnings

import numpy as np
from scipy.io import wavfile
from scipy.signal import hilbert

MS = 10**9  # picoseconds
GAIN = 0.5

# name, line-group period (ps), width, height, lines per group, VIS byte, sync offset in the
# group (ps), sync length (ps), Scottie prefix
MODES = [
    ("Robot 36", 150_000_000_000, 320, 240, 1, 0x88, 0, 9 * MS, False),
    ("Robot 72", 300_000_000_000, 320, 240, 1, 0x0C, 0, 9 * MS, False),
    ("Scottie 1", 428_220_000_000, 320, 256, 1, 0x3C, 3 * MS + 2 * 138_240_000_000, 9 * MS, True),
    ("Scottie 2", 277_692_000_000, 320, 256, 1, 0xB8, 3 * MS + 2 * 88_064_000_000, 9 * MS, True),
    ("ScottieDX", 1_050_300_000_000, 320, 256, 1, 0xCC, 3 * MS + 2 * 345_600_000_000, 9 * MS, True),
    ("Martin 1", 446_446_000_000, 320, 256, 1, 0xAC, 0, 4_862_000_000, False),
    ("Martin 2", 226_798_000_000, 320, 256, 1, 0x28, 0, 4_862_000_000, False),
    ("PD50", 388_160_000_000, 320, 256, 2, 0xDD, 0, 20 * MS, False),
    ("PD90", 703_040_000_000, 320, 256, 2, 0x63, 0, 20 * MS, False),
    ("PD120", 508_480_000_000, 640, 496, 2, 0x5F, 0, 20 * MS, False),
    ("PD160", 804_416_000_000, 512, 400, 2, 0xE2, 0, 20 * MS, False),
    ("PD180", 754_240_000_000, 640, 496, 2, 0x60, 0, 20 * MS, False),
    ("PD240", 1_000_000_000_000, 640, 496, 2, 0xE1, 0, 20 * MS, False),
    ("PD290", 937_280_000_000, 800, 616, 2, 0xDE, 0, 20 * MS, False),
]
RATES = [48_000, 44_100, 11_025]

PREAMBLE = [1900, 1500, 1900, 1500, 2300, 1500, 2300, 1500]
FSK_CALL = "JA1ABC"
FSK_EXTENSION = "007"  # sent with every third run, as the numeric extension


class Failure(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


def sample_at(time_ps, rate):
    """The first sample of a tone that starts at time_ps: the one nearest t * rate / 10^12 (halves
    up), exact."""
    return (time_ps * rate + 10**12 // 2) // 10**12


def length_of(time_ps, rate):
    """The samples of a transmission of time_ps: ceil(t * rate / 10^12), exact."""
    return -((-time_ps * rate) // 10**12)


def write_bmp(path, pixels):
    """A 24-bit bottom-up BMP of an (height, width, 3) RGB array."""
    height, width, _ = pixels.shape
    row_bytes = (width * 3 + 3) // 4 * 4
    rows = np.zeros((height, row_bytes), dtype=np.uint8)
    rows[:, : width * 3] = pixels[::-1, :, ::-1].reshape(height, width * 3)
    header = struct.pack("<2sIHHI", b"BM", 54 + rows.size, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, rows.size, 2835, 2835, 0, 0)
    with open(path, "wb") as file:
        file.write(header + info + rows.tobytes())


def test_picture(width, height):
    rng = np.random.default_rng(width * 1000 + height)
    return rng.integers(0, 256, size=(height, width, 3), dtype=np.uint8)


def fsk_symbols(call, extension):
    symbols = [0x2A]
    check_value = 0
    for byte in call.encode("ascii"):
        symbols.append(byte - 0x20)
        check_value ^= byte - 0x20
    symbols += [0x01, check_value & 0x3F]
    if extension is not None:
        value = int(extension)
        symbols += [0x02, value >> 6, value & 0x3F, (value >> 6) ^ (value & 0x3F) ^ 0x02]
    return symbols


def tone_frequency(analytic, first, last, rate):
    """Mean instantaneous frequency over samples [first, last): the slope of the unwrapped phase."""
    phase = np.unwrap(np.angle(analytic[first:last]))
    n = np.arange(last - first)
    slope = np.polyfit(n, phase, 1)[0]
    return slope * rate / (2 * math.pi)


def measure(analytic, origin, t, duration_ms, rate):
    """The frequency in the middle of the tone from t lasting duration_ms; `analytic` starts at
    sample `origin`."""
    begin, end = sample_at(t, rate) - origin, sample_at(t + duration_ms * MS, rate) - origin
    margin = max(2, (end - begin) // 5)
    return tone_frequency(analytic, begin + margin, end - margin, rate)


def check_tones(analytic, origin, tones, start_ps, rate, what):
    """Each (frequency, duration ms) tone from start_ps, measured in its middle."""
    t = start_ps
    for frequency, duration_ms in tones:
        measured = measure(analytic, origin, t, duration_ms, rate)
        check(abs(measured - frequency) <= 2.0,
              f"{what} tone at {t / 1e12:.4f} s: {measured:.2f} Hz, expected {frequency} Hz")
        t += duration_ms * MS
    return t


def instantaneous_frequency(samples, rate, block=1 << 18, pad=4096):
    """Per-sample frequency of the analytic signal, computed in overlapping blocks."""
    out = np.empty(len(samples), dtype=np.float64)
    for first in range(0, len(samples), block):
        lo, hi = max(0, first - pad), min(len(samples), first + block + pad)
        z = hilbert(samples[lo:hi])
        step = np.angle(z[1:] * np.conj(z[:-1]))
        frequency = np.concatenate(([step[0]], step)) * rate / (2 * math.pi)
        out[first:min(first + block, len(samples))] = frequency[first - lo : first - lo + min(block, len(samples) - first)]
    return out


def check_syncs(samples, rate, mode, leader_ps, picture_ps):
    name, period, _, height, lines_per_group, _, offset, sync_ps, _ = mode
    groups = height // lines_per_group
    begin, end = sample_at(leader_ps, rate), sample_at(leader_ps + picture_ps, rate)
    # Measured from a little before the picture, so that the analytic signal's settling at the
    # start of the slice does not fall on the first pulse.
    lead = min(begin, 2048)
    frequency = instantaneous_frequency(samples[begin - lead:end], rate)[lead:]
    low = frequency < 1350.0
    # Runs of sync tone at least half a pulse long.
    edges = np.diff(low.astype(np.int8))
    starts = np.flatnonzero(edges == 1) + 1
    stops = np.flatnonzero(edges == -1) + 1
    if low[0]:
        starts = np.concatenate(([0], starts))
    if low[-1]:
        stops = np.concatenate((stops, [len(low)]))
    lengths = stops - starts
    keep = lengths >= sync_ps * rate / 1e12 / 2
    starts, lengths = starts[keep], lengths[keep]
    check(len(starts) == groups, f"{name} at {rate} Hz: {len(starts)} sync pulses, expected {groups}")

    # Each pulse is timed by its end: the step up to the porch after it is the same on every
    # line, whereas the step down into it follows whatever pixel came before.
    seconds = (starts + lengths + begin) / rate
    index = np.arange(groups)
    slope, intercept = np.polyfit(index, seconds, 1)
    expected = period / 1e12
    check(abs(slope / expected - 1) <= 1e-6,
          f"{name} at {rate} Hz: sync period {slope:.9f} s, expected {expected:.9f} s")
    residual = seconds - (intercept + slope * index)
    check(np.max(np.abs(residual)) * rate <= 1.5,
          f"{name} at {rate} Hz: sync pulses stray {np.max(np.abs(residual)) * rate:.2f} samples from the line")
    first_end = (leader_ps + offset + sync_ps) / 1e12
    check(abs(intercept - first_end) * rate <= 1.5,
          f"{name} at {rate} Hz: first sync ends at {intercept:.6f} s, expected {first_end:.6f} s")
    pulse = sync_ps * rate / 1e12
    check(np.all(np.abs(lengths - pulse) <= max(6.0, 0.1 * pulse)),
          f"{name} at {rate} Hz: sync lengths {lengths.min()} to {lengths.max()}, expected {pulse:.1f} samples")
    return (slope / expected - 1) * 1e6, np.max(np.abs(residual)) * rate


def check_phase_continuity(samples, rate, what):
    """A sine of at most 2,300 Hz moves by at most 2 sin(pi f / rate) of its level per sample; a
    phase step moves further."""
    limit = 2 * GAIN * math.sin(math.pi * 2300 / rate) * 1.001
    worst = np.max(np.abs(np.diff(samples)))
    check(worst <= limit, f"{what}: a step of {worst:.4f} between samples, a continuous phase allows {limit:.4f}")


def check_fsk(analytic, origin, rate, start_ps, extension, what):
    """The 300 ms gap, the lead, the start element, the symbols and the trail."""
    t = check_tones(analytic, origin, [(1500, 300), (2100, 100), (1900, 22)], start_ps, rate, what + " FSK")
    expected = fsk_symbols(FSK_CALL, extension)
    symbols = []
    for _ in expected:
        value = 0
        for bit in range(6):
            measured = measure(analytic, origin, t, 22, rate)
            one = abs(measured - 1900) <= 2.0
            check(one or abs(measured - 2100) <= 2.0, f"{what}: FSK bit tone {measured:.2f} Hz")
            value |= int(one) << bit
            t += 22 * MS
        symbols.append(value)
    check(symbols == expected, f"{what}: FSK symbols {symbols}, expected {expected}")
    call_check = 0
    for symbol in symbols[1 : 1 + len(FSK_CALL)]:
        call_check ^= symbol
    check(symbols[len(FSK_CALL) + 2] == call_check & 0x3F, f"{what}: FSK call-sign check does not match")
    return check_tones(analytic, origin, [(2100, 100)], t, rate, what + " FSK trail")


def check_run(encoder, work_dir, mode, rate, extension_run):
    name, period, width, height, lines_per_group, vis_byte, _, _, scottie = mode
    picture = os.path.join(work_dir, f"{width}x{height}.bmp")
    if not os.path.exists(picture):
        write_bmp(picture, test_picture(width, height))
    out = os.path.join(work_dir, "signal.wav")
    extension = FSK_EXTENSION if extension_run else None
    command = [encoder, "--mode", name, "--rate", str(rate), "--gain", str(GAIN), "--fskid", FSK_CALL, "--float"]
    if extension is not None:
        command += ["--extension", extension]
    subprocess.run(command + [picture, out], check=True, stdout=subprocess.DEVNULL)
    with warnings.catch_warnings():
        # libsndfile adds a PEAK chunk that scipy does not read.
        warnings.simplefilter("ignore", wavfile.WavFileWarning)
        file_rate, samples = wavfile.read(out)
    os.remove(out)
    what = f"{name} at {rate} Hz"
    check(file_rate == rate, f"{what}: the file says {file_rate} Hz")
    samples = samples.astype(np.float64)

    leader_ps = (1719 if scottie else 1710) * MS
    picture_ps = period * (height // lines_per_group)
    symbols = len(fsk_symbols(FSK_CALL, extension))
    tail_ps = (300 + 100 + 22 + 132 * symbols + 100 + 500) * MS
    total = length_of(leader_ps + picture_ps + tail_ps, rate)
    check(len(samples) == total, f"{what}: {len(samples)} samples, expected {total}")

    peak = np.max(np.abs(samples))
    check(GAIN * 0.99 <= peak <= GAIN, f"{what}: peak {peak:.6f}, gain {GAIN}")
    silence_start = sample_at(leader_ps + picture_ps + tail_ps - 500 * MS, rate)
    # The tone stops dead where the closing silence begins; everything before is one phase.
    check_phase_continuity(samples[:silence_start], rate, what)

    # Preamble, VIS header (bits least significant first) and the Scottie prefix.
    head = hilbert(samples[: sample_at(leader_ps + 50 * MS, rate)])
    t = check_tones(head, 0, [(f, 100) for f in PREAMBLE], 0, rate, what + " preamble")
    t = check_tones(head, 0, [(1900, 300), (1200, 10), (1900, 300), (1200, 30)], t, rate, what + " VIS leader")
    byte = 0
    for bit in range(8):
        measured = measure(head, 0, t, 30, rate)
        one = abs(measured - 1100) <= 2.0
        check(one or abs(measured - 1300) <= 2.0, f"{what}: VIS bit {bit} at {measured:.2f} Hz")
        byte |= int(one) << bit
        t += 30 * MS
    check(byte == vis_byte, f"{what}: VIS byte 0x{byte:02X}, expected 0x{vis_byte:02X}")
    check_tones(head, 0, [(1200, 30)] + ([(1200, 9)] if scottie else []), t, rate, what + " VIS stop")

    period_ppm, stray = check_syncs(samples, rate, mode, leader_ps, picture_ps)

    fsk_start = leader_ps + picture_ps
    fsk_first = sample_at(fsk_start, rate) - sample_at(50 * MS, rate)
    check_fsk(hilbert(samples[fsk_first:]), fsk_first, rate, fsk_start, extension, what)
    silence = samples[silence_start:]
    check(np.all(silence == 0.0), f"{what}: the closing 500 ms are not silent")
    return f"sync period {period_ppm:+.3f} ppm, largest stray {stray:.2f} samples"


def self_check():
    """The phase check must catch a phase step that the frequency checks would miss."""
    rate = 11_025
    n = np.arange(rate)
    tone = GAIN * np.sin(2 * math.pi * 1900 * n / rate)
    stepped = tone.copy()
    stepped[rate // 2 :] = GAIN * np.sin(2 * math.pi * 1900 * n[rate // 2 :] / rate + math.pi / 2)
    check_phase_continuity(tone, rate, "a continuous tone")
    try:
        check_phase_continuity(stepped, rate, "a stepped tone")
    except Failure:
        return
    raise Failure("the phase check missed a quarter-cycle step")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--encoder", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    os.makedirs(args.work_dir, exist_ok=True)
    failures = []
    try:
        self_check()
    except Failure as failure:
        failures.append(str(failure))
    run = 0
    for mode in MODES:
        for rate in RATES:
            try:
                figures = check_run(args.encoder, args.work_dir, mode, rate, run % 3 == 0)
                print(f"ok: {mode[0]} at {rate} Hz: {figures}", flush=True)
            except Failure as failure:
                failures.append(str(failure))
                print(f"FAILED: {failure}", flush=True)
            run += 1
    if failures:
        print(f"{len(failures)} failures", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
