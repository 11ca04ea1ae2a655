#!/usr/bin/env python3
"""The shadow tour's binary, run offscreen as a user runs it.

Usage: tour_test.py PATH/TO/shadow-tour
"""
import csv
import os
import pathlib
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
# Debian's assimp-testmodels.
MODELS = "/usr/share/assimp/models"
CSV_COLUMNS = ["technique", "frame_ms_min", "frame_ms_median", "ambient_ms", "stencil_ms", "lit_ms", "floor_ms",
               "overhead", "frame_ms_spread", "floor_ms_spread", "overlay_ms", "stencil_call_ms", "silhouettes_ms",
               "silhouette_edges", "volume_triangles", "ambient_cpu_ms", "full_light_cpu_ms", "stencil_cpu_ms",
               "lit_cpu_ms", "darkening_cpu_ms", "debug_view_cpu_ms", "light_sphere_cpu_ms", "overlay_cpu_ms"]
# The passes an additive frame without a debug view draws, among the columns above.
ADDITIVE_PASS_COLUMNS = ["ambient_cpu_ms", "stencil_cpu_ms", "lit_cpu_ms", "light_sphere_cpu_ms", "overlay_cpu_ms"]
VERIFY_COLUMNS = ["technique", "compared", "disagree", "lit_in_shadow", "shadow_in_lit", "agreement"]
# (time ms, light y, yaw, pitch, distance): where a crack between the vertex program's volumes
# would let light onto the floor, a camera close to the light among the shadows, and the frame
# far outside the room where open seams in the CPU volumes would light a pixel
# (scripts/verify_placements.py has forty).
VERIFY_PLACEMENTS = [(4155, -2.09, 88.8, -64.1, 9.35), (10500, 4.5, 90, 30, 3), (10546, -4.35, 75.6, 71.9, 20.55)]


def environment():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    if os.environ.get("DEMO_PRELOAD"):
        # A sanitizer build: the GL driver stays loaded, and its own allocations are its own
        # (tests/CMakeLists.txt).
        env["LD_PRELOAD"] = os.environ["DEMO_PRELOAD"]
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
        env["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
    return env


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", path
    return struct.unpack(">II", header[16:24])


class Tour(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="shadow-tour-test-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def run_tour(self, *args):
        return subprocess.run([BINARY, *args], cwd=self.folder, env=environment(), capture_output=True, text=True,
                              timeout=300)

    def test_bad_options_get_one_line_and_exit_code_2(self):
        os.symlink("nowhere/at/all", os.path.join(self.folder, "dangling"))
        for args in (["--colour"], ["--time", "soon"], ["--distance", "40"], ["--techniques", "cpu-zfail-three"],
                     ["--techniques", "nan"],
                     ["--frames", "3"], ["--out"], ["--view", "edges"], ["--out", "dangling"]):
            with self.subTest(args=args):
                result = self.run_tour("--out", "never", *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("shadow-tour: "), lines[0])
                if args[-1] == "dangling":
                    self.assertTrue(lines[0].endswith(": it is a link to nothing"), lines[0])
                if args[0] == "--techniques":
                    self.assertTrue(lines[0].startswith("shadow-tour: --techniques: "), lines[0])
                self.assertEqual(result.stdout, "")
                self.assertFalse(os.path.exists(os.path.join(self.folder, "never")))

    def test_an_out_folder_that_cannot_be_made_is_a_line_and_exit_code_2(self):
        os.symlink("loop", os.path.join(self.folder, "loop"))
        locked = os.path.join(self.folder, "locked")
        os.mkdir(locked, 0)
        # Root searches any folder: the case runs as nobody, in a folder nobody may enter.
        as_nobody = (lambda: os.setuid(65534)) if os.geteuid() == 0 else None
        for out, child, reason in (("x" * 300, None, "File name too long"),
                                   ("loop/pictures", None, "Too many levels of symbolic links"),
                                   (os.path.join(locked, "pictures"), as_nobody, "Permission denied")):
            with self.subTest(reason):
                result = subprocess.run([BINARY, "--out", out], cwd=self.folder, env=environment(), capture_output=True,
                                        text=True, timeout=60, preexec_fn=child)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, "shadow-tour: --out: cannot make the folder %s: %s\n" % (out, reason))

    def test_help_and_version_go_to_standard_output_and_a_failed_write_is_an_error(self):
        result = self.run_tour("--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("Usage: shadow-tour [options]\n"), result.stdout)
        result = self.run_tour("--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"^shadow-tour \d+\.\d+\.\d+( \(git [0-9a-f]+\))?\n$")
        with open("/dev/full", "w") as full:
            result = subprocess.run([BINARY, "--help"], cwd=self.folder, env=environment(), stdout=full,
                                    stderr=subprocess.PIPE, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot write to standard output", result.stderr)

    def test_the_same_options_give_the_same_pictures(self):
        options = ["--techniques", "cpu-zfail-two,cpu-zpass-one", "--time", "5200", "--light-y", "2",
                   "--yaw", "-50", "--pitch", "35", "--distance", "10"]
        pictures = []
        for run in ("first", "second"):
            result = self.run_tour(*options, "--out", run)
            self.assertEqual(result.returncode, 0, result.stderr)
            out = os.path.join(self.folder, run)
            names = sorted(os.listdir(out))
            self.assertEqual(result.stdout.splitlines()[-1], "%d files are in %s" % (len(names), out))
            self.assertEqual(names, ["Error Log.txt", "contact-sheet.png", "cpu-zfail-two.png", "cpu-zpass-one.png"])
            self.assertEqual(png_size(os.path.join(out, "cpu-zfail-two.png")), (640, 480))
            self.assertEqual(png_size(os.path.join(out, "contact-sheet.png")), (640 * 2 + 4, 480))
            pictures.append({name: open(os.path.join(out, name), "rb").read() for name in names if name.endswith(".png")})
        self.assertEqual(pictures[0], pictures[1])
        # Another time is another frame.
        result = self.run_tour(*options, "--time", "5300", "--out", "later")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.folder, "later", "cpu-zfail-two.png"), "rb") as f:
            self.assertNotEqual(f.read(), pictures[0]["cpu-zfail-two.png"])

    def test_a_short_bench_times_every_technique_it_was_asked_for(self):
        asked = ["vp-zpass-two", "cpu-zfail-one"]
        result = self.run_tour("--bench", "--frames", "3", "--techniques", ",".join(asked), "--out", "bench")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = os.path.join(self.folder, "bench")
        with open(os.path.join(out, "bench.csv"), newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], CSV_COLUMNS)
        self.assertEqual([row[0] for row in rows[1:]], asked)
        for row in rows[1:]:
            values = [float(v) for v in row[1:]]
            # Every time measured; overlay_ms and stencil_call_ms are the two passes' CPU times under the
            # names they had before a column per pass, kept for the tools that read them.
            self.assertTrue(all(v > 0 for v in values[:7] + values[9:11] + values[12:14]), row)
            for column, value in zip(CSV_COLUMNS[15:], values[14:]):  # every pass timed, and only those drawn
                self.assertEqual(value > 0, column in ADDITIVE_PASS_COLUMNS, column)
            self.assertEqual(values[11] > 0, row[0].startswith("cpu-"), row)  # only the CPU finds silhouettes
            self.assertTrue(all(v >= 0 for v in values[7:9]), row)  # the spreads
            frame_min, frame_median, floor, overhead = values[0], values[1], values[5], values[6]
            self.assertLessEqual(frame_min, frame_median)
            self.assertAlmostEqual(overhead, frame_median / floor, delta=0.01)
        self.assertEqual(png_size(os.path.join(out, "bench.png")), (640, 480))
        for name in asked:
            self.assertIn(name, result.stdout)

    def test_verify_finds_every_technique_agreeing_with_the_ray_cast(self):
        for time, light, yaw, pitch, distance in VERIFY_PLACEMENTS:
            with self.subTest(time=time):
                out = "verify-%d" % time
                result = self.run_tour("--verify", "--time", str(time), "--light-y", str(light), "--yaw", str(yaw),
                                       "--pitch", str(pitch), "--distance", str(distance), "--out", out)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                folder = os.path.join(self.folder, out)
                with open(os.path.join(folder, "verify.csv"), newline="") as f:
                    rows = list(csv.reader(f))
                self.assertEqual(rows[0], VERIFY_COLUMNS)
                names = [row[0] for row in rows[1:]]
                self.assertEqual(len(names), 32)
                self.assertEqual(sum(name.endswith("-mod") for name in names), 16)
                self.assertEqual(sum(name.startswith("gs-") for name in names), 8)
                self.assertEqual(sum(name.startswith("hybrid-") for name in names), 8)
                for row in rows[1:]:
                    compared, disagree, lit_in_shadow, shadow_in_lit = (int(v) for v in row[1:5])
                    self.assertGreater(compared, 640 * 480 // 5, row)
                    self.assertEqual(disagree, lit_in_shadow + shadow_in_lit, row)
                    self.assertEqual(lit_in_shadow, 0, row)
                    self.assertGreaterEqual(float(row[5]), 0.999, row)
                    self.assertEqual(png_size(os.path.join(folder, row[0] + "-verify.png")), (640, 480))
                    self.assertIn(row[0], result.stdout)
                self.assertTrue(result.stdout.startswith("technique "), result.stdout)
                self.assertEqual(result.stdout.splitlines()[-1], "%d files are in %s" % (len(os.listdir(folder)), folder))

    def test_a_driver_without_geometry_shaders_is_not_asked_for_them(self):
        for version in ("3.1", "2.1"):
            with self.subTest(version=version):
                env = environment()
                env["MESA_GL_VERSION_OVERRIDE"] = version
                result = subprocess.run([BINARY, "--techniques", "cpu-zfail-one,gs-zfail-one", "--out", "refused"],
                                        cwd=self.folder, env=env, capture_output=True, text=True, timeout=300)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.splitlines(), [
                    "shadow-tour: the driver cannot draw gs-zfail-one: it lacks geometry shaders (OpenGL 3.2 or "
                    "later, compatibility profile)"])
                with open(os.path.join(self.folder, "refused", "Error Log.txt")) as f:
                    self.assertIn("<!> Geometry shaders unsupported!\n", f.read())
                # Asked for nothing in particular, the tour draws what the driver offers.
                result = subprocess.run([BINARY, "--out", "offered"], cwd=self.folder, env=env, capture_output=True,
                                        text=True, timeout=300)
                self.assertEqual(result.returncode, 0, result.stderr)
                pictures = [name for name in os.listdir(os.path.join(self.folder, "offered"))
                            if name.endswith(".png") and name != "contact-sheet.png"]
                self.assertEqual(len(pictures), 24)
                self.assertFalse([name for name in pictures if name.startswith("gs-")])

    def test_a_closed_model_is_drawn_by_every_technique_an_open_one_by_the_cpus_volumes_alone(self):
        wuson = os.path.join(MODELS, "OBJ", "WusonOBJ.obj")
        duck = os.path.join(MODELS, "Collada", "duck.dae")
        if not os.path.isfile(wuson) or not os.path.isfile(duck):
            self.skipTest("no test models in %s (Debian's assimp-testmodels)" % MODELS)
        not_offered = "<-> Vertex-program and geometry-shader volumes not offered: "
        for model, triangles, pictures, refusal in (
                (wuson, 3732, 16, "the model is not closed (edges: 412 open)"),
                (duck, 4212, 32, None)):
            with self.subTest(model=model):
                out = "model-" + os.path.basename(model)
                result = self.run_tour("--mesh", model, "--out", out)
                self.assertEqual(result.returncode, 0, result.stderr)
                folder = os.path.join(self.folder, out)
                drawn = [name for name in os.listdir(folder) if name.endswith(".png") and name != "contact-sheet.png"]
                self.assertEqual(len(drawn), pictures)
                if refusal:
                    self.assertEqual([name for name in drawn if not name.startswith(("cpu-", "hybrid-"))], [])
                with open(os.path.join(folder, "Error Log.txt")) as f:
                    log = f.read().splitlines()
                self.assertIn("<-> Loaded Model: %s, %d triangles; edges " % (model, triangles), "\n".join(log))
                self.assertEqual([line for line in log if line.startswith(not_offered)],
                                 [not_offered + refusal] if refusal else [])
                # Named, the other extrusions are refused in a line, or drawn.
                out = "named-" + os.path.basename(model)
                result = self.run_tour("--mesh", model, "--techniques", "cpu-zfail-one,gs-zpass-two", "--out", out)
                named = [name for name in os.listdir(os.path.join(self.folder, out)) if name.endswith(".png")]
                if refusal:
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.splitlines(), [
                        "shadow-tour: gs-zpass-two is not offered with --mesh: " + refusal])
                    self.assertFalse(named)
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn("gs-zpass-two.png", named)

    def test_a_bench_with_a_model_measures_both_its_volumes_in_one_run(self):
        duck = os.path.join(MODELS, "Collada", "duck.dae")
        if not os.path.isfile(duck):
            self.skipTest("no test model at %s (Debian's assimp-testmodels)" % duck)
        asked = ["cpu-zpass-two", "cpu-zpass-two-robust", "cpu-zfail-one-classic"]
        result = self.run_tour("--bench", "--frames", "2", "--mesh", duck, "--techniques", ",".join(asked), "--out", "duck")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = os.path.join(self.folder, "duck")
        with open(os.path.join(out, "bench.csv"), newline="") as f:
            rows = {row["technique"]: row for row in csv.DictReader(f)}
        self.assertEqual(list(rows), asked)
        edges = {name: int(row["silhouette_edges"]) for name, row in rows.items()}
        # The duck is one closed part, facing out: its robust volume is its classic one, but for
        # the few triangles within the classic lit test's margin of edge-on to the light.
        self.assertGreater(edges["cpu-zpass-two"], 0)
        self.assertEqual(edges["cpu-zpass-two"], edges["cpu-zfail-one-classic"])
        self.assertLess(abs(edges["cpu-zpass-two-robust"] - edges["cpu-zpass-two"]), edges["cpu-zpass-two"] / 100, edges)
        triangles = {name: int(row["volume_triangles"]) for name, row in rows.items()}
        self.assertLess(abs(triangles["cpu-zpass-two-robust"] - triangles["cpu-zpass-two"]),
                        triangles["cpu-zpass-two"] / 100, triangles)
        self.assertTrue(all(float(row["silhouettes_ms"]) > 0 for row in rows.values()))
        self.assertIn("volumes built", result.stdout)
        for name in asked:
            self.assertTrue(os.path.isfile(os.path.join(out, name + ".png")), name)

    def test_verify_finds_a_models_shadows_where_its_triangles_hide_the_light(self):
        every = ["%s-%s-%s%s" % (extrusion, method, stencil, mod) for extrusion in ("cpu", "vp", "gs", "hybrid")
                 for method in ("zpass", "zfail") for stencil in ("one", "two") for mod in ("", "-mod")]
        cpu = [t for t in every if t.startswith(("cpu-", "hybrid-"))]
        # The open Wuson by the CPU's volumes alone (the CPU path and the hybrid one) at the
        # suite's placements, the closed duck by every extrusion at the first
        # (scripts/verify_placements.py has the forty); the sphere with a
        # hole where the eye looks at its faces turned from the light, which modulative lighting
        # shows shadowed or not.
        cases = [("OBJ/WusonOBJ.obj", cpu, placement) for placement in VERIFY_PLACEMENTS]
        cases.append(("Collada/duck.dae", every, VERIFY_PLACEMENTS[0]))
        cases.append(("STL/sphereWithHole.stl", cpu, (1219, 3.77, 115.1, 28.8, 7.91)))
        # Suzanne where the light grazes a face beside a crease and the side standing on the
        # crease lies within the depth buffer's rounding of it: a lit face, where the side once
        # came out in front, and an unlit one, where pushing the side back once hid it; each
        # showed a pixel of the model's own shadow lit.
        cases.append(("BLEND/Suzanne_248.blend", cpu, (35016, -0.89, -50.5, 2.2, 20.60)))
        cases.append(("BLEND/Suzanne_248.blend", cpu, (41904, -3.44, 102.3, 0.4, 13.77)))
        # A closed box with every face wound the other way: turned the right way out at load.
        inside_out = os.path.join(self.folder, "inside-out.obj")
        with open(inside_out, "w") as f:
            f.write("".join("v %d %d %d\n" % (x, y, z) for x in (-1, 1) for y in (-2, 2) for z in (-1, 1)))
            for a, b, c, d in ((1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)):
                f.write("f %d %d %d\nf %d %d %d\n" % (a, c, b, a, d, c))
        cases.append((inside_out, every, VERIFY_PLACEMENTS[0]))
        for model, techniques, (time, light, yaw, pitch, distance) in cases:
            path = os.path.join(MODELS, model)
            with self.subTest(model=model, time=time):
                if not os.path.isfile(path):
                    self.skipTest("no test model at %s (Debian's assimp-testmodels)" % path)
                out = "verify-%s-%d" % (os.path.basename(model), time)
                result = self.run_tour("--verify", "--mesh", path, "--time", str(time), "--light-y", str(light),
                                       "--yaw", str(yaw), "--pitch", str(pitch), "--distance", str(distance), "--out", out)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                with open(os.path.join(self.folder, out, "verify.csv"), newline="") as f:
                    rows = list(csv.reader(f))[1:]
                self.assertEqual(sorted(row[0] for row in rows), sorted(techniques))
                for row in rows:
                    self.assertGreater(int(row[1]), 640 * 480 // 5, row)
                    self.assertEqual(int(row[3]), 0, row)
                    self.assertGreaterEqual(float(row[5]), 0.999, row)
                with open(os.path.join(self.folder, out, "Error Log.txt")) as f:
                    turned = [line for line in f if line.startswith("<-> Loaded Model: ")][0].endswith(
                        "; 1 closed part turned the right way out\n")
                self.assertEqual(turned, path == inside_out)

    def test_a_model_the_loader_refuses_ends_the_tour_with_no_pictures(self):
        with open(os.path.join(self.folder, "points.obj"), "w") as f:
            f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\n")
        for model, reason in (("points.obj", ": no triangles"), ("absent.obj", ": No such file or directory")):
            with self.subTest(model=model):
                result = self.run_tour("--mesh", model, "--out", "refused-" + model)
                self.assertEqual(result.returncode, 1)
                refusals = [line for line in result.stdout.splitlines() if line.startswith("<!> Unable to load model ")]
                self.assertEqual(len(refusals), 1, result.stdout)
                # Named from where the tour was started.
                self.assertTrue(refusals[0].startswith("<!> Unable to load model %s: " % os.path.join(
                    os.path.realpath(self.folder), model)), refusals[0])
                self.assertTrue(refusals[0].endswith(reason), refusals[0])
                # And on standard error, before the tour's own line.
                self.assertEqual(result.stderr.splitlines()[0], refusals[0][4:])
                folder = os.path.join(self.folder, "refused-" + model)
                self.assertEqual(os.listdir(folder), ["Error Log.txt"])

    def test_verify_fails_unsafe_zpass_by_its_lit_pixels_in_a_walls_shadow(self):
        # The README's placement: the camera in the red torus's volume, counted with zPass
        # anyway; one-sided stencil loses the shadows that volume lies over. No agreement is
        # asked for: the lit pixels in a wall's shadow alone fail it.
        result = self.run_tour("--verify", "--unsafe-zpass", "--techniques", "cpu-zpass-one", "--time", "6000",
                               "--light-y", "1.5", "--yaw", "180", "--distance", "5", "--min-agreement", "0",
                               "--out", "unsafe")
        self.assertEqual(result.returncode, 3, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r"\ncpu-zpass-one .*  FAILED: lit pixels in a wall's shadow\n")
        with open(os.path.join(self.folder, "unsafe", "verify.csv"), newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], VERIFY_COLUMNS)
        compared, disagree, lit_in_shadow, shadow_in_lit = (int(v) for v in rows[1][1:5])
        self.assertGreater(compared, 640 * 480 // 5)
        self.assertGreater(lit_in_shadow, 10000)
        # A one-sided count saturates at 0: it loses shadows, and never puts one in the light.
        self.assertEqual(shadow_in_lit, 0)
        self.assertEqual(disagree, lit_in_shadow + shadow_in_lit)
        self.assertAlmostEqual(float(rows[1][5]), 1 - disagree / compared, places=5)

    def test_a_technique_that_fails_its_verification_fails_the_tour_whatever_passes_after_it(self):
        # The classic volume of the open Wuson leaks (README): its zFail fails the verification;
        # the robust volume, drawn after it, passes.
        wuson = os.path.join(MODELS, "OBJ", "WusonOBJ.obj")
        if not os.path.isfile(wuson):
            self.skipTest("no test model at %s (Debian's assimp-testmodels)" % wuson)
        result = self.run_tour("--verify", "--mesh", wuson, "--techniques", "cpu-zfail-one-classic,cpu-zfail-one",
                               "--out", "wuson")
        with open(os.path.join(self.folder, "wuson", "verify.csv"), newline="") as f:
            rows = {row["technique"]: row for row in csv.DictReader(f)}
        self.assertLess(float(rows["cpu-zfail-one-classic"]["agreement"]), 0.999)
        self.assertEqual(int(rows["cpu-zfail-one"]["disagree"]), 0)
        self.assertEqual(result.returncode, 3, result.stdout + result.stderr)

    def test_hostile_surroundings_end_with_the_documented_status_and_nothing_cut_off(self):
        def closed(fd):
            return lambda: os.close(fd)

        def file_size_limit(limit):
            return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        def closed_pipe():
            read_end, write_end = os.pipe()
            os.close(read_end)
            return write_end

        def log_link(out):
            os.makedirs(out)
            with open(os.path.join(self.folder, "target"), "w") as f:
                f.write("keep")
            os.symlink(os.path.join(self.folder, "target"), os.path.join(out, "Error Log.txt"))

        pictures = ["contact-sheet.png", "cpu-zpass-one.png"]
        # (case, what to do before, standard output, in the child before it starts, TMPDIR,
        #  tours at once, exit status, what standard error says, the pictures left)
        cases = [
            ("closed stdout", None, subprocess.PIPE, closed(1), None, 1, 0, None, pictures),
            ("closed stderr", None, subprocess.PIPE, closed(2), None, 1, 0, None, pictures),
            ("a file-size limit", None, subprocess.PIPE, file_size_limit(50000), None, 1, 1, "File too large", []),
            ("a link as the run log", log_link, subprocess.PIPE, None, None, 1, 0, None, pictures),
            ("tours at once", None, subprocess.PIPE, None, None, 4, 0, None, pictures),
            ("a relative TMPDIR", None, subprocess.PIPE, None, "relative-scratch", 1, 0, None, pictures),
            ("a full device as stdout", None, "/dev/full", None, None, 1, 1, "No space left on device", pictures),
            ("a closed pipe as stdout", None, closed_pipe, None, None, 1, 1, "Broken pipe", pictures),
        ]
        for case, prepare, stdout, child, tmpdir, count, status, reason, left in cases:
            with self.subTest(case):
                out = os.path.join(self.folder, case.replace(" ", "-"))
                scratch = os.path.join(self.folder, tmpdir or "scratch-" + case.replace(" ", "-"))
                os.makedirs(scratch)
                if prepare:
                    prepare(out)
                env = dict(environment(), TMPDIR=tmpdir or scratch)
                target = open("/dev/full", "w") if stdout == "/dev/full" else stdout() if callable(stdout) else stdout
                tours = [subprocess.Popen([BINARY, "--techniques", "cpu-zpass-one", "--out", out], cwd=self.folder,
                                          env=env, stdout=target, stderr=subprocess.PIPE, preexec_fn=child, text=True)
                         for _ in range(count)]
                if not isinstance(target, int) or target > 2:
                    target.close() if hasattr(target, "close") else os.close(target)
                for tour in tours:
                    _, stderr = tour.communicate(timeout=300)
                    self.assertEqual(tour.returncode, status, case + ": " + stderr)
                    if reason:
                        self.assertIn(reason, stderr)
                names = sorted(os.listdir(out))
                self.assertEqual(names, sorted(left + ["Error Log.txt"]), case)
                for name in left:
                    with open(os.path.join(out, name), "rb") as f:
                        self.assertTrue(f.read().endswith(b"IEND\xaeB`\x82"), name)  # written to its end
                self.assertFalse(os.path.islink(os.path.join(out, "Error Log.txt")))
                with open(os.path.join(out, "Error Log.txt")) as f:
                    self.assertEqual(f.read().split("\n")[-2], "<-> Exiting...")
                if prepare is log_link:
                    with open(os.path.join(self.folder, "target")) as f:
                        self.assertEqual(f.read(), "keep")
                self.assertEqual(os.listdir(scratch), [])

    def test_finer_and_coarser_tori_cast_the_shadows_the_ray_cast_finds(self):
        # The scaling run's meshes: the same scene with more or fewer triangles, every path exact.
        for segments in ("12", "48"):
            with self.subTest(segments=segments):
                out = "segments-" + segments
                result = self.run_tour("--verify", "--segments", segments, "--bench", "--frames", "1", "--techniques",
                                       "cpu-zfail-two,vp-zpass-one-mod", "--out", out)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                with open(os.path.join(self.folder, out, "bench.csv"), newline="") as f:
                    rows = list(csv.DictReader(f))
                # Both paths count the same silhouette, of the mesh asked for.
                self.assertEqual(rows[0]["silhouette_edges"], rows[1]["silhouette_edges"])
                # About nine edges a segment for these tori: the default mesh's 212 lies outside both.
                self.assertTrue(8 * int(segments) <= int(rows[0]["silhouette_edges"]) <= 10 * int(segments), rows[0])

    def test_a_view_adds_a_picture_per_technique_and_unsafe_zpass_draws_the_z_mode(self):
        # The camera inside the volume of the torus in front of it.
        inside = ["--time", "6000", "--light-y", "1.5", "--yaw", "180", "--distance", "5"]
        asked = ["cpu-zpass-two", "vp-zfail-one"]
        runs = {"safe": [], "unsafe": ["--unsafe-zpass"]}
        pictures = {}
        for run, extra in runs.items():
            result = self.run_tour("--techniques", ",".join(asked), "--view", "counts", *inside, *extra, "--out", run)
            self.assertEqual(result.returncode, 0, result.stderr)
            out = os.path.join(self.folder, run)
            self.assertEqual(sorted(os.listdir(out)),
                             ["Error Log.txt", "contact-sheet.png", "cpu-zpass-two-counts.png", "cpu-zpass-two.png",
                              "vp-zfail-one-counts.png", "vp-zfail-one.png"])
            self.assertEqual(png_size(os.path.join(out, "cpu-zpass-two-counts.png")), (640, 480))
            pictures[run] = {name: pathlib.Path(out, name).read_bytes() for name in os.listdir(out)
                             if name.endswith(".png")}
            for technique in asked:
                self.assertNotEqual(pictures[run][technique + ".png"], pictures[run][technique + "-counts.png"])
        # zPass everywhere changes the frame (and its overlay), for zPass and zFail alike.
        for name in ("cpu-zpass-two.png", "vp-zfail-one.png"):
            self.assertNotEqual(pictures["safe"][name], pictures["unsafe"][name])

    def test_a_signal_ends_the_tour_naming_it(self):
        for sig, name in ((signal.SIGTERM, "SIGTERM"), (signal.SIGINT, "SIGINT")):
            with self.subTest(name):
                tour = subprocess.Popen([BINARY, "--bench", "--frames", "100000", "--techniques", "cpu-zpass-one",
                                         "--out", "bench-" + name], cwd=self.folder, env=environment(),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.assertIn("bench:", tour.stderr.readline())  # measuring
                tour.send_signal(sig)
                stdout, stderr = tour.communicate(timeout=60)
                self.assertEqual(tour.returncode, 1, stderr)
                self.assertEqual(stderr.splitlines()[-1], "shadow-tour: ended by " + name)

    def beside(self, loader):
        """A copy of the tour with its program texts and the given loader script beside it."""
        folder = os.path.join(self.folder, "install")
        os.makedirs(folder, exist_ok=True)
        built = os.path.dirname(BINARY)
        for name in ("shadow volume VP.txt", "lighting VP.txt", "shadow volume VS.txt", "shadow volume GS.txt"):
            shutil.copy(os.path.join(built, name), folder)
        path = os.path.join(folder, "shadow-model-loader")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + loader + "\n")
        os.chmod(path, 0o755)
        return shutil.copy(BINARY, folder)

    def test_a_signal_while_a_model_loads_ends_the_load_and_the_tour(self):
        started = os.path.join(self.folder, "loader-started")
        # A loader that works for ever: only the wall clock's limit, 20 s, would end it.
        tour = self.beside("touch '%s'; while :; do :; done" % started)
        with open(os.path.join(self.folder, "model.obj"), "w") as f:
            f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
        process = subprocess.Popen([tour, "--mesh", "model.obj", "--techniques", "cpu-zpass-one", "--out", "loading"],
                                   cwd=self.folder, env=environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
        deadline = time.time() + 60
        while not os.path.exists(started) and time.time() < deadline:
            time.sleep(0.05)
        process.send_signal(signal.SIGTERM)
        sent = time.time()
        _, stderr = process.communicate(timeout=60)
        self.assertLess(time.time() - sent, 10)
        self.assertEqual(process.returncode, 1, stderr)
        self.assertEqual(stderr.splitlines()[-1], "shadow-tour: ended by SIGTERM")
        with open(os.path.join(self.folder, "loading", "Error Log.txt")) as f:
            self.assertIn("<-> Unable to load model %s: the load was interrupted by SIGTERM\n" % os.path.join(
                os.path.realpath(self.folder), "model.obj"), f.read())

    def test_without_proc_the_loader_is_the_one_beside_the_program(self):
        # One in the working folder would run if the program looked for its loader there.
        planted = os.path.join(self.folder, "shadow-model-loader")
        with open(planted, "w") as f:
            f.write("#!/bin/sh\ntouch planted-ran\nexit 3\n")
        os.chmod(planted, 0o755)
        with open(os.path.join(self.folder, "model.obj"), "w") as f:
            f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n")
        unmounted = ["unshare", "--mount", "--propagation", "private", "sh", "-c", 'umount -l /proc && exec "$0" "$@"']
        if subprocess.run([*unmounted, "test", "!", "-e", "/proc/self"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace of our own without /proc here")
        if os.environ.get("DEMO_PRELOAD"):
            self.skipTest("the sanitizers' runtime reads /proc itself")
        for program in (BINARY, os.path.relpath(BINARY, self.folder)):
            with self.subTest(program):
                result = subprocess.run([*unmounted, program, "--mesh", "model.obj", "--techniques", "cpu-zpass-one",
                                         "--out", "unmounted"], cwd=self.folder, env=environment(), capture_output=True,
                                        text=True, timeout=300)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.folder, "planted-ran")))
                with open(os.path.join(self.folder, "unmounted", "Error Log.txt")) as f:
                    self.assertIn(", 4 triangles; edges 6 closed", f.read())

    def test_a_picture_that_cannot_be_written_leaves_no_file(self):
        # A folder where the picture should go: the rename over it fails once the file is written.
        os.makedirs(os.path.join(self.folder, "out", "cpu-zpass-one.png"))
        result = self.run_tour("--techniques", "cpu-zpass-one", "--out", "out")
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot write", result.stderr)
        self.assertIn("cpu-zpass-one.png", result.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, "out"))), ["Error Log.txt", "cpu-zpass-one.png"])


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
