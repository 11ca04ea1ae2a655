#!/usr/bin/env python3
"""The shadow tour and the engine peers side by side, in one run on one display.

Usage: scripts/side-by-side.py [--build DIR] [--rounds N] [--cores LIST] [--frames N] [--lights N]
                               [--techniques LIST] [--against DIR] [--out DIR]

Builds the tour and the peers (the CMake target "peers", offered where libirrlicht-dev and
libogre-1.12-dev are installed; scripts/install-packages.sh peers installs them), starts its own
Xvfb, and measures every row as a pair of runs back to back, pinned to the cores given: the
engine's program, and the tour's benchmark in a window with that row's technique alone. A round
measures every row once, the rows in an order turned by one every round and the pair's two runs
in the other order every other round, so that neither side always runs first or last; each run
is short (--frames measured frames), so that the two runs of a pair see the host as alike as it
gets. A rate is 1000 / the median frame time, every program's frames finished with glFinish. A
row's figure is the median of its rounds' ratios, given with their spread (lowest and highest
round, and the interquartile range): the host's speed moves between rounds and within them, and
the pair's ratio is what moves least.

A technique is named as the tour names it (--techniques, or the table below): a modulative one
(-mod) is compared with OGRE modulative, except the CPU-built one-sided ones, Irrlicht's own
method, with Irrlicht; every other with OGRE additive. The floors ride along: the tour's frame
without its stencil pass (the floor of the row's technique) against OGRE's additive passes with
lights that cast no shadow, and modulative's one pass against the engines without shadows.
--lights N draws the first N lights of the scene's table in the tour and in OGRE; Irrlicht's
peer has one light, so its rows are left out for more. Writes OUT/side-by-side.md, the table,
OUT/side-by-side.csv, its figures, and OUT/side-by-side.svg, its chart; --against DIR sets every
row beside the same row of an earlier run's csv, with the difference. Export LP_NUM_THREADS to
give llvmpipe the same rasterizer threads in every program.
"""
import argparse
import csv
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TECHNIQUES = ["cpu-zpass-two", "cpu-zfail-two", "vp-zpass-two", "vp-zfail-two", "cpu-zpass-one", "cpu-zfail-one",
              "vp-zpass-one", "vp-zfail-one", "cpu-zpass-one-mod", "cpu-zfail-one-mod", "cpu-zpass-two-mod",
              "cpu-zfail-two-mod", "vp-zpass-two-mod", "vp-zfail-two-mod", "hybrid-zpass-two", "hybrid-zfail-two",
              "hybrid-zpass-two-mod", "hybrid-zfail-two-mod"]
# The goals of the rows that have one: at least this ratio. The hybrid extrusion is the engines'
# own split of the work, so it is held to more.
GOALS = {"cpu-zpass-two": 1.0, "cpu-zfail-two": 1.0, "vp-zpass-two": 1.0, "vp-zfail-two": 1.0, "floor": 1.2,
         "cpu-zpass-one-mod": 1.0, "cpu-zfail-one-mod": 1.0, "cpu-zpass-two-mod": 1.0, "cpu-zfail-two-mod": 1.0,
         "vp-zpass-two-mod": 1.0, "vp-zfail-two-mod": 1.0, "hybrid-zpass-two": 1.2, "hybrid-zfail-two": 1.0,
         "hybrid-zpass-two-mod": 1.2, "hybrid-zfail-two-mod": 1.0}
# Irrlicht's volumes are CPU-built and one-sided, with modulative lighting: these are its two methods.
IRRLICHT = {"cpu-zpass-one-mod": "irr-zpass", "cpu-zfail-one-mod": "irr-zfail"}


def engine_of(technique, lights):
    if technique in IRRLICHT and lights == 1:
        return IRRLICHT[technique]
    return "ogre-modulative" if technique.endswith("-mod") else "ogre-additive"


def rows_of(techniques, lights):
    """(our row, the engine's, the tour's technique run for it, what of its run is read, the goal)."""
    rows = [(t, engine_of(t, lights), t, "frame", GOALS.get(t)) for t in techniques]
    rows.append(("floor", "ogre-additive-floor", "cpu-zpass-two", "floor", GOALS.get("floor")))
    rows.append(("floor-mod", "ogre-none", "cpu-zpass-two-mod", "floor", None))
    if lights == 1:
        rows.append(("floor-mod", "irr-none", "cpu-zpass-two-mod", "floor", None))
    return rows


def engine_command(peers, engine, frames, lights):
    if engine.startswith("irr-"):
        extra = {"irr-zfail": [], "irr-zpass": ["--zpass"], "irr-none": ["--no-shadows"]}[engine]
        return [os.path.join(peers, "irrlicht-peer"), str(frames)] + extra
    return [os.path.join(peers, "ogre-peer"), str(frames), "--mode", engine[len("ogre-"):], "--lights", str(lights)]


def median_rate(output):
    for line in output.splitlines():
        if line.startswith("frame_ms_median="):
            return 1000 / float(line.split()[0].split("=")[1])
    raise RuntimeError("no frame_ms_median line in:\n" + output)


def tour_rate(folder, technique, measure):
    """The technique's rate in the tour's bench.csv: its frame's, or its floor's."""
    with open(os.path.join(folder, "bench.csv"), newline="") as f:
        for row in csv.DictReader(f):
            if row["technique"] == technique:
                return 1000 / float(row["frame_ms_median" if measure == "frame" else "floor_ms"])
    raise RuntimeError("no %s row in %s/bench.csv" % (technique, folder))


def start_display():
    for number in range(150, 190):
        if not os.path.exists("/tmp/.X%d-lock" % number):
            server = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                       "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
            return server, ":%d" % number
    raise RuntimeError("no free display number")


def write_chart(path, table):
    """Bars of each row's median ratio, its rounds' range as a line, the goal as a tick."""
    rows = [r for r in table if r["ratios"]]
    bar, gap, left, scale = 18, 8, 230, 250.0  # scale: pixels for a ratio of 1
    height = 40 + len(rows) * (bar + gap)
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
           'font-size="12">' % (left + int(2 * scale) + 40, height + 30),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="4" y="16">ours / the engine\'s rate, median of the rounds (line: every round; tick: goal)</text>']
    for i, r in enumerate(rows):
        y = 30 + i * (bar + gap)
        ratio = statistics.median(r["ratios"])
        colour = "#4a4" if r["goal"] is None or ratio >= r["goal"] else "#c44"
        out.append('<text x="4" y="%d">%s / %s</text>' % (y + 13, r["ours"], r["theirs"]))
        out.append('<rect x="%d" y="%d" width="%.1f" height="%d" fill="%s"/>' % (left, y, ratio * scale, bar, colour))
        low, high = min(r["ratios"]), max(r["ratios"])
        out.append('<line x1="%.1f" x2="%.1f" y1="%d" y2="%d" stroke="black"/>' %
                   (left + low * scale, left + high * scale, y + bar // 2, y + bar // 2))
        if r["goal"]:
            x = left + r["goal"] * scale
            out.append('<line x1="%.1f" x2="%.1f" y1="%d" y2="%d" stroke="black" stroke-width="2"/>' %
                       (x, x, y - 2, y + bar + 2))
        out.append('<text x="%.1f" y="%d">%.2f</text>' % (left + ratio * scale + 4, y + 13, ratio))
    for tick in (0, 0.5, 1, 1.5, 2):
        x = left + tick * scale
        out.append('<line x1="%.1f" x2="%.1f" y1="26" y2="%d" stroke="#ccc"/>' % (x, x, height))
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%g</text>' % (x, height + 16, tick))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def run_pair(args, env, work, peers, row, r):
    """One row's pair of runs in round r: the ratio of the tour's rate to the engine's."""
    ours, engine, technique, measure, _ = row
    pin = ["taskset", "-c", args.cores]
    rates = {}

    def engine_run():
        command = engine_command(peers, engine, args.frames, args.lights)
        result = subprocess.run(pin + command, cwd=work, env=env, capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            sys.exit("side-by-side: %s failed:\n%s" % (" ".join(command), result.stderr))
        rates["theirs"] = median_rate(result.stdout)

    def tour_run():
        folder = os.path.join(work, "tour")
        command = [os.path.join(args.build, "shadow-tour"), "--window", "--bench", "--frames", str(args.frames),
                   "--lights", str(args.lights), "--techniques", technique, "--out", folder]
        result = subprocess.run(pin + command, env=env, capture_output=True, text=True, timeout=1800)
        if result.returncode != 0:
            sys.exit("side-by-side: %s failed:\n%s" % (" ".join(command), result.stderr))
        rates["ours"] = tour_rate(folder, technique, measure)

    for run in ((engine_run, tour_run) if r % 2 == 0 else (tour_run, engine_run)):
        run()
    return rates["ours"], rates["theirs"]


def read_earlier(folder):
    with open(os.path.join(folder, "side-by-side.csv"), newline="") as f:
        return {(row["ours"], row["engine"]): float(row["ratio"]) for row in csv.DictReader(f)}


def load_average():
    return ", ".join("%.2f" % v for v in os.getloadavg())


def write_table(args, table, earlier):
    lines = ["| ours | engine | our rate | engine's rate | ratio (median of the rounds) | lowest - highest round | "
             "interquartile | goal |" + (" earlier run | difference |" if earlier else ""),
             "|---|---|---|---|---|---|---|---|" + ("---|---|" if earlier else "")]
    for r in table:
        ratio, (q1, q3) = statistics.median(r["ratios"]), quartiles(r["ratios"])
        goal = "" if r["goal"] is None else ("%.1f: %s" % (r["goal"], "met" if ratio >= r["goal"] else "missed"))
        line = "| %s | %s | %.0f | %.0f | %.2f | %.2f - %.2f | %.2f - %.2f | %s |" % (
            r["ours"], r["theirs"], statistics.median(r["our_rates"]), statistics.median(r["their_rates"]), ratio,
            min(r["ratios"]), max(r["ratios"]), q1, q3, goal)
        before = earlier.get((r["ours"], r["theirs"])) if earlier else None
        if earlier:
            line += " %s | %s |" % (("%.2f" % before, "%+.1f%%" % (100 * (ratio / before - 1))) if before else ("", ""))
        lines.append(line)
    if earlier:
        differences = [abs(statistics.median(r["ratios"]) / earlier[(r["ours"], r["theirs"])] - 1)
                       for r in table if (r["ours"], r["theirs"]) in earlier]
        if differences:
            lines += ["", "largest difference from the earlier run: %.1f%% over %d rows" %
                      (100 * max(differences), len(differences))]
    text = "\n".join(lines) + "\n"
    with open(os.path.join(args.out, "side-by-side.md"), "w") as f:
        f.write("%d rounds on cores %s, LP_NUM_THREADS=%s, %d frames a run, %d light%s; load average %s at the "
                "start, %s at the end.\n\n" %
                (args.rounds, args.cores, os.environ.get("LP_NUM_THREADS", "(llvmpipe's default)"), args.frames,
                 args.lights, "s" if args.lights > 1 else "", args.load_at_start, load_average()))
        f.write(text)
    with open(os.path.join(args.out, "side-by-side.csv"), "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["ours", "engine", "our_rate", "engine_rate", "ratio", "lowest", "highest", "q1", "q3"])
        for r in table:
            q1, q3 = quartiles(r["ratios"])
            out.writerow([r["ours"], r["theirs"], "%.1f" % statistics.median(r["our_rates"]),
                          "%.1f" % statistics.median(r["their_rates"]), "%.3f" % statistics.median(r["ratios"]),
                          "%.3f" % min(r["ratios"]), "%.3f" % max(r["ratios"]), "%.3f" % q1, "%.3f" % q3])
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--cores", default="0-%d" % (os.cpu_count() - 1))
    parser.add_argument("--frames", type=int, default=40, help="measured frames per run")
    parser.add_argument("--lights", type=int, default=1, choices=range(1, 9), metavar="1..8")
    parser.add_argument("--techniques", default=",".join(TECHNIQUES), help="the tour's techniques, comma-separated")
    parser.add_argument("--against", help="a folder with an earlier run's side-by-side.csv")
    parser.add_argument("--out", default="side-by-side")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)  # the programs run in a scratch folder
    earlier = read_earlier(args.against) if args.against else None
    args.load_at_start = load_average()

    subprocess.run(["cmake", "--build", args.build, "--target", "shadow-tour", "peers", "-j%d" % os.cpu_count()],
                   check=True, stdout=subprocess.DEVNULL)
    peers = os.path.join(args.build, "peers")
    for name in ("irrlicht-peer", "ogre-peer"):
        if not os.access(os.path.join(peers, name), os.X_OK):
            sys.exit("side-by-side: no %s in %s (scripts/install-packages.sh peers)" % (name, peers))
    os.makedirs(args.out, exist_ok=True)
    rows = rows_of([t for t in args.techniques.split(",") if t], args.lights)
    table = [{"ours": row[0], "theirs": row[1], "goal": row[4], "ratios": [], "our_rates": [], "their_rates": []}
             for row in rows]
    server, display = start_display()
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    try:
        with tempfile.TemporaryDirectory(prefix="side-by-side-") as work:
            for r in range(args.rounds):
                order = list(range(len(rows)))
                for i in order[r % len(rows):] + order[:r % len(rows)]:
                    ours, theirs = run_pair(args, env, work, peers, rows[i], r)
                    table[i]["ratios"].append(ours / theirs)
                    table[i]["our_rates"].append(ours)
                    table[i]["their_rates"].append(theirs)
                print("round %d: %s" % (r + 1, " ".join("%s/%s=%.2f" % (t["ours"], t["theirs"], t["ratios"][-1])
                                                       for t in table)), flush=True)
    finally:
        server.kill()
        server.wait()

    text = write_table(args, table, earlier)
    write_chart(os.path.join(args.out, "side-by-side.svg"), table)
    print(text, end="")


if __name__ == "__main__":
    main()
