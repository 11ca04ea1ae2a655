#!/usr/bin/env python3
"""How the frame's cost grows with the work: the tour's benchmark with the tori at 12, 24 (the
demo's), 48 and 96 segments around the tube and the ring.

Usage: scripts/scaling.py [--build DIR] [--rounds N] [--cores LIST] [--frames N] [--out DIR]

Runs shadow-tour --bench --segments N offscreen, pinned to the cores given, for each extrusion
path with zPass and zFail (two-sided stencil), the segment counts in a turned order every round,
and takes the median of the rounds. Writes OUT/scaling.md, the table (frame, floor and the
stencil pass's time on the program's thread against the silhouette edges and the volume
triangles a frame) with each technique's cost per silhouette edge, a least-squares slope of
frame minus floor against the edges; and OUT/scaling.svg, frame minus floor against the edges.
"""
import argparse
import csv
import os
import statistics
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEGMENTS = [12, 24, 48, 96]
TECHNIQUES = ["cpu-zpass-two", "cpu-zfail-two", "vp-zpass-two", "vp-zfail-two"]
COLOURS = {"cpu-zpass-two": "#36c", "cpu-zfail-two": "#69e", "vp-zpass-two": "#c33", "vp-zfail-two": "#e88"}


def slope(points):
    """The least-squares slope of y against x."""
    mx = statistics.mean(x for x, _ in points)
    my = statistics.mean(y for _, y in points)
    return sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x, _ in points)


def write_chart(path, results):
    width, height, left, bottom = 640, 400, 60, 350
    largest_x = max(r["edges"] for r in results.values())
    largest_y = max(r["frame"] - r["floor"] for r in results.values())
    X = lambda v: left + v / largest_x * (width - left - 20)
    Y = lambda v: bottom - v / largest_y * (bottom - 40)
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
           'font-size="12">' % (width, height), '<rect width="100%" height="100%" fill="white"/>',
           '<text x="4" y="16">frame minus floor (ms) against the silhouette edges of the four tori; '
           '12, 24, 48, 96 segments</text>',
           '<line x1="%d" x2="%d" y1="%d" y2="%d" stroke="black"/>' % (left, width - 20, bottom, bottom),
           '<line x1="%d" x2="%d" y1="40" y2="%d" stroke="black"/>' % (left, left, bottom)]
    for i, technique in enumerate(TECHNIQUES):
        points = [(results[(s, technique)]["edges"], results[(s, technique)]["frame"] - results[(s, technique)]["floor"])
                  for s in SEGMENTS]
        out.append('<polyline fill="none" stroke="%s" stroke-width="2" points="%s"/>' %
                   (COLOURS[technique], " ".join("%.1f,%.1f" % (X(x), Y(y)) for x, y in points)))
        out.append('<text x="%d" y="%d" fill="%s">%s</text>' % (left + 10, 40 + 16 * i, COLOURS[technique], technique))
    for fraction in (0, 0.5, 1):
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%d</text>' %
                   (X(largest_x * fraction), bottom + 16, largest_x * fraction))
        out.append('<text x="%d" y="%.1f" text-anchor="end">%.1f</text>' %
                   (left - 4, Y(largest_y * fraction) + 4, largest_y * fraction))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cores", default="0-%d" % (os.cpu_count() - 1))
    parser.add_argument("--frames", type=int, default=100)
    parser.add_argument("--out", default="scaling")
    args = parser.parse_args()
    tour = os.path.join(os.path.abspath(args.build), "shadow-tour")
    os.makedirs(args.out, exist_ok=True)
    samples = {}
    with tempfile.TemporaryDirectory(prefix="scaling-") as work:
        for r in range(args.rounds):
            for segments in SEGMENTS[r % 4:] + SEGMENTS[:r % 4]:
                folder = os.path.join(work, "%d-%d" % (r, segments))
                subprocess.run(["taskset", "-c", args.cores, tour, "--bench", "--frames", str(args.frames),
                                "--segments", str(segments), "--techniques", ",".join(TECHNIQUES), "--out", folder],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3600)
                with open(os.path.join(folder, "bench.csv"), newline="") as f:
                    for row in csv.DictReader(f):
                        samples.setdefault((segments, row["technique"]), []).append(row)
            print("round %d done" % (r + 1), flush=True)
    results = {}
    for key, rows in samples.items():
        median = lambda column: statistics.median(float(row[column]) for row in rows)
        results[key] = {"frame": median("frame_ms_median"), "floor": median("floor_ms"),
                        "stencil": median("stencil_call_ms"), "edges": int(rows[0]["silhouette_edges"]),
                        "triangles": int(rows[0]["volume_triangles"])}
    lines = ["| segments | mesh triangles (4 tori) | technique | silhouette edges | volume triangles | frame ms | "
             "floor ms | frame - floor ms | stencil pass on the CPU ms |", "|---|---|---|---|---|---|---|---|---|"]
    for segments in SEGMENTS:
        for technique in TECHNIQUES:
            r = results[(segments, technique)]
            lines.append("| %d | %d | %s | %d | %d | %.2f | %.2f | %.2f | %.2f |" % (
                segments, 4 * 2 * segments * segments, technique, r["edges"], r["triangles"], r["frame"], r["floor"],
                r["frame"] - r["floor"], r["stencil"]))
    lines += ["", "| technique | frame - floor per silhouette edge (us) | per 1000 volume triangles (us) |",
              "|---|---|---|"]
    for technique in TECHNIQUES:
        per_edge = slope([(results[(s, technique)]["edges"], results[(s, technique)]["frame"] -
                           results[(s, technique)]["floor"]) for s in SEGMENTS])
        per_triangle = slope([(results[(s, technique)]["triangles"], results[(s, technique)]["frame"] -
                               results[(s, technique)]["floor"]) for s in SEGMENTS])
        lines.append("| %s | %.2f | %.2f |" % (technique, 1000 * per_edge, 1e6 * per_triangle))
    text = "\n".join(lines) + "\n"
    with open(os.path.join(args.out, "scaling.md"), "w") as f:
        f.write("%d rounds on cores %s, LP_NUM_THREADS=%s, %d frames a technique\n\n" %
                (args.rounds, args.cores, os.environ.get("LP_NUM_THREADS", "(llvmpipe's default)"), args.frames))
        f.write(text)
    write_chart(os.path.join(args.out, "scaling.svg"), results)
    print(text, end="")


if __name__ == "__main__":
    main()
