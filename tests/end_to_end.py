#!/usr/bin/env python3
"""The real demo binary on a real X server (Xvfb), driven with xdotool.

Usage: end_to_end.py PATH/TO/shadow-volumes

Each test runs the binary in a fresh working directory holding the files the program reads
(the two vertex-program texts beside the binary), and reads its run log afterwards.
"""
import ctypes
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

import tour_test  # the environment a program of the build runs in

BINARY = None
PROGRAM_TEXTS = ("shadow volume VP.txt", "lighting VP.txt", "hybrid volume VP.txt", "shadow volume VS.txt",
                 "shadow volume GS.txt", "captured volume VS.txt", "captured volume GS.txt", "scene VS.txt",
                 "flat VS.txt", "extrusion VS.txt", "line VS.txt", "colour FS.txt",
                 "text VS.txt", "text FS.txt")


def read_log_parts(path):
    """The parts of the expected run log, by name."""
    parts, name = {}, None
    with open(path) as f:
        for line in f.read().split("\n")[:-1]:
            if line.startswith("== "):
                name = line[3:]
                parts[name] = []
            elif name is not None:
                parts[name].append(line)
    return parts


LOG_PARTS = read_log_parts(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "start_up_log.txt"))
CREATE_LOG = LOG_PARTS["window created"]
EXTENSION_LOG = LOG_PARTS["extensions"]
NO_GEOMETRY_SHADERS = EXTENSION_LOG[:4] + ["<!> Geometry shaders unsupported!"]
START_LOG = LOG_PARTS["demo started"]
TEARDOWN_LOG = LOG_PARTS["window destroyed"] + LOG_PARTS["exiting"]
DRIVER_LINE = "<-> OpenGL: (renderer, version)"


WHITE, GREEN, RED = (255, 255, 255), (0, 255, 0), (255, 0, 0)


def text_line(pixels, baseline, colour):
    """The pixels of an overlay text line in its colour, in the rows above its baseline."""
    return {(x, y) for y in range(baseline - 16, baseline + 3) for x in range(640)
            if all(abs(c - e) < 40 for c, e in zip(pixels[y][x], colour))}


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XSelectionRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("xselectionrequest", XSelectionRequestEvent),
                ("xselection", XSelectionEvent), ("pad", ctypes.c_long * 24)]


class Xlib:
    """The few Xlib calls a window manager makes that xdotool has no command for."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                      ctypes.POINTER(XEvent)]
        self.x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        for name in ("XFlush", "XCloseDisplay", "XPending"):
            getattr(self.x, name).argtypes = [ctypes.c_void_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                               ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                               ctypes.c_ulong]
        self.x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                           ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open the display " + display)

    def close_request(self, window):
        """Asks the window to close, as the close box of its title bar does: WM_DELETE_WINDOW."""
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)

    def drop_file(self, window, path, timeout=30):
        """Drops the file on the window as a file manager's drag and drop ends there: the XDND
        protocol's enter, position and drop, the file's URI handed over as the selection when
        the window asks for it. True once the window has said it is finished."""
        atom = lambda name: self.x.XInternAtom(self.display, name, 0)
        source = self.x.XCreateSimpleWindow(self.display, self.x.XDefaultRootWindow(self.display), 0, 0, 1, 1, 0, 0, 0)
        selection, uri_list = atom(b"XdndSelection"), atom(b"text/uri-list")
        self.x.XSetSelectionOwner(self.display, selection, source, 0)

        def send(kind, *data):
            event = XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = atom(kind)
            event.xclient.format = 32
            for i, value in enumerate(data):
                event.xclient.data[i] = value
            self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
            self.x.XFlush(self.display)

        def answer(request):
            uri = ("file://" + urllib.parse.quote(path) + "\r\n").encode()
            self.x.XChangeProperty(self.display, request.requestor, request.property, request.target, 8, 0, uri,
                                   len(uri))
            event = XEvent()
            notify = event.xselection
            notify.type = 31  # SelectionNotify
            notify.requestor, notify.selection = request.requestor, request.selection
            notify.target, notify.property, notify.time = request.target, request.property, request.time
            self.x.XSendEvent(self.display, request.requestor, 0, 0, ctypes.byref(event))
            self.x.XFlush(self.display)

        def wait_for(kind):
            deadline = time.time() + timeout
            while time.time() < deadline:
                if not self.x.XPending(self.display):
                    time.sleep(0.01)
                    continue
                event = XEvent()
                self.x.XNextEvent(self.display, ctypes.byref(event))
                if event.xclient.type == 30:  # SelectionRequest
                    answer(event.xselectionrequest)
                elif event.xclient.type == 33 and event.xclient.message_type == atom(kind):
                    return True
            return False

        try:
            send(b"XdndEnter", source, 5 << 24, uri_list)
            send(b"XdndPosition", source, 0, 320 << 16 | 240, 0, atom(b"XdndActionCopy"))
            if not wait_for(b"XdndStatus"):
                return False
            send(b"XdndDrop", source, 0, 0)
            return wait_for(b"XdndFinished")
        finally:
            self.x.XDestroyWindow(self.display, source)
            self.x.XFlush(self.display)

    def focus_none(self):
        """Takes the keyboard focus from every window, as switching to another program does."""
        self.x.XSetInputFocus(self.display, 0, 0, 0)  # None, RevertToNone, CurrentTime
        self.x.XFlush(self.display)

    def __del__(self):
        if getattr(self, "display", None):
            self.x.XCloseDisplay(self.display)


class XServer:
    """An Xvfb of our own on a free display number, from SHADOW_TEST_DISPLAY_MIN to
    SHADOW_TEST_DISPLAY_MAX when they are set (machines shared by several test runs), else any.
    -noreset: by default the server starts afresh whenever its last client leaves, and refuses
    connections while it does, so a demo started right after the previous one ended could find
    no display."""

    def __init__(self, extra=()):
        low, high = os.environ.get("SHADOW_TEST_DISPLAY_MIN"), os.environ.get("SHADOW_TEST_DISPLAY_MAX")
        numbers = [None] if low is None and high is None else range(int(low or 0), int(high or 65535) + 1)
        for number in numbers:
            if number is not None and os.path.exists("/tmp/.X%d-lock" % number):
                continue
            read_end, write_end = os.pipe()
            self.process = subprocess.Popen(
                # -r: no auto-repeat, so a key held until the program has seen it gives one key-down.
                ["Xvfb", *([] if number is None else [":%d" % number]), "-displayfd", str(write_end), "-screen", "0",
                 "1024x768x24", "-nolisten", "tcp", "-noreset", "-r", *extra],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as pipe:
                started = pipe.readline().strip()
            if started:
                self.display = ":" + started
                return
            self.process.wait()
        raise RuntimeError("Xvfb did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Weston:
    """A Wayland compositor of our own: weston with its X11 backend, in a window on the given X
    server, with its own runtime folder (mode 0700, as Wayland requires). Its headless backend
    is no use: SDL 2.26 crashes in its Wayland start-up on a compositor without a seat."""

    def __init__(self, display, timeout=60):
        self.runtime = tempfile.mkdtemp(prefix="shadow-wayland-")  # made with mode 0700
        self.socket = "wayland-shadow-test"
        env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=self.runtime)
        env.pop("WAYLAND_DISPLAY", None)
        self.log = open(os.path.join(self.runtime, "weston.log"), "w+")
        # The pixman renderer keeps the compositor's own cost low on a loaded machine.
        self.process = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--socket=" + self.socket, "--width=800", "--height=600",
             "--use-pixman", "--no-config"], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + timeout
        while not os.path.exists(os.path.join(self.runtime, self.socket)):
            if self.process.poll() is not None or time.time() > deadline:
                self.log.seek(0)
                raise RuntimeError("weston did not start: " + self.log.read())
            time.sleep(0.1)
        self.environment = {"SDL_VIDEODRIVER": "wayland", "WAYLAND_DISPLAY": self.socket,
                            "XDG_RUNTIME_DIR": self.runtime}

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=20)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


def program_environment(display):
    """The environment a program of the build runs in, on the display given (or none)."""
    env = tour_test.environment()
    if display:
        env["DISPLAY"] = display
    return env


def rgb_pixels(path, width=640, height=480):
    """A picture's pixels as rows of (r, g, b), top row first, decoded by ImageMagick."""
    # A TGA stores the bottom row first; -auto-orient turns it the way it is seen.
    raw = subprocess.run(["convert", path, "-auto-orient", "rgb:-"], check=True, capture_output=True).stdout
    assert len(raw) == width * height * 3, path
    rows = (raw[y * width * 3:(y + 1) * width * 3] for y in range(height))
    return [list(zip(row[0::3], row[1::3], row[2::3])) for row in rows]


# The overlay's frame-rate line lies above this row; below it the demo's frame and the tour's
# picture at the same placement and technique agree to the pixel, overlay lines included.
BELOW_FRAME_RATE = 32


def differing_pixels(shot, picture):
    """How many pixels of two pictures differ below the frame-rate line."""
    return sum(1 for y in range(BELOW_FRAME_RATE, len(shot)) if shot[y] != picture[y]
               for a, b in zip(shot[y], picture[y]) if a != b)


def unused_display():
    """A display number no server has taken."""
    return next(":%d" % n for n in range(150, 1000)
                if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n))


class Demo:
    """One run of the demo in a scratch folder."""

    def __init__(self, display, prepare=None, environment=None, stdout=subprocess.PIPE, args=(), binary=None,
                 child=None):
        # The working folder holds nothing of the program's: it finds its texts beside itself.
        self.folder = tempfile.mkdtemp(prefix="shadow-e2e-")
        if prepare:
            prepare(self.folder)
        env = program_environment(display)
        env.update(environment or {})
        self.display = display
        self.env = env
        self.process = subprocess.Popen([binary or BINARY, *args], cwd=self.folder, env=env, stdout=stdout,
                                        stderr=subprocess.PIPE, preexec_fn=child, text=True)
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

    def hold_keys(self, keys, seen, timeout=30, release=True):
        """Holds the keys down until seen() says the program has acted on them, so that keys
        held together are seen together. The keys go to the focused window through XTEST, as a
        real keyboard's would."""
        for key in keys:
            self.xdotool("keydown", key)
        deadline = time.time() + timeout
        while time.time() < deadline and not seen():
            time.sleep(0.05)
        if not release:
            return
        for key in keys:
            subprocess.run(["xdotool", "keyup", key], env=self.tool_env(), capture_output=True)

    def drag(self, button, positions, while_held):
        """Holds the button while the pointer jumps to each absolute position in turn, as a
        tablet or a remote desktop moves it, and returns what while_held() gives before the
        button is let go."""
        self.xdotool("mousedown", str(button))
        for x, y in positions:
            time.sleep(0.05)  # most likely a frame of its own for each jump
            self.xdotool("mousemove", str(x), str(y))
        try:
            return while_held()
        finally:
            self.xdotool("mouseup", str(button))

    def press_escape(self):
        self.hold_keys(["Escape"], lambda: self.process.poll() is not None)

    def wait(self, timeout=20):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise
        self.stdout = self.process.stdout.read() if self.process.stdout else None
        self.stderr = self.process.stderr.read()
        return code

    def log(self):
        path = os.path.join(self.folder, "Error Log.txt")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            # The driver's line names whatever renderer runs the tests: its form is what is checked.
            return [DRIVER_LINE if re.fullmatch(r"<-> OpenGL: .+, [0-9]+\.[0-9]+.*", line) else line
                    for line in f.read().split("\n")[:-1]]

    def cleanup(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process.stdout:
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

    def start(self, display=True, **kwargs):
        demo = Demo(self.server.display if display is True else display, **kwargs)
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
                hints = subprocess.run(["xprop", "-id", window, "WM_CLASS", "WM_NORMAL_HINTS", "_MOTIF_WM_HINTS"],
                                       env=demo.tool_env(), capture_output=True, text=True).stdout
                self.assertIn('"OpenGL"', hints)
                # Told to the window manager: a fixed size, and only moving and closing.
                self.assertIn("minimum size: 640 by 480", hints)
                self.assertIn("maximum size: 640 by 480", hints)
                self.assertIn("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x1, 0x24,", hints)
                demo.process.send_signal(sig)  # SDL turns both into its quit event: a close request
                self.assertEqual(demo.wait(), 0)
                self.assertEqual(demo.log(), self.expected_start_log() + TEARDOWN_LOG)

    def test_the_close_box_ends_the_run_with_the_full_teardown(self):
        demo = self.start()
        window = demo.wait_for_window()
        Xlib(demo.display).close_request(int(window))
        self.assertEqual(demo.wait(), 0)
        self.assertEqual(demo.log(), self.expected_start_log() + TEARDOWN_LOG)

    def test_keys_held_while_the_window_loses_the_focus_are_released(self):
        placement = ["--time", "6000", "--light-y", "1.5", "--yaw", "40", "--pitch", "15"]
        demo = self.start(args=[*placement, "--paused"])
        window = demo.wait_for_window()
        pictures = self.tour_pictures(demo.folder, "tour", placement, ["cpu-zfail-one", "cpu-zpass-one"])
        # G (zPass where possible) acts in every frame it is held in, after F's row: while the
        # program holds G, F cannot bring zFail back. (Up would move the light a step a frame,
        # to a height that depends on the frame rate.)
        demo.hold_keys(["g", "F1"], lambda: "<-> Saved Screenshot: screen000.tga" in demo.log(), release=False)
        demo.xdotool("keyup", "F1")
        self.assertEqual(differing_pixels(self.screenshot_pixels(demo, "screen000.tga"), pictures["cpu-zpass-one"]), 0)
        Xlib(demo.display).focus_none()
        # With G still down, F and F1 sent to the window itself, which has no focus, until the
        # frame is zFail's: the program has let G go. (SDL hears of the lost focus a moment later.)
        differing, shots, deadline = None, 0, time.time() + 20
        while differing != 0 and time.time() < deadline:
            shots += 1
            name = "screen%03d.tga" % shots
            demo.xdotool("key", "--window", window, "f", "F1")
            while "<-> Saved Screenshot: " + name not in demo.log():
                self.assertLess(time.time(), deadline, "no " + name)
                time.sleep(0.05)
            differing = differing_pixels(self.screenshot_pixels(demo, name), pictures["cpu-zfail-one"])
        self.assertEqual(differing, 0)
        demo.xdotool("keyup", "g")
        demo.xdotool("windowfocus", "--sync", window)
        demo.press_escape()
        self.assertEqual(demo.wait(), 0)

    def test_escape_ends_the_run(self):
        demo = self.start()
        demo.wait_for_window()
        demo.press_escape()
        self.assertEqual(demo.wait(), 0)
        self.assertEqual(demo.log(), self.expected_start_log() + TEARDOWN_LOG)

    def screenshot_pixels(self, demo, name):
        return rgb_pixels(os.path.join(demo.folder, name))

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

        self.assertGreater(len(text_line(first, 48, WHITE)), 200)
        self.assertNotEqual(text_line(first, 48, WHITE), text_line(second, 48, WHITE))   # zPass now
        self.assertGreater(len(text_line(second, 68, GREEN)), 200)
        self.assertNotEqual(text_line(first, 68, GREEN), text_line(second, 68, GREEN))   # vertex program
        self.assertLess(len(text_line(first, 88, RED)), 20)
        self.assertGreater(len(text_line(second, 88, RED)), 200)                         # two-sided stencil

    def test_a_driver_without_the_extensions_runs_the_cpu_path_with_one_sided_stencil(self):
        # (environment, the extension lines, two-sided stencil offered, vertex programs offered,
        # geometry shaders offered)
        cases = {
            # A GL 1.5 driver, as indirect GLX (ssh -X) gives 1.4.
            "GL 1.5": ({"MESA_GL_VERSION_OVERRIDE": "1.5"}, NO_GEOMETRY_SHADERS, True, True, False),
            # Geometry shaders come with 3.2.
            "GL 3.1": ({"MESA_GL_VERSION_OVERRIDE": "3.1"}, NO_GEOMETRY_SHADERS, True, True, False),
            "GL 2.1": ({"MESA_GL_VERSION_OVERRIDE": "2.1"}, NO_GEOMETRY_SHADERS, True, True, False),
            # Without two-sided stencil Mesa reports a version below 2.0.
            "no two-sided stencil": (
                {"MESA_EXTENSION_OVERRIDE": "-GL_EXT_stencil_two_side"},
                ["<!> EXT_stencil_two_side unsupported!"] + NO_GEOMETRY_SHADERS[1:], False, True, False),
            "GL 1.5, neither": (
                {"MESA_GL_VERSION_OVERRIDE": "1.5",
                 "MESA_EXTENSION_OVERRIDE": "-GL_EXT_stencil_two_side -GL_ARB_vertex_program"},
                ["<!> EXT_stencil_two_side unsupported!", EXTENSION_LOG[1], "<!> ARB_vertex_program unsupported!",
                 EXTENSION_LOG[3], NO_GEOMETRY_SHADERS[4]],
                False, False, False),
            "everything": ({}, EXTENSION_LOG, True, True, True),
        }
        for case, (environment, extension_log, two_sided, vertex_program, geometry_shader) in cases.items():
            with self.subTest(case):
                demo = self.start(environment=environment)
                demo.wait_for_window()
                self.assertEqual(demo.log(), CREATE_LOG + extension_log + START_LOG)
                first = self.take_screenshot(demo, "screen000.tga")
                # 2 and V ask for two-sided stencil and vertex programs: only what the driver has.
                second = self.take_screenshot(demo, "screen001.tga", with_keys=("2", "v"))
                # H asks for the geometry shader: only where the driver has it.
                third = self.take_screenshot(demo, "screen002.tga", with_keys=("h",))
                demo.press_escape()
                self.assertEqual(demo.wait(), 0)
                self.assertEqual(demo.log()[-len(TEARDOWN_LOG):], TEARDOWN_LOG)
                self.assertEqual(len(text_line(second, 88, RED)) > 200, two_sided)
                self.assertEqual(text_line(first, 68, GREEN) != text_line(second, 68, GREEN), vertex_program)
                self.assertEqual(text_line(second, 68, GREEN) != text_line(third, 68, GREEN), geometry_shader)
                self.assertGreater(len(text_line(third, 68, GREEN)), 200)
                # The CPU path with one-sided stencil throws shadows on the walls: wall pixels
                # at about half the light, neither none nor everywhere.
                shadowed = sum(1 for row in first[100:] for (r, g, b) in row if r == g and 90 < b < 135 and b > 4 * r)
                self.assertGreater(shadowed, 1000)
                self.assertLess(shadowed, 640 * 380 // 2)

    def test_absolute_pointer_motion_during_a_held_button_turns_and_zooms_the_camera(self):
        scene = ["--time", "6000", "--light-y", "1.5"]
        demo = self.start(args=[*scene, "--paused"])  # the camera at yaw 0, pitch 0, distance 12
        demo.wait_for_window()  # the pointer rests at (320, 240) in the window
        # Yaw grows by half a degree per pixel to the right, pitch by half a degree per pixel
        # down; a right drag moves the camera 0.01 per pixel away, x playing no part.
        turned = self.tour_pictures(demo.folder, "turned", [*scene, "--yaw", "40", "--pitch", "15"],
                                    ["cpu-zfail-one"])["cpu-zfail-one"]
        moved_away = self.tour_pictures(demo.folder, "moved-away",
                                        [*scene, "--yaw", "40", "--pitch", "15", "--distance", "13.5"],
                                        ["cpu-zfail-one"])["cpu-zfail-one"]
        # Each shot is taken with the button still held, by a frame that has seen the last jump.
        # A left drag by (+80, +30) in absolute steps, x and y moving differently.
        shot = demo.drag(1, [(340, 250), (370, 262), (400, 270)],
                         lambda: self.take_screenshot(demo, "screen000.tga"))
        self.assertEqual(differing_pixels(shot, turned), 0)
        # Motion with no button held leaves the camera alone.
        demo.xdotool("mousemove", "100", "400")
        self.assertEqual(differing_pixels(self.take_screenshot(demo, "screen001.tga"), turned), 0)
        # A right drag 150 pixels down and 10 to the left.
        shot = demo.drag(3, [(120, 460), (90, 550)], lambda: self.take_screenshot(demo, "screen002.tga"))
        self.assertEqual(differing_pixels(shot, moved_away), 0)
        demo.press_escape()
        self.assertEqual(demo.wait(), 0)

    def test_on_a_wayland_compositor_the_demo_starts_draws_and_ends_cleanly(self):
        weston = Weston(self.server.display)
        self.addCleanup(weston.stop)
        demo = self.start(environment=weston.environment)
        deadline = time.time() + 60
        while demo.log()[-1:] != ["<-> OpenGL Initiation Successful"]:
            self.assertIsNone(demo.process.poll(), "the demo ended early")
            self.assertLess(time.time(), deadline, "no start-up: %r" % demo.log())
            time.sleep(0.1)
        # The swap interval was taken: no line says that swaps wait for the display. (Nor can
        # any line here show more: every driver on this machine, llvmpipe under Xvfb and under
        # weston alike, reports an interval of 0 whatever is asked, so a backend that said 0
        # without asking the driver would pass too. It needs a driver whose swaps can wait.)
        self.assertEqual(demo.log(), self.expected_start_log())
        # The frame as the compositor shows it, read back from weston's window on the X server.
        # (Keys pass through weston too, but whether its shell has given the new window the
        # keyboard focus by then is a matter of timing, so F1 is not relied on here.)
        compositor = demo.xdotool("search", "--class", "Weston Compositor").split()[0]
        deadline = time.time() + 60
        while True:
            shown = subprocess.run(["import", "-window", compositor, "-depth", "8", "rgb:-"], env=demo.tool_env(),
                                   capture_output=True).stdout
            pixels = [tuple(shown[i:i + 3]) for i in range(0, len(shown) - 2, 3)]
            lit = sum(1 for (r, g, b) in pixels if r == g and b > 200 and b > 4 * r)
            shadowed = sum(1 for (r, g, b) in pixels if r == g and 90 < b < 135 and b > 4 * r)
            if (lit > 50000 and shadowed > 1000) or time.time() > deadline:
                break
            time.sleep(0.5)
        self.assertGreater(lit, 50000)  # the room's lit walls
        self.assertGreater(shadowed, 1000)  # and the tori's shadows on them
        demo.process.send_signal(signal.SIGTERM)  # a close request, as on X11
        self.assertEqual(demo.wait(), 0, demo.stderr)
        self.assertEqual(demo.log(), self.expected_start_log() + TEARDOWN_LOG)

    def test_a_window_forced_to_another_size_centres_its_frame_and_f1_saves_only_a_frame_it_shows(self):
        demo = self.start()
        window = demo.wait_for_window()
        # A window manager that ignores the size hints, or another program, makes it larger.
        demo.xdotool("windowsize", window, "800", "600")
        deadline = time.time() + 30
        while True:
            shown = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], env=demo.tool_env(),
                                   capture_output=True).stdout
            drawn = {(i // 3 % 800, i // 3 // 800) for i in range(0, len(shown) - 2, 3) if shown[i:i + 3] != b"\0\0\0"}
            if len(shown) == 800 * 600 * 3 and drawn and min(drawn)[0] == 80 or time.time() > deadline:
                break
            time.sleep(0.2)
        # The frame in the middle, black around it.
        self.assertEqual((min(x for x, _ in drawn), max(x for x, _ in drawn)), (80, 719))
        self.assertEqual((min(y for _, y in drawn), max(y for _, y in drawn)), (60, 539))
        self.assertGreater(len(drawn), 640 * 480 * 9 // 10)
        # F1 saves that frame, overlay and all.
        shot = self.take_screenshot(demo, "screen000.tga")
        self.assertGreater(len(text_line(shot, 48, WHITE)), 200)
        self.assertGreater(sum(1 for row in shot for pixel in row if pixel != (0, 0, 0)), 640 * 480 * 9 // 10)
        # A window too small for the frame, then one that is not on the screen: F1 saves
        # nothing and the log says why. The key is sent to the window itself, which has no focus
        # while unmapped.
        cases = [("shrunk", lambda: demo.xdotool("windowsize", window, "1", "1"),
                  "<!> Screenshot not saved: the window shows only part of the frame"),
                 ("unmapped", lambda: demo.xdotool("windowunmap", "--sync", window),
                  "<!> Screenshot not saved: the window is minimised or hidden")]
        for case, force, reason in cases:
            with self.subTest(case):
                force()
                demo.xdotool("keydown", "--window", window, "F1")
                deadline = time.time() + 30
                while reason not in demo.log() and time.time() < deadline:
                    time.sleep(0.05)
                demo.xdotool("keyup", "--window", window, "F1")
                self.assertIn(reason, demo.log())
                self.assertEqual(sorted(name for name in os.listdir(demo.folder) if name.startswith("screen")),
                                 ["screen000.tga"])
        self.assertNotIn("<-> Saving screen001.tga", demo.log())
        demo.xdotool("windowmap", "--sync", window)
        demo.xdotool("windowsize", window, "640", "480")
        demo.xdotool("windowfocus", "--sync", window)
        demo.press_escape()
        self.assertEqual(demo.wait(), 0)
        self.assertEqual(demo.log()[-len(TEARDOWN_LOG):], TEARDOWN_LOG)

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
            # The working folder's text comes before the one beside the program.
            "rejected": ("lighting VP.txt", "!!ARBvp1.0\nMOV result.position, nonsense;\nEND\n"),
        }
        for case, (name, text) in cases.items():
            with self.subTest(case):
                def prepare(folder):
                    if text is not None:
                        with open(os.path.join(folder, name), "w") as f:
                            f.write(text)
                demo = self.start(prepare=prepare, binary=None if text else self.lone_binary())
                self.assertEqual(demo.wait(), 1)
                log = demo.log()
                self.assertNotIn("<-> Exiting...", log)
                self.assertEqual(log[-1], "<!> OpenGL Initiation failed")
                if text is None:
                    self.assertEqual(log[-2], "<-> Demo Initiation Successful")
                    self.assertEqual(demo.stdout.splitlines()[:2], self.not_found_lines(demo))
                else:
                    # The driver's error string follows on lines of its own.
                    at = log.index("<-> Demo Initiation Successful")
                    self.assertRegex(log[at + 1], r"^<!> Program error at position \d+ in lighting VP.txt$")
                    self.assertEqual(log[at + 2], "<!> Error String:")
                    self.assertGreater(len(log), at + 4)

    def test_anything_but_a_file_in_the_logs_place_loses_the_entries_but_not_their_echo(self):
        # A folder cannot be opened as a file, even by root; a FIFO would block an open until a
        # reader came; a link is never written through. Without its first vertex program the
        # start-up ends with error entries, which still reach standard output.
        def folder(path):
            os.mkdir(path)

        def fifo(path):
            os.mkfifo(path)

        def link(path):
            with open(path + " of someone else", "w") as f:
                f.write("their data\n")
            os.symlink(os.path.basename(path) + " of someone else", path)

        for make in (folder, fifo, link):
            with self.subTest(make.__name__):
                def prepare(folder):
                    make(os.path.join(folder, "Error Log.txt"))
                demo = self.start(prepare=prepare, binary=self.lone_binary())
                self.assertEqual(demo.wait(), 1)
                self.assertEqual(demo.stdout.splitlines(), self.not_found_lines(demo) + ["<!> OpenGL Initiation failed"])
                if make is link:
                    with open(os.path.join(demo.folder, "Error Log.txt of someone else")) as f:
                        self.assertEqual(f.read(), "their data\n")

    def test_standard_output_a_closed_pipe_stops_nothing(self):
        # The first error entry is echoed while the window is made; nobody reads the echo.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            demo = self.start(environment={"MESA_EXTENSION_OVERRIDE": "-GL_ARB_vertex_program"}, stdout=write_end)
        finally:
            os.close(write_end)
        demo.wait_for_window()
        self.assertIn("<!> ARB_vertex_program unsupported!", demo.log())
        demo.press_escape()
        self.assertEqual(demo.wait(), 0)
        self.assertEqual(demo.log()[-1], "<-> Exiting...")

    def test_hostile_surroundings_end_cleanly_with_the_log_complete(self):
        def closed(fd):
            return lambda: os.close(fd)

        def file_size_limit(limit):
            return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        shot = 18 + 640 * 480 * 4
        no_fonts = os.path.join(tempfile.mkdtemp(prefix="shadow-e2e-fonts-"), "fonts.conf")
        self.addCleanup(shutil.rmtree, os.path.dirname(no_fonts), True)
        with open(no_fonts, "w") as f:
            f.write('<?xml version="1.0"?>\n<fontconfig></fontconfig>\n')
        # (case, environment, in the child before it starts, whether F1 saves, what standard
        #  error says of the shot)
        cases = [
            # An error entry is echoed to standard output during start-up.
            ("closed stdout", {"MESA_EXTENSION_OVERRIDE": "-GL_ARB_vertex_program"}, closed(1), True, None),
            # The font's platform message goes to standard error.
            ("closed stderr", {"FONTCONFIG_FILE": no_fonts}, closed(2), True, None),
            ("a file-size limit", {}, file_size_limit(50000), False, "File too large"),
            # Only the close, which writes the last buffered bytes, fails.
            ("a limit one byte short of the shot", {}, file_size_limit(shot - 1), False, "File too large"),
        ]
        for case, environment, child, saved, reason in cases:
            with self.subTest(case):
                demo = self.start(environment=environment, child=child)
                demo.wait_for_window()
                outcome = ("<-> Saved Screenshot: screen000.tga" if saved
                           else "<!> Unable to write screenshot file screen000.tga")
                demo.hold_keys(["F1"], lambda: outcome in demo.log())
                demo.press_escape()
                self.assertEqual(demo.wait(), 0)
                log = demo.log()
                self.assertIn(outcome, log)
                self.assertEqual(log[-len(TEARDOWN_LOG):], TEARDOWN_LOG)
                path = os.path.join(demo.folder, "screen000.tga")
                if saved:
                    self.assertEqual(os.path.getsize(path), shot)
                else:
                    self.assertFalse(os.path.exists(path))
                    self.assertIn("Unable to write screenshot file screen000.tga: " + reason, demo.stderr)

    def test_a_lost_display_is_logged_before_the_process_ends(self):
        server = XServer()  # one of its own, to take away
        self.addCleanup(lambda: server.process.poll() is not None or server.stop())
        demo = Demo(server.display)
        self.addCleanup(demo.cleanup)
        demo.wait_for_window()
        server.stop()
        # Xlib ends the process once the window procedure has logged the loss.
        self.assertEqual(demo.wait(), 1)
        self.assertEqual(demo.log(), self.expected_start_log() + ["<!> Lost the connection to the display"])
        self.assertIn("<!> Lost the connection to the display", demo.stdout)

    def lone_binary(self):
        """A copy of the demo in a folder of its own, with no program texts beside it."""
        folder = tempfile.mkdtemp(prefix="shadow-lone-")
        self.addCleanup(shutil.rmtree, folder, True)
        return shutil.copy(BINARY, folder)

    def not_found_lines(self, demo):
        """What the loader says when no folder has a program text: the geometry shader's first
        (the path is then not offered), then the first vertex program's (the start-up ends)."""
        beside = os.path.realpath(os.path.dirname(demo.process.args[0]))
        data = os.path.normpath(os.path.join(beside, "..", "share", "shadow-volumes"))
        return ['Unable to open %s "%s": it is not in %s, %s or %s' % (kind, name, os.path.realpath(demo.folder),
                                                                      beside, data)
                for kind, name in (("shader", "shadow volume VS.txt"), ("vertex program", "shadow volume VP.txt"))]

    def test_the_exit_status_says_how_the_run_went(self):
        # The class's error entry, then the display's own reason, as standard error has it too.
        def failed_log(reason):
            return ["<!> Failed to register the window class", "<!> " + reason, "<!> Demo Initiation failed"]
        no_display = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
        version = r"^shadow-volumes \d+\.\d+\.\d+( \(git [0-9a-f]+\))?\n$"
        # (case, display, arguments, lone binary, standard output to /dev/full, exit status, check)
        cases = [
            ("a normal run ended by a tap of Escape", self.server.display, [], False, False, 0,
             lambda demo: self.assertEqual(demo.log(), self.expected_start_log() + TEARDOWN_LOG)),
            ("a missing program text", self.server.display, [], True, False, 1,
             lambda demo: self.assertEqual(demo.stdout.splitlines(),
                                           self.not_found_lines(demo) + ["<!> OpenGL Initiation failed"])),
            ("no display", None, [], False, False, 1,
             lambda demo: (self.assertEqual(demo.log(), failed_log(no_display)),
                           self.assertEqual(demo.stdout.splitlines(), failed_log(no_display)),
                           self.assertIn("platform: " + no_display + "\n", demo.stderr))),
            ("an unreachable display", unused_display(), [], False, False, 1,
             lambda demo: (self.assertEqual(demo.log(), failed_log("cannot open the display " + demo.display)),
                           self.assertIn("platform: cannot open the display " + demo.display + "\n", demo.stderr))),
            ("an unknown option", self.server.display, ["--colour", "red"], False, False, 2,
             lambda demo: (self.assertEqual(demo.stderr, "shadow-volumes: unknown option '--colour' (see --help)\n"),
                           self.assertEqual(demo.log(), []))),
            ("--help", None, ["--help"], False, False, 0,
             lambda demo: self.assertTrue(demo.stdout.startswith("Usage: shadow-volumes [options]\n"))),
            ("--version", None, ["--version"], False, False, 0,
             lambda demo: self.assertRegex(demo.stdout, version)),
            ("--help into a full disk", None, ["--help"], False, True, 1,
             lambda demo: self.assertIn("cannot write to standard output", demo.stderr)),
        ]
        for case, display, args, lone, full, status, check in cases:
            with self.subTest(case):
                output = open("/dev/full", "w") if full else subprocess.PIPE
                demo = self.start(display=display, args=args, binary=self.lone_binary() if lone else None, stdout=output)
                if full:
                    output.close()
                if status == 0 and not args:
                    demo.wait_for_window()
                    demo.xdotool("key", "Escape")  # pressed and released at once
                self.assertEqual(demo.wait(), status, demo.stderr)
                check(demo)


    def test_a_model_refused_or_interrupted_ends_the_start_up_as_documented(self):
        # Refused: exit 1, the reason in the run log and, with standard output thrown away, on
        # standard error as --help says.
        demo = self.start(args=["--mesh", "/dev/zero"], stdout=subprocess.DEVNULL)
        self.assertEqual(demo.wait(), 1)
        self.assertIn("Unable to load model /dev/zero: not a regular file\n", demo.stderr)
        self.assertIn("<!> Unable to load model /dev/zero: not a regular file", demo.log())
        # SIGTERM while the model loads: the load ends at once, the run within a second or so
        # and as any SIGTERM ends it, with exit status 0. The loader beside this copy of the demo
        # works for ever: only the wall clock's limit, 20 s, would end it.
        binary = self.lone_binary()
        for name in PROGRAM_TEXTS:
            shutil.copy(os.path.join(os.path.dirname(BINARY), name), os.path.dirname(binary))
        started = os.path.join(os.path.dirname(binary), "loader-started")
        loader = os.path.join(os.path.dirname(binary), "shadow-model-loader")
        with open(loader, "w") as f:
            f.write("#!/bin/sh\ntouch '%s'\nwhile :; do :; done\n" % started)
        os.chmod(loader, 0o755)

        def model(folder):
            with open(os.path.join(folder, "model.obj"), "w") as f:
                f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
        demo = self.start(args=["--mesh", "model.obj"], binary=binary, prepare=model)
        deadline = time.time() + 60
        while not os.path.exists(started) and time.time() < deadline:
            time.sleep(0.05)
        demo.process.send_signal(signal.SIGTERM)
        sent = time.time()
        self.assertEqual(demo.wait(timeout=30), 0, demo.stderr)
        self.assertLess(time.time() - sent, 10)
        log = demo.log()
        self.assertIn("<-> Unable to load model model.obj: the load was interrupted by SIGTERM", log)
        self.assertEqual(log[-len(TEARDOWN_LOG):], TEARDOWN_LOG)

    def test_a_model_dropped_on_the_window_takes_the_tori_place_and_a_refused_one_is_said(self):
        def files(folder):
            with open(os.path.join(folder, "box.obj"), "w") as f:
                f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                        "f 1 4 3 2\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\nf 5 6 7 8\n")
            with open(os.path.join(folder, "notes.txt"), "w") as f:
                f.write("not a model\n")
        demo = self.start(prepare=files)
        window = int(demo.wait_for_window())
        x = Xlib(demo.display)
        for name, line in (("box.obj", "<-> Loaded Model: %s, 12 triangles; edges 18 closed,"),
                           ("notes.txt", "<!> Unable to load model %s: ")):
            path = os.path.join(demo.folder, name)
            self.assertTrue(x.drop_file(window, path), name)
            deadline = time.time() + 60
            while not any(entry.startswith(line % path) for entry in demo.log()) and time.time() < deadline:
                time.sleep(0.05)
            self.assertTrue(any(entry.startswith(line % path) for entry in demo.log()), demo.log())
        demo.press_escape()
        self.assertEqual(demo.wait(), 0, demo.stderr)
        log = demo.log()
        self.assertIn("<-> Loading the dropped model " + os.path.join(demo.folder, "notes.txt"), log)
        self.assertEqual(log[-len(TEARDOWN_LOG):], TEARDOWN_LOG)

    def run_tour(self, tour, folder, *args):
        result = subprocess.run([tour, *args], cwd=folder, env=program_environment(None), capture_output=True,
                                text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)

    def tour_pictures(self, folder, out, placement, techniques):
        """The build's tour's pictures of the techniques at the placement, by technique."""
        self.run_tour(os.path.join(os.path.dirname(BINARY), "shadow-tour"), folder, *placement, "--techniques",
                      ",".join(techniques), "--out", out)
        return {technique: rgb_pixels(os.path.join(folder, out, technique + ".png")) for technique in techniques}

    def test_the_installed_programs_run_from_any_folder(self):
        build = os.path.dirname(BINARY)
        prefix, third = tempfile.mkdtemp(prefix="shadow-prefix-"), tempfile.mkdtemp(prefix="shadow-third-")
        self.addCleanup(shutil.rmtree, prefix, True)
        self.addCleanup(shutil.rmtree, third, True)
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
        installed = sorted(os.path.relpath(os.path.join(root, name), prefix)
                           for root, _, names in os.walk(prefix) for name in names)
        self.assertEqual(installed, ["bin/shadow-model-loader", "bin/shadow-tour", "bin/shadow-volumes"] +
                         ["share/shadow-volumes/" + name for name in sorted(PROGRAM_TEXTS)])
        # The vertex-program technique draws with two texts, the hybrid one with a third, the
        # geometry shader with two more and, one-sided, the captured volume's two.
        for tour, out in ((os.path.join(build, "shadow-tour"), "built"), (os.path.join(prefix, "bin/shadow-tour"), "installed")):
            self.run_tour(tour, third, "--techniques", "vp-zfail-two,hybrid-zfail-two,gs-zfail-one", "--out", out)
        for name in ("vp-zfail-two.png", "hybrid-zfail-two.png", "gs-zfail-one.png", "contact-sheet.png"):
            with open(os.path.join(third, "built", name), "rb") as built, open(os.path.join(third, "installed", name), "rb") as f:
                self.assertEqual(f.read(), built.read(), name)
        demo = self.start(binary=os.path.join(prefix, "bin/shadow-volumes"))
        demo.wait_for_window()  # to "OpenGL Initiation Successful"
        demo.press_escape()
        self.assertEqual(demo.wait(), 0)

    def test_opened_where_a_tour_picture_was_taken_the_demo_draws_that_picture(self):
        # A view over an additive frame, and a modulative frame of the third extrusion.
        for technique, view in (("cpu-zpass-two", ["--view", "volumes"]), ("gs-zfail-two-mod", [])):
            with self.subTest(technique):
                placement = ["--time", "6000", "--light-y", "1.5", "--yaw", "180", "--distance", "5", "--techniques",
                             technique, *view]
                demo = self.start(args=[*placement, "--paused"])
                demo.wait_for_window()
                shot = self.take_screenshot(demo, "screen000.tga")
                demo.press_escape()
                self.assertEqual(demo.wait(), 0)
                self.run_tour(os.path.join(os.path.dirname(BINARY), "shadow-tour"), demo.folder, *placement, "--out",
                              "tour")
                name = technique + ("-" + view[1] if view else "")
                picture = rgb_pixels(os.path.join(demo.folder, "tour", name + ".png"))
                self.assertEqual(differing_pixels(shot, picture), 0)
                # A picture, not an empty room: below the overlay, lit and shadowed walls, and the
                # view's tints.
                self.assertGreater(len({pixel for row in shot[120:] for pixel in row}), 100)
                if technique.endswith("-mod"):
                    # The overlay's line naming the method, in cyan: the frame is modulative.
                    cyan = sum(1 for row in shot[110:135] for pixel in row if pixel == (0, 255, 255))
                    self.assertGreater(cyan, 200)

if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
