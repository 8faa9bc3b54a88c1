#!/usr/bin/env python3
"""What decode_wav reports beyond a single clean picture.

Two pictures back to back in the left channel of a stereo file, each with its own FSK ID, must
come out as two pictures (OUT.png and OUT-2.png) with their own call signs and extension, the
right channel ignored; silence gives no picture (exit 2); a rate below the front end's or a header
claiming an absurd rate, an unreadable file and bad options are bad input (exit 1 with the error
text).
"""

import argparse
import json
import os
import struct
import subprocess
import sys

import numpy as np
from scipy.io import wavfile

from check_transmit_signal import Failure, check, write_bmp

RATE = 48_000


def gradient(width, height):
    y, x = np.mgrid[0:height, 0:width]
    return np.stack([40 + 180 * x / width, 60 + 150 * y / height, 200 - 120 * x / width],
                    axis=-1).astype(np.uint8)


def encode(encoder, work_dir, mode, size, call, extension):
    picture = os.path.join(work_dir, f"{call}.bmp")
    wav = os.path.join(work_dir, f"{call}.wav")
    write_bmp(picture, gradient(*size))
    command = [encoder, "--mode", mode, "--rate", str(RATE), "--fskid", call]
    if extension is not None:
        command += ["--extension", extension]
    subprocess.run(command + [picture, wav], check=True, capture_output=True)
    rate, samples = wavfile.read(wav)
    check(rate == RATE, f"encode_wav wrote {rate} Hz")
    return samples.astype(np.float32) / 32768.0


def decode(decoder, arguments):
    result = subprocess.run([decoder] + arguments, capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def write_wav(path, rate, samples):
    wavfile.write(path, rate, (np.clip(samples, -1.0, 1.0) * 32767).astype(np.int16))


def check_two_pictures(encoder, decoder, work_dir):
    first = encode(encoder, work_dir, "Robot 36", (320, 240), "JA1ABC", "007")
    second = encode(encoder, work_dir, "Martin 2", (320, 256), "DL2XYZ", None)
    left = np.concatenate([first, np.zeros(RATE, np.float32), second])
    # Noise at full level on the right: a decoder that mixed or took the wrong channel fails.
    right = np.random.default_rng(5).uniform(-1.0, 1.0, left.size).astype(np.float32)
    wav = os.path.join(work_dir, "two.wav")
    write_wav(wav, RATE, np.stack([left, right], axis=1))
    output = os.path.join(work_dir, "two.png")
    code, stdout, stderr = decode(decoder, [wav, output])
    check(code == 0, f"two pictures: exit {code}: {stderr}")
    report = json.loads(stdout)
    pictures = [(p["mode"], p["rows"], p["total_rows"], p["call_signs"], p["extensions"], p["file"])
                for p in report["pictures"]]
    expected = [("Robot 36", 240, 240, ["JA1ABC"], ["007"], output),
                ("Martin 2", 256, 256, ["DL2XYZ"], [], os.path.join(work_dir, "two-2.png"))]
    check(pictures == expected, f"two pictures: {pictures}, expected {expected}")
    for picture in expected:
        check(os.path.getsize(picture[5]) > 0, f"no file {picture[5]}")
    seconds = left.size / RATE
    check(abs(report["audio_seconds"] - seconds) < 1e-3,
          f"audio_seconds {report['audio_seconds']}, expected {seconds}")
    check(report["cpu_seconds"] > 0, "cpu_seconds missing")


def check_silence(decoder, work_dir):
    wav = os.path.join(work_dir, "silence.wav")
    write_wav(wav, RATE, np.zeros(3 * RATE, np.float32))
    code, stdout, stderr = decode(decoder, ["--mode", "vis", "--slant", "off", wav,
                                            os.path.join(work_dir, "silence.png")])
    check(code == 2, f"silence: exit {code}: {stderr}")
    report = json.loads(stdout)
    check(report["pictures"] == [] and report["audio_seconds"] == 3.0, f"silence: {stdout}")


def wav_header(rate, data_bytes):
    """A 44-byte header of mono 16-bit PCM at any rate, however absurd."""
    return (b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVE" + b"fmt "
            + struct.pack("<IHHIIHH", 16, 1, 1, rate, (2 * rate) & 0xFFFFFFFF, 2, 16)
            + b"data" + struct.pack("<I", data_bytes))


def check_bad_input(decoder, work_dir):
    low = os.path.join(work_dir, "low.wav")
    write_wav(low, 5_000, np.zeros(5_000, np.float32))
    garbage = os.path.join(work_dir, "garbage.wav")
    with open(garbage, "wb") as file:
        file.write(b"RIFF\x00\x00not a wave file")
    # 200 bytes of samples under a header claiming a rate no file can play.
    hostile = {}
    for rate in (2_000_000_000, 0):
        hostile[rate] = os.path.join(work_dir, f"rate-{rate}.wav")
        with open(hostile[rate], "wb") as file:
            file.write(wav_header(rate, 200) + bytes(200))
    out = os.path.join(work_dir, "bad.png")
    cases = [
        ([hostile[2_000_000_000], out], "sample rate 2000000000 Hz is outside 1 to 384000 Hz"),
        ([hostile[0], out], f"cannot read {hostile[0]}"),  # libsndfile or the rate check refuses it
        ([low, out], "sample rate 5000 Hz is too low for SSTV"),
        ([garbage, out], f"cannot read {garbage}"),
        ([os.path.join(work_dir, "missing.wav"), out], "cannot read"),
        (["--mode", "Robot 37", low, out], "no mode is named Robot 37"),
        (["--slant", "maybe", low, out], "--slant needs on or off"),
        (["--colour", low, out], "unknown option --colour"),
        ([low], "usage: decode_wav"),
    ]
    for arguments, text in cases:
        code, stdout, stderr = decode(decoder, arguments)
        check(code == 1 and text in stderr and stdout == "",
              f"{arguments}: exit {code}, stdout {stdout!r}, stderr {stderr!r}; expected exit 1 with {text!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--encoder", required=True)
    parser.add_argument("--decoder", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    os.makedirs(args.work_dir, exist_ok=True)
    failures = []
    for check_case in (lambda: check_two_pictures(args.encoder, args.decoder, args.work_dir),
                       lambda: check_silence(args.decoder, args.work_dir),
                       lambda: check_bad_input(args.decoder, args.work_dir)):
        try:
            check_case()
        except Failure as failure:
            failures.append(str(failure))
            print(f"FAILED: {failure}", flush=True)
    if failures:
        print(f"{len(failures)} failures", file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
