#!/usr/bin/python3
"""rx_recordings: the receiver on other encoders' recordings, beside the best independent decoder.

    bench/rx_recordings.py SAMPLES [--files NAME,...] [--cases CASE,...] [--jobs N] [--decoder PATH]
                           [--degrade PATH] [--work DIR] [--save FILE.json] [--compare FILE.json]

SAMPLES is a folder laid out as sstv-samples is: manifest.json, scores.json, degrade_and_score.py,
the recordings and their reference pictures (a folder from bench/make_rx_corpus.py has no scores
and no script: pass the samples' degrade_and_score.py with --degrade). For every file and case it
makes exactly the degraded audio the scores were measured on (degrade_and_score.py degrade, cached
in the work folder), decodes it with decode_wav (automatic mode, slant correction on), scores the
first picture (degrade_and_score.py score, --range-correct where the manifest asks for it) and
prints ours beside the best independent decoder's figure with the goal of the case:

    clean, offset=±50   at least the best decoder's figure
    snr=10, snr=0       the best decoder's figure + 1 dB
    snr=5, ppm=300      no goal; shown for comparison (ppm=300 and our own audio: no worse than before)

--save writes the figures as JSON; --compare prints a saved run's figure beside each of this run's.
A measuring tool: it sets no thresholds and never fails on a figure. Needs Python 3 with numpy,
scipy, Pillow and soundfile.
"""

import argparse
import concurrent.futures
import json
import os
import subprocess
import sys

CASES = ["clean", "offset=50", "offset=-50", "snr=10", "snr=5", "snr=0", "ppm=300"]
# The margin over the best decoder each case asks for; None: no goal.
GOAL_MARGIN = {"clean": 0.0, "offset=50": 0.0, "offset=-50": 0.0, "snr=10": 1.0, "snr=0": 1.0}
HERE = os.path.dirname(os.path.abspath(__file__))


def parse_arguments(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("samples", help="the folder of recordings, manifest.json and scores.json")
    ap.add_argument("--files", help="comma-separated file names (default: every file of the manifest)")
    ap.add_argument("--cases", help="comma-separated cases (default: %s)" % ",".join(CASES))
    ap.add_argument("--jobs", type=int, default=1, help="decodes run at once (default 1)")
    ap.add_argument("--decoder", default=os.path.join(HERE, "..", "build", "bench", "decode_wav"))
    ap.add_argument("--degrade", help="degrade_and_score.py (default: the one in SAMPLES)")
    ap.add_argument("--work", default=os.path.join(HERE, "..", "build", "rx_recordings"),
                    help="folder for the degraded audio and the decoded pictures")
    ap.add_argument("--save", help="write this run's figures to a JSON file")
    ap.add_argument("--compare", help="a JSON file of an earlier run to print beside this one")
    return ap.parse_args(argv)


def run_json(command):
    done = subprocess.run(command, capture_output=True, text=True)
    lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
    return done.returncode, (json.loads(lines[-1]) if lines else None), done.stderr.strip()


def degraded_audio(samples, script, work, name, case):
    """The case's audio, made once: degrading is deterministic (seeded by file name and case)."""
    path = os.path.join(work, "audio", "%s_%s.wav" % (os.path.splitext(name)[0], case.replace("=", "")))
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        partial = path + ".part.wav"
        subprocess.run([sys.executable, script, "degrade",
                        os.path.join(samples, name), case, partial], check=True, capture_output=True)
        os.replace(partial, path)
    return path


def measure(samples, script, work, decoder, entry, case):
    """One file in one case: a dict with psnr (None without a right picture), detected, cpu."""
    name = entry["file"]
    audio = degraded_audio(samples, script, work, name, case)
    picture = os.path.join(work, "pictures", "%s_%s.png" % (os.path.splitext(name)[0], case.replace("=", "")))
    os.makedirs(os.path.dirname(picture), exist_ok=True)
    code, report, errors = run_json([decoder, audio, picture])
    result = {"psnr": None, "detected": "none", "cpu": None, "audio": None}
    if report is None:
        result["detected"] = "failed: %s" % errors.splitlines()[-1] if errors else "failed"
        return result
    result["cpu"] = report.get("cpu_seconds")
    result["audio"] = report.get("audio_seconds")
    pictures = report.get("pictures", [])
    if code != 0 or not pictures:
        return result
    first = pictures[0]
    if first["mode"] != entry["mode"]:
        result["detected"] = "wrong: %s" % first["mode"]
        return result
    result["detected"] = "%d/%d rows" % (first["rows"], first["total_rows"])
    command = [sys.executable, script, "score",
               os.path.join(samples, entry["reference"]), first["file"]]
    if entry.get("range_correct"):
        command.append("--range-correct")
    _, score, _ = run_json(command)
    if score is not None:
        result["psnr"] = score["psnr_aligned"]
        result["shift"] = [score["dx"], score["dy"]]
    return result


def goal_of(best, case):
    margin = GOAL_MARGIN.get(case)
    return None if margin is None or best is None else round(best + margin, 2)


def cell(value):
    return "-" if value is None else "%.2f" % value


def print_table(entries, cases, results, best, earlier):
    print("rx_recordings: decode_wav on the recordings, aligned PSNR in dB against the reference")
    print("  best: the best independent decoder (scores.json); goal: what the case asks of us;")
    print("  met: ours reaches the goal; before: the compared run (--compare)")
    print()
    header = "%-30s %-11s %7s %7s %7s %4s" % ("file", "case", "ours", "best", "goal", "met")
    if earlier is not None:
        header += " %7s %7s" % ("before", "change")
    print(header + "  detected, cpu s")
    met_count = {case: [0, 0] for case in cases}
    for entry in entries:
        for case in cases:
            r = results[(entry["file"], case)]
            b = best.get(entry["file"], {}).get(case, {}).get("psnr_aligned")
            goal = goal_of(b, case)
            met = "-"
            if goal is not None:
                ok = r["psnr"] is not None and r["psnr"] >= goal
                met = "yes" if ok else "no"
                met_count[case][0] += ok
                met_count[case][1] += 1
            line = "%-30s %-11s %7s %7s %7s %4s" % (entry["file"], case, cell(r["psnr"]), cell(b),
                                                   cell(goal), met)
            if earlier is not None:
                before = earlier.get(entry["file"], {}).get(case, {}).get("psnr")
                change = None if before is None or r["psnr"] is None else r["psnr"] - before
                line += " %7s %7s" % (cell(before), "-" if change is None else "%+.2f" % change)
            cpu = "" if r["cpu"] is None else ", %.2f" % r["cpu"]
            print(line + "  " + r["detected"] + cpu)
    print()
    print("goals met per case: " + ", ".join(
        "%s %d of %d" % (case, met_count[case][0], met_count[case][1])
        for case in cases if met_count[case][1]))


def main(argv=None):
    args = parse_arguments(argv)
    with open(os.path.join(args.samples, "manifest.json")) as f:
        entries = json.load(f)["files"]
    best = {}
    if os.path.exists(os.path.join(args.samples, "scores.json")):
        with open(os.path.join(args.samples, "scores.json")) as f:
            best = json.load(f)["best"]
    script = os.path.abspath(args.degrade or os.path.join(args.samples, "degrade_and_score.py"))
    if args.files:
        wanted = args.files.split(",")
        entries = [e for e in entries if e["file"] in wanted or os.path.splitext(e["file"])[0] in wanted]
    cases = args.cases.split(",") if args.cases else CASES
    earlier = None
    if args.compare:
        with open(args.compare) as f:
            earlier = json.load(f)
    work = os.path.abspath(args.work)
    jobs = [(entry, case) for entry in entries for case in cases]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(measure, args.samples, script, work, args.decoder, entry, case): (entry, case)
                   for entry, case in jobs}
        for future in concurrent.futures.as_completed(futures):
            entry, case = futures[future]
            results[(entry["file"], case)] = future.result()
    print_table(entries, cases, results, best, earlier)
    if args.save:
        saved = {}
        for (name, case), r in results.items():
            saved.setdefault(name, {})[case] = r
        with open(args.save, "w") as f:
            json.dump(saved, f, indent=1, sort_keys=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
