#!/usr/bin/python3
"""rx_channels: the receiver through the channels hams really have, on pictures of our choosing.

    bench/rx_channels.py [--set tune|held] [--modes NAME,...] [--encoders ours,other]
                         [--cases CASE,...] [--jobs N] [--textbook] [--decoder PATH]
                         [--encoder PATH] [--work DIR] [--save FILE.json] [--compare FILE.json]

For every mode and encoder it takes a picture from scikit-image's data folder (centre-cropped to
the mode's aspect ratio, Lanczos-scaled to its size: the reference), makes its SSTV audio at
48,000 Hz (ours: encode_wav; other: the independent encoder of bench/make_rx_corpus.py, with
other encoders' timing and full-range YCbCr in Robot and PD modes), sends it through each case's
channel with 0.5 s of silence before and 2 s after, decodes it with decode_wav (automatic mode,
slant correction on unless the case says otherwise) and scores the first picture: aligned PSNR
as the samples' degrade_and_score.py defines it (the best integer shift within 16 columns and 8
rows, chosen on luma, over the interior; range-corrected for the other encoder's Y modes), and
`top`, the PSNR of the picture's first 16 rows under the same shift, which shows a late start.

A case is items joined by commas (by '+' on the command line), applied in this order:
    hf=good|moderate|poor   the two-path Watterson channel of ITU-R F.1487 (0.5 ms and 0.1 Hz,
                            1 ms and 0.5 Hz, 2 ms and 1 Hz)
    fm=CNR                  the FM link at CNR dB in its 12 kHz IF bandwidth (bench/sstv_channels.py)
    snr=DB                  white noise, SNR in 3 kHz against the unfaded signal's power
    novis                   the preamble and VIS header cut off (the picture joined late)
    rate=HZ                 resampled to HZ (polyphase) before decoding
    slant=off               decode_wav --slant off: the live picture, no rebuild
The default cases are the goal rows: clean, slant=off, HF in each condition, FM at 12, 8, 5 and
3 dB, novis and every rate. With --textbook each case is decoded by bench/textbook_decode.py
too (the mode given, fixed timing, no slant correction), a conventional decoder to compare with.

--set tune (the default) uses the astronaut, coffee and chelsea pictures; --set held uses
rocket, motorcycle_right and retina with other noise and fading seeds, kept back from tuning.
A measuring tool: it prints figures and sets no thresholds. Needs numpy, scipy, Pillow, soundfile
and python3-skimage (for its pictures).
"""

import argparse
import concurrent.futures
import hashlib
import json
import math
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_rx_corpus  # noqa: E402  (the independent encoder)
import sstv_channels  # noqa: E402
import textbook_decode  # noqa: E402

SOURCE_RATE = 48000
LEAD_S, TRAIL_S = 0.5, 2.0
PEAK = 0.891
PICTURE_FOLDER = "/usr/lib/python3/dist-packages/skimage/data"
PICTURES = {
    "tune": ["astronaut.png", "coffee.png", "chelsea.png"],
    "held": ["rocket.jpg", "motorcycle_right.png", "retina.jpg"],
}
MODES = ["Robot 36", "Robot 72", "Scottie 1", "Scottie 2", "ScottieDX", "Martin 1", "Martin 2",
         "PD50", "PD90", "PD120", "PD160", "PD180", "PD240", "PD290"]
CASES = ["clean", "slant=off",
         "hf=good,snr=20", "hf=moderate,snr=15", "hf=poor,snr=15", "hf=poor,snr=25",
         "fm=12", "fm=8", "fm=5", "fm=3", "novis",
         "rate=8000", "rate=11025", "rate=22050", "rate=44100"]
# Preamble (ours only) and VIS header: what novis cuts from the start of the sound.
HEADER_S = {"ours": 0.8 + 0.91, "other": 0.91}
TOP_ROWS = 16


def parse_arguments(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--set", choices=sorted(PICTURES), default="tune")
    ap.add_argument("--modes", help="comma-separated modes (default: every receivable mode)")
    ap.add_argument("--encoders", default="ours,other", help="ours, other or both (default both)")
    ap.add_argument("--cases", help="comma-separated cases, items joined by '+' (default: the goal rows)")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--textbook", action="store_true", help="decode every case with the textbook decoder too")
    ap.add_argument("--decoder", default=os.path.join(HERE, "..", "build", "bench", "decode_wav"))
    ap.add_argument("--encoder", default=os.path.join(HERE, "..", "build", "bench", "encode_wav"))
    ap.add_argument("--work", default=os.path.join(HERE, "..", "build", "rx_channels"))
    ap.add_argument("--save", help="write this run's figures to a JSON file")
    ap.add_argument("--compare", help="a JSON file of an earlier run to print beside this one")
    return ap.parse_args(argv)


def parse_case(text):
    case = {}
    for item in text.replace("+", ",").split(","):
        key, _, value = item.strip().partition("=")
        if key == "clean":
            continue
        if key in ("hf",) and value in sstv_channels.HF_CONDITIONS:
            case[key] = value
        elif key in ("fm", "snr", "rate") and value:
            case[key] = float(value)
        elif key == "novis" and not value:
            case[key] = True
        elif key == "slant" and value in ("on", "off"):
            case[key] = value
        else:
            raise SystemExit("bad case item %r" % item)
    return case


def seed(*parts):
    digest = hashlib.sha256("|".join(parts).encode()).digest()
    return int.from_bytes(digest[:8], "little")


def reference_picture(name, width, height, path):
    """The picture centre-cropped to width:height and Lanczos-scaled to that size, as PNG."""
    from PIL import Image
    image = Image.open(os.path.join(PICTURE_FOLDER, name)).convert("RGB")
    w, h = image.size
    if w * height > h * width:
        crop = int(round(h * width / height))
        box = ((w - crop) // 2, 0, (w - crop) // 2 + crop, h)
    else:
        crop = int(round(w * height / width))
        box = (0, (h - crop) // 2, w, (h - crop) // 2 + crop)
    image.crop(box).resize((width, height), Image.LANCZOS).save(path)
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.float64)


def source_audio(encoder, encoder_path, mode, picture_path, rgb, work):
    """The sound of the transmission at SOURCE_RATE, trimmed at 1 % of its peak."""
    if encoder == "ours":
        return make_rx_corpus.our_encoder(encoder_path, mode, picture_path, SOURCE_RATE, work)
    samples = make_rx_corpus.other_encoder(mode, rgb, SOURCE_RATE)
    return samples / np.max(np.abs(samples))


def channel(samples, encoder, case, rng):
    """The case's audio and its rate: channel, padding, noise, header cut, resampling, level."""
    rate = SOURCE_RATE
    x = samples / np.max(np.abs(samples)) * 0.5
    power = sstv_channels.mean_power(x)
    if "novis" in case:
        x = x[int(round(HEADER_S[encoder] * rate)):]
    x = np.concatenate([np.zeros(int(LEAD_S * rate)), x, np.zeros(int(TRAIL_S * rate))])
    if "hf" in case:
        x = sstv_channels.hf_fading(x, rate, case["hf"], rng)
    if "fm" in case:
        x = sstv_channels.fm_link(x, rate, case["fm"], rng)
        power = sstv_channels.mean_power(x)
    if "snr" in case:
        x = sstv_channels.white_noise(x, rate, case["snr"], rng, power)
    if "rate" in case:
        x = sstv_channels.resample(x, rate, int(case["rate"]))
        rate = int(case["rate"])
    peak = float(np.max(np.abs(x)))
    return x * (PEAK / peak if peak > 0 else 1.0), rate


def write_wav(path, x, rate):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.clip(np.round(x * 32767), -32768, 32767).astype("<i2").tobytes())


def range_correct(rgb):
    """A studio-range reading of full-range YCbCr taken back to the sender's convention."""
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255
    cb = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255
    cr = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255
    out = np.stack([y + 1.402 * (cr - 128), y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128),
                    y + 1.772 * (cb - 128)], -1)
    return np.clip(np.round(out), 0, 255)


def psnr(mse):
    return 99.0 if mse <= 1e-10 else 10.0 * math.log10(255.0 ** 2 / mse)


def score(reference, path, corrected):
    """Aligned PSNR, the shift, and the PSNR of the first TOP_ROWS rows under that shift."""
    from PIL import Image
    decoded = Image.open(path).convert("RGB")
    h, w, _ = reference.shape
    if decoded.size != (w, h):
        decoded = decoded.resize((w, h), Image.BICUBIC)
    dec = np.asarray(decoded, dtype=np.float64)
    if corrected:
        dec = range_correct(dec)
    my, mx = min(8, h // 4), min(16, w // 4)
    luma = np.array([0.299, 0.587, 0.114])
    ref_y, dec_y = reference @ luma, dec @ luma
    inner = ref_y[my:h - my, mx:w - mx]
    best = (float("inf"), 0, 0)
    for dy in range(-my, my + 1):
        for dx in range(-mx, mx + 1):
            err = float(np.mean((inner - dec_y[my + dy:h - my + dy, mx + dx:w - mx + dx]) ** 2))
            if err < best[0]:
                best = (err, dx, dy)
    _, dx, dy = best
    diff = reference[my:h - my, mx:w - mx] - dec[my + dy:h - my + dy, mx + dx:w - mx + dx]
    top = diff[:TOP_ROWS]
    return psnr(float(np.mean(diff ** 2))), dx, dy, psnr(float(np.mean(top ** 2)))


def run_json(command):
    done = subprocess.run(command, capture_output=True, text=True)
    lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
    return done.returncode, (json.loads(lines[-1]) if lines else None), done.stderr.strip()


def measure(job):
    """One (mode, encoder, case): ours and, with --textbook, the textbook decoder's figures."""
    args, mode, encoder, picture, case_text = job
    case = parse_case(case_text)
    width, height = textbook_decode.MODES[mode][:2]
    os.makedirs(args.work, exist_ok=True)
    corrected = encoder == "other" and (mode.startswith("Robot") or mode.startswith("PD"))
    result = {"mode": mode, "encoder": encoder, "picture": picture, "case": case_text}
    with tempfile.TemporaryDirectory(dir=args.work) as scratch:
        reference_path = os.path.join(scratch, "reference.png")
        reference = reference_picture(picture, width, height, reference_path)
        samples = source_audio(encoder, args.encoder, mode, reference_path, reference, scratch)
        rng = np.random.default_rng(seed(args.set, picture, mode, encoder, case_text))
        audio, rate = channel(samples, encoder, case, rng)
        wav = os.path.join(scratch, "in.wav")
        write_wav(wav, audio, rate)
        out = os.path.join(scratch, "out.png")
        command = [args.decoder, "--slant", case.get("slant", "on"), wav, out]
        code, report, errors = run_json(command)
        result["ours"] = None
        if report is not None:
            result["cpu"] = report.get("cpu_seconds")
            pictures = report.get("pictures", [])
            if code == 0 and pictures and pictures[0]["mode"].replace(" ", "") == mode.replace(" ", ""):
                first = pictures[0]
                aligned, dx, dy, top = score(reference, first["file"], corrected)
                result.update(ours=round(aligned, 2), shift=[dx, dy], top=round(top, 2),
                              rows="%d/%d" % (first["rows"], first["total_rows"]))
            elif pictures:
                result["rows"] = "wrong: %s" % pictures[0]["mode"]
            else:
                result["rows"] = "none"
        else:
            result["rows"] = "failed: %s" % (errors.splitlines()[-1] if errors else "?")
        if args.textbook:
            book = os.path.join(scratch, "book.png")
            x = audio
            picture_out, _ = textbook_decode.decode(x, rate, mode)
            from PIL import Image
            Image.fromarray(picture_out, "RGB").save(book)
            aligned, _, _, top = score(reference, book, corrected)
            result["textbook"] = round(aligned, 2)
            result["textbook_top"] = round(top, 2)
    return result


def cell(value):
    return "-" if value is None else "%.2f" % value


def print_table(results, earlier, textbook):
    print("rx_channels: decode_wav through the channels, aligned PSNR in dB against the reference")
    print("  top: PSNR of the first %d rows (a late start shows here); book: the textbook decoder" % TOP_ROWS)
    header = "%-11s %-6s %-22s %-20s %7s %7s" % ("mode", "enc", "picture", "case", "ours", "top")
    if textbook:
        header += " %7s %7s" % ("book", "margin")
    if earlier is not None:
        header += " %7s %7s" % ("before", "change")
    print(header + "  rows, shift, cpu s")
    for r in results:
        line = "%-11s %-6s %-22s %-20s %7s %7s" % (r["mode"], r["encoder"], r["picture"], r["case"],
                                                   cell(r.get("ours")), cell(r.get("top")))
        if textbook:
            margin = None if r.get("ours") is None else r["ours"] - r["textbook"]
            line += " %7s %7s" % (cell(r.get("textbook")), "-" if margin is None else "%+.2f" % margin)
        if earlier is not None:
            before = earlier.get(key_of(r), {}).get("ours")
            change = None if before is None or r.get("ours") is None else r["ours"] - before
            line += " %7s %7s" % (cell(before), "-" if change is None else "%+.2f" % change)
        cpu = "" if r.get("cpu") is None else ", %.2f" % r["cpu"]
        print(line + "  %s, %s%s" % (r.get("rows"), r.get("shift"), cpu))
    print()
    print_goal_rows(results)


def key_of(r):
    return "%s|%s|%s|%s" % (r["mode"], r["encoder"], r["picture"], r["case"])


def print_goal_rows(results):
    """Per mode and encoder: what each goal row compares."""
    by_key = {(r["mode"], r["encoder"], r["case"]): r for r in results}
    print("%-11s %-6s %8s %8s %8s %8s  %s" % ("mode", "enc", "clean", "live-reb", "novis", "worst-r",
                                              "rates 8000 11025 22050 44100 (dB against 48 kHz)"))
    seen = []
    for r in results:
        if (r["mode"], r["encoder"]) not in seen:
            seen.append((r["mode"], r["encoder"]))
    for mode, encoder in seen:
        clean = by_key.get((mode, encoder, "clean"), {}).get("ours")
        live = by_key.get((mode, encoder, "slant=off"), {}).get("ours")
        novis = by_key.get((mode, encoder, "novis"), {}).get("ours")
        rates = []
        for rate in ("8000", "11025", "22050", "44100"):
            value = by_key.get((mode, encoder, "rate=" + rate), {}).get("ours")
            rates.append(None if value is None or clean is None else value - clean)
        present = [v for v in rates if v is not None]
        print("%-11s %-6s %8s %8s %8s %8s  %s" % (
            mode, encoder, cell(clean), "-" if live is None or clean is None else "%+.2f" % (live - clean),
            cell(novis), "-" if not present else "%+.2f" % min(present),
            " ".join("-" if v is None else "%+.2f" % v for v in rates)))


def main(argv=None):
    args = parse_arguments(argv)
    args.work = os.path.abspath(args.work)
    args.decoder = os.path.abspath(args.decoder)
    args.encoder = os.path.abspath(args.encoder)
    modes = args.modes.split(",") if args.modes else MODES
    modes = [textbook_decode.find_mode(m) for m in modes]
    encoders = args.encoders.split(",")
    cases = args.cases.split(",") if args.cases else CASES
    cases = [c.replace("+", ",") for c in cases] if args.cases else cases
    for c in cases:
        parse_case(c)
    pictures = PICTURES[args.set]
    jobs = []
    for i, mode in enumerate(modes):
        for encoder in encoders:
            if encoder == "other" and mode not in make_rx_corpus.MODES:
                continue
            picture = pictures[(MODES.index(mode) + (encoder == "other")) % len(pictures)]
            if mode == "Martin 1" and encoder == "ours" and args.set == "tune":
                picture = "astronaut.png"
            for case in cases:
                jobs.append((args, mode, encoder, picture, case))
    # The long modes take a gigabyte or two each while their channel is made: spread them out.
    order = sorted(range(len(jobs)), key=lambda i: (i % len(cases), i))
    # A fresh process per case: the arrays of long modes otherwise pile up in a worker.
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.jobs), max_tasks_per_child=1) as pool:
        done = dict(zip(order, pool.map(measure, [jobs[i] for i in order])))
    results = [done[i] for i in range(len(jobs))]
    earlier = None
    if args.compare:
        with open(args.compare) as f:
            earlier = json.load(f)
    print_table(results, earlier, args.textbook)
    if args.save:
        with open(args.save, "w") as f:
            json.dump({key_of(r): r for r in results}, f, indent=1, sort_keys=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
