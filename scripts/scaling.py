#!/usr/bin/env python3
"""How the frame's cost grows with the work, on two axes: the tori at 12, 24 (the demo's), 48 and
96 segments around the tube and the ring with one light, and the demo's tori with 1, 2, 4 and 8
lights.

Usage: scripts/scaling.py [--build DIR] [--rounds N] [--cores LIST] [--frames N] [--segments LIST]
                          [--lights LIST] [--out DIR]

Runs shadow-tour --bench --segments N --lights L offscreen, pinned to the cores given, for each
extrusion path with zPass and zFail (two-sided stencil): every segment count with one light and
every light count with 24 segments, the runs in an order turned every round, and takes the
median of the rounds. Writes OUT/scaling.md, the tables (frame, floor and the stencil pass's
time on the program's thread against the silhouette edges and the volume triangles a frame, with
each technique's cost per silhouette edge, a least-squares slope of frame minus floor against
the edges; and frame minus floor against the lights, with its growth from the first light count
to the last and its cost per light); OUT/scaling.svg, frame minus floor against the edges, and
OUT/scaling-lights.svg, frame minus floor against the lights.
"""
import argparse
import csv
import os
import statistics
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TECHNIQUES = ["cpu-zpass-two", "cpu-zfail-two", "vp-zpass-two", "vp-zfail-two", "gs-zpass-two", "gs-zfail-two"]
COLOURS = {"cpu-zpass-two": "#36c", "cpu-zfail-two": "#69e", "vp-zpass-two": "#c33", "vp-zfail-two": "#e88",
           "gs-zpass-two": "#393", "gs-zfail-two": "#8c8"}
DEMO_SEGMENTS = 24


def slope(points):
    """The least-squares slope of y against x."""
    mx = statistics.mean(x for x, _ in points)
    my = statistics.mean(y for _, y in points)
    return sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x, _ in points)


def write_chart(path, title, points_of):
    """Frame minus floor against what points_of(technique) pairs it with, a line per technique."""
    width, height, left, bottom = 640, 400, 60, 350
    lines = {t: points_of(t) for t in TECHNIQUES}
    largest_x = max(x for points in lines.values() for x, _ in points)
    largest_y = max(y for points in lines.values() for _, y in points)
    X = lambda v: left + v / largest_x * (width - left - 20)
    Y = lambda v: bottom - v / largest_y * (bottom - 40)
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
           'font-size="12">' % (width, height), '<rect width="100%" height="100%" fill="white"/>',
           '<text x="4" y="16">%s</text>' % title,
           '<line x1="%d" x2="%d" y1="%d" y2="%d" stroke="black"/>' % (left, width - 20, bottom, bottom),
           '<line x1="%d" x2="%d" y1="40" y2="%d" stroke="black"/>' % (left, left, bottom)]
    for i, technique in enumerate(TECHNIQUES):
        out.append('<polyline fill="none" stroke="%s" stroke-width="2" points="%s"/>' %
                   (COLOURS[technique], " ".join("%.1f,%.1f" % (X(x), Y(y)) for x, y in lines[technique])))
        out.append('<text x="%d" y="%d" fill="%s">%s</text>' % (left + 10, 40 + 16 * i, COLOURS[technique], technique))
    for fraction in (0, 0.5, 1):
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%g</text>' %
                   (X(largest_x * fraction), bottom + 16, largest_x * fraction))
        out.append('<text x="%d" y="%.1f" text-anchor="end">%.1f</text>' %
                   (left - 4, Y(largest_y * fraction) + 4, largest_y * fraction))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def segments_table(results, segments):
    cost = lambda r: r["frame"] - r["floor"]
    lines = ["| segments | mesh triangles (4 tori) | technique | silhouette edges | volume triangles | frame ms | "
             "floor ms | frame - floor ms | stencil pass on the CPU ms |", "|---|---|---|---|---|---|---|---|---|"]
    for s in segments:
        for technique in TECHNIQUES:
            r = results[(s, 1, technique)]
            lines.append("| %d | %d | %s | %d | %d | %.2f | %.2f | %.2f | %.2f |" % (
                s, 4 * 2 * s * s, technique, r["edges"], r["triangles"], r["frame"], r["floor"], cost(r),
                r["stencil"]))
    if len(segments) < 2:
        return lines
    lines += ["", "| technique | frame - floor per silhouette edge (us) | per 1000 volume triangles (us) |",
              "|---|---|---|"]
    for technique in TECHNIQUES:
        rows = [results[(s, 1, technique)] for s in segments]
        per_edge = slope([(r["edges"], cost(r)) for r in rows])
        per_triangle = slope([(r["triangles"], cost(r)) for r in rows])
        lines.append("| %s | %.2f | %.2f |" % (technique, 1000 * per_edge, 1e6 * per_triangle))
    return lines


def lights_table(results, lights):
    cost = lambda r: r["frame"] - r["floor"]
    lines = ["| lights | technique | volume triangles | frame ms | floor ms | frame - floor ms | "
             "stencil pass on the CPU ms |", "|---|---|---|---|---|---|---|"]
    for n in lights:
        for technique in TECHNIQUES:
            r = results[(DEMO_SEGMENTS, n, technique)]
            lines.append("| %d | %s | %d | %.2f | %.2f | %.2f | %.2f |" % (
                n, technique, r["triangles"], r["frame"], r["floor"], cost(r), r["stencil"]))
    if len(lights) < 2:
        return lines
    lines += ["", "| technique | frame - floor at %d lights / at %d | per light, ms (slope) | floor per light, ms |"
              % (lights[-1], lights[0]), "|---|---|---|---|"]
    for technique in TECHNIQUES:
        rows = [results[(DEMO_SEGMENTS, n, technique)] for n in lights]
        lines.append("| %s | %.2fx | %.2f | %.2f |" % (
            technique, cost(rows[-1]) / cost(rows[0]), slope([(n, cost(r)) for n, r in zip(lights, rows)]),
            slope([(n, r["floor"]) for n, r in zip(lights, rows)])))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cores", default="0-%d" % (os.cpu_count() - 1))
    parser.add_argument("--frames", type=int, default=100)
    parser.add_argument("--segments", default="12,24,48,96", help="segment counts, with one light")
    parser.add_argument("--lights", default="1,2,4,8", help="light counts, with the demo's 24 segments")
    parser.add_argument("--out", default="scaling")
    args = parser.parse_args()
    segments = sorted(int(v) for v in args.segments.split(",") if v)
    lights = sorted(int(v) for v in args.lights.split(",") if v)
    tour = os.path.join(os.path.abspath(args.build), "shadow-tour")
    os.makedirs(args.out, exist_ok=True)
    runs = sorted({(s, 1) for s in segments} | {(DEMO_SEGMENTS, n) for n in lights})
    samples = {}
    with tempfile.TemporaryDirectory(prefix="scaling-") as work:
        for r in range(args.rounds):
            for s, n in runs[r % len(runs):] + runs[:r % len(runs)]:
                folder = os.path.join(work, "%d-%d-%d" % (r, s, n))
                subprocess.run(["taskset", "-c", args.cores, tour, "--bench", "--frames", str(args.frames),
                                "--segments", str(s), "--lights", str(n), "--techniques", ",".join(TECHNIQUES),
                                "--out", folder], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=3600)
                with open(os.path.join(folder, "bench.csv"), newline="") as f:
                    for row in csv.DictReader(f):
                        samples.setdefault((s, n, row["technique"]), []).append(row)
            print("round %d done" % (r + 1), flush=True)
    results = {}
    for key, rows in samples.items():
        median = lambda column: statistics.median(float(row[column]) for row in rows)
        results[key] = {"frame": median("frame_ms_median"), "floor": median("floor_ms"),
                        "stencil": median("stencil_call_ms"), "edges": int(rows[0]["silhouette_edges"]),
                        "triangles": int(rows[0]["volume_triangles"])}
    lines = segments_table(results, segments) + [""] + lights_table(results, lights)
    text = "\n".join(lines) + "\n"
    with open(os.path.join(args.out, "scaling.md"), "w") as f:
        f.write("%d rounds on cores %s, LP_NUM_THREADS=%s, %d frames a technique\n\n" %
                (args.rounds, args.cores, os.environ.get("LP_NUM_THREADS", "(llvmpipe's default)"), args.frames))
        f.write(text)
    cost = lambda r: r["frame"] - r["floor"]
    if len(segments) > 1:
        write_chart(os.path.join(args.out, "scaling.svg"), "frame minus floor (ms) against the silhouette edges of "
                    "the four tori; %s segments, one light" % ", ".join(map(str, segments)),
                    lambda t: [(results[(s, 1, t)]["edges"], cost(results[(s, 1, t)])) for s in segments])
    if len(lights) > 1:
        write_chart(os.path.join(args.out, "scaling-lights.svg"), "frame minus floor (ms) against the lights; "
                    "%d segments" % DEMO_SEGMENTS,
                    lambda t: [(n, cost(results[(DEMO_SEGMENTS, n, t)])) for n in lights])
    print(text, end="")


if __name__ == "__main__":
    main()
