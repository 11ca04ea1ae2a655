#!/usr/bin/env python3
"""The real demo binary on a real X server (Xvfb), driven with xdotool.

Usage: end_to_end.py PATH/TO/shadow-volumes

Each test runs the binary in a fresh working directory holding the files the program reads
(the two vertex-program texts beside the binary), and reads its run log afterwards.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
PROGRAM_TEXTS = ("shadow volume VP.txt", "lighting VP.txt")

CREATE_LOG = [
    "<-> Window Class Registered",
    "<-> Window Created.",
    "<-> DC Created",
    "<-> Pixel Format Found.",
    "<-> Pixel Format set.",
    "<-> GL Rendering Context Created.",
    "<-> GL Rendering Context Activated.",
    "",
    "<-> Window Size: (640, 480)",
    "<-> Color Buffer Bits (R, G, B, A): (8, 8, 8, 8)",
    "<-> Depth Buffer Bits: 24",
    "<-> Stencil Buffer Bits: 8",
    "",
    "<-> Window Created!",
    "",
    "<-> Font created successfully.",
]
EXTENSION_LOG = [
    "<-> EXT_stencil_two_side supported!",
    "<-> EXT_stencil_wrap supported!",
    "<-> ARB_vertex_program supported!",
]
START_LOG = ["<-> Demo Initiation Successful", "<-> OpenGL Initiation Successful"]
TEARDOWN_LOG = [
    "",
    "<-> DC and RC released.",
    "<-> Rendering Context Released.",
    "<-> Device Context Released.",
    "<-> hWnd released.",
    "<-> Class unregistered.",
    "<-> Exiting...",
]


class XServer:
    """An Xvfb of our own on a free display number. -noreset: by default the server starts
    afresh whenever its last client leaves, and refuses connections while it does, so a demo
    started right after the previous one ended could find no display."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            # -r: no auto-repeat, so a key held until the program has seen it gives one key-down.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
             "-r"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Demo:
    """One run of the demo in a scratch folder."""

    def __init__(self, display, prepare=None):
        self.folder = tempfile.mkdtemp(prefix="shadow-e2e-")
        source = os.path.dirname(BINARY)
        for name in PROGRAM_TEXTS:
            shutil.copy(os.path.join(source, name), self.folder)
        if prepare:
            prepare(self.folder)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        if display:
            env["DISPLAY"] = display
        if os.environ.get("DEMO_PRELOAD"):
            # A sanitizer build: the GL driver stays loaded, and its own allocations are its own
            # (tests/CMakeLists.txt).
            env["LD_PRELOAD"] = os.environ["DEMO_PRELOAD"]
            env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
            env["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % os.path.join(
                os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        self.display = display
        self.env = env
        self.process = subprocess.Popen([BINARY], cwd=self.folder, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.window = None

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.tool_env(), check=True,
                              capture_output=True, text=True).stdout

    def tool_env(self):
        env = dict(self.env)
        env.pop("LD_PRELOAD", None)
        return env

    def wait_for_window(self, timeout=20, logged=True):
        """Waits for the window and, unless the log cannot be written, for the end of start-up."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("the demo ended early: " + self.process.stderr.read())
            # The window is created hidden and shown later: only a mapped window can take the focus.
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Shadow Volumes$"],
                                   env=self.tool_env(), capture_output=True, text=True).stdout.split()
            if found and (not logged or self.log()[-1:] == ["<-> OpenGL Initiation Successful"]):
                self.window = found[0]
                self.xdotool("mousemove", "320", "240")
                focus = subprocess.run(["xdotool", "windowfocus", "--sync", self.window],
                                       env=self.tool_env(), capture_output=True, text=True)
                if focus.returncode == 0:
                    return self.window
            time.sleep(0.1)
        raise AssertionError("no window appeared")

    def hold_keys(self, keys, seen, timeout=10):
        """Holds the keys down until seen() says the program has acted on them.

        The program reads keys as held state once a frame, so a press and release that fall
        between two frames are never seen: a slow machine needs the keys held for as long as it
        takes. The keys go to the focused window through XTEST, as a real keyboard's would."""
        for key in keys:
            self.xdotool("keydown", key)
        deadline = time.time() + timeout
        while time.time() < deadline and not seen():
            time.sleep(0.05)
        for key in keys:
            subprocess.run(["xdotool", "keyup", key], env=self.tool_env(), capture_output=True)

    def press_escape(self):
        self.hold_keys(["Escape"], lambda: self.process.poll() is not None)

    def wait(self, timeout=20):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise
        self.stdout = self.process.stdout.read()
        self.stderr = self.process.stderr.read()
        return code

    def log(self):
        path = os.path.join(self.folder, "Error Log.txt")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return f.read().split("\n")[:-1]

    def cleanup(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class EndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def start(self, **kwargs):
        demo = Demo(self.server.display, **kwargs)
        self.addCleanup(demo.cleanup)
        return demo

    def expected_start_log(self):
        return CREATE_LOG + EXTENSION_LOG + START_LOG

    def test_start_up_log_window_and_close_request(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                demo = self.start()
                window = demo.wait_for_window()
                self.assertEqual(demo.log(), self.expected_start_log())
                geometry = demo.xdotool("getwindowgeometry", window)
                self.assertIn("Geometry: 640x480", geometry)
                self.assertEqual(demo.xdotool("getwindowname", window).strip(), "Shadow Volumes")
                wm_class = subprocess.run(["xprop", "-id", window, "WM_CLASS"], env=demo.tool_env(),
                                          capture_output=True, text=True).stdout
                self.assertIn('"OpenGL"', wm_class)
                demo.process.send_signal(sig)  # SDL turns both into its quit event: a close request
                self.assertEqual(demo.wait(), 0)
                self.assertEqual(demo.log(), self.expected_start_log() + TEARDOWN_LOG)

    def test_escape_ends_the_run(self):
        demo = self.start()
        demo.wait_for_window()
        demo.press_escape()
        self.assertEqual(demo.wait(), 0)
        self.assertEqual(demo.log(), self.expected_start_log() + TEARDOWN_LOG)

    def screenshot_pixels(self, demo, name):
        """The screenshot's pixels as rows of (r, g, b), top row first, decoded by ImageMagick."""
        # The file stores the bottom row first; -auto-orient turns it the way it is seen.
        raw = subprocess.run(["convert", os.path.join(demo.folder, name), "-auto-orient", "rgb:-"], check=True,
                             capture_output=True).stdout
        self.assertEqual(len(raw), 640 * 480 * 3)
        return [[tuple(raw[(y * 640 + x) * 3:(y * 640 + x) * 3 + 3]) for x in range(640)] for y in range(480)]

    def take_screenshot(self, demo, name, with_keys=()):
        # Keys held with F1 have been seen by the frame that takes the picture, since they went
        # down first.
        demo.hold_keys([*with_keys, "F1"], lambda: "<-> Saved Screenshot: " + name in demo.log())
        self.assertTrue(os.path.exists(os.path.join(demo.folder, name)), name)
        return self.screenshot_pixels(demo, name)

    def test_screenshots_and_the_overlay_follow_the_keys(self):
        demo = self.start()
        demo.wait_for_window()
        # The starting techniques: zFail, CPU extrusion, one-sided stencil (no red line).
        first = self.take_screenshot(demo, "screen000.tga")
        # F1 was held over several frames: still one key-down, so one file.
        self.assertEqual([line for line in demo.log() if line.startswith("<-> Saving ")],
                         ["<-> Saving screen000.tga"])
        second = self.take_screenshot(demo, "screen001.tga", with_keys=("g", "2", "v"))
        demo.press_escape()
        self.assertEqual(demo.wait(), 0)
        log = demo.log()
        for name in ("screen000.tga", "screen001.tga"):
            saving = log.index("<-> Saving " + name)
            self.assertEqual(log[saving + 1], "<-> Saved Screenshot: " + name)

        def line(pixels, baseline, colour):
            # The pixels of a text line in its colour, in the rows above its baseline.
            return {(x, y) for y in range(baseline - 16, baseline + 3) for x in range(640)
                    if all(abs(c - e) < 40 for c, e in zip(pixels[y][x], colour))}

        white, green, red = (255, 255, 255), (0, 255, 0), (255, 0, 0)
        self.assertGreater(len(line(first, 48, white)), 200)
        self.assertNotEqual(line(first, 48, white), line(second, 48, white))   # zPass now
        self.assertGreater(len(line(second, 68, green)), 200)
        self.assertNotEqual(line(first, 68, green), line(second, 68, green))   # vertex program
        self.assertLess(len(line(first, 88, red)), 20)
        self.assertGreater(len(line(second, 88, red)), 200)                    # two-sided stencil

    def test_d_steps_the_views_and_z_toggles_zpass_everywhere(self):
        demo = self.start()
        demo.wait_for_window()
        shots = []

        def shot(*keys):
            # One key-down per key (no auto-repeat), seen by the frame that takes the picture.
            shots.append(self.take_screenshot(demo, "screen%03d.tga" % len(shots), with_keys=keys))
            return shots[-1]

        def text(pixels, baseline, colour):
            # The pixels of exactly this colour in the rows of a text line: glyphs replace the
            # frame's pixels, and nothing in the scene is pure white or the count colours.
            return {(x, y) for y in range(baseline - 16, baseline + 3) for x in range(640)
                    if all(abs(c - e) <= 1 for c, e in zip(pixels[y][x], colour))}

        white = (255, 255, 255)
        views = [text(shot(*keys), 108, white) for keys in ((), ("d",), ("d",), ("d",), ("d",))]
        off, volumes, silhouettes, counts, off_again = views
        self.assertLess(len(off), 5)
        for line in (volumes, silhouettes, counts):
            self.assertGreater(len(line), 200)
        self.assertGreater(len(volumes ^ silhouettes), 100)
        self.assertGreater(len(silhouettes ^ counts), 100)
        self.assertLess(len(off_again), 5)
        # "Showing stencil counts: 1 2 3+", the numbers in the ramp's colours.
        for colour in ((0, 204, 255), (255, 217, 0), (255, 38, 77)):
            self.assertGreater(len(text(shots[3], 108, colour)), 10, colour)

        zfail = text(shots[-1], 48, white)
        everywhere = text(shot("z"), 48, white)
        left_with_f = text(shot("f"), 48, white)
        everywhere_again = text(shot("z"), 48, white)
        left_with_g = text(shot("g"), 48, white)
        demo.press_escape()
        self.assertEqual(demo.wait(), 0)
        self.assertGreater(len(everywhere ^ zfail), 100)
        self.assertLess(len(left_with_f ^ zfail), 5)
        self.assertLess(len(everywhere_again ^ everywhere), 5)
        self.assertGreater(len(left_with_g ^ zfail), 100)
        self.assertGreater(len(left_with_g ^ everywhere), 100)

    def test_a_missing_or_rejected_vertex_program_ends_the_start_up(self):
        cases = {
            "missing": ("shadow volume VP.txt", None),
            "rejected": ("lighting VP.txt", "!!ARBvp1.0\nMOV result.position, nonsense;\nEND\n"),
        }
        for case, (name, text) in cases.items():
            with self.subTest(case):
                def prepare(folder):
                    path = os.path.join(folder, name)
                    os.remove(path)
                    if text is not None:
                        with open(path, "w") as f:
                            f.write(text)
                demo = self.start(prepare=prepare)
                self.assertEqual(demo.wait(), 0)
                log = demo.log()
                self.assertNotIn("<-> Exiting...", log)
                self.assertEqual(log[-1], "<!> OpenGL Initiation failed")
                if text is None:
                    self.assertEqual(log[-2], "<-> Demo Initiation Successful")
                    self.assertIn("Unable to open vertex program", demo.stdout)
                else:
                    # The driver's error string follows on lines of its own.
                    at = log.index("<-> Demo Initiation Successful")
                    self.assertRegex(log[at + 1], r"^<!> Program error at position \d+ in lighting VP.txt$")
                    self.assertEqual(log[at + 2], "<!> Error String:")
                    self.assertGreater(len(log), at + 4)

    def test_an_unwritable_log_loses_its_entries_and_nothing_else(self):
        # A folder in the log's place cannot be opened as a file, even by root.
        demo = self.start(prepare=lambda folder: os.mkdir(os.path.join(folder, "Error Log.txt")))
        demo.wait_for_window(logged=False)
        demo.press_escape()
        self.assertEqual(demo.wait(), 0)
        self.assertEqual(demo.stdout, "")

    def test_no_display_fails_at_the_class_registration(self):
        demo = Demo(None)
        self.addCleanup(demo.cleanup)
        self.assertEqual(demo.wait(), 0)
        expected = ["<!> Failed to register the window class", "<!> Demo Initiation failed"]
        self.assertEqual(demo.log(), expected)
        self.assertEqual(demo.stdout.splitlines(), expected)
        self.assertIn("no display", demo.stderr)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
