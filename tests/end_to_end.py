#!/usr/bin/env python3
"""The real demo binary on a real X server (Xvfb), driven with xdotool.

Usage: end_to_end.py PATH/TO/shadow-volumes

Each test runs the binary in a fresh working directory holding the files the program reads
(everything beside the binary that ends in .txt), and reads its run log afterwards.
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
    """An Xvfb of our own on a free display number."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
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

    def __init__(self, display, folder=None, extra_env=None, with_programs=True):
        self.folder = folder or tempfile.mkdtemp(prefix="shadow-e2e-")
        if with_programs:
            source = os.path.dirname(BINARY)
            for name in os.listdir(source):
                if name.endswith(".txt") and name != "CMakeCache.txt":
                    shutil.copy(os.path.join(source, name), self.folder)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        if display:
            env["DISPLAY"] = display
        if os.environ.get("DEMO_PRELOAD"):
            env["LD_PRELOAD"] = os.environ["DEMO_PRELOAD"]  # a sanitizer build: see tests/CMakeLists.txt
        env.update(extra_env or {})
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

    def wait_for_window(self, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("the demo ended early: " + self.process.stderr.read())
            found = subprocess.run(["xdotool", "search", "--name", "^Shadow Volumes$"], env=self.tool_env(),
                                   capture_output=True, text=True).stdout.split()
            if found and self.log()[-1:] == ["<-> OpenGL Initiation Successful"]:
                self.window = found[0]
                self.xdotool("mousemove", "320", "240")
                self.xdotool("windowfocus", "--sync", self.window)
                return self.window
            time.sleep(0.1)
        raise AssertionError("no window appeared")

    def hold_key(self, key, seconds=0.3):
        # xdotool's "key" sends press and release at once: the program would never see it held.
        # The keys go to the focused window through XTEST, as a real keyboard's would.
        self.xdotool("keydown", key)
        time.sleep(seconds)
        subprocess.run(["xdotool", "keyup", key], env=self.tool_env(), capture_output=True)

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
        demo.hold_key("Escape")
        self.assertEqual(demo.wait(), 0)
        self.assertEqual(demo.log(), self.expected_start_log() + TEARDOWN_LOG)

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
