#!/usr/bin/env python3
"""Runs the tour once on every file of a folder of models: one technique, one placement.

Each file must give pictures (exit 0) or a refusal (exit 1, no picture written, and one line
"<!> Unable to load model FILE: REASON" in the run log on standard output) within
30 seconds; a crash, a hang, a longer run or any other outcome is a failure. Every file is tried,
textures and other files that are no model included, since a user may name any file. The default
folder holds Debian's assimp-testmodels.

Usage: scripts/tour_every_model.py [--tour build/shadow-tour] [--models DIR] [--jobs N] [--technique NAME]
Exit status: 0 every file gave pictures or a refusal, 1 one did not.
"""
import argparse
import collections
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import time

LIMIT = 30  # seconds a file may take


def run(tour, technique, scratch, index, path):
    out = os.path.join(scratch, "%04d" % index)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    start = time.monotonic()
    try:
        result = subprocess.run([tour, "--mesh", path, "--techniques", technique, "--out", out], env=env,
                                capture_output=True, text=True, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        return path, "failed", "still running after %d s" % LIMIT, LIMIT
    seconds = time.monotonic() - start
    pictures = [name for name in os.listdir(out) if name.endswith(".png")] if os.path.isdir(out) else []
    refusals = [line for line in result.stdout.splitlines() if line.startswith("<!> Unable to load model %s: " % path)]
    if result.returncode == 0 and "%s.png" % technique in pictures:
        return path, "pictures", "", seconds
    if result.returncode == 1 and not pictures and len(refusals) == 1:
        return path, "refused", refusals[0].split(path + ": ", 1)[1], seconds
    return path, "failed", "exit %d, %d pictures: %s" % (result.returncode, len(pictures), result.stderr.strip()), seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tour", default=os.path.join(os.path.dirname(__file__), "..", "build", "shadow-tour"))
    parser.add_argument("--models", default="/usr/share/assimp/models")
    parser.add_argument("--technique", default="cpu-zfail-two")
    parser.add_argument("--jobs", type=int, default=2)
    options = parser.parse_args()
    tour = os.path.abspath(options.tour)
    files = sorted(os.path.join(folder, name) for folder, _, names in os.walk(options.models) for name in names
                   if os.path.isfile(os.path.join(folder, name)) and not os.path.islink(os.path.join(folder, name)))
    if not files:
        print("no files in %s" % options.models)
        return 1

    outcomes = collections.Counter()
    reasons = collections.Counter()
    slowest = (0, "")
    failed = []
    with tempfile.TemporaryDirectory(prefix="tour-every-model-") as scratch:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
            runs = [pool.submit(run, tour, options.technique, scratch, i, f) for i, f in enumerate(files)]
            for future in runs:
                path, outcome, detail, seconds = future.result()
                outcomes[outcome] += 1
                slowest = max(slowest, (seconds, path))
                if outcome == "refused":
                    reasons[detail.replace(path, "FILE")] += 1
                if outcome == "failed":
                    failed.append("%s: %s" % (os.path.relpath(path, options.models), detail))

    print("%d files: %d gave pictures, %d were refused, %d failed; the slowest took %.1f s (%s)" % (
        len(files), outcomes["pictures"], outcomes["refused"], outcomes["failed"], slowest[0],
        os.path.relpath(slowest[1], options.models)))
    print("refusals by reason:")
    for reason, count in reasons.most_common():
        print("  %4d  %s" % (count, reason))
    for line in failed:
        print("FAILED " + line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
