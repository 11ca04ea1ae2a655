#!/usr/bin/env python3
"""The shadow tour and the two engine peers side by side, in one run on one display.

Usage: scripts/side-by-side.py [--build DIR] [--rounds N] [--cores LIST] [--frames N] [--out DIR]

Builds the tour and the peers (the CMake target "peers", offered where libirrlicht-dev and
libogre-1.12-dev are installed), starts its own Xvfb, and runs every program once a round,
pinned to the cores given, the order turned by one program every round so that none always
runs first: Irrlicht with zFail, zPass and without shadows, OGRE additive, modulative, additive
with a light that casts no shadow and without shadows, then the tour's benchmark in a window.
A rate is 1000 / the median frame time, every program's frames finished with glFinish. Each
row sets one of the tour's techniques against the engine that does the same work, as a ratio
within each round (the host's speed moves between rounds, less within one), and writes
OUT/side-by-side.md, the table, and OUT/side-by-side.svg, its chart. Export LP_NUM_THREADS to give llvmpipe the same
rasterizer threads in every program.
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

# (our row, the engine's row, the goal): like for like. Additive against OGRE additive, the
# floor against OGRE's two passes without volumes, CPU-built one-sided modulative against
# Irrlicht (whose volumes are CPU-built and one-sided), two-sided modulative against OGRE
# modulative, and modulative's one-pass floor against OGRE's scene without shadows.
ROWS = [(t, "ogre-additive", 1.0) for t in ("cpu-zpass-two", "cpu-zfail-two", "vp-zpass-two", "vp-zfail-two")] + \
       [(t, "ogre-additive", None) for t in ("cpu-zpass-one", "cpu-zfail-one", "vp-zpass-one", "vp-zfail-one")] + \
       [("floor", "ogre-additive-floor", 1.2),
        ("cpu-zpass-one-mod", "irr-zpass", 1.0), ("cpu-zfail-one-mod", "irr-zfail", 1.0)] + \
       [(t, "ogre-modulative", 1.0) for t in ("cpu-zpass-two-mod", "cpu-zfail-two-mod", "vp-zpass-two-mod",
                                              "vp-zfail-two-mod")] + \
       [("floor-mod", "ogre-none", None), ("floor-mod", "irr-none", None)]


def peer_runs(peers, frames):
    irrlicht, ogre = os.path.join(peers, "irrlicht-peer"), os.path.join(peers, "ogre-peer")
    return [("irr-zfail", [irrlicht, str(frames)]), ("irr-zpass", [irrlicht, str(frames), "--zpass"]),
            ("irr-none", [irrlicht, str(frames), "--no-shadows"])] + \
           [("ogre-" + mode, [ogre, str(frames), "--mode", mode])
            for mode in ("additive", "modulative", "additive-floor", "none")]


def median_rate(output):
    for line in output.splitlines():
        if line.startswith("frame_ms_median="):
            return 1000 / float(line.split()[0].split("=")[1])
    raise RuntimeError("no frame_ms_median line in:\n" + output)


def tour_rates(folder):
    """Each technique's rate and its floor's: floor for additive, floor-mod for modulative."""
    rates, floors = {}, {"floor": [], "floor-mod": []}
    with open(os.path.join(folder, "bench.csv"), newline="") as f:
        for row in csv.DictReader(f):
            rates[row["technique"]] = 1000 / float(row["frame_ms_median"])
            floors["floor-mod" if row["technique"].endswith("-mod") else "floor"].append(1000 / float(row["floor_ms"]))
    for name, values in floors.items():
        rates[name] = statistics.median(values)
    return rates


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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cores", default="0-%d" % (os.cpu_count() - 1))
    parser.add_argument("--frames", type=int, default=300, help="measured frames per program and technique")
    parser.add_argument("--out", default="side-by-side")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)  # the programs run in a scratch folder

    subprocess.run(["cmake", "--build", args.build, "--target", "shadow-tour", "peers", "-j%d" % os.cpu_count()],
                   check=True, stdout=subprocess.DEVNULL)
    peers = os.path.join(args.build, "peers")
    for name in ("irrlicht-peer", "ogre-peer"):
        if not os.access(os.path.join(peers, name), os.X_OK):
            sys.exit("side-by-side: no %s in %s (install libirrlicht-dev and libogre-1.12-dev)" % (name, peers))
    os.makedirs(args.out, exist_ok=True)
    server, display = start_display()
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    runs = peer_runs(peers, args.frames) + [("tour", None)]
    rounds = []
    try:
        with tempfile.TemporaryDirectory(prefix="side-by-side-") as work:
            for r in range(args.rounds):
                rates = {}
                for name, command in runs[r % len(runs):] + runs[:r % len(runs)]:
                    pin = ["taskset", "-c", args.cores]
                    if command:
                        result = subprocess.run(pin + command, cwd=work, env=env, capture_output=True, text=True,
                                                timeout=600)
                        if result.returncode != 0:
                            sys.exit("side-by-side: %s failed:\n%s" % (" ".join(command), result.stderr))
                        rates[name] = median_rate(result.stdout)
                    else:
                        folder = os.path.join(work, "tour-%d" % r)
                        subprocess.run(pin + [os.path.join(args.build, "shadow-tour"), "--window", "--bench",
                                              "--frames", str(args.frames), "--out", folder],
                                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       timeout=1800)
                        rates.update(tour_rates(folder))
                rounds.append(rates)
                print("round %d: %s" % (r + 1, " ".join("%s=%.0f" % kv for kv in sorted(rates.items()))), flush=True)
    finally:
        server.kill()
        server.wait()

    table = []
    for ours, theirs, goal in ROWS:
        ratios = [r[ours] / r[theirs] for r in rounds if ours in r and theirs in r]
        table.append({"ours": ours, "theirs": theirs, "goal": goal, "ratios": ratios,
                      "our_rate": statistics.median(r[ours] for r in rounds) if ratios else 0,
                      "their_rate": statistics.median(r[theirs] for r in rounds) if ratios else 0})
    lines = ["| ours | engine | our rate | engine's rate | ratio (median) | every round | goal |",
             "|---|---|---|---|---|---|---|"]
    for r in table:
        if not r["ratios"]:
            continue
        ratio = statistics.median(r["ratios"])
        goal = "" if r["goal"] is None else ("%.1f: %s" % (r["goal"], "met" if ratio >= r["goal"] else "missed"))
        lines.append("| %s | %s | %.0f | %.0f | %.2f | %s | %s |" % (
            r["ours"], r["theirs"], r["our_rate"], r["their_rate"], ratio,
            " ".join("%.2f" % v for v in r["ratios"]), goal))
    text = "\n".join(lines) + "\n"
    with open(os.path.join(args.out, "side-by-side.md"), "w") as f:
        f.write("%d rounds on cores %s, LP_NUM_THREADS=%s, %d frames a program\n\n" %
                (args.rounds, args.cores, os.environ.get("LP_NUM_THREADS", "(llvmpipe's default)"), args.frames))
        f.write(text)
    write_chart(os.path.join(args.out, "side-by-side.svg"), table)
    print(text, end="")


if __name__ == "__main__":
    main()
