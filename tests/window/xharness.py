"""Runs the editor binary in a private Xvfb and drives it through the X server.

One python-xlib connection does all of it: XTEST for mouse and keyboard input,
DAMAGE to count the frames the program presents, GetImage for its pixels.
Waiting is always for an outcome with a deadline, never for a fixed time.

A binary whose name ends in .exe is the Windows build: it runs under Wine, each
run in a session copied from a prefix beside the binary, and its console lines,
like all it writes in text mode, end in CRLF.
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

from PIL import Image
from Xlib import X, XK, error
from Xlib.display import Display
from Xlib.ext import damage
from Xlib.protocol import event as xevent

# Generous: llvmpipe under a parallel ctest run can be slow to start, and a
# Wine start slower still.
DEADLINE = 60.0

# exit(-1) reaches the parent as 255, from Linux and from Wine alike.
EXIT_FAILED = 255


class HarnessError(AssertionError):
    pass


def _die_with_parent():
    # A harness killed by a ctest timeout takes Xvfb and the program with it.
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # libc's prctl(PR_SET_PDEATHSIG)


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
# Starting either binary


def is_windows(binary):
    return binary.lower().endswith(".exe")


# The Windows build's own runner, which makes a prefix on first use.
_WINE_SH = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                        "scripts", "wine.sh")


def wine_prefix(binary):
    """The binary's own Wine prefix, the template of every run's session,
    made on first use by the same runner as the build's test programs use."""
    prefix = os.path.join(os.path.dirname(os.path.abspath(binary)), "wine-prefix")
    with tempfile.TemporaryFile() as err:
        if subprocess.run([_WINE_SH, prefix], env=clean_env(), stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=err, timeout=300).returncode != 0:
            err.seek(0)
            raise HarnessError("cannot make the Wine prefix %s:\n%s"
                               % (prefix, err.read().decode(errors="replace")))
    return prefix


# What a session copies from the template; "wineserver" names the folder of
# the server sockets, so that sessions do not each leave one behind.
_SESSION_FILES = ("system.reg", "user.reg", "userdef.reg", ".update-timestamp", "wineserver")


def _wine_session(binary):
    """A prefix for one run, with a wineserver of its own: Wine's desktop
    takes the display of the first program of its server, so runs on other
    displays, or on none, must not share one. The registry is copied and
    drive_c is the template's, which nothing here writes to."""
    template = wine_prefix(binary)
    session = tempfile.mkdtemp(prefix="velkor-wine-")
    for name in _SESSION_FILES:
        if os.path.exists(os.path.join(template, name)):
            shutil.copy2(os.path.join(template, name), session)
    os.symlink(os.path.join(template, "drive_c"), os.path.join(session, "drive_c"))
    os.mkdir(os.path.join(session, "dosdevices"))
    os.symlink("../drive_c", os.path.join(session, "dosdevices", "c:"))
    os.symlink("/", os.path.join(session, "dosdevices", "z:"))
    return session


def _end_wine_session(session):
    subprocess.run(["wineserver", "-k"], env=dict(clean_env(), **_wine_env(session)),
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=DEADLINE)
    try:
        with open(os.path.join(session, "wineserver")) as f:
            sockets = f.read().strip()
        info = os.stat(session)
        server = "server-%x-%x" % (info.st_dev, info.st_ino)
        for tmp in {"/tmp", tempfile.gettempdir()}:
            shutil.rmtree(os.path.join(tmp, sockets, server), ignore_errors=True)
    except OSError:
        pass
    shutil.rmtree(session, ignore_errors=True)


def _wine_env(prefix):
    # No Mono or Gecko: their installers would ask on a first start.
    return {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}


def launch(binary, cwd, display, extra_env=None, **popen_args):
    """Starts the binary in `cwd` on `display` (None: no DISPLAY at all).
    Once it has ended, `finish` must clean up after it."""
    env = clean_env(display)
    command = [binary]
    session = None
    if is_windows(binary):
        session = _wine_session(binary)
        env.update(_wine_env(session))
        command = ["wine", binary]
    env.update(extra_env or {})
    try:
        proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                preexec_fn=_die_with_parent, **popen_args)
    except BaseException:
        if session:
            _end_wine_session(session)
        raise
    proc.wine_session = session
    return proc


def finish(proc):
    """Kills the program if it still runs, and ends its Wine session."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    if proc.wine_session:
        _end_wine_session(proc.wine_session)
        proc.wine_session = None


def text_lines(raw, crlf, finished=True):
    """Text the program wrote in its platform's text mode (console lines, and
    what Dear ImGui writes as text), with its line ends made LF where CRLF is
    the platform's (`crlf`); there a bare LF fails, and elsewhere every CR is
    kept, so that it fails the comparison. While the program still writes, a
    trailing CR may be the first half of a line end and is held back."""
    if not crlf:
        return raw
    if not finished and raw.endswith(b"\r"):
        raw = raw[:-1]
    lines = raw.split(b"\r\n")
    if any(b"\n" in line for line in lines):
        raise HarnessError("a line without CR in Windows text: %r" % raw)
    return b"\n".join(lines)


def run(binary, cwd, display, extra_env=None):
    """Runs the binary to its end: (exit status, stdout, stderr)."""
    # Files, not pipes: Wine's server inherits them and outlives the program.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = launch(binary, cwd, display, extra_env, stdout=out, stderr=err)
        try:
            proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise HarnessError("the program did not exit") from None
        finally:
            finish(proc)
        crlf = is_windows(binary)
        out.seek(0)
        err.seek(0)
        return proc.returncode, text_lines(out.read(), crlf), text_lines(err.read(), crlf)


# ---------------------------------------------------------------------------
# The X server


class Xvfb:
    """A private Xvfb on the first free display (-displayfd), with one client
    connection of the harness's own."""

    def __init__(self, extra_args=(), screen=(1920, 1200), logdir=None):
        self._tmp = tempfile.TemporaryDirectory(prefix="velkor-xvfb-")
        self.log_path = os.path.join(logdir or self._tmp.name, "xvfb.log")
        self.dpy = None
        self._errors = []
        self.unicode_keys = {}
        self._clipboard = None
        read_fd, write_fd = os.pipe()
        try:
            with open(self.log_path, "wb") as log:
                self.proc = subprocess.Popen(
                    # -noreset: when its last client leaves, a server resets and
                    # refuses connections for a moment; a test may connect just then.
                    ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % screen,
                     "-nolisten", "tcp", "-noreset", *extra_args],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_fd,),
                    preexec_fn=_die_with_parent)
        finally:
            os.close(write_fd)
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
            try:
                dpy = Display(self.display)
            except (error.DisplayError, ConnectionError) as e:
                raise HarnessError("cannot connect to %s: %s" % (self.display, e)) from None
            for name in ("XTEST", "DAMAGE"):
                if not dpy.has_extension(name):
                    dpy.close()
                    raise HarnessError("no %s on %s" % (name, self.display))
            # Requests without a reply report their errors here, not on stderr:
            # a window may go away between two requests.
            dpy.set_error_handler(lambda err, request: self._errors.append(err))
            dpy.damage_query_version()  # the protocol's hello, before any other DAMAGE request
            self.damage_event = dpy.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
            # Held keys must never repeat while a slow frame is drawn.
            dpy.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
            dpy.sync()
            self.dpy = dpy
        return self.dpy

    def map_unicode_keys(self, text):
        """Puts the Unicode keysym of each character of `text` beyond Latin-1
        onto a keycode that has none, for type_text. Programs read the
        keyboard mapping when they start, so this comes before."""
        dpy = self.connect()
        first = dpy.display.info.min_keycode
        count = dpy.display.info.max_keycode - first + 1
        spare = [first + i for i, syms in enumerate(dpy.get_keyboard_mapping(first, count))
                 if not any(syms)]
        for ch in sorted(set(text)):
            if ord(ch) > 0xFF and ch not in self.unicode_keys:
                if not spare:
                    raise HarnessError("no spare keycode for %r" % ch)
                code = spare.pop(0)
                dpy.change_keyboard_mapping(code, [[0x1000000 + ord(ch)]])
                self.unicode_keys[ch] = code
        dpy.sync()

    def set_clipboard(self, data):
        """Makes the bytes `data` the CLIPBOARD selection, as UTF-8 text. An
        xclip of the harness's own holds it until the next call or until a
        program takes the selection."""
        self._end_clipboard()
        env = clean_env(self.display)
        self._clipboard = subprocess.Popen(
            ["xclip", "-quiet", "-selection", "clipboard", "-target", "UTF8_STRING", "-in"],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        self._clipboard.stdin.write(data)
        self._clipboard.stdin.close()

        def served():
            if self._clipboard.poll() is not None:
                raise HarnessError("xclip exited with %d" % self._clipboard.returncode)
            out = subprocess.run(
                ["xclip", "-selection", "clipboard", "-target", "UTF8_STRING", "-out"],
                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, timeout=DEADLINE).stdout
            return out == data
        wait_until("xclip to hold the clipboard", served)

    def _end_clipboard(self):
        if self._clipboard is not None:
            if self._clipboard.poll() is None:
                self._clipboard.kill()
            self._clipboard.wait()
            self._clipboard = None

    def close(self):
        self._end_clipboard()
        if self.dpy is not None:
            try:
                self.dpy.close()
            except (error.ConnectionClosedError, OSError):
                pass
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

    # --- windows, properties, pixels

    def root(self):
        return self.connect().screen().root

    def viewable_top_windows(self):
        """The shown top-level windows that a window manager would manage:
        Wine adds override-redirect helpers of its own."""
        viewable = []
        for window in self.root().query_tree().children:
            try:
                attributes = window.get_attributes()
            except error.BadWindow:
                continue  # gone since the query
            if attributes.map_state == X.IsViewable and not attributes.override_redirect:
                viewable.append(window)
        return viewable

    def property(self, window, name):
        """(type name, format, items) of a window property, or None if it is unset.
        Format-32 items come as a list of ints, format-8 items as bytes."""
        dpy = self.connect()
        prop = window.get_full_property(dpy.intern_atom(name), X.AnyPropertyType)
        if prop is None:
            return None
        items = bytes(prop.value) if prop.format == 8 else list(prop.value)
        return dpy.get_atom_name(prop.property_type), prop.format, items

    def image(self, drawable, x, y, width, height):
        """The drawable's pixels in that rectangle, as an RGB image."""
        dpy = self.connect()
        reply = drawable.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        formats = {f.depth: f.bits_per_pixel for f in dpy.display.info.pixmap_formats}
        visual = dpy.screen().root_visual
        masks = [(v.red_mask, v.green_mask, v.blue_mask)
                 for d in dpy.screen().allowed_depths for v in d.visuals if v.visual_id == visual]
        if reply.depth != 24 or formats.get(24) != 32 or masks != [(0xFF0000, 0xFF00, 0xFF)]:
            raise HarnessError("unexpected pixel format: depth %d, %s, masks %s"
                               % (reply.depth, formats, masks))
        order = "BGRX" if dpy.display.info.image_byte_order == X.LSBFirst else "XRGB"
        return Image.frombytes("RGB", (width, height), reply.data, "raw", order)


# ---------------------------------------------------------------------------
# The program


class App:
    """The editor binary started in a working directory on an Xvfb. Its
    standard output and error go to files outside the working directory,
    or where `stdout` and `stderr` (descriptors) say; stdout() and stderr()
    then read an empty file."""

    def __init__(self, binary, cwd, xvfb, stdout=None, stderr=None):
        self.binary = binary
        self.cwd = cwd
        self.xvfb = xvfb
        self.crlf = is_windows(binary)
        self.window = None
        self._damage = None
        self._logdir = tempfile.TemporaryDirectory(prefix="velkor-app-")
        self.stdout_path = os.path.join(self._logdir.name, "stdout")
        self.stderr_path = os.path.join(self._logdir.name, "stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = launch(binary, cwd, xvfb.display,
                               stdout=out if stdout is None else stdout,
                               stderr=err if stderr is None else stderr)

    # --- console and exit

    def _console(self, path):
        finished = self.proc.poll() is not None
        with open(path, "rb") as f:
            return text_lines(f.read(), self.crlf, finished)

    def stdout(self):
        return self._console(self.stdout_path)

    def stderr(self):
        return self._console(self.stderr_path)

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
        if self._damage is not None and self.xvfb.dpy is not None:
            self.xvfb.dpy.damage_destroy(self._damage)
            self.xvfb.dpy.sync()
            self._damage = None
        finish(self.proc)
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
        self._damage = self.window.damage_create(damage.DamageReportNonEmpty)
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        dpy.sync()
        # GLFW presents the new window once before the loop starts; three
        # presents after this point mean the loop has drawn a whole frame.
        self.wait_frames(3)
        return self.window

    def wait_frames(self, count, deadline=DEADLINE):
        """Waits until the program has presented `count` frames that it began
        drawing after this call; 2 frames mean at least one whole frame has
        seen everything the harness sent before."""
        dpy = self.xvfb.connect()
        # Damage reported before the subtraction below is stale; an event
        # carries the (16-bit) serial of the last request the server had
        # processed when it was made.
        start = dpy.display.request_serial
        dpy.damage_subtract(self._damage)
        dpy.sync()
        seen = 0
        end = time.monotonic() + deadline
        while seen < count:
            while dpy.pending_events():
                event = dpy.next_event()
                fresh = (event.sequence_number - start) & 0xFFFF < 0x8000
                if event.type == self.xvfb.damage_event and fresh:
                    seen += 1
                    dpy.damage_subtract(self._damage)
            dpy.sync()
            if seen >= count or dpy.pending_events():
                continue
            self._check_running("a frame")
            remaining = end - time.monotonic()
            if remaining <= 0:
                raise HarnessError("no frame presented in time")
            select.select([dpy], [], [], min(remaining, 0.05))

    def size(self):
        geometry = self.window.get_geometry()
        return geometry.width, geometry.height

    def image(self):
        """The window's pixels, as an RGB image."""
        return self.xvfb.image(self.window, 0, 0, *self.size())

    # --- input through the X server

    def _flush_and_wait(self, frames=2):
        self.xvfb.connect().sync()
        self.wait_frames(frames)

    def move(self, x, y):
        """Moves the pointer to (x, y) in window coordinates."""
        dpy = self.xvfb.connect()
        at = self.xvfb.root().translate_coords(self.window, int(x), int(y))
        dpy.xtest_fake_input(X.MotionNotify, x=at.x, y=at.y)
        self._flush_and_wait()

    def click(self, x, y, button=1, ends_program=False):
        """A click at (x, y); one that may end the program waits for no frame
        after the release."""
        # Every step gets frames of its own, so the GUI sees hover, press and
        # release one after the other.
        self.move(x, y)
        dpy = self.xvfb.connect()
        dpy.xtest_fake_input(X.ButtonPress, button)
        self._flush_and_wait()
        dpy.xtest_fake_input(X.ButtonRelease, button)
        if ends_program:
            dpy.sync()
        else:
            self._flush_and_wait()

    def _keycode(self, keysym):
        dpy = self.xvfb.connect()
        code = dpy.keysym_to_keycode(keysym)
        if code == 0:
            raise HarnessError("no key for keysym 0x%x" % keysym)
        for shifted in (False, True):
            if dpy.keycode_to_keysym(code, int(shifted)) == keysym:
                return code, shifted
        raise HarnessError("keysym 0x%x is on no plain or shifted key" % keysym)

    def _named_keycode(self, name):
        keysym = XK.string_to_keysym(name)
        if keysym == X.NoSymbol:
            raise HarnessError("unknown keysym " + name)
        return self._keycode(keysym)

    def key(self, name):
        """Presses and releases the key with the X keysym name `name`."""
        self._press(*self._named_keycode(name))

    def chord(self, modifier, name):
        """Presses the key `name` while the key `modifier` is held, both X
        keysym names, as in chord("Control_L", "a")."""
        self._press(*self._named_keycode(name), modifier=self._named_keycode(modifier)[0])

    def _press(self, code, shifted, modifier=None):
        dpy = self.xvfb.connect()
        held = [m for m in (modifier, self._keycode(XK.XK_Shift_L)[0] if shifted else None) if m]
        # Wine drops a modifier that arrives together with its key.
        for m in held:
            dpy.xtest_fake_input(X.KeyPress, m)
        if held:
            self._flush_and_wait()
        dpy.xtest_fake_input(X.KeyPress, code)
        self._flush_and_wait()
        dpy.xtest_fake_input(X.KeyRelease, code)
        for m in reversed(held):
            dpy.xtest_fake_input(X.KeyRelease, m)
        self._flush_and_wait()

    def type_text(self, text):
        """Types printable ASCII, newlines and the characters the server's
        map_unicode_keys put on keys, one key at a time."""
        for ch in text:
            if ch == "\n":
                self.key("Return")
            elif " " <= ch <= "~":
                # Latin-1 keysyms equal their code points.
                self._press(*self._keycode(ord(ch)))
            elif ch in self.xvfb.unicode_keys:
                self._press(self.xvfb.unicode_keys[ch], False)
            else:
                raise HarnessError("cannot type %r" % ch)

    def send_close_request(self):
        """Asks the window to close as a window manager does: WM_DELETE_WINDOW
        in a WM_PROTOCOLS client message. The connection stays open."""
        dpy = self.xvfb.connect()
        message = xevent.ClientMessage(
            window=self.window, client_type=dpy.intern_atom("WM_PROTOCOLS"),
            data=(32, [dpy.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self.window.send_event(message)
        dpy.sync()
