#!/usr/bin/env python3
"""Runs `shadow-tour --verify` at forty placements and sums up what it found per technique.

The placements spread the camera from 3 to 25 units away at any yaw and pitch, the light over
its whole rail and the animation over a minute; the first is a frame where a crack between the
vertex program's volumes would let light through onto the floor. The suite runs a few of them (tests/tour_test.py);
this is the whole list.

With --mesh FILE the tour draws that model in the tori's places, and every technique offered for it is
judged. With --lights N the room is lit by the first N lights, and each light's shadows are judged.

Usage: scripts/verify_placements.py [--tour build/shadow-tour] [--mesh FILE] [--lights N] [--out DIR] [--jobs N]
Exit status: 0 every technique passed at every placement, 3 one did not, 1 a run failed.
"""
import argparse
import concurrent.futures
import csv
import os
import subprocess
import sys
import tempfile

# (time ms, light y, yaw, pitch, distance)
PLACEMENTS = [
    (4155, -2.09, 88.8, -64.1, 9.35),
    (31101, -2.08, 10.5, -26.7, 11.40),
    (24559, -0.16, 51.6, -7.1, 22.02),
    (14918, 0.52, 58.1, -63.1, 12.68),
    (10634, -1.44, -104.3, 13.6, 7.39),
    (33654, 1.68, -58.7, -17.0, 21.53),
    (1219, 3.77, 115.1, 28.8, 7.91),
    (27774, 4.02, -139.5, -13.7, 5.97),
    (20482, 3.44, 20.9, 84.8, 22.48),
    (36382, -2.96, 113.7, -17.7, 12.21),
    (39057, -0.27, 39.3, 7.3, 17.10),
    (5417, 4.21, 171.5, 29.1, 10.84),
    (23797, 3.30, -41.2, -33.8, 8.55),
    (21969, -1.23, 4.1, 55.2, 14.00),
    (1844, -1.07, 129.3, -83.2, 3.57),
    (44279, -0.65, -40.2, 48.4, 5.26),
    (36042, -2.51, -151.9, -40.3, 12.54),
    (32656, -1.40, 49.3, -79.7, 13.10),
    (13683, -1.44, -16.0, 35.1, 21.82),
    (15722, 4.10, -119.7, 75.5, 11.01),
    (12401, 2.40, -100.8, 19.0, 23.85),
    (59995, 2.44, -57.0, -46.0, 3.19),
    (2622, -2.27, -138.2, -24.8, 15.02),
    (10145, -4.28, -63.9, 51.2, 21.30),
    (41904, -3.44, 102.3, 0.4, 13.77),
    (23182, -2.14, 160.8, 70.2, 6.57),
    (19092, 1.05, -163.4, -30.3, 21.97),
    (41958, 1.76, 73.7, -50.9, 9.27),
    (16707, -4.24, -178.7, -84.1, 15.28),
    (17421, -0.72, -93.2, -11.5, 24.55),
    (36695, 0.63, 78.8, 77.7, 8.67),
    (2569, -0.74, 31.8, 71.4, 20.36),
    (38021, 0.51, 172.8, 24.6, 11.47),
    (10546, -4.35, 75.6, 71.9, 20.55),
    (58817, -3.84, -30.4, -53.4, 23.40),
    (51931, -3.62, -52.9, -33.4, 23.55),
    (45161, 1.68, -3.0, 19.8, 7.66),
    (39256, 1.81, -38.1, -45.3, 11.95),
    (21207, -3.76, -60.3, 33.2, 18.86),
    (20355, 1.76, 93.5, 28.4, 23.56),
]


def arguments(placement):
    time, light, yaw, pitch, distance = placement
    return ["--time", str(time), "--light-y", str(light), "--yaw", str(yaw), "--pitch", str(pitch),
            "--distance", str(distance)]


def run(tour, mesh, lights, out, index, placement):
    folder = os.path.join(out, "placement-%02d" % index)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    model = ["--mesh", mesh] if mesh else []
    result = subprocess.run([tour, "--verify", "--out", folder, "--lights", str(lights), *model, *arguments(placement)], env=env,
                            capture_output=True, text=True, timeout=600)
    rows = []
    if result.returncode in (0, 3):
        with open(os.path.join(folder, "verify.csv"), newline="") as f:
            rows = list(csv.DictReader(f))
    return index, result, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tour", default=os.path.join(os.path.dirname(__file__), "..", "build", "shadow-tour"))
    parser.add_argument("--mesh", help="draw this model file in the tori's places")
    parser.add_argument("--lights", type=int, default=1, help="light the room with the first N lights (1 to 8)")
    parser.add_argument("--out", help="keep each placement's pictures here (default: a scratch folder)")
    parser.add_argument("--jobs", type=int, default=2)
    options = parser.parse_args()
    tour = os.path.abspath(options.tour)
    scratch = None
    out = options.out
    if not out:
        scratch = tempfile.TemporaryDirectory(prefix="verify-placements-")
        out = scratch.name
    os.makedirs(out, exist_ok=True)

    totals = {}
    failed_runs = failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        runs = [pool.submit(run, tour, options.mesh and os.path.abspath(options.mesh), options.lights, out, i, p) for i, p in enumerate(PLACEMENTS)]
        for done in sorted((r.result() for r in runs), key=lambda r: r[0]):
            index, result, rows = done
            if result.returncode not in (0, 3):
                failed_runs += 1
                print("placement %d (%s): exit code %d: %s" % (index, " ".join(arguments(PLACEMENTS[index])),
                                                                result.returncode, result.stderr.strip()))
                continue
            for row in rows:
                t = totals.setdefault(row["technique"], {"placements": 0, "compared": 0, "disagree": 0,
                                                         "lit_in_shadow": 0, "shadow_in_lit": 0,
                                                         "worst": 1.0, "failing": []})
                t["placements"] += 1
                for key in ("compared", "disagree", "lit_in_shadow", "shadow_in_lit"):
                    t[key] += int(row[key])
                t["worst"] = min(t["worst"], float(row["agreement"]))
            if result.returncode == 3:
                failures += 1
                for line in result.stdout.splitlines():
                    if "FAILED" in line:
                        name = line.split()[0]
                        totals[name]["failing"].append(index)

    print("%-20s %10s %10s %9s %13s %13s %10s %10s  %s" % ("technique", "placements", "compared", "disagree",
                                                          "lit_in_shadow", "shadow_in_lit", "agreement", "worst",
                                                          "failing placements"))
    for name, t in totals.items():
        agreement = 1 - t["disagree"] / t["compared"] if t["compared"] else 0
        print("%-20s %10d %10d %9d %13d %13d %10.6f %10.6f  %s" % (
            name, t["placements"], t["compared"], t["disagree"], t["lit_in_shadow"], t["shadow_in_lit"], agreement,
            t["worst"], " ".join(str(i) for i in t["failing"]) or "-"))
    if failed_runs:
        return 1
    return 3 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
