"""Runs the editor binary in a private Xvfb and drives it through the X server.

Everything goes through one Xlib connection (ctypes onto libX11, libXtst and
libXdamage): XTest for mouse and keyboard input, the Damage extension to count
the frames the program presents, XGetImage for its pixels. Waiting is always
for an outcome with a deadline, never for a fixed time.
"""

import ctypes
import os
import select
import signal
import struct
import subprocess
import tempfile
import time
import zlib

# Generous: llvmpipe under a parallel ctest run can be slow to start.
DEADLINE = 30.0

# ---------------------------------------------------------------------------
# Xlib through ctypes

Window = ctypes.c_ulong
Atom = ctypes.c_ulong
KeySym = ctypes.c_ulong


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", Window),
        ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


class XImageFuncs(ctypes.Structure):
    _fields_ = [(name, ctypes.c_void_p) for name in (
        "create_image", "destroy_image", "get_pixel", "put_pixel", "sub_image", "add_pixel")]


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
        ("obdata", ctypes.c_void_p), ("f", XImageFuncs),
    ]


class XClientMessageData(ctypes.Union):
    _fields_ = [("b", ctypes.c_char * 20), ("s", ctypes.c_short * 10), ("l", ctypes.c_long * 5)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
        ("window", Window), ("message_type", Atom),
        ("format", ctypes.c_int), ("data", XClientMessageData),
    ]


class XErrorEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("display", ctypes.c_void_p),
        ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
        ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
        ("minor_code", ctypes.c_ubyte),
    ]


class XAnyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p), ("window", Window)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xany", XAnyEvent), ("xclient", XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


_x11 = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")
_xdamage = ctypes.CDLL("libXdamage.so.1")

_dpy = ctypes.c_void_p


def _proto(lib, name, restype, *argtypes):
    fn = getattr(lib, name)
    fn.restype = restype
    fn.argtypes = list(argtypes)
    return fn


XOpenDisplay = _proto(_x11, "XOpenDisplay", _dpy, ctypes.c_char_p)
XCloseDisplay = _proto(_x11, "XCloseDisplay", ctypes.c_int, _dpy)
XDefaultRootWindow = _proto(_x11, "XDefaultRootWindow", Window, _dpy)
XQueryTree = _proto(_x11, "XQueryTree", ctypes.c_int, _dpy, Window, ctypes.POINTER(Window),
                    ctypes.POINTER(Window), ctypes.POINTER(ctypes.POINTER(Window)),
                    ctypes.POINTER(ctypes.c_uint))
XFree = _proto(_x11, "XFree", ctypes.c_int, ctypes.c_void_p)
XGetWindowAttributes = _proto(_x11, "XGetWindowAttributes", ctypes.c_int, _dpy, Window,
                              ctypes.POINTER(XWindowAttributes))
XInternAtom = _proto(_x11, "XInternAtom", Atom, _dpy, ctypes.c_char_p, ctypes.c_int)
XGetAtomName = _proto(_x11, "XGetAtomName", ctypes.c_void_p, _dpy, Atom)
XGetWindowProperty = _proto(_x11, "XGetWindowProperty", ctypes.c_int, _dpy, Window, Atom,
                            ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
                            ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                            ctypes.POINTER(ctypes.c_void_p))
XGetImage = _proto(_x11, "XGetImage", ctypes.POINTER(XImage), _dpy, ctypes.c_ulong, ctypes.c_int,
                   ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int)
XSendEvent = _proto(_x11, "XSendEvent", ctypes.c_int, _dpy, Window, ctypes.c_int, ctypes.c_long,
                    ctypes.POINTER(XEvent))
XNextRequest = _proto(_x11, "XNextRequest", ctypes.c_ulong, _dpy)
XSync = _proto(_x11, "XSync", ctypes.c_int, _dpy, ctypes.c_int)
XSetInputFocus = _proto(_x11, "XSetInputFocus", ctypes.c_int, _dpy, Window, ctypes.c_int,
                        ctypes.c_ulong)
XKeysymToKeycode = _proto(_x11, "XKeysymToKeycode", ctypes.c_ubyte, _dpy, KeySym)
XStringToKeysym = _proto(_x11, "XStringToKeysym", KeySym, ctypes.c_char_p)
XKeycodeToKeysym = _proto(_x11, "XKeycodeToKeysym", KeySym, _dpy, ctypes.c_ubyte, ctypes.c_int)
XAutoRepeatOff = _proto(_x11, "XAutoRepeatOff", ctypes.c_int, _dpy)
XConnectionNumber = _proto(_x11, "XConnectionNumber", ctypes.c_int, _dpy)
XPending = _proto(_x11, "XPending", ctypes.c_int, _dpy)
XNextEvent = _proto(_x11, "XNextEvent", ctypes.c_int, _dpy, ctypes.POINTER(XEvent))
XTranslateCoordinates = _proto(_x11, "XTranslateCoordinates", ctypes.c_int, _dpy, Window, Window,
                               ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                               ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window))

_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, _dpy, ctypes.POINTER(XErrorEvent))
XSetErrorHandler = _proto(_x11, "XSetErrorHandler", ctypes.c_void_p, _ErrorHandler)

XTestQueryExtension = _proto(_xtst, "XTestQueryExtension", ctypes.c_int, _dpy,
                             *([ctypes.POINTER(ctypes.c_int)] * 4))
XTestFakeMotionEvent = _proto(_xtst, "XTestFakeMotionEvent", ctypes.c_int, _dpy, ctypes.c_int,
                              ctypes.c_int, ctypes.c_int, ctypes.c_ulong)
XTestFakeButtonEvent = _proto(_xtst, "XTestFakeButtonEvent", ctypes.c_int, _dpy, ctypes.c_uint,
                              ctypes.c_int, ctypes.c_ulong)
XTestFakeKeyEvent = _proto(_xtst, "XTestFakeKeyEvent", ctypes.c_int, _dpy, ctypes.c_uint,
                           ctypes.c_int, ctypes.c_ulong)

XDamageQueryExtension = _proto(_xdamage, "XDamageQueryExtension", ctypes.c_int, _dpy,
                               ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int))
XDamageQueryVersion = _proto(_xdamage, "XDamageQueryVersion", ctypes.c_int, _dpy,
                             ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int))
XDamageCreate = _proto(_xdamage, "XDamageCreate", ctypes.c_ulong, _dpy, ctypes.c_ulong, ctypes.c_int)
XDamageSubtract = _proto(_xdamage, "XDamageSubtract", None, _dpy, ctypes.c_ulong, ctypes.c_ulong,
                         ctypes.c_ulong)
XDamageDestroy = _proto(_xdamage, "XDamageDestroy", None, _dpy, ctypes.c_ulong)

IS_VIEWABLE = 2
ZPIXMAP = 2
ALL_PLANES = 0xFFFFFFFFFFFFFFFF
CLIENT_MESSAGE = 33
REVERT_TO_PARENT = 2
DAMAGE_REPORT_NON_EMPTY = 3
DAMAGE_NOTIFY = 0

# Xlib's default error handler exits the process; a window that goes away
# between two requests must only fail the request.
_x_errors = []


@_ErrorHandler
def _record_x_error(_display, event):
    _x_errors.append(event.contents.error_code)
    return 0


XSetErrorHandler(_record_x_error)


class HarnessError(AssertionError):
    pass


def _die_with_parent():
    # A harness killed by a ctest timeout takes Xvfb and the program with it.
    libc = ctypes.CDLL(None)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def wait_until(what, predicate, deadline=DEADLINE, interval=0.01):
    """Polls predicate until it returns a true value, which is returned."""
    end = time.monotonic() + deadline
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise HarnessError("timed out waiting for " + what)
        time.sleep(interval)


def clean_env(display=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    if display is not None:
        env["DISPLAY"] = display
    return env


# ---------------------------------------------------------------------------
# The X server


class Xvfb:
    """A private Xvfb on the first free display (-displayfd), with one client
    connection of the harness's own."""

    def __init__(self, extra_args=(), logdir=None):
        self._tmp = tempfile.TemporaryDirectory(prefix="velkor-xvfb-")
        self.log_path = os.path.join(logdir or self._tmp.name, "xvfb.log")
        read_fd, write_fd = os.pipe()
        try:
            with open(self.log_path, "wb") as log:
                self.proc = subprocess.Popen(
                    # -noreset: when its last client leaves, a server resets and
                    # refuses connections for a moment; a test may connect just then.
                    ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", "-noreset", *extra_args],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_fd,),
                    preexec_fn=_die_with_parent)
        finally:
            os.close(write_fd)
        self.dpy = None
        try:
            self.display = ":" + self._read_display_number(read_fd)
        finally:
            os.close(read_fd)

    def _read_display_number(self, fd):
        data = b""
        end = time.monotonic() + DEADLINE
        while not data.endswith(b"\n"):
            remaining = end - time.monotonic()
            if remaining <= 0:
                self.close()
                raise HarnessError("Xvfb did not report its display")
            ready, _, _ = select.select([fd], [], [], remaining)
            if ready:
                chunk = os.read(fd, 64)
                if not chunk:
                    self.close()
                    raise HarnessError("Xvfb exited at start:\n" + self.log())
                data += chunk
        return data.decode().strip()

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def connect(self):
        """The harness's own connection: input, pictures, properties."""
        if self.dpy is None:
            self.dpy = XOpenDisplay(self.display.encode())
            if not self.dpy:
                raise HarnessError("cannot connect to " + self.display)
            if not XTestQueryExtension(self.dpy, *(ctypes.byref(ctypes.c_int()) for _ in range(4))):
                raise HarnessError("no XTEST on " + self.display)
            event_base, error_base = ctypes.c_int(), ctypes.c_int()
            if not XDamageQueryExtension(self.dpy, ctypes.byref(event_base), ctypes.byref(error_base)):
                raise HarnessError("no DAMAGE on " + self.display)
            major, minor = ctypes.c_int(1), ctypes.c_int(1)
            XDamageQueryVersion(self.dpy, ctypes.byref(major), ctypes.byref(minor))
            self.damage_event = event_base.value + DAMAGE_NOTIFY
            # Held keys must never repeat while a slow frame is drawn.
            XAutoRepeatOff(self.dpy)
            XSync(self.dpy, 0)
        return self.dpy

    def close(self):
        # The connection goes first: Xlib exits the process on a lost server.
        if self.dpy is not None:
            XCloseDisplay(self.dpy)
            self.dpy = None
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- windows and properties

    def atom(self, name):
        return XInternAtom(self.connect(), name.encode(), 0)

    def viewable_top_windows(self):
        dpy = self.connect()
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not XQueryTree(dpy, XDefaultRootWindow(dpy), ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if children:
            XFree(children)
        viewable = []
        for w in windows:
            attrs = self.attributes(w)
            if attrs is not None and attrs.map_state == IS_VIEWABLE:
                viewable.append(w)
        return viewable

    def attributes(self, window):
        attrs = XWindowAttributes()
        errors = len(_x_errors)
        if not XGetWindowAttributes(self.connect(), window, ctypes.byref(attrs)) or len(_x_errors) > errors:
            return None
        return attrs

    def property(self, window, name):
        """(type name, format, items) of a window property, or None if it is unset.
        Format-32 items come as ints, format-8 items as bytes."""
        dpy = self.connect()
        actual_type, actual_format = Atom(), ctypes.c_int()
        nitems, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = XGetWindowProperty(dpy, window, self.atom(name), 0, 1 << 24, 0, 0,
                                    ctypes.byref(actual_type), ctypes.byref(actual_format),
                                    ctypes.byref(nitems), ctypes.byref(after), ctypes.byref(data))
        if status != 0 or actual_type.value == 0:
            if data:
                XFree(data)
            return None
        n = nitems.value
        if actual_format.value == 8:
            items = ctypes.string_at(data, n)
        elif actual_format.value == 16:
            items = [v for v in ctypes.cast(data, ctypes.POINTER(ctypes.c_short))[:n]]
        else:
            # Format 32 arrives as C longs.
            items = [v & 0xFFFFFFFF for v in ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:n]]
        XFree(data)
        return self.atom_name(actual_type.value), actual_format.value, items

    def atom_name(self, atom):
        ptr = XGetAtomName(self.connect(), atom)
        name = ctypes.string_at(ptr).decode()
        XFree(ptr)
        return name


# ---------------------------------------------------------------------------
# The program


class App:
    """The editor binary started in a working directory on an Xvfb. Its
    standard output and error go to files outside the working directory."""

    def __init__(self, binary, cwd, display=None, xvfb=None):
        self.binary = binary
        self.cwd = cwd
        self.xvfb = xvfb
        self.window = None
        self._damage = None
        self._logdir = tempfile.TemporaryDirectory(prefix="velkor-app-")
        self.stdout_path = os.path.join(self._logdir.name, "stdout")
        self.stderr_path = os.path.join(self._logdir.name, "stderr")
        if display is None and xvfb is not None:
            display = xvfb.display
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([binary], cwd=cwd, env=clean_env(display),
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                         preexec_fn=_die_with_parent)

    # --- console and exit

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def wait_exit(self, deadline=DEADLINE):
        try:
            return self.proc.wait(timeout=deadline)
        except subprocess.TimeoutExpired:
            raise HarnessError("the program did not exit; stderr:\n" + self.stderr().decode(errors="replace"))

    def wait_stdout(self, expected, deadline=DEADLINE):
        """Waits until standard output holds exactly `expected` (bytes)."""
        return self._wait_stream("stdout", self.stdout, expected, deadline)

    def wait_stderr(self, expected, deadline=DEADLINE):
        return self._wait_stream("stderr", self.stderr, expected, deadline)

    def _wait_stream(self, name, read, expected, deadline):
        end = time.monotonic() + deadline
        while True:
            got = read()
            if got == expected:
                return
            exited = self.proc.poll() is not None
            if not expected.startswith(got) or time.monotonic() > end or exited:
                got = read()
                if got == expected:
                    return
                raise HarnessError("%s is %r, expected %r" % (name, got, expected))
            time.sleep(0.01)

    def close(self):
        """Kills the program if it still runs; always safe to call."""
        if self._damage is not None and self.xvfb is not None and self.xvfb.dpy is not None:
            XDamageDestroy(self.xvfb.dpy, self._damage)
            XSync(self.xvfb.dpy, 0)
            self._damage = None
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._logdir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _check_running(self, what):
        if self.proc.poll() is not None:
            raise HarnessError("the program exited with %d while waiting for %s; stderr:\n%s"
                               % (self.proc.returncode, what, self.stderr().decode(errors="replace")))

    # --- the window

    def wait_window(self):
        """Waits for the program's window and for it to present frames of the
        frame loop, and gives it the input focus as a window manager would."""
        def find():
            self._check_running("its window")
            windows = self.xvfb.viewable_top_windows()
            return windows[0] if len(windows) == 1 else None
        self.window = wait_until("the program's window", find)
        dpy = self.xvfb.connect()
        self._damage = XDamageCreate(dpy, self.window, DAMAGE_REPORT_NON_EMPTY)
        XSetInputFocus(dpy, self.window, REVERT_TO_PARENT, 0)
        XSync(dpy, 0)
        # GLFW presents the new window once before the loop starts; three
        # presents after this point mean the loop has drawn a whole frame.
        self.wait_frames(3)
        return self.window

    def wait_frames(self, count, deadline=DEADLINE):
        """Waits until the program has presented `count` frames that it began
        drawing after this call; 2 frames mean at least one whole frame has
        seen everything the harness sent before."""
        dpy = self.xvfb.connect()
        fd = XConnectionNumber(dpy)
        event = XEvent()
        # Damage reported before the subtraction below is stale; the events
        # carry the serial of the last request that the server had processed.
        start = XNextRequest(dpy)
        XDamageSubtract(dpy, self._damage, 0, 0)
        XSync(dpy, 0)
        seen = 0
        end = time.monotonic() + deadline
        while seen < count:
            while XPending(dpy):
                XNextEvent(dpy, ctypes.byref(event))
                if event.type == self.xvfb.damage_event and event.xany.serial >= start:
                    seen += 1
                    XDamageSubtract(dpy, self._damage, 0, 0)
            XSync(dpy, 0)
            if seen >= count or XPending(dpy):
                continue
            self._check_running("a frame")
            remaining = end - time.monotonic()
            if remaining <= 0:
                raise HarnessError("no frame presented in time")
            select.select([fd], [], [], min(remaining, 0.05))

    def size(self):
        attrs = self.xvfb.attributes(self.window)
        return attrs.width, attrs.height

    def image(self):
        """The window's pixels as (width, height, rows of (r, g, b) tuples)."""
        dpy = self.xvfb.connect()
        width, height = self.size()
        img = XGetImage(dpy, self.window, 0, 0, width, height, ALL_PLANES, ZPIXMAP)
        if not img:
            raise HarnessError("XGetImage failed")
        try:
            im = img.contents
            if im.bits_per_pixel != 32:
                raise HarnessError("unexpected %d bits per pixel" % im.bits_per_pixel)
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            shifts = [(m, (m & -m).bit_length() - 1) for m in (im.red_mask, im.green_mask, im.blue_mask)]
            order = "<" if im.byte_order == 0 else ">"
            rows = []
            for y in range(im.height):
                line = struct.unpack_from(order + "%dI" % im.width, raw, y * im.bytes_per_line)
                rows.append([tuple((p & m) >> s for m, s in shifts) for p in line])
            return im.width, im.height, rows
        finally:
            ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(XImage))(img.contents.f.destroy_image)(img)

    # --- input through the X server

    def _root_point(self, x, y):
        dpy = self.xvfb.connect()
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), Window()
        XTranslateCoordinates(dpy, self.window, XDefaultRootWindow(dpy), int(x), int(y),
                              ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
        return rx.value, ry.value

    def _flush_and_wait(self, frames=2):
        XSync(self.xvfb.connect(), 0)
        self.wait_frames(frames)

    def move(self, x, y):
        """Moves the pointer to (x, y) in window coordinates."""
        rx, ry = self._root_point(x, y)
        XTestFakeMotionEvent(self.xvfb.connect(), -1, rx, ry, 0)
        self._flush_and_wait()

    def click(self, x, y, button=1):
        # Every step gets frames of its own, so the GUI sees hover, press and
        # release one after the other.
        self.move(x, y)
        XTestFakeButtonEvent(self.xvfb.connect(), button, 1, 0)
        self._flush_and_wait()
        XTestFakeButtonEvent(self.xvfb.connect(), button, 0, 0)
        self._flush_and_wait()

    def _keycode(self, keysym):
        dpy = self.xvfb.connect()
        code = XKeysymToKeycode(dpy, keysym)
        if code == 0:
            raise HarnessError("no key for keysym 0x%x" % keysym)
        if XKeycodeToKeysym(dpy, code, 0) == keysym:
            return code, False
        if XKeycodeToKeysym(dpy, code, 1) == keysym:
            return code, True
        raise HarnessError("keysym 0x%x is on no plain or shifted key" % keysym)

    def key(self, name):
        """Presses and releases the key with the X keysym name `name`."""
        keysym = XStringToKeysym(name.encode())
        if keysym == 0:
            raise HarnessError("unknown keysym " + name)
        self._press(*self._keycode(keysym))

    def _press(self, code, shifted):
        dpy = self.xvfb.connect()
        shift = self._keycode(XStringToKeysym(b"Shift_L"))[0] if shifted else None
        if shift:
            XTestFakeKeyEvent(dpy, shift, 1, 0)
        XTestFakeKeyEvent(dpy, code, 1, 0)
        self._flush_and_wait()
        XTestFakeKeyEvent(dpy, code, 0, 0)
        if shift:
            XTestFakeKeyEvent(dpy, shift, 0, 0)
        self._flush_and_wait()

    def type_text(self, text):
        """Types printable ASCII and newlines, one key at a time."""
        for ch in text:
            if ch == "\n":
                self.key("Return")
            elif " " <= ch <= "~":
                # Latin-1 keysyms equal their code points.
                self._press(*self._keycode(ord(ch)))
            else:
                raise HarnessError("cannot type %r" % ch)

    def send_close_request(self):
        """Asks the window to close as a window manager does: WM_DELETE_WINDOW
        in a WM_PROTOCOLS client message. The connection stays open."""
        dpy = self.xvfb.connect()
        event = XEvent()
        msg = event.xclient
        msg.type = CLIENT_MESSAGE
        msg.window = self.window
        msg.message_type = self.xvfb.atom("WM_PROTOCOLS")
        msg.format = 32
        msg.data.l[0] = self.xvfb.atom("WM_DELETE_WINDOW")
        msg.data.l[1] = 0  # CurrentTime
        XSendEvent(dpy, self.window, 0, 0, ctypes.byref(event))
        XSync(dpy, 0)


# ---------------------------------------------------------------------------
# Files the tests make


def png_bytes(width, height, color_type, rows, palette=None, bit_depth=8):
    """A PNG file: rows are lists of per-pixel sample tuples (or palette indices)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(v for px in row for v in (px if isinstance(px, tuple) else (px,)))
                   for row in rows)
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 0))
    if palette is not None:
        out += chunk(b"PLTE", bytes(v for rgb in palette for v in rgb))
    out += chunk(b"IDAT", zlib.compress(raw))
    out += chunk(b"IEND", b"")
    return out


def write_png_rgb(path, width, height, rows):
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, 2, rows))
