"""The editor's window as a test drives it: the binary started on an Xvfb,
its frames counted, its pixels read, and mouse and keyboard input sent
through the X server."""

import os
import select
import subprocess
import tempfile
import time

from Xlib import X, XK, Xutil
from Xlib.ext import damage
from Xlib.protocol import event as xevent

import editor_process
import widgets
from harness import DEADLINE, HarnessError, wait_until

# The program draws at least this many frames after any input, and on while
# its GUI still changes; in between it waits for input and draws nothing.
SETTLE_FRAMES = 4
# No frame, no CPU time and no wait for the disk for this long after a frame:
# the program has drawn all that the input before called for.
QUIET = 0.1
# While a key or a button is held the program draws frames that change nothing
# and shows none of them: this long without one after a frame shown, it has
# drawn what the input called for (well below Dear ImGui's key repeat delay);
# SLOW_FRAME without any, it has drawn frames that change nothing.
HELD_QUIET = 0.05
SLOW_FRAME = 0.5


class EditorWindow:
    """The editor binary started in a working directory on an Xvfb. Its
    standard output and error go to files outside the working directory,
    or where `stdout` and `stderr` (descriptors) say; stdout() and stderr()
    then read an empty file. `fonts`: as editor_process.launch takes them.
    `state` is a StateFolder to share with other runs; without one the run
    has its own (self.proc.state). `env`: variables set for it beyond its own."""

    def __init__(self, binary, cwd, xvfb, stdout=None, stderr=None, fonts=None, state=None,
                 env=None):
        self.binary = binary
        self.cwd = cwd
        self.xvfb = xvfb
        self.crlf = editor_process.is_windows(binary)
        self.window = None
        self._damage = None
        self._logdir = tempfile.TemporaryDirectory(prefix="velkor-app-")
        self.stdout_path = os.path.join(self._logdir.name, "stdout")
        self.stderr_path = os.path.join(self._logdir.name, "stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = editor_process.launch(binary, cwd, xvfb.display, extra_env=env,
                                              fonts=fonts, state=state,
                                              stdout=out if stdout is None else stdout,
                                              stderr=err if stderr is None else stderr)

    # --- console and exit

    def _console(self, path):
        finished = self.proc.poll() is not None
        with open(path, "rb") as f:
            return editor_process.text_lines(f.read(), self.crlf, finished)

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
        editor_process.finish(self.proc)
        self._logdir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _check_running(self, what):
        if self.proc.poll() is not None:
            raise HarnessError("the program exited with %d while waiting for %s; stderr:\n%s"
                               % (self.proc.returncode, what, self.stderr().decode(errors="replace")))

    def cpu_share(self, seconds):
        """The share of one CPU the program takes (its user and system time)
        over the next `seconds`."""
        before = self.cpu_time()
        time.sleep(seconds)
        return (self.cpu_time() - before) / seconds

    def cpu_time(self):
        """The program's user and system time so far, in seconds."""
        return self._stat()[1] / os.sysconf("SC_CLK_TCK")

    def count_frames(self, frames, seconds):
        """How many of the presents() iterator `frames` come within the next
        `seconds`."""
        count = 0
        end = time.monotonic() + seconds
        for presented in frames:
            if presented is not None:
                count += 1
            if time.monotonic() >= end:
                return count

    def _stat(self):
        """The state of the program's main thread ("S" asleep and waiting,
        "D" waiting for the disk, "R" running) and its user and system time so
        far in clock ticks. Under Wine the process is the Windows program's
        own."""
        try:
            with open("/proc/%d/stat" % self.proc.pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except FileNotFoundError:
            self._check_running("its CPU time")
            raise
        return fields[0], int(fields[11]) + int(fields[12])

    def _resting(self):
        """The program's CPU time so far in nanoseconds (the scheduler's own
        count, finer than the clock ticks) while it sleeps waiting, as it
        waits for input; None while it runs or waits for the disk."""
        state, _ = self._stat()
        try:
            with open("/proc/%d/schedstat" % self.proc.pid) as schedstat:
                ran = int(schedstat.read().split()[0])
        except FileNotFoundError:
            self._check_running("its CPU time")
            raise
        return ran if state == "S" else None

    # --- the window

    def wait_window(self, fit=None, park=True):
        """Waits for the program's window and for the frame loop's frames in
        it, gives it the input focus as a window manager would, and parks the
        pointer in its bottom right corner, where no panel is (unless not
        `park`: then no pointer event is sent). With `fit` (width, height),
        the window gets that size as soon as it shows, as a window manager
        fits a window to a small screen."""
        def find():
            self._check_running("its window")
            windows = self.xvfb.viewable_top_windows()
            return windows[0] if len(windows) == 1 else None
        self.window = wait_until("the program's window", find)
        dpy = self.xvfb.connect()
        if fit is not None:
            self.window.configure(width=fit[0], height=fit[1])
            dpy.sync()
        self._damage = self.window.damage_create(damage.DamageReportNonEmpty)
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        dpy.sync()
        # What shows before the loop's first frame is not the loop's clear
        # colour, which no layout covers whole.
        def cleared():
            self._check_running("its first frame")
            return widgets.colour_mask(self.image(), widgets.CLEAR).getbbox() is not None
        wait_until("the frame loop's first frame", cleared)
        if park:
            self.park_pointer(settle=True)
        return self.window

    def presents(self, deadline=DEADLINE):
        """The frames the program presents from now on: an iterator of the
        times (time.monotonic()) at which they reach the harness, with None
        for each 50 ms without one; it raises once `deadline` seconds have
        passed."""
        dpy = self.xvfb.connect()
        # Damage reported before the subtraction below is stale; an event
        # carries the (16-bit) serial of the last request the server had
        # processed when it was made.
        start = dpy.display.request_serial
        dpy.damage_subtract(self._damage)
        dpy.sync()
        end = time.monotonic() + deadline

        def frames():
            while True:
                came = False
                while dpy.pending_events():
                    event = dpy.next_event()
                    fresh = (event.sequence_number - start) & 0xFFFF < 0x8000
                    if event.type == self.xvfb.damage_event and fresh:
                        dpy.damage_subtract(self._damage)
                        came = True
                        yield time.monotonic()
                dpy.sync()
                if came or dpy.pending_events():
                    continue
                self._check_running("a frame")
                now = time.monotonic()
                if now >= end:
                    raise HarnessError("no frame presented in time")
                select.select([dpy], [], [], min(end - now, 0.05))
                yield None
        return frames()

    def wait_frames(self, count, deadline=DEADLINE, held=False):
        """Waits until the program has presented `count` frames that it began
        drawing after this call, or, for QUIET seconds, none and no work
        (asleep, waiting, with no CPU time): it draws only while something
        changes, shows nothing of a frame that changes nothing, and two frames
        drawn in quick succession may reach the X server as one change. With
        `held` (the harness holds a key or a button down) it draws frame after
        frame and shows only those that change something: then a frame shown
        and HELD_QUIET seconds without another, or SLOW_FRAME seconds without
        any, end the wait. 2 frames mean at least one whole frame has seen
        everything the harness sent before; only input makes the program draw."""
        seen, last, rested = 0, time.monotonic(), self._resting()
        for presented in self.presents(deadline):
            if presented is not None:
                seen += 1
                if seen >= count:
                    return
                last, rested = presented, self._resting()
                continue
            now, resting = time.monotonic(), self._resting()
            if resting is not None and resting == rested:
                if now - last >= QUIET:
                    return
                continue
            rested = resting
            if held and now - last >= (HELD_QUIET if seen else SLOW_FRAME):
                return

    def size(self):
        geometry = self.window.get_geometry()
        return geometry.width, geometry.height

    # --- what a window manager does to the window

    def _set_wm_state(self, state):
        dpy = self.xvfb.connect()
        wm_state = dpy.intern_atom("WM_STATE")
        self.window.change_property(wm_state, wm_state, 32, [state, X.NONE])

    def minimise(self):
        """Iconifies the window: records it as iconic in WM_STATE and unmaps
        it. The program sees no input until restore()."""
        self._set_wm_state(Xutil.IconicState)
        self.window.unmap()
        self.xvfb.connect().sync()

    def restore(self):
        """Maps the window again, as normal; waits for the frames its exposure
        calls for."""
        self._set_wm_state(Xutil.NormalState)
        self.window.map()
        self._flush_and_wait()

    def resize(self, width, height):
        """Gives the window a new size; waits for the frames that follows."""
        self.window.configure(width=width, height=height)
        self._flush_and_wait()

    def image(self):
        """The window's pixels, as an RGB image."""
        return self.xvfb.image(self.window, 0, 0, *self.size())

    # --- input through the X server

    def _flush_and_wait(self, frames=2, held=False):
        self.xvfb.connect().sync()
        self.wait_frames(frames, held=held)

    def pointer(self):
        """Where the pointer is, in window coordinates."""
        at = self.window.query_pointer()
        return at.win_x, at.win_y

    def park_pointer(self, settle=False):
        """Moves the pointer to the window's bottom right corner, where no
        panel is, and waits for the GUI to settle after the move. With
        `settle`, a pointer parked there already is moved away and back;
        otherwise it stays, and nothing is waited for."""
        width, height = self.size()
        if settle and self.pointer() == (width - 1, height - 1):
            self.move(width - 2, height - 1)
        self.move(width - 1, height - 1, SETTLE_FRAMES)

    def move(self, x, y, frames=2, held=False):
        """Moves the pointer to (x, y) in window coordinates and waits for
        `frames` frames (0: for none; `held`: with a button down); where it
        is there already, no motion is sent, and no frame waited for."""
        if self.pointer() == (int(x), int(y)):
            return
        dpy = self.xvfb.connect()
        at = self.xvfb.root().translate_coords(self.window, int(x), int(y))
        dpy.xtest_fake_input(X.MotionNotify, x=at.x, y=at.y)
        if frames:
            self._flush_and_wait(frames, held)
        else:
            dpy.sync()

    def click(self, x, y, button=1, ends_program=False):
        """A click at (x, y); one that may end the program waits for no frame
        after the release."""
        # Every step gets frames of its own, so the GUI sees hover, press and
        # release one after the other.
        self.move(x, y)
        dpy = self.xvfb.connect()
        dpy.xtest_fake_input(X.ButtonPress, button)
        self._flush_and_wait(held=True)
        dpy.xtest_fake_input(X.ButtonRelease, button)
        if ends_program:
            dpy.sync()
        else:
            self._flush_and_wait()

    def drag(self, start, end):
        """The left button pressed at `start` and released at `end`, each
        (x, y), the pointer moving between them as a hand moves it."""
        self.move(*start)
        dpy = self.xvfb.connect()
        dpy.xtest_fake_input(X.ButtonPress, 1)
        self._flush_and_wait(held=True)
        self.move(*end, held=True)
        dpy.xtest_fake_input(X.ButtonRelease, 1)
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

    def key(self, name, ends_program=False):
        """Presses and releases the key with the X keysym name `name`; one
        that may end the program waits for no frame after it."""
        self._press(*self._named_keycode(name), ends_program=ends_program)

    def key_down(self, name):
        """Presses the key `name` (on no shifted key) and waits for nothing."""
        self._send_key(X.KeyPress, name)

    def key_up(self, name):
        self._send_key(X.KeyRelease, name)

    def _send_key(self, kind, name):
        dpy = self.xvfb.connect()
        dpy.xtest_fake_input(kind, self._unshifted_keycode(name))
        dpy.sync()

    def _unshifted_keycode(self, name):
        code, shifted = self._named_keycode(name)
        if shifted:
            raise HarnessError("%s is on a shifted key" % name)
        return code

    def tap(self, name):
        """Presses and releases the key `name` (on no shifted key) at once, as
        a quick typist or a tool sends them: both may reach the program
        between two frames."""
        code = self._unshifted_keycode(name)
        dpy = self.xvfb.connect()
        dpy.xtest_fake_input(X.KeyPress, code)
        dpy.xtest_fake_input(X.KeyRelease, code)
        self._flush_and_wait()

    def chord(self, modifier, name):
        """Presses the key `name` while the key `modifier` is held, both X
        keysym names, as in chord("Control_L", "a")."""
        self._press(*self._named_keycode(name), modifier=self._named_keycode(modifier)[0])

    def ctrl(self, name):
        """The key `name` with Ctrl held, as in ctrl("s")."""
        self.chord("Control_L", name)

    def _press(self, code, shifted, modifier=None, ends_program=False):
        dpy = self.xvfb.connect()
        held = [m for m in (modifier, self._keycode(XK.XK_Shift_L)[0] if shifted else None) if m]
        # Wine drops a modifier that arrives together with its key.
        for m in held:
            dpy.xtest_fake_input(X.KeyPress, m)
        if held:
            self._flush_and_wait()
        dpy.xtest_fake_input(X.KeyPress, code)
        try:
            self._flush_and_wait(held=True)
        except HarnessError:
            if not ends_program or self.proc.poll() is None:
                raise
        dpy.xtest_fake_input(X.KeyRelease, code)
        for m in reversed(held):
            dpy.xtest_fake_input(X.KeyRelease, m)
        if ends_program:
            dpy.sync()
        else:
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
