"""A private Xvfb and the harness's one python-xlib connection to it: XTEST
for mouse and keyboard input, DAMAGE to count the frames a program presents,
GetImage for its pixels, window properties, the keyboard map and the
clipboard."""

import os
import select
import subprocess
import tempfile
import time

from PIL import Image
from Xlib import X, error
from Xlib.display import Display
from Xlib.ext import damage

from harness import (DEADLINE, HarnessError, clean_env, die_with_parent, end_process,
                     wait_until)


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
                    preexec_fn=die_with_parent)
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
            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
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
        end_process(self.proc)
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
