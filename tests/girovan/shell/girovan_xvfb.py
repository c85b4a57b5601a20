#!/usr/bin/env python3
"""girovan under a real X server (Xvfb): the program as a user starts it, on a real window system.

    girovan_xvfb.py GIROVAN KERBOS PROJECT ARTIFACT_DIR

Starts GIROVAN with PROJECT as its argument under xvfb-run (QT_QPA_PLATFORM=xcb), with a HOME and
XDG_CONFIG_HOME of its own and a registry into which KERBOS registers the library. Then, by keys
sent through the X server: Go (F9), the structure view (Ctrl+Shift+V), a screenshot of the whole
screen (ARTIFACT_DIR/girovan-xvfb.png) and Save Output of the Results window, whose file must hold
the refractive indices: the output windows live inside the main window, where the X server cannot
see them, so the saved Results are the proof that Go filled them. Last the main window is closed
as its close box closes it, and the program must end by itself with status 0.

Exits 77 (skipped) when xvfb-run or a tool it needs is missing. Every wait polls against a
deadline; the whole run is bounded, and whatever was started is killed at the end.
"""

import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
TOOLS = ("xvfb-run", "Xvfb", "xauth", "xdotool", "xwininfo", "xwd")
SCREEN = "1280x1024x24"
# The whole run, Xvfb and the program included; each step has a share of it.
TOTAL_SECONDS = 150
# The splash window shows for 3 s; the start of the program and its component come on top.
START_SECONDS = 60
STEP_SECONDS = 30
INNER_FLAG = "--inside-x"


class Failure(Exception):
    pass


def skip(why):
    print(f"skipped: {why}")
    sys.exit(SKIP)


# --- Outside X: start Xvfb through xvfb-run and run this script again inside it -----------------

def run_under_xvfb(argv):
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        skip("missing " + ", ".join(missing))
    try:
        import PIL  # noqa: F401  (the screenshot's PNG)
    except ImportError:
        skip("python3-pil is missing")
    command = ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN}", sys.executable, os.path.abspath(__file__),
               INNER_FLAG] + argv
    # A session of its own, so that Xvfb and the program go with it when time runs out or the
    # test runner stops this script.
    process = subprocess.Popen(command, start_new_session=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        return process.wait(timeout=TOTAL_SECONDS)
    except subprocess.TimeoutExpired:
        print(f"FAILED: the run took more than {TOTAL_SECONDS} s", file=sys.stderr)
        return 1
    finally:
        if process.poll() is None:
            kill_group(process)


def kill_group(process):
    for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            continue


# --- Inside X ------------------------------------------------------------------------------------

def tool(*args, timeout=10):
    """Runs an X tool; its stdout, or None when it failed."""
    try:
        done = subprocess.run(list(args), capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout if done.returncode == 0 else None


def visible_windows(pattern):
    """The ids of the mapped windows whose name matches the regular expression."""
    out = tool("xdotool", "search", "--onlyvisible", "--name", pattern)
    return [int(line) for line in out.split()] if out else []


def window_names():
    """The names of every named window, for the messages of a failure."""
    out = tool("xwininfo", "-root", "-tree") or ""
    return sorted(set(re.findall(r'^\s+0x[0-9a-f]+ "([^"]*)"', out, re.MULTILINE)))


class Session:
    def __init__(self, girovan, kerbos, project, artifacts):
        self.girovan = girovan
        self.kerbos = kerbos
        self.project = project
        self.artifacts = artifacts
        self.home = tempfile.mkdtemp(prefix="girovan-xvfb-")
        self.process = None
        self.log = None

    def environment(self):
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            "KERBOS_REGISTRY_DIR": os.path.join(self.home, "registry"),
            "QT_QPA_PLATFORM": "xcb",
        })
        # Nothing of a desktop the machine may have: no platform theme, no accessibility bus.
        for name in ("QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_ACCESSIBILITY"):
            env.pop(name, None)
        env["NO_AT_BRIDGE"] = "1"
        # A sanitized build: the desktop libraries' own allocations kept to the end are not leaks
        # of the program (the file names only libraries outside the project).
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "girovan_xvfb.lsan.supp")
        env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS", ""), f"suppressions={suppressions}"]))
        return env

    def start(self):
        env = self.environment()
        os.makedirs(env["XDG_CONFIG_HOME"])
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        registered = subprocess.run([self.kerbos, "register"], env=env, capture_output=True, text=True,
                                    timeout=STEP_SECONDS)
        if registered.returncode != 0:
            raise Failure(f"kerbos register failed: {registered.stderr.strip()}")
        self.log = open(os.path.join(self.home, "girovan.log"), "w+")
        self.process = subprocess.Popen([self.girovan, self.project], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def program_output(self):
        if self.log is None:
            return ""
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-4000:]

    def wait_for(self, what, probe, seconds):
        """Polls probe() until it gives something true; fails when the program ends or time is up."""
        deadline = time.monotonic() + seconds
        while True:
            found = probe()
            if found:
                return found
            if self.process.poll() is not None:
                raise Failure(f"girovan ended (status {self.process.returncode}) while waiting for {what}")
            if time.monotonic() > deadline:
                raise Failure(f"no {what} after {seconds} s; windows: {window_names()}")
            time.sleep(0.2)

    def wait_for_window(self, pattern, what, seconds=STEP_SECONDS):
        return self.wait_for(what, lambda: visible_windows(pattern), seconds)[0]

    def keys(self, window, *keys):
        """Gives `window` the keyboard focus, then types `keys` as a keyboard would (XTEST)."""
        tool("xdotool", "windowfocus", "--sync", str(window))
        if tool("xdotool", "key", "--clearmodifiers", "--delay", "50", *keys) is None:
            raise Failure(f"xdotool could not send {keys}")

    def type_text(self, window, text):
        tool("xdotool", "windowfocus", "--sync", str(window))
        if tool("xdotool", "type", "--delay", "20", text) is None:
            raise Failure(f"xdotool could not type {text!r}")

    def quiet_for(self, seconds, pattern, what):
        """Waits until no window matching `pattern` (a calculation's progress dialog) has been seen
        for `seconds`."""
        deadline = time.monotonic() + STEP_SECONDS
        calm_since = time.monotonic()
        while time.monotonic() - calm_since < seconds:
            if visible_windows(pattern):
                calm_since = time.monotonic()
            if self.process.poll() is not None:
                raise Failure(f"girovan ended (status {self.process.returncode}) during {what}")
            if time.monotonic() > deadline:
                raise Failure(f"{what} did not end within {STEP_SECONDS} s; windows: {window_names()}")
            time.sleep(0.2)

    def screenshot(self, name):
        os.makedirs(self.artifacts, exist_ok=True)
        raw = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, timeout=STEP_SECONDS)
        if raw.returncode != 0:
            raise Failure("xwd could not read the screen")
        path = os.path.join(self.artifacts, name)
        xwd_to_png(raw.stdout, path)
        return path

    def close(self, window):
        """Asks the window to close as its close box does, then waits for the program to end."""
        send_delete_window(window)
        try:
            return self.process.wait(timeout=STEP_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure(f"girovan did not end within {STEP_SECONDS} s of closing its main window; "
                          f"windows: {window_names()}")

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            kill_group(self.process)
        if self.log is not None:
            self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


def xwd_to_png(data, path):
    """An XWD screen dump (TrueColor, 24 or 32 bits a pixel, as Xvfb gives it) as a PNG file."""
    from PIL import Image

    header = struct.unpack(">25I", data[:100])
    header_size, version = header[0], header[1]
    if version != 7:
        raise Failure(f"xwd wrote a dump of version {version}")
    width, height = header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    ncolors = header[19]
    pixels = data[header_size + 12 * ncolors:]
    if bits_per_pixel == 32:
        mode = "BGRX" if byte_order == 0 else "XRGB"
    elif bits_per_pixel == 24:
        mode = "BGR" if byte_order == 0 else "RGB"
    else:
        raise Failure(f"xwd wrote {bits_per_pixel} bits a pixel")
    if len(pixels) < bytes_per_line * height:
        raise Failure("the xwd dump is cut short")
    image = Image.frombuffer("RGB", (width, height), pixels, "raw", mode, bytes_per_line, 1)
    image.save(path)
    # A screen of one colour means that nothing was drawn.
    extrema = image.getextrema()
    if all(low == high for low, high in extrema):
        raise Failure(f"the screenshot {path} is of one colour")


def colour_counts(path):
    """The numbers of black pixels and of strongly red pixels in a picture."""
    from PIL import Image

    with Image.open(path) as image:
        pixels = list(image.convert("RGB").getdata())
    black = sum(1 for r, g, b in pixels if r < 16 and g < 16 and b < 16)
    red = sum(1 for r, g, b in pixels if r > 160 and g < 80 and b < 80)
    return black, red


def structure_view_drawn(before, after):
    """Whether `after` shows a structure view that `before` does not: a canvas (black, about
    500 x 400 pixels at the window's first size) with atoms drawn on it."""
    black_before, red_before = colour_counts(before)
    black_after, red_after = colour_counts(after)
    return black_after - black_before > 40000 and red_after - red_before > 300


def send_delete_window(window):
    """WM_DELETE_WINDOW to `window`: what a window manager sends when the close box is pressed."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        # XEvent is a union padded to 24 longs.
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = xlib.XOpenDisplay(None)
    if not display:
        raise Failure("cannot open the X display to close the window")
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise Failure("XSendEvent refused WM_DELETE_WINDOW")
        xlib.XFlush(display)
    finally:
        xlib.XCloseDisplay(display)


def run_inside_x(girovan, kerbos, project, artifacts):
    # Stopped from outside: the finally below still ends the program.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    session = Session(girovan, kerbos, project, os.path.abspath(artifacts))
    title = re.escape(os.path.basename(project)) + " - Girovan"
    try:
        session.start()
        # The splash window first; the main window shows as it goes, and the project given on the
        # command line then puts its file name into the title.
        main = session.wait_for_window(f"^{title}$", f'main window "{title}"', START_SECONDS)
        # Without a window manager the window keeps its first size: the whole screen for the picture.
        tool("xdotool", "windowmove", "--sync", str(main), "0", "0")
        tool("xdotool", "windowsize", "--sync", str(main), "1280", "1024")
        if visible_windows("^Girovan$"):
            raise Failure("a message box came up while the project was opened")

        session.keys(main, "F9")
        # Go may show a progress dialog; it has gone, and no message box has come, before going on.
        session.quiet_for(2.0, "^Go$", "Go")
        if visible_windows("^Girovan$"):
            raise Failure("Go gave a message box; windows: " + str(window_names()))

        # The structure view is a window inside the main window, which the X server does not list:
        # it is seen on the screen instead, as its black canvas with the red balls of the oxygens,
        # neither of which the windows before it show.
        before = session.screenshot("girovan-xvfb-before-view.png")
        session.keys(main, "ctrl+shift+v")
        session.wait_for("the structure view on the screen",
                         lambda: structure_view_drawn(before, session.screenshot("girovan-xvfb.png")),
                         STEP_SECONDS)
        print(f"screenshot: {os.path.join(session.artifacts, 'girovan-xvfb.png')}")

        # File > Save Output (Ctrl+I) with "Save Results" ticked: the notice, then the save dialog.
        saved = os.path.join(session.home, "results.rtf")
        session.keys(main, "ctrl+i")
        select = session.wait_for_window("^Select File$", 'dialog "Select File"')
        session.keys(select, "Tab", "space", "Return")
        notice = session.wait_for_window("^Girovan$", 'notice " Enter file name for Results data" '
                                         "(Save Output offers no Results window to save)")
        session.keys(notice, "Return")
        dialog = session.wait_for_window("^Save As$", 'dialog "Save As"')
        session.keys(dialog, "ctrl+a")
        session.type_text(dialog, saved)
        session.keys(dialog, "Return")
        session.wait_for(f"Results file {saved}", lambda: os.path.exists(saved) and os.path.getsize(saved) > 0,
                         STEP_SECONDS)
        session.wait_for("the end of the save", lambda: not visible_windows("^(Select File|Save As)$"),
                         STEP_SECONDS)
        with open(saved, encoding="latin-1") as results:
            text = results.read()
        for expected in ("REFRACTIVE INDICES", "OPTICAL ROTATORY POWER"):
            if expected not in text:
                raise Failure(f"the saved Results window has no \"{expected}\"")

        status = session.close(main)
        if status != 0:
            raise Failure(f"girovan ended with status {status}")
        print("girovan under Xvfb: opened the project, ran Go, saved its Results and ended")
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        try:
            session.screenshot("girovan-xvfb-failure.png")
        except Exception:  # noqa: BLE001  (the failure itself is what matters)
            pass
        output = session.program_output()
        if output:
            print("girovan's output:\n" + output, file=sys.stderr)
        return 1
    finally:
        session.stop()


def main():
    args = sys.argv[1:]
    if args and args[0] == INNER_FLAG:
        if len(args) != 5:
            sys.exit("usage error")
        sys.exit(run_inside_x(*args[1:]))
    if len(args) != 4:
        sys.exit(__doc__)
    for path in args[:3]:
        if not os.path.exists(path):
            print(f"FAILED: {path} does not exist", file=sys.stderr)
            sys.exit(1)
    sys.exit(run_under_xvfb(args))


if __name__ == "__main__":
    main()
